// Stretches a UI image so that it covers the whole screen: once before the first frame its local
// scale becomes the screen size over the size of its own rectangle. Attached to the image's
// object, whose RectTransform it takes. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

class ImageScaler : public Component {
 public:
  Ref<RectTransform> imagemRectTransform;  // this object's rectangle, taken before the first frame

  void Start() override;
};

}  // namespace quarvel
