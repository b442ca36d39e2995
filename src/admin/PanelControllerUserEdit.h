// The panel switcher of the user-administration scene (and of the kiosk): shows the list or the
// form, swaps the panel button's icon, and reloads or loads scenes, at once or after a delay.
// Sits on the screen controller's object. Main thread.
#pragma once

#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Button;
class Sprite;

class PanelControllerUserEdit : public Component {
 public:
  enum class PanelState { isEdit = 0, isList = 1 };

  Ref<SceneObject> editPanel;
  Ref<SceneObject> listPanel;
  Ref<Button> editButton;  // may be none
  Ref<Sprite> addImage;    // the button's icon when the form is left
  Ref<Sprite> leftImage;   // the button's icon while the form is shown
  PanelState currentState = PanelState::isEdit;

  void Start() override;
  // Escape on the form leaves it as the panel button does (back to the list, afresh).
  void Update() override;

  void ShowEditPanel();
  void ShowListPanel();
  void ReloadScene();
  void ReloadSceneOnTime(float time);
  void LoadScene(const std::string& name);
  void LoadSceneOnTime(const std::string& name, float time);

 private:
  void SetButtonImage(const Ref<Sprite>& sprite);
  Routine LoadAfter(std::string name, float time);
};

}  // namespace quarvel
