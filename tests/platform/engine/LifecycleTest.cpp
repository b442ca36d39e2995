#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"

namespace quarvel {
namespace {

struct Counter : Component {
  int updates = 0;
  void Update() override { ++updates; }
};

TEST(Lifecycle, AnObjectMadeInCodeIsUpdatedEveryFrame) {
  HeadlessRunner runner;
  auto object = SceneObject::Create("Cube");
  auto counter = object->AddComponent<Counter>();
  runner.Step(3);
  EXPECT_EQ(counter->updates, 3);
  EXPECT_EQ(counter->gameObject(), object);
}

}  // namespace
}  // namespace quarvel
