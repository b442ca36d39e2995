// Face fixtures built at test time from dlib's example faces (tests skip when they are absent):
// the annotated landmarks of testing_with_face_landmarks.xml, and camera frames of one of its
// faces placed, shifted, scaled, rolled or noised at 640 × 480.
#pragma once

#include <array>
#include <filesystem>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceTracker.h"

namespace quarvel::testing {

inline const std::filesystem::path kFaces = "/usr/share/doc/libdlib19.1/examples/faces";
inline const std::filesystem::path kModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";

inline bool FixturesPresent() {
  return std::filesystem::exists(kFaces / "testing_with_face_landmarks.xml") && std::filesystem::exists(kModel);
}

struct AnnotatedFace {
  std::string file;
  FaceBox box;
  std::array<Vector2, 68> landmarks{};
};

inline int Attribute(const std::string& tag, const std::string& name) {
  const auto at = tag.find(" " + name + "='");
  return at == std::string::npos ? 0 : std::stoi(tag.substr(at + name.size() + 3));
}

// The boxes and landmarks of the dataset file, read with plain string search (its layout is fixed).
inline std::vector<AnnotatedFace> ReadAnnotations() {
  std::ifstream in(kFaces / "testing_with_face_landmarks.xml");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  std::vector<AnnotatedFace> faces;
  std::string file;
  for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
    const std::string tag = text.substr(at, text.find('>', at) - at);
    if (tag.rfind("<image ", 0) == 0) {
      const auto start = tag.find("file='") + 6;
      file = tag.substr(start, tag.find('\'', start) - start);
    } else if (tag.rfind("<box ", 0) == 0) {
      AnnotatedFace face;
      face.file = file;
      face.box = {Attribute(tag, "left"), Attribute(tag, "top"), Attribute(tag, "width"), Attribute(tag, "height")};
      faces.push_back(face);
    } else if (tag.rfind("<part ", 0) == 0 && !faces.empty()) {
      const auto start = tag.find("name='") + 6;
      const int index = std::stoi(tag.substr(start));
      if (index >= 0 && index < 68) {
        faces.back().landmarks[static_cast<std::size_t>(index)] =
            Vector2(static_cast<float>(Attribute(tag, "x")), static_cast<float>(Attribute(tag, "y")));
      }
    }
  }
  return faces;
}

inline CameraFrame ToFrame(const cv::Mat& bgr, std::uint64_t sequence = 1) {
  CameraFrame frame;
  frame.width = bgr.cols;
  frame.height = bgr.rows;
  const cv::Mat continuous = bgr.isContinuous() ? bgr : bgr.clone();
  frame.bgr.assign(continuous.data, continuous.data + static_cast<std::size_t>(bgr.cols) * bgr.rows * 3);
  frame.sequence = sequence;
  frame.focalX = frame.focalY = FocalLengthForFieldOfView(bgr.rows, 50.0);
  frame.centreX = bgr.cols * 0.5;
  frame.centreY = bgr.rows * 0.5;
  return frame;
}

// The first annotated face, scaled so its box is about 170 px wide, centred in a 640 × 480 grey
// frame; `change` then moves the whole picture (shift, scale, roll about the face).
inline cv::Mat FaceFrame(double shiftX = 0.0, double scale = 1.0, double rollDegrees = 0.0) {
  static const cv::Mat source = [] {
    const AnnotatedFace face = ReadAnnotations().front();
    cv::Mat image = cv::imread((kFaces / face.file).string(), cv::IMREAD_COLOR);
    const double zoom = 170.0 / face.box.width;
    const cv::Point2d centre(face.box.left + face.box.width * 0.5, face.box.top + face.box.height * 0.5);
    // Zoom about the face and put its centre in the middle of the frame.
    const cv::Matx23d place(zoom, 0, 320 - zoom * centre.x, 0, zoom, 240 - zoom * centre.y);
    cv::Mat placed;
    cv::warpAffine(image, placed, place, cv::Size(640, 480), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                   cv::Scalar(90, 90, 90));
    return placed;
  }();
  cv::Mat change = cv::getRotationMatrix2D(cv::Point2f(320, 240), rollDegrees, scale);
  change.at<double>(0, 2) += shiftX;
  cv::Mat out;
  cv::warpAffine(source, out, change, source.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar(90, 90, 90));
  return out;
}

}  // namespace quarvel::testing
