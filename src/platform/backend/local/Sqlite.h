// A thin owner of one SQLite connection and its prepared statements, used only from the local
// backend's own thread. Every call reports failure as an Error (code = the SQLite result code);
// nothing throws. Statements bind parameters; SQL text never carries input.
#pragma once

#include <sqlite3.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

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
// Empty (false) when the statement could not be prepared.
class Use {
 public:
  Use() = default;
  explicit Use(Statement& statement) : statement_(&statement) {}
  ~Use() {
    if (statement_ != nullptr) statement_->Reset();
  }
  Use(Use&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  Use& operator=(Use&&) = delete;
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  explicit operator bool() const { return statement_ != nullptr; }
  Statement* operator->() const { return statement_; }
  Statement& operator*() const { return *statement_; }

 private:
  Statement* statement_ = nullptr;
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
  // A statement prepared once per SQL text and kept for the life of the connection; null with
  // `error` set on failure.
  Statement* Prepare(std::string_view sql, Error* error);
  // The statement of `sql` with `args` bound to ?1, ?2, ... in order (text, integers, doubles,
  // nullptr for NULL), ready to step; empty when it does not prepare (see LastError).
  template <class... Args>
  [[nodiscard]] Use Bound(std::string_view sql, const Args&... args);
  // Bound, then one step: SQLITE_ROW, SQLITE_DONE or an error code (also when it does not prepare).
  template <class... Args>
  [[nodiscard]] int Step(std::string_view sql, const Args&... args);
  [[nodiscard]] Error LastError(const char* what) const;
  [[nodiscard]] int Changes() const { return sqlite3_changes(db_); }
  [[nodiscard]] sqlite3* Raw() const { return db_; }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  template <class Arg>
  static void BindOne(Statement& statement, int index, const Arg& arg) {
    if constexpr (std::is_same_v<Arg, std::nullptr_t>) {
      statement.BindNull(index);
    } else if constexpr (std::is_same_v<Arg, bool>) {
      statement.Bind(index, static_cast<std::int64_t>(arg ? 1 : 0));
    } else if constexpr (std::is_integral_v<Arg>) {
      statement.Bind(index, static_cast<std::int64_t>(arg));
    } else if constexpr (std::is_floating_point_v<Arg>) {
      statement.Bind(index, static_cast<double>(arg));
    } else {
      statement.Bind(index, std::string_view(arg));
    }
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, std::unique_ptr<Statement>, TextHash, std::equal_to<>> statements_;
};

template <class... Args>
Use Database::Bound(std::string_view sql, const Args&... args) {
  Statement* statement = Prepare(sql, nullptr);
  if (statement == nullptr) return Use();
  int index = 0;
  (BindOne(*statement, ++index, args), ...);
  return Use(*statement);
}

template <class... Args>
int Database::Step(std::string_view sql, const Args&... args) {
  Use use = Bound(sql, args...);
  if (!use) return sqlite3_errcode(db_) == SQLITE_OK ? SQLITE_ERROR : sqlite3_errcode(db_);
  return use->Step();
}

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
