/*
 * Duplicates a material field by field, so a field added to Material must be copied here too.
 */
#include "platform/render/Material.h"

namespace quarvel {

std::shared_ptr<Material> Material::Copy() const {
  auto copy = std::make_shared<Material>();
  copy->name = name;
  copy->color = color;
  copy->kind = kind;
  copy->mainTexture = mainTexture;
  copy->attenuationPerCm = attenuationPerCm;
  return copy;
}

}  // namespace quarvel
