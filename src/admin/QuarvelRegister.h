// The company registration kiosk (scene Cadastro): signs in by itself (anonymously, or with the
// kiosk account), builds its locked module rows from the kiosk account's record, registers an
// account with the shared password and the person's name, writes its record with the kiosk's
// role, queues a notice in the mail outbox and returns to the first scene. A temporary anonymous account is deleted
// when the kiosk closes, also when its sign-in ends after that. Main thread, except the
// sign-in's completion, which only logs, hands the account over or deletes it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "admin/UserForm.h"

namespace quarvel {

class QuarvelRegister : public UserForm {
 public:
  std::string quarvelEmail;     // settings
  std::string quarvelPassword;  // settings; never authored, logged or shown
  std::string quarvelClient = "Quarvel";
  int quarvelRole = 2;
  bool isAnonymousLogin = true;
  Ref<InputField> nameField;
  std::string userId;  // the temporary anonymous account; empty when not anonymous
  // Authored: what the person is told after a registration (what happens next), shown for
  // `closingSeconds` before the kiosk returns to the first scene. May be none.
  Ref<SceneObject> closingMessage;
  float closingSeconds = 6.0f;

  void Start() override;
  void OnDisable() override;
  void OnApplicationQuit() override;

  void LoadScene();
  void LoadMenuOnTime(float time);

  [[nodiscard]] static std::shared_ptr<AdminAuth> GetAdminAuth();

 protected:
  [[nodiscard]] std::string PasswordText() const override { return quarvelPassword; }
  [[nodiscard]] std::string ClientRuleText() const override { return quarvelClient; }
  [[nodiscard]] std::string PasswordRuleLabel() const override {
    return "* A senha precisa ter pelo menos 6 caracteres!";
  }
  [[nodiscard]] int RoleToWrite() const override { return quarvelRole; }
  [[nodiscard]] bool ModuleAllowed(const Ref<SceneObject>&) const override { return true; }
  [[nodiscard]] bool RunsClientWideUpdate() const override { return false; }
  void OnFormLoaded() override;
  [[nodiscard]] std::vector<Ref<InputField>> InputFields() const override {
    return {nameField, emailField, clientField};
  }
  void CreateUser() override;
  void AfterRecordSet() override;

 private:
  // What the sign-in's completion and the closing kiosk share across threads.
  struct SignIn {
    std::mutex mutex;
    bool closed = false;
    std::string uid;             // the anonymous account, once signed in
    Ref<QuarvelRegister> kiosk;  // main thread only
  };

  void CustomLogin();
  void Logout();
  void DeleteUser(const std::string& id);
  void SendNotice(const std::string& name, const std::string& email);

  std::shared_ptr<SignIn> signIn_ = std::make_shared<SignIn>();
  bool loggedOut_ = false;
};

}  // namespace quarvel
