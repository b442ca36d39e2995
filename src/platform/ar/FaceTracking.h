// The face source the face manager reads: one per run, installed on the main thread. A source
// reports the faces it sees in camera space and the session state it is in; sources that work
// on a thread of their own hand over their newest result in Poll(). The replay source moves a
// face from a file of poses or from the keyboard; the OpenCV source finds faces in the shared
// camera frames. Main thread only; the installed source is released at engine shutdown.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/ARFace.h"
#include "platform/ar/ARSession.h"
#include "platform/ar/CameraFrames.h"

namespace quarvel {

// A pose in the frame of the tracked face: metres along its axes, and a rotation.
struct PoseInFace {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class FaceSource {
 public:
  virtual ~FaceSource() = default;
  // Once per engine frame, on the main thread, before the faces are read.
  virtual void Poll(float deltaSeconds) = 0;
  [[nodiscard]] virtual std::vector<FaceObservation> faces() const = 0;
  [[nodiscard]] virtual ARSessionState sessionState() const = 0;
  // True once the source cannot go on (no camera, unplugged, bad model file).
  [[nodiscard]] virtual bool failed() const { return false; }
  // What the source is and, when it failed, why.
  [[nodiscard]] virtual std::string description() const = 0;
  // On the virtual clock, before a poll: waits (bounded) until work the source started on its own
  // threads has got as far as a real clock would have let it, so scripted runs play the same
  // everywhere. Sources without threads have nothing to wait for.
  virtual void Settle() {}
  // Whether the camera image the view shows is mirrored (a front camera seen as in a mirror);
  // poses are mirrored with it.
  [[nodiscard]] virtual bool mirrored() const { return false; }
  [[nodiscard]] virtual TrackingDriver driver() const { return TrackingDriver::Camera; }
  // Where the coil is, in the frame of the first face, when the source replays a coil path with
  // the face; none otherwise (a live coil is moved by hand).
  [[nodiscard]] virtual std::optional<PoseInFace> coilInFace() const { return std::nullopt; }
};

class FaceTracking {
 public:
  // Makes `source` the face source (null: none). Registers the reset at engine shutdown.
  static void Install(std::shared_ptr<FaceSource> source);
  [[nodiscard]] static FaceSource* source() { return source_.get(); }
  [[nodiscard]] static const std::shared_ptr<FaceSource>& shared() { return source_; }

 private:
  static std::shared_ptr<FaceSource> source_;
};

}  // namespace quarvel
