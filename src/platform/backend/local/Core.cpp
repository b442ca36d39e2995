#include "platform/backend/local/Core.h"

#include <sodium.h>
#include <algorithm>
#include <system_error>

#include "platform/core/Log.h"

namespace quarvel::local {

namespace {

// The plain names of the indexes the options ask for.
std::vector<std::string> ConfiguredIndexNames(const LocalBackendOptions& options) {
  std::vector<std::string> names;
  for (const auto& fields : options.documentIndexes) {
    if (auto sql = MakeDocumentIndexSql(fields)) names.push_back(sql->name);
  }
  return names;
}

// Schema 1 had two fixed indexes over the documents; schema 2 keeps only those the options ask
// for (one of them has the same name and definition as an index made from options).
Status DropUnaskedDocumentIndexes(sqlite::Database& db, const LocalBackendOptions& options) {
  const std::vector<std::string> keep = ConfiguredIndexNames(options);
  std::vector<std::string> names;
  {
    sqlite::Use use =
        db.Bound("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'documents' AND sql IS NOT NULL");
    if (!use) return db.LastError("list indexes");
    int rc;
    while ((rc = use->Step()) == SQLITE_ROW) {
      std::string name(use->Text(0));
      if (std::find(keep.begin(), keep.end(), name) == keep.end()) names.push_back(std::move(name));
    }
    if (rc != SQLITE_DONE) return db.LastError("list indexes");
  }
  for (const auto& name : names) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    const std::string drop = "DROP INDEX " + quoted + "\"";
    if (Status s = db.Exec(drop.c_str()); !s.Ok()) return s;
  }
  return OkStatus();
}

// Each entry moves the schema from version i to i + 1; applied in one transaction per start.
struct Migration {
  const char* sql;
  Status (*code)(sqlite::Database&, const LocalBackendOptions&);
};

const Migration kMigrations[] = {
    {R"sql(
CREATE TABLE accounts(
  uid TEXT PRIMARY KEY,
  email TEXT,
  email_key TEXT UNIQUE,
  display_name TEXT NOT NULL DEFAULT '',
  password_hash TEXT,
  anonymous INTEGER NOT NULL DEFAULT 0,
  disabled INTEGER NOT NULL DEFAULT 0,
  failed_sign_ins INTEGER NOT NULL DEFAULT 0,
  first_failure_ms INTEGER,
  created_ms INTEGER NOT NULL);
CREATE TABLE documents(
  collection TEXT NOT NULL,
  id TEXT NOT NULL,
  data TEXT NOT NULL,
  PRIMARY KEY(collection, id)) WITHOUT ROWID;
CREATE TABLE service_accounts(
  key_id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  client_email TEXT NOT NULL,
  key_hash TEXT NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql",
     nullptr},
    {nullptr, &DropUnaskedDocumentIndexes},
};

}  // namespace

Core::Core(LocalBackendOptions options) : options_(std::move(options)) {
  if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
  queue_.Submit({[this] { OpenOnQueue(); }, {}});
}

Core::~Core() {
  queue_.Stop();
  StopCheckpoints();
}

std::optional<Error> Core::OpenError() {
  TaskCompletionSource<void> done;
  queue_.Submit({[done] { done.SetResult(); }, [done] { done.SetCanceled(); }});
  done.GetTask().Wait();
  std::lock_guard lock(openMutex_);
  return openError_;
}

std::int64_t Core::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock().time_since_epoch()).count();
}

void Core::SetSignedIn(std::optional<std::string> email) {
  std::lock_guard lock(signedInMutex_);
  signedIn_ = std::move(email);
}

std::optional<std::string> Core::SignedIn() const {
  std::lock_guard lock(signedInMutex_);
  return signedIn_;
}

Core::BusyGivesUp::BusyGivesUp(Core& core, bool& busy) : core_(core) {
  if (!core_.db_.IsOpen()) return;
  sqlite3_busy_handler(
      core_.db_.Raw(),
      [](void* flag, int /*count*/) {
        *static_cast<bool*>(flag) = true;
        return 0;
      },
      &busy);
}

Core::BusyGivesUp::~BusyGivesUp() {
  if (core_.db_.IsOpen()) sqlite3_busy_timeout(core_.db_.Raw(), core_.options_.busyTimeoutMs);
}

// Checkpoints (copying the WAL back into the file, with its fsync) run on a thread of their own
// with their own connection, so a write never waits for one. The writer tells it when the WAL
// has grown; it also runs every few seconds.
int Core::OnWalCommit(void* self, sqlite3* /*db*/, const char* /*name*/, int frames) {
  if (frames >= kCheckpointFrames) static_cast<Core*>(self)->checkpointWake_.notify_one();
  return SQLITE_OK;
}

void Core::StartCheckpoints() {
  sqlite3_wal_hook(db_.Raw(), &Core::OnWalCommit, this);
  checkpointer_ = std::thread([this] {
    sqlite::Database connection;
    if (!connection.Open(options_.databasePath, options_.busyTimeoutMs).Ok()) return;
    std::unique_lock lock(checkpointMutex_);
    while (!checkpointStop_) {
      checkpointWake_.wait_for(lock, std::chrono::seconds(2));
      lock.unlock();
      (void)connection.Exec("PRAGMA wal_checkpoint(PASSIVE)");
      lock.lock();
    }
  });
}

void Core::StopCheckpoints() {
  if (!checkpointer_.joinable()) return;
  {
    std::lock_guard lock(checkpointMutex_);
    checkpointStop_ = true;
  }
  checkpointWake_.notify_one();
  checkpointer_.join();
}

void Core::OpenOnQueue() {
  Status status = OpenAndMigrate();
  if (status.Ok()) {
    StartCheckpoints();
    RemoveStaleStagingFiles(*this);
  }
  std::lock_guard lock(openMutex_);
  if (!status.Ok()) {
    openFailed_ = true;
    openErrorOnQueue_ = status.GetError();
    openError_ = status.GetError();
    Log::Error("local backend: {}", status.GetError().message);
  }
}

namespace {
constexpr int kJournalRetryMs = 10;
}  // namespace

sqlite::Database* Core::ScanDb(Error& error) {
  if (scanDb_.IsOpen()) return &scanDb_;
  if (Status s = scanDb_.Open(options_.databasePath, options_.busyTimeoutMs); !s.Ok()) {
    error = s.GetError();
    return nullptr;
  }
  // The file is in WAL mode already (the main connection made it so); this one only reads.
  if (Status s = scanDb_.Exec("PRAGMA query_only=ON"); !s.Ok()) {
    error = s.GetError();
    return nullptr;
  }
  return &scanDb_;
}

Status Core::OpenAndMigrate() {
  std::error_code ec;
  if (options_.databasePath.has_parent_path()) {
    std::filesystem::create_directories(options_.databasePath.parent_path(), ec);
  }
  if (Status s = db_.Open(options_.databasePath, options_.busyTimeoutMs); !s.Ok()) return s;
  // WAL lets a second process read while one writes; NORMAL keeps every committed write once
  // the process dies (only a power cut can lose the last commits).
  // Switching a new file to WAL takes its lock without the busy handler: two processes opening
  // a fresh file at once would see the other's lock. Try again for the busy timeout.
  for (int waitedMs = 0;; waitedMs += kJournalRetryMs) {
    Status s = db_.Exec("PRAGMA journal_mode=WAL");
    if (s.Ok()) break;
    if (s.GetError().code != SQLITE_BUSY || waitedMs >= options_.busyTimeoutMs) return s;
    sqlite3_sleep(kJournalRetryMs);
  }
  if (Status s = db_.Exec("PRAGMA synchronous=NORMAL"); !s.Ok()) return s;
  // A larger page cache and memory-mapped reads keep lookups in large collections off the disk.
  if (Status s = db_.Exec("PRAGMA cache_size=-65536"); !s.Ok()) return s;
  if (Status s = db_.Exec("PRAGMA mmap_size=268435456"); !s.Ok()) return s;
  sqlite::Transaction transaction(db_);
  if (Status s = transaction.Begin(); !s.Ok()) return s;
  std::int64_t current = 0;
  {
    sqlite::Use use = db_.Bound("PRAGMA user_version");
    if (!use) return db_.LastError("prepare");
    if (use->Step() == SQLITE_ROW) current = use->Integer(0);
  }
  const auto latest = static_cast<std::int64_t>(std::size(kMigrations));
  if (current > latest) {
    return Error(errc::kInvalidArgument,
                 "the database was made by a newer version (schema " + std::to_string(current) + ")");
  }
  for (auto v = current; v < latest; ++v) {
    const Migration& migration = kMigrations[v];
    if (migration.sql != nullptr) {
      if (Status s = db_.Exec(migration.sql); !s.Ok()) return s;
    }
    if (migration.code != nullptr) {
      if (Status s = migration.code(db_, options_); !s.Ok()) return s;
    }
  }
  if (current != latest) {
    // The version is a number we own, not input.
    const std::string pragma = "PRAGMA user_version=" + std::to_string(latest);
    if (Status s = db_.Exec(pragma.c_str()); !s.Ok()) return s;
  }
  if (Status s = MakeIndexes(); !s.Ok()) return s;
  if (Status s = transaction.Commit(); !s.Ok()) return s;
  std::filesystem::create_directories(ObjectsRoot(), ec);
  std::filesystem::create_directories(IncomingRoot(), ec);
  return OkStatus();
}

// The indexes are made when missing and never dropped here: another process may use the same
// file with other options. A name taken by another definition gets a hashed name instead.
Status Core::MakeIndexes() {
  for (const auto& fields : options_.documentIndexes) {
    std::optional<DocumentIndexSql> sql = MakeDocumentIndexSql(fields);
    if (!sql) {
      std::string names;
      for (const auto& field : fields) names += (names.empty() ? "" : ", ") + field.ToString();
      return Error(errc::kInvalidArgument, "cannot index the fields (" + names + "): each must be a plain name path");
    }
    bool free = false;
    for (bool hashed : {false, true}) {
      if (hashed) sql = MakeDocumentIndexSql(fields, true);
      const bool sameNameAsAnother = std::any_of(indexes_.begin(), indexes_.end(), [&](const DocumentIndexSql& made) {
        return made.name == sql->name && made.fields != sql->fields;
      });
      if (sameNameAsAnother) continue;
      sqlite::Use use = db_.Bound("SELECT sql FROM sqlite_master WHERE type = 'index' AND name = ?1", sql->name);
      if (!use) return db_.LastError("list indexes");
      const int rc = use->Step();
      if (rc == SQLITE_ROW && !SameIndexDefinition(use->Text(0), sql->create)) continue;
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return db_.LastError("list indexes");
      free = true;
      break;
    }
    if (!free) return Error(errc::kInvalidArgument, "the index name " + sql->name + " is taken by another index");
    if (Status s = db_.Exec(sql->create.c_str()); !s.Ok()) return s;
    indexes_.push_back(std::move(*sql));
  }
  return OkStatus();
}

Error Unavailable(const Core& core) {
  return BackendError(DocumentError::Unavailable, "the local database is unavailable: " + core.OpenFailure().message);
}

Error DbError(sqlite::Database& db, const char* what) {
  Error e = db.LastError(what);
  return BackendError(e.code == SQLITE_BUSY ? DocumentError::Unavailable : DocumentError::Internal, e.message);
}

std::string RandomId(std::size_t length) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string id(length, 'a');
  for (auto& c : id) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  return id;
}

std::string KeyHash(const std::string& privateKey) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(privateKey.data()), privateKey.size(),
                     nullptr, 0);
  char hex[sizeof hash * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return hex;
}

}  // namespace quarvel::local
