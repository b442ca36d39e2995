/*
 * Keeps the rows it is given and, on each change of the search text, switches every live row on or
 * off by its name.
 */
#include "admin/FiltroPesquisa.h"

#include "platform/reflect/Register.h"
#include "platform/ui/InputField.h"

namespace quarvel {

void FiltroPesquisa::Awake() {
  if (!inputField) return;
  inputField->onValueChanged.AddListener([self = Ref(this)](const std::string& text) {
    if (self) self->OnSearchByName(text);
  });
}

void FiltroPesquisa::AddObjectToList(const Ref<SceneObject>& obj) { objects.push_back(obj); }

// An empty text is found in every name and shows all rows again. Rows that no longer exist are
// skipped, and a row added later stays as it is until the text changes.
void FiltroPesquisa::OnSearchByName(const std::string& name) {
  for (const Ref<SceneObject>& object : objects) {
    if (object) object->SetActive(object->name.find(name) != std::string::npos);
  }
}

namespace {
const bool kRegistered = reflect::Register<FiltroPesquisa>("FiltroPesquisa")
                             .Base<Component>()
                             .Field("inputField", &FiltroPesquisa::inputField)
                             .Field("objects", &FiltroPesquisa::objects)
                             .Method("OnSearchByName", &FiltroPesquisa::OnSearchByName);
}  // namespace

}  // namespace quarvel
