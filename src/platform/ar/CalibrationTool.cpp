// The "Calibrar câmera" tool of the AR screens' tool row: opens the calibration flow over the
// screen.
#include "platform/ar/ARToolRow.h"
#include "platform/ar/CalibrationPanel.h"

namespace quarvel {
namespace {

const bool kCalibrationToolRegistered = [] {
  ARToolRow::RegisterTool(
      ARTool{"calibration", "Calibrar câmera", KeyCode::C, [](ARToolRow& row) { (void)CalibrationPanel::Open(row); }});
  return true;
}();

}  // namespace
}  // namespace quarvel
