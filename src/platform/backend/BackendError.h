// The error codes backend calls fault with. Auth and admin calls use the authentication
// service's numbered codes; document calls the database's canonical codes; storage calls the
// file storage's codes. A BackendError is an Error (code and message) built from one of them.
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
  BackendError(AuthError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {}
  BackendError(DocumentError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {}
  BackendError(StorageError error, std::string text) : Error(static_cast<int>(error), std::move(text)) {}
};

// The service's default English text for an auth code ("The email address is badly formatted.").
[[nodiscard]] const char* AuthErrorMessage(AuthError error);

}  // namespace quarvel
