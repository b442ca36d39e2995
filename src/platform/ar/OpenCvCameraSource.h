// Camera-frame sources on OpenCV: a webcam, a video file or a folder of images read by
// cv::VideoCapture / cv::imread on a thread of the source's own, and generated frames (an image,
// or a plain pattern, moved a little each frame) for runs without a camera. Each keeps only its
// newest frame. A webcam that cannot be opened, stops delivering or changes its frame size
// fails, and says why in description(); a video or image folder loops. Frames carry the
// camera's in-app calibration when one is stored for it at their size, else the intrinsics the
// settings give. Any reader may call Latest(); the thread stops when the source
// is released.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ar/CameraFrames.h"
#include "platform/core/Settings.h"

namespace quarvel {

class OpenCvCameraSource : public CameraFrameSource {
 public:
  enum class Kind { Webcam = 0, Video = 1, Images = 2, Generated = 3 };

  struct Options {
    Kind kind = Kind::Webcam;
    int device = 0;
    std::string path;  // video file, image folder, or the image the generated frames show
    int width = 640;
    int height = 480;
    double focalLength = 0.0;  // 0: from the field of view
    double fieldOfView = 50.0;
    double framesPerSecond = 30.0;  // pace of files and generated frames
  };
  [[nodiscard]] static Options FromSettings(const Settings::Ar& settings);

  explicit OpenCvCameraSource(Options options);
  ~OpenCvCameraSource() override;
  OpenCvCameraSource(const OpenCvCameraSource&) = delete;
  OpenCvCameraSource& operator=(const OpenCvCameraSource&) = delete;

  [[nodiscard]] std::shared_ptr<const CameraFrame> Latest() const override;
  [[nodiscard]] CameraSourceState state() const override { return state_.load(); }
  [[nodiscard]] std::string description() const override;

 private:
  void Run();
  void Publish(CameraFrame frame);
  void Fail(const std::string& why);
  [[nodiscard]] std::string CameraName() const;

  Options options_;
  std::atomic<CameraSourceState> state_{CameraSourceState::Starting};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::shared_ptr<const CameraFrame> latest_;
  std::string description_;
  std::uint64_t sequence_ = 0;
  std::string cameraName_;  // capture thread only
  std::thread thread_;
};

}  // namespace quarvel
