/*
 * Switches between the login panel and the menu panel and fills the menu for the signed-in
 * account. SetMenu reaches ShowMenu at once or through a delayed call, which ShowLogin cancels.
 * The module buttons are rebuilt by each SetUserModules and removed on logout or quit, and the
 * account line is fitted again whenever its label changes width. The static members outlive the
 * scene and are put back by a reset registered with the engine.
 */
#include "session/MenuController.h"

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameSystems.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "records/UserUtils.h"
#include "session/FirestoreManager.h"
#include "session/LoginAuth.h"
#include "session/SplashScreen.h"

namespace quarvel {

std::optional<std::string> MenuController::client;
bool MenuController::IsLogged = false;
bool MenuController::isUsingModule = false;
namespace {
// What the statics carry across scenes goes back to the start of a run with the engine.
const bool kResetRegistered = [] {
  FrameSystems::RegisterReset("session.menu", [] {
    MenuController::client.reset();
    MenuController::IsLogged = false;
    MenuController::isUsingModule = false;
  });
  return true;
}();
}  // namespace

// Found on the same object; without one, Logout still clears the menu and shows the login panel
// but skips the sign-out.
void MenuController::Awake() { loginAuth = GetComponent<LoginAuth>(); }

void MenuController::Start() {
  Screen::SetOrientation(ScreenOrientation::Portrait);
  // Checked once, at start. The box is switched on directly, so the loading view stays as it is,
  // unlike with SetWaningBox(true).
  if (Application::internetReachability() == NetworkReachability::NotReachable) {
    Log::Info("Error. Check internet connection!");
    if (warningBox) warningBox->SetActive(true);
  }
}

void MenuController::SetLogin() { ShowLogin(); }

void MenuController::ShowLogin() {
  Log::Info("Painel: LOGIN");
  // The person asked for the login panel: the menu that was on its way does not replace it.
  CancelInvoke("ShowMenu");
  // Cancelling the delayed call is not enough: a read still in flight could end later and bring
  // the menu up over the login panel.
  if (auto records = GetComponent<FirestoreManager>()) records->AbandonReads();
  if (loading && loading->activeSelf()) SetLoading(false);
  if (loginPanel) loginPanel->SetActive(true);
  if (loginPanel) (void)InputField::FocusFirstEmpty(*loginPanel);
  if (menuPanel) menuPanel->SetActive(false);
}

// SetMenu and ShowLogin refer to this method by the text "ShowMenu", so a rename has to change
// both of them and the registration together.
void MenuController::ShowMenu() {
  Log::Info("Painel: MENU");
  if (loginPanel) loginPanel->SetActive(false);
  if (menuPanel) menuPanel->SetActive(true);
}

// Once a module has been used in this run, the menu appears at once with no splash. Otherwise it
// comes a second later, even when there is no splash object to show.
void MenuController::SetMenu() {
  if (isUsingModule) {
    ShowMenu();
    return;
  }
  if (splashScreen) {
    if (auto splash = splashScreen->GetComponent<SplashScreen>()) splash->StartSplashScreen();
  }
  // With the splash's default fadeTime of 2 s, halved to 1 s for each fade, the menu comes up
  // about when the fade-in ends. The delay is fixed here and does not follow another authored
  // fadeTime.
  Invoke("ShowMenu", 1.0f);
}

// The name dictionary decides which modules exist and in what order; the permissions only take
// buttons away. With modules a and b and the permissions {a: false}, b alone gets a button,
// because a key absent from the map counts as permitted.
void MenuController::SetUserModules(const std::map<std::string, bool, std::less<>>& modulesPermission) {
  if (!conteudo || !moduleButtonPrefab) {
    Log::Error("the menu has no module container or button template");
    return;
  }
  // Every record load builds the whole set: the buttons of an earlier load go first.
  Ref<Transform> container = conteudo->transform();
  // Runs from the last child down, so the indexes still to visit hold whether or not a destroyed
  // child leaves the container at once.
  for (int i = container->childCount() - 1; i >= 0; --i) Destroy(container->GetChild(i)->gameObject());
  for (const auto& [key, displayName] : UserUtils::GetModuleNameDictionary()) {
    if (auto found = modulesPermission.find(key); found != modulesPermission.end() && !found->second) continue;
    Ref<SceneObject> button = Instantiate(moduleButtonPrefab, conteudo->transform());
    if (!button) continue;
    // A template without this child still gives a working button, with whatever text it was
    // authored with.
    if (Ref<Transform> label = button->transform()->Find("Label")) {
      if (auto text = label->GetComponent<Text>()) text->text = displayName;
    }
    if (auto control = button->GetComponent<Button>()) {
      // The module's key doubles as the name of the scene to load. It is captured by value because
      // the click comes long after the loop has ended.
      control->onClick.AddListener([self = Ref(this), sceneName = key] {
        if (self) self->LoadApplicationScene(sceneName);
      });
    }
  }
}

void MenuController::SetClient(const std::string& value) { client = value; }

// The choice between name and e-mail is kept in signedIn_, so later refits start from the full
// text and not from one already shortened.
void MenuController::SetSignedIn(const std::string& displayName, const std::string& email) {
  signedIn_ = displayName.empty() ? email : displayName;
  accountLabelWidth_ = -1.0f;
  FitAccountLabel();
}

// Compares the width every frame but rebuilds the text only when it differs from the one last
// fitted. Exact comparison is enough, since the stored value is a copy of an earlier reading.
void MenuController::LateUpdate() {
  const RectTransform* rect = accountLabel ? accountLabel->rectTransform() : nullptr;
  if (rect != nullptr && rect->rect().width != accountLabelWidth_) FitAccountLabel();
}

void MenuController::FitAccountLabel() {
  if (!accountLabel) return;
  const std::string line = signedIn_.empty() ? std::string() : "Conectado como " + signedIn_;
  const RectTransform* rect = accountLabel->rectTransform();
  const float width = rect != nullptr ? rect->rect().width : 0.0f;
  // Stored even when it is 0, so LateUpdate stays quiet until the label gets a real width. For
  // example, at 0 the full line is set; when the layout later gives 300, 300 differs from 0 and
  // the line is fitted to 300.
  accountLabelWidth_ = width;
  accountLabel->wordWrap = false;
  accountLabel->text = width > 0.0f ? EllipsizeMiddle(line, width, static_cast<float>(accountLabel->fontSize)) : line;
}

// Client_User is the one role that loses the button; any other value shows it.
void MenuController::SetUserRole(UserRoleEnum roleEnum) {
  if (addUserButton) addUserButton->SetActive(roleEnum != UserRoleEnum::Client_User);
}

void MenuController::LoadApplicationScene(const std::string& text) { SceneManager::LoadScene(text); }

// Clears the menu and the logged flag but, unlike Logout, does not sign the account out of the
// service.
void MenuController::QuitApplication() {
  ClearUserInfo();
  Application::Quit();
}

// Showing the warning also ends the loading view; hiding it leaves the loading view as it is.
void MenuController::SetWaningBox(bool value) {
  if (warningBox) warningBox->SetActive(value);
  Log::Info("WarningBox:{}", ToString(value));
  if (value) SetLoading(false);
}

void MenuController::SetLoading(bool value) {
  if (loading) loading->SetActive(value);
  Log::Info("Loading:{}", ToString(value));
}

// Loads scene number 0, whichever scene is current.
void MenuController::ReloadScene() { SceneManager::LoadScene(0); }

// ShowLogin comes last because it focuses the first empty field: LoginAuth has to empty the fields
// before that search runs.
void MenuController::Logout() {
  ClearUserInfo();
  if (loginAuth) loginAuth->Logout();
  ShowLogin();
}

// The flag is cleared even when there is no container. isUsingModule is kept, so a sign-in after a
// logout in the same run still skips the splash if a module was used.
void MenuController::ClearUserInfo() {
  if (conteudo) {
    Ref<Transform> container = conteudo->transform();
    for (int i = container->childCount() - 1; i >= 0; --i) Destroy(container->GetChild(i)->gameObject());
  }
  IsLogged = false;
}

namespace {
// loginAuth is not registered because Awake looks it up. SetUserModules and SetSignedIn are not
// registered either, so they can be reached only from code, not by name.
const bool kRegistered = reflect::Register<MenuController>("MenuController")
                             .Base<Component>()
                             .Field("loginPanel", &MenuController::loginPanel)
                             .Field("menuPanel", &MenuController::menuPanel)
                             .Field("splashScreen", &MenuController::splashScreen)
                             .Field("warningBox", &MenuController::warningBox)
                             .Field("loading", &MenuController::loading)
                             .Field("conteudo", &MenuController::conteudo)
                             .Field("moduleButtonPrefab", &MenuController::moduleButtonPrefab)
                             .Field("addUserButton", &MenuController::addUserButton)
                             .Field("accountLabel", &MenuController::accountLabel)
                             .Method("SetLogin", &MenuController::SetLogin)
                             .Method("ShowLogin", &MenuController::ShowLogin)
                             .Method("ShowMenu", &MenuController::ShowMenu)
                             .Method("SetMenu", &MenuController::SetMenu)
                             .Method("SetClient", &MenuController::SetClient)
                             .Method("SetUserRole", &MenuController::SetUserRole)
                             .Method("LoadApplicationScene", &MenuController::LoadApplicationScene)
                             .Method("QuitApplication", &MenuController::QuitApplication)
                             .Method("SetWaningBox", &MenuController::SetWaningBox)
                             .Method("SetLoading", &MenuController::SetLoading)
                             .Method("ReloadScene", &MenuController::ReloadScene)
                             .Method("Logout", &MenuController::Logout);
}  // namespace

}  // namespace quarvel
