/*
 * Ties a module scene to its visit record and to the way back to the menu. Awake finds the access
 * manager, Start opens the visit under the scene's name, and Update polls for Escape, which ends
 * in ReturnToMainMenu. Opening and closing both depend on Records(), so a scene without a manager
 * still navigates but records nothing.
 */
#include "session/ApplicationMenuController.h"

#include "platform/engine/Input.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "session/MenuController.h"
#include "session/UserAccessManager.h"

namespace quarvel {

void ApplicationMenuController::Awake() { _userAccessManager = GetComponent<UserAccessManager>(); }

void ApplicationMenuController::Start() {
  Screen::SetOrientation(ScreenOrientation::AutoRotation);
  if (Scene* active = SceneManager::GetActiveScene()) currentApp = active->name();
  if (Records()) _userAccessManager->SetOpenApp(currentApp);
}

void ApplicationMenuController::Update() { GetEscapeButton(); }

void ApplicationMenuController::GetEscapeButton() {
  if (!Input::GetKeyDown(KeyCode::Escape)) return;
  // Empty entries are skipped, and a panel hidden through its parent does not hold the key back.
  for (const Ref<SceneObject>& panel : escapeClosesFirst) {
    if (panel && panel->activeInHierarchy()) return;
  }
  Screen::SetOrientation(ScreenOrientation::Portrait);
  ReturnToMainMenu();
}

void ApplicationMenuController::ReturnToMainMenu() {
  // A second way out in the same frame (key and control together) closes nothing more.
  if (Records() && UserAccessManager::HasOpenVisit()) _userAccessManager->SetCloseApp(currentApp);
  // Set before the load, and static, so the value outlives this scene.
  MenuController::isUsingModule = true;
  SceneManager::LoadScene(0);
}

void ApplicationMenuController::ReturnToQuarvelMenu() {
  MenuController::isUsingModule = true;
  SceneManager::LoadScene(0);
}

// ApplicationQuit also calls this directly, so it can run twice in one quit; the HasOpenVisit
// check keeps a visit already closed from being closed again.
void ApplicationMenuController::OnApplicationQuit() {
  if (Records() && UserAccessManager::HasOpenVisit()) _userAccessManager->SetCloseApp(currentApp);
}

namespace {
const bool kRegistered = reflect::Register<ApplicationMenuController>("ApplicationMenuController")
                             .Base<Component>()
                             .Field("notUsingUserManager", &ApplicationMenuController::notUsingUserManager)
                             .Field("escapeClosesFirst", &ApplicationMenuController::escapeClosesFirst)
                             .Method("ReturnToMainMenu", &ApplicationMenuController::ReturnToMainMenu)
                             .Method("ReturnToQuarvelMenu", &ApplicationMenuController::ReturnToQuarvelMenu);
}  // namespace

}  // namespace quarvel
