/*
 * Moves the referenced sphere to a given world position; SavePositionController calls this on its
 * coil template just before copying it, and a missing sphere is logged without stopping the save.
 */
#include "coil/SpherePlaceManager.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void SpherePlaceManager::SetSpherePosition(const Vector3& position) {
  if (!sphereTransform) {
    Log::Error("SpherePlaceManager: sphereTransform is not set; the sphere stays where it is");
    return;
  }
  sphereTransform->SetPosition(position);
}

namespace {

const bool kRegistered = reflect::Register<SpherePlaceManager>("SpherePlaceManager")
                             .Base<Component>()
                             .Field("sphereTransform", &SpherePlaceManager::sphereTransform);

}  // namespace

}  // namespace quarvel
