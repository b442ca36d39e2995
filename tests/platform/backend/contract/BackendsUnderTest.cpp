#include "platform/backend/contract/BackendUnderTest.h"

#include "platform/backend/faults/Faults.h"

namespace quarvel::testing {

namespace {

// The user lists' index, so the indexed query paths are held to the same rules as the scans.
const std::vector<std::vector<FieldPath>> kUserListIndex = {{FieldPath("info.client"), FieldPath("info.role")}};

class LocalUnderTest : public BackendUnderTest {
 public:
  explicit LocalUnderTest(std::vector<std::vector<FieldPath>> indexes)
      : fixture_(std::move(indexes), OwnedCollections{{kOwnedCollection}}) {}
  Backend Services() override { return fixture_.Services(); }
  void Reopen() override {
    fixture_.Close();
    fixture_.Open();
  }
  Backend OpenAnother() override { return fixture_.OpenAnother()->Services(); }
  void AdvanceClock(std::chrono::seconds by) override { fixture_.Clock().Advance(by); }
  std::filesystem::path Scratch() const override { return fixture_.Folder(); }

 private:
  LocalFixture fixture_;
};

// The local backend behind the fault decorator with nothing planned: the decorator must pass
// every call and its outcome through unchanged.
class FaultsUnderTest : public BackendUnderTest {
 public:
  FaultsUnderTest() : inner_(kUserListIndex) { Wrap(); }
  Backend Services() override { return services_; }
  void Reopen() override {
    services_ = {};
    inner_.Reopen();
    Wrap();
  }
  Backend OpenAnother() override { return WithFaults(inner_.OpenAnother(), std::make_shared<FaultPlan>()); }
  void AdvanceClock(std::chrono::seconds by) override { inner_.AdvanceClock(by); }
  std::filesystem::path Scratch() const override { return inner_.Scratch(); }

 private:
  void Wrap() { services_ = WithFaults(inner_.Services(), std::make_shared<FaultPlan>()); }
  LocalUnderTest inner_;
  Backend services_;
};

}  // namespace

std::vector<BackendKind> BackendsUnderTest() {
  return {
      {"local", [] { return std::make_unique<LocalUnderTest>(kUserListIndex); }},
      {"local_unindexed", [] { return std::make_unique<LocalUnderTest>(std::vector<std::vector<FieldPath>>{}); }},
      {"local_faults", [] { return std::make_unique<FaultsUnderTest>(); }},
  };
}

}  // namespace quarvel::testing
