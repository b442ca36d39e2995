// The tracking-mode button of the viewer: cycles through the scene's trackers (objects tagged
// "tracker", one per mode), keeping only the current one active, moves the 3D models into the
// group of the new tracker with their local poses, labels the button with the mode and shows the
// depth slider only in image mode. Sits on a scene object of the viewer; main thread only.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Button.h"

namespace quarvel {

class SwitchTargetMode : public Component {
 public:
  Ref<Button> button;
  Ref<SceneObject> depthSlider;  // may be left empty
  std::vector<Ref<SceneObject>> allTrackers;
  std::map<std::string, std::string> nameTrackers;
  int activeTracker = 0;

  void Start() override;
  void TaskOnClick();

 private:
  void AdoptChildren(const Ref<SceneObject>& oldParent, const Ref<SceneObject>& newParent);
  void EnableDepthSlider();
  void ShowLabel();
  [[nodiscard]] Ref<SceneObject> CurrentTracker() const;
};

// The button's text for a tracker object's name: "Rastreamento: " and the mode's word, or the
// name itself for a tracker outside the table.
[[nodiscard]] std::string TrackerLabel(const std::map<std::string, std::string>& nameTrackers,
                                       const std::string& trackerName);

}  // namespace quarvel
