/*
 * Carries a user form from its own record to a saved one. InstantiateModules reads the signed-in
 * user's record, builds the module rows and opens the form for saving. SaveUser then runs a
 * coroutine: BeginSave picks the step, AfterCheck judges the record found under the e-mail, and
 * FinishSave validates and calls the derived CreateUser. For a new account, CreateAccount makes it
 * and UpdateUserData writes its record; if that write fails, the account is rolled back.
 * Completions may come after the form is gone, so they test `self` before touching it, while a
 * copy of `created_` lets them roll back without it.
 */
#include "admin/UserForm.h"

#include "admin/AdminAccess.h"
#include "admin/AdminText.h"
#include "admin/PanelControllerUserEdit.h"
#include "platform/backend/Auth.h"
#include "platform/core/Log.h"
#include "platform/reflect/Instantiate.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "records/UserData.h"
#include "records/UserUtils.h"
#include "widgets/PopupMessage.h"

namespace quarvel {

namespace {

// Gives null when the row, its "Toggle" child or the component is missing; callers then treat the
// row as off or leave it alone.
Ref<Toggle> RowToggleOf(const Ref<SceneObject>& row) {
  if (!row) return nullptr;
  Ref<Transform> child = row->transform()->Find("Toggle");
  return child ? child->gameObject()->GetComponent<Toggle>() : Ref<Toggle>();
}

}  // namespace

// An empty uid means that this save made no account, as when an existing record is edited, so
// failure branches can call this without asking first.
void UserForm::CreatedAccount::RollBack() const {
  if (uid.empty()) return;
  Log::Warning("the record of the new account {} was not written: the account is deleted again", uid);
  DeleteAccountInBackground(admin, uid);
}

void UserForm::Awake() {
  popupMessage = GetComponent<PopupMessage>();
  panelController = GetComponent<PanelControllerUserEdit>();
}

// Call it once, from the derived Start: a second call would add every listener again. Each
// listener tests its reference, as the controls may outlive the form.
void UserForm::BindControls() {
  if (saveButton) {
    saveButton->onClick.AddListener([self = Ref(this)] {
      if (self) self->SaveUser();
    });
  }
  if (emailField) {
    // Starting the check when the e-mail is left often has the answer ready by the time Save is
    // pressed.
    emailField->onEndEdit.AddListener([self = Ref(this)](const std::string& text) {
      if (self) self->CheckUserIsNew(text);
    });
  }
  for (const Ref<InputField>& field : InputFields()) {
    if (!field) continue;
    field->onValueChanged.AddListener([self = Ref(this), changed = field](const std::string&) {
      if (!self) return;
      // Only a change to a field the error names removes it; typing elsewhere leaves the message
      // up.
      for (const Ref<InputField>& named : self->errorFields_) {
        if (named == changed) {
          self->ClearError();
          // Must leave the loop at once: ClearError has just emptied the vector being walked.
          return;
        }
      }
    });
    // Enter in any field saves; the e-mail's own end of edit (its check) follows in the same step.
    field->onSubmit.AddListener([self = Ref(this)](const std::string&) {
      // Enter obeys the button's state, so it starts nothing while a save has the button switched
      // off.
      if (self && self->saveButton && self->saveButton->IsInteractable()) self->SaveUser();
    });
  }
}

std::vector<Ref<InputField>> UserForm::InputFields() const { return {emailField, clientField}; }

void UserForm::ClearError() {
  errorFields_.clear();
  if (errorMessage) errorMessage->text.clear();
}

void UserForm::SetSaving(bool saving) {
  if (saveButton) saveButton->SetInteractable(!saving);
  if (savingIndicator) savingIndicator->SetActive(saving);
}

// Leaves the button off and `saving_` set, unlike EndSave after a failure: a scene change follows
// a successful save, and nothing more should be saved until then.
void UserForm::SaveSucceeded() {
  ClearError();
  if (savingIndicator) savingIndicator->SetActive(false);
}

std::string UserForm::ClientText() const { return clientField ? clientField->text() : std::string(); }

void UserForm::SetCaption(const std::string& caption) {
  if (!saveButton) return;
  Ref<Transform> label = saveButton->transform()->Find("Label");
  if (!label) return;
  if (Ref<Text> text = label->gameObject()->GetComponent<Text>()) text->text = caption;
}

// `label` is for the person and `logLine` for the log. With no fields named, typing does not take
// the message away; it stays until another error or ClearError.
void UserForm::ShowError(const std::string& label, const std::string& logLine, std::vector<Ref<InputField>> named) {
  Log::Info(logLine);
  errorFields_ = std::move(named);
  if (errorMessage) errorMessage->text = label;
}

void UserForm::ShowPopup(const std::string& message, PopupTone tone) {
  if (popupMessage) popupMessage->ShowPopup(message, 2.0f, tone);
}

void UserForm::SetRowToggle(const Ref<SceneObject>& row, bool on, bool interactable) {
  if (Ref<Toggle> toggle = RowToggleOf(row)) {
    toggle->SetIsOn(on);
    toggle->SetInteractable(interactable);
  }
}

bool UserForm::RowToggle(const Ref<SceneObject>& row) const {
  Ref<Toggle> toggle = RowToggleOf(row);
  return toggle && toggle->isOn();
}

// Follows the catalogue's order rather than that of the moduleObjects map, and skips keys that
// have no row.
std::vector<std::pair<std::string, Ref<SceneObject>>> UserForm::RowsInOrder() const {
  std::vector<std::pair<std::string, Ref<SceneObject>>> rows;
  for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) {
    if (auto row = moduleObjects.find(key); row != moduleObjects.end()) rows.emplace_back(key, row->second);
  }
  return rows;
}

// Each early return leaves `formLoaded_` as it was, so a form whose record is missing or
// unreadable refuses to save.
void UserForm::InstantiateModules(const std::string& recordEmail) {
  moduleObjects.clear();
  if (!firestore || recordEmail.empty()) {
    Log::Error("no record to build the module rows from");
    return;
  }
  DocumentReference own(firestore, ResourcePath({"user_sheets", recordEmail}));
  (void)own.Get().ContinueWithOnMainThread([self = Ref(this)](const Task<DocumentSnapshot>& read) {
    if (!self) return;
    if (read.IsCanceled()) {
      Log::Error("the read of the form's own record was cancelled");
      return;
    }
    if (read.IsFaulted()) {
      Log::Error(read.GetError().message);
      return;
    }
    const DocumentSnapshot& document = read.Result();
    if (!document.Exists()) {
      Log::Error("user record {} does not exist: the form is not set up", document.Id());
      return;
    }
    Result<UserData> record = UserData::FromDocument(document);
    // Folds an unreadable record and an unreadable role into one result, so a single branch
    // reports both.
    Result<UserRoleEnum> role = record.Ok() ? record.Value().role() : Result<UserRoleEnum>(record.GetError());
    if (!role.Ok()) {
      Log::Error("user record {} cannot be read: {}", document.Id(), role.GetError().message);
      return;
    }
    const UserRoleEnum r = role.Value();
    if (r != UserRoleEnum::Admin && r != UserRoleEnum::Client_Admin) {
      // A Client_User (or an unknown role) manages nobody.
      if (self->mainPanel) self->mainPanel->SetActive(false);
      return;
    }
    std::string client;
    if (r == UserRoleEnum::Client_Admin) {
      std::optional<std::string> ownClient = record.Value().client();
      // A client administrator may act only within one client, so a record without one cannot set
      // up the form.
      if (!ownClient || admin::IsBlank(*ownClient)) {
        Log::Error("user record {} has no client: the form is not set up", document.Id());
        if (self->mainPanel) self->mainPanel->SetActive(false);
        return;
      }
      // Normalised as in ClientToWrite, so that the client in the form and the one in records
      // compare equal.
      client = admin::RemoveWhiteSpace(*ownClient);
    }
    const auto& modules = record.Value().modules;
    for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) {
      // An Admin gets every catalogue module. A Client_Admin loses only those stored as false,
      // since a missing key counts as allowed: with {a: false} and a catalogue of a and b, only b
      // gets a row.
      if (r != UserRoleEnum::Admin) {
        auto found = modules.find(key);
        if (found != modules.end() && !found->second) continue;
      }
      if (!self->modulePrefab) break;
      Ref<SceneObject> row = Instantiate(self->modulePrefab, self->moduleParent);
      if (!row) continue;
      row->name = key;
      if (Ref<Transform> label = row->transform()->Find("Toggle/Label")) {
        if (Ref<Text> text = label->gameObject()->GetComponent<Text>()) text->text = name;
      }
      // This map is what the save consults: a catalogue key absent from it is written as not
      // allowed.
      self->moduleObjects[key] = row;
    }
    // A Client_Admin can create only Client_Users of the same client, so both choices are preset,
    // hidden and locked. The values are set without notifying, so no listener takes them for the
    // person's input.
    if (r == UserRoleEnum::Client_Admin) {
      if (self->clientGroup) self->clientGroup->SetActive(false);
      if (self->roleGroup) self->roleGroup->SetActive(false);
      if (self->clientField) {
        self->clientField->SetTextWithoutNotify(client);
        self->clientField->SetInteractable(false);
      }
      if (self->roleDropdown) {
        self->roleDropdown->SetValueWithoutNotify(static_cast<int>(UserRoleEnum::Client_User));
        self->roleDropdown->SetInteractable(false);
      }
    }
    self->ownRole_ = r;
    self->ownClient_ = client;
    // Set after the role and client, which the save depends on, and before OnFormLoaded, where a
    // derived form adjusts the finished rows.
    self->formLoaded_ = true;
    self->OnFormLoaded();
  });
}

void UserForm::CheckUserIsNew(const std::string& value) {
  // In edit mode the record to write is the one opened, whatever the field reports.
  if (isEditMode || !firestore) return;
  const std::string id = AccountEmail(admin::Trim(value));
  // A slash would split the id into further path segments and address something other than a user
  // record. Clearing `hasCheck_` makes the next save ask again.
  if (id.empty() || id.find('/') != std::string::npos) {
    hasCheck_ = false;
    return;
  }
  // `docref` is also the record UpdateUserData writes, so it must change together with
  // `checkedId_`.
  docref = DocumentReference(firestore, ResourcePath({"user_sheets", id}));
  checkedId_ = id;
  hasCheck_ = true;
  // Kept so that a save can wait for this same read instead of starting a second one.
  check_ = docref.Get();
  (void)check_.ContinueWithOnMainThread([self = Ref(this), id](const Task<DocumentSnapshot>& read) {
    // Drops a late answer for an address that has been replaced. If "ana" is checked and then
    // "bia", `checkedId_` is "bia" and the answer for "ana" changes nothing.
    if (!self || self->checkedId_ != id) return;
    if (read.IsCanceled() || read.IsFaulted()) {
      // A failed check does not count as proof that the user is new.
      self->isNewUser = false;
      Log::Error("the check of {} failed: {}", id, read.IsFaulted() ? read.GetError().message : "cancelled");
      return;
    }
    self->isNewUser = !read.Result().Exists();
  });
}

void UserForm::SaveUser() {
  if (saving_) return;  // a second tap while a save is on its way
  StartCoroutine(SaveRoutine());
}

// Everything but the wait lives in plain functions: the routine itself holds no temporaries.
Routine UserForm::SaveRoutine() {
  const SaveStep step = BeginSave();
  if (step == SaveStep::Stop) co_return;
  if (step == SaveStep::AwaitCheck) {
    // A local copy, because an edit of the e-mail during the wait may replace `check_`; AfterCheck
    // must judge the read that was awaited.
    Task<DocumentSnapshot> check = check_;
    co_await check;
    if (!AfterCheck(check)) co_return;
  }
  FinishSave();
}

UserForm::SaveStep UserForm::BeginSave() {
  // Tested before `saving_` is set, so this exit has nothing to undo and a later tap can try
  // again. The exits below that stop the save call EndSave.
  if (!formLoaded_) {
    ShowError("* Não foi possível carregar o formulário!", "the form is not loaded: nothing is saved");
    return SaveStep::Stop;
  }
  saving_ = true;
  SetSaving(true);
  if (isEditMode) {
    // Editing needs no check of the e-mail: the record to write is the one already opened.
    if (editedLoaded_) return SaveStep::Write;
    ShowError("* Não foi possível carregar o usuário!", "the edited record is not loaded: nothing is saved");
    EndSave();
    return SaveStep::Stop;
  }
  const std::string email = admin::Trim(emailField ? emailField->text() : std::string());
  // Looks at the e-mail alone, since whether the user is new is not known yet. The full set of
  // rules runs in FinishSave; ValidateFields is called here for its message.
  if (admin::CheckForm({email, {}, {}, false}) != admin::FormRule::Valid) {
    bool valid = false;
    ValidateFields(valid);
    EndSave();
    return SaveStep::Stop;
  }
  const std::string id = AccountEmail(email);
  // Reuses the check made when the field was left if it was for this same id; otherwise a new one
  // starts.
  if (!hasCheck_ || checkedId_ != id) CheckUserIsNew(email);
  // Fixes the id this save is for, so AfterCheck can tell whether the e-mail changed during the
  // wait.
  savingId_ = id;
  return SaveStep::AwaitCheck;
}

bool UserForm::AfterCheck(const Task<DocumentSnapshot>& check) {
  if (check.IsCanceled() || check.IsFaulted()) {
    ShowError("* Não foi possível verificar o email!", "the check of the e-mail failed: nothing is saved");
    EndSave();
    return false;
  }
  if (checkedId_ != savingId_) {  // the e-mail changed while its check ran: the next Save starts over
    EndSave();
    return false;
  }
  // Set from the awaited read itself, so the result does not depend on whether CheckUserIsNew's
  // own completion has run yet.
  isNewUser = !check.Result().Exists();
  // An existing record stops the save unless this form may overwrite it; then the save goes on
  // with `isNewUser` false and updates the record.
  if (!isNewUser && !MayWriteOver(check.Result().GetData())) {
    ShowError("* Usuário já cadastrado!", "Usuário já cadastrado!", {emailField});
    EndSave();
    return false;
  }
  return true;
}

void UserForm::FinishSave() {
  bool valid = false;
  ValidateFields(valid);
  if (!valid) {
    EndSave();
    return;
  }
  // From here the save stays open across asynchronous work: whichever path CreateUser takes has to
  // end in EndSave on failure or SaveSucceeded on success.
  CreateUser();
}

void UserForm::ValidateFields(bool& valid) {
  const admin::FormInput input{emailField ? emailField->text() : std::string(), PasswordText(), ClientRuleText(),
                               isNewUser};
  // Cleared first, so that every error branch can simply return.
  valid = false;
  // Each error names the fields whose change takes it off the screen.
  std::vector<Ref<InputField>> others = InputFields();
  // The e-mail has messages of its own, so changing it does not clear an error about the other
  // fields.
  std::erase(others, emailField);
  switch (admin::CheckForm(input)) {
    case admin::FormRule::EmailBlank:
      ShowError("* O email deve ser preenchido!", "O email tem que estar preenchido!", {emailField});
      return;
    case admin::FormRule::EmailInvalid:
      ShowError("* O email não é válido!", "O email não é válido!", {emailField});
      return;
    case admin::FormRule::PasswordTooShort:
      ShowError(PasswordRuleLabel(), "A senha não é válida!", others);
      return;
    case admin::FormRule::FieldsBlank:
      ShowError("* Todos os campos devem ser preenchidos!", "Todos os campos devem ser preenchidos!", others);
      return;
    case admin::FormRule::Valid:
      valid = true;
      return;
  }
}

std::optional<std::string> UserForm::ClientToWrite() const {
  // Uses the client from the administrator's own record, whatever the locked field contains.
  if (ownRole_ == UserRoleEnum::Client_Admin) return ownClient_;
  const std::string typed = admin::Trim(ClientText());
  // No value means that no "client" key is written, which differs from writing an empty one.
  if (typed.empty()) return std::nullopt;
  return admin::RemoveWhiteSpace(typed);
}

// Unless the derived form may overwrite anything, only a readable Client_User record of the very
// client being written passes; an unreadable record or role is refused.
bool UserForm::MayWriteOver(const FieldMap& fields) const {
  if (MayWriteOverAny()) return true;
  Result<UserData> record = UserData::FromFields(fields);
  if (!record.Ok()) return false;
  Result<UserRoleEnum> role = record.Value().role();
  const std::optional<std::string> client = record.Value().client();
  // The test of `client` alone matters: two empty optionals compare equal, so without it a record
  // with no client would match a form with the client left blank.
  return role.Ok() && role.Value() == UserRoleEnum::Client_User && client && client == ClientToWrite();
}

void UserForm::UpdateUserData() {
  const std::optional<std::string> client = ClientToWrite();
  FieldMap info;
  if (client) info.emplace("client", Value(*client));
  info.emplace("role", Value(RoleToWrite()));
  // Every catalogue key is written: one the form does not offer is not allowed, since a missing
  // key would count as allowed.
  FieldMap modules;
  for (const auto& [key, name] : UserUtils::GetModuleNameDictionary()) {
    auto row = moduleObjects.find(key);
    modules.emplace(key, Value(row != moduleObjects.end() && ModuleAllowed(row->second)));
  }
  // The completions get a copy, since `created_` is cleared once the write is settled and the form
  // may be gone by then.
  const CreatedAccount created = created_;
  if (isNewUser) {
    FieldMap data{{"info", Value(info)}, {"modules", Value(modules)}};
    (void)docref.Set(std::move(data)).ContinueWithOnMainThread([self = Ref(this), created](const Task<void>& set) {
      if (!RecordWritten(self, created, set, "written", "Não foi possível cadastrar usuário!")) return;
      Log::Info("Usuário cadastrado com sucesso!");
      self->AfterRecordSet();
    });
    return;
  }
  // Changing a client's administrator may also take modules away from that client's users, so it
  // goes through the batch instead of the single update below.
  if (RunsClientWideUpdate() && RoleToWrite() == static_cast<int>(UserRoleEnum::Client_Admin)) {
    UpdateAssociatedUsers(client.value_or(std::string()), FieldMap{{"info", Value(info)}, {"modules", Value(modules)}});
    return;
  }
  // Names just the two maps, so other top-level fields of the record stay as they are.
  FieldUpdates updates{{FieldPath("info"), Value(info)}, {FieldPath("modules"), Value(modules)}};
  (void)docref.Update(std::move(updates)).ContinueWithOnMainThread([self = Ref(this), created](const Task<void>& done) {
    if (!RecordWritten(self, created, done, "updated", "Não foi possível atualizar usuário!")) return;
    Log::Info("Usuário atualizado com sucesso!");
    self->UpdateSaved();
  });
}

bool UserForm::RecordWritten(const Ref<UserForm>& self, const CreatedAccount& created, const Task<void>& write,
                             const char* written, const std::string& failure) {
  const bool failed = write.IsCanceled() || write.IsFaulted();
  if (failed) {
    Log::Error("the record could not be {}: {}", written, write.IsFaulted() ? write.GetError().message : "cancelled");
    // Rolls back before looking at `self`: an account without a record must go even when the form
    // has closed.
    created.RollBack();
  }
  if (!self) return false;
  // Forgets the account whatever the outcome, so that a failure in a later save cannot delete one
  // whose record was written.
  self->created_ = {};
  if (!failed) return true;
  // A failure reopens the form for another try; success returns true and leaves the closing steps
  // to the caller.
  self->ShowPopup(failure, PopupTone::Failure);
  self->EndSave();
  return false;
}

// Makes the account first and the record second. If the form closes between the two, the
// completion deletes the account, because only the form would have written its record.
void UserForm::CreateAccount(const std::string& email, std::string password, std::string displayName) {
  std::shared_ptr<AdminAuth> admin = AdminAccess::GetAdminAuth();
  if (!admin) {
    ShowPopup("Não foi possível cadastrar usuário!", PopupTone::Failure);
    EndSave();
    return;
  }
  Log::Info("Try create user: {}", email);
  NewAccount account{email, std::move(password), std::move(displayName)};
  (void)admin->CreateUser(std::move(account))
      .ContinueWithOnMainThread([self = Ref(this), admin](const Task<UserRecord>& made) {
        if (made.IsCompletedSuccessfully() && !self) {
          // The form went while the account was made: no record will follow it.
          DeleteAccountInBackground(admin, made.Result().uid);
          return;
        }
        if (!self) return;
        if (made.IsCanceled()) {
          Log::Error("the account creation was cancelled");
          self->EndSave();
          return;
        }
        if (made.IsFaulted()) {
          Log::Error("the account could not be created: {}", made.GetError().message);
          self->ShowError("* Usuário já cadastrado!", "Usuário já cadastrado!", {self->emailField});
          self->EndSave();
          return;
        }
        const UserRecord& user = made.Result();
        Log::Info("Usuário criado: {} ({})", user.email, user.uid);
        // Must come before UpdateUserData, which copies it for the rollback.
        self->created_ = {admin, user.uid};
        self->UpdateUserData();
      });
}

// Takes withdrawn modules away from all Client_Users of the client but grants them nothing.
// `tModulesPermission` must hold "info" and "modules", both maps. With modules {a: true, b:
// false}, the edited administrator gets both values, while each user only gets b set to false and
// keeps their own a.
void UserForm::UpdateAssociatedUsers(const std::string& client, const FieldMap& tModulesPermission) {
  const Query query = firestore->Collection("user_sheets")
                          .WhereEqualTo("info.client", Value(client))
                          .WhereEqualTo("info.role", Value(static_cast<int>(UserRoleEnum::Client_User)));
  const std::string edited = docref.Id();
  const CreatedAccount created = created_;
  (void)query.Get().ContinueWithOnMainThread(
      [self = Ref(this), edited, created, tModulesPermission](const Task<QuerySnapshot>& found) {
        if (found.IsCanceled() || found.IsFaulted()) {
          Log::Error("Ocorreu um erro: {}", found.IsFaulted() ? found.GetError().message : "cancelled");
          created.RollBack();
          if (self) {
            self->created_ = {};
            self->EndSave();
          }
          return;
        }
        // Nothing has been written at this point, so without the form the update is dropped and an
        // account made for it is removed.
        if (!self) {
          created.RollBack();
          return;
        }
        FieldUpdates revoked;
        const FieldMap* modules = tModulesPermission.at("modules").AsMap();
        for (const auto& [key, state] : *modules) {
          if (state.AsBool().value_or(false)) {
            Log::Info("Module {}: True", key);
          } else {
            // The path is built from separate segments, so only this one key changes and the
            // user's other modules survive.
            revoked.emplace_back(FieldPath(std::vector<std::string>{"modules", key}), Value(false));
          }
        }
        // One batch holds the administrator's record and the users' changes, so a failed commit
        // does not leave only some of them updated.
        WriteBatch batch = self->firestore->Batch();
        batch.Update(self->docref,
                     {{FieldPath("info"), tModulesPermission.at("info")}, {FieldPath("modules"), Value(*modules)}});
        for (const DocumentSnapshot& document : found.Result()) {
          // The edited record is already in the batch with its full maps. With nothing withdrawn
          // the other users are skipped, and the batch holds that one update.
          if (document.Id() == edited || revoked.empty()) continue;
          Log::Info("Document atualizado {}", document.Id());
          batch.Update(DocumentReference(self->firestore, document.Path()), revoked);
        }
        (void)batch.Commit().ContinueWithOnMainThread([self, created](const Task<void>& committed) {
          const bool failed = committed.IsCanceled() || committed.IsFaulted();
          if (failed) {
            Log::Error("the batch could not be written: {}",
                       committed.IsFaulted() ? committed.GetError().message : "cancelled");
            // Same order as in RecordWritten: the account is rolled back first, then the form is
            // touched if it still exists.
            created.RollBack();
          }
          if (!self) return;
          self->created_ = {};
          if (failed) {
            self->ShowPopup("Não foi possível atualizar usuário!", PopupTone::Failure);
            self->EndSave();
            return;
          }
          self->UpdateSaved();
        });
      });
}

void UserForm::UpdateSaved() {
  SaveSucceeded();
  ResetFields();
  // Straight to what the reload shows, the list, rather than an emptied form until it comes.
  if (panelController) {
    panelController->ShowListPanel();
    // The delay matches the popup's two seconds, so the message can be read before the reload
    // removes it.
    panelController->ReloadSceneOnTime(2.0f);
  }
  ShowPopup("Usuário atualizado com sucesso!", PopupTone::Success);
}

void UserForm::ResetFields() {
  if (emailField) emailField->SetTextWithoutNotify("");
  ClearOwnFields();
  // A locked field holds the Client_Admin's own client and must keep it; only a field the person
  // can type in is emptied.
  if (clientField && clientField->IsInteractable()) clientField->SetText("");
  for (const auto& [key, row] : moduleObjects) {
    if (Ref<Toggle> toggle = RowToggleOf(row)) toggle->SetIsOn(false);
  }
  SetCaption("Salvar");
}

// As a static member, the constant has an initialiser that may name the class's non-public
// members, which a constant outside the class could not.
const bool UserForm::kRegistered = reflect::Register<UserForm>("UserForm")
                                       .Base<Component>()
                                       .Field("emailField", &UserForm::emailField)
                                       .Field("clientField", &UserForm::clientField)
                                       .Field("roleDropdown", &UserForm::roleDropdown)
                                       .Field("errorMessage", &UserForm::errorMessage)
                                       .Field("passwordGroup", &UserForm::passwordGroup)
                                       .Field("clientGroup", &UserForm::clientGroup)
                                       .Field("roleGroup", &UserForm::roleGroup)
                                       .Field("moduleParent", &UserForm::moduleParent)
                                       .Field("modulePrefab", &UserForm::modulePrefab)
                                       .Field("saveButton", &UserForm::saveButton)
                                       .Field("mainPanel", &UserForm::mainPanel)
                                       .Field("savingIndicator", &UserForm::savingIndicator)
                                       .Method("SaveUser", &UserForm::SaveUser)
                                       .Method("CheckUserIsNew", &UserForm::CheckUserIsNew)
                                       .Method("ResetFields", &UserForm::ResetFields);

}  // namespace quarvel
