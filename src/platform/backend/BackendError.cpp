/*
 * Maps backend error codes to English text, to advice for the caller and to a family name for
 * logs. Every function here is a pure lookup with no shared state. Advice and the network test
 * depend on family and code together, since the same number means different things in different
 * families. The strings returned are literals, so callers neither free them nor worry about their
 * lifetime.
 */
#include "platform/backend/BackendError.h"

namespace quarvel {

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
    // Codes without a text of their own, such as InvalidCredential or NoSignedInUser, share this
    // general sentence, so the text alone cannot tell them apart.
    default:
      return "An internal error has occurred.";
  }
}

// Chooses the family first, then the code within it. Code 14 shows why: in the auth family it is
// UserNotFound and gives AskTheUser, in the documents family it is Unavailable and gives Retry.
ErrorAdvice Advise(const Error& error) {
  switch (error.family) {
    case ErrorFamily::Auth:
      // AuthError has int as its fixed underlying type, so casting a number that no enumerator
      // names is well defined and lands in the default branch.
      switch (static_cast<AuthError>(error.code)) {
        case AuthError::NetworkRequestFailed:
        case AuthError::TooManyRequests:
          return ErrorAdvice::Retry;
        case AuthError::InvalidEmail:
        case AuthError::MissingEmail:
        case AuthError::MissingPassword:
        case AuthError::WrongPassword:
        case AuthError::WeakPassword:
        case AuthError::UserNotFound:
        case AuthError::EmailAlreadyInUse:
        case AuthError::UserDisabled:
        case AuthError::InvalidCredential:
          return ErrorAdvice::AskTheUser;
        default:
          return ErrorAdvice::GiveUp;
      }
    case ErrorFamily::Documents:
      switch (static_cast<DocumentError>(error.code)) {
        case DocumentError::Unavailable:
        case DocumentError::Aborted:
          return ErrorAdvice::Retry;
        case DocumentError::PermissionDenied:
        case DocumentError::Unauthenticated:
          return ErrorAdvice::AskTheUser;
        case DocumentError::Cancelled:
          return ErrorAdvice::Nothing;
        default:
          return ErrorAdvice::GiveUp;
      }
    // No storage code leads to Retry; Unknown falls through to GiveUp with the rest.
    case ErrorFamily::Storage:
      switch (static_cast<StorageError>(error.code)) {
        case StorageError::Unauthenticated:
        case StorageError::Unauthorized:
          return ErrorAdvice::AskTheUser;
        case StorageError::Cancelled:
          return ErrorAdvice::Nothing;
        default:
          return ErrorAdvice::GiveUp;
      }
    case ErrorFamily::General:
      break;
  }
  return ErrorAdvice::GiveUp;
}

// Narrower than the Retry advice: TooManyRequests and Aborted may be retried but do not count as
// network failures. Storage and general errors yield false whatever their code.
bool IsNetworkFailure(const Error& error) {
  return (error.family == ErrorFamily::Auth && error.code == static_cast<int>(AuthError::NetworkRequestFailed)) ||
         (error.family == ErrorFamily::Documents && error.code == static_cast<int>(DocumentError::Unavailable));
}

const char* ErrorFamilyName(ErrorFamily family) {
  switch (family) {
    case ErrorFamily::Auth:
      return "auth";
    case ErrorFamily::Documents:
      return "documents";
    case ErrorFamily::Storage:
      return "storage";
    case ErrorFamily::General:
      break;
  }
  return "general";
}

}  // namespace quarvel
