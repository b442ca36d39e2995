/*
 * Keeps the list of switched-on renderers and gives each renderer its own material copies on
 * demand. OnEnable and OnDisable maintain the static list, and the destructor takes out an object
 * still in it, so no dangling pointer stays behind. material() and materials() go through
 * MakeInstance, which stores the copy in sharedMaterials itself, so later reads of that slot see
 * the copy.
 */
#include "platform/render/Renderer.h"

#include <algorithm>

#include "platform/engine/FrameSystems.h"

namespace quarvel {
namespace {

bool SameObject(const std::weak_ptr<Object>& held, const Object* candidate) {
  auto locked = held.lock();
  return locked && locked.get() == candidate;
}

}  // namespace

std::vector<Renderer*> Renderer::enabled_;
const bool Renderer::resetRegistered_ = [] {
  FrameSystems::RegisterReset("render.renderers", [] { enabled_.clear(); });
  return true;
}();

Renderer::~Renderer() { std::erase(enabled_, this); }

void Renderer::OnEnable() {
  if (std::find(enabled_.begin(), enabled_.end(), this) == enabled_.end()) enabled_.push_back(this);
}

void Renderer::OnDisable() { std::erase(enabled_, this); }

Ref<Material> Renderer::sharedMaterial() const {
  return sharedMaterials.empty() ? Ref<Material>() : sharedMaterials.front();
}

void Renderer::SetSharedMaterial(Ref<Material> value) {
  if (sharedMaterials.empty()) {
    sharedMaterials.push_back(std::move(value));
  } else {
    sharedMaterials.front() = std::move(value);
  }
}

Ref<Material> Renderer::MakeInstance(std::size_t index) {
  // Keeps one record per slot, as sharedMaterials is public and may have changed size; a new
  // record is an empty weak pointer, which matches no material.
  instances_.resize(sharedMaterials.size());
  Ref<Material>& slot = sharedMaterials[index];
  if (slot.IsNone()) return slot;
  // A slot given another material since its last copy no longer matches, so it is copied again.
  if (SameObject(instances_[index], slot.Get())) return slot;
  auto copy = slot->Copy();
  if (!copy->name.ends_with(" (Instance)")) copy->name += " (Instance)";
  slot = Ref<Material>(std::move(copy));
  instances_[index] = slot.Shared();
  return slot;
}

Ref<Material> Renderer::material() {
  if (sharedMaterials.empty()) return {};
  return MakeInstance(0);
}

std::vector<Ref<Material>> Renderer::materials() {
  std::vector<Ref<Material>> all;
  for (std::size_t i = 0; i < sharedMaterials.size(); ++i) all.push_back(MakeInstance(i));
  return all;
}

}  // namespace quarvel
