/*
 * Copies a tracked face's pose onto this object in LateUpdate and records the first time it did,
 * which CoilMover waits for before placing the coil.
 */
#include "coil/FaceAnchor.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void FaceAnchor::Start() {
  if (!faceManager) Log::Error("FaceAnchor: faceManager is not set; the head stays where it is");
}

void FaceAnchor::LateUpdate() {
  if (!faceManager) return;
  for (const auto& [id, face] : faceManager->trackables()) {
    // A listed face may have no tracking; it is passed over so that a later one in the list can be
    // used.
    if (!face || face->trackingState() == TrackingState::None) continue;
    transform()->SetPosition(face->transform()->position());
    transform()->SetRotation(face->transform()->rotation());
    hasFollowed_ = true;
    return;
  }
}

namespace {

const bool kRegistered =
    reflect::Register<FaceAnchor>("FaceAnchor").Base<Component>().Field("faceManager", &FaceAnchor::faceManager);

}  // namespace

}  // namespace quarvel
