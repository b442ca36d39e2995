/*
 * Toggle events and the scene manager's unload event meet in two shared fields, currentModel and
 * currentScene_, which record the model scene in place. A toggle going on leads through
 * ToggleValueChanged to LoadScene, which replaces that record. An unload event reaches
 * ModelSceneGone, which clears the record and frees the toggle only if the recorded entry went.
 */
#include "viewer/ModelSwitchController.h"

#include "platform/engine/SceneManager.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void ModelSwitchController::Awake() {
  loads_ = std::make_unique<SceneLoads>();
  for (const auto& toggle : toggleList) {
    if (!toggle) continue;
    // OnDestroy leaves these listeners on the toggles, so each call checks `self` first.
    toggle->onValueChanged.AddListener([self = Ref(this), toggle](bool) {
      if (self) self->ToggleValueChanged(toggle);
    });
  }
  unloadListener_ = SceneManager::sceneUnloaded.AddListener([self = Ref(this)](Scene* scene) {
    if (self && scene != nullptr) self->ModelSceneGone(scene);
  });
}

void ModelSwitchController::OnDestroy() {
  loads_.reset();
  SceneManager::sceneUnloaded.RemoveListener(unloadListener_);
}

void ModelSwitchController::ModelSceneGone(const Scene* scene) {
  // A swap of our own unloads the previous model's entry, not the current one.
  if (currentScene_ == nullptr || scene != currentScene_) return;
  // Copied before the clear, since the search for the toggle still needs the name.
  const std::string sceneName = currentModel;
  currentModel.clear();
  currentScene_ = nullptr;
  for (const auto& toggle : toggleList) {
    if (!toggle || toggle->gameObject()->name != sceneName) continue;
    // Without notification ToggleValueChanged does not run, so the toggle is made interactable by
    // hand.
    toggle->SetIsOnWithoutNotify(false);
    toggle->SetInteractable(true);
  }
}

void ModelSwitchController::ToggleValueChanged(const Ref<Toggle>& toggle) {
  if (!toggle) return;
  if (!toggle->isOn()) {
    toggle->SetInteractable(true);
    return;
  }
  if (!LoadScene(toggle->gameObject()->name)) return;
  toggle->SetInteractable(false);
}

bool ModelSwitchController::LoadScene(std::string sceneName) {
  if (!SceneLoads::CanLoad(sceneName, "ModelSwitchController")) return false;
  // A model scene unloaded meanwhile (a content switch unloads it too) is simply gone.
  if (!currentModel.empty() && loads_) loads_->Unload(currentModel);
  // Queued only after the unload request, which takes every scene of that name: reloading the same
  // model would otherwise drop the new copy too. The new entry's pointer then tells it from the
  // old copy when that one's unload is reported.
  currentScene_ = SceneManager::LoadScene(sceneName, LoadSceneMode::Additive);
  currentModel = sceneName;
  return true;
}

namespace {

const bool kRegistered = reflect::Register<ModelSwitchController>("ModelSwitchController")
                             .Base<Component>()
                             .Field("currentModel", &ModelSwitchController::currentModel)
                             .Field("toggleList", &ModelSwitchController::toggleList)
                             .Method("LoadScene", &ModelSwitchController::LoadScene);

}  // namespace

}  // namespace quarvel
