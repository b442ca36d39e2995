// Reads a text file line by line, as a stream reader would: the encoding comes from a byte-order
// mark (UTF-8, UTF-16 little or big endian; UTF-8 without one) and lines end with LF, CR or CR LF,
// which are not part of the line. A final line ending adds no empty line. Lines are handed out in
// UTF-8. Only a regular file of at most the caller's bound is opened (a FIFO or device is refused
// without blocking). Owns its open file; one reader per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/Error.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

class TextFileLines {
 public:
  // An error names the path when the file cannot be opened, is not a regular file or holds more
  // than `maxBytes` bytes.
  [[nodiscard]] static Result<TextFileLines> Open(const std::filesystem::path& path, std::uint64_t maxBytes);
  // Lines from the text of a file already in memory (the same rules; `bytes` is copied).
  [[nodiscard]] static TextFileLines FromBytes(std::string bytes);

  // True once every line was read.
  [[nodiscard]] bool AtEnd();
  // The next line, or nothing at the end of the file.
  [[nodiscard]] std::optional<std::string> Next();

 private:
  enum class Encoding { Utf8 = 0, Utf16Le = 1, Utf16Be = 2 };
  TextFileLines() = default;
  void ReadBom();
  // The next code unit as a code point (a UTF-16 pair joined), or -1 at the end.
  long NextCodePoint();
  long PeekCodePoint();

  // Reads more of the file into bytes_ after what is unread; false at its end.
  bool Fill();

  FileHandle file_;
  std::string bytes_;  // FromBytes: all of it; a file: what was read and not yet handed out
  std::size_t at_ = 0;
  bool inMemory_ = false;
  Encoding encoding_ = Encoding::Utf8;
  long peeked_ = -2;  // -2: nothing peeked
  int ReadByte();
};

}  // namespace quarvel
