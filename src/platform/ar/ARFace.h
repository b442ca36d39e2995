// ARFace: the component of a tracked face's scene object. ARFaceManager makes one object per
// face from its authored template, with this component added before the template's own
// components wake, and moves it to the face's pose (camera space, the manager's own space: the AR camera sits at the
// origin looking along +z, and a face looking at it turns its +z towards it). `updated` is raised
// on the main thread after each new pose. The fixation point is a child transform, present only
// while the source tracks the eyes. Main thread only.
#pragma once

#include "platform/ar/TrackingQuality.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/Transform.h"

namespace quarvel {

enum class TrackingState { None = 0, Limited = 1, Tracking = 2 };

class ARFace;

struct ARFaceUpdatedEventArgs {
  Ref<ARFace> face;
};

// One face as a source sees it, in camera space.
struct FaceObservation {
  int id = 1;
  TrackingState trackingState = TrackingState::Tracking;
  Vector3 position{0.0f, 0.0f, 0.5f};
  Quaternion rotation = kIdentityRotation;
  bool hasFixationPoint = false;
  Vector3 fixationPoint{0.0f};  // in the face's own space
  // RMS distance in pixels between the face's landmarks and its pose's projection; negative when
  // the source cannot say (a replay).
  float reprojectionErrorPixels = -1.0f;
  float eyeSpanPixels = 0.0f;  // the face's size in the image: the outer corners of its eyes apart
  // The sequence number of the camera frame it was seen in; 0 for a source without frames.
  std::uint64_t cameraFrame = 0;
};

class ARFace : public Component {
 public:
  Event<ARFaceUpdatedEventArgs> updated;

  [[nodiscard]] int trackableId() const { return trackableId_; }
  [[nodiscard]] TrackingState trackingState() const { return trackingState_; }
  // None unless the source tracks the eyes.
  [[nodiscard]] Ref<Transform> fixationPoint() const { return fixationPoint_; }
  // This frame's reprojection error and the last second's jitter (untracked while lost).
  [[nodiscard]] const TrackingQuality& quality() const { return quality_.quality(); }

  // Manager side: takes the observation's pose (or keeps the last good one while its error spikes
  // past the settings' ar.holdAboveErrorPercent of the eyes' span) and state, then raises `updated`.
  void Apply(const FaceObservation& observation);
  // Manager side: the face was lost (tracking none); raises `updated`.
  void MarkLost();

 private:
  int trackableId_ = 0;
  TrackingState trackingState_ = TrackingState::None;
  Ref<Transform> fixationPoint_;
  PoseQuality quality_;
};

}  // namespace quarvel
