// The user editor of the user-administration scene: creates an account with its user record or
// edits the client, role and modules of an existing record, and deletes accounts with their
// records for the list. An Admin manages everybody; a Client_Admin only the Client_Users of its
// own client, with at most its own modules; anybody else gets no form. Main thread; deletions go
// on after the scene was left.
#pragma once

#include <memory>
#include <string>

#include "admin/UserForm.h"

namespace quarvel {

class UserManager : public UserForm {
 public:
  Ref<InputField> passwordField;

  void Start() override;

  void EditUser(const std::string& value);
  void DeleteUser(const std::string& email);
  // The deletion started last; ended when there is none.
  [[nodiscard]] Task<void> LastDeletion() const { return lastDeletion_; }

  [[nodiscard]] static std::shared_ptr<AdminAuth> GetAdminAuth();

 protected:
  [[nodiscard]] std::string PasswordText() const override;
  [[nodiscard]] std::string PasswordRuleLabel() const override {
    return "* A senha precisa ter pelo menos 6 caractéres!";
  }
  [[nodiscard]] int RoleToWrite() const override;
  [[nodiscard]] bool RunsClientWideUpdate() const override { return true; }
  [[nodiscard]] bool MayWriteOverAny() const override { return ownRole_ == UserRoleEnum::Admin; }
  void CreateUser() override;
  void AfterRecordSet() override;
  void ClearOwnFields() override;
  [[nodiscard]] std::vector<Ref<InputField>> InputFields() const override {
    return {emailField, passwordField, clientField};
  }

 private:
  void Authenticate();
  void PopulateRoles();
  void RetrieveUserData(const std::string& value);
  [[nodiscard]] Task<void> DeleteAuth(const std::string& email);
  [[nodiscard]] static Task<void> DeleteDocument(std::shared_ptr<DocumentStore> store, const std::string& documentPath);

  Task<void> lastDeletion_ = Task<void>::Done();
};

}  // namespace quarvel
