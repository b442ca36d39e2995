// The login panel on the main scene's menu object: signs a person in with the e-mail and password
// typed (or, on a company panel, the e-mail and the configured shared password), shows the
// outcome in Portuguese under the fields, owns the remember-me choice and empties itself on
// logout. The menu itself is rebuilt by the session component when it sees the new account.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Account;
class InputField;
class Text;
class Toggle;
struct Error;

class LoginAuth : public Component {
 public:
  Ref<Text> messageBox;
  Ref<InputField> emailInputField;
  Ref<InputField> passwordInputField;
  Ref<Toggle> toggle;
  bool isQuarvel = false;
  Color successColor{0.56f, 0.89f, 0.63f, 1.0f};  // "Logado com sucesso!"; errors keep the authored colour
  std::string quarvelPassword;                    // from the settings, never authored, logged or shown
  static bool dontRememberMe;                     // the last login or toggle change left remember-me off

  void Awake() override;

  void LoginButton();
  void RememberMe();
  void Logout();

 private:
  [[nodiscard]] static std::string DefineLoginErrorMessage(int errorCode);
  void LogMessage(const std::string& message, bool isSuccess = false);
  Routine StartLogin(std::string email, std::string password);
  void HandleLoginErrors(const Error& loginException);
  void LoginUser(const Task<Ref<Account>>& loginTask);
  std::optional<Color> errorColor_;  // the message's authored colour, kept at the first message
  bool signInInFlight_ = false;      // a tap while it is true starts nothing
  std::uint64_t logouts_ = 0;        // a sign-in that ends after one of these is not taken
  static const bool registered_;
};

}  // namespace quarvel
