// ScriptTest: once before the first frame, fits a sphere through the world positions of three
// marked points (the smallest sphere through them, which the log says) and writes its centre and
// radius to the log; warns when the points cannot fix a sphere or the sphere misses one of them.
// Keeps nothing. Main thread only.
#pragma once

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class ScriptTest : public Component {
 public:
  Ref<Transform> A;
  Ref<Transform> B;
  Ref<Transform> C;

  void Start() override;
};

}  // namespace quarvel
