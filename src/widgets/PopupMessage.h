// A popup that shows a text for a number of seconds and hides itself again. Sits on the object
// of the screen controller that uses it; every call runs its own timed routine (not queued,
// merged or cancelled by later calls), and the routines end with this component's object. A
// message said to be a success or a failure shows in that colour, so the two never look alike;
// any other keeps the text's authored colour.
#pragma once

#include <string>

#include <optional>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Text;

enum class PopupTone { Plain = 0, Success = 1, Failure = 2 };

class PopupMessage : public Component {
 public:
  Ref<SceneObject> popup;
  Ref<Text> popupText;
  Color successColor{0.56f, 0.89f, 0.63f, 1.0f};
  Color failureColor{1.0f, 0.61f, 0.56f, 1.0f};

  void ShowPopup(const std::string& message, float time);
  void ShowPopup(const std::string& message, float time, PopupTone tone);
  void SetActive(bool active);

 private:
  Routine ShowMessage(std::string message, float time);
  std::optional<Color> plainColor_;  // the text's authored colour, kept at the first message
};

}  // namespace quarvel
