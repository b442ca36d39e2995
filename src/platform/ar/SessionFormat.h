// The folder of a recorded AR session, as values: the manifest (session.json: what was recorded,
// the frames' size and format, the intrinsics of the recorded frames), the frame list
// (frames.txt: "INDEX SECONDS" a line, the image at frames/INDEX as six digits and the format's
// extension) and the poses (poses.txt, a line for each change of a target or a face):
//   SECONDS target NAME found X Y Z QX QY QZ QW ERROR FRAME
//   SECONDS target NAME lost
//   SECONDS face ID tracking|limited|none X Y Z QX QY QZ QW ERROR EYESPAN FRAME [FX FY FZ]
//   SECONDS face ID gone
// Seconds count from the start of the recording on the engine's clock; positions are metres and
// rotations quaternions in the camera's space, ERROR the pose's reprojection error in pixels (-1:
// unknown), EYESPAN the face's size in the image and FRAME the camera frame it was seen in (0:
// none), all written with every digit they hold, so a replay gives the trackers what they had. Names are escaped (%XX)
// where they hold blanks, "%" or control characters. Nothing in the files names a path: frame files follow from their
// index, so a session cannot point outside its folder. Pure functions on values, and LoadSession reading a folder; any
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ar/ARFace.h"
#include "platform/ar/TargetTracker.h"
#include "platform/core/Error.h"

namespace quarvel {

inline constexpr const char* kSessionManifestFile = "session.json";
inline constexpr const char* kSessionFramesFile = "frames.txt";
inline constexpr const char* kSessionPosesFile = "poses.txt";
inline constexpr const char* kSessionFramesFolder = "frames";

// Bounds on what a session folder may hold, so a hostile or broken folder cannot exhaust memory.
inline constexpr std::uint64_t kLargestSessionManifest = 1 << 20;
inline constexpr std::uint64_t kLargestSessionFrameList = 16 << 20;
inline constexpr std::uint64_t kLargestSessionPoses = 64 << 20;
inline constexpr std::uint64_t kLargestSessionFrameFile = 32 << 20;
inline constexpr int kLargestSessionFrameSide = 8192;
inline constexpr std::size_t kLongestSessionName = 128;

struct SessionIntrinsics {
  double focalX = 0.0;
  double focalY = 0.0;
  double centreX = 0.0;
  double centreY = 0.0;
  bool calibrated = false;         // from a calibration of the camera, not a guess
  std::vector<double> distortion;  // OpenCV's order (k1, k2, p1, p2, k3, ...); empty: none known
  bool operator==(const SessionIntrinsics&) const = default;
};

struct SessionManifest {
  int version = 1;
  std::string created;  // UTC, "2027-01-05T00:15:02Z"
  std::string scene;
  std::string camera;               // what the camera was ("webcam 0", "generated ...")
  std::string frameFormat = "png";  // "png" or "jpg"
  int width = 0;                    // of the recorded frames
  int height = 0;
  int sourceWidth = 0;  // of the camera's frames before they were scaled down
  int sourceHeight = 0;
  SessionIntrinsics intrinsics;  // of the recorded frames
  int frameCount = 0;
  int droppedFrames = 0;
  double durationSeconds = 0.0;
  bool complete = false;   // false while recording (or when the app stopped before the end)
  std::string stopReason;  // empty when the user stopped it
  std::vector<std::string> targets;
  bool face = false;
  bool mirrored = false;  // the face poses are as seen in a mirror (the view showed the frames mirrored)
  bool operator==(const SessionManifest&) const = default;
};

struct SessionFrame {
  int index = 0;
  double seconds = 0.0;
};

struct SessionTargetSample {
  double seconds = 0.0;
  TargetObservation observation;  // the name is the track's
};

struct SessionFaceSample {
  double seconds = 0.0;
  bool present = false;  // false: the face was gone from then on
  FaceObservation face;
};

struct RecordedSession {
  std::filesystem::path folder;
  SessionManifest manifest;
  std::vector<SessionFrame> frames;                                 // in time order
  std::map<std::string, std::vector<SessionTargetSample>> targets;  // by name, each in time order
  std::map<int, std::vector<SessionFaceSample>> faces;              // by id, each in time order
  [[nodiscard]] double lastSeconds() const;                         // of the last frame or pose
};

[[nodiscard]] std::string ManifestJson(const SessionManifest& manifest);
[[nodiscard]] Result<SessionManifest> ParseManifest(std::string_view text);

[[nodiscard]] std::string FrameLine(const SessionFrame& frame);
[[nodiscard]] std::string TargetLine(double seconds, const TargetObservation& observation);
[[nodiscard]] std::string FaceLine(double seconds, const FaceObservation& face);
[[nodiscard]] std::string FaceGoneLine(double seconds, int id);

// Errors name the line ("poses.txt line 3: ...").
[[nodiscard]] Result<std::vector<SessionFrame>> ParseFrameList(std::string_view text);
[[nodiscard]] Status ParsePoses(std::string_view text, RecordedSession& session);

// A name as it goes into a line, and back.
[[nodiscard]] std::string EscapeSessionName(std::string_view name);
[[nodiscard]] Result<std::string> UnescapeSessionName(std::string_view field);

// frames/000042.png for the index and format.
[[nodiscard]] std::filesystem::path SessionFramePath(const std::filesystem::path& folder, int index,
                                                     std::string_view format);

// Reads the manifest, the frame list and the poses of `folder` (the frames themselves are read
// as they are shown). An error names the file and what is wrong.
[[nodiscard]] Result<RecordedSession> LoadSession(const std::filesystem::path& folder);

}  // namespace quarvel
