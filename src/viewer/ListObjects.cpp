/*
 * Draws one tinted box per tagged model on each GUI pass and, for other components, computes the
 * rectangle those boxes occupy. Both paths look the models up afresh and share ListBoxStyle and
 * ListBoxRect, so a change of font or spacing there moves the drawing and the reported column
 * together.
 */
#include "viewer/ListObjects.h"

#include <algorithm>

#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Gui.h"

namespace quarvel {

void ListObjects::Update() {
  if (Input::GetKeyDown(KeyCode::Escape)) Application::Quit();
}

namespace {

// The skin's own colours for a shown model; dimmed for one that is switched off.
constexpr Color kShownTint{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kHiddenTint{0.55f, 0.55f, 0.55f, 1.0f};

}  // namespace

GUIStyle ListBoxStyle() {
  GUIStyle style = GUI::skin().box;
  style.fontSize = 32;
  style.alignment = TextAnchor::MiddleCenter;
  return style;
}

void ListObjects::OnGUI() {
  const auto models = SceneObject::FindGameObjectsWithTag("3dObject");
  const GUIStyle style = ListBoxStyle();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const auto& model = models[i];
    if (!model) continue;
    GUI::color = model->activeSelf() ? kShownTint : kHiddenTint;
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    style.CalcMinMaxWidth(GUIContent(model->name), minWidth, maxWidth);
    GUI::Box(ListBoxRect(static_cast<int>(i), maxWidth), model->name, style);
    // GUI::color is shared state: without this reset the last model's tint would carry over to
    // whatever is drawn next.
    GUI::color = Color(1, 1, 1, 1);
  }
}

Rect ListObjects::ColumnRect() {
  if (!Engine::FindObjectOfType<ListObjects>()) return {};
  const auto models = SceneObject::FindGameObjectsWithTag("3dObject");
  const GUIStyle style = ListBoxStyle();
  float widest = 0.0f;
  int count = 0;
  for (const auto& model : models) {
    if (!model) continue;
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    style.CalcMinMaxWidth(GUIContent(model->name), minWidth, maxWidth);
    widest = std::max(widest, maxWidth);
    ++count;
  }
  // Without this return, the last index would be -1 and its box would lie above the first.
  if (count == 0) return {};
  const Rect first = ListBoxRect(0, widest);
  const Rect last = ListBoxRect(count - 1, widest);
  // For three models the first box starts at 10 and the last at 142, so the height is 142 + 64 -
  // 10 = 196.
  return {first.x, first.y, widest, last.y + last.height - first.y};
}

namespace {

const bool kRegistered = reflect::Register<ListObjects>("ListObjects").Base<Component>();

}  // namespace

}  // namespace quarvel
