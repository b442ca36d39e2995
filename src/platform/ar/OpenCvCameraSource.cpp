#include "platform/ar/OpenCvCameraSource.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <vector>

#include "platform/ar/CameraCalibration.h"
#include "platform/ar/FaceTracker.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"
#include "platform/render/Bitmap.h"

namespace quarvel {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsNow() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

std::string KindName(OpenCvCameraSource::Kind kind) {
  switch (kind) {
    case OpenCvCameraSource::Kind::Webcam:
      return "webcam";
    case OpenCvCameraSource::Kind::Video:
      return "video";
    case OpenCvCameraSource::Kind::Images:
      return "images";
    case OpenCvCameraSource::Kind::Generated:
      return "generated";
  }
  return "camera";
}

std::vector<std::filesystem::path> ImagesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string extension = AsciiLower(entry.path().extension().string());
    if (extension == ".jpg" || extension == ".jpeg" || extension == ".png" || extension == ".bmp") {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// An image file as BGR, empty when it cannot be read. Decoded through the app's own image reader
// rather than cv::imread: OpenCV's codec list starts GDAL on first use, whose set-up takes its
// mutexes in an order ThreadSanitizer reports, and the app needs only PNG and JPEG here.
cv::Mat ReadImage(const std::filesystem::path& path) {
  Result<Bitmap> read = LoadBitmapFile(path);
  if (!read || read.Value().empty()) return {};
  const Bitmap& bitmap = read.Value();
  const cv::Mat rgba(bitmap.height, bitmap.width, CV_8UC4, const_cast<std::uint8_t*>(bitmap.pixels.data()));
  cv::Mat bgr;
  cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
  return bgr;
}

}  // namespace

// Any source word other than video, images or generated selects the webcam. framesPerSecond is not
// taken from the settings and keeps its default of 30.
OpenCvCameraSource::Options OpenCvCameraSource::FromSettings(const Settings::Ar& settings) {
  Options o;
  o.kind = settings.source == "video"       ? Kind::Video
           : settings.source == "images"    ? Kind::Images
           : settings.source == "generated" ? Kind::Generated
                                            : Kind::Webcam;
  o.device = settings.device;
  o.path = settings.path;
  o.width = settings.width;
  o.height = settings.height;
  o.focalLength = settings.focalLength;
  o.fieldOfView = settings.fieldOfView;
  return o;
}

OpenCvCameraSource::OpenCvCameraSource(Options options) : options_(std::move(options)) {
  description_ = options_.kind == Kind::Webcam ? "webcam " + std::to_string(options_.device)
                                               : KindName(options_.kind) + " " + options_.path;
  // Started last, since Run() reads options_ and may append to description_ at once.
  thread_ = std::thread([this] { Run(); });
}

OpenCvCameraSource::~OpenCvCameraSource() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

// Null until the first Publish(). The caller shares ownership, so its frame stays valid after a
// newer one replaces it.
std::shared_ptr<const CameraFrame> OpenCvCameraSource::Latest() const {
  std::lock_guard lock(mutex_);
  return latest_;
}

std::string OpenCvCameraSource::description() const {
  std::lock_guard lock(mutex_);
  return description_;
}

// The reason is stored before the state changes, so a reader that sees Failed finds it in
// description().
void OpenCvCameraSource::Fail(const std::string& why) {
  {
    std::lock_guard lock(mutex_);
    description_ += ": " + why;
  }
  state_ = CameraSourceState::Failed;
}

std::string OpenCvCameraSource::CameraName() const {
  switch (options_.kind) {
    case Kind::Webcam: {
      // The product name the driver reports, so a calibration follows the camera rather than the
      // index it happens to get; the index where the system does not say.
      const std::string index = std::to_string(options_.device);
      Result<std::string> name = ReadFileSafely("/sys/class/video4linux/video" + index + "/name", 256);
      const std::string trimmed = name ? Trim(name.Value()) : std::string();
      return trimmed.empty() ? "webcam " + index : trimmed;
    }
    case Kind::Video:
    case Kind::Images:
      return KindName(options_.kind) + " " + std::filesystem::path(options_.path).filename().string();
    case Kind::Generated:
      return "generated";
  }
  return "camera";
}

void OpenCvCameraSource::Publish(CameraFrame frame) {
  frame.sequence = ++sequence_;
  frame.captureSeconds = SecondsNow();
  frame.camera = cameraName_;
  if (const auto calibration = CameraCalibration::ForCamera(cameraName_, frame.width, frame.height)) {
    frame.focalX = calibration->focalX;
    frame.focalY = calibration->focalY;
    frame.centreX = calibration->centreX;
    frame.centreY = calibration->centreY;
    frame.distortion = calibration->distortion;
    frame.calibrated = true;
  } else {
    const double focal = options_.focalLength > 0.0 ? options_.focalLength
                                                    : FocalLengthForFieldOfView(frame.height, options_.fieldOfView);
    frame.focalX = focal;
    frame.focalY = focal;
    frame.centreX = frame.width * 0.5;
    frame.centreY = frame.height * 0.5;
  }
  auto shared = std::make_shared<const CameraFrame>(std::move(frame));
  std::lock_guard lock(mutex_);
  latest_ = std::move(shared);
}

void OpenCvCameraSource::Run() {
  cameraName_ = CameraName();
  const auto toFrame = [](const cv::Mat& image) {
    CameraFrame frame;
    cv::Mat bgr;
    if (image.channels() == 1) {
      cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
    } else if (image.channels() == 4) {
      cv::cvtColor(image, bgr, cv::COLOR_BGRA2BGR);
    } else {
      bgr = image.isContinuous() ? image : image.clone();
    }
    frame.width = bgr.cols;
    frame.height = bgr.rows;
    frame.bgr.assign(bgr.data, bgr.data + static_cast<std::size_t>(bgr.cols) * bgr.rows * 3);
    return frame;
  };
  const auto pace = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / std::max(options_.framesPerSecond, 1.0)));
  auto next = Clock::now();
  const auto wait = [&] {
    // The capture thread keeps the pace of a file or generated frames; nothing else waits on it.
    next += pace;
    std::this_thread::sleep_until(next);
  };

  if (options_.kind == Kind::Webcam || options_.kind == Kind::Video) {
    cv::VideoCapture capture;
    // Webcams through V4L2 alone: letting OpenCV probe every back end also wakes USB depth-camera
    // drivers, which leak what they allocate. Files through FFmpeg, else whatever can read them.
    const bool opened = options_.kind == Kind::Webcam
                            ? capture.open(options_.device, cv::CAP_V4L2)
                            : (capture.open(options_.path, cv::CAP_FFMPEG) || capture.open(options_.path));
    if (!opened || !capture.isOpened()) {
      Fail(options_.kind == Kind::Webcam ? "no camera at this index" : "cannot open the file");
      return;
    }
    if (options_.kind == Kind::Webcam) {
      capture.set(cv::CAP_PROP_FRAME_WIDTH, options_.width);
      capture.set(cv::CAP_PROP_FRAME_HEIGHT, options_.height);
    }
    state_ = CameraSourceState::Running;
    cv::Mat image;
    int width = 0;
    int height = 0;
    while (!stop_) {
      if (!capture.read(image) || image.empty()) {
        if (options_.kind == Kind::Video && capture.set(cv::CAP_PROP_POS_FRAMES, 0)) continue;
        Fail(options_.kind == Kind::Webcam ? "the camera stopped delivering frames (unplugged?)" : "no frames");
        return;
      }
      if (width != 0 && (image.cols != width || image.rows != height)) {
        Fail("the frame size changed from " + std::to_string(width) + "x" + std::to_string(height) + " to " +
             std::to_string(image.cols) + "x" + std::to_string(image.rows));
        return;
      }
      width = image.cols;
      height = image.rows;
      Publish(toFrame(image));
      if (options_.kind == Kind::Video) wait();
    }
    return;
  }

  std::vector<cv::Mat> images;
  if (options_.kind == Kind::Images) {
    for (const auto& file : ImagesIn(options_.path)) {
      cv::Mat image = ReadImage(file);
      if (image.empty()) continue;
      // One size for the whole sequence: later images are fitted to the first.
      if (!images.empty() && image.size() != images.front().size()) cv::resize(image, image, images.front().size());
      images.push_back(image);
    }
    if (images.empty()) {
      Fail("no readable images in the folder");
      return;
    }
  } else {
    cv::Mat base = options_.path.empty() ? cv::Mat() : ReadImage(options_.path);
    if (!options_.path.empty() && base.empty()) {
      Fail("cannot read the image");
      return;
    }
    if (base.empty()) {
      base = cv::Mat(options_.height, options_.width, CV_8UC3);
      // A gradient of whole steps, one per row.
      for (int y = 0; y < base.rows; ++y) {
        base.row(y).setTo(cv::Scalar(90 + y * 80 / base.rows, 70, 50));  // NOLINT(bugprone-integer-division)
      }
    } else {
      // The whole image, centred on grey at the requested size, never enlarged (a larger frame
      // shows the face smaller, as if farther away).
      const double scale = std::min(
          {1.0, static_cast<double>(options_.width) / base.cols, static_cast<double>(options_.height) / base.rows});
      cv::Mat fitted;
      cv::resize(base, fitted, cv::Size(), scale, scale, scale < 1.0 ? cv::INTER_AREA : cv::INTER_LINEAR);
      cv::Mat canvas(options_.height, options_.width, CV_8UC3, cv::Scalar(60, 60, 60));
      fitted.copyTo(
          canvas(cv::Rect((canvas.cols - fitted.cols) / 2, (canvas.rows - fitted.rows) / 2, fitted.cols, fitted.rows)));
      base = canvas;
    }
    images.push_back(base);
  }
  state_ = CameraSourceState::Running;
  for (std::size_t i = 0; !stop_; ++i) {
    const cv::Mat& image = images[i % images.size()];
    if (options_.kind == Kind::Generated) {
      // A slow sway of a few pixels, so the frames are not all one.
      const double dx = 6.0 * std::sin(static_cast<double>(i) * 0.05);
      const cv::Matx23d shift(1, 0, dx, 0, 1, 0);
      cv::Mat moved;
      cv::warpAffine(image, moved, shift, image.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
      Publish(toFrame(moved));
    } else {
      Publish(toFrame(image));
    }
    wait();
  }
}

}  // namespace quarvel
