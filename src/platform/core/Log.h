// The app's log: four levels (info, warning, error, exception) over spdlog, written to the
// console, optionally to a file in the data folder, and to any LogCapture alive (tests). Every
// configured secret value is replaced by "***" before a line reaches any sink. A line that comes
// again within a second of its last time is held back from the file and written there once with
// "(repetida N vezes)" when its run ends; the console and captures see every line. Any thread.
#pragma once

#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Exception = 3 };

struct LogLine {
  LogLevel level = LogLevel::Info;
  std::string text;
};

class Log {
 public:
  static void Write(LogLevel level, std::string_view text);

  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Exception(std::string_view text) { Write(LogLevel::Exception, text); }

  template <class... A>
  requires(sizeof...(A) > 0) static void Info(fmt::format_string<A...> format, A&&... args) {
    WriteFormatted(LogLevel::Info, format, std::forward<A>(args)...);
  }
  template <class... A>
  requires(sizeof...(A) > 0) static void Warning(fmt::format_string<A...> format, A&&... args) {
    WriteFormatted(LogLevel::Warning, format, std::forward<A>(args)...);
  }
  template <class... A>
  requires(sizeof...(A) > 0) static void Error(fmt::format_string<A...> format, A&&... args) {
    WriteFormatted(LogLevel::Error, format, std::forward<A>(args)...);
  }
  template <class... A>
  requires(sizeof...(A) > 0) static void Exception(fmt::format_string<A...> format, A&&... args) {
    WriteFormatted(LogLevel::Exception, format, std::forward<A>(args)...);
  }

  // Formats into a buffer on the stack (no allocation for usual lines), then writes.
  template <class... A>
  static void WriteFormatted(LogLevel level, fmt::format_string<A...> format, A&&... args) {
    fmt::memory_buffer buffer;
    fmt::format_to(fmt::appender(buffer), format, std::forward<A>(args)...);
    Write(level, std::string_view(buffer.data(), buffer.size()));
  }

  // Values that must never reach a sink (passwords, keys). Empty values are ignored.
  static void SetSecrets(std::vector<std::string> secrets);
  static void AddSecret(std::string secret);
  // The file sink: at most `maxBytes` a file, rotated into `maxFiles` older files (path.1, path.2,
  // ...). Lines are buffered: warnings and worse are flushed at once (so none is lost before a
  // crash), other lines within `flushEvery`.
  struct FileOptions {
    std::size_t maxBytes = 8u << 20;
    std::size_t maxFiles = 2;
    std::chrono::milliseconds flushEvery{1000};
  };
  // Also writes every line to `path` (created with its folders); false when it cannot be opened.
  static bool OpenFile(const std::filesystem::path& path, FileOptions options);
  // With `maxBytes`, the file is rotated at that size: `path` becomes NAME.1.EXT, the older ones
  // move up, and at most `keptFiles` of them are kept; without, the file grows unbounded.
  static bool OpenFile(const std::filesystem::path& path, std::size_t maxBytes = 0, std::size_t keptFiles = 0);
  // Writes out what the file sink holds.
  static void Flush();
  // Lines below `minimum` reach neither the console nor the file (captures still see them).
  static void SetLevel(LogLevel minimum);
  static void CloseFile();
  static void SetConsoleEnabled(bool enabled);
  // Repeats held back within `window` of a line's last time (0: every line is written, as a
  // support session may want).
  static void SetRepeatWindow(std::chrono::milliseconds window);
  // The time the folding reads: the engine gives its frame clock every frame, so a scripted run
  // on the virtual clock folds as the same session in real time would; none: steady time.
  static void SetClockTime(std::optional<std::chrono::nanoseconds> time);

  // The text a line has after redaction (what every sink receives).
  [[nodiscard]] static std::string Redact(std::string_view text);
};

// Records every line written while it is alive (after redaction). Tests use it to assert log lines.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::vector<LogLine> Lines() const;
  // True when some line contains `fragment` (at `level`, when given).
  [[nodiscard]] bool Contains(std::string_view fragment) const;
  [[nodiscard]] bool Contains(LogLevel level, std::string_view fragment) const;
  [[nodiscard]] std::size_t Count(std::string_view fragment) const;
  [[nodiscard]] std::string Text() const;  // every line, one per row, "level: text"
  void Clear();

 private:
  friend class Log;
  void Append(LogLevel level, const std::string& text);
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
};

[[nodiscard]] const char* LogLevelName(LogLevel level);
// "info", "warning", "error" or "exception"; none for another text.
[[nodiscard]] std::optional<LogLevel> LogLevelFromName(std::string_view name);

}  // namespace quarvel
