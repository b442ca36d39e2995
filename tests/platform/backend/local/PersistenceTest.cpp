/*
 * Checks that the database file survives changes of schema, use by two processes at once and the
 * sudden death of a writer. Writer runs a separate program that stores numbered documents and
 * prints each number once its write has completed, and the tests read those numbers through a
 * pipe. IntegrityCheck and Scalar look into the file through raw SQLite connections. Tests that
 * alter or check the file from outside close the fixture first and reopen it afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <set>
#include <string>

#include "LocalFixture.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::LocalFixture;

// The writer program, started with its stdout on a pipe.
class Writer {
 public:
  // A negative count makes the program write until it is killed. If no pipe can be made, the
  // members keep their defaults and NextWritten gives -1.
  Writer(const LocalBackendOptions& options, long count) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Everything the child needs is made before fork: after it only exec-safe calls are made.
    const std::string countText = std::to_string(count);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(QUARVEL_WRITE_LOOP, QUARVEL_WRITE_LOOP, options.databasePath.c_str(), options.storagePath.c_str(),
            countText.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl failed. _exit skips the exit handlers and the buffered output that
      // the child copied from the test process.
      _exit(127);
    }
    // The parent must give up its write end, or reading would not see the end of the pipe after
    // the child is gone.
    close(fds[1]);
    out_ = fdopen(fds[0], "r");
  }
  ~Writer() {
    // A test that returns early on a failed assertion still ends its child here. Once reaped, the
    // process id may belong to another process and must not be signalled.
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ != nullptr) fclose(out_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // The next number the writer reported as written, or -1 at its end.
  long NextWritten() {
    long n = -1;
    // Waits until the child prints a line or its end of the pipe closes.
    if (out_ == nullptr || std::fscanf(out_, "%ld", &n) != 1) return -1;
    return n;
  }
  int KillAndReap() {
    kill(pid_, SIGKILL);
    return Reap();
  }
  // Blocks until the child ends, so an endless writer has to be killed first. The status is raw
  // and needs the W macros.
  int Reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool reaped_ = false;
};

std::string IntegrityCheck(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
  std::string result;
  // A sound file gives the single row "ok". Problems come as rows of their own and make the joined
  // text differ from it.
  while (sqlite3_step(statement) == SQLITE_ROW)
    result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

std::string Scalar(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The backend closed before may still be finishing its last checkpoint on its own thread.
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* statement = nullptr;
  std::string result;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW &&
      sqlite3_column_text(statement, 0) != nullptr) {
    result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

TEST(Persistence, OlderFilesAreMigratedAndNewerOnesRefused) {
  LocalFixture fixture;
  ASSERT_TRUE(
      Await(fixture.Services().documents->Document("user_sheets/a@x.com").Set({{"info", Value{{"client", "V"}}}}))
          .IsCompletedSuccessfully());
  fixture.Close();
  const auto path = fixture.Options().databasePath;
  // Put the file back to the first schema, which had a second index.
  (void)Scalar(path,
               "CREATE INDEX documents_by_client ON documents(collection, json_extract(data, '$.info.client'), id)");
  (void)Scalar(path, "PRAGMA user_version=1");
  fixture.Open();
  ASSERT_FALSE(fixture.Local().OpenError().has_value());
  // Opening must bring the version from 1 back to 2 and drop the extra index, with the document
  // still there.
  EXPECT_EQ(Scalar(path, "PRAGMA user_version"), "2");
  EXPECT_EQ(Scalar(path, "SELECT count(*) FROM sqlite_master WHERE name = 'documents_by_client'"), "0");
  EXPECT_EQ(Await(fixture.Services().documents->Collection("user_sheets").OrderBy("info.client").Get()).Result().Size(),
            1u);
  fixture.Close();

  (void)Scalar(path, "PRAGMA user_version=99");
  fixture.Open();
  auto error = fixture.Local().OpenError();
  ASSERT_TRUE(error.has_value());
  EXPECT_NE(error->message.find("newer version"), std::string::npos) << error->message;
}

TEST(Persistence, WhatOneProcessWritesASecondReadsWhileItWrites) {
  LocalFixture fixture;
  auto store = fixture.Services().documents;
  // The writer runs as a second process on the files that the fixture keeps open.
  Writer writer(fixture.Options(), 300);
  long last = -1;
  for (long n; (n = writer.NextWritten()) >= 0;) {
    last = n;
    // True for 0, 50, 100, 150, 200 and 250. The number was printed after its write completed, so
    // the document must already be visible here.
    if (n % 50 == 0) {
      // Read (and write) from this process while the other one keeps writing.
      auto read = Await(store->Document("loop/" + std::to_string(n)).Get());
      ASSERT_TRUE(read.IsCompletedSuccessfully()) << read.GetError().message;
      EXPECT_EQ(read.Result().GetInteger("n"), n);
      EXPECT_TRUE(Await(store->Document("mine/" + std::to_string(n)).Set({{"n", 1}})).IsCompletedSuccessfully());
    }
  }
  const int status = writer.Reap();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(last, 299);
  EXPECT_EQ(Await(store->Collection("loop").Get()).Result().Size(), 300u);
}

TEST(Persistence, KilledWriterLeavesASoundFileWithEveryCompletedWrite) {
  LocalFixture fixture;
  const auto options = fixture.Options();
  fixture.Close();
  std::set<long> completed;
  {
    Writer writer(options, -1);
    // The size is tested before reading, so the loop stops at exactly 400 numbers while the writer
    // is still running.
    for (long n; completed.size() < 400 && (n = writer.NextWritten()) >= 0;) completed.insert(n);
    // SIGKILL cannot be caught, so the writer gets no chance to close the database. Reaping it
    // makes sure it is gone before the file is checked.
    writer.KillAndReap();
  }
  ASSERT_EQ(completed.size(), 400u);
  EXPECT_EQ(IntegrityCheck(options.databasePath), "ok");
  fixture.Open();
  auto all = Await(fixture.Services().documents->Collection("loop").Get());
  ASSERT_TRUE(all.IsCompletedSuccessfully());
  std::set<long> stored;
  for (const auto& document : all.Result()) stored.insert(*document.GetInteger("n"));
  // Checked in one direction: the writer may have stored more documents than the test read numbers
  // for, and those extra ones are fine.
  for (long n : completed) EXPECT_TRUE(stored.count(n)) << "write " << n << " completed but was lost";
}

}  // namespace
}  // namespace quarvel
