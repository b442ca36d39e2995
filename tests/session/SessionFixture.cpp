/*
 * Gives a test a complete session of its own: the constructor brings up engine and backend and
 * publishes the backend, the settings and the device details through process-wide statics, which
 * the destructor takes down again. Accounts and records are seeded straight into `local`, while
 * `services`, the published backend, may be wrapped for faults. The scene methods only register
 * builders; loading the main scene runs its builder, which fills the Ref members that tests
 * inspect. Time then moves through Settle and the helpers based on it, which flush the backend
 * before they step a frame.
 */
#include "SessionFixture.h"

#include <chrono>

#include "platform/core/CurrentSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprite.h"
#include "session/ApplicationMenuController.h"
#include "session/ApplicationQuit.h"
#include "session/SplashScreen.h"
#include "session/UserAccessManager.h"
#include "support/TempFolder.h"

namespace quarvel::testing {

namespace {

std::filesystem::path FreshFolder() { return NewTempFolder("quarvel-session"); }

EngineOptions Options(const std::filesystem::path& folder) {
  EngineOptions options;
  options.dataPath = folder / "data";
  // The version ends up in the stored usage path as "Versao: 1.0.0", so the usage tests depend on
  // this text.
  options.version = "1.0.0";
  return options;
}

}  // namespace

namespace {

Ref<SceneObject> UiObject(const std::string& name, const Ref<SceneObject>& parent) {
  Ref<SceneObject> object = SceneObject::Create(name, nullptr, TransformKind::Rect);
  if (parent) object->transform()->SetParent(parent->transform(), false);
  return object;
}

}  // namespace

// The role is stored as a plain number under `info`. The values in `modules` should be bools,
// since UserData::FromFields rejects anything else.
FieldMap Record(const std::string& client, int role, const FieldMap& modules) {
  return FieldMap{{"info", Value(FieldMap{{"client", Value(client)}, {"role", Value(role)}})},
                  {"modules", Value(modules)}};
}

// `folder` is declared before `runner` in the class and so is initialised first. Swapping the two
// members would pass Options a path that is not constructed yet.
SessionFixture::SessionFixture(bool withFaults) : folder(FreshFolder()), runner(Options(folder)) {
  LocalBackendOptions options = LocalBackendOptions::InDataFolder(folder);
  options.hashCost = LocalBackendOptions::HashCost::Minimum;
  local = LocalBackend::Create(options);
  services = local->Services();
  // `plan` stays null without faults, so only tests that ask for them may use it. The wrapping has
  // to come before SetDefault, or components that fetch the default backend would bypass the plan.
  if (withFaults) {
    plan = std::make_shared<FaultPlan>();
    services = WithFaults(services, plan);
  }
  Backend::SetDefault(services);
  Settings settings;
  settings.defaultAccount.email = kDefaultEmail;
  settings.defaultAccount.password = kDefaultPassword;
  settings.companyPassword = kCompanyPassword;
  CurrentSettings::Install(settings);
  // From this text the usage records derive the segments "Android" and "Android OS 11 ". The
  // device model below is stored as a segment as it stands.
  SystemInfo::SetOperatingSystem("Android OS 11 / API-30 (RP1A.200720.012/A225FXXU2AUH1)");
  SystemInfo::SetDeviceModel("samsung SM-A225F");
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
  CreateAccount(kDefaultEmail, kDefaultPassword, "Demo");
}

SessionFixture::~SessionFixture() {
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(5));
  // The order matters. Usage writes still pending are given up to 5 seconds before the engine
  // goes, then the published and held services are dropped, and the backend is flushed and
  // released before its folder is deleted.
  Engine::Shutdown();  // resets the statics of the engine and of the session components
  Backend::ResetDefault();
  services = {};
  if (local) (void)local->Flush().WaitFor(std::chrono::seconds(5));
  local.reset();
  std::error_code ignored;
  // The overload with an error code reports a failed delete without throwing. An exception leaving
  // a destructor would end the whole test program.
  std::filesystem::remove_all(folder, ignored);
}

// Works on `local`, so creating accounts neither runs into planned faults nor shifts the call
// numbers they are tied to. A failed ASSERT leaves only this function, and the caller carries on.
void SessionFixture::CreateAccount(const std::string& email, const std::string& password,
                                   const std::string& displayName) {
  ServiceAccountCredential credential;
  credential.type = "service_account";
  credential.projectId = "quarvel-demo";
  credential.clientEmail = "tests@quarvel-demo.iam.gserviceaccount.com";
  credential.privateKeyId = "tests";
  credential.privateKey = "tests-key";
  std::shared_ptr<AdminAuth> admin = local->Services().app->DefaultAdminAuth();
  // Without a default admin, the credential is registered first, and the same one is then used to
  // create the admin access.
  if (!admin) {
    local->RegisterServiceAccount(credential).Wait();
    auto created = local->Services().app->CreateAdminAuth(credential);
    ASSERT_TRUE(created.Ok()) << created.GetError().message;
    admin = created.Value();
  }
  Task<UserRecord> made = admin->CreateUser(NewAccount{email, password, displayName});
  made.Wait();
  ASSERT_TRUE(made.IsCompletedSuccessfully()) << made.GetError().message;
}

// The document id is the e-mail address itself. The call blocks until the write has ended, so a
// scene started afterwards finds the record.
void SessionFixture::PutRecord(const std::string& email, const FieldMap& fields) {
  Task<void> written = DocumentReference(local->Services().documents, ResourcePath({"user_sheets", email})).Set(fields);
  written.Wait();
  ASSERT_TRUE(written.IsCompletedSuccessfully());
}

// Waits for pending usage writes first, so a test may read right after closing a module. Reading
// through `local` keeps these checks out of the fault plan's call counts. A failed read gives a
// default snapshot.
DocumentSnapshot SessionFixture::ReadDocument(const std::vector<std::string>& segments) {
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(5));
  Task<DocumentSnapshot> read = DocumentReference(local->Services().documents, ResourcePath(segments)).Get();
  read.Wait();
  return read.IsCompletedSuccessfully() ? read.Result() : DocumentSnapshot();
}

// The flush comes before the step so that backend work finished by then can have its continuations
// run in that same frame. The 5 seconds are real time, while the frames move the virtual clock.
void SessionFixture::Settle(int frames) {
  for (int i = 0; i < frames; ++i) {
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
    runner.Step();
  }
}

void SessionFixture::Advance(float seconds) {
  // The small margin absorbs rounding in the summed frame times. Advance(1) from 0 aims at 0.9999,
  // so a clock standing at 0.99999 counts as arrived and no extra frame is run.
  const double end = Time::timeAsDouble() + static_cast<double>(seconds) - 1e-4;
  while (Time::timeAsDouble() < end) Settle(1);
}

bool SessionFixture::Until(const std::function<bool()>& condition, float seconds) {
  const float end = Time::time() + seconds;
  // The condition is tested before the first step, so one that already holds costs no frame, and
  // it is tested once more after the last step before time is found to be up.
  while (!condition()) {
    if (Time::time() >= end) return false;
    Settle(1);
  }
  return true;
}

void SessionFixture::AddMainScene(MainSceneOptions options) {
  // The builder runs when the scene loads, after this method has returned, so the options are
  // captured by copy. It captures `this` as well, so the fixture must outlive the scene.
  runner.AddScene("Main", [this, options](Scene&) {
    Ref<SceneObject> canvas = UiObject("Canvas", nullptr);
    canvas->AddComponent<Canvas>();
    loginPanel = UiObject("LoginPanel", canvas);
    loginPanel->SetActive(false);
    emailField = UiObject("Email", loginPanel)->AddComponent<InputField>();
    passwordField = UiObject("Password", loginPanel)->AddComponent<InputField>();
    passwordField->contentType = ContentType::Password;
    rememberToggle = UiObject("Remember", loginPanel)->AddComponent<Toggle>();
    messageBox = UiObject("Message", loginPanel)->AddComponent<Text>();
    menuPanel = UiObject("MenuPanel", canvas);
    menuPanel->SetActive(false);
    conteudo = UiObject("Conteudo", menuPanel);
    addUserButton = UiObject("AddUser", menuPanel);
    addUserButton->AddComponent<Button>();
    warningBox = UiObject("WarningBox", canvas);
    warningBox->SetActive(false);
    loading = UiObject("Loading", canvas);

    // The template is created detached, as a prefab to copy and not as a visible part of the menu.
    // Its child must be called "Label", because ModuleButtonLabels finds the text by that name.
    buttonTemplate = SceneObject::CreateDetached("ModuleButton", TransformKind::Rect);
    buttonTemplate->AddComponent<Image>();
    buttonTemplate->AddComponent<Button>();
    Ref<SceneObject> label = SceneObject::CreateDetached("Label", TransformKind::Rect);
    label->AddComponent<Text>();
    label->transform()->SetParent(buttonTemplate->transform(), false);

    // Without a splash this reference stays empty and is passed to the menu as it is.
    Ref<SceneObject> splashObject;
    if (options.splash) {
      splashObject = UiObject("Splash", canvas);
      splashBackground = UiObject("SplashBackground", splashObject)->AddComponent<Image>();
      splashLogo = UiObject("SplashLogo", splashObject)->AddComponent<Image>();
      auto splash = splashObject->AddComponent<SplashScreen>();
      splash->bg = splashBackground;
      splash->rend = splashLogo;
      splash->fadeTime = options.fadeTime;
      // Both lists grow together, so the size at an index belongs to the image at the same index.
      for (const auto& logo : options.logos) {
        splash->imageList.push_back(Sprite::FromFile("images/" + logo + ".png", 640, 320));
        splash->sizeList.emplace_back(640.0f, 320.0f);
      }
    }

    menuObject = SceneObject::Create("Menu");
    menuObject->AddComponent<FirebaseAuthenticator>();
    auto menu = menuObject->AddComponent<MenuController>();
    auto records = menuObject->AddComponent<FirestoreManager>();
    auto login = menuObject->AddComponent<LoginAuth>();
    menu->loginPanel = loginPanel;
    menu->menuPanel = menuPanel;
    menu->splashScreen = splashObject;
    menu->warningBox = warningBox;
    menu->loading = loading;
    menu->conteudo = conteudo;
    menu->moduleButtonPrefab = buttonTemplate;
    menu->addUserButton = addUserButton;
    records->warningBox = warningBox;
    records->content = conteudo;
    login->messageBox = messageBox;
    login->emailInputField = emailField;
    login->passwordInputField = passwordField;
    login->toggle = rememberToggle;

    SceneObject::Create("Quit")->AddComponent<ApplicationQuit>();
  });
}

void SessionFixture::AddModuleScene(const std::string& name, bool notUsingUserManager) {
  // Both components are present whatever the flag says, so two module scenes differ only in
  // notUsingUserManager.
  runner.AddScene(name, [notUsingUserManager](Scene&) {
    Ref<SceneObject> object = SceneObject::Create("ModuleMenu");
    object->AddComponent<UserAccessManager>();
    object->AddComponent<ApplicationMenuController>()->notUsingUserManager = notUsingUserManager;
  });
}

// Gives the labels in child order. A child without a label or text yields "?", so the number of
// entries still matches the number of buttons. Before the main scene is built the list is empty.
std::vector<std::string> SessionFixture::ModuleButtonLabels() const {
  std::vector<std::string> labels;
  if (!conteudo) return labels;
  Ref<Transform> container = conteudo->transform();
  for (int i = 0; i < container->childCount(); ++i) {
    Ref<Transform> label = container->GetChild(i)->Find("Label");
    auto text = label ? label->GetComponent<Text>() : Ref<Text>();
    labels.push_back(text ? text->text : "?");
  }
  return labels;
}

// The component is looked up on each call, and the result is null until the main scene has been
// built.
Ref<MenuController> SessionFixture::menu() const {
  return menuObject ? menuObject->GetComponent<MenuController>() : nullptr;
}
Ref<LoginAuth> SessionFixture::login() const { return menuObject ? menuObject->GetComponent<LoginAuth>() : nullptr; }
Ref<FirestoreManager> SessionFixture::records() const {
  return menuObject ? menuObject->GetComponent<FirestoreManager>() : nullptr;
}

}  // namespace quarvel::testing
