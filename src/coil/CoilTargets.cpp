/*
 * Saves coil poses as numbered targets for a subject, guides the person back to a chosen one and
 * stores the attempts confirmed there. Backend answers come later on the main thread and fill
 * targets_ and attempts_. chosen_ indexes targets_, and LateUpdate measures the live coil against
 * that target and redraws ring, line and band; Confirm stores the residual it left. A new target
 * is numbered after the subject's stored ones, so a save made before they are loaded waits in
 * pendingSaves_ until Load ends. Poses are kept in the head's frame, so targets follow the head.
 */
#include "coil/CoilTargets.h"

#include <algorithm>
#include <cmath>

#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Input.h"
#include "platform/engine/Sound.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"

namespace quarvel {

// Static, so the subject outlives the component: the next instance's Start puts it in the field,
// and CurrentSubject then reads it from there.
std::string CoilTargets::sessionSubject;

namespace {

// The subject belongs to one run: it goes back to none with the engine.
const bool kResetRegistered = [] {
  FrameSystems::RegisterReset("coil.subject", [] { CoilTargets::sessionSubject.clear(); });
  return true;
}();

constexpr int kRingSegments = 48;
// The thresholds a person steps through; the tolerance is the account's.
constexpr float kMillimetreSteps[] = {1.0f, 2.0f, 3.0f, 5.0f, 10.0f};
constexpr float kDegreeSteps[] = {1.0f, 2.0f, 3.0f, 5.0f, 10.0f};

void WriteText(const Ref<Text>& text, const std::string& value) {
  if (text && text->text != value) text->SetText(value);
}

// Takes the first step clearly above the current value, so the steps must be in rising order. From
// 3 the next is 5, a stored 4 also goes to 5, and 10 finds nothing larger and wraps to 1. The
// margin makes a value a hair under its step, such as 2.9999, count as that step, so a press does
// not seem to do nothing.
template <std::size_t N>
float NextStep(const float (&steps)[N], float current) {
  for (const float step : steps) {
    if (step > current + 1e-3f) return step;
  }
  return steps[0];
}

std::string Threshold(float value, const char* unit) {
  std::string text = Decimal(value);
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ",0") == 0) text.resize(text.size() - 2);
  return text + unit;
}

Timestamp Now() { return Timestamp::Now(); }

}  // namespace

// Returns 0 when nothing is chosen; numbering starts at 1 for a subject without targets, so 0 is
// free to mean none.
int CoilTargets::chosenNumber() const {
  if (chosen_ < 0 || chosen_ >= static_cast<int>(targets_.size())) return 0;
  return targets_[static_cast<std::size_t>(chosen_)].number;
}

// Also works without an account: email_ stays empty, nothing is read and the labels keep the
// initial settings. They are filled before the read starts, so they show something while the
// stored settings are on their way.
void CoilTargets::Start() {
  const Backend backend = Backend::Default();
  if (backend.auth) {
    if (Ref<Account> account = backend.auth->CurrentAccount()) email_ = account->Email();
  }
  if (subjectField && !sessionSubject.empty()) subjectField->SetTextWithoutNotify(sessionSubject);
  HideGuidance();
  ShowSettings();
  if (email_.empty() || !backend.documents) return;
  const DocumentReference account(backend.documents, CoilAccountPath(email_));
  (void)account.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<DocumentSnapshot>& read) {
    // The answer can arrive after the component has gone, so self is tested before anything is
    // reached through it. The other callbacks here do the same.
    if (!self || read.IsCanceled()) return;
    if (read.IsFaulted()) {
      Log::Error("the coil guidance settings cannot be read: {}", read.GetError().message);
      return;
    }
    // A change the person made while this was read wins.
    if (self->settingsChanged_) return;
    self->settings_ = GuideSettingsFromFields(read.Result().GetData());
    self->ShowSettings();
  });
}

// An empty subject_ means not fixed yet, and LoadSubject empties it to have the field read again.
// The result of SubjectName is written back to the field, so the person sees the exact name that
// goes into the records.
std::string CoilTargets::CurrentSubject() {
  // Typed once per run: the first save or load fixes it, and the field shows it from then on.
  if (subject_.empty()) {
    subject_ = SubjectName(subjectField ? subjectField->text() : std::string());
    sessionSubject = subject_;
    if (subjectField) subjectField->SetTextWithoutNotify(subject_);
  }
  return subject_;
}

// These are the head model's local values, under its parent, and ApplyCalibration writes the same
// three back. Without a model the default calibration is stored with the target.
HeadCalibration CoilTargets::Calibration() const {
  if (!headModel) return {};
  return HeadCalibration{headModel->localPosition(), headModel->localRotation(), headModel->localScale()};
}

void CoilTargets::ApplyCalibration(const HeadCalibration& calibration) {
  if (!headModel) return;
  headModel->SetLocalPosition(calibration.position);
  headModel->SetLocalRotation(calibration.rotation);
  headModel->SetLocalScale(calibration.scale);
}

// Fills coilInHead only when it returns true; callers must not use the pose otherwise.
bool CoilTargets::Live(HeadPose& coilInHead) const {
  if (!head || !coil) return false;
  coilInHead = ToHeadFrame(head->position(), head->rotation(), coil->position(), coil->rotation());
  return true;
}

void CoilTargets::ShowMessage(const std::string& text) { WriteText(messageText, text); }

void CoilTargets::ShowSettings() {
  WriteText(millimetresLabel, "Limite " + Threshold(settings_.thresholdMm, " mm"));
  WriteText(degreesLabel, "Limite " + Threshold(settings_.thresholdDegrees, "\u00b0"));
  WriteText(toneLabel, settings_.tone ? "Som: ligado" : "Som: desligado");
}

// Call this after settings_ has been changed: the new value applies at once, and `before` serves
// only to undo it if the write fails. Setting settingsChanged_ first keeps the read begun in Start
// from replacing the change when its answer comes late. Without an account the change is kept in
// memory only.
void CoilTargets::SaveSettings(const CoilGuideSettings& before) {
  settingsChanged_ = true;
  ShowSettings();
  const Backend backend = Backend::Default();
  if (email_.empty() || !backend.documents) return;
  const DocumentReference account(backend.documents, CoilAccountPath(email_));
  (void)account.Set(ToFields(settings_))
      .ContinueWithOnMainThread([self = Ref(this), before, after = settings_](const Task<void>& write) {
        if (!self || write.IsCanceled() || !write.IsFaulted()) return;
        Log::Error("the coil guidance settings cannot be saved: {}", write.GetError().message);
        // Not remembered: the labels go back to what is stored, unless changed again since.
        if (self->settings_ == after) {
          self->settings_ = before;
          self->ShowSettings();
        }
      });
}

void CoilTargets::CycleMillimetres() {
  const CoilGuideSettings before = settings_;
  settings_.thresholdMm = NextStep(kMillimetreSteps, settings_.thresholdMm);
  SaveSettings(before);
}

void CoilTargets::CycleDegrees() {
  const CoilGuideSettings before = settings_;
  settings_.thresholdDegrees = NextStep(kDegreeSteps, settings_.thresholdDegrees);
  SaveSettings(before);
}

void CoilTargets::ToggleTone() {
  const CoilGuideSettings before = settings_;
  settings_.tone = !settings_.tone;
  SaveSettings(before);
}

// Takes the pose, calibration and time at the moment of the call, even when the write has to wait
// for a load, so moving the coil afterwards does not alter the target. Without a head or a coil it
// does nothing.
void CoilTargets::SaveTarget() {
  HeadPose pose;
  if (!Live(pose)) return;
  const Backend backend = Backend::Default();
  if (email_.empty() || !backend.documents) {
    ShowMessage("Entre com uma conta para salvar alvos.");
    return;
  }
  CoilTargetRecord target;
  target.subject = CurrentSubject();
  target.position = pose.position;
  target.rotation = pose.rotation;
  target.calibration = Calibration();
  target.createdBy = email_;
  target.createdAt = Now();
  // nextNumber_ already belongs to this subject here, so the target can be numbered and written
  // straight away.
  if (loadedSubject_ == target.subject) {
    WriteTarget(std::move(target));
    return;
  }
  // The subject's stored targets are not known yet: the new one is numbered after them once
  // they are, so numbers stay unique across visits.
  pendingSaves_.push_back(std::move(target));
  // A load under way writes the waiting saves when it ends, so a second one is not started. Keep
  // leaves the head model as it stands and shows no loading messages, since this load only serves
  // the save.
  if (!loading_) Load(Calibrate::Keep);
}

// Needs nextNumber_ to belong to the target's subject, so it is called only once that subject's
// targets are loaded. It gives the record its number and its id.
void CoilTargets::WriteTarget(CoilTargetRecord target) {
  const Backend backend = Backend::Default();
  if (!backend.documents) return;
  // Taken before the write starts, so two quick saves get different numbers; a write that fails
  // leaves a gap in them.
  target.number = nextNumber_++;
  target.id = CoilRecordId(target.createdAt, target.number);
  const CollectionReference targets(backend.documents, CoilTargetsPath(email_));
  (void)targets.Document(target.id)
      .Set(ToFields(target))
      .ContinueWithOnMainThread([self = Ref(this), target](const Task<void>& write) {
        if (!self || write.IsCanceled()) return;
        if (write.IsFaulted()) {
          Log::Error("the coil target cannot be saved: {}", write.GetError().message);
          self->ShowMessage("N\u00e3o foi poss\u00edvel salvar o alvo.");
          return;
        }
        // The target is listed only once it is stored. Writes may end in another order than they
        // were numbered, and the sort keeps the list by number, which is the order NextTarget
        // steps through.
        self->targets_.push_back(target);
        std::sort(self->targets_.begin(), self->targets_.end(),
                  [](const CoilTargetRecord& a, const CoilTargetRecord& b) { return a.number < b.number; });
        self->ShowMessage("Alvo " + std::to_string(target.number) + " salvo (" + target.subject + ").");
      });
}

void CoilTargets::LoadSubject() {
  if (email_.empty() || !Backend::Default().documents) {
    ShowMessage("Entre com uma conta para carregar alvos.");
    return;
  }
  // A name typed now replaces the session's: loading is how a trainee changes subject.
  subject_.clear();
  Load(Calibrate::Restore);
}

// Reads the targets and then, inside that answer, the attempts, so both belong to the same
// subject. Restore, used by LoadSubject, also reports progress and puts back the head model's
// calibration.
void CoilTargets::Load(Calibrate calibrate) {
  const Backend backend = Backend::Default();
  if (!backend.documents) return;
  const std::string subject = CurrentSubject();
  // Both callbacks carry a copy of this number. If load 2 starts while load 1 is still reading,
  // the answers of 1 no longer match and are dropped, so a slow answer for an earlier subject
  // cannot replace the newer list or end its loading state.
  const int generation = ++loadGeneration_;
  loading_ = true;
  const bool shown = calibrate == Calibrate::Restore;
  if (shown) ShowMessage("Carregando alvos de " + subject + "\u2026");
  const CollectionReference targets(backend.documents, CoilTargetsPath(email_));
  const CollectionReference attempts(backend.documents, CoilAttemptsPath(email_));
  (void)targets.WhereEqualTo("subject", subject)
      .Get()
      .ContinueWithOnMainThread([self = Ref(this), subject, generation, attempts,
                                 shown](const Task<QuerySnapshot>& read) {
        if (!self || read.IsCanceled() || generation != self->loadGeneration_) return;
        if (read.IsFaulted()) {
          Log::Error("the coil targets cannot be read: {}", read.GetError().message);
          self->LoadFailed();
          return;
        }
        std::vector<CoilTargetRecord> loaded;
        for (const DocumentSnapshot& document : read.Result()) {
          if (auto target = TargetFromFields(document.Id(), document.GetData())) {
            loaded.push_back(std::move(*target));
          } else {
            Log::Warning("coil target {} is not readable; left out", document.Id());
          }
        }
        // Puts the highest number at back(), where the next number and the calibration to restore
        // are taken from below.
        std::sort(loaded.begin(), loaded.end(),
                  [](const CoilTargetRecord& a, const CoilTargetRecord& b) { return a.number < b.number; });
        (void)attempts.WhereEqualTo("subject", subject)
            .Get()
            .ContinueWithOnMainThread([self, subject, generation, shown,
                                       loaded = std::move(loaded)](const Task<QuerySnapshot>& readAttempts) mutable {
              if (!self || readAttempts.IsCanceled() || generation != self->loadGeneration_) return;
              if (readAttempts.IsFaulted()) {
                Log::Error("the coil attempts cannot be read: {}", readAttempts.GetError().message);
                self->LoadFailed();
                return;
              }
              std::map<std::string, std::vector<CoilResidual>> byTarget;
              for (const DocumentSnapshot& document : readAttempts.Result()) {
                const auto attempt = AttemptFromFields(document.Id(), document.GetData());
                if (!attempt) continue;
                // leanDirection stays zero here: these residuals feed Summarise, which uses only
                // the distance and the two angles.
                CoilResidual residual;
                residual.distanceMm = attempt->distanceMm;
                residual.offsetMm = attempt->offsetMm;
                residual.tiltDegrees = attempt->tiltDegrees;
                residual.twistDegrees = attempt->twistDegrees;
                byTarget[attempt->targetId].push_back(residual);
              }
              // The lists are replaced only after both reads have succeeded, so a failed load
              // leaves the previous targets and attempts in place.
              self->targets_ = std::move(loaded);
              self->attempts_ = std::move(byTarget);
              // The index pointed into the list just replaced. It is cleared along with the
              // guidance, or LateUpdate would go on guiding to whichever target now has that
              // position.
              self->chosen_ = -1;
              self->HideGuidance();
              // Continues from the highest number and not from the count: targets 1, 2 and 5 give
              // 6, where counting would give 4 and soon a second 5.
              self->nextNumber_ = self->targets_.empty() ? 1 : self->targets_.back().number + 1;
              self->loading_ = false;
              self->loadedSubject_ = subject;
              if (shown) {
                // Each target carries the calibration it was saved with; the highest-numbered one
                // decides where the head model goes.
                if (!self->targets_.empty()) self->ApplyCalibration(self->targets_.back().calibration);
                const std::size_t count = self->targets_.size();
                self->ShowMessage(count == 0   ? "Nenhum alvo salvo para " + subject + "."
                                  : count == 1 ? "1 alvo de " + subject + "."
                                               : std::to_string(count) + " alvos de " + subject + ".");
              }
              // Saves made while the subject's targets were read, numbered after them; those of
              // a subject given up for another go with it.
              std::vector<CoilTargetRecord> pending = std::move(self->pendingSaves_);
              self->pendingSaves_.clear();
              for (CoilTargetRecord& save : pending) {
                if (save.subject == subject) self->WriteTarget(std::move(save));
              }
            });
      });
}

// The waiting saves cannot be numbered without the stored targets, so they are dropped. The
// message then speaks of the save, because a load started by SaveTarget was not announced and the
// person is waiting to hear about the target.
void CoilTargets::LoadFailed() {
  loading_ = false;
  const bool savesLost = !pendingSaves_.empty();
  pendingSaves_.clear();
  ShowMessage(savesLost ? "N\u00e3o foi poss\u00edvel salvar o alvo."
                        : "N\u00e3o foi poss\u00edvel carregar os alvos.");
}

void CoilTargets::NextTarget() {
  if (targets_.empty()) {
    ShowMessage("Nenhum alvo salvo.");
    return;
  }
  // With nothing chosen chosen_ is -1, so the first target comes up; with three targets, index 2
  // goes on to 0.
  const int next = (chosen_ + 1) % static_cast<int>(targets_.size());
  ChooseTarget(targets_[static_cast<std::size_t>(next)].number);
}

// Takes the target's number, not its place in the list; the two differ once a target has been
// deleted. An unknown number leaves the current choice as it is.
void CoilTargets::ChooseTarget(int number) {
  const auto found = std::find_if(targets_.begin(), targets_.end(),
                                  [number](const CoilTargetRecord& target) { return target.number == number; });
  if (found == targets_.end()) return;
  chosen_ = static_cast<int>(found - targets_.begin());
  // The last residual was measured against another choice. Clearing it makes Confirm refuse until
  // LateUpdate has measured this target, and lets the tone sound when the coil is already within
  // the limits.
  hasResidual_ = false;
  state_ = RingState::Red;
  if (band) band->SetActive(true);
  ShowMessage("");
}

// Only hides the objects. chosen_ has to be cleared as well, because DrawRing enables the ring and
// the line again on the next LateUpdate while a target is chosen.
void CoilTargets::HideGuidance() {
  if (band) band->SetActive(false);
  if (ring) ring->SetEnabled(false);
  if (axisLine) axisLine->SetEnabled(false);
}

// Stores the residual LateUpdate last measured, not a new measurement, so the record matches the
// figures and the colour the person was looking at.
void CoilTargets::Confirm() {
  if (chosen_ < 0 || chosen_ >= static_cast<int>(targets_.size())) {
    ShowMessage("Escolha um alvo primeiro.");
    return;
  }
  if (!hasResidual_ || state_ != RingState::Green) {
    ShowMessage("Leve a bobina at\u00e9 o anel verde para confirmar.");
    return;
  }
  const Backend backend = Backend::Default();
  if (email_.empty() || !backend.documents) return;
  const CoilTargetRecord& target = targets_[static_cast<std::size_t>(chosen_)];
  CoilAttemptRecord attempt;
  attempt.targetId = target.id;
  attempt.subject = target.subject;
  attempt.targetNumber = target.number;
  attempt.distanceMm = residual_.distanceMm;
  attempt.offsetMm = residual_.offsetMm;
  attempt.tiltDegrees = residual_.tiltDegrees;
  attempt.twistDegrees = residual_.twistDegrees;
  attempt.at = Now();
  attempt.id = CoilRecordId(attempt.at, target.number);
  // A copy, because residual_ is measured again every frame while the write is under way. The
  // callback takes the target's id by value for a like reason: `target` refers into targets_,
  // which may have changed by then.
  const CoilResidual residual = residual_;
  const CollectionReference attempts(backend.documents, CoilAttemptsPath(email_));
  (void)attempts.Document(attempt.id)
      .Set(ToFields(attempt))
      .ContinueWithOnMainThread([self = Ref(this), targetId = target.id, residual](const Task<void>& write) {
        if (!self || write.IsCanceled()) return;
        if (write.IsFaulted()) {
          Log::Error("the coil attempt cannot be saved: {}", write.GetError().message);
          self->ShowMessage("N\u00e3o foi poss\u00edvel registrar a tentativa.");
          return;
        }
        // The index operator creates the list on a target's first attempt. The summary line picks
        // the new attempt up when LateUpdate next runs.
        self->attempts_[targetId].push_back(residual);
        self->ShowMessage("Tentativa registrada: " + Decimal(residual.distanceMm) + " mm.");
      });
}

// Reads the target's attempts first, since the batch needs the id of each document it deletes. The
// lists in memory change only after the commit, so a failure leaves the target listed and its
// attempts counted.
void CoilTargets::DeleteTarget() {
  if (chosen_ < 0 || chosen_ >= static_cast<int>(targets_.size())) {
    ShowMessage("Escolha um alvo primeiro.");
    return;
  }
  const Backend backend = Backend::Default();
  if (email_.empty() || !backend.documents) return;
  // A copy, not a reference: the list can change while the read and the commit are under way.
  const CoilTargetRecord target = targets_[static_cast<std::size_t>(chosen_)];
  const CollectionReference targets(backend.documents, CoilTargetsPath(email_));
  const CollectionReference attempts(backend.documents, CoilAttemptsPath(email_));
  // The attempts go with their target, in one batch, so none is left pointing at nothing.
  (void)attempts.WhereEqualTo("targetId", target.id)
      .Get()
      .ContinueWithOnMainThread([self = Ref(this), target, targets, attempts](const Task<QuerySnapshot>& read) {
        if (!self || read.IsCanceled()) return;
        if (read.IsFaulted()) {
          Log::Error("the coil target cannot be deleted: {}", read.GetError().message);
          self->ShowMessage("N\u00e3o foi poss\u00edvel excluir o alvo.");
          return;
        }
        const Backend services = Backend::Default();
        if (!services.documents) return;
        WriteBatch batch = services.documents->Batch();
        batch.Delete(targets.Document(target.id));
        for (const DocumentSnapshot& document : read.Result()) batch.Delete(attempts.Document(document.Id()));
        (void)batch.Commit().ContinueWithOnMainThread([self, target](const Task<void>& commit) {
          if (!self || commit.IsCanceled()) return;
          if (commit.IsFaulted()) {
            Log::Error("the coil target cannot be deleted: {}", commit.GetError().message);
            self->ShowMessage("N\u00e3o foi poss\u00edvel excluir o alvo.");
            return;
          }
          std::erase_if(self->targets_, [&](const CoilTargetRecord& t) { return t.id == target.id; });
          self->attempts_.erase(target.id);
          // Erasing moves the later targets down one place, so an index kept from before could
          // point at a neighbour.
          self->chosen_ = -1;
          self->HideGuidance();
          self->ShowMessage("Alvo " + std::to_string(target.number) + " exclu\u00eddo.");
        });
      });
}

// Chooses the target whose centre is nearest to the pointer on the screen. A press on the controls
// is left to them, otherwise pressing a button drawn over a target would also change the choice.
void CoilTargets::ChooseByTap() {
  Ref<Camera> camera = viewCamera ? viewCamera : Camera::main();
  if (!camera || !head || targets_.empty()) return;
  EventSystem* events = EventSystem::current();
  if (events != nullptr && events->IsPointerOverGameObject()) return;
  const Vector3 pointer = Input::mousePosition();
  // Starting from the radius makes it the limit as well: with a radius of 40, targets 25 and 12
  // pixels away give the second, and one 50 away is not chosen. At equal distance the later target
  // in the list wins.
  float nearest = tapRadiusPixels;
  int chosenNumber = 0;
  for (const CoilTargetRecord& target : targets_) {
    const HeadPose world = ToWorld(head->position(), head->rotation(), HeadPose{target.position, target.rotation});
    const Vector3 screen = camera->WorldToScreenPoint(world.position);
    // A point behind the camera has screen coordinates too, so without this test a press could
    // choose a target that is out of view.
    if (screen.z <= 0.0f) continue;
    const float distance = glm::length(Vector2(screen.x - pointer.x, screen.y - pointer.y));
    if (distance <= nearest) {
      nearest = distance;
      chosenNumber = target.number;
    }
  }
  if (chosenNumber > 0) ChooseTarget(chosenNumber);
}

void CoilTargets::Update() {
  if (Input::GetMouseButtonDown(0)) ChooseByTap();
}

// Works out the world pose on each call, so the ring and the line stay on the head as it moves.
// The ring lies in the plane of the target's right and forward axes, at right angles to the up
// axis that axisLine follows.
void CoilTargets::DrawRing(const CoilTargetRecord& target) {
  if (!head) return;
  const HeadPose world = ToWorld(head->position(), head->rotation(), HeadPose{target.position, target.rotation});
  const Vector3 axis = world.rotation * vec3::kUp;
  const Vector3 across = world.rotation * vec3::kRight;
  const Vector3 along = world.rotation * vec3::kForward;
  const Color color = RingColor(state_);
  if (ring) {
    std::vector<Vector3> points;
    points.reserve(kRingSegments);
    for (int i = 0; i < kRingSegments; ++i) {
      // Point 0 lies on the right axis and point 12 of 48, a quarter turn on, on the forward axis.
      // The last point stops one segment short of the first because the loop setting closes the
      // ring.
      const float angle = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(kRingSegments);
      points.push_back(world.position + (across * std::cos(angle) + along * std::sin(angle)) * ringRadius);
    }
    ring->useWorldSpace = true;
    ring->loop = true;
    ring->SetPositions(std::move(points));
    ring->startColor = color;
    ring->endColor = color;
    ring->SetEnabled(true);
  }
  if (axisLine) {
    axisLine->useWorldSpace = true;
    axisLine->SetPositions({world.position, world.position + axis * axisLength});
    axisLine->startColor = color;
    axisLine->endColor = color;
    axisLine->SetEnabled(true);
  }
}

// The returned function keeps the head's rotation from the time of this call, so it is good for
// one frame; LateUpdate asks for a new one each time. Without a camera or a head the arrows follow
// the head's axes.
ArrowFor CoilTargets::ScreenArrows() const {
  Ref<Camera> camera = viewCamera ? viewCamera : Camera::main();
  if (!camera || !head) return HeadAxisArrow;
  // The arrows point the way the person sees the move on the screen, whatever way the head
  // faces the camera.
  return [view = camera->transform(), headTurn = head->rotation()](const Vector3& headDirection) -> std::string {
    if (!view) return HeadAxisArrow(headDirection);
    const Vector3 seen = view->InverseTransformDirection(headTurn * headDirection);
    // The view looks along its positive z, while ScreenArrow counts depth as positive towards the
    // viewer, hence the minus sign.
    return ScreenArrow(Vector2(seen.x, seen.y), -seen.z);
  };
}

// Running after the Update calls, it measures the coil where this frame's keys or drag have left
// it. The state is settled before anything is drawn, so ring, title and band all show the same
// one.
void CoilTargets::LateUpdate() {
  if (chosen_ < 0 || chosen_ >= static_cast<int>(targets_.size())) return;
  const CoilTargetRecord& target = targets_[static_cast<std::size_t>(chosen_)];
  HeadPose live;
  if (Live(live)) {
    residual_ = ResidualBetween(live, HeadPose{target.position, target.rotation});
    const RingState state =
        RingStateOf(residual_, GuidanceThresholds{settings_.thresholdMm, settings_.thresholdDegrees});
    // True only on the frame the coil comes into the limits, so the tone sounds once and not on
    // every green frame. Leaving for amber and coming back sounds it again.
    const bool entersGreen = state == RingState::Green && (!hasResidual_ || state_ != RingState::Green);
    state_ = state;
    hasResidual_ = true;
    if (entersGreen && settings_.tone) {
      ++tonesPlayed_;
      Sound::PlayTone(880.0f, 0.15f);
    }
  }
  DrawRing(target);
  std::string title =
      "Alvo " + std::to_string(target.number) + " de " + std::to_string(targets_.size()) + " \u00b7 " + target.subject;
  if (hasResidual_) title += std::string(" \u00b7 ") + RingStateText(state_);
  WriteText(titleText, title);
  if (hasResidual_) {
    const ArrowFor arrows = ScreenArrows();
    WriteText(offsetText, OffsetLine(residual_, arrows));
    WriteText(angleText, AngleLine(residual_, arrows));
  }
  // Looked up with find so that showing a target without attempts adds no empty list to the map;
  // the summary of an empty list reads "Nenhuma tentativa".
  const auto attempts = attempts_.find(target.id);
  WriteText(summaryText,
            SummaryLine(Summarise(attempts == attempts_.end() ? std::vector<CoilResidual>{} : attempts->second)));
  if (bandImage) {
    // Darkens the ring's colour for the background behind the texts: green (0.18, 0.8, 0.44)
    // becomes about (0.08, 0.36, 0.2). The alpha is set afterwards, so it comes from bandAlpha and
    // not from the scaling.
    Color shade = RingColor(state_) * 0.45f;
    shade.a = bandAlpha;
    bandImage->color = shade;
  }
}

namespace {

// Runs during static initialisation and ties each string to a member. The strings are separate
// from the C++ names, so renaming a member means changing the pointer here, while the string can
// stay as it is for whatever refers to it.
const bool kRegistered = reflect::Register<CoilTargets>("CoilTargets")
                             .Base<Component>()
                             .Field("head", &CoilTargets::head)
                             .Field("headModel", &CoilTargets::headModel)
                             .Field("coil", &CoilTargets::coil)
                             .Field("viewCamera", &CoilTargets::viewCamera)
                             .Field("ring", &CoilTargets::ring)
                             .Field("axisLine", &CoilTargets::axisLine)
                             .Field("band", &CoilTargets::band)
                             .Field("bandImage", &CoilTargets::bandImage)
                             .Field("titleText", &CoilTargets::titleText)
                             .Field("offsetText", &CoilTargets::offsetText)
                             .Field("angleText", &CoilTargets::angleText)
                             .Field("summaryText", &CoilTargets::summaryText)
                             .Field("subjectField", &CoilTargets::subjectField)
                             .Field("messageText", &CoilTargets::messageText)
                             .Field("millimetresLabel", &CoilTargets::millimetresLabel)
                             .Field("degreesLabel", &CoilTargets::degreesLabel)
                             .Field("toneLabel", &CoilTargets::toneLabel)
                             .Field("ringRadius", &CoilTargets::ringRadius)
                             .Field("axisLength", &CoilTargets::axisLength)
                             .Field("tapRadiusPixels", &CoilTargets::tapRadiusPixels)
                             .Field("bandAlpha", &CoilTargets::bandAlpha)
                             .Method("SaveTarget", &CoilTargets::SaveTarget)
                             .Method("NextTarget", &CoilTargets::NextTarget)
                             .Method("ChooseTarget", &CoilTargets::ChooseTarget)
                             .Method("Confirm", &CoilTargets::Confirm)
                             .Method("DeleteTarget", &CoilTargets::DeleteTarget)
                             .Method("LoadSubject", &CoilTargets::LoadSubject)
                             .Method("CycleMillimetres", &CoilTargets::CycleMillimetres)
                             .Method("CycleDegrees", &CoilTargets::CycleDegrees)
                             .Method("ToggleTone", &CoilTargets::ToggleTone);

}  // namespace

}  // namespace quarvel
