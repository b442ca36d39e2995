/*
 * Drives a two-box scene through simulated time and checks the contact callbacks and resting
 * position that result. World builds the floor and the mover when its scene loads, and ContactLog
 * on both boxes records what the physics step reports. The tests move or release the mover,
 * advance the runner, and then read the logs, since contacts change only as time advances.
 */
#include "platform/physics/PhysicsWorld.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/physics/Rigidbody.h"

namespace quarvel {
namespace {

// Writes each contact callback it gets as "Enter Other 4" and can destroy the other body.
class ContactLog : public Component {
 public:
  void OnCollisionEnter(const Collision& c) override { Note("Enter", c); }
  void OnCollisionStay(const Collision& c) override { Note("Stay", c); }
  void OnCollisionExit(const Collision& c) override { Note("Exit", c); }
  std::vector<std::string> lines;
  bool destroyOther = false;
  std::size_t mostPoints = 0;

 private:
  void Note(const char* phase, const Collision& c) {
    // A line is added only when the phase differs from the last one, so a run of Stay callbacks
    // leaves a single line and the expected lists do not depend on the number of steps. Comparing
    // the phase alone is enough here because a box has just one possible partner.
    if (lines.empty() || lines.back().rfind(phase, 0) != 0) lines.push_back(std::string(phase) + " " + c.other->name);
    mostPoints = std::max(mostPoints, c.contacts.size());
    for (const ContactPoint& p : c.contacts) EXPECT_EQ(p.otherObject, c.other);
    // Comes last because the name and contact points are read through the other object first.
    if (destroyOther && c.other) Destroy(c.other);
  }
};

struct World {
  World() {
    runner.AddScene("Physics", [this](Scene&) {
      floor = Box("Floor", {0, 0, 0}, {4, 1, 4});
      floorLog = floor->AddComponent<ContactLog>();
      mover = Box("Mover", {0, 2, 0}, {1, 1, 1});
      // Kinematic, so gravity does not pull it down and it stays where a test puts it. The floor
      // has no Rigidbody and acts as the static side.
      mover->AddComponent<Rigidbody>()->isKinematic = true;
      moverLog = mover->AddComponent<ContactLog>();
    });
    runner.LoadScene("Physics");
  }
  static Ref<SceneObject> Box(const std::string& name, Vector3 position, Vector3 size) {
    auto box = SceneObject::Create(name);
    box->transform()->SetPosition(position);
    box->AddComponent<BoxCollider>()->size = size;
    return box;
  }
  HeadlessRunner runner;
  Ref<SceneObject> floor;
  Ref<SceneObject> mover;
  Ref<ContactLog> floorLog;
  Ref<ContactLog> moverLog;
};

TEST(PhysicsWorld, AKinematicBodyOnAStaticOneBeginsContinuesAndEndsOnBothSides) {
  World w;
  w.runner.Advance(0.1f);
  EXPECT_TRUE(w.moverLog->lines.empty());
  w.mover->transform()->SetPosition({0, 0.95f, 0});  // overlapping the floor's top by 5 cm
  // Must span more than one physics step: the first overlapping step gives Enter, and a later one
  // is needed for Stay.
  w.runner.Advance(0.2f);
  w.mover->transform()->SetPosition({0, 2, 0});
  w.runner.Advance(0.1f);
  const std::vector<std::string> expected{"Enter Floor", "Stay Floor", "Exit Floor"};
  EXPECT_EQ(w.moverLog->lines, expected);
  EXPECT_EQ(w.floorLog->lines, (std::vector<std::string>{"Enter Mover", "Stay Mover", "Exit Mover"}));
  EXPECT_GE(w.moverLog->mostPoints, 1u);
  EXPECT_LE(w.moverLog->mostPoints, 4u) << "one manifold of a box pair";
}

TEST(PhysicsWorld, ACallbackThatDestroysTheOtherBodyEndsThePairSafely) {
  World w;
  w.moverLog->destroyOther = true;
  w.mover->transform()->SetPosition({0, 0.95f, 0});
  w.runner.Advance(0.2f);
  EXPECT_FALSE(w.floor);
  EXPECT_EQ(w.moverLog->lines.front(), "Enter Floor");
  EXPECT_EQ(PhysicsWorld::bodyCount(), 1);
}

TEST(PhysicsWorld, ADynamicBodyFallsAndComesToRestOnTheFloor) {
  World w;
  auto body = w.mover->GetComponent<Rigidbody>();
  body->isKinematic = false;
  // Long enough for the 1-unit drop, from a bottom face at 1.5 to the floor's top, and for the
  // body to settle.
  w.runner.Advance(2.0f);
  EXPECT_NEAR(w.mover->transform()->position().y, 1.0f, 0.03f) << "resting on the floor's top at 0.5";
  EXPECT_NEAR(body->velocity.y, 0.0f, 0.05f);
}

}  // namespace
}  // namespace quarvel
