#include "platform/core/Log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>
#include <unordered_map>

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
  // Repeat folding of the console and the file: each line's text, the last time it came and how
  // many times it was held back since it was last written.
  struct Repeat {
    LogLevel level = LogLevel::Info;
    std::chrono::steady_clock::time_point lastSeen;
    std::chrono::steady_clock::time_point runStarted;
    std::size_t heldBack = 0;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string, Repeat, TextHash, std::equal_to<>> repeats;
  std::chrono::milliseconds repeatWindow{1000};
  std::chrono::steady_clock::time_point lastSweep;
  std::optional<std::chrono::nanoseconds> clockTime;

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

std::chrono::steady_clock::time_point Now(const LogState& state);
void EndRuns(LogState& state, std::chrono::steady_clock::time_point now, bool all);

// Runs for the rest of the process (the state it uses is never destroyed).
void FlushPeriodically() {
  auto& state = State();
  std::unique_lock lock(state.mutex);
  for (;;) {
    // A wake-up that is not the timeout is a new file or a new period: the wait starts again,
    // so a file's lines are written by its own warnings or after its own period, never early.
    if (state.flushWake.wait_for(lock, state.flushEvery) == std::cv_status::timeout) {
      // Runs that ended while no other line came are summed up here, not at the next line.
      EndRuns(state, Now(state), false);
      if (state.file) state.file->flush();
    }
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

// Lines followed for folding at the most: beyond it, a flood of distinct lines (one per vertex of
// a model, say) goes through as it is and the runs already followed go on.
constexpr std::size_t kMaxRepeatLines = 1024;
// A run that goes on is summed up this often, so the file shows that it is still going on.
constexpr auto kLongRunSummary = std::chrono::seconds(60);

std::chrono::steady_clock::time_point Now(const LogState& state) {
  return state.clockTime ? std::chrono::steady_clock::time_point(*state.clockTime) : std::chrono::steady_clock::now();
}

// A clock that went back (a new engine, or the frame clock given up) ends every run before it.
bool IsPast(const LogState& state, std::chrono::steady_clock::time_point now,
            std::chrono::steady_clock::time_point seen) {
  return now < seen || now - seen >= state.repeatWindow;
}

void WriteToFile(LogState& state, LogLevel level, std::string_view line) {
  if (level >= state.minimumLevel && state.file) state.file->log(ToSpd(level), line);
}

void WriteRunEnd(LogState& state, const std::string& text, LogState::Repeat& repeat) {
  if (repeat.heldBack == 1) WriteToFile(state, repeat.level, text);  // shorter than a count
  if (repeat.heldBack > 1)
    WriteToFile(state, repeat.level, fmt::format("{} (repetida {} vezes)", text, repeat.heldBack));
  repeat.heldBack = 0;
}

// Ends the runs of lines that have not come again within the window: their held-back count is
// written now. With `all`, every run ends (the file closes, the table is full).
void EndRuns(LogState& state, std::chrono::steady_clock::time_point now, bool all) {
  for (auto it = state.repeats.begin(); it != state.repeats.end();) {
    if (all || IsPast(state, now, it->second.lastSeen)) {
      WriteRunEnd(state, it->first, it->second);
      it = state.repeats.erase(it);
    } else {
      ++it;
    }
  }
  state.lastSweep = now;
}

// True when the line goes to the sinks now; false when it is held back as a repeat.
bool PassesRepeatFolding(LogState& state, LogLevel level, std::string_view line) {
  if (state.repeatWindow.count() <= 0) return true;
  const auto now = Now(state);
  if (now < state.lastSweep || now - state.lastSweep >= state.repeatWindow / 4) EndRuns(state, now, false);
  auto it = state.repeats.find(line);
  const bool isNew = it == state.repeats.end();
  if (isNew) {
    if (state.repeats.size() >= kMaxRepeatLines) return true;
    it = state.repeats.emplace(std::string(line), LogState::Repeat{}).first;
  }
  auto& repeat = it->second;
  if (!isNew && level == repeat.level && !IsPast(state, now, repeat.lastSeen)) {
    repeat.lastSeen = now;
    ++repeat.heldBack;
    if (now - repeat.runStarted >= kLongRunSummary) {
      WriteRunEnd(state, it->first, repeat);
      repeat.runStarted = now;
    }
    return false;
  }
  WriteRunEnd(state, it->first, repeat);
  repeat = {level, now, now, 0};
  return true;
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
  if (level >= state.minimumLevel && state.consoleEnabled) state.console->log(ToSpd(level), line);
  if (level >= state.minimumLevel && state.file && PassesRepeatFolding(state, level, line))
    WriteToFile(state, level, line);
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
    EndRuns(state, Now(state), true);  // the runs so far belong to the file they started in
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
    state.flushEvery = std::max(options.flushEvery, std::chrono::milliseconds(1));
    if (!state.flusherStarted) {
      std::thread(FlushPeriodically).detach();
      state.flusherStarted = true;
    }
    state.flushWake.notify_all();
    return true;
  } catch (const std::exception&) {
    state.file.reset();
    return false;
  }
}

void Log::Flush() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  EndRuns(state, Now(state), false);
  if (state.file) state.file->flush();
}

void Log::CloseFile() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  // The runs still going are summed up in the file they belong to.
  EndRuns(state, Now(state), true);
  if (state.file) state.file->flush();
  state.file.reset();
}

void Log::SetRepeatWindow(std::chrono::milliseconds window) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  EndRuns(state, Now(state), true);
  state.repeatWindow = window;
}

void Log::SetClockTime(std::optional<std::chrono::nanoseconds> time) {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.clockTime = time;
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
