// Misuse of the core types stops the program with its reason, file and line, instead of reading
// an empty value and going on.
#include <gtest/gtest.h>

#include "platform/core/Error.h"
#include "platform/core/Ref.h"
#include "platform/core/Task.h"

namespace quarvel {
namespace {

struct Thing : Object {
  int value = 3;
};

class AssertDeathTest : public ::testing::Test {
 protected:
  // The worker pool and the log have threads: fork and run the statement again from the start.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AssertDeathTest, ReadingAValueThatIsNotThereAborts) {
  TaskCompletionSource<int> running;
  EXPECT_DEATH((void)running.GetTask().Result(),
               "assertion failed: Task::Result\\(\\) on a task that did not complete .* at .*Task\\.h:[0-9]+");
  EXPECT_DEATH((void)Task<int>::FromError(Error(5, "gone")).Result(), "Task::Result\\(\\) on a task that did not");

  Result<int> failed = Error(errc::kIo, "disk");
  EXPECT_DEATH((void)failed.Value(), "assertion failed: Result::Value\\(\\) on an error .* at .*Error\\.h:[0-9]+");
  EXPECT_DEATH((void)Result<int>(4).GetError(), "Result::GetError\\(\\) on a success");

  Ref<Thing> none;
  EXPECT_DEATH((void)none->value, "a none Ref dereferenced .* at .*Ref\\.h:[0-9]+");
}

TEST(Ref, ADestroyedTargetStaysReadableThroughItsRef) {
  auto thing = MakeRef<Thing>();
  ObjectAccess::MarkDestroyed(*thing);
  EXPECT_FALSE(thing);
  EXPECT_EQ(thing->value, 3);
}

}  // namespace
}  // namespace quarvel
