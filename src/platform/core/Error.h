// Error values shared by every platform module: an error code with a message and an optional
// inner error, and Result<T>, the value-or-error of a synchronous step that can fail.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quarvel {

struct Error {
  int code = 0;
  std::string message;
  std::shared_ptr<const Error> inner;  // what caused this error, when known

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
  [[nodiscard]] const T& Value() const& { return std::get<T>(state_); }
  [[nodiscard]] T& Value() & { return std::get<T>(state_); }
  [[nodiscard]] T&& Value() && { return std::get<T>(std::move(state_)); }
  [[nodiscard]] const Error& GetError() const { return std::get<Error>(state_); }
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
