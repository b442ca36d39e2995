/*
 * Turns a stream of poses into a placement and figures on its steadiness. PoseQuality::Observe
 * first lets PoseHold choose between the new pose and the last good one, then adds the chosen pose
 * to PoseHistory and refreshes the quality from it. Jitter comes from fitting a straight line to
 * positions and to rotation vectors, and measuring what the line leaves over.
 */
#include "platform/ar/TrackingQuality.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace quarvel {

namespace {

// The rotation vector (axis times angle, radians) of q, taken on the short way round.
glm::dvec3 RotationVector(Quaternion q) {
  // q and -q are the same rotation; a non-negative w keeps the angle within 180 degrees.
  if (q.w < 0.0f) q = -q;
  const glm::dvec3 axis(q.x, q.y, q.z);
  const double sine = glm::length(axis);
  // For tiny angles the vector is twice the sine part, which also avoids dividing by zero below.
  if (sine < 1e-12) return 2.0 * axis;
  return axis * (2.0 * std::atan2(sine, static_cast<double>(q.w)) / sine);
}

// The RMS scatter of `values` (at `times`) about their least-squares straight line, over the
// count less the line's two degrees of freedom.
double ScatterAboutLine(const std::vector<double>& times, const std::vector<glm::dvec3>& values) {
  const std::size_t n = times.size();
  double meanTime = 0.0;
  glm::dvec3 meanValue(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    meanTime += times[i];
    meanValue += values[i];
  }
  meanTime /= static_cast<double>(n);
  meanValue /= static_cast<double>(n);
  double spread = 0.0;
  glm::dvec3 covariance(0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const double dt = times[i] - meanTime;
    spread += dt * dt;
    covariance += dt * (values[i] - meanValue);
  }
  // Poses all at one time have no motion to fit.
  const glm::dvec3 slope = spread > 1e-12 ? covariance / spread : glm::dvec3(0.0);
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const glm::dvec3 residual = values[i] - meanValue - slope * (times[i] - meanTime);
    sum += glm::dot(residual, residual);
  }
  // Needs at least three samples, which Jitter ensures: two would divide by zero, and fewer would
  // wrap the unsigned count. Values 0, 3, 0 at times 0, 1, 2 have mean 1 and slope 0, so the
  // residuals -1, 2, -1 give sqrt(6 / 1), about 2.45.
  return std::sqrt(sum / static_cast<double>(n - 2));
}

}  // namespace

void PoseHistory::Add(double seconds, const Vector3& position, const Quaternion& rotation, float errorPixels) {
  // Times must not run backwards, as old samples are dropped from the front only. One exactly
  // kWindowSeconds old stays.
  samples_.push_back({seconds, position, rotation, errorPixels});
  while (!samples_.empty() && seconds - samples_.front().seconds > kWindowSeconds) samples_.pop_front();
}

PoseJitter PoseHistory::Jitter() const {
  PoseJitter jitter;
  if (samples_.size() < 3) return jitter;
  std::vector<double> times;
  std::vector<glm::dvec3> positions;
  std::vector<glm::dvec3> rotations;
  // Rotations as small turns from the newest one, where a straight line is a steady spin.
  const Quaternion reference = glm::inverse(samples_.back().rotation);
  for (const Sample& s : samples_) {
    times.push_back(s.seconds - samples_.back().seconds);
    positions.emplace_back(s.position);
    rotations.push_back(RotationVector(reference * s.rotation));
  }
  jitter.millimetres = static_cast<float>(ScatterAboutLine(times, positions) * 1000.0);
  jitter.degrees = static_cast<float>(glm::degrees(ScatterAboutLine(times, rotations)));
  return jitter;
}

float PoseHistory::MeanErrorPixels() const {
  double sum = 0.0;
  int known = 0;
  for (const Sample& s : samples_) {
    // Errors of 0.5, -1 and 1.5 average to 1.0, since the unknown one is left out of the count
    // too.
    if (s.errorPixels < 0.0f) continue;
    sum += s.errorPixels;
    ++known;
  }
  return known > 0 ? static_cast<float>(sum / known) : -1.0f;
}

bool PoseHold::ShouldHold(double seconds, float errorPixels, float thresholdPixels) {
  // An unknown error is negative, so it passes any positive threshold.
  const bool good = thresholdPixels <= 0.0f || errorPixels <= thresholdPixels;
  if (good) {
    hasGood_ = true;
    lastGoodSeconds_ = seconds;
    return false;
  }
  // The time of the last good pose is not moved here, so a long spike cannot renew its own hold.
  // After a good pose at 10.0, a bad one at 10.6 is held, but those from 11.1 on are followed
  // until a good one comes.
  return hasGood_ && seconds - lastGoodSeconds_ <= kLongestHoldSeconds;
}

PoseQuality::Placed PoseQuality::Observe(double seconds, std::uint64_t cameraFrame, const Vector3& position,
                                         const Quaternion& rotation, float errorPixels, float holdAboveErrorPixels) {
  if (cameraFrame != 0 && cameraFrame == lastCameraFrame_ && quality_.tracked) return last_;
  lastCameraFrame_ = cameraFrame;
  Placed placed{position, rotation, false};
  if (hold_.ShouldHold(seconds, errorPixels, holdAboveErrorPixels)) {
    // The history gets this held pose but the new error, so jitter describes what is shown while
    // the mean error still rises.
    placed = good_;
    placed.held = true;
  } else {
    good_ = placed;
  }
  history_.Add(seconds, placed.position, placed.rotation, errorPixels);
  quality_.tracked = true;
  quality_.errorPixels = errorPixels;
  quality_.meanErrorPixels = history_.MeanErrorPixels();
  quality_.jitter = history_.Jitter();
  quality_.samples = history_.count();
  quality_.held = placed.held;
  last_ = placed;
  return placed;
}

void PoseQuality::Lost() {
  history_.Clear();
  // Without this, a target found again with a large error could jump back to its pose from before
  // the loss.
  hold_.Reset();
  lastCameraFrame_ = 0;
  quality_ = TrackingQuality{};
}

}  // namespace quarvel
