/*
 * Converts between UTF-8 and code points, replacing malformed input instead of failing. DecodeNext
 * alone judges the bytes; Decode, Sanitize and Length loop over it and so agree on where each
 * sequence ends. Each of its paths moves the index on by at least one byte, which is what ends
 * those loops.
 */
#include "platform/ui/Utf8.h"

namespace quarvel::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

char32_t DecodeNext(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  // The allowed range of the second byte, which rules out overlong forms, surrogates and code
  // points above U+10FFFF; later bytes are any continuation byte.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  std::size_t at = i + 1;
  for (int k = 0; k < extra; ++k, ++at) {
    if (at >= text.size()) {
      i = at;
      return kReplacement;
    }
    const auto c = static_cast<unsigned char>(text[at]);
    const unsigned char min = k == 0 ? low : 0x80;
    const unsigned char max = k == 0 ? high : 0xBF;
    if (c < min || c > max) {
      // The offending byte is not consumed, as it may begin a sequence itself: E2 82 41 gives one
      // U+FFFD, then A.
      i = at;
      return kReplacement;
    }
    // Each continuation byte adds six bits: C3 A9 gives 3 shifted to C0, plus 29, which is E9.
    cp = (cp << 6) | (c & 0x3F);
  }
  i = at;
  return cp;
}

std::u32string Decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) out.push_back(DecodeNext(text, i));
  return out;
}

std::string Encode(std::u32string_view codepoints) {
  std::string out;
  out.reserve(codepoints.size());
  for (char32_t cp : codepoints) Append(out, cp);
  return out;
}

std::string Sanitize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const char32_t cp = DecodeNext(text, i);
    // A U+FFFD already present in the text also comes here and is written back unchanged.
    if (cp == kReplacement) {
      Append(out, cp);
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return out;
}

std::size_t Length(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    (void)DecodeNext(text, i);
    ++count;
  }
  return count;
}

}  // namespace quarvel::utf8
