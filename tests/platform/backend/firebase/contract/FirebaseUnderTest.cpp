// The hosted backend as a kind of the backend contract: the real auth and document database
// emulators (one set for the whole program) and the loopback storage server, emptied for each
// test. This program runs the contract's cases over this kind alone, as one test program, so
// the emulators start once.
#include <atomic>

#include "Emulators.h"
#include "platform/backend/contract/BackendUnderTest.h"

namespace quarvel::testing {

namespace {

class FirebaseUnderTest : public BackendUnderTest {
 public:
  FirebaseUnderTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-firebase-XXXXXX").string();
    scratch_ = mkdtemp(pattern.data());
    Emulators& emulators = Emulators::Shared();
    if (!emulators.Failure().empty()) {
      Unavailable(emulators.Failure());
      return;
    }
    emulators.Reset();
    Open();
  }
  ~FirebaseUnderTest() override {
    services_ = {};
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }
  Backend Services() override { return services_; }
  void Reopen() override {
    services_ = {};
    Open();
  }
  Backend OpenAnother() override { return FirebaseBackend::Create(Options())->Services(); }
  void AdvanceClock(std::chrono::seconds by) override { offset_->store(offset_->load() + by); }
  std::filesystem::path Scratch() const override { return scratch_; }

 private:
  static void Unavailable(const std::string& why) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string(ci) == "true") FAIL() << why;
    GTEST_SKIP() << "emulators not available: " << why;
  }
  FirebaseOptions Options() const {
    FirebaseOptions options = Emulators::Shared().Options();
    // The contract's names: the demo project's bucket; the statistics switch in the scratch folder.
    options.storageBucket = "quarvel-demo.appspot.com";
    options.dataFolder = scratch_;
    options.clock = [offset = offset_] { return std::chrono::system_clock::now() + offset->load(); };
    return options;
  }
  void Open() { services_ = FirebaseBackend::Create(Options())->Services(); }

  std::filesystem::path scratch_;
  std::shared_ptr<std::atomic<std::chrono::system_clock::duration>> offset_ =
      std::make_shared<std::atomic<std::chrono::system_clock::duration>>(std::chrono::system_clock::duration{0});
  Backend services_;
};

}  // namespace

std::vector<BackendKind> BackendsUnderTest() {
  return {{"firebase", [] { return std::make_unique<FirebaseUnderTest>(); }}};
}

}  // namespace quarvel::testing
