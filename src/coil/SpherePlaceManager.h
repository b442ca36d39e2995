// SpherePlaceManager: on the coil template, names the sphere marker inside the coil so the save
// controller can move it. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class SpherePlaceManager : public Component {
 public:
  Ref<Transform> sphereTransform;

  // Sets the sphere's world position; logs an error and does nothing without a sphere.
  void SetSpherePosition(const Vector3& position);
};

}  // namespace quarvel
