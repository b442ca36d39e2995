// ARSessionRecorder: on an AR screen, records what the screen tracks into a session folder of the
// data folder (sessions/<UTC date-time>/, SessionFormat.h): each new camera frame (scaled down and
// written by a SessionWriter on its own thread), its time, every change of the tracked targets and
// faces (in the camera's space) and the camera's intrinsics. Toggle() (the "Gravar" / "Parar"
// tool of the screen's ARToolRow on the same object, or the key G) starts and stops it; `statusText` says
// "Gravando 0:12" while it records and where the session went, or why it stopped (a full disk, the
// size limit). The screen closing mid-recording ends the session cleanly: the writer finishes on a
// worker and touches no component. Reads the trackers once a frame after Update; main thread only.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "platform/ar/ARFace.h"
#include "platform/ar/CameraFrames.h"
#include "platform/ar/SessionWriter.h"
#include "platform/ar/TargetTracker.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ARSessionRecorder : public Component {
 public:
  static constexpr const char* kRecordLabel = "Gravar";
  static constexpr const char* kStopLabel = "Parar";
  static constexpr const char* kToolId = "record";
  // How long the line saying where a session went stays.
  static constexpr float kSavedMessageSeconds = 6.0f;

  Ref<Text> statusText;  // may be absent

  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  // Starts recording when idle, stops when recording (bound to the button).
  void Toggle();
  void StartRecording();
  void StopRecording();
  [[nodiscard]] bool isRecording() const { return writer_ != nullptr; }
  // The session being written (null while idle); tests wait on it.
  [[nodiscard]] const SessionWriter* writer() const { return writer_.get(); }
  // The folder of the session recorded last (empty before the first).
  [[nodiscard]] const std::filesystem::path& lastSession() const { return lastSession_; }

  // The folder sessions are recorded into: "sessions" in the data folder.
  [[nodiscard]] static std::filesystem::path SessionsFolder();

 private:
  void Sample();
  void Finish(SessionStop why);
  void ShowStatus(const std::string& text);
  void UpdateButton() const;

  std::shared_ptr<SessionWriter> writer_;
  std::filesystem::path lastSession_;
  double startSeconds_ = 0.0;
  double lastSeconds_ = 0.0;
  std::shared_ptr<const CameraFrame> lastFrame_;
  std::map<std::string, TargetObservation> targets_;  // as last written, by name
  std::map<int, FaceObservation> faces_;              // as last written, by id
  int shownSeconds_ = -1;
  float clearStatusAt_ = -1.0f;
};

}  // namespace quarvel
