// Plays a recorded AR session (SessionFormat.h) at its recorded timing: the shared camera shows
// its frames, the face tracking gets its faces and the target tracking its targets, each as they
// were at the same moment of the recording, so what was tracked on one machine is tracked the
// same on another. The three sources of one folder share one SessionPlayback and its clock, which
// starts with the first of them to ask and starts again after a pause of tracking (the menu); the
// session loops. A folder that cannot be read gives a playback that fails and logs why once.
// The playback and the sources' FaceSource/TargetSource calls are main thread only; the camera
// source decodes frames on a thread of its own and its Latest() may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ar/FaceTracking.h"
#include "platform/ar/SessionFormat.h"
#include "platform/ar/TargetTracker.h"

namespace quarvel {

class SessionPlayback {
 public:
  // A pause of tracking longer than this starts the session again from its beginning.
  static constexpr double kPauseSeconds = 0.5;
  // Times are written to the microsecond: a sample counts from this much before its time.
  static constexpr double kTimeToleranceSeconds = 1e-4;

  // The playback of `folder`, shared by the sources that ask while one of them holds it.
  [[nodiscard]] static std::shared_ptr<SessionPlayback> Open(const std::filesystem::path& folder);
  explicit SessionPlayback(Result<RecordedSession> session, std::filesystem::path folder);

  [[nodiscard]] bool failed() const { return !error_.empty(); }
  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] const RecordedSession& session() const { return session_; }
  [[nodiscard]] std::string description() const { return "session " + folder_.string(); }

  // The session's time at the engine time `seconds`: its clock starts with the first call and
  // again after a pause of kPauseSeconds, and wraps at the session's end.
  [[nodiscard]] double Elapsed(double seconds);
  // The position in session().frames of the frame shown at session time `elapsed` (-1: none yet).
  [[nodiscard]] int FrameAt(double elapsed) const;
  // What the recording saw at `elapsed` of the targets asked about (found ones only).
  [[nodiscard]] std::vector<TargetObservation> TargetsAt(double elapsed, const std::vector<TargetQuery>& targets) const;
  [[nodiscard]] std::vector<FaceObservation> FacesAt(double elapsed) const;

 private:
  static std::map<std::string, std::weak_ptr<SessionPlayback>> open_;
  RecordedSession session_;
  std::filesystem::path folder_;
  std::string error_;
  double length_ = 0.0;  // the loop's length
  double start_ = -1.0;
  double last_ = -1.0;
};

class SessionCameraSource final : public CameraFrameSource {
 public:
  explicit SessionCameraSource(std::shared_ptr<SessionPlayback> playback);
  ~SessionCameraSource() override;
  SessionCameraSource(const SessionCameraSource&) = delete;
  SessionCameraSource& operator=(const SessionCameraSource&) = delete;

  void Advance(double seconds) override;
  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override;
  [[nodiscard]] CameraSourceState state() const override { return state_.load(); }
  [[nodiscard]] std::string description() const override;

 private:
  void Run();
  [[nodiscard]] std::shared_ptr<const CameraFrame> Decode(int position, std::uint64_t sequence) const;

  std::shared_ptr<SessionPlayback> playback_;
  std::atomic<CameraSourceState> state_{CameraSourceState::Starting};
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable decoded_;
  bool stop_ = false;
  int wanted_ = -1;                                          // the frame due now
  std::map<int, std::shared_ptr<const CameraFrame>> cache_;  // decoded: the due frame and the next
  std::map<int, bool> unreadable_;                           // positions whose file cannot be read
  std::shared_ptr<const CameraFrame> latest_;
  int shown_ = -1;
  std::uint64_t sequence_ = 0;  // of the frame shown
  std::atomic<std::uint64_t> nextSequence_{0};
  std::thread thread_;
};

class SessionTargetSource final : public TargetSource {
 public:
  explicit SessionTargetSource(std::shared_ptr<SessionPlayback> playback) : playback_(std::move(playback)) {}
  [[nodiscard]] std::vector<TargetObservation> Observe(const std::vector<TargetQuery>& targets,
                                                       double seconds) override;
  [[nodiscard]] std::string description() const override { return playback_->description(); }
  // The targets claim the camera, so a session's frames show behind its targets.
  [[nodiscard]] bool needsCamera() const override { return true; }
  [[nodiscard]] TrackingDriver driver() const override { return TrackingDriver::Replay; }

 private:
  std::shared_ptr<SessionPlayback> playback_;
};

class SessionFaceSource final : public FaceSource {
 public:
  explicit SessionFaceSource(std::shared_ptr<SessionPlayback> playback) : playback_(std::move(playback)) {}
  void Poll(float deltaSeconds) override;
  [[nodiscard]] std::vector<FaceObservation> faces() const override { return faces_; }
  [[nodiscard]] ARSessionState sessionState() const override { return state_; }
  [[nodiscard]] bool failed() const override { return playback_->failed(); }
  [[nodiscard]] std::string description() const override { return playback_->description(); }
  [[nodiscard]] bool mirrored() const override { return playback_->session().manifest.mirrored; }
  [[nodiscard]] TrackingDriver driver() const override { return TrackingDriver::Replay; }

 private:
  std::shared_ptr<SessionPlayback> playback_;
  std::vector<FaceObservation> faces_;
  ARSessionState state_ = ARSessionState::Ready;
  int polls_ = 0;
};

}  // namespace quarvel
