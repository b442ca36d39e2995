// The search of the user list: shows exactly the rows whose object name (the e-mail) holds the
// typed text, letter case kept. Main thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class InputField;

class FiltroPesquisa : public Component {
 public:
  Ref<InputField> inputField;
  std::vector<Ref<SceneObject>> objects;  // the rows, in the order they were added
  Ref<SceneObject> emptyMessage;          // authored: shown while no row is (may be none)

  void Awake() override;
  void AddObjectToList(const Ref<SceneObject>& obj);
  void OnSearchByName(const std::string& name);
  // Applies the search text again (the list is complete).
  void Refresh();
};

}  // namespace quarvel
