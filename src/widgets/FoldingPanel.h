// A panel that folds to its one-line title and back when it is tapped: folded, its body is
// hidden and its rectangle shrinks to `foldedHeight` (canvas units, keeping its top edge where
// the panel's pivot is at the top); the mark shows which way a tap goes. Attached to the
// panel's object, whose Button's click is bound to Toggle. Main thread only.
#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace quarvel {

class SceneObject;

class FoldingPanel : public Component {
 public:
  Ref<SceneObject> body;  // authored: hidden while folded
  Ref<SceneObject> mark;  // authored, may be none: a Text showing foldText or unfoldText
  float foldedHeight = 100.0f;
  bool startFolded = false;
  std::string foldText = "–";    // shown while open: a tap folds
  std::string unfoldText = "+";  // shown while folded: a tap opens

  void Awake() override;
  void Start() override;
  void Toggle();
  void SetFolded(bool folded);
  [[nodiscard]] bool isFolded() const { return folded_; }

 private:
  float openHeight_ = 0.0f;
  bool folded_ = false;
};

}  // namespace quarvel
