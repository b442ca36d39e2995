#include "platform/ar/ARFaceManager.h"

#include <set>

#include "platform/ar/CameraFrames.h"
#include "platform/ar/FaceSources.h"
#include "platform/ar/FaceTracking.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/WorkerPool.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void ARFaceManager::Awake() {
  if (FaceTracking::source() == nullptr) {
    const Settings::Ar& settings = CurrentSettings::Get().ar;
    // The camera is claimed, not owned: a viewer that holds it too keeps it when this module goes.
    if (FaceSourceUsesCamera(settings)) camera_ = CameraFrames::Hold();
    FaceTracking::Install(MakeFaceSource(settings));
    installedSource_ = true;
  }
  if (statusText) statusText->SetText("");
}

namespace {

// Stopping a camera face source joins its thread (a frame's work, or the model still loading):
// that happens on a worker, so the main loop never waits for it.
void ReleaseOffTheMainThread(std::shared_ptr<FaceSource> face) {
  if (!face) return;
  WorkerPool::Shared().Submit([face = std::move(face)]() mutable { face.reset(); });
}

}  // namespace

void ARFaceManager::OnDestroy() {
  camera_.Release();
  if (!installedSource_) return;
  std::shared_ptr<FaceSource> face = FaceTracking::shared();
  FaceTracking::Install(nullptr);
  ARSession::SetState(ARSessionState::None);
  ReleaseOffTheMainThread(std::move(face));
}

void ARFaceManager::FallBackToReplay(const std::string& why) {
  Log::Warning("face tracking: {}; using the replay", why);
  std::shared_ptr<FaceSource> failed = FaceTracking::shared();
  FaceTracking::Install(MakeReplaySource(CurrentSettings::Get().ar, TrackingDriver::ReplayForMissingCamera));
  ReleaseOffTheMainThread(std::move(failed));
  // A camera that failed is looked for again while it is claimed, and the face goes back to it
  // when it returns; any other failure (the landmark model) would fail again, so the claim goes.
  waitingForCamera_ = camera_ && CameraFrames::unavailable();
  if (!waitingForCamera_) camera_.Release();
  if (statusText) statusText->SetText(kNoCameraMessage);
}

void ARFaceManager::BackToTheCamera() {
  Log::Info("face tracking: the camera is back");
  waitingForCamera_ = false;
  std::shared_ptr<FaceSource> replay = FaceTracking::shared();
  FaceTracking::Install(MakeFaceSource(CurrentSettings::Get().ar));
  ReleaseOffTheMainThread(std::move(replay));
  if (statusText) statusText->SetText("");
}

Ref<ARFace> ARFaceManager::MakeFace(int id) {
  Ref<SceneObject> object;
  if (facePrefab) {
    // The copy starts inactive, so the face component is there before the template's own
    // components wake, as they take it at creation.
    const bool wasActive = facePrefab->activeSelf();
    facePrefab->SetActive(false);
    object = Instantiate(facePrefab, transform(), false);
    facePrefab->SetActive(wasActive);
  } else {
    object = SceneObject::Create("ARFace", gameObject()->scene());
    object->SetActive(false);
    object->transform()->SetParent(transform(), false);
  }
  if (!object) return nullptr;
  // A template that already carries an ARFace keeps it; a second one is not added.
  Ref<ARFace> face = object->GetComponent<ARFace>();
  if (!face) face = object->AddComponent<ARFace>();
  object->name = "ARFace " + std::to_string(id);
  // Activation comes last, when the face component and the name are in place, and happens even if
  // the template itself is inactive.
  object->SetActive(true);
  return face;
}

void ARFaceManager::Update() {
  if (waitingForCamera_ && CameraFrames::source() != nullptr &&
      CameraFrames::source()->state() == CameraSourceState::Running) {
    BackToTheCamera();
  }
  FaceSource* source = FaceTracking::source();
  if (source == nullptr) return;
  if (Engine::options().virtualClock) source->Settle();
  if (source->failed()) {
    FallBackToReplay(source->description());
    installedSource_ = true;
    source = FaceTracking::source();
    if (source == nullptr) return;
  }
  source->Poll(Time::deltaTime());
  ARSession::SetState(source->sessionState());
  std::set<int> seen;
  const Ref<ARFaceManager> self(this);
  for (const FaceObservation& observation : source->faces()) {
    if (static_cast<int>(faces_.size()) >= maximumFaceCount && !faces_.contains(observation.id)) continue;
    Ref<ARFace>& face = faces_[observation.id];
    if (!face) face = MakeFace(observation.id);
    if (!face) {
      faces_.erase(observation.id);
      continue;
    }
    seen.insert(observation.id);
    face->Apply(observation);
    // A handler may have destroyed this manager.
    if (!self) return;
  }
  for (auto it = faces_.begin(); it != faces_.end();) {
    if (!it->second) {
      it = faces_.erase(it);
      continue;
    }
    if (!seen.contains(it->first)) it->second->MarkLost();
    ++it;
  }
}

namespace {

const bool kRegistered = reflect::Register<ARFaceManager>("ARFaceManager")
                             .Base<Component>()
                             .Field("facePrefab", &ARFaceManager::facePrefab)
                             .Field("maximumFaceCount", &ARFaceManager::maximumFaceCount)
                             .Field("statusText", &ARFaceManager::statusText);

}  // namespace

}  // namespace quarvel
