#pragma once

#include <memory>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"

namespace quarvel {

// Holds the mesh a MeshRenderer draws. `sharedMesh` is the authored (shared) mesh; `mesh()`
// gives the object's own copy, made on the first read and used from then on.
class MeshFilter : public Component {
 public:
  Ref<Mesh> sharedMesh;

  [[nodiscard]] Ref<Mesh> mesh();
  void SetMesh(Ref<Mesh> value);

 private:
  std::weak_ptr<Object> instance_;
};

}  // namespace quarvel
