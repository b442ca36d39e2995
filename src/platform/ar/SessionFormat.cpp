/*
 * Writes recorded tracking sessions as text and reads them back: a JSON manifest, a list of frame
 * times and a log of target and face poses. The line writers and the parsers agree on word order
 * and word count alone, so a change to one side needs the same change on the other. LoadSession
 * reads the manifest first, then the two line files where they exist, and puts all three into one
 * RecordedSession. Parsing is strict: the first bad line or field ends the load with an error that
 * names the place.
 */
#include "platform/ar/SessionFormat.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/assets/NumberReader.h"
#include "platform/core/JsonText.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

namespace {

// Times are written in microseconds' precision; a longer session than this is refused.
constexpr double kLongestSessionSeconds = 7.0 * 24.0 * 3600.0;
// Bounds the frame index, not the number of lines; as indices must increase, it also limits how
// long the parsed list can grow.
constexpr int kMostFrames = 10'000'000;
constexpr int kMostFaceId = 1'000'000;

// Plain decimals without an exponent, the one form ReadSeconds takes: 1.5 is written as 1.500000.
std::string Seconds(double seconds) { return fmt::format("{:.6f}", seconds); }
// Nine significant digits give back the same float.
std::string Number(float value) { return fmt::format("{:.9g}", value); }

// Seven words with the quaternion's w last. ParsePoses depends on this order when it moves w to
// the front for the Quaternion constructor.
std::string Pose(const Vector3& position, const Quaternion& rotation) {
  return Number(position.x) + " " + Number(position.y) + " " + Number(position.z) + " " + Number(rotation.x) + " " +
         Number(rotation.y) + " " + Number(rotation.z) + " " + Number(rotation.w);
}

Error LineError(std::string_view file, int line, const std::string& what) {
  return Error(errc::kParse, std::string(file) + " line " + std::to_string(line) + ": " + what);
}

// The whole field must be one plain number. "1.5s" and "1e3" leave characters unread and are
// refused, as is an empty field. from_chars also understands "inf" and "nan", which is why the
// finite check is needed.
std::optional<double> ReadSeconds(std::string_view field) {
  double value = 0.0;
  const char* end = field.data() + field.size();
  const auto [at, ec] = std::from_chars(field.data(), end, value, std::chars_format::fixed);
  if (ec != std::errc() || at != end || !std::isfinite(value) || value < 0.0 || value > kLongestSessionSeconds) {
    return std::nullopt;
  }
  return value;
}

// Takes the full 64-bit range. A minus sign or a number too large for it is refused by from_chars
// itself.
std::optional<std::uint64_t> ReadFrameNumber(std::string_view field) {
  std::uint64_t value = 0;
  const char* end = field.data() + field.size();
  const auto [at, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || at != end) return std::nullopt;
  return value;
}

// Both ends are allowed: with `most` at 10, "0" and "10" pass while "-1" and "11" do not.
std::optional<int> ReadCount(std::string_view field, int most) {
  int value = 0;
  const char* end = field.data() + field.size();
  const auto [at, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || at != end || value < 0 || value > most) return std::nullopt;
  return value;
}

// The caller must have checked that words holds first + count entries and that `out` has room for
// count floats; nothing is checked here. On failure the values before the bad one have already
// been written.
bool ReadFloats(const std::vector<std::string_view>& words, std::size_t first, std::size_t count, float* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const FloatReading reading = ReadFloat(words[first + i]);
    if (reading.status != NumberStatus::Ok || !std::isfinite(reading.value)) return false;
    out[i] = reading.value;
  }
  return true;
}

// Calls `line(number, words)` for each line that is not blank or a comment; stops at its error.
template <class Line>
Status ForEachLine(std::string_view text, Line&& line) {
  // Counts blank and comment lines too, so the number in an error matches what a text editor
  // shows.
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view current = text.substr(0, end);
    // A last line without a newline is still handled: find gives npos, substr takes the rest, and
    // the emptied text ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    const std::vector<std::string_view> words = NumberFields(current);
    if (words.empty() || words[0].front() == '#') continue;
    if (Status s = line(number, words); !s.Ok()) return s;
  }
  return OkStatus();
}

const char* TrackingWord(TrackingState state) {
  switch (state) {
    case TrackingState::Tracking:
      return "tracking";
    case TrackingState::Limited:
      return "limited";
    case TrackingState::None:
      return "none";
  }
  // Reached only by a value outside the enumerators; the cases above return.
  return "none";
}

// Control characters, the space, "%" and DEL are escaped. Bytes from 0x80 up pass unchanged, so
// UTF-8 names stay readable in the log; the parameter must be unsigned, or those bytes could
// compare as negative and be escaped as well.
bool IsPlainNameCharacter(unsigned char c) { return c > ' ' && c != '%' && c != 0x7f; }

// A missing key counts as success and leaves `out` as it was, so the caller's default stands.
// False means that the key is there with the wrong kind of value.
template <class T>
bool ReadField(const nlohmann::json& object, const char* key, T& out) {
  const auto it = object.find(key);
  if (it == object.end()) return true;
  // bool has to be tested before the integral branch, because is_integral holds for bool as well
  // and would demand a number.
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else if constexpr (std::is_integral_v<T>) {
    if (!it->is_number_integer()) return false;
  } else {
    if (!it->is_number() || !std::isfinite(it->template get<double>())) return false;
  }
  out = it->template get<T>();
  return true;
}

}  // namespace

// Looks only at the last sample of each track, which is the latest because the parsers refuse
// times that go back. With frames ending at 4.0 s and a target sample at 4.2 s the result is 4.2;
// an empty session gives 0.
double RecordedSession::lastSeconds() const {
  double last = frames.empty() ? 0.0 : frames.back().seconds;
  for (const auto& [name, samples] : targets) {
    if (!samples.empty()) last = std::max(last, samples.back().seconds);
  }
  for (const auto& [id, samples] : faces) {
    if (!samples.empty()) last = std::max(last, samples.back().seconds);
  }
  return last;
}

// Makes the name a single word, since the pose log is split into fields: "Red car 5%" becomes
// "Red%20car%205%25". UnescapeSessionName reverses it.
std::string EscapeSessionName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (IsPlainNameCharacter(u)) {
      out += c;
    } else {
      out += fmt::format("%{:02X}", u);
    }
  }
  return out;
}

// Accepts hex digits in either case. The length limit applies to the decoded bytes, so an escaped
// field may be up to three times as long as the name it stands for.
Result<std::string> UnescapeSessionName(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    unsigned value = 0;
    const char* first = field.data() + i + 1;
    // One past the second digit, but never past the field. For a field ending in "%4" the range
    // holds one character, which parses as hex, and the length test below is what refuses it.
    const char* last = field.data() + std::min(field.size(), i + 3);
    const auto [at, ec] = std::from_chars(first, last, value, 16);
    if (ec != std::errc() || at != last || last - first != 2) {
      return Error(errc::kParse, "a \"%\" not followed by two hex digits");
    }
    out += static_cast<char>(value);
    // Skips the two digits; the loop's own step moves past the "%".
    i += 2;
  }
  if (out.empty() || out.size() > kLongestSessionName) {
    return Error(errc::kParse, "a name of 1 to " + std::to_string(kLongestSessionName) + " bytes");
  }
  return out;
}

// The keys must match those ParseManifest looks up: it treats an unknown key as absent, so a
// misspelt one would silently give a default on reading.
std::string ManifestJson(const SessionManifest& m) {
  nlohmann::json intrinsics = {{"focalX", m.intrinsics.focalX},         {"focalY", m.intrinsics.focalY},
                               {"centreX", m.intrinsics.centreX},       {"centreY", m.intrinsics.centreY},
                               {"calibrated", m.intrinsics.calibrated}, {"distortion", m.intrinsics.distortion}};
  nlohmann::json json = {{"format", "quarvel-session"},
                         {"version", m.version},
                         {"created", m.created},
                         {"scene", m.scene},
                         {"camera", m.camera},
                         {"frameFormat", m.frameFormat},
                         {"width", m.width},
                         {"height", m.height},
                         {"sourceWidth", m.sourceWidth},
                         {"sourceHeight", m.sourceHeight},
                         {"intrinsics", intrinsics},
                         {"frameCount", m.frameCount},
                         {"droppedFrames", m.droppedFrames},
                         {"durationSeconds", m.durationSeconds},
                         {"complete", m.complete},
                         {"stopReason", m.stopReason},
                         {"targets", m.targets},
                         {"face", m.face},
                         {"mirrored", m.mirrored}};
  // Names and texts from the scene may be any bytes: replace what is not UTF-8 rather than throw.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Checks the format mark, then the version, then the kinds of the fields, then their ranges.
// Absent fields keep the defaults of SessionManifest and pass through the same range checks as
// those read.
Result<SessionManifest> ParseManifest(std::string_view text) {
  Result<nlohmann::json> parsed = ParseJsonText(text);
  if (!parsed) return parsed.GetError();
  const nlohmann::json& json = parsed.Value();
  const auto bad = [](const std::string& what) { return Error(errc::kParse, "session.json: " + what); };
  if (!json.is_object() || json.value("format", std::string()) != "quarvel-session") {
    return bad("not a session manifest (\"format\" is not \"quarvel-session\")");
  }
  SessionManifest m;
  // Comes before the other fields so that a manifest of another version is reported as such, not
  // as a field of the wrong kind.
  if (!ReadField(json, "version", m.version) || m.version != 1) return bad("version 1 is the one this app reads");
  const bool read = ReadField(json, "created", m.created) && ReadField(json, "scene", m.scene) &&
                    ReadField(json, "camera", m.camera) && ReadField(json, "frameFormat", m.frameFormat) &&
                    ReadField(json, "width", m.width) && ReadField(json, "height", m.height) &&
                    ReadField(json, "sourceWidth", m.sourceWidth) && ReadField(json, "sourceHeight", m.sourceHeight) &&
                    ReadField(json, "frameCount", m.frameCount) && ReadField(json, "droppedFrames", m.droppedFrames) &&
                    ReadField(json, "durationSeconds", m.durationSeconds) && ReadField(json, "complete", m.complete) &&
                    ReadField(json, "stopReason", m.stopReason) && ReadField(json, "face", m.face) &&
                    ReadField(json, "mirrored", m.mirrored);
  if (!read) return bad("a field of the wrong kind");
  if (m.frameFormat != "png" && m.frameFormat != "jpg") return bad("frameFormat is png or jpg");
  // Zero is allowed for a side.
  const auto side = [](int value) { return value >= 0 && value <= kLargestSessionFrameSide; };
  if (!side(m.width) || !side(m.height) || !side(m.sourceWidth) || !side(m.sourceHeight)) {
    return bad("frame sizes of 0 to " + std::to_string(kLargestSessionFrameSide) + " pixels");
  }
  if (m.durationSeconds < 0.0 || m.durationSeconds > kLongestSessionSeconds) return bad("durationSeconds out of range");
  // The whole object may be absent. A focal length of 0 is accepted and a negative one refused.
  if (const auto it = json.find("intrinsics"); it != json.end()) {
    if (!it->is_object()) return bad("intrinsics is an object");
    SessionIntrinsics& k = m.intrinsics;
    if (!ReadField(*it, "focalX", k.focalX) || !ReadField(*it, "focalY", k.focalY) ||
        !ReadField(*it, "centreX", k.centreX) || !ReadField(*it, "centreY", k.centreY) ||
        !ReadField(*it, "calibrated", k.calibrated) || k.focalX < 0.0 || k.focalY < 0.0) {
      return bad("intrinsics of the wrong kind");
    }
    if (const auto d = it->find("distortion"); d != it->end()) {
      if (!d->is_array() || d->size() > 14) return bad("distortion is at most 14 numbers");
      for (const auto& value : *d) {
        if (!value.is_number() || !std::isfinite(value.get<double>())) return bad("distortion is at most 14 numbers");
        k.distortion.push_back(value.get<double>());
      }
    }
  }
  if (const auto it = json.find("targets"); it != json.end()) {
    if (!it->is_array() || it->size() > 1024) return bad("targets is a list of names");
    for (const auto& name : *it) {
      if (!name.is_string() || name.get<std::string>().size() > kLongestSessionName) {
        return bad("targets is a list of names");
      }
      // Names are plain JSON strings here; the percent escapes belong to the pose log alone.
      m.targets.push_back(name.get<std::string>());
    }
  }
  return m;
}

// The index is written without padding, unlike in the image's file name: frame 7 at 0.25 s gives
// "7 0.250000".
std::string FrameLine(const SessionFrame& frame) { return fmt::format("{} {}\n", frame.index, Seconds(frame.seconds)); }

// A lost target takes 4 words, such as "1.500000 target Car lost". A found one takes 13: the 4
// leading words, 7 for the pose, the error and the camera frame. ParsePoses tells them apart by
// the fourth word and then insists on the count.
std::string TargetLine(double seconds, const TargetObservation& observation) {
  const std::string head = Seconds(seconds) + " target " + EscapeSessionName(observation.name);
  if (!observation.found) return head + " lost\n";
  return head + " found " + Pose(observation.position, observation.rotation) + " " +
         Number(observation.reprojectionErrorPixels) + " " + std::to_string(observation.cameraFrame) + "\n";
}

// Gives 14 words, or 17 with a fixation point. No word marks the fixation point; the parser knows
// it by the count, so adding a field here means changing the counts there.
std::string FaceLine(double seconds, const FaceObservation& face) {
  std::string line = Seconds(seconds) + " face " + std::to_string(face.id) + " " + TrackingWord(face.trackingState) +
                     " " + Pose(face.position, face.rotation) + " " + Number(face.reprojectionErrorPixels) + " " +
                     Number(face.eyeSpanPixels) + " " + std::to_string(face.cameraFrame);
  if (face.hasFixationPoint) {
    line +=
        " " + Number(face.fixationPoint.x) + " " + Number(face.fixationPoint.y) + " " + Number(face.fixationPoint.z);
  }
  return line + "\n";
}

// Ends a face's presence with a 4-word line, where "gone" stands in the place of the tracking
// state.
std::string FaceGoneLine(double seconds, int id) {
  return Seconds(seconds) + " face " + std::to_string(id) + " gone\n";
}

// Indices must rise strictly but may leave gaps, so 0, 1, 3 is a valid list. Two frames may share
// the same time, as only a step back is refused.
Result<std::vector<SessionFrame>> ParseFrameList(std::string_view text) {
  std::vector<SessionFrame> frames;
  const Status status = ForEachLine(text, [&](int number, const std::vector<std::string_view>& words) -> Status {
    if (words.size() != 2) return LineError(kSessionFramesFile, number, "expected INDEX SECONDS");
    const std::optional<int> index = ReadCount(words[0], kMostFrames);
    const std::optional<double> seconds = ReadSeconds(words[1]);
    if (!index || !seconds) return LineError(kSessionFramesFile, number, "expected INDEX SECONDS");
    if (!frames.empty() && (*index <= frames.back().index || *seconds < frames.back().seconds)) {
      return LineError(kSessionFramesFile, number, "indices and times must increase");
    }
    frames.push_back({*index, *seconds});
    return OkStatus();
  });
  if (!status.Ok()) return status.GetError();
  return frames;
}

// Adds to `session` line by line, so after an error the samples of the earlier lines are still in
// it; LoadSession then drops the whole session.
Status ParsePoses(std::string_view text, RecordedSession& session) {
  return ForEachLine(text, [&](int number, const std::vector<std::string_view>& words) -> Status {
    const auto bad = [&](const std::string& what) { return LineError(kSessionPosesFile, number, what); };
    // Lets the code below read words[0] to words[3] without further checks, and "lost" and "gone"
    // lines have exactly this length.
    if (words.size() < 4) return bad("expected SECONDS target|face ...");
    const std::optional<double> seconds = ReadSeconds(words[0]);
    if (!seconds) return bad("\"" + std::string(words[0]) + "\" is not a time in seconds");
    // Room for the longest line: 7 pose values, the error and the eye span for a face, then 3 for
    // its fixation point.
    float values[12] = {};
    if (words[1] == "target") {
      Result<std::string> name = UnescapeSessionName(words[2]);
      if (!name) return bad(name.GetError().message);
      SessionTargetSample sample;
      sample.seconds = *seconds;
      if (words[3] == "found") {
        // The count is tested before words[12] is touched, and it also covers the 8 floats read
        // from words[4] on.
        const std::optional<std::uint64_t> frame = words.size() == 13 ? ReadFrameNumber(words[12]) : std::nullopt;
        if (!frame || !ReadFloats(words, 4, 8, values)) return bad("found takes X Y Z QX QY QZ QW ERROR FRAME");
        sample.observation.found = true;
        sample.observation.position = {values[0], values[1], values[2]};
        // The constructor takes w first, while the line has it last: values[3] to values[5] are x,
        // y and z, and values[6] is w.
        sample.observation.rotation = Quaternion(values[6], values[3], values[4], values[5]);
        sample.observation.reprojectionErrorPixels = values[7];
        sample.observation.cameraFrame = *frame;
      } else if (words[3] != "lost" || words.size() != 4) {
        return bad("a target is found with its pose, or lost");
      }
      std::vector<SessionTargetSample>& track = session.targets[name.Value()];
      // Order is kept within one target's track, not across the file: a line for another target
      // may carry an earlier time. Equal times are accepted.
      if (!track.empty() && track.back().seconds > sample.seconds) return bad("times must not go back");
      // The name is moved out only now, after it has served as the key of the track.
      sample.observation.name = std::move(name).Value();
      track.push_back(std::move(sample));
      return OkStatus();
    }
    if (words[1] != "face") return bad("\"" + std::string(words[1]) + "\" is neither target nor face");
    const std::optional<int> id = ReadCount(words[2], kMostFaceId);
    if (!id) return bad("a face id is a count");
    SessionFaceSample sample;
    sample.seconds = *seconds;
    sample.face.id = *id;
    // The sample is still added to the track, with `present` left at its default, so the moment
    // the face went away is on record.
    if (words[3] == "gone") {
      if (words.size() != 4) return bad("gone takes nothing after it");
    } else {
      if (words[3] == "tracking") {
        sample.face.trackingState = TrackingState::Tracking;
      } else if (words[3] == "limited") {
        sample.face.trackingState = TrackingState::Limited;
      } else if (words[3] == "none") {
        sample.face.trackingState = TrackingState::None;
      } else {
        return bad("a face is tracking, limited, none or gone");
      }
      // Words after the state: 10 without a fixation point (9 floats and the frame) or 13 with
      // one. Either way the frame is words[13], and the fixation point follows it in words[14] to
      // words[16].
      const std::size_t count = words.size() - 4;
      const std::optional<std::uint64_t> frame = count == 10 || count == 13 ? ReadFrameNumber(words[13]) : std::nullopt;
      if (!frame || !ReadFloats(words, 4, 9, values) || (count == 13 && !ReadFloats(words, 14, 3, values + 9))) {
        return bad("a face takes X Y Z QX QY QZ QW ERROR EYESPAN FRAME and an optional fixation point FX FY FZ");
      }
      sample.present = true;
      sample.face.position = {values[0], values[1], values[2]};
      sample.face.rotation = Quaternion(values[6], values[3], values[4], values[5]);
      sample.face.reprojectionErrorPixels = values[7];
      sample.face.eyeSpanPixels = values[8];
      sample.face.cameraFrame = *frame;
      sample.face.hasFixationPoint = count == 13;
      if (sample.face.hasFixationPoint) sample.face.fixationPoint = {values[9], values[10], values[11]};
    }
    // Each face id has a track of its own, and the time order is checked within it, "gone" lines
    // included.
    std::vector<SessionFaceSample>& track = session.faces[*id];
    if (!track.empty() && track.back().seconds > sample.seconds) return bad("times must not go back");
    track.push_back(sample);
    return OkStatus();
  });
}

// Pads the index to six digits so that the files sort by name in frame order: index 42 as png
// gives 000042.png. A longer index is written in full, not cut.
std::filesystem::path SessionFramePath(const std::filesystem::path& folder, int index, std::string_view format) {
  return folder / kSessionFramesFolder / fmt::format("{:06d}.{}", index, format);
}

// The manifest is required, while the frame list and the pose log may each be absent and then
// leave their part of the session empty. A file that exists but cannot be read or parsed fails the
// whole load.
Result<RecordedSession> LoadSession(const std::filesystem::path& folder) {
  RecordedSession session;
  session.folder = folder;
  // Puts the session's folder in front of the reader's message, and passes on a size limit chosen
  // for each file.
  const auto read = [&](const char* name, std::uint64_t largest) -> Result<std::string> {
    Result<std::string> text = ReadFileSafely(folder / name, largest);
    if (!text) return Error(errc::kIo, "session " + folder.string() + ": " + text.GetError().message);
    return text;
  };
  Result<std::string> manifestText = read(kSessionManifestFile, kLargestSessionManifest);
  if (!manifestText) return manifestText.GetError();
  Result<SessionManifest> manifest = ParseManifest(manifestText.Value());
  if (!manifest) return Error(errc::kParse, "session " + folder.string() + ": " + manifest.GetError().message);
  session.manifest = std::move(manifest).Value();
  // A session stopped before its first frame has no frame list; one cut short keeps what it has.
  if (std::filesystem::exists(folder / kSessionFramesFile)) {
    Result<std::string> framesText = read(kSessionFramesFile, kLargestSessionFrameList);
    if (!framesText) return framesText.GetError();
    Result<std::vector<SessionFrame>> frames = ParseFrameList(framesText.Value());
    if (!frames) return Error(errc::kParse, "session " + folder.string() + ": " + frames.GetError().message);
    session.frames = std::move(frames).Value();
  }
  if (std::filesystem::exists(folder / kSessionPosesFile)) {
    Result<std::string> posesText = read(kSessionPosesFile, kLargestSessionPoses);
    if (!posesText) return posesText.GetError();
    if (Status s = ParsePoses(posesText.Value(), session); !s.Ok()) {
      return Error(errc::kParse, "session " + folder.string() + ": " + s.GetError().message);
    }
  }
  return session;
}

}  // namespace quarvel
