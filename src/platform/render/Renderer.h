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
#include "platform/render/Material.h"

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

}  // namespace quarvel

// The drawing components had their home here; code that includes this header for them still
// gets them.
#include "platform/render/LineRenderer.h"  // IWYU pragma: export
#include "platform/render/MeshFilter.h"    // IWYU pragma: export
#include "platform/render/MeshRenderer.h"  // IWYU pragma: export
