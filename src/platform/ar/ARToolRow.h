// ARToolRow: the compact row of small tool buttons an AR screen's canvas carries (camera
// calibration, the tracking-quality overlay, recording...). Tools are registered once at
// start-up, usually by a self-registering constant in the tool's own source file; each row
// builds one button per tool at Start, in registration order, where its scene places it, and a
// tool's key presses it too while the screen is shown. With no tool registered the row shows
// nothing. The registry outlives scenes; rows are scene objects. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace quarvel {

class ARToolRow;

struct ARTool {
  std::string id;     // unique; a second registration with the same id replaces the first
  std::string label;  // the button's text
  KeyCode key = KeyCode::None;
  // Runs on the main thread with the row whose button (or key) was pressed.
  std::function<void(ARToolRow& row)> onPress;
};

class ARToolRow : public Component {
 public:
  // Where the row sits on its canvas, in the canvas's units: `anchor` is both the anchor point
  // on the canvas and the row's own pivot (so {1, 1} keeps the row inside the top-right corner),
  // `offset` the pivot's distance from it.
  Vector2 anchor{0.0f, 0.0f};
  Vector2 offset{0.0f, 0.0f};
  float buttonHeight = 72.0f;
  int fontSize = 30;
  float spacing = 12.0f;

  // Adds a tool to every row built from now on (rows already shown keep theirs).
  static void RegisterTool(ARTool tool);
  static void UnregisterTool(std::string_view id);
  // A new text for a tool's button, in the registry and on every row shown ("Gravar" -> "Parar").
  static void SetToolLabel(std::string_view id, std::string label);
  [[nodiscard]] static const std::vector<ARTool>& tools() { return tools_; }

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  // Presses a tool of this row as its button would; false when the row has no such tool.
  bool Press(std::string_view id);
  // The row's object (none before Start or with no tool) and a tool's button on it.
  [[nodiscard]] Ref<SceneObject> rowObject() const { return row_; }
  [[nodiscard]] Ref<Button> ButtonFor(std::string_view id) const;

 private:
  struct Entry {
    std::string id;
    Ref<Button> button;
    Ref<Text> label;
    Ref<RectTransform> rect;
  };
  void Build();
  void Relayout();
  [[nodiscard]] float ButtonWidth(const std::string& label) const;
  [[nodiscard]] bool KeysAreForTyping() const;

  Ref<SceneObject> row_;
  std::vector<Entry> entries_;

  static std::vector<ARTool> tools_;
};

}  // namespace quarvel
