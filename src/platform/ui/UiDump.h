// The UI as text, for the script player's "dump" and "expect", and the lookup behind its
// "click LABEL". The dump walks the canvases (lowest sorting order first, then in creation
// order) depth first and writes one line per object that carries a control, a label or an
// image:
//   Canvas/Login/Entrar Button text="Entrar" active=True interactable=True visible=True
// Toggles add isOn=True|False, sliders value=<float text>, drop-downs value=<index> with the
// caption as text; input fields show their text (masked for passwords). active is the object's
// and the component's state; visible also needs the canvas on, a non-empty rectangle inside the
// screen and any mask around it, and a non-transparent graphic. Main thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {

struct UiDumpOptions {
  bool includeInactive = false;  // also inactive objects and disabled canvases
};

struct UiElementInfo {
  Ref<SceneObject> object;
  std::string path;  // names from the root down, joined by '/'
  std::string kind;  // Button, Toggle, Slider, InputField, Dropdown, ScrollRect, Text, Image
  std::string text;
  std::string value;  // "isOn=True", "value=0.5", ... or empty
  bool active = false;
  bool interactable = false;
  bool visible = false;

  [[nodiscard]] std::string ToLine() const;
};

[[nodiscard]] std::vector<UiElementInfo> CollectUiElements(const UiDumpOptions& options = {});
[[nodiscard]] std::string UiDump(const UiDumpOptions& options = {});
// The visible control whose own label or first child label reads exactly `text` (the topmost
// when several do); failing that, the click handler above a visible label with that text. None
// when nothing shows it.
[[nodiscard]] Ref<SceneObject> FindControlByLabel(std::string_view text);

}  // namespace quarvel
