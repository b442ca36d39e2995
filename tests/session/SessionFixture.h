// A headless engine on the virtual clock, the local backend (optionally behind the fault
// decorator) in a fresh folder, the demo-like accounts and records the tests need, and a main
// scene built in code with every reference the menu uses.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "records/UserData.h"
#include "session/FirebaseAuthenticator.h"
#include "session/FirestoreManager.h"
#include "session/LoginAuth.h"
#include "session/MenuController.h"

namespace quarvel::testing {

inline constexpr const char* kDefaultEmail = "demo@quarvel.com.br";
inline constexpr const char* kDefaultPassword = "default-Pa55word";
inline constexpr const char* kCompanyPassword = "company-Pa55word";

struct MainSceneOptions {
  bool splash = true;
  float fadeTime = 2.0f;
  std::vector<std::string> logos{"Quarvel"};
};

class SessionFixture {
 public:
  explicit SessionFixture(bool withFaults = false);
  ~SessionFixture();
  SessionFixture(const SessionFixture&) = delete;
  SessionFixture& operator=(const SessionFixture&) = delete;

  // Accounts and records, written before the scene runs.
  void CreateAccount(const std::string& email, const std::string& password, const std::string& displayName = {});
  void PutRecord(const std::string& email, const FieldMap& fields);
  [[nodiscard]] DocumentSnapshot ReadDocument(const std::vector<std::string>& segments);

  // The main scene (build index 0) and module scenes carrying the usage components.
  void AddMainScene(MainSceneOptions options = {});
  void AddModuleScene(const std::string& name, bool notUsingUserManager = false);
  void Start() { runner.LoadScene("Main"); }

  // Lets backend work and its main-thread continuations run, a frame at a time.
  void Settle(int frames = 3);
  // Frames until `seconds` of virtual time passed, letting backend work catch up before each.
  void Advance(float seconds);
  // Steps until the condition holds (at most `seconds` of virtual time).
  bool Until(const std::function<bool()>& condition, float seconds = 5.0f);

  [[nodiscard]] std::vector<std::string> ModuleButtonLabels() const;
  [[nodiscard]] bool Active(const Ref<SceneObject>& object) const { return object && object->activeSelf(); }

  std::filesystem::path folder;
  HeadlessRunner runner;
  std::shared_ptr<LocalBackend> local;
  std::shared_ptr<FaultPlan> plan;
  Backend services;
  LogCapture log;

  // The main scene's parts, valid after Start.
  Ref<SceneObject> menuObject, loginPanel, menuPanel, warningBox, loading, conteudo, addUserButton, buttonTemplate;
  Ref<Image> splashBackground, splashLogo;
  Ref<InputField> emailField, passwordField;
  Ref<Toggle> rememberToggle;
  Ref<Text> messageBox;

  [[nodiscard]] Ref<MenuController> menu() const;
  [[nodiscard]] Ref<LoginAuth> login() const;
  [[nodiscard]] Ref<FirestoreManager> records() const;
};

// A record with `info` and `modules` as the editors write them.
[[nodiscard]] FieldMap Record(const std::string& client, int role, const FieldMap& modules);

}  // namespace quarvel::testing
