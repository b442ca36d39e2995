// An on-screen list of the viewer's 3D models (active objects tagged "3dObject"), one box per
// name down the left edge, drawn in the immediate-mode GUI; the back key (Escape) quits the app.
// Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"

namespace quarvel {

class ListObjects : public Component {
 public:
  void Update() override;
  void OnGUI() override;
};

// The box of the list's entry `index` for a name `width` GUI pixels wide.
[[nodiscard]] inline Rect ListBoxRect(int index, float width) {
  return {2.0f, 10.0f + 66.0f * static_cast<float>(index), width, 64.0f};
}

}  // namespace quarvel
