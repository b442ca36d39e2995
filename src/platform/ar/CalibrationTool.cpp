// The "Calibrar câmera" tool of the AR screens' tool row.
#include "platform/ar/ARToolRow.h"
#include "platform/core/Log.h"
#include "platform/engine/SceneObject.h"

namespace quarvel {
namespace {

const bool kCalibrationToolRegistered = [] {
  ARToolRow::RegisterTool(ARTool{"calibration", "Calibrar câmera", KeyCode::C, [](ARToolRow& row) {
                                   Log::Info("camera calibration: asked for on {}", row.owner()->name);
                                 }});
  return true;
}();

}  // namespace
}  // namespace quarvel
