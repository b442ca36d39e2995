#include "platform/backend/local/LocalBackend.h"

#include <sodium.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/backend/local/DocumentCodec.h"
#include "platform/backend/local/DocumentSql.h"
#include "platform/backend/local/SerialQueue.h"
#include "platform/backend/local/Sqlite.h"
#include "platform/core/Log.h"

namespace quarvel {

namespace local {

namespace {

// Each entry moves the schema from version i to i + 1; applied in one transaction per start.
// The expression indexes serve the two user lists: all records ordered by info.client, and
// info.client equal to X with info.role equal to Y. Queries must spell the expressions exactly
// as here for SQLite to use them, and name the index (INDEXED BY): without statistics the
// planner prefers the primary key for "ORDER BY id" and scans the whole collection.
const char* const kMigrations[] = {
    R"sql(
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
CREATE INDEX documents_by_client ON documents(collection, json_extract(data, '$.info.client'), id);
CREATE INDEX documents_by_client_role
  ON documents(collection, json_extract(data, '$.info.client'), json_extract(data, '$.info.role'), id);
CREATE TABLE service_accounts(
  key_id TEXT PRIMARY KEY,
  project_id TEXT NOT NULL,
  client_email TEXT NOT NULL,
  key_hash TEXT NOT NULL);
CREATE TABLE settings(key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql",
    // One index serves both lists: writes maintain one index fewer; the ordered list restores
    // the order by id within each client itself.
    R"sql(
DROP INDEX documents_by_client;
)sql",
};

constexpr const char* kAccountByEmail =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts WHERE email_key = ?1";
constexpr const char* kAccountByUid =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts WHERE uid = ?1";
constexpr const char* kAllAccounts =
    "SELECT uid, email, display_name, password_hash, anonymous, disabled, failed_sign_ins, first_failure_ms "
    "FROM accounts ORDER BY email_key IS NULL, email_key, uid";
constexpr const char* kInsertAccount =
    "INSERT INTO accounts(uid, email, email_key, display_name, password_hash, anonymous, created_ms) "
    "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr const char* kDeleteAccount = "DELETE FROM accounts WHERE uid = ?1";
// A failure outside the window starts a new window; inside it, it counts.
constexpr const char* kRecordFailure =
    "UPDATE accounts SET "
    "failed_sign_ins = CASE WHEN first_failure_ms IS NULL OR ?2 - first_failure_ms > ?3 THEN 1 "
    "ELSE failed_sign_ins + 1 END, "
    "first_failure_ms = CASE WHEN first_failure_ms IS NULL OR ?2 - first_failure_ms > ?3 THEN ?2 "
    "ELSE first_failure_ms END WHERE uid = ?1";
constexpr const char* kClearFailures =
    "UPDATE accounts SET failed_sign_ins = 0, first_failure_ms = NULL WHERE uid = ?1";
constexpr const char* kServiceAccountHash = "SELECT key_hash, project_id FROM service_accounts WHERE key_id = ?1";
constexpr const char* kRegisterServiceAccount =
    "INSERT INTO service_accounts(key_id, project_id, client_email, key_hash) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key_id) DO UPDATE SET project_id = excluded.project_id, client_email = excluded.client_email, "
    "key_hash = excluded.key_hash";
constexpr const char* kGetSetting = "SELECT value FROM settings WHERE key = ?1";
constexpr const char* kPutSetting =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

// The hosted service's rule: something, one "@", something, and no second "@".
bool IsWellFormedEmail(std::string_view email) {
  const auto at = email.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find('@', at + 1) == std::string_view::npos;
}

std::size_t CodePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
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

// The decoded fields of a stored document, parsed on first use (lists often read only ids). The
// stored text is either owned or a view into the rows of the query that read it.
class StoredFields final : public FieldSource {
 public:
  explicit StoredFields(std::string encoded) : owned_(std::move(encoded)), encoded_(owned_) {}
  explicit StoredFields(std::string_view view, std::nullptr_t) : encoded_(view) {}
  StoredFields(const StoredFields&) = delete;
  StoredFields& operator=(const StoredFields&) = delete;

  const FieldMap& Fields() const override {
    std::call_once(once_, [this] {
      Result<FieldMap> decoded = DecodeFields(encoded_);
      if (decoded.Ok()) {
        fields_ = std::move(decoded).Value();
      } else {
        Log::Error("{}", decoded.GetError().message);
      }
    });
    return fields_;
  }

 private:
  mutable std::once_flag once_;
  const std::string owned_;
  const std::string_view encoded_;
  mutable FieldMap fields_;
};

// The rows one query read: their stored texts in a few large chunks and their field sources,
// shared by every snapshot of the result, so a long list costs few allocations per row.
class QueryRows {
 public:
  // A field source for `data`, alive as long as any snapshot of these rows.
  static std::shared_ptr<const FieldSource> Add(const std::shared_ptr<QueryRows>& rows, std::string_view data) {
    rows->sources_.emplace_back(rows->Keep(data), nullptr);
    return std::shared_ptr<const FieldSource>(rows, &rows->sources_.back());
  }

 private:
  // Chunks start small (most results are short) and double up to a ceiling.
  static constexpr std::size_t kFirstChunkBytes = 4 * 1024;
  static constexpr std::size_t kMaxChunkBytes = 256 * 1024;

  std::string_view Keep(std::string_view data) {
    if (data.size() > kMaxChunkBytes / 4) {
      large_.emplace_back(data);
      return large_.back();
    }
    if (chunks_.empty() || chunkUsed_ + data.size() > chunkSize_) {
      chunkSize_ = chunks_.empty() ? kFirstChunkBytes : std::min(chunkSize_ * 2, kMaxChunkBytes);
      if (chunkSize_ < data.size()) chunkSize_ = kMaxChunkBytes;
      // Left uninitialised: every byte handed out is written first.
      chunks_.emplace_back(new char[chunkSize_]);
      chunkUsed_ = 0;
    }
    char* at = chunks_.back().get() + chunkUsed_;
    std::copy(data.begin(), data.end(), at);
    chunkUsed_ += data.size();
    return {at, data.size()};
  }

  std::vector<std::unique_ptr<char[]>> chunks_;
  std::size_t chunkSize_ = 0;
  std::size_t chunkUsed_ = 0;
  std::deque<std::string> large_;
  std::deque<StoredFields> sources_;
};

DocumentSnapshot StoredSnapshot(const std::shared_ptr<QueryRows>& rows, const ResourcePath& collection,
                                std::string_view id, std::string_view data) {
  std::vector<std::string> segments;
  segments.reserve(collection.Segments().size() + 1);
  segments = collection.Segments();
  segments.emplace_back(id);
  return DocumentSnapshot(ResourcePath(std::move(segments)), QueryRows::Add(rows, data));
}

struct AccountRow {
  std::string uid;
  std::string email;
  std::string displayName;
  std::string passwordHash;
  bool anonymous = false;
  bool disabled = false;
  std::int64_t failedSignIns = 0;
  std::optional<std::int64_t> firstFailureMs;

  [[nodiscard]] UserRecord ToRecord() const { return UserRecord{uid, email, displayName, anonymous, disabled}; }
};

AccountRow ReadAccount(const sqlite::Statement& s) {
  AccountRow row;
  row.uid = std::string(s.Text(0));
  row.email = std::string(s.Text(1));
  row.displayName = std::string(s.Text(2));
  row.passwordHash = std::string(s.Text(3));
  row.anonymous = s.Integer(4) != 0;
  row.disabled = s.Integer(5) != 0;
  row.failedSignIns = s.Integer(6);
  if (!s.IsNull(7)) row.firstFailureMs = s.Integer(7);
  return row;
}

}  // namespace

// The file, the thread and what every service shares. Work reaches the connection only through
// Run, so the connection is used from the backend's thread alone.
class Core {
 public:
  explicit Core(LocalBackendOptions options) : options_(std::move(options)) {
    if (!options_.clock) options_.clock = [] { return std::chrono::system_clock::now(); };
    queue_.Submit({[this] { OpenOnQueue(); }, {}});
  }
  ~Core() {
    queue_.Stop();
    StopCheckpoints();
  }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const LocalBackendOptions& Options() const { return options_; }
  std::optional<Error> OpenError() {
    // The open runs first on the queue; wait for it so callers see its outcome.
    TaskCompletionSource<void> done;
    queue_.Submit({[done] { done.SetResult(); }, [done] { done.SetCanceled(); }});
    done.GetTask().Wait();
    std::lock_guard lock(openMutex_);
    return openError_;
  }
  bool IsUsable() const { return db_.IsOpen() && !openFailed_; }
  const Error& OpenFailure() const { return openErrorOnQueue_; }

  sqlite::Database& Db() { return db_; }
  std::filesystem::path ObjectsRoot() const { return options_.storagePath / "objects"; }
  std::filesystem::path IncomingRoot() const { return options_.storagePath / "incoming"; }
  std::int64_t NowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(options_.clock().time_since_epoch()).count();
  }

  // Runs `work()` on the backend's thread; the task ends with its Result.
  template <class T, class F>
  Task<T> Run(F work) {
    TaskCompletionSource<T> source;
    queue_.Submit({[source, work = std::move(work)]() mutable {
                     auto result = work();
                     if (!result.Ok()) {
                       source.SetError(result.GetError());
                     } else if constexpr (std::is_void_v<T>) {
                       source.SetResult();
                     } else {
                       source.SetResult(std::move(result).Value());
                     }
                   },
                   [source] { source.SetCanceled(); }});
    return source.GetTask();
  }
  // Runs a job that completes its own task (used where the completion order matters).
  void Submit(std::function<void()> run, std::function<void()> cancel) {
    queue_.Submit({std::move(run), std::move(cancel)});
  }

 private:
  // Checkpoints (copying the WAL back into the file, with its fsync) run on a thread of their
  // own with their own connection, so a write never waits for one. The writer tells it when the
  // WAL has grown; it also runs every few seconds.
  static int OnWalCommit(void* self, sqlite3* /*db*/, const char* /*name*/, int frames) {
    if (frames >= kCheckpointFrames) static_cast<Core*>(self)->checkpointWake_.notify_one();
    return SQLITE_OK;
  }

  void StartCheckpoints() {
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

  void StopCheckpoints() {
    if (!checkpointer_.joinable()) return;
    {
      std::lock_guard lock(checkpointMutex_);
      checkpointStop_ = true;
    }
    checkpointWake_.notify_one();
    checkpointer_.join();
  }

  void OpenOnQueue() {
    Status status = OpenAndMigrate();
    if (status.Ok()) StartCheckpoints();
    std::lock_guard lock(openMutex_);
    if (!status.Ok()) {
      openFailed_ = true;
      openErrorOnQueue_ = status.GetError();
      openError_ = status.GetError();
      Log::Error("local backend: {}", status.GetError().message);
    }
  }

  Status OpenAndMigrate() {
    std::error_code ec;
    if (options_.databasePath.has_parent_path()) {
      std::filesystem::create_directories(options_.databasePath.parent_path(), ec);
    }
    if (Status s = db_.Open(options_.databasePath, options_.busyTimeoutMs); !s.Ok()) return s;
    // WAL lets a second process read while one writes; NORMAL keeps every committed write once
    // the process dies (only a power cut can lose the last commits).
    if (Status s = db_.Exec("PRAGMA journal_mode=WAL"); !s.Ok()) return s;
    if (Status s = db_.Exec("PRAGMA synchronous=NORMAL"); !s.Ok()) return s;
    // A larger page cache and memory-mapped reads keep lookups in large collections off the disk.
    if (Status s = db_.Exec("PRAGMA cache_size=-65536"); !s.Ok()) return s;
    if (Status s = db_.Exec("PRAGMA mmap_size=268435456"); !s.Ok()) return s;
    sqlite::Transaction transaction(db_);
    if (Status s = transaction.Begin(); !s.Ok()) return s;
    Error error;
    sqlite::Statement* version = db_.Prepare("PRAGMA user_version", &error);
    if (version == nullptr) return error;
    std::int64_t current = 0;
    {
      sqlite::Use use(*version);
      if (use->Step() == SQLITE_ROW) current = use->Integer(0);
    }
    const auto latest = static_cast<std::int64_t>(std::size(kMigrations));
    if (current > latest) {
      return Error(errc::kInvalidArgument,
                   "the database was made by a newer version (schema " + std::to_string(current) + ")");
    }
    for (auto v = current; v < latest; ++v) {
      if (Status s = db_.Exec(kMigrations[v]); !s.Ok()) return s;
    }
    if (current != latest) {
      // The version is a number we own, not input.
      const std::string pragma = "PRAGMA user_version=" + std::to_string(latest);
      if (Status s = db_.Exec(pragma.c_str()); !s.Ok()) return s;
    }
    if (Status s = transaction.Commit(); !s.Ok()) return s;
    std::filesystem::create_directories(ObjectsRoot(), ec);
    std::filesystem::create_directories(IncomingRoot(), ec);
    return OkStatus();
  }

  LocalBackendOptions options_;
  sqlite::Database db_;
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

namespace {

// The paths the expression indexes cover.
const FieldPath kClient("info.client");
const FieldPath kRole("info.role");

Error Unavailable(const Core& core) {
  return BackendError(DocumentError::Unavailable, "the local database is unavailable: " + core.OpenFailure().message);
}

Error DbError(sqlite::Database& db, const char* what) {
  Error e = db.LastError(what);
  return BackendError(e.code == SQLITE_BUSY ? DocumentError::Unavailable : DocumentError::Internal, e.message);
}

// ---------------------------------------------------------------------------------------------
// Documents

class LocalDocuments final : public DocumentStore {
 public:
  explicit LocalDocuments(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DocumentSnapshot> GetDocument(const ResourcePath& path) override {
    if (terminated_) return Terminated<DocumentSnapshot>();
    return core_->Run<DocumentSnapshot>([core = core_, path]() -> Result<DocumentSnapshot> {
      if (!core->IsUsable()) return Unavailable(*core);
      Error error;
      sqlite::Statement* s = core->Db().Prepare(kGetDocument, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      const ResourcePath collection = path.Parent();
      const std::string collectionKey = collection.ToString();
      use->Bind(1, collectionKey).Bind(2, path.LastSegment());
      const int rc = use->Step();
      if (rc == SQLITE_ROW) return DocumentSnapshot(path, std::make_shared<StoredFields>(std::string(use->Text(0))));
      if (rc == SQLITE_DONE) return DocumentSnapshot(path);
      return DbError(core->Db(), "read");
    });
  }

  Task<void> SetDocument(const ResourcePath& path, FieldMap fields) override {
    return CommitBatch({Write{Write::Kind::Set, path, std::move(fields), {}}});
  }
  Task<void> UpdateDocument(const ResourcePath& path, FieldUpdates updates) override {
    return CommitBatch({Write{Write::Kind::Update, path, {}, std::move(updates)}});
  }
  Task<void> DeleteDocument(const ResourcePath& path) override {
    return CommitBatch({Write{Write::Kind::Delete, path, {}, {}}});
  }

  Task<QuerySnapshot> RunQuery(const QueryDescription& query) override {
    if (terminated_) return Terminated<QuerySnapshot>();
    if (!query.collection.IsCollection()) {
      return Task<QuerySnapshot>::FromError(BackendError(DocumentError::InvalidArgument, "not a collection"));
    }
    return core_->Run<QuerySnapshot>([core = core_, query]() -> Result<QuerySnapshot> {
      if (!core->IsUsable()) return Unavailable(*core);
      return Query(core->Db(), query);
    });
  }

  Task<void> CommitBatch(std::vector<Write> writes) override {
    if (terminated_) return Terminated<void>();
    for (const auto& write : writes) {
      if (!write.path.IsDocument()) {
        return Task<void>::FromError(BackendError(DocumentError::InvalidArgument, "not a document path"));
      }
    }
    return core_->Run<void>([core = core_, writes = std::move(writes)]() -> Status {
      if (!core->IsUsable()) return Unavailable(*core);
      return Commit(core->Db(), writes);
    });
  }

  Task<void> ClearPersistence() override {
    // Nothing is cached apart from the file itself, which is the store, not a cache.
    if (terminated_) return Terminated<void>();
    return core_->Run<void>([]() -> Status { return OkStatus(); });
  }

  Task<void> Terminate() override {
    terminated_ = true;
    // Ends after the work queued before it.
    return core_->Run<void>([]() -> Status { return OkStatus(); });
  }

 private:
  template <class T>
  static Task<T> Terminated() {
    return Task<T>::FromError(
        BackendError(DocumentError::FailedPrecondition, "The client has already been terminated."));
  }

  static Status Commit(sqlite::Database& db, const std::vector<Write>& writes) {
    const bool single = writes.size() == 1 && writes[0].kind != Write::Kind::Update;
    sqlite::Transaction transaction(db);
    if (!single) {
      if (Status s = transaction.Begin(); !s.Ok()) return DbError(db, "begin");
    }
    Error error;
    sqlite::Statement* get = db.Prepare(kGetDocument, &error);
    sqlite::Statement* set = db.Prepare(kSetDocument, &error);
    sqlite::Statement* del = db.Prepare(kDeleteDocument, &error);
    if (get == nullptr || set == nullptr || del == nullptr) return error;
    for (const auto& write : writes) {
      const std::string collection = write.path.Parent().ToString();
      const std::string& id = write.path.Segments().back();
      std::string encoded;
      if (write.kind == Write::Kind::Set) {
        encoded = EncodeFields(write.fields);
      } else if (write.kind == Write::Kind::Update) {
        sqlite::Use read(*get);
        read->Bind(1, collection).Bind(2, id);
        const int rc = read->Step();
        if (rc == SQLITE_DONE) {
          return BackendError(DocumentError::NotFound, "No document to update: " + write.path.ToString());
        }
        if (rc != SQLITE_ROW) return DbError(db, "read");
        Result<FieldMap> fields = DecodeFields(read->Text(0));
        if (!fields.Ok()) return BackendError(DocumentError::DataLoss, fields.GetError().message);
        ApplyFieldUpdates(fields.Value(), write.updates);
        encoded = EncodeFields(fields.Value());
      }
      if (write.kind == Write::Kind::Delete) {
        sqlite::Use use(*del);
        use->Bind(1, collection).Bind(2, id);
        if (use->Step() != SQLITE_DONE) return DbError(db, "delete");
      } else {
        sqlite::Use use(*set);
        use->Bind(1, collection).Bind(2, id).Bind(3, encoded);
        if (use->Step() != SQLITE_DONE) return DbError(db, "write");
      }
    }
    if (!single) {
      if (Status s = transaction.Commit(); !s.Ok()) return DbError(db, "commit");
    }
    return OkStatus();
  }

  // Kind check for rows an indexed query found: SQLite compares booleans as 0/1 and texts of
  // maps and arrays as text, so the stored kind must agree with the filter's.
  static bool KindMatches(const Value& filter, std::string_view jsonType) {
    switch (filter.GetKind()) {
      case Value::Kind::String:
        return jsonType == "text";
      case Value::Kind::Integer:
      case Value::Kind::Double:
        return jsonType == "integer" || jsonType == "real";
      case Value::Kind::Bool:
        return jsonType == (*filter.AsBool() ? "true" : "false");
      default:
        return false;
    }
  }

  static bool Bindable(const Value& v) { return v.IsString() || v.IsNumber() || v.IsBool(); }

  static void BindFilter(sqlite::Statement& s, int index, const Value& v) {
    if (const auto* text = v.AsString()) {
      s.Bind(index, std::string_view(*text));
    } else if (auto i = v.AsInteger()) {
      s.Bind(index, *i);
    } else if (auto d = v.AsDouble()) {
      s.Bind(index, *d);
    } else if (auto b = v.AsBool()) {
      s.Bind(index, static_cast<std::int64_t>(*b ? 1 : 0));
    }
  }

  static Result<QuerySnapshot> Query(sqlite::Database& db, const QueryDescription& query) {
    const std::string collection = query.collection.ToString();
    auto rows = std::make_shared<QueryRows>();
    std::vector<DocumentSnapshot> found;
    Error error;

    const Value* client = nullptr;
    const Value* role = nullptr;
    bool otherFilter = false;
    for (const auto& [field, value] : query.equals) {
      if (field == kClient && client == nullptr && Bindable(value)) {
        client = &value;
      } else if (field == kRole && role == nullptr && Bindable(value)) {
        role = &value;
      } else {
        otherFilter = true;
      }
    }
    const bool orderedByClient = query.orderBy.size() == 1 && query.orderBy[0].first == kClient &&
                                 query.orderBy[0].second == Direction::Ascending;

    if (query.equals.empty() && orderedByClient) {
      // Documents whose info.client is none sort first; the index then gives the rest in order.
      sqlite::Statement* nulls = db.Prepare(kNullClients, &error);
      sqlite::Statement* ordered = db.Prepare(kOrderByClient, &error);
      if (nulls == nullptr || ordered == nullptr) return error;
      {
        sqlite::Use use(*nulls);
        use->Bind(1, collection);
        int rc;
        while ((rc = use->Step()) == SQLITE_ROW)
          found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
        if (rc != SQLITE_DONE) return DbError(db, "query");
      }
      bool mixedKinds = false;
      {
        sqlite::Use use(*ordered);
        use->Bind(1, collection);
        int rc;
        std::string runClient;
        std::size_t runStart = found.size();
        // The index orders by client, then role, then id: put each run of one client in id order.
        auto closeRun = [&] {
          if (found.size() - runStart > 1) {
            std::sort(found.begin() + static_cast<std::ptrdiff_t>(runStart), found.end(),
                      [](const DocumentSnapshot& a, const DocumentSnapshot& b) { return a.Id() < b.Id(); });
          }
        };
        while ((rc = use->Step()) == SQLITE_ROW) {
          if (use->Text(2) != "text") mixedKinds = true;
          if (use->Text(3) != runClient || found.size() == runStart) {
            closeRun();
            runStart = found.size();
            runClient.assign(use->Text(3));
          }
          found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
        }
        closeRun();
        if (rc != SQLITE_DONE) return DbError(db, "query");
      }
      // SQLite orders booleans among numbers and maps among texts; only then sort by the
      // database's own rules.
      if (mixedKinds) found = EvaluateQuery(std::move(found), query);
    } else if (query.orderBy.empty() && client != nullptr && !otherFilter) {
      sqlite::Statement* s = db.Prepare(role != nullptr ? kByClientRole : kByClient, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      use->Bind(1, collection);
      BindFilter(*use, 2, *client);
      if (role != nullptr) BindFilter(*use, 3, *role);
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW) {
        if (!KindMatches(*client, use->Text(2))) continue;
        if (role != nullptr && !KindMatches(*role, use->Text(3))) continue;
        found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
      }
      if (rc != SQLITE_DONE) return DbError(db, "query");
    } else {
      // No index for this shape: read the collection and apply the rules here.
      sqlite::Statement* s = db.Prepare(kScanCollection, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      use->Bind(1, collection);
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW)
        found.push_back(StoredSnapshot(rows, query.collection, use->Text(0), use->Text(1)));
      if (rc != SQLITE_DONE) return DbError(db, "query");
      found = EvaluateQuery(std::move(found), query);
    }
    if (query.limit && found.size() > *query.limit) found.resize(*query.limit);
    return QuerySnapshot(std::move(found));
  }

  std::shared_ptr<Core> core_;
  std::atomic<bool> terminated_{false};
};

// ---------------------------------------------------------------------------------------------
// Accounts

Error AuthFailure(AuthError code) { return BackendError(code, AuthErrorMessage(code)); }

Error AuthDbError(sqlite::Database& db, const char* what) {
  Error e = db.LastError(what);
  // A busy or unreadable store is, to the person signing in, the service being unreachable.
  const bool unreachable = e.code == SQLITE_BUSY || e.code == SQLITE_IOERR || e.code == SQLITE_CANTOPEN;
  return BackendError(unreachable ? AuthError::NetworkRequestFailed : AuthError::Failure, e.message);
}

Result<std::optional<AccountRow>> FindAccount(sqlite::Database& db, const char* sql, std::string_view key) {
  Error error;
  sqlite::Statement* s = db.Prepare(sql, &error);
  if (s == nullptr) return error;
  sqlite::Use use(*s);
  use->Bind(1, key);
  const int rc = use->Step();
  if (rc == SQLITE_DONE) return std::optional<AccountRow>();
  if (rc != SQLITE_ROW) return AuthDbError(db, "account");
  return std::optional<AccountRow>(ReadAccount(*use));
}

Result<std::string> HashPassword(const std::string& password, LocalBackendOptions::HashCost cost) {
  char hash[crypto_pwhash_STRBYTES];
  const bool minimum = cost == LocalBackendOptions::HashCost::Minimum;
  const auto ops = minimum ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const auto mem = minimum ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return BackendError(AuthError::Failure, "could not hash the password (out of memory)");
  }
  return std::string(hash);
}

Result<AccountRow> InsertAccount(Core& core, const std::string& email, const std::string& password,
                                 const std::string& displayName, bool anonymous) {
  AccountRow row;
  row.uid = RandomId(28);
  row.email = anonymous ? std::string() : LowerAscii(email);
  row.displayName = displayName;
  row.anonymous = anonymous;
  if (!anonymous) {
    Result<std::string> hash = HashPassword(password, core.Options().hashCost);
    if (!hash.Ok()) return hash.GetError();
    row.passwordHash = std::move(hash).Value();
  }
  Error error;
  sqlite::Statement* s = core.Db().Prepare(kInsertAccount, &error);
  if (s == nullptr) return error;
  sqlite::Use use(*s);
  use->Bind(1, row.uid);
  if (anonymous) {
    use->BindNull(2).BindNull(3).BindNull(5);
  } else {
    use->Bind(2, row.email).Bind(3, row.email).Bind(5, row.passwordHash);
  }
  use->Bind(4, displayName).Bind(6, static_cast<std::int64_t>(anonymous ? 1 : 0)).Bind(7, core.NowMs());
  const int rc = use->Step();
  if (rc == SQLITE_CONSTRAINT) return AuthFailure(AuthError::EmailAlreadyInUse);
  if (rc != SQLITE_DONE) return AuthDbError(core.Db(), "create account");
  return row;
}

class LocalAuth final : public AuthService, public std::enable_shared_from_this<LocalAuth> {
 public:
  explicit LocalAuth(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Ref<Account> CurrentAccount() const override {
    std::lock_guard lock(mutex_);
    return current_;
  }
  ListenerId AddStateChangedListener(std::function<void()> listener) override {
    return listeners_.Add(std::move(listener));
  }
  void RemoveStateChangedListener(ListenerId id) override { listeners_.Remove(id); }

  Task<Ref<Account>> SignInWithEmailAndPassword(std::string email, std::string password) override {
    auto self = shared_from_this();
    return Complete([self, email = std::move(email), password = std::move(password)]() -> Result<Ref<Account>> {
      // Checked in the order the hosted service reports them.
      if (email.empty()) return AuthFailure(AuthError::MissingEmail);
      if (password.empty()) return AuthFailure(AuthError::MissingPassword);
      if (!IsWellFormedEmail(email)) return AuthFailure(AuthError::InvalidEmail);
      Core& core = *self->core_;
      if (!core.IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core.OpenFailure().message);
      auto found = FindAccount(core.Db(), kAccountByEmail, LowerAscii(email));
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      const AccountRow& row = *found.Value();
      if (row.disabled) return AuthFailure(AuthError::UserDisabled);
      const auto& options = core.Options();
      const std::int64_t now = core.NowMs();
      const std::int64_t windowMs =
          std::chrono::duration_cast<std::chrono::milliseconds>(options.failedSignInWindow).count();
      if (row.failedSignIns >= options.maxFailedSignIns && row.firstFailureMs &&
          now - *row.firstFailureMs <= windowMs) {
        return BackendError(AuthError::TooManyRequests,
                            "TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled "
                            "due to many failed login attempts. Try again later.");
      }
      Error error;
      if (row.passwordHash.empty() ||
          crypto_pwhash_str_verify(row.passwordHash.c_str(), password.data(), password.size()) != 0) {
        sqlite::Statement* s = core.Db().Prepare(kRecordFailure, &error);
        if (s == nullptr) return error;
        sqlite::Use use(*s);
        use->Bind(1, row.uid).Bind(2, now).Bind(3, windowMs);
        if (use->Step() != SQLITE_DONE) return AuthDbError(core.Db(), "sign-in");
        return AuthFailure(AuthError::WrongPassword);
      }
      if (row.failedSignIns != 0) {
        sqlite::Statement* s = core.Db().Prepare(kClearFailures, &error);
        if (s == nullptr) return error;
        sqlite::Use use(*s);
        use->Bind(1, row.uid);
        (void)use->Step();
      }
      return self->SignedIn(row);
    });
  }

  Task<Ref<Account>> SignInAnonymously() override {
    auto self = shared_from_this();
    return Complete([self]() -> Result<Ref<Account>> {
      Core& core = *self->core_;
      if (!core.IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core.OpenFailure().message);
      Result<AccountRow> row = InsertAccount(core, {}, {}, {}, true);
      if (!row.Ok()) return row.GetError();
      return self->SignedIn(row.Value());
    });
  }

  Task<void> SignOut() override {
    {
      std::lock_guard lock(mutex_);
      current_ = nullptr;
    }
    auto self = shared_from_this();
    TaskCompletionSource<void> source;
    core_->Submit(
        [self, source] {
          self->listeners_.Raise();
          source.SetResult();
        },
        [source] { source.SetCanceled(); });
    return source.GetTask();
  }

 private:
  // Runs a sign-in on the backend's thread; on success the changed event is raised before the
  // task completes, so a listener has seen the new account by the time the caller does.
  template <class F>
  Task<Ref<Account>> Complete(F work) {
    auto self = shared_from_this();
    TaskCompletionSource<Ref<Account>> source;
    core_->Submit(
        [self, source, work = std::move(work)]() mutable {
          Result<Ref<Account>> result = work();
          if (!result.Ok()) {
            source.SetError(result.GetError());
            return;
          }
          self->listeners_.Raise();
          source.SetResult(result.Value());
        },
        [source] { source.SetCanceled(); });
    return source.GetTask();
  }

  Ref<Account> SignedIn(const AccountRow& row) {
    auto account = MakeRef<Account>(row.uid, row.email, row.displayName, row.anonymous);
    std::lock_guard lock(mutex_);
    current_ = account;
    return account;
  }

  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  Ref<Account> current_;
  AuthListeners listeners_;
};

class LocalAdmin final : public AdminAuth {
 public:
  LocalAdmin(std::shared_ptr<Core> core, ServiceAccountCredential credential)
      : core_(std::move(core)), credential_(std::move(credential)) {}

  Task<UserRecord> CreateUser(NewAccount account) override {
    return Admin<UserRecord>([account = std::move(account)](Core& core) -> Result<UserRecord> {
      if (!IsWellFormedEmail(account.email)) return AuthFailure(AuthError::InvalidEmail);
      if (CodePoints(account.password) < 6) {
        return BackendError(AuthError::WeakPassword, "WEAK_PASSWORD : Password should be at least 6 characters");
      }
      auto found = FindAccount(core.Db(), kAccountByEmail, LowerAscii(account.email));
      if (!found.Ok()) return found.GetError();
      if (found.Value()) return AuthFailure(AuthError::EmailAlreadyInUse);
      Result<AccountRow> row = InsertAccount(core, account.email, account.password, account.displayName, false);
      if (!row.Ok()) return row.GetError();
      return row.Value().ToRecord();
    });
  }

  Task<UserRecord> GetUser(std::string uid) override {
    return Admin<UserRecord>([uid = std::move(uid)](Core& core) -> Result<UserRecord> {
      auto found = FindAccount(core.Db(), kAccountByUid, uid);
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      return found.Value()->ToRecord();
    });
  }

  Task<UserRecord> GetUserByEmail(std::string email) override {
    return Admin<UserRecord>([email = std::move(email)](Core& core) -> Result<UserRecord> {
      if (!IsWellFormedEmail(email)) return AuthFailure(AuthError::InvalidEmail);
      auto found = FindAccount(core.Db(), kAccountByEmail, LowerAscii(email));
      if (!found.Ok()) return found.GetError();
      if (!found.Value()) return AuthFailure(AuthError::UserNotFound);
      return found.Value()->ToRecord();
    });
  }

  Task<void> DeleteUser(std::string uid) override {
    return Admin<void>([uid = std::move(uid)](Core& core) -> Status {
      Error error;
      sqlite::Statement* s = core.Db().Prepare(kDeleteAccount, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      use->Bind(1, uid);
      if (use->Step() != SQLITE_DONE) return AuthDbError(core.Db(), "delete account");
      if (core.Db().Changes() == 0) return AuthFailure(AuthError::UserNotFound);
      return OkStatus();
    });
  }

  Task<std::vector<UserRecord>> ListUsers() override {
    return Admin<std::vector<UserRecord>>([](Core& core) -> Result<std::vector<UserRecord>> {
      Error error;
      sqlite::Statement* s = core.Db().Prepare(kAllAccounts, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      std::vector<UserRecord> users;
      int rc;
      while ((rc = use->Step()) == SQLITE_ROW) users.push_back(ReadAccount(*use).ToRecord());
      if (rc != SQLITE_DONE) return AuthDbError(core.Db(), "list accounts");
      return users;
    });
  }

 private:
  // Every call first checks the credential against the keys the backend knows, as the hosted
  // service does when it exchanges the credential for a token.
  template <class T, class F>
  Task<T> Admin(F work) {
    return core_->Run<T>(
        [core = core_, credential = credential_, work = std::move(work)]() mutable -> Result<detail::TaskValue<T>> {
          if (!core->IsUsable()) return BackendError(AuthError::NetworkRequestFailed, core->OpenFailure().message);
          if (Status s = Verify(*core, credential); !s.Ok()) return s.GetError();
          if constexpr (std::is_void_v<T>) {
            Status s = work(*core);
            if (!s.Ok()) return s.GetError();
            return Unit{};
          } else {
            return work(*core);
          }
        });
  }

  static Status Verify(Core& core, const ServiceAccountCredential& credential) {
    Error error;
    sqlite::Statement* s = core.Db().Prepare(kServiceAccountHash, &error);
    if (s == nullptr) return error;
    sqlite::Use use(*s);
    use->Bind(1, credential.privateKeyId);
    const Error refused = BackendError(AuthError::InvalidCredential, "the service-account credential is not accepted");
    if (use->Step() != SQLITE_ROW) return refused;
    const std::string expected(use->Text(0));
    const std::string project(use->Text(1));
    const std::string actual = KeyHash(credential.privateKey);
    if (project != credential.projectId || project != core.Options().projectId || expected.size() != actual.size() ||
        sodium_memcmp(expected.data(), actual.data(), actual.size()) != 0) {
      return refused;
    }
    return OkStatus();
  }

  std::shared_ptr<Core> core_;
  ServiceAccountCredential credential_;
};

// ---------------------------------------------------------------------------------------------
// Storage

Error StorageFailure(StorageError code, std::string text) { return BackendError(code, std::move(text)); }

// The object's file, or an error when the path could leave the objects folder.
Result<std::filesystem::path> ObjectFile(const Core& core, const std::string& objectPath) {
  std::filesystem::path file = core.ObjectsRoot();
  std::size_t start = 0;
  bool any = false;
  while (start <= objectPath.size()) {
    std::size_t slash = objectPath.find('/', start);
    if (slash == std::string::npos) slash = objectPath.size();
    const std::string segment = objectPath.substr(start, slash - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find('\\') != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return StorageFailure(StorageError::Unknown, "invalid storage path \"" + objectPath + "\"");
    }
    file /= segment;
    any = true;
    start = slash + 1;
  }
  if (!any) return StorageFailure(StorageError::Unknown, "empty storage path");
  return file;
}

class LocalStorage final : public FileStorage {
 public:
  explicit LocalStorage(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::string Bucket() const override { return core_->Options().bucket; }

  Task<std::uint64_t> Download(const std::string& objectPath, const std::filesystem::path& localFile) override {
    return core_->Run<std::uint64_t>([core = core_, objectPath, localFile]() -> Result<std::uint64_t> {
      Result<std::filesystem::path> source = ObjectFile(*core, objectPath);
      if (!source.Ok()) return source.GetError();
      std::error_code ec;
      if (!std::filesystem::is_regular_file(source.Value(), ec)) {
        return StorageFailure(StorageError::ObjectNotFound, "Object \"" + objectPath + "\" does not exist.");
      }
      const std::filesystem::path folder = localFile.has_parent_path() ? localFile.parent_path() : ".";
      if (localFile.filename().empty() || !std::filesystem::is_directory(folder, ec)) {
        return StorageFailure(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": no such folder");
      }
      // Copy beside the target and rename, so a failed copy never leaves a partial file there.
      const std::filesystem::path partial = folder / (localFile.filename().string() + ".part-" + RandomId(8));
      std::filesystem::copy_file(source.Value(), partial, std::filesystem::copy_options::overwrite_existing, ec);
      if (!ec) std::filesystem::rename(partial, localFile, ec);
      if (ec) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return StorageFailure(StorageError::Unknown, "cannot write \"" + localFile.string() + "\": " + ec.message());
      }
      return static_cast<std::uint64_t>(std::filesystem::file_size(localFile, ec));
    });
  }

  Task<void> Upload(const std::string& objectPath, std::string bytes) override {
    return core_->Run<void>([core = core_, objectPath, bytes = std::move(bytes)]() -> Status {
      Result<std::filesystem::path> target = ObjectFile(*core, objectPath);
      if (!target.Ok()) return target.GetError();
      std::error_code ec;
      std::filesystem::create_directories(target.Value().parent_path(), ec);
      std::filesystem::create_directories(core->IncomingRoot(), ec);
      const std::filesystem::path incoming = core->IncomingRoot() / RandomId(16);
      {
        std::ofstream out(incoming, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return StorageFailure(StorageError::Unknown, "cannot store \"" + objectPath + "\"");
      }
      std::filesystem::rename(incoming, target.Value(), ec);
      if (ec) {
        std::error_code ignored;
        std::filesystem::remove(incoming, ignored);
        return StorageFailure(StorageError::Unknown, "cannot store \"" + objectPath + "\": " + ec.message());
      }
      return OkStatus();
    });
  }

  Task<std::vector<std::string>> List(const std::string& prefix) override {
    return core_->Run<std::vector<std::string>>([core = core_, prefix]() -> Result<std::vector<std::string>> {
      std::filesystem::path folder = core->ObjectsRoot();
      if (!prefix.empty()) {
        Result<std::filesystem::path> at = ObjectFile(*core, prefix);
        if (!at.Ok()) return at.GetError();
        folder = at.Value();
      }
      std::vector<std::string> paths;
      std::error_code ec;
      if (std::filesystem::is_regular_file(folder, ec)) return std::vector<std::string>{prefix};
      if (!std::filesystem::is_directory(folder, ec)) return paths;
      for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
           !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) {
          paths.push_back(std::filesystem::relative(it->path(), core->ObjectsRoot(), ec).generic_string());
        }
      }
      std::sort(paths.begin(), paths.end());
      return paths;
    });
  }

 private:
  std::shared_ptr<Core> core_;
};

// ---------------------------------------------------------------------------------------------
// Analytics and the app

constexpr const char* kAnalyticsKey = "analytics.collectionEnabled";

class LocalAnalytics final : public Analytics {
 public:
  explicit LocalAnalytics(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<void> SetAnalyticsCollectionEnabled(bool enabled) override {
    return core_->Run<void>([core = core_, enabled]() -> Status {
      if (!core->IsUsable()) return Unavailable(*core);
      Error error;
      sqlite::Statement* s = core->Db().Prepare(kPutSetting, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      use->Bind(1, kAnalyticsKey).Bind(2, enabled ? "true" : "false");
      if (use->Step() != SQLITE_DONE) return DbError(core->Db(), "analytics");
      return OkStatus();
    });
  }

  Task<bool> IsAnalyticsCollectionEnabled() override {
    return core_->Run<bool>([core = core_]() -> Result<bool> {
      if (!core->IsUsable()) return Unavailable(*core);
      Error error;
      sqlite::Statement* s = core->Db().Prepare(kGetSetting, &error);
      if (s == nullptr) return error;
      sqlite::Use use(*s);
      use->Bind(1, kAnalyticsKey);
      const int rc = use->Step();
      if (rc == SQLITE_DONE) return false;
      if (rc != SQLITE_ROW) return DbError(core->Db(), "analytics");
      return use->Text(0) == "true";
    });
  }

 private:
  std::shared_ptr<Core> core_;
};

class LocalApp final : public BackendApp {
 public:
  explicit LocalApp(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DependencyStatus> CheckAndFixDependencies() override {
    return core_->Run<DependencyStatus>([core = core_]() -> Result<DependencyStatus> {
      if (!core->IsUsable()) return DependencyStatus::UnavailableOther;
      std::error_code ec;
      std::filesystem::create_directories(core->ObjectsRoot(), ec);
      std::filesystem::create_directories(core->IncomingRoot(), ec);
      if (!std::filesystem::is_directory(core->ObjectsRoot(), ec)) return DependencyStatus::UnavailablePermission;
      return DependencyStatus::Available;
    });
  }

  std::shared_ptr<AdminAuth> DefaultAdminAuth() const override {
    std::lock_guard lock(mutex_);
    return admin_;
  }

  Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(const ServiceAccountCredential& credential) override {
    std::lock_guard lock(mutex_);
    if (admin_) return Error(errc::kInvalidArgument, "the administrative interface exists already");
    if (credential.projectId != core_->Options().projectId) {
      return Error(errc::kInvalidArgument, "the service-account credential belongs to another project");
    }
    admin_ = std::make_shared<LocalAdmin>(core_, credential);
    return admin_;
  }

 private:
  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  std::shared_ptr<AdminAuth> admin_;
};

}  // namespace

}  // namespace local

LocalBackendOptions LocalBackendOptions::InDataFolder(const std::filesystem::path& dataFolder) {
  LocalBackendOptions options;
  options.databasePath = dataFolder / "backend" / "quarvel.sqlite";
  options.storagePath = dataFolder / "backend" / "storage";
  return options;
}

LocalBackendOptions LocalBackendOptions::FromSettings(const Settings::LocalBackend& settings,
                                                      const std::filesystem::path& dataFolder) {
  LocalBackendOptions options = InDataFolder(dataFolder);
  if (!settings.databasePath.empty()) {
    options.databasePath = settings.databasePath;
    options.storagePath = options.databasePath.parent_path() / "storage";
  }
  if (!settings.storagePath.empty()) options.storagePath = settings.storagePath;
  options.bucket = settings.bucket;
  options.projectId = settings.projectId;
  return options;
}

std::shared_ptr<LocalBackend> LocalBackend::Create(LocalBackendOptions options) {
  if (sodium_init() < 0) Log::Error("local backend: libsodium could not start");
  return std::shared_ptr<LocalBackend>(new LocalBackend(std::make_shared<local::Core>(std::move(options))));
}

LocalBackend::LocalBackend(std::shared_ptr<local::Core> core) : core_(std::move(core)) {
  services_.app = std::make_shared<local::LocalApp>(core_);
  services_.auth = std::make_shared<local::LocalAuth>(core_);
  services_.documents = std::make_shared<local::LocalDocuments>(core_);
  services_.storage = std::make_shared<local::LocalStorage>(core_);
  services_.analytics = std::make_shared<local::LocalAnalytics>(core_);
}

LocalBackend::~LocalBackend() = default;

std::optional<Error> LocalBackend::OpenError() const { return core_->OpenError(); }

Task<void> LocalBackend::RegisterServiceAccount(const ServiceAccountCredential& credential) {
  return core_->Run<void>([core = core_, credential]() -> Status {
    if (!core->IsUsable()) return local::Unavailable(*core);
    Error error;
    sqlite::Statement* s = core->Db().Prepare(local::kRegisterServiceAccount, &error);
    if (s == nullptr) return error;
    sqlite::Use use(*s);
    use->Bind(1, credential.privateKeyId)
        .Bind(2, credential.projectId)
        .Bind(3, credential.clientEmail)
        .Bind(4, local::KeyHash(credential.privateKey));
    if (use->Step() != SQLITE_DONE) return local::DbError(core->Db(), "register service account");
    return OkStatus();
  });
}

Task<void> LocalBackend::Flush() {
  return core_->Run<void>([]() -> Status { return OkStatus(); });
}

}  // namespace quarvel
