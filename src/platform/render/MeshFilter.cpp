#include "platform/render/MeshFilter.h"

namespace quarvel {

Ref<Mesh> MeshFilter::mesh() {
  if (sharedMesh.IsNone()) return sharedMesh;
  const auto held = instance_.lock();
  if (!held || held.get() != sharedMesh.Get()) {
    auto copy = sharedMesh->Clone();
    if (!copy->name.ends_with(" Instance")) copy->name += " Instance";
    sharedMesh = Ref<Mesh>(std::move(copy));
    instance_ = sharedMesh.Shared();
  }
  return sharedMesh;
}

void MeshFilter::SetMesh(Ref<Mesh> value) {
  sharedMesh = std::move(value);
  // A mesh handed over by code is used as it is: it is this filter's own from now on.
  instance_ = sharedMesh.Shared();
}

}  // namespace quarvel
