// The face tracker behind the camera face source: finds a face in a camera frame with dlib's HOG
// detector (every few frames, at reduced size), follows it between detections by the box of its
// last landmarks, places dlib's 68 landmarks in the box and solves the head pose from them with
// OpenCV's solvePnP (SQPNP, or ITERATIVE seeded by the previous pose when that fails), and
// smooths the pose with One-Euro filters. Poses are in the engine's camera space (x right, y up,
// z forward) with the face's +z out of the face. Loading the landmark model takes about half a
// second and 100 MB, so the camera source does it on its worker, once per file for the run.
// A tracker is used by one thread at a time; Create may be called from any thread.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Error.h"
#include "platform/core/Math.h"

namespace quarvel {

// The One-Euro low-pass filter of one value: its cut-off rises with the value's speed, so slow
// jitter is smoothed away while fast moves lag little.
class OneEuroFilter {
 public:
  OneEuroFilter(double minCutoffHz = 1.0, double beta = 0.0, double derivativeCutoffHz = 1.0)
      : minCutoff_(minCutoffHz), beta_(beta), derivativeCutoff_(derivativeCutoffHz) {}
  double Filter(double value, double seconds);
  void Reset() { hasValue_ = false; }

 private:
  double minCutoff_;
  double beta_;
  double derivativeCutoff_;
  bool hasValue_ = false;
  double value_ = 0.0;
  double derivative_ = 0.0;
  double lastSeconds_ = 0.0;
};

struct FaceBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct FacePose {
  Vector3 position{0.0f};  // metres
  Quaternion rotation = kIdentityRotation;
  // RMS distance in pixels between the landmarks the pose rests on and the face model's points
  // projected at the frame's own pose (the smoothed pose carries its frame's); negative: unknown.
  float reprojectionErrorPixels = -1.0f;
  // The distance in pixels between the outer corners of the eyes, the face's size in the image.
  float eyeSpanPixels = 0.0f;
};

struct FaceTrackerOptions {
  std::string landmarkModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
  int detectEveryFrames = 5;
  double detectScale = 0.5;  // HOG runs on the frame scaled by this
  bool mirror = false;       // poses as seen in a mirror (the view shows the image mirrored)
  bool smooth = true;
  double minCutoffHz = 1.0;
  double beta = 0.5;
  double derivativeCutoffHz = 1.0;
};

struct FaceResult {
  FaceBox box;
  std::array<Vector2, 68> landmarks{};  // image pixels, y down
  FacePose raw;                         // from this frame alone
  FacePose pose;                        // smoothed
  bool detected = false;                // the box came from the detector, not from tracking
};

// One of the landmarks the pose is solved from, where it sits on a generic adult head: in the
// face's frame (metres; origin in the middle of the head, +x towards the subject's right, +y up,
// +z out of the face), the frame the face poses place the head in.
struct FaceModelPoint {
  int landmark;  // dlib's 68-point numbering
  Vector3 position;
};

class FaceTracker {
 public:
  // The landmarks SolvePose uses and their place on the generic head.
  [[nodiscard]] static std::vector<FaceModelPoint> ModelPoints();
  // Loads the landmark model (slow); an error names the file when it is missing or not a model.
  [[nodiscard]] static Result<std::unique_ptr<FaceTracker>> Create(const FaceTrackerOptions& options);
  ~FaceTracker();
  FaceTracker(const FaceTracker&) = delete;
  FaceTracker& operator=(const FaceTracker&) = delete;

  // The face of this frame (the largest when several), or none. `seconds` is the frame's time.
  [[nodiscard]] std::optional<FaceResult> Process(const CameraFrame& frame, double seconds);
  // Forgets the tracked box and the filters' history (the next frame detects afresh).
  void Reset();
  // Forgets the landmark models in use (each file is read once and shared by the trackers alive;
  // the last tracker of a file gives its model back); trackers still alive keep theirs. Any thread.
  static void ReleaseModels();

  // The steps, for tests and benchmarks.
  [[nodiscard]] std::vector<FaceBox> Detect(const CameraFrame& frame) const;
  [[nodiscard]] std::array<Vector2, 68> Landmarks(const CameraFrame& frame, const FaceBox& box) const;
  // The pose from landmarks; none when no pose in front of the camera fits them.
  [[nodiscard]] std::optional<FacePose> SolvePose(const std::array<Vector2, 68>& landmarks, const CameraFrame& frame);

 private:
  struct Impl;
  struct Model;
  explicit FaceTracker(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  static std::mutex modelsMutex_;
  static std::map<std::string, std::weak_ptr<const Model>> models_;
};

// Focal length in pixels that gives `height` pixels a vertical field of view of `degrees`.
[[nodiscard]] double FocalLengthForFieldOfView(int height, double degrees);

}  // namespace quarvel
