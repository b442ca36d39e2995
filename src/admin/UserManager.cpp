#include "admin/UserManager.h"

#include "admin/AdminAccess.h"
#include "admin/AdminText.h"
#include "admin/PanelControllerUserEdit.h"
#include "platform/backend/App.h"
#include "platform/core/Log.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "records/UserData.h"
#include "widgets/PopupMessage.h"

namespace quarvel {

// Authenticate has to come before InstantiateModules: it supplies the document store and the
// e-mail whose record decides what the form offers.
void UserManager::Start() {
  Screen::SetOrientation(ScreenOrientation::Portrait);
  if (popupMessage) popupMessage->SetActive(false);
  BindControls();
  Authenticate();
  if (loggedEmail.empty()) {
    // Nobody is signed in: the form stays without rows and options and cannot save.
    Log::Error("nobody is signed in: the user editor is not set up");
    return;
  }
  InstantiateModules(loggedEmail);
  PopulateRoles();
}

// loggedEmail is assigned only when there is an account, so without one it keeps its initial empty
// text, which Start takes as nobody signed in.
void UserManager::Authenticate() {
  Backend backend = Backend::Default();
  auth = backend.auth;
  firestore = backend.documents;
  if (auth) {
    if (Ref<Account> current = auth->CurrentAccount()) loggedEmail = current->Email();
  }
  Log::Info("logged user: {}", loggedEmail);
}

void UserManager::PopulateRoles() {
  if (!roleDropdown) return;
  std::vector<std::string> options;
  for (auto role : {UserRoleEnum::Admin, UserRoleEnum::Client_Admin, UserRoleEnum::Client_User}) {
    options.push_back(EnumExtensions::EnumExtensionMethods::GetDescription(role));
  }
  roleDropdown->ClearOptions();
  roleDropdown->AddOptions(options);
  // A new account starts with the least rights, so one slip does not make an administrator.
  roleDropdown->SetValueWithoutNotify(static_cast<int>(UserRoleEnum::Client_User));
}

std::string UserManager::PasswordText() const { return passwordField ? passwordField->text() : std::string(); }

// Only an Admin's dropdown counts. For any other role the result is Client_User, whatever the
// dropdown shows.
int UserManager::RoleToWrite() const {
  if (ownRole_ != UserRoleEnum::Admin) return static_cast<int>(UserRoleEnum::Client_User);
  return roleDropdown ? roleDropdown->value() : static_cast<int>(UserRoleEnum::Client_User);
}

void UserManager::ClearOwnFields() {
  if (passwordField) passwordField->SetText("");
}

// editedLoaded_ is cleared before the new read starts, so a record opened earlier can't pass for
// this one. The e-mail becomes read-only because it is the id of the record being edited, and the
// password is hidden because edit mode makes no account.
void UserManager::EditUser(const std::string& value) {
  isEditMode = true;
  editedLoaded_ = false;
  if (emailField) {
    emailField->SetTextWithoutNotify(value);
    emailField->readOnly = true;
  }
  if (passwordGroup) passwordGroup->SetActive(false);
  RetrieveUserData(value);
}

void UserManager::RetrieveUserData(const std::string& value) {
  if (!firestore) return;
  // A listed id is edited as it is stored.
  docref = DocumentReference(firestore, ResourcePath({"user_sheets", value}));
  (void)docref.Get().ContinueWithOnMainThread([self = Ref(this), value](const Task<DocumentSnapshot>& read) {
    if (!self) return;
    if (read.IsCanceled() || read.IsFaulted()) {
      Log::Error("the record of {} could not be read: {}", value,
                 read.IsFaulted() ? read.GetError().message : "cancelled");
      return;
    }
    const DocumentSnapshot& document = read.Result();
    if (!document.Exists()) {
      self->isNewUser = true;
      self->SetCaption("Salvar");
      return;
    }
    self->isNewUser = false;
    Result<UserData> record = UserData::FromDocument(document);
    Result<UserRoleEnum> role = record.Ok() ? record.Value().role() : Result<UserRoleEnum>(record.GetError());
    const std::optional<std::string> client = record.Ok() ? record.Value().client() : std::nullopt;
    if (!role.Ok() || !client) {
      Log::Error("the record of {} has no readable info.client and info.role", value);
      return;
    }
    const int r = static_cast<int>(role.Value());
    if (r != static_cast<int>(UserRoleEnum::Admin) && value == self->loggedEmail) {
      self->ShowPopup("Não é possível editar suas próprias permissões!", PopupTone::Failure);
      self->ResetFields();
      return;
    }
    if (r < 0 || r > 2) {
      Log::Error("the record of {} has the role {}, which the form cannot show", value, r);
      return;
    }
    if (self->formLoaded_ && self->ownRole_ == UserRoleEnum::Client_Admin &&
        (role.Value() != UserRoleEnum::Client_User || admin::RemoveWhiteSpace(*client) != self->ownClient_)) {
      Log::Error("the record of {} is not a Client_User of {}", value, self->ownClient_);
      return;
    }
    if (self->clientField && self->clientField->IsInteractable()) self->clientField->SetTextWithoutNotify(*client);
    if (self->roleDropdown && self->roleDropdown->IsInteractable()) self->roleDropdown->SetValueWithoutNotify(r);
    const auto& modules = record.Value().modules;
    for (const auto& [key, row] : self->moduleObjects) {
      auto found = modules.find(key);
      self->SetRowToggle(row, found == modules.end() || found->second, true);
    }
    self->SetCaption("Atualizar");
    self->editedLoaded_ = true;
  });
}

std::shared_ptr<AdminAuth> UserManager::GetAdminAuth() { return AdminAccess::GetAdminAuth(); }

// In edit mode the account exists already, so only the record is written. Otherwise the e-mail is
// trimmed but the password is passed exactly as typed.
void UserManager::CreateUser() {
  if (isEditMode) {
    UpdateUserData();
    return;
  }
  CreateAccount(admin::Trim(emailField ? emailField->text() : std::string()), PasswordText(), {});
}

void UserManager::AfterRecordSet() {
  SaveSucceeded();
  ResetFields();
  if (panelController) panelController->ReloadSceneOnTime(2.0f);
  ShowPopup("Usuário cadastrado com sucesso!", PopupTone::Success);
}

void UserManager::DeleteUser(const std::string& email) {
  // Until the form is loaded, ownRole_ and ownClient_ hold just their defaults, and DeleteAuth
  // decides by them.
  if (!formLoaded_) {
    Log::Error("the form is not loaded: {} is not deleted", email);
    return;
  }
  lastDeletion_ = DeleteAuth(email);
  AdminAccess::Track(lastDeletion_);
}

// Looks up the account, deletes it, then deletes the record. The handled failures are logged and
// end the chain with a finished task, so a caller can't tell from the task whether anything was
// deleted.
Task<void> UserManager::DeleteAuth(const std::string& email) {
  std::shared_ptr<AdminAuth> admin = GetAdminAuth();
  if (!admin || !firestore) {
    Log::Error("GetUser error: the administrative interface is not available");
    return Task<void>::Done();
  }
  std::shared_ptr<DocumentStore> store = firestore;
  // Everything the chain needs is held by value: it goes on after the scene was left, on the
  // backend's threads, and only logs and starts the next step.
  auto deleteAccount = [admin, store, email]() -> Task<void> {
    return admin->GetUserByEmail(email).ContinueWith([admin, store, email](const Task<UserRecord>& lookup) {
      const UserRecord* found = FoundAccount(lookup);
      // Without an account the chain stops here, and the record stays too.
      if (found == nullptr) return Task<void>::Done();
      const std::string uid = found->uid;
      return admin->DeleteUser(uid).ContinueWith([store, email](const Task<void>& deleted) {
        if (deleted.IsCanceled()) {
          Log::Error("Delete canceled.");
          return Task<void>::Done();
        }
        if (deleted.IsFaulted()) {
          Log::Error("Delete error: {}", deleted.GetError().message);
          return Task<void>::Done();
        }
        Log::Info("User deleted successfully.");
        // Reached only once the account is gone; a cancelled or failed deletion keeps the record.
        return DeleteDocument(store, email);
      });
    });
  };
  if (ownRole_ == UserRoleEnum::Admin) return deleteAccount();
  // A Client_Admin deletes only the Client_Users of its own client.
  const std::string client = ownClient_;
  return DocumentReference(store, ResourcePath({"user_sheets", email}))
      .Get()
      .ContinueWith([deleteAccount, client, email](const Task<DocumentSnapshot>& read) {
        if (!read.IsCompletedSuccessfully()) {
          Log::Error("the record of {} could not be read: nothing is deleted", email);
          return Task<void>::Done();
        }
        Result<UserData> record = UserData::FromDocument(read.Result());
        // A record without a client never matches: an empty optional is unequal to any string,
        // even an empty one.
        const bool ownUser = record.Ok() && record.Value().role().Ok() &&
                             record.Value().role().Value() == UserRoleEnum::Client_User &&
                             record.Value().client() == client;
        if (!ownUser) {
          Log::Error("{} is not a Client_User of {}: nothing is deleted", email, client);
          return Task<void>::Done();
        }
        return deleteAccount();
      });
}

// Static, so that the chain can call it without the form.
Task<void> UserManager::DeleteDocument(std::shared_ptr<DocumentStore> store, const std::string& documentPath) {
  return DocumentReference(store, ResourcePath({"user_sheets", documentPath}))
      .Delete()
      .ContinueWith([documentPath](const Task<void>& deleted) {
        if (deleted.IsCanceled()) {
          Log::Error("Exclusão do documento cancelada.");
        } else if (deleted.IsFaulted()) {
          Log::Error("Erro ao excluir documento {}: {}", documentPath, deleted.GetError().message);
        } else {
          Log::Info("Documento {} excluído com sucesso.", documentPath);
        }
      });
}

namespace {
const bool kRegistered = reflect::Register<UserManager>("UserManager")
                             .Base<UserForm>()
                             .Field("passwordField", &UserManager::passwordField)
                             .Method("EditUser", &UserManager::EditUser)
                             .Method("DeleteUser", &UserManager::DeleteUser);
}  // namespace

}  // namespace quarvel
