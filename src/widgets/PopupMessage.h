// A popup that shows a text for a number of seconds and hides itself again. Sits on the object
// of the screen controller that uses it; every call runs its own timed routine (not queued,
// merged or cancelled by later calls), and the routines end with this component's object.
#pragma once

#include <string>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Text;

class PopupMessage : public Component {
 public:
  Ref<SceneObject> popup;
  Ref<Text> popupText;

  void ShowPopup(const std::string& message, float time);
  void SetActive(bool active);

 private:
  Routine ShowMessage(std::string message, float time);
};

}  // namespace quarvel
