// Spinner: turns the Text on its object into a busy indicator, cycling the label through a
// quarter-filled circle in four turns while the object is active, so a person sees that work is
// under way. Driven by the engine clock (the virtual one in headless runs). Main thread only.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class Text;

class Spinner : public Component {
 public:
  float turnSeconds = 0.8f;  // one full turn through the four frames

  void OnEnable() override;
  void Update() override;

 private:
  void Show(int frame);

  float startedAt_ = 0.0f;
  int frame_ = -1;
};

}  // namespace quarvel
