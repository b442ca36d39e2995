// Renderer: the base of the components that draw (MeshRenderer, LineRenderer): on/off through
// `enabled`, and their materials. `sharedMaterials` are the authored assets; reading `material()`
// gives the renderer's own copy of the first one (made on the first read), so changing its
// colour never touches an asset other renderers share. Enabled renderers of active objects list
// themselves for the render pass. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/render/Mesh.h"
#include "platform/render/Texture.h"

namespace quarvel {

class Renderer : public Component {
 public:
  std::vector<Ref<Material>> sharedMaterials;

  ~Renderer() override;

  [[nodiscard]] Ref<Material> sharedMaterial() const;
  void SetSharedMaterial(Ref<Material> value);
  // The renderer's own instance of its first material (none when it has none).
  [[nodiscard]] Ref<Material> material();
  // Assigns the first material; the next material() read copies it again.
  void SetMaterial(Ref<Material> value) { SetSharedMaterial(std::move(value)); }
  // Own instances of every material.
  [[nodiscard]] std::vector<Ref<Material>> materials();

  void OnEnable() override;
  void OnDisable() override;

  // Enabled renderers of active objects, in the order they were enabled (the render pass).
  [[nodiscard]] static const std::vector<Renderer*>& enabledRenderers() { return enabled_; }

 private:
  Ref<Material> MakeInstance(std::size_t index);
  // Which slots hold this renderer's own copies (weak, so a freed copy's address never matches).
  std::vector<std::weak_ptr<Object>> instances_;
  static std::vector<Renderer*> enabled_;
  // Registers the reset of these statics with the engine's shutdown (FrameSystems).
  static const bool resetRegistered_;
};

class MeshRenderer : public Renderer {};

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

// Draws a polyline as a camera-facing ribbon with widths and colours blended from start to end.
class LineRenderer : public Renderer {
 public:
  bool useWorldSpace = true;  // false: positions are local to the object
  bool loop = false;
  float startWidth = 0.1f;
  float endWidth = 0.1f;
  float widthMultiplier = 1.0f;
  Color startColor = colors::kWhite;
  Color endColor = colors::kWhite;

  [[nodiscard]] int positionCount() const { return static_cast<int>(positions.size()); }
  void SetPositionCount(int count);
  // Out-of-range indices are ignored (and give (0, 0, 0)).
  void SetPosition(int index, const Vector3& position);
  [[nodiscard]] Vector3 GetPosition(int index) const;
  void SetPositions(std::vector<Vector3> value) { positions = std::move(value); }

  std::vector<Vector3> positions;
};

}  // namespace quarvel
