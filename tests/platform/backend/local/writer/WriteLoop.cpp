// Writes loop/<n> = {n: n} for n = 0, 1, ... into the local backend at argv[1], printing n on
// its own line once the write's task has completed. The persistence tests kill it mid-loop.
#include <cstdio>
#include <string>

#include "platform/backend/local/LocalBackend.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: backend_write_loop DATABASE STORAGE [COUNT]\n");
    return 2;
  }
  quarvel::LocalBackendOptions options;
  options.databasePath = argv[1];
  options.storagePath = argv[2];
  const long count = argc > 3 ? std::stol(argv[3]) : -1;
  auto backend = quarvel::LocalBackend::Create(options);
  if (auto error = backend->OpenError()) {
    std::fprintf(stderr, "%s\n", error->message.c_str());
    return 1;
  }
  auto documents = backend->Services().documents;
  for (long n = 0; count < 0 || n < count; ++n) {
    auto task = documents->Document("loop/" + std::to_string(n)).Set({{"n", quarvel::Value(std::int64_t{n})}});
    task.Wait();
    if (!task.IsCompletedSuccessfully()) {
      std::fprintf(stderr, "write %ld failed: %s\n", n, task.GetError().message.c_str());
      return 1;
    }
    std::printf("%ld\n", n);
    std::fflush(stdout);
  }
  return 0;
}
