// A toggle that swaps its image between an on picture and an off picture on every change of the
// toggle's state (not before the first change). Attached beside a UI Toggle, which it takes at
// creation; the image and both pictures are authored. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"
#include "platform/ui/Toggle.h"

namespace quarvel {

class ToggleChangeImage : public Component {
 public:
  Ref<Toggle> toggle;  // the toggle on this object, taken at creation
  Ref<Image> image;
  Ref<Sprite> buttonOn;
  Ref<Sprite> buttonOff;

  void Awake() override;

  void ToggleValueChanged(Ref<Toggle> changed);
};

}  // namespace quarvel
