/*
 * Sends each log line through redaction to the console, the optional file and the live captures.
 * All of them hang off one LogState, whose mutex Write holds for the whole delivery, so every
 * destination sees lines in the same order. A detached thread shares that mutex to flush the file
 * at intervals. Each LogCapture registers itself on construction, unregisters on destruction and
 * guards its own lines with a second mutex, which is taken after the state's and never before it.
 */
#include "platform/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>

namespace quarvel {

namespace {

// The logger and its state live in one object made on first use and never destroyed, so that
// lines written from static destructors or late worker threads still have somewhere to go.
struct LogState {
  std::mutex mutex;
  std::vector<std::string> secrets;
  std::shared_ptr<spdlog::logger> console;
  std::shared_ptr<spdlog::logger> file;
  bool consoleEnabled = true;
  LogLevel minimumLevel = LogLevel::Info;  // of the console and the file
  std::vector<LogCapture*> captures;
  // The file sink's timed flush: a thread of its own, started with the first file.
  std::chrono::milliseconds flushEvery{1000};
  std::condition_variable flushWake;
  bool flusherStarted = false;

  LogState() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    console = std::make_shared<spdlog::logger>("quarvel", sink);
    console->set_pattern("[%H:%M:%S.%e] [%l] %v");
    // Both loggers accept every level, because Write has already filtered by minimumLevel.
    console->set_level(spdlog::level::trace);
    console->flush_on(spdlog::level::trace);
  }
};

// Initialisation of a local static is thread-safe, so the first call may come from any thread, or
// from another static's constructor.
LogState& State() {
  static LogState* state = new LogState();  // NOLINT: deliberately leaked, see LogState
  return *state;
}

// Runs for the rest of the process (the state it uses is never destroyed).
void FlushPeriodically() {
  auto& state = State();
  std::unique_lock lock(state.mutex);
  for (;;) {
    // The wait releases the mutex, so writers are not held up between flushes. A spurious wake-up
    // only flushes early, so no predicate is needed. After CloseFile the loop keeps running with
    // nothing to flush.
    state.flushWake.wait_for(lock, state.flushEvery);
    if (state.file) state.file->flush();
  }
}

spdlog::level::level_enum ToSpd(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
    case LogLevel::Exception:
      return spdlog::level::critical;
  }
  // Reached only by a value outside the enum, which is then treated as info.
  return spdlog::level::info;
}

// The caller must hold the state's mutex, and no secret may be empty: an empty one would match at
// every position and the loop would never end.
std::string RedactLocked(const LogState& state, std::string_view text) {
  std::string out(text);
  for (const auto& secret : state.secrets) {
    std::size_t at = 0;
    while ((at = out.find(secret, at)) != std::string::npos) {
      out.replace(at, secret.size(), "***");
      // Steps over the inserted "***", so a secret made of asterisks is not found again in its own
      // replacement.
      at += 3;
    }
  }
  return out;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
    case LogLevel::Exception:
      return "exception";
  }
  return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // Without secrets the text goes out as it is, with no copy.
  std::string redacted;
  if (!state.secrets.empty()) redacted = RedactLocked(state, text);
  const std::string_view line = state.secrets.empty() ? text : std::string_view(redacted);
  // Relies on the enumerators being declared in order of severity.
  const bool shown = level >= state.minimumLevel;
  if (shown && state.consoleEnabled) state.console->log(ToSpd(level), line);
  if (shown && state.file) state.file->log(ToSpd(level), line);
  // The state's mutex is still held here, so a capture cannot finish its destructor while it is
  // being appended to.
  for (auto* capture : state.captures) capture->Append(level, std::string(line));
}

void Log::SetSecrets(std::vector<std::string> secrets) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // RedactLocked depends on empty strings being removed here.
  secrets.erase(std::remove(secrets.begin(), secrets.end(), std::string()), secrets.end());
  // Longest first, so a secret that contains another is replaced whole.
  std::sort(secrets.begin(), secrets.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  state.secrets = std::move(secrets);
}

void Log::AddSecret(std::string secret) {
  if (secret.empty()) return;
  std::vector<std::string> all;
  {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    all = state.secrets;
  }
  all.push_back(std::move(secret));
  SetSecrets(std::move(all));
}

std::string Log::Redact(std::string_view text) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  return RedactLocked(state, text);
}

bool Log::OpenFile(const std::filesystem::path& path, std::size_t maxBytes, std::size_t keptFiles) {
  // With maxBytes left at 0 this selects the plain, unrotated sink, and keptFiles has no effect.
  return OpenFile(path, FileOptions{maxBytes, keptFiles, std::chrono::milliseconds(1000)});
}

bool Log::OpenFile(const std::filesystem::path& path, FileOptions options) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  try {
    // Lines buffered for the previous file are written out before its logger is replaced.
    if (state.file) state.file->flush();
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    // The mutex above already serialises every write, so the sink needs no lock of its own.
    spdlog::sink_ptr sink;
    if (options.maxBytes > 0) {
      sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path.string(), options.maxBytes, options.maxFiles);
    } else {
      sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(path.string());
    }
    state.file = std::make_shared<spdlog::logger>("quarvel-file", sink);
    state.file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    state.file->set_level(spdlog::level::trace);
    state.file->flush_on(spdlog::level::warn);
    // A zero or negative interval becomes 1 ms; otherwise the flusher's wait would return at once
    // and spin.
    state.flushEvery = std::max(options.flushEvery, std::chrono::milliseconds(1));
    // One flusher serves every file opened later. The flag is set after the thread exists, so if
    // starting it throws, the next OpenFile tries again.
    if (!state.flusherStarted) {
      std::thread(FlushPeriodically).detach();
      state.flusherStarted = true;
    }
    // Wakes the flusher so that it waits with the new interval; going from 1000 ms to 50 ms would
    // otherwise take effect only after the old wait ran out.
    state.flushWake.notify_all();
    return true;
  } catch (const std::exception&) {
    // A failed open leaves no file sink at all, even when an earlier file was open.
    state.file.reset();
    return false;
  }
}

void Log::Flush() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file) state.file->flush();
}

void Log::CloseFile() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file) state.file->flush();
  state.file.reset();
}

void Log::SetLevel(LogLevel minimum) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.minimumLevel = minimum;
}

void Log::SetConsoleEnabled(bool enabled) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.consoleEnabled = enabled;
}

// Compares against LogLevelName, so the two directions cannot drift apart. The match is exact:
// "Warning" gives none.
std::optional<LogLevel> LogLevelFromName(std::string_view name) {
  for (const LogLevel level : {LogLevel::Info, LogLevel::Warning, LogLevel::Error, LogLevel::Exception}) {
    if (name == LogLevelName(level)) return level;
  }
  return std::nullopt;
}

LogCapture::LogCapture() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.captures.push_back(this);
}

// Takes the state's mutex, so it waits for a Write in progress; later writes no longer see this
// capture.
LogCapture::~LogCapture() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.captures.erase(std::remove(state.captures.begin(), state.captures.end(), this), state.captures.end());
}

void LogCapture::Append(LogLevel level, const std::string& text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, text});
}

// Returns a copy, because other threads may append while the caller reads.
std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Takes no lock itself: Count locks mutex_, which is not recursive.
bool LogCapture::Contains(std::string_view fragment) const { return Count(fragment) > 0; }

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const LogLine& l) { return l.level == level && l.text.find(fragment) != std::string::npos; });
}

std::size_t LogCapture::Count(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      lines_.begin(), lines_.end(), [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; }));
}

std::string LogCapture::Text() const {
  std::lock_guard lock(mutex_);
  std::string out;
  for (const auto& l : lines_) {
    out += LogLevelName(l.level);
    out += ": ";
    out += l.text;
    out += '\n';
  }
  return out;
}

// The capture stays registered, so it goes on recording from empty.
void LogCapture::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace quarvel
