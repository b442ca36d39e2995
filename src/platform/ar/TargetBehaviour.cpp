/*
 * Places a target's object from the observation passed to Apply and reports found and lost changes
 * to the handler on the same object. Awake installs the tracking source and claims the camera that
 * OnDestroy gives back, while OnDisable clears only the tracking state. The flag found_ holds the
 * last state reported, which limits the events to changes, and quality_ decides which pose is
 * used.
 */
#include "platform/ar/TargetBehaviour.h"

#include "platform/ar/ModelTargetBehaviour.h"
#include "platform/ar/TargetEventHandler.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void TargetBehaviour::Awake() {
  TargetTracker::EnsureInstalled(CurrentSettings::Get().targets);
  // The source can answer this only once it is installed; when it needs no camera, camera_ keeps
  // its default value.
  if (TargetTracker::source() != nullptr && TargetTracker::source()->needsCamera()) camera_ = CameraFrames::Hold();
}

void TargetBehaviour::OnDisable() {
  // With found_ cleared, the next found observation counts as a change and raises TargetFound
  // again.
  found_ = false;
  quality_.Lost();
}

void TargetBehaviour::OnDestroy() { camera_.Release(); }

void TargetBehaviour::Apply(const TargetObservation& observation, const Transform* camera) {
  Ref<Transform> own = transform();
  if (!own) return;
  if (observation.found) {
    const PoseQuality::Placed placed = quality_.Observe(
        Time::timeAsDouble(), observation.cameraFrame, observation.position, observation.rotation,
        observation.reprojectionErrorPixels, static_cast<float>(CurrentSettings::Get().targets.holdAboveErrorPixels));
    if (camera != nullptr) {
      own->SetPosition(camera->TransformPoint(placed.position));
      // The camera's rotation stands on the left because placed.rotation is relative to the
      // camera.
      own->SetRotation(camera->rotation() * placed.rotation);
    } else {
      own->SetPosition(placed.position);
      own->SetRotation(placed.rotation);
    }
  } else {
    quality_.Lost();
  }
  Ref<TargetEventHandler> handler = GetComponent<TargetEventHandler>();
  if (observation.found != found_) {
    // Set before the events, so a listener that calls isFound() gets the new state.
    found_ = observation.found;
    Log::Info("Target tracking: {} {}", targetName, found_ ? "found" : "lost");
    if (handler) {
      if (found_) {
        handler->TargetFound();
      } else {
        handler->TargetLost();
      }
    }
  }
  // A listener may have destroyed the target.
  if (handler && handler->owner() != nullptr) handler->ShowContent(found_);
}

namespace {

// The base type comes first, as the others name it in Base, and && stops at the first registration
// that yields false.
const bool kRegistered = reflect::Register<TargetBehaviour>("TargetBehaviour")
                             .Base<Component>()
                             .Field("targetName", &TargetBehaviour::targetName) &&
                         reflect::Register<ImageTargetBehaviour>("ImageTargetBehaviour")
                             .Base<TargetBehaviour>()
                             .Field("arucoMarker", &ImageTargetBehaviour::arucoMarker) &&
                         reflect::Register<MultiTargetBehaviour>("MultiTargetBehaviour").Base<TargetBehaviour>() &&
                         reflect::Register<ModelTargetBehaviour>("ModelTargetBehaviour")
                             .Base<TargetBehaviour>()
                             .Field("guidePosition", &ModelTargetBehaviour::guidePosition)
                             .Field("guideRotation", &ModelTargetBehaviour::guideRotation)
                             .Field("guideColor", &ModelTargetBehaviour::guideColor);

}  // namespace

}  // namespace quarvel
