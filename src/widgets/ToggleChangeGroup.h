// A toggle that shows one group of objects and hides another, fires events, and can act as one
// member of a radio group (its `switchGroup` lists the other members, which it switches off when
// it comes on). Attached beside a UI Toggle, which it takes at creation; it keeps no state of its
// own beyond the radio flag. Main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Event.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Toggle.h"

namespace quarvel {

class ToggleChangeGroup : public Component {
 public:
  Ref<Toggle> toggle;  // the toggle on this object, taken at creation
  bool firstState = false;
  // False: a radio member that is on cannot be tapped off (it is not interactable while on).
  bool canDisable = false;
  std::vector<Ref<SceneObject>> onGroup;
  Event<> onEvent;
  std::vector<Ref<SceneObject>> offGroup;
  Event<> offEvent;
  std::vector<Ref<Toggle>> switchGroup;
  Event<> onStartEvent;
  bool isSwitch = false;  // switchGroup has members; set once before the first frame

  void Awake() override;
  void Start() override;

  void SetFirstState();
  void ToggleValueChanged(Ref<Toggle> changed);
};

}  // namespace quarvel
