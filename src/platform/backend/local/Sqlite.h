// A thin owner of one SQLite connection and its prepared statements, used only from the local
// backend's own thread. Every call reports failure as an Error (code = the SQLite result code);
// nothing throws. Statements bind parameters; SQL text never carries input.
#pragma once

#include <sqlite3.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/Error.h"

namespace quarvel::sqlite {

class Statement {
 public:
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text);
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, double value);
  Statement& BindNull(int index);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  void Reset();

  [[nodiscard]] std::string_view Text(int column) const;
  [[nodiscard]] std::int64_t Integer(int column) const { return sqlite3_column_int64(statement_, column); }
  [[nodiscard]] double Real(int column) const { return sqlite3_column_double(statement_, column); }
  [[nodiscard]] bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
  [[nodiscard]] sqlite3_stmt* Raw() const { return statement_; }

 private:
  sqlite3_stmt* statement_;
};

// Resets its statement when it goes out of scope, so a cached statement is always reusable.
class Use {
 public:
  explicit Use(Statement& statement) : statement_(statement) {}
  ~Use() { statement_.Reset(); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  Statement* operator->() const { return &statement_; }
  Statement& operator*() const { return statement_; }

 private:
  Statement& statement_;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  [[nodiscard]] Status Open(const std::filesystem::path& path, int busyTimeoutMs);
  [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }
  [[nodiscard]] Status Exec(const char* sql);
  // A statement prepared once and kept for the life of the connection; null with `error` set on
  // failure.
  Statement* Prepare(const char* sql, Error* error);
  [[nodiscard]] Error LastError(const char* what) const;
  [[nodiscard]] int Changes() const { return sqlite3_changes(db_); }
  [[nodiscard]] sqlite3* Raw() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, std::unique_ptr<Statement>> statements_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db) : db_(db) {}
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  [[nodiscard]] Status Begin();
  [[nodiscard]] Status Commit();

 private:
  Database& db_;
  bool open_ = false;
};

}  // namespace quarvel::sqlite
