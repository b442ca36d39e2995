// What every service of the embedded backend shares: the options, the SQLite connection and the
// backend's thread, on which all work runs in the order it was asked for. The connection is
// opened and migrated first on that thread; work reaches it only through Run and Submit.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/local/DocumentSql.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/backend/local/SerialQueue.h"
#include "platform/backend/local/Sqlite.h"
#include "platform/core/Error.h"
#include "platform/core/Task.h"

namespace quarvel::local {

class Core {
 public:
  explicit Core(LocalBackendOptions options);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  [[nodiscard]] const LocalBackendOptions& Options() const { return options_; }
  // Waits for the open, so callers see its outcome.
  [[nodiscard]] std::optional<Error> OpenError();
  [[nodiscard]] bool IsUsable() const { return db_.IsOpen() && !openFailed_; }
  [[nodiscard]] const Error& OpenFailure() const { return openErrorOnQueue_; }

  [[nodiscard]] sqlite::Database& Db() { return db_; }
  // A second connection to the same file for reads that walk much of it (backend's thread): no
  // memory map and SQLite's default page cache, so a scan of the whole file leaves the process's
  // resident memory about where it was. Opened on first use; null with `error` set when it
  // cannot be. It sees every write the backend committed before the scan was asked for.
  [[nodiscard]] sqlite::Database* ScanDb(Error& error);
  // The indexes of the options, as they were made at the open (backend's thread).
  [[nodiscard]] const std::vector<DocumentIndexSql>& Indexes() const { return indexes_; }
  [[nodiscard]] std::filesystem::path ObjectsRoot() const { return options_.storagePath / "objects"; }
  [[nodiscard]] std::filesystem::path IncomingRoot() const { return options_.storagePath / "incoming"; }
  [[nodiscard]] std::int64_t NowMs() const;
  // Who this client is signed in as, for the owned collections: none while no account is; an
  // empty e-mail for an anonymous account. Any thread.
  void SetSignedIn(std::optional<std::string> email);
  [[nodiscard]] std::optional<std::string> SignedIn() const;

  // Runs `work()` on the backend's thread; the task ends with its Result.
  template <class T, class F>
  Task<T> Run(F work) {
    TaskCompletionSource<T> source;
    queue_.Submit(
        {[source, work = std::move(work)]() mutable { source.SetFrom(work()); }, [source] { source.SetCanceled(); }});
    return source.GetTask();
  }
  // As Run, for short work (one document, a few writes): when nothing is queued or running it
  // runs at once on the calling thread, and the task has ended when this returns. There a busy
  // file (another process writing) is not waited for: the outcome is dropped and `work` runs
  // again on the backend's thread, which waits as usual, so `work` must change nothing when it
  // fails with the file busy (one statement or one transaction does).
  template <class T, class F>
  Task<T> RunNowOrQueue(F work) {
    TaskCompletionSource<T> source;
    queue_.RunNowOrSubmit(
        [&] {
          bool busy = false;
          auto result = WithoutBusyWait(busy, work);
          if (busy) return false;
          source.SetFrom(std::move(result));
          return true;
        },
        [&]() -> SerialQueue::Job {
          return {[source, work = std::move(work)]() mutable { source.SetFrom(work()); },
                  [source] { source.SetCanceled(); }};
        });
    return source.GetTask();
  }
  // Runs a job that completes its own task (used where the completion order matters).
  void Submit(std::function<void()> run, std::function<void()> cancel) {
    queue_.Submit({std::move(run), std::move(cancel)});
  }

 private:
  // `work()` with a busy handler that gives up at once and sets `busy`; the busy timeout of the
  // options is back when it returns.
  template <class F>
  auto WithoutBusyWait(bool& busy, F& work) {
    const BusyGivesUp guard(*this, busy);
    return work();
  }
  class BusyGivesUp {
   public:
    BusyGivesUp(Core& core, bool& busy);
    ~BusyGivesUp();
    BusyGivesUp(const BusyGivesUp&) = delete;
    BusyGivesUp& operator=(const BusyGivesUp&) = delete;

   private:
    Core& core_;
  };
  static int OnWalCommit(void* self, sqlite3* db, const char* name, int frames);
  void StartCheckpoints();
  void StopCheckpoints();
  void OpenOnQueue();
  Status OpenAndMigrate();
  Status MakeIndexes();

  LocalBackendOptions options_;
  sqlite::Database db_;
  sqlite::Database scanDb_;
  std::vector<DocumentIndexSql> indexes_;
  mutable std::mutex signedInMutex_;
  std::optional<std::string> signedIn_;
  std::mutex openMutex_;
  std::optional<Error> openError_;
  Error openErrorOnQueue_;
  bool openFailed_ = false;
  static constexpr int kCheckpointFrames = 1000;
  std::mutex checkpointMutex_;
  std::condition_variable checkpointWake_;
  bool checkpointStop_ = false;
  std::thread checkpointer_;
  SerialQueue queue_;  // last: stopped (and joined) before the connection closes
};

// A documents or analytics call on a backend whose file could not be opened.
[[nodiscard]] Error Unavailable(const Core& core);
// The connection's last error as a documents error (busy: unavailable).
[[nodiscard]] Error DbError(sqlite::Database& db, const char* what);
// Letters and digits from the system's random source.
[[nodiscard]] std::string RandomId(std::size_t length);
// The stored form of a service-account key.
[[nodiscard]] std::string KeyHash(const std::string& privateKey);

// The services over one core (each in a file of its own).
[[nodiscard]] std::shared_ptr<DocumentStore> MakeDocuments(std::shared_ptr<Core> core);
[[nodiscard]] std::shared_ptr<AuthService> MakeAuth(std::shared_ptr<Core> core);
[[nodiscard]] std::shared_ptr<AdminAuth> MakeAdmin(std::shared_ptr<Core> core, ServiceAccountCredential credential);
[[nodiscard]] std::shared_ptr<FileStorage> MakeStorage(std::shared_ptr<Core> core);
// Removes the staging files of transfers that ended without cleaning up (a killed process).
// Another process may share the folder with transfers under way, so only files untouched for
// longer than any live transfer pauses between writes go. Run once as the core opens.
void RemoveStaleStagingFiles(const Core& core);

}  // namespace quarvel::local
