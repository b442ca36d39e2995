// Generated anatomy of the spine viewer: the lumbar vertebrae L1 to L5, the sacrum and the guide
// needle as closed meshes wound outwards (each part a capped tube), as the x-ray material needs
// to measure thickness. Sizes in metres; y up, anterior towards -z, the left towards -x. Plain
// functions returning new meshes; main thread (meshes are engine objects).
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace quarvel::spine {

struct VertebraShape {
  float bodyWidth = 0.045f;   // left to right
  float bodyDepth = 0.031f;   // front to back
  float bodyHeight = 0.026f;  // top to bottom
  float transverseLength = 0.030f;
  float spinousLength = 0.028f;
};

// The shape of lumbar vertebra `level` (1 to 5); none for another level.
[[nodiscard]] std::optional<VertebraShape> LumbarShape(int level);
[[nodiscard]] std::shared_ptr<Mesh> BuildVertebra(const VertebraShape& shape);
// The sacrum hangs down and curves back from its top plate at y = 0.
[[nodiscard]] std::shared_ptr<Mesh> BuildSacrum();
// A needle along +z with its tip at the origin and a handle at the back.
[[nodiscard]] std::shared_ptr<Mesh> BuildNeedle(float lengthMetres, float radiusMetres);
// The soft tissue round the lumbar spine: an elliptic column 40 cm tall.
[[nodiscard]] std::shared_ptr<Mesh> BuildTrunk();
// The mesh of a named part: "L1" to "L5", "Sacro", "Tronco" or "Agulha"; none for another name.
[[nodiscard]] std::shared_ptr<Mesh> BuildSpinePart(std::string_view part);

// Six times the enclosed volume, signed by the winding: the sign that outward winding gives is
// the one of the engine's cube primitive.
[[nodiscard]] float SignedVolume(const Mesh& mesh);

}  // namespace quarvel::spine
