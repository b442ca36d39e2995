// Marks an image target's information object in the authored scene. No fields, no behaviour.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class ImageTargetInformation : public Component {};

}  // namespace quarvel
