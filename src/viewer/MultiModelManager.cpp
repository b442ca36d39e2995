/*
 * Turns one slider value into three changes, in order: visibility of the listed objects, choice of
 * material for the models, and alpha of each model's own material. LoadObjectList can replace both
 * lists at run time; the new lists take effect at the next slider change.
 */
#include "viewer/MultiModelManager.h"

#include "platform/reflect/Register.h"
#include "platform/render/MeshRenderer.h"

namespace quarvel {

namespace {

void ShowAll(const std::vector<Ref<SceneObject>>& objects, bool visible) {
  for (const auto& object : objects) {
    if (object) object->SetActive(visible);
  }
}

}  // namespace

void MultiModelManager::TransparentControl(float value) {
  ShowAll(disableModels, value > 0.0f);
  // Must come before the alpha loop: swapping the material afterwards would discard the alpha just
  // written.
  SetMaterialType(value);
  for (const auto& model : models) {
    if (!model) continue;
    Ref<MeshRenderer> renderer = model->GetComponent<MeshRenderer>();
    Ref<Material> own = renderer ? renderer->material() : Ref<Material>();
    if (!own) continue;
    // With maxColorAlpha 0.8, a value of 0.4 gives 0.4, and a value of 1 gives 0.8.
    own->color.a = FadeAlpha(value, maxColorAlpha);
  }
}

void MultiModelManager::SetMaterialType(float value) {
  // Uses the same limit of 1 as FadeAlpha, so the opaque material goes together with
  // maxColorAlpha.
  const Ref<Material>& material = value < 1.0f ? transparentMaterial : opaqueMaterial;
  for (const auto& model : models) {
    if (!model) continue;
    if (Ref<MeshRenderer> renderer = model->GetComponent<MeshRenderer>()) renderer->SetMaterial(material);
  }
}

void MultiModelManager::LoadObjectList(const std::vector<Ref<SceneObject>>& list) {
  // With the same objects in both lists, a value of 0 hides the very models being faded.
  models = list;
  disableModels = list;
}

namespace {

const bool kRegistered = reflect::Register<MultiModelManager>("MultiModelManager")
                             .Base<Component>()
                             .Field("models", &MultiModelManager::models)
                             .Field("disableModels", &MultiModelManager::disableModels)
                             .Field("opaqueMaterial", &MultiModelManager::opaqueMaterial)
                             .Field("transparentMaterial", &MultiModelManager::transparentMaterial)
                             .Field("maxColorAlpha", &MultiModelManager::maxColorAlpha)
                             .Method("TransparentControl", &MultiModelManager::TransparentControl);

}  // namespace

}  // namespace quarvel
