// BobinaManager: the list of coils present in the module, in registration order; the first is
// the current coil and is kept active. Scene bindings add and remove coils. Main thread only.
#pragma once

#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Transform.h"

namespace quarvel {

class BobinaManager : public Component {
 public:
  Ref<Transform> currentBobina;
  std::vector<Ref<Transform>> bobinas;

  void AddToList(Ref<Transform> bobina);
  void RemoveFromList(Ref<Transform> bobina);

 private:
  void CheckCurrentBobina();
};

}  // namespace quarvel
