// Marks the canvas of a viewer scene that shows the reading texts. No fields, no behaviour.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class CanvasReaderControl : public Component {};

}  // namespace quarvel
