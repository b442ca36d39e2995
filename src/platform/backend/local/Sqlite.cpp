/*
 * Runs SQL on one SQLite connection and caches its prepared statements by their text. Prepare
 * fills the cache, callers bind and step what it returns, and a Reset readies the statement for
 * its next use. Transactions go through Exec, uncached. Open must succeed before the rest is used.
 */
#include "platform/backend/local/Sqlite.h"

namespace quarvel::sqlite {

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before the step.
Statement& Statement::Bind(int index, std::string_view text) {
  sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::Bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}
Statement& Statement::Bind(int index, double value) {
  sqlite3_bind_double(statement_, index, value);
  return *this;
}
Statement& Statement::BindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}
int Statement::Step() { return sqlite3_step(statement_); }
// Reset alone keeps the bindings; clearing them turns parameters left unbound next time into NULL
// instead of old values.
void Statement::Reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}
std::string_view Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  if (text == nullptr) return {};
  // The byte count is asked after the text, since fetching the text may convert the value. The
  // view lasts only until the next step or reset.
  return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)));
}

Database::~Database() {
  // Statements go before the connection, which close_v2 would otherwise keep alive until the last
  // is finalized.
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement->Raw());
  statements_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

Status Database::Open(const std::filesystem::path& path, int busyTimeoutMs) {
  const int rc =
      sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    Error error(rc, "cannot open the database \"" + path.string() + "\": " + sqlite3_errstr(rc));
    // A failed open usually still yields a handle to close; nulling it keeps IsOpen false.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return error;
  }
  // Primary codes only: a unique violation arrives as 19, not 2067.
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  return OkStatus();
}

Status Database::Exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return OkStatus();
  Error error(rc, message != nullptr ? message : sqlite3_errstr(rc));
  sqlite3_free(message);
  return error;
}

Statement* Database::Prepare(std::string_view sql, Error* error) {
  auto it = statements_.find(sql);
  if (it != statements_.end()) return it->second.get();
  sqlite3_stmt* raw = nullptr;
  const int rc =
      sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
  if (rc != SQLITE_OK) {
    // Read before any further call on the connection can replace its error.
    if (error != nullptr) *error = LastError("prepare");
    sqlite3_finalize(raw);
    return nullptr;
  }
  auto statement = std::make_unique<Statement>(raw);
  // The map owns the statement through a pointer, so this address survives a rehash.
  Statement* result = statement.get();
  statements_.emplace(std::string(sql), std::move(statement));
  return result;
}

Error Database::LastError(const char* what) const {
  return Error(sqlite3_errcode(db_), std::string(what) + ": " + sqlite3_errmsg(db_));
}

Transaction::~Transaction() {
  if (open_) (void)db_.Exec("ROLLBACK");
}

Status Transaction::Begin() {
  Status s = db_.Exec("BEGIN IMMEDIATE");
  // Stays false when BEGIN fails, so the destructor won't roll back a transaction this object
  // didn't start.
  open_ = s.Ok();
  return s;
}

Status Transaction::Commit() {
  Status s = db_.Exec("COMMIT");
  // A failed COMMIT leaves it open for the destructor to roll back.
  if (s.Ok()) open_ = false;
  return s;
}

}  // namespace quarvel::sqlite
