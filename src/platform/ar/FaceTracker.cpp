#include "platform/ar/FaceTracker.h"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

namespace quarvel {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A generic adult face in the face's own frame (metres): +x towards the subject's right (the
// image's left in a frontal, unmirrored view), +y up, +z out of the face; the origin is the
// middle of the head, about 10 cm behind and 3 cm above the nose tip.
struct ModelPoint {
  int landmark;
  float x, y, z;  // millimetres from the nose tip
};
constexpr ModelPoint kModel[] = {
    {30, 0, 0, 0},        // nose tip
    {27, 0, 33, -16},     // nasion
    {31, 11, -6, -12},    // nostril edges
    {35, -11, -6, -12},   //
    {36, 43, 32, -26},    // outer eye corners
    {45, -43, 32, -26},   //
    {39, 13, 31, -20},    // inner eye corners
    {42, -13, 31, -20},   //
    {48, 26, -28, -20},   // mouth corners
    {54, -26, -28, -20},  //
    {8, 0, -66, -14},     // chin
    {0, 70, 30, -95},     // jaw ends, beside the ears
    {16, -70, 30, -95},   //
};
constexpr float kNoseTipToCentreY = -30.0f;  // the head's middle is 3 cm above the nose tip
constexpr float kNoseTipToCentreZ = 100.0f;  // and 10 cm behind it

cv::Mat WrapBgr(const CameraFrame& frame) {
  // OpenCV reads the published pixels without copying; nothing writes through this header.
  return cv::Mat(frame.height, frame.width, CV_8UC3, const_cast<std::uint8_t*>(frame.bgr.data()));
}

bool UsableFrame(const CameraFrame& frame) {
  return frame.width > 0 && frame.height > 0 &&
         frame.bgr.size() >= static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height) * 3;
}

}  // namespace

double OneEuroFilter::Filter(double value, double seconds) {
  if (!hasValue_) {
    hasValue_ = true;
    value_ = value;
    derivative_ = 0.0;
    lastSeconds_ = seconds;
    return value;
  }
  const double dt = std::max(seconds - lastSeconds_, 1e-4);
  lastSeconds_ = seconds;
  const auto alpha = [dt](double cutoff) {
    const double tau = 1.0 / (2.0 * kPi * cutoff);
    return 1.0 / (1.0 + tau / dt);
  };
  const double rawDerivative = (value - value_) / dt;
  derivative_ += alpha(derivativeCutoff_) * (rawDerivative - derivative_);
  const double cutoff = minCutoff_ + beta_ * std::fabs(derivative_);
  value_ += alpha(cutoff) * (value - value_);
  return value_;
}

double FocalLengthForFieldOfView(int height, double degrees) {
  return static_cast<double>(height) * 0.5 / std::tan(degrees * kPi / 360.0);
}

struct FaceTracker::Model {
  dlib::shape_predictor predictor;
};

struct FaceTracker::Impl {
  FaceTrackerOptions options;
  dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
  std::shared_ptr<const Model> model;
  cv::Mat gray;
  cv::Mat small;
  int framesSinceDetection = 0;
  std::optional<FaceBox> tracked;
  // How the detector's box sits around the landmarks, relative to their extent; tracking boxes
  // are made the same way, since the landmark model wants detector-like boxes.
  double boxLeft = -0.05, boxTop = -0.13, boxRight = 0.05, boxBottom = 0.04;
  bool hasSeed = false;
  cv::Mat seedRotation;
  cv::Mat seedTranslation;
  std::array<OneEuroFilter, 7> filters;
  std::optional<Quaternion> lastRotation;

  void ToGray(const CameraFrame& frame) { cv::cvtColor(WrapBgr(frame), gray, cv::COLOR_BGR2GRAY); }

  std::vector<FaceBox> DetectInGray() {
    std::vector<FaceBox> boxes;
    const auto run = [&](const cv::Mat& image, double scale) {
      dlib::cv_image<unsigned char> view(image);
      for (const dlib::rectangle& r : detector(view)) {
        boxes.push_back(FaceBox{static_cast<int>(std::lround(static_cast<double>(r.left()) / scale)),
                                static_cast<int>(std::lround(static_cast<double>(r.top()) / scale)),
                                static_cast<int>(std::lround(static_cast<double>(r.width()) / scale)),
                                static_cast<int>(std::lround(static_cast<double>(r.height()) / scale))});
      }
    };
    if (options.detectScale < 1.0) {
      cv::resize(gray, small, cv::Size(), options.detectScale, options.detectScale, cv::INTER_AREA);
      run(small, options.detectScale);
    }
    // Faces too small for the reduced frame are looked for at full size.
    if (boxes.empty()) run(gray, 1.0);
    return boxes;
  }

  std::array<Vector2, 68> LandmarksInGray(const FaceBox& box) {
    std::array<Vector2, 68> points{};
    dlib::cv_image<unsigned char> view(gray);
    const dlib::rectangle rect(box.left, box.top, box.left + box.width - 1, box.top + box.height - 1);
    const dlib::full_object_detection shape = model->predictor(view, rect);
    for (unsigned long i = 0; i < shape.num_parts() && i < points.size(); ++i) {
      points[i] = Vector2(static_cast<float>(shape.part(i).x()), static_cast<float>(shape.part(i).y()));
    }
    return points;
  }

  void ResetFilters() {
    for (auto& f : filters) f = OneEuroFilter(options.minCutoffHz, options.beta, options.derivativeCutoffHz);
    lastRotation.reset();
  }
};

std::mutex FaceTracker::modelsMutex_;
std::map<std::string, std::weak_ptr<const FaceTracker::Model>> FaceTracker::models_;

FaceTracker::FaceTracker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void FaceTracker::ReleaseModels() {
  std::lock_guard lock(modelsMutex_);
  models_.clear();
}
FaceTracker::~FaceTracker() = default;

Result<std::unique_ptr<FaceTracker>> FaceTracker::Create(const FaceTrackerOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->options.detectEveryFrames = std::max(1, options.detectEveryFrames);
  impl->options.detectScale = std::clamp(options.detectScale, 0.1, 1.0);
  std::lock_guard lock(modelsMutex_);
  // The model is some 70 MB in memory and half a second to read: one copy per file while any
  // tracker uses it, shared by them (the predictor is only read while landmarks are placed), and
  // given back with the last one, so the screens without face tracking do not carry it.
  std::shared_ptr<const Model> cached = models_[options.landmarkModel].lock();
  if (!cached) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(options.landmarkModel, ec)) {
      models_.erase(options.landmarkModel);
      return Error(errc::kNotFound, "the landmark model \"" + options.landmarkModel + "\" is missing");
    }
    auto loaded = std::make_shared<Model>();
    try {
      dlib::deserialize(options.landmarkModel) >> loaded->predictor;
    } catch (const std::exception& e) {
      models_.erase(options.landmarkModel);
      return Error(errc::kParse, "the landmark model \"" + options.landmarkModel + "\" cannot be read: " + e.what());
    }
    if (loaded->predictor.num_parts() != 68) {
      models_.erase(options.landmarkModel);
      return Error(errc::kParse, "the landmark model \"" + options.landmarkModel + "\" does not give 68 points");
    }
    cached = std::move(loaded);
    models_[options.landmarkModel] = cached;
  }
  impl->model = cached;
  impl->ResetFilters();
  return std::unique_ptr<FaceTracker>(new FaceTracker(std::move(impl)));
}

void FaceTracker::Reset() {
  impl_->tracked.reset();
  impl_->framesSinceDetection = 0;
  impl_->hasSeed = false;
  impl_->ResetFilters();
}

std::vector<FaceBox> FaceTracker::Detect(const CameraFrame& frame) const {
  if (!UsableFrame(frame)) return {};
  impl_->ToGray(frame);
  return impl_->DetectInGray();
}

std::array<Vector2, 68> FaceTracker::Landmarks(const CameraFrame& frame, const FaceBox& box) const {
  if (!UsableFrame(frame)) return {};
  impl_->ToGray(frame);
  return impl_->LandmarksInGray(box);
}

std::vector<FaceModelPoint> FaceTracker::ModelPoints() {
  std::vector<FaceModelPoint> points;
  for (const ModelPoint& p : kModel) {
    points.push_back({p.landmark, Vector3(p.x, p.y + kNoseTipToCentreY, p.z + kNoseTipToCentreZ) / 1000.0f});
  }
  return points;
}

std::optional<FacePose> FaceTracker::SolvePose(const std::array<Vector2, 68>& landmarks, const CameraFrame& frame) {
  std::vector<cv::Point3d> model;
  std::vector<cv::Point2d> image;
  for (const ModelPoint& p : kModel) {
    // OpenCV's model space has y down, like its images.
    model.emplace_back(p.x / 1000.0, -(p.y + kNoseTipToCentreY) / 1000.0, (p.z + kNoseTipToCentreZ) / 1000.0);
    image.emplace_back(landmarks[static_cast<std::size_t>(p.landmark)].x,
                       landmarks[static_cast<std::size_t>(p.landmark)].y);
  }
  const double fy = frame.focalY > 0.0 ? frame.focalY : FocalLengthForFieldOfView(frame.height, 50.0);
  const double fx = frame.focalX > 0.0 ? frame.focalX : fy;
  const double cx = frame.centreX > 0.0 ? frame.centreX : frame.width * 0.5;
  const double cy = frame.centreY > 0.0 ? frame.centreY : frame.height * 0.5;
  const cv::Matx33d camera(fx, 0, cx, 0, fy, cy, 0, 0, 1);
  const cv::Matx<double, 1, 5> lens(frame.distortion[0], frame.distortion[1], frame.distortion[2], frame.distortion[3],
                                    frame.distortion[4]);
  cv::Mat rotation;
  cv::Mat translation;
  const auto inFront = [&] { return !translation.empty() && translation.at<double>(2) > 0.0; };
  bool solved = false;
  try {
    solved = cv::solvePnP(model, image, camera, lens, rotation, translation, false, cv::SOLVEPNP_SQPNP) && inFront();
    if (!solved && impl_->hasSeed) {
      // Unseeded ITERATIVE tends to put the head behind the camera; seeded by the last pose it holds.
      rotation = impl_->seedRotation.clone();
      translation = impl_->seedTranslation.clone();
      solved =
          cv::solvePnP(model, image, camera, lens, rotation, translation, true, cv::SOLVEPNP_ITERATIVE) && inFront();
    }
  } catch (const cv::Exception&) {
    solved = false;
  }
  if (!solved) return std::nullopt;
  std::vector<cv::Point2d> projected;
  cv::projectPoints(model, rotation, translation, camera, cv::noArray(), projected);
  double squares = 0.0;
  for (std::size_t i = 0; i < image.size(); ++i) {
    const cv::Point2d miss = projected[i] - image[i];
    squares += miss.dot(miss);
  }
  impl_->hasSeed = true;
  impl_->seedRotation = rotation.clone();
  impl_->seedTranslation = translation.clone();

  cv::Matx33d r;
  cv::Rodrigues(rotation, r);
  // From OpenCV's y-down camera space to the engine's y-up one: S·R·S and S·t, S = diag(1, −1, 1).
  glm::mat3 engine(1.0f);
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const double sign = (row == 1 ? -1.0 : 1.0) * (column == 1 ? -1.0 : 1.0);
      engine[column][row] = static_cast<float>(sign * r(row, column));
    }
  }
  FacePose pose;
  pose.reprojectionErrorPixels = static_cast<float>(std::sqrt(squares / static_cast<double>(image.size())));
  pose.eyeSpanPixels = glm::length(landmarks[36] - landmarks[45]);
  pose.position = Vector3(static_cast<float>(translation.at<double>(0)), static_cast<float>(-translation.at<double>(1)),
                          static_cast<float>(translation.at<double>(2)));
  if (impl_->options.mirror) {
    // As in a mirror: M·R·M and M·t, M = diag(−1, 1, 1).
    pose.position.x = -pose.position.x;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        if ((row == 0) != (column == 0)) engine[column][row] = -engine[column][row];
      }
    }
  }
  pose.rotation = glm::normalize(glm::quat_cast(engine));
  return pose;
}

std::optional<FaceResult> FaceTracker::Process(const CameraFrame& frame, double seconds) {
  if (!UsableFrame(frame)) return std::nullopt;
  Impl& s = *impl_;
  FaceResult result;
  s.ToGray(frame);
  ++s.framesSinceDetection;
  if (!s.tracked || s.framesSinceDetection >= s.options.detectEveryFrames) {
    std::vector<FaceBox> boxes = s.DetectInGray();
    s.framesSinceDetection = 0;
    if (boxes.empty()) {
      s.tracked.reset();
      return std::nullopt;
    }
    result.box = *std::max_element(boxes.begin(), boxes.end(), [](const FaceBox& a, const FaceBox& b) {
      return a.width * a.height < b.width * b.height;
    });
    result.detected = true;
  } else {
    result.box = *s.tracked;
  }
  result.landmarks = s.LandmarksInGray(result.box);
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (const Vector2& p : result.landmarks) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  const float extentX = maxX - minX;
  const float extentY = maxY - minY;
  // Landmarks that collapse or leave the frame mean the tracked box lost the face.
  const bool plausible = extentX > 12.0f && extentY > 12.0f && minX > -extentX * 0.5f &&
                         maxX < static_cast<float>(frame.width) + extentX * 0.5f && minY > -extentY * 0.5f &&
                         maxY < static_cast<float>(frame.height) + extentY * 0.5f;
  std::optional<FacePose> raw = plausible ? SolvePose(result.landmarks, frame) : std::nullopt;
  if (!raw) {
    s.tracked.reset();
    return std::nullopt;
  }
  if (result.detected) {
    s.boxLeft = (result.box.left - minX) / extentX;
    s.boxTop = (result.box.top - minY) / extentY;
    s.boxRight = (result.box.left + result.box.width - maxX) / extentX;
    s.boxBottom = (result.box.top + result.box.height - maxY) / extentY;
  }
  const int left = static_cast<int>(std::lround(minX + s.boxLeft * extentX));
  const int top = static_cast<int>(std::lround(minY + s.boxTop * extentY));
  const int right = static_cast<int>(std::lround(maxX + s.boxRight * extentX));
  const int bottom = static_cast<int>(std::lround(maxY + s.boxBottom * extentY));
  s.tracked = FaceBox{left, top, std::max(1, right - left), std::max(1, bottom - top)};

  result.raw = *raw;
  result.pose = *raw;
  if (s.options.smooth) {
    Quaternion q = raw->rotation;
    // q and −q are one rotation: filter the one nearer the last, or the filter crosses zero.
    if (s.lastRotation && glm::dot(*s.lastRotation, q) < 0.0f) q = -q;
    const double values[7] = {raw->position.x, raw->position.y, raw->position.z, q.w, q.x, q.y, q.z};
    double out[7];
    for (int i = 0; i < 7; ++i) out[i] = s.filters[static_cast<std::size_t>(i)].Filter(values[i], seconds);
    result.pose.position = Vector3(static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2]));
    result.pose.rotation = glm::normalize(Quaternion(static_cast<float>(out[3]), static_cast<float>(out[4]),
                                                     static_cast<float>(out[5]), static_cast<float>(out[6])));
    s.lastRotation = result.pose.rotation;
  }
  return result;
}

}  // namespace quarvel
