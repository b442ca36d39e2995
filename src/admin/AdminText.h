// Scene-free rules of the user forms: trimming and whitespace removal on code points, the
// e-mail, password and form checks, and the text of the registration notice. Plain functions
// on values; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel::admin {

// Whether `c` is white space: the ASCII blanks and the Unicode space separators, line and
// paragraph separators, NEL and the no-break spaces.
[[nodiscard]] bool IsWhiteSpace(char32_t c);
// Without white space at either end. Never splits a UTF-8 sequence; bytes that are not UTF-8
// are kept as they are.
[[nodiscard]] std::string Trim(std::string_view text);
// Without any white space at all.
[[nodiscard]] std::string RemoveWhiteSpace(std::string_view text);
[[nodiscard]] bool IsBlank(std::string_view text);
// Code points; a byte that does not start a valid UTF-8 sequence counts as one.
[[nodiscard]] std::size_t CodePointCount(std::string_view text);

// Parses `text` as one mail address of the mail standards' address grammar: a bare address, or a
// name-addr with an optional display name and the bare address in angle brackets, with comments
// and folding white space wherever the grammar allows them; quoted local parts and domain
// literals included, UTF-8 allowed in atoms and quoted text. Gives the bare address (local
// part, "@", domain) without comments or surrounding blanks; none when it does not parse.
[[nodiscard]] std::optional<std::string> ParseMailAddress(std::string_view text);

// The trimmed text is accepted when it does not end with ".", holds no "/" (a record id is one
// path segment), parses as a mail address and is that address alone.
[[nodiscard]] bool IsValidEmail(std::string_view email);
// More than five code points.
[[nodiscard]] bool IsValidPassword(std::string_view password);

// The form checks in the order a save tries them.
enum class FormRule {
  Valid = 0,
  EmailBlank = 1,
  EmailInvalid = 2,
  PasswordTooShort = 3,
  FieldsBlank = 4,
};

struct FormInput {
  std::string email;
  std::string password;
  std::string client;
  bool isNewUser = false;  // the password and client are examined only for a new record
};

// The first rule the input breaks; e-mail, password and client are trimmed first.
[[nodiscard]] FormRule CheckForm(const FormInput& input);

// The body of the notice mail of a registration: three lines joined by line feeds.
[[nodiscard]] std::string RegistrationNoticeBody(std::string_view name, std::string_view email);

}  // namespace quarvel::admin
