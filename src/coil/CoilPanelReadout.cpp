/*
 * Turns the scale slider and the pose controller's state into Portuguese texts once per frame.
 * LateUpdate builds each string with a static helper and hands it to Write, so no change events
 * are needed and the text on screen is the only record of what was last written.
 */
#include "coil/CoilPanelReadout.h"

#include <cstdio>

#include "platform/reflect/Register.h"

namespace quarvel {

namespace {

void Write(const Ref<Text>& text, const std::string& value) {
  if (text && text->text != value) text->SetText(value);
}

}  // namespace

std::string CoilPanelReadout::ScaleText(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
  std::string text = buffer;
  // The search may find no point, as under a locale whose decimal sign is already a comma.
  if (const auto point = text.find('.'); point != std::string::npos) text[point] = ',';
  return text + "\u00d7";
}

std::string CoilPanelReadout::TotalText(int maxNum) { return maxNum > 0 ? "de " + std::to_string(maxNum) : ""; }

// currentNum counts from 1 and objects from 0, so selection 1 reads objects[0]. A selection of 0,
// one past the end or an empty slot counts as hidden, and the button then offers "Mostrar".
bool CoilPanelReadout::SelectedShown(const SavePositionController& controller) {
  const int index = controller.currentNum - 1;
  if (index < 0 || index >= static_cast<int>(controller.objects.size())) return false;
  const Ref<SceneObject>& copy = controller.objects[static_cast<std::size_t>(index)];
  return copy && copy->activeSelf();
}

void CoilPanelReadout::LateUpdate() {
  if (scaleSlider) Write(scaleValueText, ScaleText(scaleSlider->value()));
  if (!controller) return;
  Write(totalText, TotalText(controller->maxNum));
  Write(showLabel, SelectedShown(*controller) ? "Ocultar" : "Mostrar");
}

namespace {

const bool kRegistered = reflect::Register<CoilPanelReadout>("CoilPanelReadout")
                             .Base<Component>()
                             .Field("scaleSlider", &CoilPanelReadout::scaleSlider)
                             .Field("scaleValueText", &CoilPanelReadout::scaleValueText)
                             .Field("controller", &CoilPanelReadout::controller)
                             .Field("totalText", &CoilPanelReadout::totalText)
                             .Field("showLabel", &CoilPanelReadout::showLabel);

}  // namespace

}  // namespace quarvel
