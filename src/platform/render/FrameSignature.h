// A 64-bit digest of what a frame shows, so the render pass can tell that a frame would draw
// the same image as the one on screen and leave it there. Meshes and textures count by identity
// and change counter (their version), materials by their values, cameras and draws by their
// numbers; the UI counts by the painter's recorded draw lists. Equal digests mean equal frames
// for any practical purpose: a collision would only keep an old image until the next change.
// Plain value; main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/render/RenderFrame.h"

namespace quarvel {

class FrameSignature {
 public:
  void AddBytes(const void* data, std::size_t size);
  template <class T>
  void Add(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>, "add the members of a type that is not plain bytes");
    AddBytes(&value, sizeof value);
  }
  [[nodiscard]] std::uint64_t value() const;

 private:
  std::uint64_t state_ = 0x6a09e667f3bcc908ull;
  std::uint64_t length_ = 0;
};

// The 3D part of a frame: its size, and per camera its viewport, matrices, background and camera
// image, and every mesh and line it draws with their materials.
void AddFrame(FrameSignature& signature, const RenderFrame& frame);
// What a material draws with. A field that changes the look of a material belongs here.
void AddMaterial(FrameSignature& signature, const Material* material);

}  // namespace quarvel
