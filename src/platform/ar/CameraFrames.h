// The one camera-frame source that the face tracker and the target tracker share. A source
// (webcam, video file, image sequence, generated frames, or none) captures on a thread of its
// own and keeps only its newest frame; the main loop takes that frame once per engine frame, in
// the Input phase, so every reader sees the same frame during one frame. Install and the
// accessors are main thread only; a source's Latest() may be called from any thread.
#pragma once

#include <cstdint>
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
  // Intrinsics of the camera that took it, in pixels (focal lengths 0 when unknown).
  double focalX = 0.0;
  double focalY = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
};

enum class CameraSourceState { None = 0, Starting = 1, Running = 2, Failed = 3, Ended = 4 };

class CameraFrameSource {
 public:
  virtual ~CameraFrameSource() = default;
  // The newest frame, or null before the first one. Thread-safe.
  [[nodiscard]] virtual std::shared_ptr<const CameraFrame> Latest() const = 0;
  [[nodiscard]] virtual CameraSourceState state() const = 0;
  // What the source is and, when it failed, why ("webcam 0", "video clip.mp4: cannot open").
  [[nodiscard]] virtual std::string description() const = 0;
};

class CameraFrames {
 public:
  // Makes `source` the shared source and registers the Input-phase system that takes its newest
  // frame each engine frame. Null uninstalls. Gives back the previous source, which the caller may
  // release where stopping its thread does not hold up the main loop.
  static std::shared_ptr<CameraFrameSource> Install(std::shared_ptr<CameraFrameSource> source);
  [[nodiscard]] static CameraFrameSource* source() { return source_.get(); }
  // This engine frame's image (null when there is no source or no frame yet).
  [[nodiscard]] static const std::shared_ptr<const CameraFrame>& Current() { return current_; }
  // True in the engine frame in which Current() became a newer image than in the frame before.
  [[nodiscard]] static bool IsNewThisFrame() { return isNew_; }

  // The Input-phase step (public for tests that drive it without a running engine).
  static void TakeNewest();

 private:
  static std::shared_ptr<CameraFrameSource> source_;
  static std::shared_ptr<const CameraFrame> current_;
  static bool isNew_;
};

}  // namespace quarvel
