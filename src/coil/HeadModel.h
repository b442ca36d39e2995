// HeadModel: gives this object's MeshFilter and MeshCollider the module's head when it wakes: the
// mesh asset `mesh` (assets/meshes/Head.json, made by scripts/make-models: a closed, smooth head
// with a face, in millimetres in the face tracker's frame, so the tracked face's pose puts it on
// the face) to draw, and the coarser `colliderMesh` (HeadCollider.json, the same surface on a
// grid a quarter the size) for the collider, both scaled by `unitScale` to metres. Where an asset
// cannot be read the reason is logged: a missing collider mesh takes the drawn one, a missing
// drawn one makes the head an ovoid of `radii` with a nose and a chin. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace quarvel {

// The ovoid head, centred on the origin, facing +z; `radii` are its half width, height, depth.
[[nodiscard]] std::shared_ptr<Mesh> BuildHeadMesh(const Vector3& radii, int rings = 24, int segments = 32);

// The head asset `name` scaled by `unitScale`, with its normals; an error says why it cannot be.
[[nodiscard]] Result<std::shared_ptr<Mesh>> LoadHeadMesh(const std::string& name, float unitScale);

class HeadModel : public Component {
 public:
  std::string mesh = "Head";
  std::string colliderMesh = "HeadCollider";
  float unitScale = 0.001f;
  Vector3 radii{0.075f, 0.1f, 0.095f};

  void Awake() override;
};

}  // namespace quarvel
