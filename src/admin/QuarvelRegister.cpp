/*
 * Runs the kiosk from its own sign-in to the return to the first scene. Start copies the settings,
 * binds the controls and signs in; the completion posts to the main thread, where
 * InstantiateModules builds the form. A save in the base class then calls CreateUser and, once the
 * record is written, AfterRecordSet, which queues the notice and schedules the scene change.
 * Logout closes the kiosk and deletes the temporary account. The sign-in may end before or after
 * that, so both sides settle who deletes it through the shared SignIn state and its mutex.
 */
#include "admin/QuarvelRegister.h"

#include "admin/AdminAccess.h"
#include "admin/AdminText.h"
#include "admin/MailOutbox.h"
#include "admin/PanelControllerUserEdit.h"
#include "platform/backend/App.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Dispatcher.h"
#include "platform/core/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/engine/Screen.h"
#include "platform/mail/Smtp.h"
#include "platform/reflect/Register.h"
#include "platform/ui/InputField.h"
#include "widgets/PopupMessage.h"

namespace quarvel {

namespace {

// Deletes an anonymous account whose kiosk is gone. Off the main thread: logs and starts work.
void DeleteLateAccount(const std::shared_ptr<AuthService>& auth, const std::string& uid) {
  Log::Warning("the kiosk closed before its sign-in ended: the temporary account is deleted");
  if (auth) {
    // Signs out only while the session still belongs to this account: another kiosk may have
    // signed in on the same service since, and its session must stay.
    Ref<Account> current = auth->CurrentAccount();
    if (current && current->Uid() == uid) (void)auth->SignOut();
  }
  DeleteAccountInBackground(AdminAccess::GetAdminAuth(), uid);
}

}  // namespace

std::shared_ptr<AdminAuth> QuarvelRegister::GetAdminAuth() { return AdminAccess::GetAdminAuth(); }

void QuarvelRegister::Start() {
  Screen::SetOrientation(ScreenOrientation::Portrait);
  if (popupMessage) popupMessage->SetActive(false);
  // InputFields is virtual, so the name field gets its listeners here too.
  BindControls();
  Backend backend = Backend::Default();
  auth = backend.auth;
  firestore = backend.documents;
  const Settings& settings = CurrentSettings::Get();
  quarvelEmail = settings.kiosk.email;
  quarvelPassword = settings.companyPassword;
  quarvelClient = settings.kiosk.client;
  quarvelRole = settings.kiosk.role;
  // Set before CustomLogin, since the posted handover reaches the kiosk only through this
  // reference.
  signIn_->kiosk = Ref(this);
  (void)MailOutbox::Open();  // notices an earlier run left unsent go out from now on
  if (quarvelRole != static_cast<int>(UserRoleEnum::Client_User)) {
    // The kiosk registers Client_Users only; any other role would let anybody make managers.
    Log::Error("kiosk.role {} is not allowed: the kiosk registers Client_Users (2) only", quarvelRole);
    // Returning before the sign-in also keeps the form unloaded: InstantiateModules never runs, so
    // BeginSave refuses any save.
    if (mainPanel) mainPanel->SetActive(false);
    return;
  }
  CustomLogin();
}

void QuarvelRegister::CustomLogin() {
  loggedEmail = quarvelEmail;
  if (!auth) {
    Log::Error("Login failed.");
    return;
  }
  std::shared_ptr<SignIn> state = signIn_;
  const std::string recordEmail = quarvelEmail;
  // Hands the signed-in kiosk over to the main thread, which builds the rows if it is still there.
  auto handOver = [state, recordEmail](const std::string& uid) {
    // The kiosk reference is touched only on the main thread, hence the post. Logout, which writes
    // `closed`, runs there too, so this read of it needs no lock.
    MainThreadDispatcher::Post([state, recordEmail, uid] {
      Ref<QuarvelRegister> kiosk = state->kiosk;
      if (!kiosk || state->closed) return;
      kiosk->userId = uid;
      kiosk->InstantiateModules(recordEmail);
    });
  };
  if (isAnonymousLogin) {
    // The completion captures the service and the shared state but not the kiosk, which may be
    // gone by the time it runs.
    std::shared_ptr<AuthService> service = auth;
    (void)auth->SignInAnonymously().ContinueWith([state, service, handOver](const Task<Ref<Account>>& signIn) {
      if (signIn.IsCanceled()) {
        Log::Error("SignInAnonymouslyAsync was canceled.");
        return;
      }
      if (signIn.IsFaulted()) {
        Log::Error("SignInAnonymouslyAsync encountered an error: {}", signIn.GetError().message);
        return;
      }
      const Ref<Account>& account = signIn.Result();
      if (account.IsNone()) return;
      const std::string uid = account->Uid();
      Log::Info("User signed in successfully: {} ({})", account->DisplayName(), uid);
      bool closed = false;
      {
        // Testing `closed` and storing the uid under one lock leaves exactly one side to delete
        // the account. If Logout came first, `closed` is true and this completion deletes it; if
        // the uid was stored first, Logout finds it and does so.
        std::lock_guard lock(state->mutex);
        closed = state->closed;
        if (!closed) state->uid = uid;
      }
      if (closed) {
        DeleteLateAccount(service, uid);
        return;
      }
      handOver(uid);
    });
    return;
  }
  (void)auth->SignInWithEmailAndPassword(quarvelEmail, quarvelPassword)
      .ContinueWith([handOver](const Task<Ref<Account>>& signIn) {
        if (!signIn.IsCompletedSuccessfully()) {
          Log::Error("Login failed.");
          return;
        }
        Log::Info("Login successful.");
        // The empty uid leaves userId empty, and nothing is stored in the shared state: the kiosk
        // account is not a temporary one.
        handOver({});
      });
}

// The toggles only show the modules: ModuleAllowed ignores them, so a module with a row is written
// as allowed and one without a row as not allowed.
void QuarvelRegister::OnFormLoaded() {
  // The person registers with the kiosk's modules, all of them, and cannot change them.
  for (const auto& [key, row] : moduleObjects) SetRowToggle(row, true, false);
}

// The base class calls this once the fields are valid. The e-mail is trimmed as it was for the
// check, so the account and the checked record share one address.
void QuarvelRegister::CreateUser() {
  const std::string email = admin::Trim(emailField ? emailField->text() : std::string());
  CreateAccount(email, quarvelPassword, nameField ? nameField->text() : std::string());
}

void QuarvelRegister::AfterRecordSet() {
  SaveSucceeded();
  ResetFields();
  // The address is taken from the record's id because ResetFields has just emptied the e-mail
  // field.
  SendNotice(nameField ? nameField->text() : std::string(), docref.Id());
  // Long enough to read what happens next; the popup's two seconds are not.
  if (closingMessage) closingMessage->SetActive(true);
  LoadMenuOnTime(closingMessage ? closingSeconds : 2.0f);
  ShowPopup("Usuário cadastrado com sucesso!", PopupTone::Success);
}

void QuarvelRegister::SendNotice(const std::string& name, const std::string& email) {
  // The third member, the Message-ID, is left empty here.
  MailMessage message{"Novo usuário cadastrado", admin::RegistrationNoticeBody(name, email), {}};
  // Kept in the outbox until it is sent: neither a server that is down nor the scene change or
  // the app's end that follows loses it.
  if (std::shared_ptr<MailOutbox> outbox = MailOutbox::Open()) {
    (void)outbox->Enqueue(std::move(message));
    // Returns so that the notice goes one way only; the direct send below is for a run without an
    // outbox, and its failure is merely logged.
    return;
  }
  (void)Smtp::SendAsync(CurrentSettings::Get().smtp, std::move(message), [](const Status& sent) {
    if (!sent.Ok()) Log::Error("Email error: {}", sent.GetError().message);
  });
}

void QuarvelRegister::LoadScene() { (void)SceneManager::LoadScene(0); }

void QuarvelRegister::LoadMenuOnTime(float time) { Invoke("LoadScene", time); }

void QuarvelRegister::OnDisable() { Logout(); }

void QuarvelRegister::OnApplicationQuit() { Logout(); }

void QuarvelRegister::Logout() {
  if (auth && auth->CurrentAccount()) {
    (void)auth->SignOut();
    Log::Info("Logged out successfully.");
  } else {
    Log::Info("No user is currently logged in.");
  }
  // Moves the uid out under the lock. Disabling and quitting may both call Logout, and the second
  // call then finds no uid and cannot delete the account twice.
  std::string id;
  {
    std::lock_guard lock(signIn_->mutex);
    signIn_->closed = true;
    signIn_->kiosk = nullptr;
    id = signIn_->uid;
    signIn_->uid.clear();
  }
  if (!isAnonymousLogin) return;  // the kiosk account is never deleted
  // A first call with no uid still goes to DeleteUser, which logs that there is no account; a
  // repeated call with no uid is skipped. With uid "u1", the first call deletes it and the second
  // does nothing.
  if (!loggedOut_ || !id.empty()) DeleteUser(id);
  loggedOut_ = true;
  userId.clear();
}

// Looks the account up before deleting it, so that a uid of a registered person is refused. The
// lambdas hold `admin`, which keeps the interface alive until the last step.
void QuarvelRegister::DeleteUser(const std::string& id) {
  if (id.empty()) {
    Log::Error("GetUser error: the kiosk holds no temporary account");
    return;
  }
  std::shared_ptr<AdminAuth> admin = GetAdminAuth();
  if (!admin) {
    Log::Error("GetUser error: the administrative interface is not available");
    return;
  }
  Task<void> chain = admin->GetUser(id).ContinueWith([admin](const Task<UserRecord>& lookup) {
    const UserRecord* found = FoundAccount(lookup);
    if (found == nullptr) return Task<void>::Done();
    const UserRecord& user = *found;
    if (!user.isAnonymous) {
      Log::Error("account {} is not anonymous: the kiosk does not delete it", user.uid);
      return Task<void>::Done();
    }
    // Returning the inner task makes the chain end after the deletion rather than after the
    // lookup.
    return admin->DeleteUser(user.uid).ContinueWith([](const Task<void>& deleted) {
      if (deleted.IsCanceled()) {
        Log::Error("Delete canceled.");
      } else if (deleted.IsFaulted()) {
        Log::Error("Delete error: {}", deleted.GetError().message);
      } else {
        Log::Info("User deleted successfully.");
      }
    });
  });
  // Hands over the whole chain, since the kiosk itself keeps no reference to it.
  AdminAccess::Track(std::move(chain));
}

namespace {
const bool kRegistered = reflect::Register<QuarvelRegister>("QuarvelRegister")
                             .Base<UserForm>()
                             .Field("isAnonymousLogin", &QuarvelRegister::isAnonymousLogin)
                             .Field("nameField", &QuarvelRegister::nameField)
                             .Field("closingMessage", &QuarvelRegister::closingMessage)
                             .Field("closingSeconds", &QuarvelRegister::closingSeconds)
                             .Method("LoadScene", &QuarvelRegister::LoadScene)
                             .Method("LoadMenuOnTime", &QuarvelRegister::LoadMenuOnTime);
}  // namespace

}  // namespace quarvel
