/*
 * Each usable toggle in the list reports changes to ToggleValueChanged, which passes the name of
 * the toggle's object to ChangeScene. That call gathers the scenes to drop, gives them to loads_
 * and then requests the new one on top. Awake has to come before Start, because turning on the
 * first toggle relies on the listeners, loads_ and mainScene being set.
 */
#include "viewer/SceneController.h"

#include "platform/engine/SceneManager.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void SceneController::Awake() {
  loads_ = std::make_unique<SceneLoads>();
  for (const auto& toggle : toggleList) {
    if (!toggle) continue;
    toggle->onValueChanged.AddListener([self = Ref(this), toggle](bool) {
      if (self) self->ToggleValueChanged(toggle);
    });
  }
  // Replaces an authored name whenever a scene is active, so the scene active at this moment is
  // the one ChangeScene spares.
  if (Scene* active = SceneManager::GetActiveScene()) mainScene = active->name();
}

void SceneController::Start() {
  if (firstToTurnOn) firstToTurnOn->SetIsOn(true);
}

void SceneController::ToggleValueChanged(const Ref<Toggle>& toggle) {
  if (!toggle) return;
  if (!toggle->isOn()) {
    toggle->SetInteractable(true);
    return;
  }
  // A scene outside the build list leaves the toggle as it is, so another choice stays possible.
  if (!ChangeScene(toggle->gameObject()->name)) return;
  toggle->SetInteractable(false);
}

bool SceneController::ChangeScene(std::string sceneName) {
  if (!SceneLoads::CanLoad(sceneName, "SceneController")) return false;
  const int count = SceneManager::sceneCount();
  std::vector<Scene*> others;
  // Gathered before any unload, since unloading may shift the indices, and before the load, so the
  // requested scene is not among them.
  for (int i = 0; i < count; ++i) {
    Scene* scene = SceneManager::GetSceneAt(i);
    if (scene != nullptr && scene->name() != mainScene) others.push_back(scene);
  }
  for (Scene* scene : others) {
    if (loads_) loads_->Unload(scene);
  }
  (void)SceneManager::LoadScene(sceneName, LoadSceneMode::Additive);
  return true;
}

namespace {

const bool kRegistered = reflect::Register<SceneController>("SceneController")
                             .Base<Component>()
                             .Field("toggleList", &SceneController::toggleList)
                             .Field("mainScene", &SceneController::mainScene)
                             .Field("firstToTurnOn", &SceneController::firstToTurnOn)
                             .Method("ChangeScene", &SceneController::ChangeScene);

}  // namespace

}  // namespace quarvel
