// What the user editor and the registration kiosk share: the form's controls, the module rows
// built from the record of the account the form works for, the existence check of the e-mail,
// the checks before a save, and the writing of the record (set, update, or the client-wide
// update of a Client_Admin). Sits on the screen's controller object with a PopupMessage and a
// PanelControllerUserEdit. Main thread; every backend completion is handed back to it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/backend/Admin.h"
#include "platform/backend/Auth.h"
#include "platform/backend/Documents.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"
#include "records/UserRoleEnum.h"

namespace quarvel {

class Button;
class Dropdown;
class InputField;
class PanelControllerUserEdit;
class PopupMessage;
enum class PopupTone;
class Text;
class Transform;

class UserForm : public Component {
 public:
  Ref<InputField> emailField;
  Ref<InputField> clientField;
  Ref<Dropdown> roleDropdown;
  Ref<Text> errorMessage;
  Ref<SceneObject> passwordGroup;
  Ref<SceneObject> clientGroup;
  Ref<SceneObject> roleGroup;
  Ref<Transform> moduleParent;
  Ref<SceneObject> modulePrefab;  // a row: child "Toggle" with a toggle, its child "Label" with a text
  Ref<Button> saveButton;         // its child "Label" holds the caption
  Ref<SceneObject> mainPanel;
  Ref<SceneObject> savingIndicator;  // shown while a save is on its way (may be none)

  std::shared_ptr<AuthService> auth;
  std::shared_ptr<DocumentStore> firestore;
  DocumentReference docref;                               // the record that a save writes
  std::map<std::string, Ref<SceneObject>> moduleObjects;  // module key to row
  bool isNewUser = false;
  bool isEditMode = false;
  std::string loggedEmail;
  Ref<PopupMessage> popupMessage;
  Ref<PanelControllerUserEdit> panelController;

  void Awake() override;

  void CheckUserIsNew(const std::string& value);
  void SaveUser();
  void ResetFields();

 protected:
  // Reads the record of `recordEmail` and builds the rows it permits; the form can save only
  // once this read succeeded with a role of Admin or Client_Admin.
  void InstantiateModules(const std::string& recordEmail);
  void BindControls();
  // The rows in catalogue order, as (key, row).
  [[nodiscard]] std::vector<std::pair<std::string, Ref<SceneObject>>> RowsInOrder() const;
  void SetRowToggle(const Ref<SceneObject>& row, bool on, bool interactable);
  [[nodiscard]] bool RowToggle(const Ref<SceneObject>& row) const;
  void SetCaption(const std::string& caption);
  // Shows an error in the label until one of `named` (the fields it is about) changes.
  void ShowError(const std::string& label, const std::string& logLine, std::vector<Ref<InputField>> named = {});
  void ClearError();
  // The save button is pressed only once per save; the indicator shows while it is on its way.
  void SetSaving(bool saving);
  // A save went through: no error stays, the indicator goes; the button stays off until the reload.
  void SaveSucceeded();
  // The form's own input fields, in screen order: the first empty one takes the focus, each
  // submits the form with Enter, and a change clears an error about it.
  [[nodiscard]] virtual std::vector<Ref<InputField>> InputFields() const;

  void ShowPopup(const std::string& message, PopupTone tone);

  // ---- What the editor and the kiosk do differently
  [[nodiscard]] virtual std::string PasswordText() const = 0;  // as typed
  [[nodiscard]] virtual std::string ClientText() const;
  // The client text that the form checks examine.
  [[nodiscard]] virtual std::string ClientRuleText() const { return ClientText(); }
  [[nodiscard]] virtual std::string PasswordRuleLabel() const = 0;
  [[nodiscard]] virtual int RoleToWrite() const = 0;
  // Whether an offered module is written as allowed (the kiosk: always).
  [[nodiscard]] virtual bool ModuleAllowed(const Ref<SceneObject>& row) const { return RowToggle(row); }
  [[nodiscard]] virtual bool RunsClientWideUpdate() const = 0;
  virtual void OnFormLoaded() {}
  virtual void CreateUser() = 0;
  virtual void AfterRecordSet() = 0;  // a new record was written
  virtual void ClearOwnFields() {}

  // ---- Shared steps
  enum class SaveStep { Stop = 0, AwaitCheck = 1, Write = 2 };
  Routine SaveRoutine();
  SaveStep BeginSave();
  bool AfterCheck(const Task<DocumentSnapshot>& check);
  void FinishSave();
  // Checks of the Part's table; shows the first failure and gives false.
  void ValidateFields(bool& valid);
  // Writes the record after any account creation; `createdUid` names an account made just
  // before, deleted again when the record cannot be written.
  void UpdateUserData();
  // Makes the account through the administrative interface, then writes the record.
  void CreateAccount(const std::string& email, std::string password, std::string displayName);
  void UpdateAssociatedUsers(const std::string& client, const FieldMap& tModulesPermission);
  // An existing record was updated: the popup, and the list until the scene reloads.
  void UpdateSaved();
  // Whether the form may write over the existing record `fields`: an Admin editor always; else
  // only a Client_User of the form's own client.
  [[nodiscard]] bool MayWriteOver(const FieldMap& fields) const;
  // The client written into the record: the form's own for a Client_Admin, else the typed one.
  [[nodiscard]] std::optional<std::string> ClientToWrite() const;
  // Whether an Admin form may write over any record (the editor; never the kiosk).
  [[nodiscard]] virtual bool MayWriteOverAny() const { return false; }
  void EndSave() {
    saving_ = false;
    SetSaving(false);
  }
  std::vector<Ref<InputField>> errorFields_;  // the fields the shown error is about

  bool formLoaded_ = false;
  UserRoleEnum ownRole_ = UserRoleEnum::Client_User;
  std::string ownClient_;
  bool saving_ = false;
  std::string savingId_;  // the record id the save in progress checked
  // The existence check of the e-mail last typed or saved.
  std::string checkedId_;
  Task<DocumentSnapshot> check_;
  bool hasCheck_ = false;
  // In edit mode: the record opened, as read.
  bool editedLoaded_ = false;
  // An account made by this save, until its record is written; deleted again when the record
  // cannot be written. Held by value in the continuations, which may outlive the form.
  struct CreatedAccount {
    std::shared_ptr<AdminAuth> admin;
    std::string uid;
    void RollBack() const;
  };
  CreatedAccount created_;
  // The end of a record write for the save that made `created`: a failure is logged ("the
  // record could not be " + `written`), the account rolled back and `failure` shown. True when
  // it was written and the form `self` still exists.
  static bool RecordWritten(const Ref<UserForm>& self, const CreatedAccount& created, const Task<void>& write,
                            const char* written, const std::string& failure);

 public:
  static const bool kRegistered;
};

}  // namespace quarvel
