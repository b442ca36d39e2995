// Visits recorded by several processes on one data folder at once (two devices of one account
// behave alike): every visit made is stored once, the entries are numbered without gaps and the
// count equals them, also when the database is locked for a while mid-run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/local/LocalBackend.h"
#include "support/TempFolder.h"

namespace quarvel::testing {
namespace {

const char* kCounter =
    "user_access/padrao@quarvel.example/Android/Android OS 11 /SM-A225F/Versao: 1.0.0/Data: 07 03 2026/ColunaLombar";

// What the writers have reported so far, shared with the threads that read their output.
struct Progress {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<int, long> visits;  // writer -> visits stored
  std::map<int, int> retries;  // writer -> writes found busy and tried again
  std::map<int, bool> ended;

  template <class Predicate>
  void WaitUntil(Predicate predicate) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return predicate(); });
  }
};

// One visit writer program, its stdout and stderr read line by line on a thread of its own.
class Writer {
 public:
  // With `pauseAt`, the writer stops after that many visits until Resume.
  Writer(int number, const std::filesystem::path& folder, long visits, int busyMs, Progress& progress,
         long pauseAt = -1)
      : number_(number), progress_(progress) {
    int fds[2];
    int start[2];
    if (pipe(fds) != 0 || pipe(start) != 0) return;
    const std::string database = (folder / "quarvel.sqlite").string();
    const std::string storage = (folder / "storage").string();
    const std::string name = "w" + std::to_string(number);
    const std::string count = std::to_string(visits);
    const std::string busy = std::to_string(busyMs);
    const std::string pause = std::to_string(pauseAt);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(start[0], STDIN_FILENO);
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      close(start[0]);
      close(start[1]);
      close(fds[0]);
      close(fds[1]);
      execl(QUARVEL_VISIT_LOOP, QUARVEL_VISIT_LOOP, database.c_str(), storage.c_str(), name.c_str(), count.c_str(),
            busy.c_str(), pause.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    close(start[0]);
    start_ = start[1];
    reader_ = std::thread([this, fd = fds[0]] { Read(fd); });
  }
  ~Writer() {
    if (start_ >= 0) close(start_);  // a writer still paused then ends
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) reader_.join();
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Lets the writer begin its visits, or go on after its pause.
  void Start() {
    if (start_ < 0) return;
    // A writer that has already ended (a failed visit) closed its end: the write then fails
    // and says so instead of the signal ending the whole test program.
    signal(SIGPIPE, SIG_IGN);
    const char go[] = "go\n";
    EXPECT_EQ(write(start_, go, sizeof go - 1), static_cast<ssize_t>(sizeof go - 1));
  }
  // The writer's exit status (0: every visit stored).
  int Reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    if (reader_.joinable()) reader_.join();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  [[nodiscard]] const std::string& Output() const { return output_; }

 private:
  void Read(int fd) {
    FILE* in = fdopen(fd, "r");
    char line[4096];
    while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
      std::lock_guard lock(progress_.mutex);
      char* end = nullptr;
      const long visit = std::strtol(line, &end, 10);
      if (end != line && *end == '\n') {
        progress_.visits[number_] = visit + 1;
      } else {
        output_ += line;
        if (std::strstr(line, "trying again") != nullptr) ++progress_.retries[number_];
      }
      progress_.changed.notify_all();
    }
    if (in != nullptr) fclose(in);
    std::lock_guard lock(progress_.mutex);
    progress_.ended[number_] = true;
    progress_.changed.notify_all();
  }

  int number_;
  Progress& progress_;
  pid_t pid_ = -1;
  int start_ = -1;
  bool reaped_ = false;
  std::thread reader_;
  std::string output_;
};

// Every visit stored under the counter: "writer/visit" of each entry by its id, and the count.
struct Stored {
  std::map<long, std::string> entries;
  double count = -1;
};

Stored ReadStored(const std::filesystem::path& folder) {
  LocalBackendOptions options;
  options.databasePath = folder / "quarvel.sqlite";
  options.storagePath = folder / "storage";
  auto backend = LocalBackend::Create(options);
  auto documents = backend->Services().documents;
  Stored stored;
  auto counter = documents->Document(kCounter).Get();
  counter.Wait();
  stored.count = counter.Result().GetNumber("count").value_or(-1);
  auto entries = documents->Document(kCounter).Collection("Horarios").Get();
  entries.Wait();
  for (const auto& entry : entries.Result()) {
    stored.entries[std::stol(entry.Id())] =
        entry.GetString("openApp").value_or("?") + "/" + entry.GetString("closeApp").value_or("?");
  }
  return stored;
}

void ExpectEveryVisitStoredOnce(const Stored& stored, int writers, long visits) {
  const long total = writers * visits;
  EXPECT_EQ(stored.count, static_cast<double>(total));
  ASSERT_EQ(static_cast<long>(stored.entries.size()), total);
  EXPECT_EQ(stored.entries.begin()->first, 0);
  EXPECT_EQ(stored.entries.rbegin()->first, total - 1) << "entry ids are not consecutive";
  std::set<std::string> made;
  for (int w = 0; w < writers; ++w) {
    for (long v = 0; v < visits; ++v) made.insert("w" + std::to_string(w) + "/" + std::to_string(v));
  }
  std::set<std::string> kept;
  for (const auto& [id, visit] : stored.entries) kept.insert(visit);
  EXPECT_EQ(kept, made) << "a visit was overwritten";
}

TEST(ConcurrentVisits, SeveralProcessesOnOneFolderLoseNoVisit) {
  for (const int writers : {2, 3}) {
    SCOPED_TRACE(std::to_string(writers) + " processes");
    const auto folder = NewTempFolder("quarvel-visits");
    constexpr long kVisits = 300;
    Progress progress;
    std::vector<std::unique_ptr<Writer>> running;
    for (int w = 0; w < writers; ++w) running.push_back(std::make_unique<Writer>(w, folder, kVisits, 5000, progress));
    for (auto& writer : running) writer->Start();
    for (auto& writer : running) EXPECT_EQ(writer->Reap(), 0) << writer->Output();
    ExpectEveryVisitStoredOnce(ReadStored(folder), writers, kVisits);
  }
}

TEST(ConcurrentVisits, ADatabaseLockedMidRunDelaysVisitsAndLosesNone) {
  const auto folder = NewTempFolder("quarvel-visits");
  constexpr int kWriters = 3;
  constexpr long kVisits = 200;
  // The writers wait only 20 ms for a lock: the database is made first, so that three of them
  // making its tables at once on a loaded machine cannot time out before their visits begin.
  {
    LocalBackendOptions options;
    options.databasePath = folder / "quarvel.sqlite";
    options.storagePath = folder / "storage";
    auto backend = LocalBackend::Create(options);
    ASSERT_FALSE(backend->OpenError().has_value());
  }
  Progress progress;
  std::vector<std::unique_ptr<Writer>> running;
  constexpr long kPauseAt = 40;
  for (int w = 0; w < kWriters; ++w) {
    running.push_back(std::make_unique<Writer>(w, folder, kVisits, 20, progress, kPauseAt));
  }
  for (auto& writer : running) writer->Start();
  progress.WaitUntil([&] {
    for (int w = 0; w < kWriters; ++w) {
      if (progress.visits[w] < kPauseAt && !progress.ended[w]) return false;
    }
    return true;
  });

  // Another connection takes the write lock, as a long write of another program would.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder / "quarvel.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 5000);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  for (auto& writer : running) writer->Start();
  // Held until every writer still running has found its write refused a few times.
  progress.WaitUntil([&] {
    for (int w = 0; w < kWriters; ++w) {
      if (progress.retries[w] < 3 && !progress.ended[w]) return false;
    }
    return true;
  });
  std::map<int, long> visitsWhileLocked;
  {
    std::lock_guard lock(progress.mutex);
    visitsWhileLocked = progress.visits;
  }
  ASSERT_EQ(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  for (auto& writer : running) EXPECT_EQ(writer->Reap(), 0) << writer->Output();
  for (int w = 0; w < kWriters; ++w) EXPECT_EQ(visitsWhileLocked[w], kPauseAt) << "a visit was stored while locked";
  ExpectEveryVisitStoredOnce(ReadStored(folder), kWriters, kVisits);
}

}  // namespace
}  // namespace quarvel::testing
