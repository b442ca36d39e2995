// An on-screen list of the viewer's 3D models (active objects tagged "3dObject"), one box per
// name down the left edge, drawn in the immediate-mode GUI's skin (the app's panel colours and
// font); the back key (Escape) quits the app. The boxes form a column of their own: controls
// that carry ListColumnClearance move out of it. Main thread only.
#pragma once

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/ui/Gui.h"

namespace quarvel {

class ListObjects : public Component {
 public:
  void Update() override;
  void OnGUI() override;
  // The rectangle (GUI space) that the boxes of the live lists take now; empty when no list is
  // live or it names nothing.
  [[nodiscard]] static Rect ColumnRect();
};

// The style of the list's boxes: the skin's box at font size 32, the name centred.
[[nodiscard]] GUIStyle ListBoxStyle();

// The box of the list's entry `index` for a name `width` GUI pixels wide.
[[nodiscard]] inline Rect ListBoxRect(int index, float width) {
  return {2.0f, 10.0f + 66.0f * static_cast<float>(index), width, 64.0f};
}

}  // namespace quarvel
