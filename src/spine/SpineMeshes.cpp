/*
 * Generates the meshes of the spine, the trunk and the guide from numbers in the code.
 * BuildSpinePart maps a name to a build function, which lays out paths and radii and passes them
 * to Builder::Tube. Each tube is appended to the builder's vertex and triangle lists as a closed
 * body of its own; tubes may run into one another and are not merged. Finish comes last, because
 * it moves the lists out into the Mesh.
 */
#include "spine/SpineMeshes.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace quarvel::spine {

namespace {

constexpr int kSegments = 20;
constexpr float kPi = 3.14159265358979f;

// Collects the tubes of one mesh; each build function uses a fresh one.
struct Builder {
  std::vector<Vector3> vertices;
  std::vector<std::uint32_t> triangles;

  // A tube through `path` whose section is an ellipse with radii (r.x along `across`, r.y across
  // both), capped at both ends, so the part is closed on its own. Wound outwards.
  void Tube(const std::vector<Vector3>& path, const std::vector<Vector2>& radii, Vector3 across) {
    // Earlier tubes may already be in the lists, so indices start from this offset, and only
    // triangles from firstTriangle on are tested and turned below.
    const auto firstVertex = static_cast<std::uint32_t>(vertices.size());
    const std::size_t firstTriangle = triangles.size();
    const std::size_t rings = path.size();
    for (std::size_t i = 0; i < rings; ++i) {
      const Vector3 previous = path[i == 0 ? 0 : i - 1];
      const Vector3 next = path[i + 1 < rings ? i + 1 : i];
      // Runs from the ring before to the ring after, so a ring at a bend is tilted halfway between
      // both stretches; an end ring uses its only neighbour. Neighbouring path points must differ,
      // or there is no direction to normalise.
      const Vector3 direction = glm::normalize(next - previous);
      // Removes the part of `across` that lies along the path, leaving the section's first axis at
      // right angles to it. `across` must therefore not be parallel to the path.
      const Vector3 a = glm::normalize(across - glm::dot(across, direction) * direction);
      const Vector3 b = glm::cross(direction, a);
      for (int s = 0; s < kSegments; ++s) {
        const float t = (2.0f * kPi) * static_cast<float>(s) / static_cast<float>(kSegments);
        vertices.push_back(path[i] + a * (radii[i].x * std::cos(t)) + b * (radii[i].y * std::sin(t)));
      }
    }
    const auto ring = [&](std::size_t i, int s) {
      // The modulo closes the ring: s = 20 falls back to the vertex of s = 0, so no vertex is
      // doubled at the seam.
      return firstVertex + static_cast<std::uint32_t>(i * kSegments + static_cast<std::size_t>(s % kSegments));
    };
    for (std::size_t i = 0; i + 1 < rings; ++i) {
      for (int s = 0; s < kSegments; ++s) {
        // Two triangles fill the four-cornered patch between neighbouring rings, both wound the
        // same way so that the sign test below holds for the whole tube.
        triangles.insert(triangles.end(), {ring(i, s), ring(i + 1, s), ring(i + 1, s + 1)});
        triangles.insert(triangles.end(), {ring(i, s), ring(i + 1, s + 1), ring(i, s + 1)});
      }
    }
    const auto startCap = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(path.front());
    const auto endCap = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back(path.back());
    for (int s = 0; s < kSegments; ++s) {
      // The caps reuse the end rings and add only a centre point. Their corner orders are opposite
      // because the two ends face opposite ways.
      triangles.insert(triangles.end(), {startCap, ring(0, s), ring(0, s + 1)});
      triangles.insert(triangles.end(), {endCap, ring(rings - 1, s + 1), ring(rings - 1, s)});
    }
    // Whichever way the frame turned, make this part wind the way the renderer counts outwards.
    if (PartVolume(firstTriangle) > 0.0f) {
      // Swapping two corners reverses a triangle, so a tube leaves here with a negative volume
      // sum.
      for (std::size_t t = firstTriangle; t + 2 < triangles.size(); t += 3)
        std::swap(triangles[t + 1], triangles[t + 2]);
    }
  }

  // Adds up the signed tetrahedra between the origin and each triangle, which gives six times the
  // volume. Only the sign matters here. It does not depend on where the tube lies, but that holds
  // only for a closed surface, so the caps must be in place first.
  [[nodiscard]] float PartVolume(std::size_t firstTriangle) const {
    float volume = 0.0f;
    for (std::size_t t = firstTriangle; t + 2 < triangles.size(); t += 3) {
      volume += glm::dot(vertices[triangles[t]], glm::cross(vertices[triangles[t + 1]], vertices[triangles[t + 2]]));
    }
    return volume;
  }

  [[nodiscard]] std::shared_ptr<Mesh> Finish(std::string name) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = std::move(name);
    mesh->SetVertices(std::move(vertices));
    mesh->SetTriangles(std::move(triangles));
    mesh->RecalculateNormals();
    return mesh;
  }
};

constexpr Vector3 kAcrossX{1.0f, 0.0f, 0.0f};
constexpr Vector3 kAcrossY{0.0f, 1.0f, 0.0f};

}  // namespace

std::optional<VertebraShape> LumbarShape(int level) {
  if (level < 1 || level > 5) return std::nullopt;
  // Five levels make four steps. L3 gives 0.5, hence a body width of 0.045 and a transverse length
  // of 0.034, against 0.026 at both L1 and L5.
  const float t = static_cast<float>(level - 1) / 4.0f;  // L1 0 .. L5 1
  VertebraShape shape;
  shape.bodyWidth = 0.040f + 0.010f * t;
  shape.bodyDepth = 0.028f + 0.006f * t;
  shape.bodyHeight = 0.024f + 0.003f * t;
  // The transverse processes are longest at L3.
  shape.transverseLength = 0.026f + 0.008f * (1.0f - std::abs(t - 0.5f) * 2.0f);
  shape.spinousLength = 0.030f - 0.006f * t;
  return shape;
}

std::shared_ptr<Mesh> BuildVertebra(const VertebraShape& s) {
  Builder b;
  const float halfWidth = s.bodyWidth * 0.5f;
  const float halfDepth = s.bodyDepth * 0.5f;
  const float halfHeight = s.bodyHeight * 0.5f;
  // The body: an elliptic column, waisted in the middle, its end plates a little wider.
  std::vector<Vector3> column;
  std::vector<Vector2> columnRadii;
  const float waist[] = {1.0f, 0.94f, 0.9f, 0.94f, 1.0f};
  for (int i = 0; i < 5; ++i) {
    // Runs from -halfHeight to +halfHeight, so the mesh's origin is the centre of the vertebral
    // body.
    column.emplace_back(0.0f, -halfHeight + s.bodyHeight * static_cast<float>(i) / 4.0f, 0.0f);
    columnRadii.emplace_back(halfWidth * waist[i], halfDepth * waist[i]);
  }
  b.Tube(column, columnRadii, kAcrossX);

  // Pedicles from the back of the body to the arch, the arch round the canal, and the processes.
  const float pedicleX = halfWidth * 0.55f;
  const float archY = halfHeight * 0.25f;
  // Z grows towards the back. Both ends are set off from halfDepth, so the pedicles are 0.015 long
  // at every level.
  const float archFront = halfDepth - 0.003f;
  const float archBack = halfDepth + 0.012f;
  for (float side : {-1.0f, 1.0f}) {
    b.Tube({{side * pedicleX, archY, archFront}, {side * pedicleX, archY, archBack}},
           {{0.005f, 0.007f}, {0.005f, 0.007f}}, kAcrossX);
    // Starts 0.002 before the pedicle's end, inside it, so no gap shows. This tube runs mostly
    // along X, so the section is laid out from Y; kAcrossX would be almost parallel to the path.
    b.Tube({{side * pedicleX, archY + 0.002f, archBack - 0.002f},
            {side * (pedicleX + s.transverseLength * 0.5f), archY + 0.003f, archBack},
            {side * (pedicleX + s.transverseLength), archY + 0.004f, archBack + 0.004f}},
           {{0.0045f, 0.004f}, {0.0035f, 0.003f}, {0.0025f, 0.002f}}, kAcrossY);
  }
  std::vector<Vector3> arch;
  std::vector<Vector2> archRadii;
  const float canalDepth = 0.014f;
  for (int i = 0; i <= 8; ++i) {
    // Half a turn in eight steps: x goes from -pedicleX to pedicleX, so the arch begins and ends
    // at the two pedicles, and at i = 4 it reaches furthest back, 0.0112 behind archBack.
    const float angle = kPi * static_cast<float>(i) / 8.0f;
    arch.emplace_back(-pedicleX * std::cos(angle), archY, archBack + canalDepth * std::sin(angle) * 0.8f);
    archRadii.emplace_back(0.0065f, 0.0035f);
  }
  b.Tube(arch, archRadii, kAcrossY);
  // The depth of the arch's furthest point, with the same 0.8 as above; the two must change
  // together. The spinous process starts 0.002 before it, within the arch.
  const float spineStart = archBack + canalDepth * 0.8f;
  b.Tube({{0.0f, archY, spineStart - 0.002f},
          {0.0f, archY - 0.004f, spineStart + s.spinousLength * 0.5f},
          {0.0f, archY - 0.010f, spineStart + s.spinousLength}},
         {{0.009f, 0.0035f}, {0.008f, 0.003f}, {0.006f, 0.0025f}}, kAcrossY);
  return b.Finish("Vertebra");
}

std::shared_ptr<Mesh> BuildSacrum() {
  Builder b;
  // The four tables are read with the same index and need one entry per ring. The path starts at
  // the origin and runs down and back; the widths and depths are radii, so the top is 0.104 wide.
  const float ys[] = {0.0f, -0.02f, -0.04f, -0.06f, -0.08f, -0.10f};
  const float zs[] = {0.0f, 0.005f, 0.013f, 0.024f, 0.037f, 0.05f};
  const float widths[] = {0.052f, 0.048f, 0.038f, 0.028f, 0.018f, 0.008f};
  const float depths[] = {0.017f, 0.015f, 0.013f, 0.010f, 0.007f, 0.004f};
  std::vector<Vector3> path;
  std::vector<Vector2> radii;
  for (int i = 0; i < 6; ++i) {
    path.emplace_back(0.0f, ys[i], zs[i]);
    radii.emplace_back(widths[i], depths[i]);
  }
  b.Tube(path, radii, kAcrossX);
  return b.Finish("Sacro");
}

std::shared_ptr<Mesh> BuildNeedle(float length, float radius) {
  Builder b;
  const float handle = radius * 5.0f;
  // The tip is at the origin and the body lies along negative Z, so turning the object pivots it
  // about the tip. The rings 0.0001 apart form the step from handle to shaft. At length 0.12 and
  // radius 0.0012, the handle has radius 0.006 and the tip 0.00018. The length must stay above
  // 0.0241 to keep the rings in order.
  b.Tube({{0.0f, 0.0f, -length},
          {0.0f, 0.0f, -length + 0.02f},
          {0.0f, 0.0f, -length + 0.0201f},
          {0.0f, 0.0f, -0.004f},
          {0.0f, 0.0f, 0.0f}},
         {{handle, handle}, {handle, handle}, {radius, radius}, {radius, radius}, {radius * 0.15f, radius * 0.15f}},
         kAcrossX);
  return b.Finish("Agulha");
}

std::shared_ptr<Mesh> BuildTrunk() {
  Builder b;
  // Centred on the origin and 0.40 tall; the radii make it 0.31 by 0.22 at the middle, drawn in
  // towards both ends.
  b.Tube({{0.0f, -0.20f, 0.0f}, {0.0f, -0.17f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.17f, 0.0f}, {0.0f, 0.20f, 0.0f}},
         {{0.13f, 0.09f}, {0.15f, 0.105f}, {0.155f, 0.11f}, {0.15f, 0.105f}, {0.13f, 0.09f}}, kAcrossX);
  return b.Finish("Tronco");
}

std::shared_ptr<Mesh> BuildSpinePart(std::string_view part) {
  if (part == "Sacro") return BuildSacrum();
  if (part == "Tronco") return BuildTrunk();
  if (part == "Agulha") return BuildNeedle(0.12f, 0.0012f);
  if (part.size() == 2 && part[0] == 'L') {
    // "L3" gives 3. Another character, as in "L9" or "Lx", gives a number outside 1..5, which
    // LumbarShape refuses, so the result is nullptr.
    if (auto shape = LumbarShape(part[1] - '0')) {
      auto mesh = BuildVertebra(*shape);
      // Replaces the common name "Vertebra" so that the levels can be told apart.
      mesh->name = std::string(part);
      return mesh;
    }
  }
  return nullptr;
}

// The same sum as PartVolume, taken over a finished mesh: six times the volume, negative for the
// winding that Tube produces. An empty mesh gives 0.
float SignedVolume(const Mesh& mesh) {
  const auto& v = mesh.vertices();
  const auto t = mesh.triangles();
  float volume = 0.0f;
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) volume += glm::dot(v[t[i]], glm::cross(v[t[i + 1]], v[t[i + 2]]));
  return volume;
}

}  // namespace quarvel::spine
