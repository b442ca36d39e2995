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

void FiltroPesquisa::OnSearchByName(const std::string& name) {
  bool anyShown = false;
  for (const Ref<SceneObject>& object : objects) {
    if (!object) continue;
    const bool shown = object->name.find(name) != std::string::npos;
    object->SetActive(shown);
    anyShown = anyShown || shown;
  }
  if (emptyMessage) emptyMessage->SetActive(!anyShown);
}

void FiltroPesquisa::Refresh() { OnSearchByName(inputField ? inputField->text() : std::string()); }

namespace {
const bool kRegistered = reflect::Register<FiltroPesquisa>("FiltroPesquisa")
                             .Base<Component>()
                             .Field("inputField", &FiltroPesquisa::inputField)
                             .Field("objects", &FiltroPesquisa::objects)
                             .Field("emptyMessage", &FiltroPesquisa::emptyMessage)
                             .Method("OnSearchByName", &FiltroPesquisa::OnSearchByName);
}  // namespace

}  // namespace quarvel
