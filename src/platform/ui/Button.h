// Button: a Selectable that raises onClick when clicked with the left pointer button or
// submitted (Enter while selected), only while active and interactable. onClick runs its
// authored bindings first, then the listeners added in code, in the order they were added.
// Main thread only.
#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/Selectable.h"

namespace quarvel {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<> onClick;

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;
  // A click from code: raises onClick under the same conditions as a real one.
  void Press();
};

}  // namespace quarvel
