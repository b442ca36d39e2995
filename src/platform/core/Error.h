// Error values shared by every platform module: an error code with a message and an optional
// inner error, and Result<T>, the value-or-error of a synchronous step that can fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/core/Assert.h"

namespace quarvel {

// Which numbering an error's code belongs to. The backend's families number their codes each on
// their own (14 is "user not found" to the authentication service and "unavailable" to the
// document database), so a code means something only with its family.
enum class ErrorFamily {
  General = 0,    // the errc codes below
  Auth = 1,       // the authentication service (sign-in and administration of accounts)
  Documents = 2,  // the document database
  Storage = 3,    // the file storage
};

struct Error {
  int code = 0;
  std::string message;
  std::shared_ptr<const Error> inner;  // what caused this error, when known
  ErrorFamily family = ErrorFamily::General;

  Error() = default;
  Error(int errorCode, std::string text, std::shared_ptr<const Error> cause = nullptr)
      : code(errorCode), message(std::move(text)), inner(std::move(cause)) {}
  bool operator==(const Error& other) const { return code == other.code && message == other.message; }
};

// Codes for failures that do not come from a backend service.
namespace errc {
inline constexpr int kUnknown = -1;
inline constexpr int kException = -2;  // a callback threw; the message is what() of the exception
inline constexpr int kInvalidArgument = -3;
inline constexpr int kNotFound = -4;
inline constexpr int kIo = -5;
inline constexpr int kParse = -6;
inline constexpr int kTerminated = -7;
inline constexpr int kCancelled = -8;  // the caller asked the work to stop
}  // namespace errc

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool Ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return Ok(); }
  // Value() only on success, GetError() only on failure: ask Ok() first.
  [[nodiscard]] const T& Value() const& {
    QUARVEL_ASSERT(Ok(), "Result::Value() on an error");
    return *std::get_if<T>(&state_);
  }
  [[nodiscard]] T& Value() & {
    QUARVEL_ASSERT(Ok(), "Result::Value() on an error");
    return *std::get_if<T>(&state_);
  }
  [[nodiscard]] T&& Value() && {
    QUARVEL_ASSERT(Ok(), "Result::Value() on an error");
    return std::move(*std::get_if<T>(&state_));
  }
  [[nodiscard]] const Error& GetError() const {
    QUARVEL_ASSERT(!Ok(), "Result::GetError() on a success");
    return *std::get_if<Error>(&state_);
  }
  const T* operator->() const { return &Value(); }
  const T& operator*() const { return Value(); }

 private:
  std::variant<T, Error> state_;
};

// For steps that succeed with nothing to return.
struct Unit {
  bool operator==(const Unit&) const = default;
};
using Status = Result<Unit>;
inline Status OkStatus() { return Unit{}; }

}  // namespace quarvel
