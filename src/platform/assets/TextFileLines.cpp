#include "platform/assets/TextFileLines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/core/Utf8Append.h"

namespace quarvel {

Result<TextFileLines> TextFileLines::Open(const std::filesystem::path& path, std::uint64_t maxBytes) {
  Result<OpenedFile> opened = OpenRegularFile(path, maxBytes);
  if (!opened.Ok()) return opened.GetError();
  TextFileLines lines;
  lines.file_ = std::move(opened.Value().handle);
  // The mark is read from the first bytes, which stay in the buffer to be put back.
  while (lines.bytes_.size() < 3 && lines.Fill()) {
  }
  lines.ReadBom();
  return lines;
}

TextFileLines TextFileLines::FromBytes(std::string bytes) {
  TextFileLines lines;
  lines.inMemory_ = true;
  lines.bytes_ = std::move(bytes);
  lines.ReadBom();
  return lines;
}

bool TextFileLines::Fill() {
  if (inMemory_ || !file_.IsOpen()) return false;
  constexpr std::size_t kPiece = std::size_t{1} << 16;
  // Drop what was handed out, unless the mark may still be put back.
  if (at_ > 3) {
    bytes_.erase(0, at_);
    at_ = 0;
  }
  const std::size_t had = bytes_.size();
  bytes_.resize(had + kPiece);
  for (;;) {
    const ssize_t n = ::read(file_.Get(), bytes_.data() + had, kPiece);
    if (n < 0 && errno == EINTR) continue;
    bytes_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    // A read error ends the text like the end of the file.
    if (n <= 0) file_ = FileHandle();
    return n > 0;
  }
}

int TextFileLines::ReadByte() {
  if (at_ == bytes_.size() && !Fill()) return -1;
  return static_cast<unsigned char>(bytes_[at_++]);
}

void TextFileLines::ReadBom() {
  // Look at up to three bytes; anything that is not a mark is put back.
  const std::size_t start = at_;
  const int a = ReadByte();
  const int b = ReadByte();
  if (a == 0xFF && b == 0xFE) {
    encoding_ = Encoding::Utf16Le;
    return;
  }
  if (a == 0xFE && b == 0xFF) {
    encoding_ = Encoding::Utf16Be;
    return;
  }
  if (a == 0xEF && b == 0xBB) {
    if (ReadByte() == 0xBF) return;
  }
  at_ = start;
}

long TextFileLines::NextCodePoint() {
  if (peeked_ != -2) {
    const long c = peeked_;
    peeked_ = -2;
    return c;
  }
  if (encoding_ == Encoding::Utf8) return ReadByte();  // bytes pass through unchanged
  const auto unit = [this]() -> long {
    const int a = ReadByte();
    if (a < 0) return -1;
    const int b = ReadByte();
    if (b < 0) return -1;  // a dangling byte ends the text
    return encoding_ == Encoding::Utf16Le ? (b << 8 | a) : (a << 8 | b);
  };
  const long first = unit();
  if (first >= 0xD800 && first < 0xDC00) {
    const long second = unit();
    // The units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (second >= 0xDC00 && second < 0xE000) return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    if (second >= 0) peeked_ = second;
    return 0xFFFD;
  }
  if (first >= 0xDC00 && first < 0xE000) return 0xFFFD;
  return first;
}

long TextFileLines::PeekCodePoint() {
  if (peeked_ == -2) peeked_ = NextCodePoint();
  return peeked_;
}

bool TextFileLines::AtEnd() { return PeekCodePoint() < 0; }

std::optional<std::string> TextFileLines::Next() {
  // Testing for the end before reading is what keeps "a\n" at one line, while "a\n\nb" still gives
  // "a", an empty line and "b".
  if (AtEnd()) return std::nullopt;
  std::string line;
  for (;;) {
    const long c = NextCodePoint();
    if (c < 0 || c == '\n') break;
    if (c == '\r') {
      if (PeekCodePoint() == '\n') (void)NextCodePoint();
      break;
    }
    if (encoding_ == Encoding::Utf8) {
      // Here c is one byte, not a whole character. Bytes of a multi-byte UTF-8 sequence are 0x80
      // or above, so none is mistaken for a line ending.
      line += static_cast<char>(c);
    } else {
      utf8::Append(line, static_cast<char32_t>(c));
    }
  }
  return line;
}

}  // namespace quarvel
