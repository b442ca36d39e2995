// Records COUNT visits of one module under one counter document of the local backend at
// DATABASE, as an app on another device of the same account would: each visit's counter is read
// at its opening and the visit is written at its close. Prints the visit's number on its own
// line once it is stored; the log (retries, failures) goes to stderr. Starts its visits when a
// line arrives on stdin, so several writers start together, and with PAUSE_AT waits for a second
// line after that many visits. Exit code 1 when a visit could not be stored.
#include <cstdio>
#include <optional>
#include <string>

#include "platform/backend/local/LocalBackend.h"
#include "records/VisitWriter.h"

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: records_visit_loop DATABASE STORAGE WRITER COUNT BUSY_MS [PAUSE_AT]\n");
    return 2;
  }
  quarvel::LocalBackendOptions options;
  options.databasePath = argv[1];
  options.storagePath = argv[2];
  const std::string writer = argv[3];
  const long count = std::stol(argv[4]);
  options.busyTimeoutMs = std::stoi(argv[5]);
  const long pauseAt = argc > 6 ? std::stol(argv[6]) : -1;
  // Opening takes the write lock for a moment; with a short busy timeout, writers starting
  // together on a loaded machine may find it taken: they open again, as a user would restart.
  auto backend = quarvel::LocalBackend::Create(options);
  for (int tries = 1; backend->OpenError() && tries < 100; ++tries) {
    if (backend->OpenError()->message.find("locked") == std::string::npos) break;
    backend = quarvel::LocalBackend::Create(options);
  }
  if (auto error = backend->OpenError()) {
    std::fprintf(stderr, "%s\n", error->message.c_str());
    return 1;
  }
  auto documents = backend->Services().documents;
  const auto counter = documents->Document(
      "user_access/padrao@quarvel.example/Android/Android OS 11 /SM-A225F/"
      "Versao: 1.0.0/Data: 07 03 2026/ColunaLombar");
  // Enough tries to outlast a lock of several seconds at this busy timeout.
  quarvel::usage::VisitWriteOptions writeOptions;
  writeOptions.maxUnavailableTries = 20000 / std::max(options.busyTimeoutMs, 1);
  char go[8];
  if (std::fgets(go, sizeof go, stdin) == nullptr) return 2;
  for (long n = 0; n < count; ++n) {
    if (n == pauseAt && std::fgets(go, sizeof go, stdin) == nullptr) return 2;
    auto opening = counter.Get();
    opening.Wait();
    std::optional<quarvel::DocumentSnapshot> read;
    if (opening.IsCompletedSuccessfully()) read = opening.Result();
    auto close = quarvel::usage::RecordVisit(documents, counter, read, {writer, std::to_string(n)}, writeOptions);
    close.Wait();
    if (!close.IsCompletedSuccessfully()) return 1;
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
  return 0;
}
