/*
 * Splits UTF-8 text into code points and builds the user-form rules on top: trimming, counting,
 * parsing mail addresses and the ordered form check. DecodeAt is the base, and the whitespace and
 * counting loops advance by the length it reports, so a multi-byte character is never cut.
 * Addresses take another path: ParseMailAddress runs an AddressReader over the raw bytes, and
 * IsValidEmail compares its result with the trimmed input. CheckForm ties both together. Nothing
 * is kept between calls.
 */
#include "admin/AdminText.h"

#include <cstdint>

namespace quarvel::admin {

namespace {

// The defaults are the answer for an invalid sequence: length 1 lets a scan step over one bad byte
// and still move forward.
struct CodePoint {
  char32_t value = 0;
  std::size_t length = 1;
  bool valid = false;
};

// The code point that starts at `at`; an invalid sequence is one byte long and not valid.
CodePoint DecodeAt(std::string_view text, std::size_t at) {
  // `at` must lie inside the text, since this byte is read without a check.
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    // The smallest value that needs this length. Anything lower is an overlong form: C1 81 would
    // give 0x41, below 0x80, and is refused.
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    return {};
  }
  // Tested before the loop, so a sequence cut off by the end of the text is never read past it.
  if (at + length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {};
    // Each following byte adds six bits: C3 A9 starts with 3, then (3 << 6) | 0x29 gives 0xE9.
    value = (value << 6) | (next & 0x3F);
  }
  // Surrogate halves and values above 0x10FFFF are not valid code points in UTF-8.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length, true};
}

// `length` is set whatever the answer, because callers step by it. An invalid byte is never white
// space.
bool WhiteAt(std::string_view text, std::size_t at, std::size_t& length) {
  const CodePoint cp = DecodeAt(text, at);
  length = cp.length;
  return cp.valid && IsWhiteSpace(cp.value);
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Notes where the first non-blank code point starts and where the last one ends, in one forward
// pass. For " a b " begin is 1 and end is 4, giving "a b" with its inner blank kept.
std::string Trim(std::string_view text) {
  std::size_t begin = std::string_view::npos;
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (!WhiteAt(text, at, length)) {
      if (begin == std::string_view::npos) begin = at;
      end = at + length;
    }
    at += length;
  }
  // Empty or entirely blank text never sets `begin`.
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, end - begin));
}

std::string RemoveWhiteSpace(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    if (!WhiteAt(text, at, length)) kept.append(text.substr(at, length));
    at += length;
  }
  return kept;
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

std::size_t CodePointCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += DecodeAt(text, at).length) ++count;
  return count;
}

namespace {

// A recursive-descent reader of the address grammar over the bytes of one text.
class AddressReader {
 public:
  // Keeps only a view, so the text must outlive the reader; the parsed parts are returned as
  // copies.
  explicit AddressReader(std::string_view text) : text_(text) {}

  // bare address = local-part "@" domain, each side with optional comments and folding blanks.
  std::optional<std::string> AddrSpec() {
    if (!Cfws()) return std::nullopt;
    // The first byte decides the form, so no alternative has to be undone.
    std::optional<std::string> local = At('"') ? QuotedString() : DotAtomText();
    if (!local || !Cfws() || !Take('@') || !Cfws()) return std::nullopt;
    std::optional<std::string> domain = At('[') ? DomainLiteral() : DotAtomText();
    if (!domain || !Cfws()) return std::nullopt;
    // Only the two parts are joined, which drops the comments and blanks around them.
    return *local + "@" + *domain;
  }

  // name-addr = [display-name] [CFWS] "<" bare address ">" [CFWS]
  std::optional<std::string> NameAddr() {
    // Each pass without "<" must consume a word or a quoted string, so the loop ends. A bare dot
    // in a display name is refused, because Atom does not take it.
    for (;;) {
      if (!Cfws()) return std::nullopt;
      if (At('<')) break;
      if (At('"')) {
        if (!QuotedString()) return std::nullopt;
      } else if (!Atom()) {
        return std::nullopt;
      }
    }
    if (!Take('<')) return std::nullopt;
    std::optional<std::string> address = AddrSpec();
    if (!address || !Take('>') || !Cfws()) return std::nullopt;
    return address;
  }

  [[nodiscard]] bool AtEnd() const { return at_ >= text_.size(); }

 private:
  static bool IsAtext(unsigned char c) {
    if (c >= 0x80) return true;  // UTF-8 in atoms, as internationalised mail allows
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The dot and "@" are left out, so an atom stops there and DotAtomText or AddrSpec handles
    // them.
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
  }
  static bool IsWsp(char c) { return c == ' ' || c == '\t'; }
  static bool IsVchar(unsigned char c) { return (c >= 0x21 && c <= 0x7E) || c >= 0x80; }

  [[nodiscard]] bool At(char c) const { return !AtEnd() && text_[at_] == c; }
  bool Take(char c) {
    if (!At(c)) return false;
    ++at_;
    return true;
  }
  [[nodiscard]] unsigned char Byte() const { return static_cast<unsigned char>(text_[at_]); }

  // FWS = ([*WSP CRLF] 1*WSP); gives whether it consumed anything.
  bool Fws() {
    const std::size_t start = at_;
    for (;;) {
      while (!AtEnd() && IsWsp(text_[at_])) ++at_;
      // A line break counts only when a blank follows it. Otherwise the position stays on the CR,
      // which no rule accepts, and the parse fails.
      if (text_.substr(at_, 2) == "\r\n" && at_ + 2 < text_.size() && IsWsp(text_[at_ + 2])) {
        at_ += 2;
        continue;
      }
      break;
    }
    return at_ != start;
  }

  // comment = "(" *([FWS] ccontent) [FWS] ")", nested; false when it is not closed.
  bool Comment() {
    if (!Take('(')) return false;
    // Nesting is counted rather than recursed, so deep nesting does not use up the stack:
    // "(a(b)c)" goes 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0) {
      Fws();
      if (AtEnd()) return false;
      const unsigned char c = Byte();
      if (c == '(') {
        ++depth;
        ++at_;
      } else if (c == ')') {
        --depth;
        ++at_;
      } else if (c == '\\') {
        // An escaped parenthesis is skipped here and leaves the depth alone.
        ++at_;
        if (AtEnd() || !(IsVchar(Byte()) || IsWsp(text_[at_]))) return false;
        ++at_;
      } else if (IsVchar(c)) {
        ++at_;
      } else {
        return false;
      }
    }
    return true;
  }

  // CFWS, optional: false only for a malformed comment.
  bool Cfws() {
    for (;;) {
      Fws();
      if (!At('(')) return true;
      if (!Comment()) return false;
    }
  }

  std::optional<std::string> Atom() {
    const std::size_t start = at_;
    while (!AtEnd() && IsAtext(Byte())) ++at_;
    if (at_ == start) return std::nullopt;
    return std::string(text_.substr(start, at_ - start));
  }

  // dot-atom-text = 1*atext *("." 1*atext)
  std::optional<std::string> DotAtomText() {
    const std::size_t start = at_;
    for (;;) {
      // Required after every dot too, so "a..b" and a trailing dot fail.
      if (!Atom()) return std::nullopt;
      if (!At('.')) break;
      ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }

  // quoted-string = DQUOTE *([FWS] qcontent) [FWS] DQUOTE, kept as written.
  std::optional<std::string> QuotedString() {
    const std::size_t start = at_;
    if (!Take('"')) return std::nullopt;
    for (;;) {
      Fws();
      if (AtEnd()) return std::nullopt;
      const unsigned char c = Byte();
      if (c == '"') {
        ++at_;
        break;
      }
      if (c == '\\') {
        ++at_;
        if (AtEnd() || !(IsVchar(Byte()) || IsWsp(text_[at_]))) return std::nullopt;
        ++at_;
      } else if (IsVchar(c)) {
        ++at_;
      } else {
        return std::nullopt;
      }
    }
    return std::string(text_.substr(start, at_ - start));
  }

  // domain-literal = "[" *([FWS] dtext) [FWS] "]", kept as written.
  std::optional<std::string> DomainLiteral() {
    const std::size_t start = at_;
    if (!Take('[')) return std::nullopt;
    for (;;) {
      Fws();
      if (AtEnd()) return std::nullopt;
      const unsigned char c = Byte();
      if (c == ']') {
        ++at_;
        break;
      }
      // Unlike quoted strings, this form allows no backslash escapes.
      if (c == '[' || c == '\\' || !IsVchar(c)) return std::nullopt;
      ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }

  std::string_view text_;
  // Moves only forward and never passes the end of the text.
  std::size_t at_ = 0;
};

}  // namespace

// Tries the bare address first, then the form with angle brackets. Each attempt gets a new reader,
// because a failed one has already moved on, and counts only if it used up the whole text.
std::optional<std::string> ParseMailAddress(std::string_view text) {
  {
    AddressReader reader(text);
    if (auto address = reader.AddrSpec(); address && reader.AtEnd()) return address;
  }
  AddressReader reader(text);
  if (auto address = reader.NameAddr(); address && reader.AtEnd()) return address;
  return std::nullopt;
}

bool IsValidEmail(std::string_view email) {
  const std::string trimmed = Trim(email);
  if (trimmed.empty() || trimmed.back() == '.') return false;
  if (trimmed.find('/') != std::string::npos) return false;
  const std::optional<std::string> address = ParseMailAddress(trimmed);
  // Refuses input that parses but carries more than the address: "X <a@b>" gives "a@b", which
  // differs. A domain without a dot passes.
  return address && *address == trimmed;
}

// Counts characters, not bytes: five accented letters take ten bytes and still fail. It does not
// trim; CheckForm does that first.
bool IsValidPassword(std::string_view password) { return CodePointCount(password) > 5; }

FormRule CheckForm(const FormInput& input) {
  const std::string email = Trim(input.email);
  // Tested before validity, so that an empty field gets its own answer.
  if (email.empty()) return FormRule::EmailBlank;
  if (!IsValidEmail(email)) return FormRule::EmailInvalid;
  if (!input.isNewUser) return FormRule::Valid;
  const std::string password = Trim(input.password);
  if (!IsValidPassword(password)) return FormRule::PasswordTooShort;
  if (password.empty() || IsBlank(input.client)) return FormRule::FieldsBlank;
  return FormRule::Valid;
}

// Both values go in unchanged, with no trimming or escaping.
std::string RegistrationNoticeBody(std::string_view name, std::string_view email) {
  std::string body = "Novo usuário cadastrado.\nnome: ";
  body.append(name);
  body += " \nemail: ";
  body.append(email);
  return body;
}

}  // namespace quarvel::admin
