// Shares the width of a UI row among its active children, in child order, with a gap between
// them and none at the ends; each keeps the row's height. The menu's row of secondary buttons
// carries it, so a button hidden for a role leaves no hole beside the others.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class HorizontalRow : public Component {
 public:
  float spacing = 20.0f;  // layout units between two children

  void OnEnable() override { Arrange(); }
  void OnTransformChildrenChanged() override { Arrange(); }
  void LateUpdate() override { Arrange(); }
  // Places the children now (also when the row shows, gains or loses a child, and once per frame
  // for children switched on or off).
  void Arrange();
};

}  // namespace quarvel
