// Marks the scene object under which imported models are placed (the first one in the loaded
// scenes). No fields, no behaviour.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class ModelParent : public Component {};

}  // namespace quarvel
