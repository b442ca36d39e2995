/*
 * Builds the mesh for the part's name when the object is created and hands it to the MeshFilter
 * beside it; a missing filter or an unknown name is logged and the filter is left as it was.
 */
#include "spine/SpineMesh.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"
#include "platform/render/MeshFilter.h"
#include "spine/SpineMeshes.h"

namespace quarvel {

void SpineMesh::Awake() {
  Ref<MeshFilter> filter = GetComponent<MeshFilter>();
  if (!filter) {
    Log::Error("SpineMesh: no MeshFilter beside the part \"{}\"", part);
    return;
  }
  auto mesh = spine::BuildSpinePart(part);
  if (!mesh) {
    Log::Error("SpineMesh: part \"{}\" is none of L1 to L5, Sacro, Tronco or Agulha", part);
    return;
  }
  filter->SetMesh(Ref<Mesh>(std::move(mesh)));
}

namespace {

const bool kRegistered = reflect::Register<SpineMesh>("SpineMesh").Base<Component>().Field("part", &SpineMesh::part);

}  // namespace

}  // namespace quarvel
