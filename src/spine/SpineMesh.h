// Gives its object's MeshFilter the generated mesh of one part of the spine ("L1" to "L5",
// "Sacro"), of the soft tissue round it ("Tronco") or of the guide ("Agulha") at creation. Sits beside the MeshFilter;
// the mesh is the filter's own.
#pragma once

#include <string>

#include "platform/engine/Component.h"

namespace quarvel {

class SpineMesh : public Component {
 public:
  std::string part;

  void Awake() override;
};

}  // namespace quarvel
