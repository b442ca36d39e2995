/*
 * Builds a small panel on the canvas and fills it with one text line per tracked face or target. A
 * static flag decides visibility for all instances: the tool row's button flips it, and each
 * instance notices the change in its own LateUpdate and switches its panel. While shown,
 * LateUpdate calls Refresh at intervals; Refresh takes the text from Lines, which formats entries
 * through QualityLine, and resizes the panel to fit. Start has to build the panel first; until
 * then the other steps return early.
 */
#include "platform/ar/ARQualityOverlay.h"

#include <algorithm>
#include <cstdio>

#include "platform/ar/ARFaceManager.h"
#include "platform/ar/ARToolRow.h"
#include "platform/ar/TargetBehaviour.h"
#include "platform/ar/TrackingQuality.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

bool ARQualityOverlay::shown_ = false;

namespace {

// A number as the screen writes it, with a decimal comma.
std::string Number(const char* format, double value) {
  // The text, unit included, has to fit 31 characters, since snprintf cuts off the rest. The
  // format must take exactly one double. Each dot in the result becomes a comma, even one that
  // stands in the format itself.
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  std::string written(text);
  for (char& c : written) {
    if (c == '.') c = ',';
  }
  return written;
}

constexpr float kPaddingUnits = 14.0f;

}  // namespace

std::string QualityLine(const std::string& name, const TrackingQuality& quality) {
  if (!quality.tracked) return name + ": não encontrado";
  std::string line = name + ": ";
  // A negative error means the source cannot say, so a dash stands in for the number; 0 is a real
  // measurement and prints as "0,00 px".
  line += quality.errorPixels >= 0.0f ? Number("%.2f px", quality.errorPixels) : std::string("— px");
  line += " · tremor ";
  if (quality.samples >= 3) {
    line += Number("%.1f mm ", quality.jitter.millimetres) + Number("%.1f°", quality.jitter.degrees);
  } else {
    line += "—";
  }
  if (quality.held) line += " · pose mantida";
  return line;
}

void ARQualityOverlay::SetShown(bool shown) {
  shown_ = shown;
  // The flag is static and would outlive the engine, so a reset is registered to hide the overlay
  // again for the next run.
  FrameSystems::RegisterReset("ar-quality-overlay", [] { shown_ = false; });
}

void ARQualityOverlay::Start() {
  Ref<Transform> parent = transform();
  // Without a parent transform panel_ stays null, which LateUpdate and Refresh both test before
  // doing anything.
  if (!parent) return;
  panel_ = SceneObject::CreateWith<RectTransform>("QualityOverlay", gameObject()->scene());
  panel_->transform()->SetParent(parent, false);
  Ref<RectTransform> rect = panel_->transform().As<RectTransform>();
  // With both anchors on one point the panel does not stretch with the canvas, so sizeDelta is its
  // actual size. The height here is for a single line; Refresh replaces it once there is text.
  rect->anchorMin = rect->anchorMax = rect->pivot = anchor;
  rect->anchoredPosition = offset;
  rect->sizeDelta =
      Vector2(width, FontMetrics::Default().LineHeight(static_cast<float>(fontSize)) + 2.0f * kPaddingUnits);
  Ref<Image> background = panel_->AddComponent<Image>();
  background->color = Color(0.106f, 0.149f, 0.22f, 0.85f);
  background->raycastTarget = false;  // presses go through to what lies below

  Ref<SceneObject> label = SceneObject::CreateWith<RectTransform>("QualityText", gameObject()->scene());
  label->transform()->SetParent(panel_->transform(), false);
  Ref<RectTransform> labelRect = label->transform().As<RectTransform>();
  labelRect->anchorMin = Vector2(0.0f);
  labelRect->anchorMax = Vector2(1.0f);
  // The label's anchors span the whole panel, so sizeDelta is the difference from the panel's
  // size: 28 units less on each axis, which leaves 612 for text in a panel 640 wide.
  labelRect->sizeDelta = Vector2(-2.0f * kPaddingUnits);
  text_ = label->AddComponent<Text>();
  text_->fontSize = fontSize;
  text_->color = Color(0.93f, 0.95f, 0.98f, 1.0f);
  text_->alignment = TextAnchor::UpperLeft;
  // Lines must not wrap: Refresh widens the panel to the text and counts one line height per
  // entry.
  text_->wordWrap = false;
  text_->raycastTarget = false;
  // Starting in step with the flag keeps the first LateUpdate from taking the current state for a
  // change.
  wasShown_ = shown_;
  panel_->SetActive(shown_);
  if (shown_) Refresh();
}

std::vector<std::string> ARQualityOverlay::Lines() const {
  std::vector<std::string> lines{kTitle};
  // The search covers the whole engine, not just this overlay's screen; disabled managers and
  // targets are left out.
  for (const Ref<ARFaceManager>& manager : Engine::FindObjectsOfType<ARFaceManager>()) {
    if (!manager || !manager->isActiveAndEnabled()) continue;
    bool any = false;
    for (const auto& [id, face] : manager->trackables()) {
      if (!face) continue;
      lines.push_back(QualityLine("Rosto", face->quality()));
      any = true;
    }
    // A screen that tracks the face says so while none is found.
    if (!any) lines.push_back(QualityLine("Rosto", TrackingQuality{}));
  }
  for (const Ref<TargetBehaviour>& target : Engine::FindObjectsOfType<TargetBehaviour>()) {
    if (!target || !target->isActiveAndEnabled()) continue;
    lines.push_back(QualityLine(target->targetName, target->quality()));
  }
  // The title is always the first entry, so a size of 1 means that no active manager or target
  // added a line.
  if (lines.size() == 1) lines.emplace_back("Nada rastreado nesta tela");
  return lines;
}

void ARQualityOverlay::Refresh() {
  if (!text_ || !panel_) return;
  std::string text;
  const std::vector<std::string> lines = Lines();
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  // Unchanged text needs neither new measuring nor a new size, so the work below runs only when a
  // line differs.
  if (text == text_->text) return;
  // The panel grows with its lines, and wider than authored for a long target name.
  const FontMetrics& font = FontMetrics::Default();
  const auto size = static_cast<float>(fontSize);
  if (Ref<RectTransform> rect = panel_->transform().As<RectTransform>()) {
    // The authored width is a minimum: with width 640, a text 700 wide gives 728, while one 500
    // wide stays at 640.
    rect->sizeDelta = Vector2(std::max(width, font.TextWidth(text, size) + 2.0f * kPaddingUnits),
                              static_cast<float>(lines.size()) * font.LineHeight(size) + 2.0f * kPaddingUnits);
  }
  text_->SetText(std::move(text));
}

void ARQualityOverlay::LateUpdate() {
  if (!panel_) return;
  if (shown_ != wasShown_) {
    wasShown_ = shown_;
    panel_->SetActive(shown_);
    nextRefreshSeconds_ = 0.0;  // fresh numbers the moment it shows
  }
  if (!shown_) return;
  const double now = Time::timeAsDouble();
  if (now < nextRefreshSeconds_) return;
  // The next refresh counts from this one, not from when it was due, so a long frame is followed
  // by one refresh and not several. After a refresh at 10.10 s the next comes with the first frame
  // at or past 10.35 s.
  nextRefreshSeconds_ = now + kRefreshSeconds;
  Refresh();
}

namespace {

// The AR screens' tool row carries the button, and its key, that show and hide the overlay.
const bool kQualityToolRegistered = [] {
  // The callback ignores the row it is given, because the flag it toggles is shared by all
  // overlays.
  ARToolRow::RegisterTool(
      ARTool{ARQualityOverlay::kToolId, "Qualidade", KeyCode::I, [](ARToolRow&) { ARQualityOverlay::Toggle(); }});
  return true;
}();

const bool kRegistered = reflect::Register<ARQualityOverlay>("ARQualityOverlay")
                             .Base<Component>()
                             .Field("anchor", &ARQualityOverlay::anchor)
                             .Field("offset", &ARQualityOverlay::offset)
                             .Field("width", &ARQualityOverlay::width)
                             .Field("fontSize", &ARQualityOverlay::fontSize);

}  // namespace

}  // namespace quarvel
