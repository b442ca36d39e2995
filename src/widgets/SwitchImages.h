// A button that cycles through a list of image groups, showing one at a time: each click hides
// the group shown and shows the next one, the last followed by the first. The button, the groups
// and the first group's index are authored. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"

namespace quarvel {

class SwitchImages : public Component {
 public:
  Ref<Button> button;
  std::vector<Ref<SceneObject>> imageGroups;
  std::int32_t activeGroup = 0;  // index of the group shown

  void Start() override;

  void SwapImages();
};

}  // namespace quarvel
