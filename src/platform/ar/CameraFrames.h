// The one camera-frame source that the face tracker and the target tracker share. A source
// (webcam, video file, image sequence, generated frames, or none) captures on a thread of its
// own and keeps only its newest frame; the main loop takes that frame once per engine frame, in
// the Input phase, so every reader sees the same frame during one frame. The screens that need
// the camera claim it by count (Hold), so it is open while any of them runs and closes a short
// grace time after the last one ends. Install, Hold and the accessors are main thread only; a
// source's Latest() may be called from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarvel {

// One captured image, immutable once published (shared between the capture thread and readers).
struct CameraFrame {
  int width = 0;
  int height = 0;
  // 3 bytes a pixel in blue, green, red order (OpenCV's), rows top to bottom, no padding.
  std::vector<std::uint8_t> bgr;
  std::uint64_t sequence = 0;   // 1 for a source's first frame, one more for each later frame
  double captureSeconds = 0.0;  // steady clock, seconds
  // Intrinsics of the camera that took it, in pixels (focal lengths 0 when unknown): the in-app
  // calibration of this camera at this size when there is one (`calibrated`), else the settings'
  // or a guess from the field of view.
  double focalX = 0.0;
  double focalY = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
  std::array<double, 5> distortion{};  // OpenCV's k1, k2, p1, p2, k3; zero unless calibrated
  bool calibrated = false;
  // The device that took it, as calibrations are stored under ("Integrated Camera", "webcam 0").
  std::string camera;
};

enum class CameraSourceState { None = 0, Starting = 1, Running = 2, Failed = 3, Ended = 4 };

// What drives a tracker: the camera, a replay that was asked for, or a replay standing in for a
// camera that could not be used (the screens say so).
enum class TrackingDriver { Camera = 0, Replay = 1, ReplayForMissingCamera = 2 };

class CameraFrameSource {
 public:
  virtual ~CameraFrameSource() = default;
  // The newest frame, or null before the first one. Thread-safe.
  [[nodiscard]] virtual std::shared_ptr<const CameraFrame> Latest() const = 0;
  [[nodiscard]] virtual CameraSourceState state() const = 0;
  // What the source is and, when it failed, why ("webcam 0", "video clip.mp4: cannot open").
  [[nodiscard]] virtual std::string description() const = 0;
  // Main thread, once an engine frame before Latest() is taken, with the engine's time: a source
  // that plays frames at recorded times picks the one due here. Live sources ignore it.
  virtual void Advance(double /*seconds*/) {}
};

// A screen's claim on the shared camera (see CameraFrames::Hold). Move-only; letting it go (or
// destroying it) gives the claim back. Main thread only.
class CameraHold {
 public:
  CameraHold() = default;
  ~CameraHold() { Release(); }
  CameraHold(CameraHold&& other) noexcept;
  CameraHold& operator=(CameraHold&& other) noexcept;
  CameraHold(const CameraHold&) = delete;
  CameraHold& operator=(const CameraHold&) = delete;

  void Release();
  [[nodiscard]] explicit operator bool() const { return generation_ != 0; }

 private:
  friend class CameraFrames;
  std::uint64_t generation_ = 0;  // 0: holds nothing; else the CameraFrames generation it counts in
};

class CameraFrames {
 public:
  using Opener = std::function<std::shared_ptr<CameraFrameSource>()>;
  // How long the camera stays open after the last claim is given back, on the engine's clock: a
  // screen that hands over to another (a module and its sub-scenes, a module left for the next)
  // keeps the same device open.
  static constexpr double kGraceSeconds = 2.0;
  // While a screen claims a camera that failed (none at that index, unplugged), one is looked
  // for again this often, on the engine's clock; the device is opened on the new source's own
  // thread, never on the main thread.
  static constexpr double kRetrySeconds = 3.0;

  // Claims the shared camera for a screen that needs it. The first claim opens a source through
  // the opener (the camera the AR settings name) when none is installed, or when the one it
  // opened has failed (a camera plugged in again is picked up by the next screen); the camera
  // closes kGraceSeconds after the last claim is given back. A source installed by Install stays
  // until it is uninstalled.
  [[nodiscard]] static CameraHold Hold();
  [[nodiscard]] static int holders() { return holders_; }
  // True while a screen claims the camera and none can be had (no device, unplugged).
  [[nodiscard]] static bool unavailable() {
    return holders_ > 0 && (!source_ || source_->state() == CameraSourceState::Failed);
  }
  // What opens the camera for the first claim (null: the camera the AR settings name). Tests
  // give a source of generated frames. Reset at engine shutdown.
  static void SetOpener(Opener opener);

  // Makes `source` the shared source and registers the Input-phase system that takes its newest
  // frame each engine frame. Null uninstalls. Gives back the previous source, which the caller may
  // release where stopping its thread does not hold up the main loop.
  static std::shared_ptr<CameraFrameSource> Install(std::shared_ptr<CameraFrameSource> source);
  [[nodiscard]] static CameraFrameSource* source() { return source_.get(); }
  [[nodiscard]] static const std::shared_ptr<CameraFrameSource>& shared() { return source_; }
  // This engine frame's image (null when there is no source, no frame yet, or the source failed).
  [[nodiscard]] static const std::shared_ptr<const CameraFrame>& Current() { return current_; }
  // True in the engine frame in which Current() became a newer image than in the frame before.
  [[nodiscard]] static bool IsNewThisFrame() { return isNew_; }

  // The Input-phase step (public for tests that drive it without a running engine): takes the
  // newest frame, closes a camera whose grace time after its last claim has run out, and puts a
  // camera that came back in place of one that failed.
  static void TakeNewest();

 private:
  friend class CameraHold;
  static void Unclaim();
  static void Open();
  static void Reset();
  static void ReleaseOffTheMainThread(std::shared_ptr<CameraFrameSource> source);
  static void LookForACamera();
  [[nodiscard]] static std::shared_ptr<CameraFrameSource> MakeCamera();

  static std::shared_ptr<CameraFrameSource> source_;
  static std::shared_ptr<const CameraFrame> current_;
  static bool isNew_;
  static bool opened_;               // source_ was opened by a claim (and closes with the claims)
  static int holders_;               // claims outstanding
  static double closeSeconds_;       // engine time the camera closes at; negative: not closing
  static std::uint64_t generation_;  // one more at each engine shutdown: older claims count for nothing
  static Opener opener_;
  static std::shared_ptr<CameraFrameSource> candidate_;  // a camera being opened in place of a failed one
  static double retrySeconds_;                           // engine time of the next look; negative: none planned
};

}  // namespace quarvel
