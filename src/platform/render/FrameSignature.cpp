#include "platform/render/FrameSignature.h"

#include <cstring>

namespace quarvel {
namespace {

// A field added to what a frame draws must reach the digest, or a change of it alone would not
// be drawn. These sizes trip the build when one is added: add the field below, then the size.
static_assert(sizeof(void*) != 8 || sizeof(CameraView) == 312, "a new CameraView field: add it to AddFrame");
static_assert(sizeof(void*) != 8 || sizeof(MeshDraw) == 96, "a new MeshDraw field: add it to AddMesh");
static_assert(sizeof(void*) != 8 || sizeof(LineDraw) == 72, "a new LineDraw field: add it to AddFrame");
static_assert(sizeof(void*) != 8 || sizeof(Material) == 120, "a new Material field: add it to AddMaterial");

constexpr std::uint64_t kMultiplier1 = 0x9e3779b97f4a7c15ull;
constexpr std::uint64_t kMultiplier2 = 0xc2b2ae3d27d4eb4full;

std::uint64_t Rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

std::uint64_t Mix(std::uint64_t state, std::uint64_t word) {
  return Rotate(state ^ (word * kMultiplier1), 29) * kMultiplier2;
}

void AddTexture(FrameSignature& signature, const Texture2D* texture) {
  signature.Add(texture != nullptr ? texture->InstanceId() : 0);
  signature.Add(texture != nullptr ? texture->version() : 0);
}

void AddMesh(FrameSignature& signature, const MeshDraw& draw) {
  signature.Add(draw.mesh != nullptr ? draw.mesh->InstanceId() : 0);
  signature.Add(draw.mesh != nullptr ? draw.mesh->version() : 0);
  signature.Add(draw.subMesh);
  signature.Add(draw.model);
  AddMaterial(signature, draw.material);
}

}  // namespace

void FrameSignature::AddBytes(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  length_ += size;
  // Eight bytes a step: the UI's vertex lists are the bulk of a frame's bytes.
  for (; size >= 8; bytes += 8, size -= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    state_ = Mix(state_, word);
  }
  if (size > 0) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, size);
    state_ = Mix(state_, word ^ (static_cast<std::uint64_t>(size) << 56));
  }
}

std::uint64_t FrameSignature::value() const {
  // The length keeps a run of zero bytes from vanishing; the last mixing spreads every bit.
  std::uint64_t h = state_ ^ length_;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

void AddMaterial(FrameSignature& signature, const Material* material) {
  signature.Add(material != nullptr);
  if (material == nullptr) return;
  signature.Add(material->color);
  signature.Add(material->kind);
  signature.Add(material->attenuationPerCm);
  AddTexture(signature, material->mainTexture ? material->mainTexture.Get() : nullptr);
}

void AddFrame(FrameSignature& signature, const RenderFrame& frame) {
  signature.Add(frame.width);
  signature.Add(frame.height);
  signature.Add(frame.cameras.size());
  for (const CameraView& camera : frame.cameras) {
    signature.Add(camera.viewport);
    signature.Add(camera.scissor);
    signature.Add(camera.view);
    signature.Add(camera.projection);
    signature.Add(camera.position);
    signature.Add(camera.clearFlags);
    signature.Add(camera.background);
    AddTexture(signature, camera.backgroundImage);
    signature.Add(camera.backgroundImageRect);
    for (const auto* list : {&camera.opaque, &camera.transparent, &camera.xray}) {
      signature.Add(list->size());
      for (const MeshDraw& draw : *list) AddMesh(signature, draw);
    }
    signature.Add(camera.lines.size());
    for (const LineDraw& line : camera.lines) {
      signature.Add(line.points.size());
      signature.AddBytes(line.points.data(), line.points.size() * sizeof(Vector3));
      signature.Add(line.startWidth);
      signature.Add(line.endWidth);
      signature.Add(line.startColor);
      signature.Add(line.endColor);
      signature.Add(line.loop);
    }
  }
}

}  // namespace quarvel
