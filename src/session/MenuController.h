// The main menu on the main scene's menu object: turns the signed-in account's record into one
// button per permitted module, shows the add-user button by role, switches between the login
// panel and the menu panel (with the splash screen while no module has been used in this run),
// and drives logout and quit. Its static fields carry the client and two flags across scenes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "records/UserRoleEnum.h"

namespace quarvel {

class Text;

class LoginAuth;

class MenuController : public Component {
 public:
  static std::optional<std::string> client;  // the signed-in account's client; none until a record is applied
  static bool IsLogged;
  static bool isUsingModule;  // set by a module scene on its way back; never cleared in a run

  [[nodiscard]] static const std::optional<std::string>& Client() { return client; }
  static void Client(std::optional<std::string> value) { client = std::move(value); }

  Ref<SceneObject> loginPanel;
  Ref<SceneObject> menuPanel;
  Ref<SceneObject> splashScreen;  // may be none: then no splash
  Ref<SceneObject> warningBox;
  Ref<SceneObject> loading;
  Ref<SceneObject> conteudo;            // receives the module buttons
  Ref<SceneObject> moduleButtonPrefab;  // a button with a child "Label" carrying a text
  Ref<SceneObject> addUserButton;
  Ref<Text> accountLabel;    // authored, may be none: "Conectado como" and who is signed in
  Ref<LoginAuth> loginAuth;  // taken from this object at creation

  void Awake() override;
  void Start() override;

  void SetLogin();
  void ShowLogin();
  void ShowMenu();
  void SetMenu();
  void SetUserModules(const std::map<std::string, bool, std::less<>>& modulesPermission);
  void SetClient(const std::string& value);
  void SetUserRole(UserRoleEnum roleEnum);
  // Shows who is signed in: the account's name, else its e-mail (shortened in the middle when it
  // does not fit the label).
  void SetSignedIn(const std::string& displayName, const std::string& email);
  // Refits the account line to its label when the label's width changed.
  void LateUpdate() override;
  void LoadApplicationScene(const std::string& text);
  void QuitApplication();
  void SetWaningBox(bool value);
  void SetLoading(bool value);
  void ReloadScene();
  void Logout();

 private:
  void ClearUserInfo();

 private:
  void FitAccountLabel();
  std::string signedIn_;  // the name or e-mail the account line shows
  float accountLabelWidth_ = -1.0f;
};

}  // namespace quarvel
