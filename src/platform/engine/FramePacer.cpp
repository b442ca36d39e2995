#include "platform/engine/FramePacer.h"

#include <thread>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"

namespace quarvel {
namespace {

// Presented frames in a row, each closer than this share of the swap period to the one before,
// that prove the swap does not wait. A few fast frames are normal: drivers queue one or two.
constexpr int kFastPresentsToDistrust = 8;
constexpr double kFastShare = 0.75;

}  // namespace

FramePacer::FramePacer(Hooks hooks) : hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return Clock::now(); };
  if (!hooks_.sleep) hooks_.sleep = [](Clock::duration d) { std::this_thread::sleep_for(d); };
}

int FramePacer::RateFor(int targetFrameRate, bool windowVisible) {
  if (!windowVisible) return kHiddenFrameRate;
  return targetFrameRate > 0 ? targetFrameRate : kDesktopFrameRate;
}

void FramePacer::SetSwapRate(int framesPerSecond) {
  swapRate_ = framesPerSecond > 0 ? framesPerSecond : 0;
  fastPresents_ = 0;
}

FramePacer::Clock::time_point FramePacer::Now() const { return hooks_.now(); }

void FramePacer::EndFrame(int framesPerSecond, bool presented) {
  if (Engine::options().virtualClock) return;
  const auto now = Now();
  const auto period = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(1.0 / static_cast<double>(framesPerSecond > 0 ? framesPerSecond : 1)));

  // Only a frame that follows a swap-paced one tells: after a sleep, the swap may wait for less.
  if (swapRate_ > 0 && presented && lastWasSwapPaced_) {
    const auto swapPeriod = std::chrono::duration<double>(1.0 / swapRate_);
    const bool fast = std::chrono::duration<double>(now - lastEnd_) < swapPeriod * kFastShare;
    fastPresents_ = fast ? fastPresents_ + 1 : 0;
    if (fastPresents_ >= kFastPresentsToDistrust) {
      Log::Info("render: the swap interval does not wait for the display here; sleeping to the frame time instead");
      swapRate_ = 0;
    }
  }

  // The swap waited for the display: the next frame is due now, or one period from now if it
  // draws nothing (then nothing waits but us).
  if (swapRate_ > 0 && presented && framesPerSecond >= swapRate_) {
    deadline_ = now + period;
    hasDeadline_ = true;
    lastEnd_ = now;
    lastWasSwapPaced_ = true;
    return;
  }
  // Deadlines advance by whole periods, so oversleeping one frame is not carried into the rate.
  deadline_ = hasDeadline_ ? deadline_ + period : now + period;
  hasDeadline_ = true;
  lastWasSwapPaced_ = false;
  if (deadline_ <= now) {
    deadline_ = now;
  } else {
    hooks_.sleep(deadline_ - now);
  }
  lastEnd_ = Now();
}

}  // namespace quarvel
