// CoilPanelReadout: keeps the coil panel's readouts in step with what they describe. Beside
// "Escala" it shows the head's scale ("1,25×"), under the selected number the total of saved
// poses ("de 3", so the box reads "1 de 3"), and on the show button "Ocultar" while the selected
// copy is shown, "Mostrar" while it is hidden. It reads the slider and the controller every frame
// and writes a text only when it changes. Main thread only.
#pragma once

#include <string>

#include "coil/SavePositionController.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace quarvel {

class CoilPanelReadout : public Component {
 public:
  Ref<Slider> scaleSlider;
  Ref<Text> scaleValueText;
  Ref<SavePositionController> controller;
  Ref<Text> totalText;  // empty while nothing is saved
  Ref<Text> showLabel;

  void LateUpdate() override;

  // "1,25×": two decimals, a decimal comma.
  [[nodiscard]] static std::string ScaleText(float value);
  // "de 3"; empty when nothing is saved.
  [[nodiscard]] static std::string TotalText(int maxNum);
  // Whether the copy at the controller's selection is shown.
  [[nodiscard]] static bool SelectedShown(const SavePositionController& controller);
};

}  // namespace quarvel
