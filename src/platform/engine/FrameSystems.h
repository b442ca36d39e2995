// Platform pieces that join the main loop (AR sources, physics, the immediate-mode GUI, the
// renderer) register a step here with a phase and a name, so the engine never has to know them.
// Registrations are main-thread only and outlive Engine::Shutdown: a library registers once (on
// first use, or when its service is installed) and replaces its entry by registering the same
// name again. Each entry may also carry a reset, which the engine's shutdown path calls for every
// registered entry, so a library's state that outlives scenes is reset in one place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarvel {

enum class FramePhase {
  // After input and time advanced, before Update: AR sources hand over their newest frame.
  Input = 0,
  // Right before Update, after the Input phase.
  BeforeUpdate = 1,
  // Once per fixed step (Time::fixedDeltaTime), zero or more times a frame, after the
  // components' FixedUpdate; contact callbacks are sent from here, after the step.
  Physics = 2,
  // After LateUpdate and the dispatcher's drain, before the GUI pass.
  AfterUpdate = 3,
  // Before and after the OnGUI calls of every GUI pass (the GUI may run more than one pass).
  GuiBegin = 4,
  GuiEnd = 5,
  // After the GUI passes: draw the frame.
  Render = 6,
};

class FrameSystems {
 public:
  // Called with the frame's scaled delta (the fixed step in the Physics phase; 0 in the GUI phases).
  using Step = std::function<void(float deltaSeconds)>;

  // Adds the system, or replaces the entry of that name in place (keeping its position). Systems
  // of one phase run in registration order. `step` may be empty for an entry that only resets.
  static void Register(FramePhase phase, std::string name, Step step, std::function<void()> reset = {});
  // Registers only a reset, for statics that outlive scenes but take no part in the frame.
  static void RegisterReset(std::string name, std::function<void()> reset);
  // Removes the entry; its reset is not called. Unknown names are ignored.
  static void Unregister(std::string_view name);
  [[nodiscard]] static bool IsRegistered(std::string_view name);
  [[nodiscard]] static std::vector<std::string> Names(FramePhase phase);

  // Engine side: runs the steps of one phase. A step may register or unregister systems; the
  // change takes effect from the next run of that phase.
  static void Run(FramePhase phase, float deltaSeconds);
  // Engine side: calls every registered reset, in registration order.
  static void ResetAll();

 private:
  struct Entry {
    FramePhase phase = FramePhase::Input;
    std::string name;
    Step step;
    std::function<void()> reset;
    bool hasStep = false;
  };
  static std::vector<Entry>& entries();
};

}  // namespace quarvel
