/*
 * Start collects the trackers, picks the one to begin with and hooks up the button; each click
 * then runs TaskOnClick, which advances activeTracker and brings the models, label and slider into
 * line with it. CurrentTracker is the single place that turns the index into an object, and its
 * callers accept null. The order inside TaskOnClick matters, because tag searches depend on which
 * tracker is active.
 */
#include "viewer/SwitchTargetMode.h"

#include "platform/reflect/Register.h"
#include "platform/ui/Text.h"

namespace quarvel {

std::string TrackerLabel(const std::map<std::string, std::string>& nameTrackers, const std::string& trackerName) {
  auto it = nameTrackers.find(trackerName);
  return "Rastreamento: " + (it != nameTrackers.end() ? it->second : trackerName);
}

Ref<SceneObject> SwitchTargetMode::CurrentTracker() const {
  // The index is a public, registered field, so it is checked here; an empty list also ends in
  // null.
  if (activeTracker < 0 || activeTracker >= static_cast<int>(allTrackers.size())) return nullptr;
  return allTrackers[static_cast<std::size_t>(activeTracker)];
}

void SwitchTargetMode::Start() {
  // Collected once, before any tracker is switched off, since a later search by tag would miss the
  // inactive ones.
  allTrackers = SceneObject::FindGameObjectsWithTag("tracker");
  activeTracker = 0;
  for (std::size_t i = 0; i < allTrackers.size(); ++i) {
    const Ref<SceneObject>& tracker = allTrackers[i];
    if (!tracker) continue;
    if (tracker->name == "ModelTarget") {
      tracker->SetActive(true);
      activeTracker = static_cast<int>(i);
    } else {
      tracker->SetActive(false);
    }
  }
  // The keys are object names and must match them exactly; emplace leaves an entry that already
  // exists unchanged.
  nameTrackers.emplace("MultiTarget", "Imagem");
  nameTrackers.emplace("ModelTarget", "Modelo");
  ShowLabel();
  if (button) {
    button->onClick.AddListener([self = Ref(this)] {
      if (self) self->TaskOnClick();
    });
  }
}

void SwitchTargetMode::ShowLabel() {
  if (!button || !button->gameObject()) return;
  Ref<Text> label = button->gameObject()->GetComponentInChildren<Text>();
  if (!label) return;
  Ref<SceneObject> tracker = CurrentTracker();
  // With no tracker at all the label names none.
  label->text = TrackerLabel(nameTrackers, tracker ? tracker->name : std::string());
}

void SwitchTargetMode::TaskOnClick() {
  // With fewer than two trackers there is nothing to switch to, and the modulo below never sees a
  // zero size.
  if (allTrackers.size() < 2) return;
  // The search sees active objects only: find the old group while its tracker is still active.
  Ref<SceneObject> oldGroup = SceneObject::FindWithTag("3dObjectsGroup");
  if (Ref<SceneObject> current = CurrentTracker()) current->SetActive(false);
  // Wraps at the end: with two trackers, index 0 goes to 1 and index 1 goes to (1 + 1) % 2 = 0.
  activeTracker = (activeTracker + 1) % static_cast<int>(allTrackers.size());
  if (Ref<SceneObject> next = CurrentTracker()) next->SetActive(true);
  // Searched after the switch, so that the new tracker's group can be found and the old tracker's
  // no longer is.
  Ref<SceneObject> newGroup = SceneObject::FindWithTag("3dObjectsGroup");
  AdoptChildren(oldGroup, newGroup);
  ShowLabel();
  EnableDepthSlider();
}

void SwitchTargetMode::AdoptChildren(const Ref<SceneObject>& oldParent, const Ref<SceneObject>& newParent) {
  // Both searches may return one and the same group, for instance one outside the trackers; its
  // children then stay put.
  if (!oldParent || !newParent || oldParent == newParent) return;
  Ref<Transform> from = oldParent->transform();
  Ref<Transform> to = newParent->transform();
  if (!from || !to) return;
  // Copy first: the children change while they move.
  std::vector<Ref<Transform>> children;
  for (int i = 0; i < from->childCount(); ++i) children.push_back(from->GetChild(i));
  for (const auto& child : children) {
    if (child) child->SetParent(to, false);
  }
}

void SwitchTargetMode::EnableDepthSlider() {
  if (!depthSlider) return;
  Ref<SceneObject> tracker = CurrentTracker();
  depthSlider->SetActive(tracker && tracker->name == "MultiTarget");
}

namespace {

const bool kRegistered = reflect::Register<SwitchTargetMode>("SwitchTargetMode")
                             .Base<Component>()
                             .Field("button", &SwitchTargetMode::button)
                             .Field("depthSlider", &SwitchTargetMode::depthSlider)
                             .Field("activeTracker", &SwitchTargetMode::activeTracker)
                             .Method("TaskOnClick", &SwitchTargetMode::TaskOnClick);

}  // namespace

}  // namespace quarvel
