/*
 * Applies one slider value in two places: first the visibility of the listed objects, then the
 * alpha of the model's material.
 */
#include "viewer/ModelManager.h"

#include "platform/reflect/Register.h"
#include "platform/render/MeshRenderer.h"

namespace quarvel {

void ModelManager::TransparentControl(float value) {
  for (const auto& object : disableModels) {
    // Only 0 or less hides the objects; 0.01 already shows them. This runs before the model check,
    // so it works without a model.
    if (object) object->SetActive(value > 0.0f);
  }
  if (!model) return;
  Ref<MeshRenderer> renderer = model->GetComponent<MeshRenderer>();
  Ref<Material> own = renderer ? renderer->material() : Ref<Material>();
  if (own) own->color.a = value;
}

namespace {

const bool kRegistered = reflect::Register<ModelManager>("ModelManager")
                             .Base<Component>()
                             .Field("model", &ModelManager::model)
                             .Field("disableModels", &ModelManager::disableModels)
                             .Method("TransparentControl", &ModelManager::TransparentControl);

}  // namespace

}  // namespace quarvel
