// The authored user-administration and kiosk scenes, started the real way in a headless engine
// on the virtual clock, over the seeded demo data of a fresh embedded backend behind the fault
// decorator. Tests sign an account in, open a scene, work its controls and read what is stored
// straight from the backend.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/faults/Faults.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "platform/engine/HeadlessRunner.h"

namespace quarvel {
class InputField;
class Text;
}  // namespace quarvel

namespace quarvel::testing {

class AdminFixture {
 public:
  // `adjust` may change the demo settings the app runs with (the seed uses them unchanged).
  explicit AdminFixture(const std::function<void(Settings&)>& adjust = {});
  ~AdminFixture();
  AdminFixture(const AdminFixture&) = delete;
  AdminFixture& operator=(const AdminFixture&) = delete;

  // Signs `email` in with the company password (every demo account but the default one).
  void SignIn(const std::string& email);
  void Open(const std::string& scene);
  void Settle(int frames = 4);
  void Advance(float seconds);
  bool Until(const std::function<bool()>& condition, float seconds = 5.0f);

  // Controls of the open scene, by object name.
  [[nodiscard]] Ref<InputField> Field(const std::string& name) const;
  void Type(const std::string& field, const std::string& text);  // then ends the edit
  // Types `text` key by key into the field (as a person does), then moves on with Tab.
  void TypeKeys(const std::string& field, const std::string& text);
  // Pastes `text` into the field with Ctrl+V, then moves on with Tab.
  void Paste(const std::string& field, const std::string& text);
  void Press(const std::string& path);                             // a button, by name or path
  [[nodiscard]] std::string Label(const std::string& path) const;  // a Text's content
  [[nodiscard]] bool Shown(const std::string& path) const;         // active in the hierarchy
  void SetModule(const std::string& key, bool on);                 // a module row's toggle
  [[nodiscard]] std::optional<bool> Module(const std::string& key) const;
  [[nodiscard]] std::vector<std::string> Rows() const;  // the listed e-mails, in order
  [[nodiscard]] std::string PopupText() const;          // "" while the popup is hidden

  // Stored data, read past the fault decorator.
  [[nodiscard]] std::optional<FieldMap> Record(const std::string& id);
  [[nodiscard]] bool AccountExists(const std::string& email);
  [[nodiscard]] std::vector<UserRecord> Accounts();
  void PutRecord(const std::string& id, const FieldMap& fields);

  std::filesystem::path folder;
  Settings settings;
  std::unique_ptr<HeadlessRunner> runner;
  std::shared_ptr<LocalBackend> local;
  std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
  LogCapture log;

 private:
  std::shared_ptr<AdminAuth> Admin();
  std::shared_ptr<LocalBackend> inspector_;
  std::shared_ptr<AdminAuth> admin_;
};

// `info` and `modules` as the editors write them.
[[nodiscard]] FieldMap UserRecordFields(const std::string& client, int role, const FieldMap& modules);

}  // namespace quarvel::testing
