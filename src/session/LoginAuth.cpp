/*
 * Takes what was typed on the panel through one sign-in and shows its outcome. LoginButton reads
 * the fields and starts StartLogin, which either refuses at once or awaits the service, and then
 * ends in HandleLoginErrors or LoginUser; both report through LogMessage. Two members guard the
 * wait: signInInFlight_ holds back a second tap until the routine ends, and logouts_ tells the
 * resumed routine that a logout came in between.
 */
#include "session/LoginAuth.h"

#include <string_view>

#include "platform/backend/App.h"
#include "platform/backend/Auth.h"
#include "platform/backend/BackendError.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/engine/FrameSystems.h"
#include "platform/reflect/Register.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "session/FirebaseAuthenticator.h"

namespace quarvel {

bool LoginAuth::dontRememberMe = false;

namespace {
const bool kResetRegistered = [] {
  // The choice is static and outlives the panel, so a new run of the engine has to put it back by
  // hand.
  FrameSystems::RegisterReset("session.login", [] { LoginAuth::dontRememberMe = false; });
  return true;
}();
}  // namespace

namespace {

// Strips blanks at both ends and keeps those inside: for " a b\n" first is 1 and last is 3, so
// three characters, "a b", remain. Text of blanks alone gives an empty string.
std::string TrimBlanks(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

// The error with the errors that caused it, outermost first.
std::string FullText(const Error& error) {
  std::string text = error.message + " (code " + std::to_string(error.code) + ")";
  for (const Error* inner = error.inner.get(); inner != nullptr; inner = inner->inner.get()) {
    text += " ---> " + inner->message + " (code " + std::to_string(inner->code) + ")";
  }
  return text;
}

// The result refers into the chain of the error passed in, so it is valid only while that error
// lives. An error with no inner one is returned itself.
const Error& Innermost(const Error& error) {
  const Error* innermost = &error;
  while (innermost->inner) innermost = innermost->inner.get();
  return *innermost;
}

}  // namespace

void LoginAuth::Awake() {
  if (messageBox) messageBox->SetEnabled(false);
  // Filled on every panel, but LoginButton uses it only when isQuarvel is set.
  quarvelPassword = CurrentSettings::Get().companyPassword;
  // Enter in either field signs in, as the button does.
  for (const Ref<InputField>& field : {emailInputField, passwordInputField}) {
    if (!field) continue;
    field->onSubmit.AddListener([self = Ref(this)](const std::string&) {
      if (self) self->LoginButton();
    });
  }
}

void LoginAuth::LogMessage(const std::string& message, bool isSuccess) {
  if (!messageBox) return;
  // Must run before the colour is overwritten below: taken after a success, it would keep the
  // success colour for later errors.
  if (!errorColor_) errorColor_ = messageBox->color;
  messageBox->color = isSuccess ? successColor : *errorColor_;
  messageBox->SetEnabled(true);
  messageBox->text = message;
}

void LoginAuth::LoginButton() {
  // A second tap while the first sign-in runs would sign in again and load the record again.
  if (signInInFlight_) {
    Log::Info("sign-in already in progress");
    return;
  }
  // A panel without a toggle counts as remembering.
  dontRememberMe = toggle && !toggle->isOn();
  const std::string email = emailInputField ? TrimBlanks(emailInputField->text()) : std::string();
  std::string password;
  // On a company panel, anything in the password field is ignored.
  if (isQuarvel) {
    password = quarvelPassword;
  } else if (passwordInputField) {
    password = passwordInputField->text();  // exactly as typed
  }
  // Set before the routine starts: StartLogin clears the flag on its early exits, and setting it
  // after such an exit would leave it true and block later taps.
  signInInFlight_ = true;
  StartCoroutine(StartLogin(email, std::move(password)));
}

// Both texts are taken by value because the routine outlives the call that starts it; references
// to LoginButton's locals would dangle after the first suspension. Each way out clears
// signInInFlight_.
Routine LoginAuth::StartLogin(std::string email, std::string password) {
  Ref<FirebaseAuthenticator> session = FirebaseAuthenticator::instance;
  if (session.IsNone() || !session->auth) {
    Log::Warning("failed to login task with no authentication service");
    LogMessage(DefineLoginErrorMessage(static_cast<int>(AuthError::NetworkRequestFailed)));
    signInInFlight_ = false;
    co_return;
  }
  // The shared default account signs every device in at start-up. A password typed for it here
  // that is not its configured one is refused on the spot, without asking the service: failed
  // attempts from the panel never reach the service's lock-out, which stays for every other
  // account.
  const Settings::Account& shared = CurrentSettings::Get().defaultAccount;
  // An empty password skips this check and goes on to the service, as does every sign-in when no
  // shared account is configured.
  if (!shared.email.empty() && !password.empty() && AccountEmail(email) == AccountEmail(shared.email) &&
      password != shared.password) {
    signInInFlight_ = false;
    // Built as an ordinary backend error, so the log and the text shown come from the same path as
    // a refusal by the service.
    HandleLoginErrors(BackendError(AuthError::WrongPassword, AuthErrorMessage(AuthError::WrongPassword)));
    co_return;
  }
  // Compared again after the wait. A count, unlike a flag, needs no clearing: a logout during the
  // wait turns 3 into 4, and the next sign-in simply starts from 4.
  const std::uint64_t logoutsBefore = logouts_;
  Task<Ref<Account>> signIn = session->auth->SignInWithEmailAndPassword(std::move(email), std::move(password));
  // Resumes through the main-thread queue, after the signed-in-account-changed handler that the
  // service raised before it ended the sign-in.
  co_await signIn;
  // Cleared before the logout check, so a sign-in that is dropped there still lets the next tap
  // through.
  signInInFlight_ = false;
  if (logouts_ != logoutsBefore) {
    // The person logged out while it ran: the account it signed in is signed out again.
    Log::Info("sign-in ended after a logout; not used");
    // Signs out only when the service's current account is the one this sign-in brought; another
    // account that has taken its place stays. A sign-in that failed after a logout shows no
    // message.
    if (signIn.IsCompletedSuccessfully() && !signIn.Result().IsNone() && session->auth) {
      const Ref<Account> current = session->auth->CurrentAccount();
      if (!current.IsNone() && current->Uid() == signIn.Result()->Uid()) (void)session->auth->SignOut();
    }
    co_return;
  }
  if (signIn.IsFaulted()) {
    HandleLoginErrors(signIn.GetError());
  } else if (signIn.IsCanceled()) {
    Log::Warning("failed to login task with a cancelled sign-in");
  } else {
    LoginUser(signIn);
  }
}

// The log gets the whole chain, while the message is chosen by the innermost code alone. A general
// error wrapped around WrongPassword therefore still shows the text for a wrong password.
void LoginAuth::HandleLoginErrors(const Error& loginException) {
  Log::Warning("failed to login task with {}", FullText(loginException));
  LogMessage(DefineLoginErrorMessage(Innermost(loginException).code));
}

// A malformed e-mail and a wrong password share one text. A code with no case of its own gets the
// general text, so there is always something to show.
std::string LoginAuth::DefineLoginErrorMessage(int errorCode) {
  switch (static_cast<AuthError>(errorCode)) {
    case AuthError::InvalidEmail:
    case AuthError::WrongPassword:
      return "E-mail e/ou senha não conferem";
    case AuthError::UserNotFound:
      return "Conta não existe";
    case AuthError::NetworkRequestFailed:
      return "Verifique a conexão de internet";
    case AuthError::MissingEmail:
      return "E-mail não preenchido";
    case AuthError::MissingPassword:
      return "Senha não preenchida";
    default:
      return "Erro não especificado";
  }
}

// Reads the result unchecked, so the task must have completed successfully; StartLogin rules out
// the faulted and cancelled cases first.
void LoginAuth::LoginUser(const Task<Ref<Account>>& loginTask) {
  const Ref<Account>& account = loginTask.Result();
  Ref<FirebaseAuthenticator> session = FirebaseAuthenticator::instance;
  if (!session.IsNone()) session->AdoptSignedInAccount(account);
  if (!account.IsNone()) Log::Info("User Signed in successfully: {} {}", account->DisplayName(), account->Email());
  LogMessage("Logado com sucesso!", true);
}

// Applies the same rule as LoginButton, so a change of the toggle counts without a login.
void LoginAuth::RememberMe() { dontRememberMe = toggle && !toggle->isOn(); }

// The count goes up before the sign-out, so a StartLogin still waiting finds it changed when it
// resumes and does not use its account.
void LoginAuth::Logout() {
  ++logouts_;
  if (auto auth = Backend::Default().auth) (void)auth->SignOut();
  if (toggle) toggle->SetIsOn(false);
  if (emailInputField) emailInputField->SetText("");
  if (passwordInputField) passwordInputField->SetText("");
  if (messageBox) messageBox->text.clear();
}

// quarvelPassword is left out of the registered fields because Awake fills it from the settings.
const bool LoginAuth::registered_ = reflect::Register<LoginAuth>("LoginAuth")
                                        .Base<Component>()
                                        .Field("messageBox", &LoginAuth::messageBox)
                                        .Field("successColor", &LoginAuth::successColor)
                                        .Field("emailInputField", &LoginAuth::emailInputField)
                                        .Field("passwordInputField", &LoginAuth::passwordInputField)
                                        .Field("toggle", &LoginAuth::toggle)
                                        .Field("isQuarvel", &LoginAuth::isQuarvel)
                                        .Method("LoginButton", &LoginAuth::LoginButton)
                                        .Method("RememberMe", &LoginAuth::RememberMe)
                                        .Method("Logout", &LoginAuth::Logout);

}  // namespace quarvel
