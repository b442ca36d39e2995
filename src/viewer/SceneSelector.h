// A single on-screen button, kept across scene loads, that alternates between two scenes by
// loading the other one in place of everything loaded; it shows only while one of the two is
// active. The first instance of the run stays; the copy each later load of its scene brings
// destroys its own object. Place it only between scenes that record no visit: a single load
// skips a module's visit close. Main thread only.
#pragma once

#include <string>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace quarvel {

class SceneSelector : public Component {
 public:
  std::string myFirstScene;
  std::string mySecondScene;
  std::string nextScene;
  static bool created;
  Rect buttonRect;
  int width = 0;
  int height = 0;

  void Awake() override;
  void OnGUI() override;

 private:
  bool isCopy_ = false;  // destroyed at the end of its first frame; draws nothing meanwhile
};

// The button's rectangle on a screen of `width` x `height` pixels (GUI space).
[[nodiscard]] inline Rect SceneSelectorRect(int width, int height) {
  return {static_cast<float>(width - 390), static_cast<float>(height - 195), 720.0f, 200.0f};
}

}  // namespace quarvel
