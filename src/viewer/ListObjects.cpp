/*
 * Redraws the list from a fresh tag search in each GUI pass, so no list is stored between passes;
 * Update handles only the quit key.
 */
#include "viewer/ListObjects.h"

#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Gui.h"

namespace quarvel {

void ListObjects::Update() {
  if (Input::GetKeyDown(KeyCode::Escape)) Application::Quit();
}

void ListObjects::OnGUI() {
  const auto models = SceneObject::FindGameObjectsWithTag("3dObject");
  for (std::size_t i = 0; i < models.size(); ++i) {
    const auto& model = models[i];
    // A null entry still uses up its index, leaving a gap in the column.
    if (!model) continue;
    GUI::color = model->activeSelf() ? Color(0, 1, 0, 1) : Color(1, 0, 0, 1);
    // Works on a copy, so the skin's own box style keeps its font size and alignment.
    GUIStyle style = GUI::skin().box;
    style.fontSize = 32;
    style.alignment = TextAnchor::MiddleCenter;
    float minWidth = 0.0f;
    float maxWidth = 0.0f;
    style.CalcMinMaxWidth(GUIContent(model->name), minWidth, maxWidth);
    // Index 2 gives y = 10 + 2 * 66 = 142; boxes 64 high leave 2 between neighbours.
    GUI::Box(ListBoxRect(static_cast<int>(i), maxWidth), model->name, style);
    // The colour is shared GUI state; without the reset, later controls would be tinted too.
    GUI::color = Color(1, 1, 1, 1);
  }
}

namespace {

const bool kRegistered = reflect::Register<ListObjects>("ListObjects").Base<Component>();

}  // namespace

}  // namespace quarvel
