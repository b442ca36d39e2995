/*
 * Works out afresh each frame, from the face source, the target source and the camera frames,
 * which hint to show and whether the tracking is simulated. LateUpdate gathers these facts and
 * picks one message; Show compares it with the last one and touches the widgets only on a
 * difference.
 */
#include "platform/ar/ARTrackingStatus.h"

#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceTracking.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetTracker.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void ARTrackingStatus::Start() {
  if (simulatedMark) simulatedMark->SetActive(false);
}

void ARTrackingStatus::Show(const std::string& message, bool simulated) {
  // shown_ lets the first call through even when it asks for the initial values, an empty text and
  // no mark, so whatever the scene had in the label is cleared.
  if (shown_ && message == message_ && simulated == simulated_) return;
  shown_ = true;
  message_ = message;
  simulated_ = simulated;
  if (messageText) messageText->SetText(message);
  if (simulatedMark) simulatedMark->SetActive(simulated);
}

void ARTrackingStatus::LateUpdate() {
  bool standIn = false;
  bool simulated = false;
  if (const FaceSource* face = FaceTracking::source()) {
    standIn |= face->driver() == TrackingDriver::ReplayForMissingCamera;
    simulated |= face->driver() != TrackingDriver::Camera;
  }
  bool anyTarget = false;
  bool anyFound = false;
  for (const Ref<TargetBehaviour>& target : Engine::FindObjectsOfType<TargetBehaviour>()) {
    // Disabled targets do not count, so a screen with all of them off is never told to point the
    // camera at a marker.
    if (!target || !target->isActiveAndEnabled()) continue;
    anyTarget = true;
    anyFound |= target->isFound();
  }
  const TargetSource* targets = TargetTracker::source();
  bool lookingThroughCamera = false;
  if (anyTarget && targets != nullptr) {
    standIn |= targets->driver() == TrackingDriver::ReplayForMissingCamera;
    simulated |= targets->driver() != TrackingDriver::Camera;
    // Until the first frame arrives there is no image to search, so the hint waits for it.
    lookingThroughCamera = targets->driver() == TrackingDriver::Camera && CameraFrames::Current() != nullptr;
  }
  // A screen that only shows the camera's image (no face, no targets) and cannot have it.
  if (!anyTarget && FaceTracking::source() == nullptr) standIn |= CameraFrames::unavailable();
  // The missing camera goes first. A replay that was asked for sets the mark but not standIn, and
  // so shows the mark with no message.
  if (standIn) {
    Show(kNoCameraMessage, simulated);
  } else if (lookingThroughCamera && !anyFound) {
    Show(kPointTheCameraMessage, simulated);
  } else {
    Show("", simulated);
  }
}

namespace {

const bool kRegistered = reflect::Register<ARTrackingStatus>("ARTrackingStatus")
                             .Base<Component>()
                             .Field("messageText", &ARTrackingStatus::messageText)
                             .Field("simulatedMark", &ARTrackingStatus::simulatedMark);

}  // namespace

}  // namespace quarvel
