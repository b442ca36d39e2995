// Runs our programs (the app, the admin tool) as processes of their own on one data folder, for
// the crash and concurrency harnesses: a command killed with SIGKILL after a chosen delay, or
// several commands at once, each with its output in a file; and the SQLite integrity check of
// the database they leave. Commands are shell lines (they may loop); each runs in a process group
// of its own, so a kill takes the shell and the program it is running at once. Test thread only.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quarvel::testing {

struct ProcessOutcome {
  bool killed = false;  // ended by our SIGKILL
  int exitCode = -1;    // when it exited by itself
  std::string output;   // stdout and stderr
};

class HarnessProcess {
 public:
  // Starts `command` under /bin/sh, its stdout and stderr going to `outputFile`.
  HarnessProcess(const std::string& command, std::filesystem::path outputFile) : output_(std::move(outputFile)) {
    // Emptied here, not by the shell: a kill before the shell ran must not leave the output of
    // an earlier run to be read as this one's.
    std::ofstream(output_, std::ios::trunc).flush();
    // Programs the shell starts become ours to reap when the shell dies first.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const std::string line = "exec >> '" + output_.string() + "' 2>&1; " + command;
      execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    if (pid_ > 0) setpgid(pid_, pid_);  // also here, so a kill right after the fork finds the group
  }
  HarnessProcess(const HarnessProcess&) = delete;
  HarnessProcess& operator=(const HarnessProcess&) = delete;
  HarnessProcess(HarnessProcess&& other) noexcept : pid_(other.pid_), output_(std::move(other.output_)) {
    other.pid_ = -1;
  }
  ~HarnessProcess() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);
      (void)Wait();
    }
  }

  [[nodiscard]] bool started() const { return pid_ > 0; }

  // SIGKILL to the whole group: the shell and whatever it runs.
  void Kill() {
    if (pid_ > 0) kill(-pid_, SIGKILL);
  }

  // Waits for the shell to end and reads the output.
  ProcessOutcome Wait() {
    ProcessOutcome outcome;
    if (pid_ <= 0) return outcome;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A program the shell ran may outlive a shell killed first: take the group down with it,
    // and reap all of it (orphans come to us, the subreaper), so no process holds the data
    // folder any more.
    kill(-pid_, SIGKILL);
    while (waitpid(-pid_, nullptr, 0) > 0 || errno == EINTR) {
    }
    pid_ = -1;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    outcome.output = text.str();
    return outcome;
  }

 private:
  pid_t pid_ = -1;
  std::filesystem::path output_;
};

// Runs `command` and kills it after `delay` (when it has not ended by then).
inline ProcessOutcome RunAndKillAfter(const std::string& command, const std::filesystem::path& outputFile,
                                      std::chrono::microseconds delay) {
  HarnessProcess process(command, outputFile);
  // Real time on purpose: the kill must land at an unplanned moment of a real process.
  std::this_thread::sleep_for(delay);
  process.Kill();
  return process.Wait();
}

// Runs the commands at once and waits for all; outputs go to `folder`/process-N.txt.
inline std::vector<ProcessOutcome> RunTogether(const std::vector<std::string>& commands,
                                               const std::filesystem::path& folder) {
  std::vector<HarnessProcess> processes;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    processes.emplace_back(commands[i], folder / ("process-" + std::to_string(i) + ".txt"));
  }
  std::vector<ProcessOutcome> outcomes;
  for (auto& process : processes) outcomes.push_back(process.Wait());
  return outcomes;
}

// What `PRAGMA integrity_check` says of the database ("ok" when it is sound), through the
// sqlite3 shell, so the check shares no code with the backend that wrote the file.
inline std::string IntegrityCheck(const std::filesystem::path& database) {
  const std::string command =
      "sqlite3 -readonly -cmd '.timeout 5000' '" + database.string() + "' 'PRAGMA integrity_check;' 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Single-quoted for the shell.
inline std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace quarvel::testing
