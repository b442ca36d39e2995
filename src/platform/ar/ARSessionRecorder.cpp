#include "platform/ar/ARSessionRecorder.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "platform/ar/ARToolRow.h"
#include "platform/ar/FaceTracking.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

namespace quarvel {

namespace {

std::string UtcStamp(const char* format) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, format, &utc);
  return text;
}

bool SamePose(const Vector3& p, const Quaternion& q, const Vector3& p2, const Quaternion& q2) {
  return p == p2 && q.x == q2.x && q.y == q2.y && q.z == q2.z && q.w == q2.w;
}

// What the trackers do with an observation depends on all of it (a new camera frame counts in the
// pose's jitter, a large error holds the last good pose): a change of any part is written.
bool SameTarget(const TargetObservation& a, const TargetObservation& b) {
  return a.found == b.found &&
         (!a.found || (SamePose(a.position, a.rotation, b.position, b.rotation) &&
                       a.reprojectionErrorPixels == b.reprojectionErrorPixels && a.cameraFrame == b.cameraFrame));
}

bool SameFace(const FaceObservation& a, const FaceObservation& b) {
  return a.trackingState == b.trackingState && SamePose(a.position, a.rotation, b.position, b.rotation) &&
         a.reprojectionErrorPixels == b.reprojectionErrorPixels && a.eyeSpanPixels == b.eyeSpanPixels &&
         a.cameraFrame == b.cameraFrame && a.hasFixationPoint == b.hasFixationPoint &&
         (!a.hasFixationPoint || a.fixationPoint == b.fixationPoint);
}

// A key typed into a focused field is not a command.
bool Typing() {
  const EventSystem* events = EventSystem::current();
  const Ref<SceneObject> selected = events != nullptr ? events->currentSelectedGameObject() : Ref<SceneObject>();
  const Ref<InputField> field = selected ? selected->GetComponent<InputField>() : Ref<InputField>();
  return field && field->isFocused();
}

std::string Shown(const std::filesystem::path& folder) {
  return (folder.parent_path().filename() / folder.filename()).string();
}

// Stopping a writer waits for its last frames to be written: on a worker, never the main loop.
void ReleaseOffTheMainThread(std::shared_ptr<SessionWriter> writer) {
  WorkerPool::Shared().Submit([writer = std::move(writer)]() mutable { writer.reset(); });
}

}  // namespace

std::filesystem::path ARSessionRecorder::SessionsFolder() {
  const std::string& data = Application::persistentDataPath();
  return data.empty() ? std::filesystem::path() : std::filesystem::path(data) / "sessions";
}

void ARSessionRecorder::UpdateButton() const {
  ARToolRow::SetToolLabel(kToolId, isRecording() ? kStopLabel : kRecordLabel);
}

void ARSessionRecorder::ShowStatus(const std::string& text) {
  if (statusText && statusText->text != text) statusText->SetText(text);
}

void ARSessionRecorder::Toggle() {
  if (isRecording()) {
    StopRecording();
  } else {
    StartRecording();
  }
}

void ARSessionRecorder::StartRecording() {
  if (isRecording()) return;
  const std::filesystem::path sessions = SessionsFolder();
  if (sessions.empty()) {
    Log::Error("Recording: no data folder to record into");
    ShowStatus("Não foi possível gravar: sem pasta de dados.");
    return;
  }
  const Settings::Ar& settings = CurrentSettings::Get().ar;
  SessionManifest manifest;
  manifest.created = UtcStamp("%Y-%m-%dT%H:%M:%SZ");
  if (const Scene* scene = SceneManager::GetActiveScene()) manifest.scene = scene->name();
  manifest.camera = CameraFrames::source() != nullptr ? CameraFrames::source()->description() : std::string("none");
  manifest.mirrored = FaceTracking::source() != nullptr && FaceTracking::source()->mirrored();
  // The intrinsics the markers were solved with: the camera's calibration, which the writer takes
  // from the first frame, else the settings' when they give them, else the frames' own.
  const Settings::TargetTracking& targets = CurrentSettings::Get().targets;
  if (targets.focalX > 0.0 && targets.focalY > 0.0) {
    manifest.intrinsics = {targets.focalX, targets.focalY, targets.centreX, targets.centreY, false, {}};
  }
  SessionWriterOptions options;
  options.frameFormat = settings.recordFormat;
  options.maxWidth = settings.recordWidth;
  options.maxBytes = static_cast<std::uint64_t>(settings.recordMegabytes) << 20;
  if (!SessionWriter::HasRoom(sessions, options)) {
    Log::Warning("Recording: the disk of {} is full", sessions.string());
    ShowStatus("Não foi possível gravar: disco cheio.");
    return;
  }
  // Two recordings within a second get folders of their own.
  const std::string stamp = UtcStamp("%Y%m%d-%H%M%S");
  std::filesystem::path folder = sessions / stamp;
  for (int copy = 2; std::filesystem::exists(folder) && copy < 100; ++copy) {
    folder = sessions / (stamp + "-" + std::to_string(copy));
  }
  Result<std::unique_ptr<SessionWriter>> started = SessionWriter::Start(folder, std::move(manifest), options);
  if (!started) {
    Log::Error("Recording: {}", started.GetError().message);
    ShowStatus("Não foi possível gravar nesta pasta de dados.");
    return;
  }
  writer_ = std::move(started).Value();
  lastSession_ = folder;
  // The clock starts with the first frame sampled: a start asked for between frames (from a
  // test, or before the frame's tracking) counts from the frame that records first.
  startSeconds_ = -1.0;
  lastSeconds_ = 0.0;
  lastFrame_.reset();
  targets_.clear();
  faces_.clear();
  shownSeconds_ = -1;
  clearStatusAt_ = -1.0f;
  Log::Info("Recording: {}", folder.string());
  UpdateButton();
}

void ARSessionRecorder::StopRecording() {
  if (isRecording()) Finish(SessionStop::ByCaller);
}

void ARSessionRecorder::Finish(SessionStop why) {
  std::shared_ptr<SessionWriter> writer = std::move(writer_);
  writer_.reset();
  // A writer that stopped by itself just before the user did says why all the same.
  if (const SessionStop own = writer->stopped(); own != SessionStop::None && own != SessionStop::ByCaller) why = own;
  const int dropped = writer->framesDropped();
  writer->Finish(lastSeconds_ + Time::deltaTime());
  ReleaseOffTheMainThread(std::move(writer));
  lastFrame_.reset();
  std::string text;
  switch (why) {
    case SessionStop::DiskFull:
      text = "Gravação parada: disco cheio.";
      break;
    case SessionStop::SizeLimit:
      text = fmt::format("Gravação parada: limite de {} MB atingido.", CurrentSettings::Get().ar.recordMegabytes);
      break;
    case SessionStop::WriteFailed:
      text = "Gravação parada: erro ao gravar.";
      break;
    case SessionStop::None:
    case SessionStop::ByCaller:
      break;
  }
  if (!text.empty()) text += " ";
  text += fmt::format("Gravação salva em {}", Shown(lastSession_));
  text += dropped > 0 ? fmt::format(" ({} quadros descartados: disco lento).", dropped) : std::string(".");
  ShowStatus(text);
  // A stop of its own stays on screen; one the user asked for goes after a while.
  clearStatusAt_ = why == SessionStop::ByCaller ? Time::time() + kSavedMessageSeconds : -1.0f;
  UpdateButton();
}

void ARSessionRecorder::Update() {
  // G ("gravar"): a letter no screen's keys use (the simulated face and the spine's guide take
  // W/A/S/D, R/F, Q/E and Z/X).
  if (Input::GetKeyDown(KeyCode::G) && !Typing()) Toggle();
  if (!isRecording() && clearStatusAt_ >= 0.0f && Time::time() >= clearStatusAt_) {
    clearStatusAt_ = -1.0f;
    ShowStatus("");
  }
}

void ARSessionRecorder::LateUpdate() {
  if (!isRecording()) return;
  if (const SessionStop stop = writer_->stopped(); stop != SessionStop::None) {
    Finish(stop);
    return;
  }
  Sample();
  const int seconds = static_cast<int>(lastSeconds_);
  if (seconds != shownSeconds_) {
    shownSeconds_ = seconds;
    ShowStatus(fmt::format("Gravando {}:{:02d}", seconds / 60, seconds % 60));
  }
}

void ARSessionRecorder::Sample() {
  if (startSeconds_ < 0.0) startSeconds_ = Time::timeAsDouble();
  const double seconds = Time::timeAsDouble() - startSeconds_;
  lastSeconds_ = seconds;
  const std::shared_ptr<const CameraFrame>& frame = CameraFrames::Current();
  if (frame && frame != lastFrame_) {
    lastFrame_ = frame;
    writer_->AddFrame(frame, seconds);
  }
  std::string lines;
  for (const TrackedTarget& tracked : TargetTracker::lastFrame()) {
    const TargetObservation& observation = tracked.seen;
    const auto it = targets_.find(observation.name);
    if (it != targets_.end() && SameTarget(it->second, observation)) continue;
    if (it == targets_.end()) writer_->NoteTarget(observation.name);
    lines += TargetLine(seconds, observation);
    targets_[observation.name] = observation;
  }
  std::vector<FaceObservation> faces;
  if (const FaceSource* source = FaceTracking::source()) faces = source->faces();
  for (const FaceObservation& face : faces) {
    const auto it = faces_.find(face.id);
    if (it != faces_.end() && SameFace(it->second, face)) continue;
    if (faces_.empty()) writer_->NoteFace();
    lines += FaceLine(seconds, face);
    faces_[face.id] = face;
  }
  for (auto it = faces_.begin(); it != faces_.end();) {
    const bool present =
        std::any_of(faces.begin(), faces.end(), [&](const FaceObservation& face) { return face.id == it->first; });
    if (present) {
      ++it;
      continue;
    }
    lines += FaceGoneLine(seconds, it->first);
    it = faces_.erase(it);
  }
  writer_->AddPoses(std::move(lines));
}

void ARSessionRecorder::OnDestroy() {
  // The screen closes mid-recording: the session ends with what it has.
  if (isRecording()) Finish(SessionStop::ByCaller);
}

namespace {

// The row's tool toggles the recorder beside the row; the keys are the recorder's own, as R is
// the simulated face's where the keyboard moves it.
const bool kRecordToolRegistered = [] {
  ARToolRow::RegisterTool(
      ARTool{ARSessionRecorder::kToolId, ARSessionRecorder::kRecordLabel, KeyCode::None, [](ARToolRow& row) {
               if (Ref<ARSessionRecorder> recorder = row.GetComponent<ARSessionRecorder>()) {
                 recorder->Toggle();
               } else {
                 Log::Warning("Recording: no recorder beside the tool row of {}", row.owner()->name);
               }
             }});
  return true;
}();

const bool kRegistered = reflect::Register<ARSessionRecorder>("ARSessionRecorder")
                             .Base<Component>()
                             .Field("statusText", &ARSessionRecorder::statusText)
                             .Method("Toggle", &ARSessionRecorder::Toggle)
                             .Method("StartRecording", &ARSessionRecorder::StartRecording)
                             .Method("StopRecording", &ARSessionRecorder::StopRecording);

}  // namespace

}  // namespace quarvel
