// The hosted services' stand-ins for tests: the auth emulator (npm firebase-tools, installed by
// scripts/setup into emulators) and the document database emulator of the Google Cloud
// CLI, each started once per test program on free loopback ports and stopped at exit, and a
// small loopback storage server that speaks the download, upload and listing forms and checks
// the bearer token. With CI=true an emulator that cannot start fails the tests; elsewhere
// they skip with the reason.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/backend/firebase/FirebaseBackend.h"
#include "platform/backend/local/LocalFixture.h"  // testing::Await, shared with the contract suite

namespace httplib {
class Server;
}

namespace quarvel::testing {

inline constexpr const char* kEmulatorProject = "demo-quarvel";
inline constexpr const char* kEmulatorBucket = "demo-quarvel.appspot.com";

// A free TCP port on 127.0.0.1 (bound and released at once).
[[nodiscard]] int FreeLoopbackPort();

// Objects in memory, served on loopback in the storage service's URL forms.
class StorageServer {
 public:
  StorageServer();
  ~StorageServer();
  StorageServer(const StorageServer&) = delete;
  StorageServer& operator=(const StorageServer&) = delete;
  [[nodiscard]] std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  void Put(const std::string& name, std::string bytes);
  void Clear();
  // Downloads take this long per 64 KiB (to test progress and cancel).
  void SetChunkDelay(std::chrono::milliseconds delay);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, std::string> objects_;
  std::chrono::milliseconds chunkDelay_{0};
};

class Emulators {
 public:
  // Started on first use; stopped when the program ends.
  static Emulators& Shared();
  // Why the shared emulators did not start, when this program asked for them and they did not;
  // else empty. Never starts them.
  [[nodiscard]] static std::string FailureIfStarted();
  ~Emulators();

  // Empty when both run; else why not.
  [[nodiscard]] const std::string& Failure() const { return failure_; }
  [[nodiscard]] const std::string& AuthHost() const { return authHost_; }
  [[nodiscard]] const std::string& FirestoreHost() const { return firestoreHost_; }
  [[nodiscard]] StorageServer& Storage() { return *storage_; }

  // Options for a backend on the emulators; each test makes its own.
  [[nodiscard]] FirebaseOptions Options() const;
  // Removes every account, document and stored object.
  void Reset();

 private:
  Emulators();
  void Stop();
  std::filesystem::path folder_;
  std::string failure_;
  std::string authHost_;
  std::string firestoreHost_;
  int authPid_ = 0;
  int firestorePid_ = 0;
  int authLifeline_ = -1;
  int firestoreLifeline_ = -1;
  std::unique_ptr<StorageServer> storage_;
};

// A fresh hosted backend on the emulators (emptied first), or why there is none: the helper a
// suite written against the backend interfaces uses. With CI=true a failure must fail the test.
[[nodiscard]] Result<Backend> MakeEmulatorBackend();

// Skips (or, with CI=true, fails) the test when the emulators are not running.
#define QUARVEL_REQUIRE_EMULATORS()                                                  \
  do {                                                                               \
    const std::string& failure_ = ::quarvel::testing::Emulators::Shared().Failure(); \
    if (!failure_.empty()) {                                                         \
      const char* ci_ = std::getenv("CI");                                           \
      if (ci_ != nullptr && std::string(ci_) == "true") FAIL() << failure_;          \
      GTEST_SKIP() << "emulators not available: " << failure_;                       \
    }                                                                                \
  } while (false)

// A hosted backend on the emulators, emptied before the test.
class EmulatorFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  [[nodiscard]] Backend& Services() { return services_; }
  [[nodiscard]] FirebaseBackend& Firebase() { return *backend_; }
  // Opens the administrative interface with the demo credential.
  std::shared_ptr<AdminAuth> Admin();
  // Creates an account with the admin interface.
  UserRecord CreateAccount(const std::string& email, const std::string& password, const std::string& name = {});
  // A second backend (another device) on the same emulators.
  [[nodiscard]] std::shared_ptr<FirebaseBackend> Another(FirebaseOptions options) const;

  std::shared_ptr<FirebaseBackend> backend_;
  Backend services_;
};

}  // namespace quarvel::testing
