// The physics world: a Bullet world that joins the main loop as the Physics-phase system
// "physics" the first time a physics component wakes. Each fixed step it brings the bodies in
// line with the scene (new, changed, moved, rescaled and removed colliders), steps the world by
// the fixed step, writes dynamic bodies back to their transforms, and then sends the contacts
// of the step through Engine::SendCollision: Enter when a pair of bodies starts touching, Stay
// while it goes on, Exit (without points) when it ends, each with every point of every manifold
// of the pair. Static and kinematic bodies pair with each other too, so a coil moved by hand
// reports its touches on a static head. Main thread only; the world is dropped at engine
// shutdown.
#pragma once

#include <memory>

namespace quarvel {

class PhysicsWorld {
 public:
  // Points farther apart than this are not reported as contacts (metres).
  static constexpr float kContactOffset = 0.005f;

  // Registers the step (and its reset) once; later calls do nothing.
  static void EnsureRegistered();
  // One fixed step (the registered system calls this; tests may call it directly).
  static void Step(float deltaSeconds);
  // Drops the world and every body.
  static void Reset();
  // How many bodies the world holds (tests and benchmarks).
  [[nodiscard]] static int bodyCount();

  struct Impl;

 private:
  static std::unique_ptr<Impl> impl_;
};

}  // namespace quarvel
