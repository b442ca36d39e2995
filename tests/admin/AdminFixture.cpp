/*
 * Runs the app without a display on a fresh folder and a seeded local backend, and gives tests the
 * means to drive its scenes and look at the outcome. The constructor installs the settings and the
 * default backend, so they are in place before Open loads a scene. Input helpers act on objects
 * found by name, Settle lets frames and backend work proceed, and the readers look either at the
 * scene or straight at the stored data. The destructor takes the global state down again in a
 * fixed order.
 */
#include "AdminFixture.h"

#include <chrono>

#include "platform/core/CurrentSettings.h"
#include "platform/engine/Application.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "records/DemoSeed.h"
#include "session/UserAccessManager.h"
#include "support/TempFolder.h"

namespace quarvel::testing {

namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

std::filesystem::path FreshFolder() { return NewTempFolder("quarvel-admin"); }

}  // namespace

FieldMap UserRecordFields(const std::string& client, int role, const FieldMap& modules) {
  return FieldMap{{"info", Value(FieldMap{{"client", Value(client)}, {"role", Value(role)}})},
                  {"modules", Value(modules)}};
}

AdminFixture::AdminFixture(const std::function<void(Settings&)>& adjust) : folder(FreshFolder()) {
  auto loaded = LoadSettingsFile(kSource / "config" / "demo.json");
  // EXPECT, because GoogleTest's ASSERT macros return from the function and cannot be used in a
  // constructor.
  EXPECT_TRUE(loaded.Ok()) << loaded.GetError().message;
  settings = loaded.Value();

  EngineOptions options;
  options.assetsRoot = kSource / "assets";
  options.dataPath = folder / "data";
  runner = std::make_unique<HeadlessRunner>(options);
  reflect::InstallSceneBuilder(options.assetsRoot);

  LocalBackendOptions backendOptions = LocalBackendOptions::InDataFolder(folder);
  // The cheapest hash keeps seeding and sign-ins quick; the seeding backend and the one the app
  // uses share these options.
  backendOptions.hashCost = LocalBackendOptions::HashCost::Minimum;
  {
    // Seeded by a backend of its own, so that the one the scenes use has no administrative
    // interface yet and the app opens it from the configured key file, as on a later run.
    auto seeding = LocalBackend::Create(backendOptions);
    auto seeded = SeedDemoData(seeding->Services(), settings);
    EXPECT_TRUE(seeded.Ok()) << seeded.GetError().message;
    (void)seeding->Flush().WaitFor(std::chrono::seconds(5));
  }
  local = LocalBackend::Create(backendOptions);
  if (adjust) adjust(settings);  // what the app runs with; the seed used the demo settings
  CurrentSettings::Install(settings);
  // Calls made through the default backend pass the fault plan, while `local` stays undecorated,
  // so Record and PutRecord keep working when a test has planned faults.
  Backend::SetDefault(WithFaults(local->Services(), plan));
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
}

AdminFixture::~AdminFixture() {
  // Planned faults are lifted before waiting, so they do not disturb the work still to finish.
  plan->Clear();
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(5));
  // The engine's shutdown waits for account chains still running and resets the statics.
  runner.reset();
  // The default services were built on those of `local`, so they are dropped before it is
  // released.
  Backend::ResetDefault();
  (void)local->Flush().WaitFor(std::chrono::seconds(5));
  local.reset();
  admin_.reset();
  inspector_.reset();
  CurrentSettings::Install({});
  // The overload with an error code does not throw on a file it cannot delete; an exception
  // leaving a destructor would end the whole test run.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Signs in through the default backend, so planned faults apply here too. It waits without
// stepping a frame.
void AdminFixture::SignIn(const std::string& email) {
  auto signIn = Backend::Default().auth->SignInWithEmailAndPassword(email, settings.companyPassword);
  signIn.Wait();
  ASSERT_TRUE(signIn.IsCompletedSuccessfully()) << email;
}

void AdminFixture::Open(const std::string& scene) {
  runner->LoadScene(scene);
  Settle();
}

// Each frame is preceded by a flush, so backend work started in one frame gets up to five seconds
// of real time before the next. A flush that times out is ignored and the frame still runs.
void AdminFixture::Settle(int frames) {
  for (int i = 0; i < frames; ++i) {
    (void)local->Flush().WaitFor(std::chrono::seconds(5));
    runner->Step();
  }
}

void AdminFixture::Advance(float seconds) {
  // The small allowance absorbs rounding in the summed frame times: for one second from 0, a clock
  // at 0.99999 already counts as arrived, as the limit is 0.9999, and no extra frame runs.
  const double end = Time::timeAsDouble() + static_cast<double>(seconds) - 1e-4;
  while (Time::timeAsDouble() < end) Settle(1);
}

// The condition is tested before the clock, so it is looked at once even with zero seconds, and
// once more after the last frame.
bool AdminFixture::Until(const std::function<bool()>& condition, float seconds) {
  const double end = Time::timeAsDouble() + seconds;
  while (!condition()) {
    if (Time::timeAsDouble() >= end) return false;
    Settle(1);
  }
  return true;
}

// Gives an empty reference when no object has the name; the typing helpers turn that into a test
// failure.
Ref<InputField> AdminFixture::Field(const std::string& name) const {
  Ref<SceneObject> object = SceneObject::Find(name);
  return object ? object->GetComponent<InputField>() : Ref<InputField>();
}

// Sets the text and raises the end-of-edit event by hand, without selection, keys or a frame.
// TypeKeys takes the longer way through the input system.
void AdminFixture::Type(const std::string& field, const std::string& text) {
  Ref<InputField> input = Field(field);
  ASSERT_TRUE(input) << field;
  input->SetText(text);
  input->onEndEdit.Invoke(text);
}

void AdminFixture::TypeKeys(const std::string& field, const std::string& text) {
  Ref<InputField> input = Field(field);
  ASSERT_TRUE(input) << field;
  // The field is selected before the keys are sent, and the step that follows runs while it still
  // has the selection.
  EventSystem::current()->SetSelectedGameObject(input->gameObject());
  runner->input().TypeText(text);
  runner->Step();
  EventSystem::current()->SetSelectedGameObject(nullptr);  // ends the edit, as leaving the field does
  Settle();
}

void AdminFixture::Paste(const std::string& field, const std::string& text) {
  Ref<InputField> input = Field(field);
  ASSERT_TRUE(input) << field;
  EventSystem::current()->SetSelectedGameObject(input->gameObject());
  Clipboard::SetText(text);
  // Control stays down through both steps after V is tapped. Its release gets a step of its own
  // before the selection is cleared.
  runner->input().PressKey(KeyCode::LeftControl);
  runner->input().TapKey(KeyCode::V);
  runner->Step(2);
  runner->input().ReleaseKey(KeyCode::LeftControl);
  runner->Step();
  EventSystem::current()->SetSelectedGameObject(nullptr);
  Settle();
}

// Presses the button component directly, with no pointer input, and runs no frame: a test that
// expects later effects has to call Settle or Until.
void AdminFixture::Press(const std::string& path) {
  Ref<SceneObject> object = SceneObject::Find(path);
  ASSERT_TRUE(object) << path;
  Ref<Button> button = object->GetComponent<Button>();
  ASSERT_TRUE(button) << path;
  button->Press();
}

// The object's own text wins over one found in its children. The two bracketed results tell a
// missing object from one without a text.
std::string AdminFixture::Label(const std::string& path) const {
  Ref<SceneObject> object = SceneObject::Find(path);
  if (!object) return "<none>";
  Ref<Text> text = object->GetComponent<Text>();
  if (!text) text = object->GetComponentInChildren<Text>(true);
  return text ? text->text : "<no text>";
}

bool AdminFixture::Shown(const std::string& path) const {
  Ref<SceneObject> object = SceneObject::Find(path);
  return object && object->activeInHierarchy();
}

void AdminFixture::SetModule(const std::string& key, bool on) {
  Ref<SceneObject> toggle = SceneObject::Find("ModuleList/" + key + "/Toggle");
  ASSERT_TRUE(toggle) << key;
  toggle->GetComponent<Toggle>()->SetIsOn(on);
}

// No value means the module has no toggle in the list, which a test can tell from a toggle that is
// off.
std::optional<bool> AdminFixture::Module(const std::string& key) const {
  Ref<SceneObject> toggle = SceneObject::Find("ModuleList/" + key + "/Toggle");
  if (!toggle) return std::nullopt;
  return toggle->GetComponent<Toggle>()->isOn();
}

std::vector<std::string> AdminFixture::Rows() const {
  std::vector<std::string> rows;
  Ref<SceneObject> content = SceneObject::Find("UserListContent");
  if (!content) return rows;
  for (int i = 0; i < content->transform()->childCount(); ++i) {
    Ref<SceneObject> row = content->transform()->GetChild(i)->gameObject();
    // Asks for the row's own switch, so a row hidden by itself is left out while a hidden ancestor
    // makes no difference.
    if (row->activeSelf()) rows.push_back(row->name);
  }
  return rows;
}

// PopupMessage hides its popup without clearing the text, so the label is read only while the
// popup shows; otherwise an old message would come back.
std::string AdminFixture::PopupText() const { return Shown("Popup") ? Label("PopupText") : std::string(); }

// Reads past the fault plan. A failed read and a missing document both give no value.
std::optional<FieldMap> AdminFixture::Record(const std::string& id) {
  auto read = DocumentReference(local->Services().documents, ResourcePath({"user_sheets", id})).Get();
  read.Wait();
  if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) return std::nullopt;
  return read.Result().GetData();
}

// Created at the first call and kept for later ones. The backend behind it is held in inspector_,
// and the destructor releases the interface before that backend.
std::shared_ptr<AdminAuth> AdminFixture::Admin() {
  if (!admin_) {
    auto credential = ServiceAccountCredential::ReadFile(settings.serviceAccountPath);
    EXPECT_TRUE(credential.Ok());
    // A second interface on the same file, past the decorator and beside the app's own.
    auto other = LocalBackend::Create(LocalBackendOptions::InDataFolder(folder));
    auto created = other->Services().app->CreateAdminAuth(credential.Value());
    EXPECT_TRUE(created.Ok());
    inspector_ = other;
    admin_ = created.Value();
  }
  return admin_;
}

// A lookup that fails for whatever reason counts as no account.
bool AdminFixture::AccountExists(const std::string& email) {
  auto found = Admin()->GetUserByEmail(email);
  found.Wait();
  return found.IsCompletedSuccessfully();
}

// A failed listing gives an empty list, the same as having no accounts.
std::vector<UserRecord> AdminFixture::Accounts() {
  auto listed = Admin()->ListUsers();
  listed.Wait();
  return listed.IsCompletedSuccessfully() ? listed.Result() : std::vector<UserRecord>{};
}

// Writes past the fault plan and waits for completion, so the record is in place when the call
// returns.
void AdminFixture::PutRecord(const std::string& id, const FieldMap& fields) {
  auto written = DocumentReference(local->Services().documents, ResourcePath({"user_sheets", id})).Set(fields);
  written.Wait();
  ASSERT_TRUE(written.IsCompletedSuccessfully());
}

}  // namespace quarvel::testing
