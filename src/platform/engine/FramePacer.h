// Paces the window's main loop to Application::targetFrameRate: at the end of each frame it sleeps
// until the next frame is due, unless presenting the frame already waited for the display (a
// swap interval that works). On the virtual clock it never sleeps, so headless and scripted runs
// keep their 1/60 s frames and run as fast as they can. Driven by the shell once per frame on the
// main thread; owns nothing but its clock readings.
#pragma once

#include <chrono>
#include <functional>

namespace quarvel {

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // What -1 means on the desktop.
  static constexpr int kDesktopFrameRate = 60;
  // A minimised or hidden window still runs its frames (timers, backend continuations), slowly.
  static constexpr int kHiddenFrameRate = 10;

  // Tests pass a clock and a sleeper of their own; empty members take the real ones.
  struct Hooks {
    std::function<Clock::time_point()> now;
    std::function<void(Clock::duration)> sleep;
  };
  explicit FramePacer(Hooks hooks = {});

  // Frames a second for a targetFrameRate value (-1: the desktop's default), or the low rate of
  // a window nobody can see.
  [[nodiscard]] static int RateFor(int targetFrameRate, bool windowVisible);

  // Presenting a frame waits for the display at `framesPerSecond` (the swap interval is set and
  // the display refreshes at that rate); 0: presenting does not wait. Trust ends for good once
  // presented frames are seen to come much faster than that (virtual displays, some drivers
  // accept the interval and ignore it); the pacer then sleeps instead.
  void SetSwapRate(int framesPerSecond);
  [[nodiscard]] int swapRate() const { return swapRate_; }

  // The end of a frame; `presented` when it was shown (its swap ran). Sleeps until the next
  // frame is due at `framesPerSecond`; a late frame starts the next one at once, without a burst
  // of frames to catch up. No sleep at all on the virtual clock.
  void EndFrame(int framesPerSecond, bool presented);

 private:
  [[nodiscard]] Clock::time_point Now() const;
  Hooks hooks_;
  int swapRate_ = 0;
  int fastPresents_ = 0;           // presented frames in a row that came faster than the swap allows
  bool lastWasSwapPaced_ = false;  // the previous frame was presented and left the wait to the swap
  bool hasDeadline_ = false;
  Clock::time_point deadline_{};  // when the next frame is due
  Clock::time_point lastEnd_{};   // when the previous EndFrame returned
};

}  // namespace quarvel
