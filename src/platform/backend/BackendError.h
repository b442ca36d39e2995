// The error codes backend calls fault with, one family each: auth and admin calls use the
// authentication service's numbered codes, document calls the database's canonical codes, storage
// calls the file storage's codes. The families' numbers overlap, so a BackendError (an Error built
// from one of them) carries its family, and Advise() reads code and family together.
//
// What a caller does per code (Advise() gives the same answer):
//   retry (later, or at once when a person asks again): AuthError NetworkRequestFailed,
//     TooManyRequests (after a wait); DocumentError Unavailable, Aborted (a conflicting write).
//   ask the person (their input or their account is the cause, say so on screen): AuthError
//     InvalidEmail, MissingEmail, MissingPassword, WrongPassword, WeakPassword, UserNotFound,
//     EmailAlreadyInUse, UserDisabled, InvalidCredential; DocumentError PermissionDenied,
//     Unauthenticated; StorageError Unauthenticated, Unauthorized.
//   give up (log it; no retry makes it pass): every other code, among them DocumentError NotFound
//     (a missing document read with Get is no error: it arrives as a snapshot that does not
//     exist), AlreadyExists, InvalidArgument, FailedPrecondition, DataLoss, Internal, Unknown;
//     StorageError ObjectNotFound, BucketNotFound, Unknown (also a file storage that cannot be
//     reached); AuthError Failure, OperationNotAllowed, AdminRestrictedOperation, NoSignedInUser.
//   A cancelled call (DocumentError Cancelled, StorageError Cancelled) shows nothing.
#pragma once

#include <string>

#include "platform/core/Error.h"

namespace quarvel {

enum class AuthError : int {
  None = 0,
  Failure = 1,
  InvalidCredential = 4,
  UserDisabled = 5,
  OperationNotAllowed = 7,
  EmailAlreadyInUse = 8,
  InvalidEmail = 11,
  WrongPassword = 12,
  TooManyRequests = 13,
  UserNotFound = 14,
  InvalidUserToken = 17,  // the ID token is not one the service made
  UserTokenExpired = 18,  // the ID token ran out, or the sign-in is too old for the call
  NetworkRequestFailed = 19,
  InvalidApiKey = 20,
  AppNotAuthorized = 21,  // the project's key refuses calls from this client
  WeakPassword = 23,
  NoSignedInUser = 24,
  MissingEmail = 37,
  MissingPassword = 38,
  AdminRestrictedOperation = 73,
};

enum class DocumentError : int {
  Ok = 0,
  Cancelled = 1,
  Unknown = 2,
  InvalidArgument = 3,
  NotFound = 5,
  AlreadyExists = 6,
  PermissionDenied = 7,
  FailedPrecondition = 9,
  Aborted = 10,
  Internal = 13,
  Unavailable = 14,
  DataLoss = 15,
  Unauthenticated = 16,
};

enum class StorageError : int {
  None = 0,
  Unknown = 1,
  ObjectNotFound = 2,
  BucketNotFound = 3,
  Unauthenticated = 6,
  Unauthorized = 7,
  Cancelled = 11,
};

struct BackendError : Error {
  BackendError(AuthError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {
    family = ErrorFamily::Auth;
  }
  BackendError(DocumentError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {
    family = ErrorFamily::Documents;
  }
  BackendError(StorageError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {
    family = ErrorFamily::Storage;
  }
};

enum class ErrorAdvice {
  Retry = 0,       // a passing condition (the network, a busy service): the same call may succeed later
  AskTheUser = 1,  // the person's input or account: tell them, let them change it
  GiveUp = 2,      // a fault a retry will not mend: log it and stop the operation
  Nothing = 3,     // cancelled: show nothing
};

// What a caller should do about `error`, by its family and code (the table above). Errors of the
// general family (errc) are given up on.
[[nodiscard]] ErrorAdvice Advise(const Error& error);
// True for the codes that say the network or the service could not be reached.
[[nodiscard]] bool IsNetworkFailure(const Error& error);
// "auth", "documents", "storage" or "general", for log lines.
[[nodiscard]] const char* ErrorFamilyName(ErrorFamily family);

// The service's default English text for an auth code ("The email address is badly formatted.").
[[nodiscard]] const char* AuthErrorMessage(AuthError error);

}  // namespace quarvel
