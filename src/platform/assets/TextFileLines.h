// Reads a text file line by line, as a stream reader would: the encoding comes from a byte-order
// mark (UTF-8, UTF-16 little or big endian; UTF-8 without one) and lines end with LF, CR or CR LF,
// which are not part of the line. A final line ending adds no empty line. Lines are handed out in
// UTF-8. Owns its open file; one reader per thread.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/core/Error.h"

namespace quarvel {

class TextFileLines {
 public:
  // An error names the path when the file cannot be opened.
  [[nodiscard]] static Result<TextFileLines> Open(const std::filesystem::path& path);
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

  std::ifstream file_;
  std::string bytes_;  // FromBytes
  std::size_t at_ = 0;
  bool inMemory_ = false;
  Encoding encoding_ = Encoding::Utf8;
  long peeked_ = -2;  // -2: nothing peeked
  int ReadByte();
};

}  // namespace quarvel
