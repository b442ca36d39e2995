// A local backend in a fresh temporary folder, with cheap password hashing and a clock the test
// moves by hand; removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/backend/local/LocalBackend.h"

namespace quarvel::testing {

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-backend-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Waits for a task (tests only) and returns it.
template <class T>
Task<T> Await(Task<T> task) {
  EXPECT_TRUE(task.WaitFor(std::chrono::seconds(30))) << "task did not end";
  return task;
}

struct ManualClock {
  std::shared_ptr<std::chrono::system_clock::time_point> now =
      std::make_shared<std::chrono::system_clock::time_point>(std::chrono::system_clock::now());
  void Advance(std::chrono::seconds by) const { *now += by; }
};

class LocalFixture {
 public:
  // `indexes`: the document indexes of the options (none: every query reads the collection).
  // `owned`: the collections whose documents each belong to one account.
  explicit LocalFixture(std::vector<std::vector<FieldPath>> indexes = {}, OwnedCollections owned = {})
      : indexes_(std::move(indexes)), owned_(std::move(owned)) {
    Open();
  }
  LocalBackendOptions Options() const {
    LocalBackendOptions options;
    options.databasePath = folder_.Path() / "db" / "quarvel.sqlite";
    options.storagePath = folder_.Path() / "storage";
    options.hashCost = LocalBackendOptions::HashCost::Minimum;
    options.clock = [now = clock_.now] { return *now; };
    options.documentIndexes = indexes_;
    options.ownedCollections = owned_;
    return options;
  }
  // A second backend on the same files, as another process would open them.
  [[nodiscard]] std::shared_ptr<LocalBackend> OpenAnother() const { return LocalBackend::Create(Options()); }
  void Open() { backend_ = LocalBackend::Create(Options()); }
  void Close() { backend_.reset(); }

  [[nodiscard]] Backend Services() const { return backend_->Services(); }
  [[nodiscard]] LocalBackend& Local() const { return *backend_; }
  [[nodiscard]] const std::filesystem::path& Folder() const { return folder_.Path(); }
  [[nodiscard]] const ManualClock& Clock() const { return clock_; }

 private:
  std::vector<std::vector<FieldPath>> indexes_;
  OwnedCollections owned_;
  TempFolder folder_;
  ManualClock clock_;
  std::shared_ptr<LocalBackend> backend_;
};

}  // namespace quarvel::testing
