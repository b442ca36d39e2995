// Switches the backend's usage statistics on once the dependency check has ended, whatever its
// outcome. A scene may carry it; it has no fields.
#pragma once

#include "platform/engine/Component.h"

namespace quarvel {

class FirebaseInit : public Component {
 public:
  void Start() override;
};

}  // namespace quarvel
