// HeadModel: builds the module's stand-in head, a closed mesh (a skull-like ovoid with a nose
// and a chin) of about a real head's size, into this object's MeshFilter and MeshCollider when
// it wakes, so the coil has a surface to touch before any scanned head exists. Main thread only.
#pragma once

#include <memory>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace quarvel {

// The head's mesh, centred on the origin, facing +z; `radii` are its half width, height, depth.
[[nodiscard]] std::shared_ptr<Mesh> BuildHeadMesh(const Vector3& radii, int rings = 24, int segments = 32);

class HeadModel : public Component {
 public:
  Vector3 radii{0.075f, 0.1f, 0.095f};

  void Awake() override;
};

}  // namespace quarvel
