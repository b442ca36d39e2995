// The contract every backend kind keeps, run over each implementation by value-parameterised
// tests: a BackendUnderTest is one implementation on data of its own (removed with it), and
// BackendsUnderTest() lists the kinds. A new kind joins the suite with one entry there.
#pragma once

#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/local/LocalFixture.h"

namespace quarvel::testing {

class BackendUnderTest {
 public:
  virtual ~BackendUnderTest() = default;
  // The same services on every call, until Reopen.
  [[nodiscard]] virtual Backend Services() = 0;
  // Closes the services and opens them again on the same data, as the next run would.
  virtual void Reopen() = 0;
  // Another client of the same data, as a second process would open it.
  [[nodiscard]] virtual Backend OpenAnother() = 0;
  // Moves the backend's wall clock (the sign-in lock-out window) forward.
  virtual void AdvanceClock(std::chrono::seconds by) = 0;
  // A folder of the test's own, for downloads (the local kinds keep their data below it too).
  [[nodiscard]] virtual std::filesystem::path Scratch() const = 0;
};

// The collection whose documents each belong to one account, as every kind is opened (the
// embedded kinds through their options, the hosted one through the project's security rules,
// which name the app's own such collection).
inline constexpr const char* kOwnedCollection = "coil_targets";

struct BackendKind {
  std::string name;
  std::function<std::unique_ptr<BackendUnderTest>()> make;
};

// Test names and failures show the kind by its name.
inline void PrintTo(const BackendKind& kind, std::ostream* out) { *out << kind.name; }

// Every kind the contract runs over.
[[nodiscard]] std::vector<BackendKind> BackendsUnderTest();

// The fixture of the contract tests: a fresh backend of the parameter's kind for each test.
class BackendContract : public ::testing::TestWithParam<BackendKind> {
 protected:
  void SetUp() override { backend_ = GetParam().make(); }
  [[nodiscard]] BackendUnderTest& Under() const { return *backend_; }
  // Another fresh backend of the same kind (tables whose cases need clean data each).
  [[nodiscard]] std::unique_ptr<BackendUnderTest> Fresh() const { return GetParam().make(); }

 private:
  std::unique_ptr<BackendUnderTest> backend_;
};

// For INSTANTIATE_TEST_SUITE_P: the kind's name.
inline std::string KindName(const ::testing::TestParamInfo<BackendKind>& info) { return info.param.name; }

}  // namespace quarvel::testing

// Runs the suite `fixture` (a subclass of BackendContract) over every kind.
#define QUARVEL_BACKEND_CONTRACT(fixture)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Backends, fixture, ::testing::ValuesIn(::quarvel::testing::BackendsUnderTest()), \
                           ::quarvel::testing::KindName)
