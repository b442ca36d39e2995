// Marks a model object of the viewer; imported models carry one with their loader's index.
// No behaviour.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class TargetModel : public Component {
 public:
  int index = 0;
};

}  // namespace quarvel
