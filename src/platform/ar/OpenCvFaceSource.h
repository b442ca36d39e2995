// The camera face source: runs the face tracker on a thread of its own over the newest frames of
// a camera-frame source (the shared one), loading the landmark model there first, and hands the
// newest face to the main loop in Poll(). The session is SessionInitializing while the model
// loads and the camera starts, and SessionTracking once frames arrive. It fails (and says why)
// when the camera fails or the model cannot be loaded. Main thread for the FaceSource calls; the
// thread stops when the source is released.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceTracker.h"
#include "platform/ar/FaceTracking.h"
#include "platform/core/Settings.h"

namespace quarvel {

class OpenCvFaceSource : public FaceSource {
 public:
  OpenCvFaceSource(std::shared_ptr<CameraFrameSource> camera, FaceTrackerOptions options);
  ~OpenCvFaceSource() override;
  OpenCvFaceSource(const OpenCvFaceSource&) = delete;
  OpenCvFaceSource& operator=(const OpenCvFaceSource&) = delete;

  void Poll(float deltaSeconds) override;
  [[nodiscard]] std::vector<FaceObservation> faces() const override { return faces_; }
  [[nodiscard]] ARSessionState sessionState() const override { return state_; }
  [[nodiscard]] bool failed() const override;
  [[nodiscard]] std::string description() const override;
  [[nodiscard]] bool mirrored() const override { return options_.mirror; }
  // Until the camera failed, or the model is loaded and the frame that is newest on the call went
  // through the tracker: the first call waits up to 10 s for the start, later ones up to half a
  // second, and not at all while the tracker is searching for a face it has not found.
  void Settle() override;

 private:
  void Run();

  std::shared_ptr<CameraFrameSource> camera_;
  FaceTrackerOptions options_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> modelReady_{false};
  mutable std::mutex mutex_;
  std::string modelError_;
  std::optional<FacePose> newest_;    // none: no face in the newest processed frame
  std::uint64_t newestSequence_ = 0;  // the camera frame newest_ comes from
  std::uint64_t processed_ = 0;       // frames the tracker went through
  std::uint64_t processedSequence_ = 0;
  std::thread thread_;
  // Main thread only.
  std::vector<FaceObservation> faces_;
  ARSessionState state_ = ARSessionState::SessionInitializing;
  bool startedUp_ = false;  // Settle waited for the start once
};

// The face source over the shared camera frames' source (the caller claims the camera first), with
// the tracker the settings describe.
[[nodiscard]] std::shared_ptr<FaceSource> MakeCameraFaceSource(const Settings::Ar& settings);

}  // namespace quarvel
