// What the crash and concurrency tests share: command lines of the app and the admin tool on a
// data folder, the demo state as the admin tool prints it, and reads of the stored records.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "platform/backend/Documents.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/engine/Application.h"
#include "records/UsageText.h"
#include "support/ProcessHarness.h"
#include "support/TempFolder.h"
#include "support/VisitCounter.h"

namespace quarvel::testing {

inline const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

inline std::string DemoSettings() { return ShellQuoted((kSource / "config/demo.json").string()); }

inline std::string AdminCommand(const std::filesystem::path& data) {
  return ShellQuoted(QUARVEL_ADMIN) + " --config " + DemoSettings() + " --data " + ShellQuoted(data.string());
}

// The app, headless on the demo settings; `arguments` as on its command line.
inline std::string AppCommand(const std::filesystem::path& data, const std::string& arguments) {
  return "cd " + ShellQuoted(kSource.string()) + " && QUARVEL_DATA=" + ShellQuoted(data.string()) + " " +
         ShellQuoted(QUARVEL_EXECUTABLE) + " --headless --config " + DemoSettings() + " " + arguments;
}

inline std::filesystem::path DatabaseOf(const std::filesystem::path& data) {
  return data / "backend" / "quarvel.sqlite";
}

// Runs to the end; the outcome.
inline ProcessOutcome RunToEnd(const std::string& command, const std::filesystem::path& outputFile) {
  HarnessProcess process(command, outputFile);
  return process.Wait();
}

// Accounts, records and storage objects as `users list` and `storage ls` print them, without the
// account ids (new ones each seed).
inline std::string StoredState(const std::filesystem::path& data, const std::filesystem::path& scratch) {
  const ProcessOutcome users = RunToEnd(AdminCommand(data) + " users list", scratch / "users.txt");
  const ProcessOutcome files = RunToEnd(AdminCommand(data) + " storage ls", scratch / "files.txt");
  std::string state = users.output;
  for (std::size_t at = state.find("uid="); at != std::string::npos; at = state.find("uid=", at + 5)) {
    const std::size_t end = state.find_first_of(" \n", at);
    state.replace(at + 4, (end == std::string::npos ? state.size() : end) - at - 4, "*");
  }
  return state + files.output;
}

// Reads documents of a data folder that no process is using any more.
class StoreReader {
 public:
  explicit StoreReader(const std::filesystem::path& data)
      : local_(LocalBackend::Create(LocalBackendOptions::InDataFolder(data))) {}

  // The document's fields; none when it is not there (or cannot be read).
  std::optional<FieldMap> Read(const std::string& path) const {
    auto read = local_->Services().documents->Document(path).Get();
    read.Wait();
    if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) return std::nullopt;
    return read.Result().GetData();
  }

 private:
  std::shared_ptr<LocalBackend> local_;
};

// The default account's visits of ColunaLombar on this machine today: the counter, and the ids of
// its entries that hold both times.
struct VisitRecords {
  int count = 0;
  std::vector<std::string> completeEntries;
};

inline VisitRecords StoredColunaLombarVisits(const std::filesystem::path& data) {
  VisitRecords visits;
  auto local = LocalBackend::Create(LocalBackendOptions::InDataFolder(data));
  auto documents = local->Services().documents;
  const std::vector<std::string> counter =
      testing::DefaultAccountVisitCounter("ColunaLombar", usage::FormatDate(std::chrono::system_clock::now()));
  auto read = DocumentReference(documents, ResourcePath(counter)).Get();
  read.Wait();
  if (!read.IsCompletedSuccessfully() || !read.Result().Exists()) return visits;
  visits.count = static_cast<int>(read.Result().GetNumber("count").value_or(0));
  for (int id = 0; id < 20; ++id) {
    auto path = counter;
    path.insert(path.end(), {"Horarios", std::to_string(id)});
    auto entry = DocumentReference(documents, ResourcePath(path)).Get();
    entry.Wait();
    if (entry.IsCompletedSuccessfully() && entry.Result().GetString("openApp") &&
        entry.Result().GetString("closeApp")) {
      visits.completeEntries.push_back(std::to_string(id));
    }
  }
  return visits;
}

// A random source whose seed the test prints, so a failing run can be repeated.
inline std::mt19937 SeededRandom(unsigned& seed) {
  seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  return std::mt19937(seed);
}

}  // namespace quarvel::testing
