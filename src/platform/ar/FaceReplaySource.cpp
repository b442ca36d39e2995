/*
 * Produces one simulated face per frame, either from timed poses or from the keyboard; an empty
 * pose list selects the keyboard. Parsing builds the source completely or returns an error, and
 * Poll then advances the shared clock and updates the current pose. The face and coil queries only
 * read that state, and give nothing until the first Poll. The face's poses loop, whereas the
 * coil's path is followed against the clock as it stands.
 */
#include "platform/ar/FaceReplaySource.h"

#include "platform/assets/NumberReader.h"
#include "platform/core/SafeFiles.h"
#include "platform/engine/Input.h"

namespace quarvel {

namespace {

// Writes out even when the reading fails, so callers must check the result before using the value.
bool ParseFloat(std::string_view word, float& out) {
  const FloatReading reading = ReadFloat(word);
  out = reading.value;
  return reading.status == NumberStatus::Ok;
}

}  // namespace

// Only the position is set; the default pose supplies the 180 degree yaw that turns the face to
// the camera.
FaceReplaySource::FaceReplaySource(bool withFixationPoint, Vector3 position) : hasFixationPoint_(withFixationPoint) {
  current_.position = position;
}

Result<std::shared_ptr<FaceReplaySource>> FaceReplaySource::FromFile(const std::filesystem::path& path) {
  Result<std::string> text = ReadFileSafely(path, kLargestReplayFile);
  if (!text.Ok()) {
    return Error(errc::kIo, "cannot read the pose file \"" + path.string() + "\": " + text.GetError().message);
  }
  // The path serves as the origin, so parse errors read "path:line: reason".
  return FromText(text.Value(), path.string());
}

Result<std::shared_ptr<FaceReplaySource>> FaceReplaySource::FromText(std::string_view text, const std::string& origin) {
  auto source = std::make_shared<FaceReplaySource>();
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // one in a text editor.
    ++lineNumber;
    const auto words = NumberFields(line);
    if (words.empty() || words[0].front() == '#') continue;
    const auto bad = [&](const std::string& what) {
      return Error(errc::kParse, origin + ":" + std::to_string(lineNumber) + ": " + what);
    };
    if (words[0] == "fixation") {
      Vector3 p{0.0f};
      // The word count is tested first, which keeps the later indices in range. If several such
      // lines appear, the last one holds.
      if (words.size() != 4 || !ParseFloat(words[1], p.x) || !ParseFloat(words[2], p.y) || !ParseFloat(words[3], p.z)) {
        return bad("\"fixation\" takes three numbers");
      }
      source->SetFixationPoint(true, p);
      continue;
    }
    const bool isCoil = words[0] == "coil";
    // A coil line has the keyword before its seven numbers, so its values start one word later.
    const std::size_t first = isCoil ? 1 : 0;
    float values[7] = {};
    if (words.size() != first + 7) {
      return bad(isCoil ? "\"coil\" takes seven numbers: seconds, x, y, z, pitch, yaw, roll"
                        : "a pose takes seven numbers: seconds, x, y, z, pitch, yaw, roll");
    }
    for (std::size_t i = 0; i < 7; ++i) {
      if (!ParseFloat(words[first + i], values[i])) {
        return bad("\"" + std::string(words[first + i]) + "\" is not a number");
      }
    }
    std::vector<ReplayPose>& path = isCoil ? source->coilPath_ : source->poses_;
    // Each path has its own increasing times. Equal times are refused too, because interpolation
    // divides by the difference between neighbours.
    if (!path.empty() && values[0] <= path.back().seconds) return bad("times must increase");
    path.push_back(
        ReplayPose{values[0], Vector3(values[1], values[2], values[3]), Vector3(values[4], values[5], values[6])});
  }
  // A coil path alone is not enough: without face poses, Poll would fall back to the keyboard.
  if (source->poses_.empty()) return Error(errc::kParse, origin + ": no poses");
  source->current_ = source->poses_.front();
  source->description_ = "rastreamento simulado (" + origin + ")";
  return source;
}

void FaceReplaySource::SetFixationPoint(bool present, Vector3 point) {
  hasFixationPoint_ = present;
  fixationPoint_ = point;
}

// Call once per frame with the seconds since the last call; the clock is the sum of these steps.
void FaceReplaySource::Poll(float deltaSeconds) {
  ++polls_;
  if (polls_ == 1) state_ = ARSessionState::SessionInitializing;
  if (polls_ >= 2) state_ = ARSessionState::SessionTracking;
  time_ += deltaSeconds;
  if (poses_.empty()) {
    FollowKeys(deltaSeconds);
  } else {
    FollowPoses();
  }
}

void FaceReplaySource::FollowKeys(float deltaSeconds) {
  const float step = metresPerSecond * deltaSeconds;
  const float turn = degreesPerSecond * deltaSeconds;
  const auto axis = [](KeyCode minus, KeyCode plus) {
    // Opposite keys held together cancel out to zero.
    return (Input::GetKey(plus) ? 1.0f : 0.0f) - (Input::GetKey(minus) ? 1.0f : 0.0f);
  };
  current_.position.x += axis(KeyCode::A, KeyCode::D) * step;
  current_.position.y += axis(KeyCode::S, KeyCode::W) * step;
  current_.position.z += axis(KeyCode::R, KeyCode::F) * step;
  current_.eulerDegrees.y += axis(KeyCode::Q, KeyCode::E) * turn;
  current_.eulerDegrees.x += axis(KeyCode::Z, KeyCode::X) * turn;
}

void FaceReplaySource::FollowPoses() {
  const float length = poses_.back().seconds;
  float t = poses_.front().seconds;
  if (length > poses_.front().seconds) {
    const float span = length - poses_.front().seconds;
    // Poses from 2 s to 5 s span 3 s, so a clock of 7 s gives t = 2 + 1 = 3. At the end the face
    // jumps back to the first pose, without blending.
    t = poses_.front().seconds + std::fmod(time_, span);
  }
  // Starts at 1 so that a pose always precedes the one found. A single pose skips the search and
  // is simply held.
  std::size_t next = 1;
  while (next < poses_.size() && poses_[next].seconds < t) ++next;
  if (next >= poses_.size()) {
    current_ = poses_.back();
    return;
  }
  const ReplayPose& a = poses_[next - 1];
  const ReplayPose& b = poses_[next];
  const float f = Clamp01((t - a.seconds) / (b.seconds - a.seconds));
  current_.position = a.position + (b.position - a.position) * f;
  // Angles are blended as plain numbers: yaw from 170 to -170 passes through 0, not through 180.
  current_.eulerDegrees = a.eulerDegrees + (b.eulerDegrees - a.eulerDegrees) * f;
}

std::optional<PoseInFace> FaceReplaySource::coilInFace() const {
  if (coilPath_.empty() || polls_ == 0) return std::nullopt;
  std::size_t next = 0;
  while (next < coilPath_.size() && coilPath_[next].seconds < time_) ++next;
  // Before the path's first time the coil waits at its first pose, and after the last time it
  // stays at the last one.
  ReplayPose pose = next == 0 ? coilPath_.front() : coilPath_.back();
  if (next > 0 && next < coilPath_.size()) {
    const ReplayPose& a = coilPath_[next - 1];
    const ReplayPose& b = coilPath_[next];
    const float f = Clamp01((time_ - a.seconds) / (b.seconds - a.seconds));
    pose.position = a.position + (b.position - a.position) * f;
    pose.eulerDegrees = a.eulerDegrees + (b.eulerDegrees - a.eulerDegrees) * f;
  }
  return PoseInFace{pose.position, Euler(pose.eulerDegrees)};
}

// A hidden face is still listed, with its pose and a tracking state of None, so the list has one
// entry from the first Poll on.
std::vector<FaceObservation> FaceReplaySource::faces() const {
  if (polls_ == 0) return {};
  FaceObservation face;
  face.trackingState = visible_ ? TrackingState::Tracking : TrackingState::None;
  face.position = current_.position;
  face.rotation = Euler(current_.eulerDegrees);
  face.hasFixationPoint = hasFixationPoint_;
  face.fixationPoint = fixationPoint_;
  return {face};
}

}  // namespace quarvel
