// ARQualityOverlay: on an AR screen's canvas, a small panel that says how far tracking can be
// trusted: for the face and for each active target, this frame's reprojection error (pixels), the
// jitter of its pose over the last second (millimetres and degrees), and whether it is held at its
// last good pose. The "Qualidade" button of the screen's ARToolRow (or its key, I) shows and hides
// it on every AR screen at once: whether it shows outlives the screen, for the run. The numbers
// are refreshed four times a second so they can be read. Builds and owns its panel (a child of
// its own object) at Start; main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace quarvel {

struct TrackingQuality;

class ARQualityOverlay : public Component {
 public:
  static constexpr const char* kTitle = "Qualidade do rastreamento";
  static constexpr double kRefreshSeconds = 0.25;
  static constexpr const char* kToolId = "quality";  // its tool in ARToolRow

  // Where the panel sits on the canvas: `anchor` is both the anchor point on the canvas and the
  // panel's pivot ({0, 1}: the top-left corner), `offset` the pivot's distance from it.
  Vector2 anchor{0.0f, 1.0f};
  Vector2 offset{24.0f, -300.0f};
  float width = 640.0f;
  int fontSize = 30;

  [[nodiscard]] static bool shown() { return shown_; }
  // Shows or hides the panels of every AR screen, this one and those to come.
  static void SetShown(bool shown);
  static void Toggle() { SetShown(!shown_); }

  void Start() override;
  void LateUpdate() override;

  // The panel's lines as they are now (the title first), for tests and scripts.
  [[nodiscard]] std::vector<std::string> Lines() const;
  [[nodiscard]] Ref<SceneObject> panel() const { return panel_; }

 private:
  void Refresh();

  Ref<SceneObject> panel_;
  Ref<Text> text_;
  double nextRefreshSeconds_ = 0.0;
  bool wasShown_ = false;

  static bool shown_;
};

// One line of the overlay: "NAME: 0,42 px · tremor 0,8 mm 0,3°", with " · pose mantida" while
// held, "—" for what is unknown (a replay's error, a jitter of fewer than three poses), and
// "NAME: não encontrado" while it is not tracked.
[[nodiscard]] std::string QualityLine(const std::string& name, const TrackingQuality& quality);

}  // namespace quarvel
