/*
 * Maps authentication error codes to fixed English sentences for use as error text.
 */
#include "platform/backend/BackendError.h"

namespace quarvel {

// Returns string literals, so the pointer stays valid for the whole run and the caller must not
// free it.
const char* AuthErrorMessage(AuthError error) {
  switch (error) {
    case AuthError::InvalidEmail:
      return "The email address is badly formatted.";
    case AuthError::WrongPassword:
      return "The password is invalid or the user does not have a password.";
    case AuthError::TooManyRequests:
      return "We have blocked all requests from this device due to unusual activity. Try again later.";
    case AuthError::UserNotFound:
      return "There is no user record corresponding to this identifier. The user may have been deleted.";
    case AuthError::NetworkRequestFailed:
      return "A network error (such as timeout, interrupted connection or unreachable host) has occurred.";
    case AuthError::MissingEmail:
      return "An email address must be provided.";
    case AuthError::MissingPassword:
      return "A password must be provided.";
    case AuthError::EmailAlreadyInUse:
      return "The email address is already in use by another account.";
    case AuthError::WeakPassword:
      return "The given password is invalid. Password should be at least 6 characters";
    case AuthError::UserDisabled:
      return "The user account has been disabled by an administrator.";
    // None, Failure, InvalidCredential, OperationNotAllowed, NoSignedInUser and
    // AdminRestrictedOperation all end here, as does a number outside the enum. A new code gets
    // this text until it has a case of its own.
    default:
      return "An internal error has occurred.";
  }
}

}  // namespace quarvel
