/*
 * Connects the scenes' targets to one shared source of observations. Install stores the source and
 * registers Step, which each frame gathers the active targets, asks the source about them all at
 * once, and hands each target its answer together with the main camera's transform. All state is
 * static, so it is cleared by the callback registered along with the step.
 */
#include "platform/ar/TargetTracker.h"

#include <algorithm>

#include "platform/ar/AutoTargetSource.h"
#include "platform/ar/OpenCvTargetSource.h"
#include "platform/ar/SessionReplay.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TargetReplaySource.h"
#include "platform/core/CurrentSettings.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Time.h"
#include "platform/render/Camera.h"

namespace quarvel {

std::shared_ptr<TargetSource> TargetTracker::source_;
bool TargetTracker::installed_ = false;
std::vector<TrackedTarget> TargetTracker::lastFrame_;

void TargetTracker::Install(std::shared_ptr<TargetSource> source) {
  source_ = std::move(source);
  // Kept apart from source_ so that a null source, installed on purpose, also stops
  // EnsureInstalled from replacing it.
  installed_ = true;
  FrameSystems::Register(
      FramePhase::BeforeUpdate, "target-tracker", [](float) { Step(); },
      [] {
        source_.reset();
        installed_ = false;
        lastFrame_.clear();
      });
}

void TargetTracker::EnsureInstalled(const Settings::TargetTracking& settings) {
  if (installed_) return;
  Install(MakeSource(settings, CurrentSettings::Get().ar.session));
}

std::shared_ptr<TargetSource> TargetTracker::MakeSource(const Settings::TargetTracking& settings,
                                                        const std::string& session) {
  if (settings.source == "opencv") return std::make_shared<OpenCvTargetSource>(settings);
  if (settings.source == "session") return std::make_shared<SessionTargetSource>(SessionPlayback::Open(session));
  // Reached for "auto" and for any other unmatched name, which ends up as a plain replay; without
  // a file that replay has no events.
  std::shared_ptr<TargetReplaySource> replay = settings.replayFile.empty()
                                                   ? std::make_shared<TargetReplaySource>(TargetReplay{})
                                                   : TargetReplaySource::FromFile(settings.replayFile);
  if (settings.source == "auto") return std::make_shared<AutoTargetSource>(settings, std::move(replay));
  return replay;
}

void TargetTracker::Step() {
  std::vector<Ref<TargetBehaviour>> targets = Engine::FindObjectsOfType<TargetBehaviour>();
  targets.erase(std::remove_if(targets.begin(), targets.end(),
                               [](const Ref<TargetBehaviour>& t) { return !t || !t->isActiveAndEnabled(); }),
                targets.end());
  std::vector<TargetQuery> queries;
  queries.reserve(targets.size());
  for (const auto& target : targets) queries.push_back({target->targetName, target->kind(), target->markerId()});
  std::vector<TargetObservation> observations;
  // Called even when no target is active: the replay source restarts its clock on an empty list.
  if (source_) observations = source_->Observe(queries, Time::timeAsDouble());
  Ref<Camera> camera = Camera::main();
  Ref<Transform> cameraTransform = camera ? camera->transform() : Ref<Transform>();
  lastFrame_.clear();
  for (const auto& target : targets) {
    if (!target) continue;  // a listener of an earlier target destroyed it
    // Starts as not found, so a target the source left out, or any target without a source, is
    // still applied as unseen.
    TargetObservation observation;
    observation.name = target->targetName;
    for (const auto& seen : observations) {
      // Matching is by name and the first match wins, so targets sharing a name get the same
      // observation.
      if (seen.name == target->targetName) {
        observation = seen;
        break;
      }
    }
    target->Apply(observation, cameraTransform.Get());
    // Checked again because listeners run by Apply may have destroyed this very target.
    if (target) lastFrame_.push_back({target->targetName, target->kind(), observation, target->quality()});
  }
}

}  // namespace quarvel
