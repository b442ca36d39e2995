// The main of the test programs whose cases run on the emulators. Where the emulators cannot
// start (no npm firebase-tools, no Google Cloud CLI) their cases skip; when every other case
// passed, the program then exits with kSkipped, which ctest reports as skipped (the test's
// SKIP_RETURN_CODE) rather than as passed. With CI=true those cases fail instead, and so does
// the program.
#include <gtest/gtest.h>
#include <cstdio>
#include <string>

#include "Emulators.h"

namespace {
constexpr int kSkipped = 77;
}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const std::string failure = quarvel::testing::Emulators::FailureIfStarted();
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  if (result == 0 && !failure.empty() && unit.skipped_test_count() > 0) {
    std::printf("Skipped: %d of %d cases, the emulators are not available: %s\n", unit.skipped_test_count(),
                unit.test_to_run_count(), failure.substr(0, failure.find('\n')).c_str());
    std::fflush(stdout);
    return kSkipped;
  }
  return result;
}
