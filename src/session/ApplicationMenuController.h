// The menu object of every module scene: opens a recorded visit when the scene starts, and on
// Escape (the Android back key), on its return control or when the app quits inside the module,
// closes the visit and brings the user back to the main menu, which then shows without splash.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"

namespace quarvel {

class UserAccessManager;

class ApplicationMenuController : public Component {
 public:
  std::string currentApp;                     // the active scene's name, taken before the first frame
  Ref<UserAccessManager> _userAccessManager;  // from this object, at creation
  bool notUsingUserManager = false;           // authored: this scene's visits are not recorded
  // Authored: panels that Escape closes first (a confirmation, a form); while one is shown the
  // key is theirs and the scene stays.
  std::vector<Ref<SceneObject>> escapeClosesFirst;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationQuit() override;

  void ReturnToMainMenu();
  void ReturnToQuarvelMenu();

 private:
  void GetEscapeButton();
  [[nodiscard]] bool Records() const { return !notUsingUserManager && _userAccessManager; }
};

}  // namespace quarvel
