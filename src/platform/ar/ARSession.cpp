/*
 * Holds the static state behind the AR session and the installed face source, and applies face
 * observations to scene objects. The face manager installs a source, passes its session state to
 * SetState, then calls Apply for faces it sees and MarkLost for those it does not. Both statics
 * register resets, so that no source or listener outlives the engine.
 */
#include "platform/ar/ARSession.h"

#include "platform/ar/ARFace.h"
#include "platform/ar/FaceTracking.h"
#include "platform/core/CurrentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"

namespace quarvel {

ARSessionState ARSession::state_ = ARSessionState::None;
Event<ARSessionStateChangedEventArgs> ARSession::stateChanged_;
std::shared_ptr<FaceSource> FaceTracking::source_;

void ARSession::SetState(ARSessionState value) {
  if (value == state_) return;
  // The state is stored before the event is raised, so a listener that reads state() sees the new
  // value, and one that sets the same value again returns above without recursing.
  state_ = value;
  FrameSystems::RegisterReset("ar-session", [] {
    state_ = ARSessionState::None;
    stateChanged_.RemoveAllListeners();
  });
  stateChanged_.Invoke(ARSessionStateChangedEventArgs{value});
}

void FaceTracking::Install(std::shared_ptr<FaceSource> source) {
  // This drops the previous source, which is destroyed here if nobody else holds it. The manager
  // therefore takes its own reference first and lets a worker release it. The session state is
  // left alone, even when a null source is installed.
  source_ = std::move(source);
  // Listeners belong to components of scenes, which are gone after shutdown.
  FrameSystems::RegisterReset("face-tracking", [] {
    source_.reset();
    ARSession::state_ = ARSessionState::None;
    ARSession::stateChanged_.RemoveAllListeners();
  });
}

void ARFace::Apply(const FaceObservation& observation) {
  trackableId_ = observation.id;
  trackingState_ = observation.trackingState;
  Ref<Transform> own = transform();
  if (!own) return;
  // Camera space is the face manager's space: faces are its children.
  if (observation.trackingState == TrackingState::None) {
    // A face reported as untracked still moves to the given pose, but that pose goes around the
    // quality measurement.
    quality_.Lost();
    own->SetLocalPosition(observation.position);
    own->SetLocalRotation(observation.rotation);
  } else {
    // The error grows with the face's size in the image: the threshold is a share of it.
    const auto threshold =
        static_cast<float>(CurrentSettings::Get().ar.holdAboveErrorPercent / 100.0 * observation.eyeSpanPixels);
    // The threshold is in pixels: at 5 percent, eyes 120 pixels apart give 6. The transform takes
    // the returned pose, which may be an earlier one that is being held.
    const PoseQuality::Placed placed =
        quality_.Observe(Time::timeAsDouble(), observation.cameraFrame, observation.position, observation.rotation,
                         observation.reprojectionErrorPixels, threshold);
    own->SetLocalPosition(placed.position);
    own->SetLocalRotation(placed.rotation);
  }
  if (observation.hasFixationPoint) {
    if (!fixationPoint_) {
      Ref<SceneObject> point = SceneObject::Create("FixationPoint", gameObject()->scene());
      point->transform()->SetParent(own, false);
      fixationPoint_ = point->transform();
    }
    fixationPoint_->SetLocalPosition(observation.fixationPoint);
  } else if (fixationPoint_) {
    Destroy(fixationPoint_->gameObject());
    fixationPoint_ = nullptr;
  }
  // Raised last, so handlers see the new state, pose and fixation point together. A handler may
  // destroy objects, so nothing here touches the face afterwards.
  updated.Invoke(ARFaceUpdatedEventArgs{Ref<ARFace>(this)});
}

void ARFace::MarkLost() {
  quality_.Lost();
  // The manager calls this every frame while the face is missing; the test makes listeners hear of
  // a loss once.
  if (trackingState_ == TrackingState::None) return;
  trackingState_ = TrackingState::None;
  updated.Invoke(ARFaceUpdatedEventArgs{Ref<ARFace>(this)});
}

namespace {

const bool kFaceRegistered = reflect::Register<ARFace>("ARFace").Base<Component>();

}  // namespace

}  // namespace quarvel
