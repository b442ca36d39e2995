// Stacks the active children of a UI container from the top down, each stretched to the
// container's width and keeping its own height, with a gap between them. The menu's module
// container carries it so the buttons made at run time line up in catalogue order.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class VerticalStack : public Component {
 public:
  float spacing = 24.0f;  // layout units between two children
  float padding = 0.0f;   // layout units above the first child
  // The container's height follows its children (a scroll view's content, which must be as tall
  // as its rows to scroll through all of them).
  bool fitHeight = false;

  void OnEnable() override { Arrange(); }
  void OnTransformChildrenChanged() override { Arrange(); }
  void LateUpdate() override;
  // Places the children now (also when the container shows, gains or loses a child, and once
  // per frame for children switched on or off).
  void Arrange();
};

}  // namespace quarvel
