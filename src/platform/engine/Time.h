// Frame time. One delta per frame (the same in Update, routines, LateUpdate and OnGUI), capped by
// maximumDeltaTime and scaled by timeScale; the engine advances it once per frame from a real
// or a virtual clock. Main thread only.
#pragma once

namespace quarvel {

class Time {
 public:
  [[nodiscard]] static float deltaTime() { return deltaTime_; }
  [[nodiscard]] static float unscaledDeltaTime() { return unscaledDeltaTime_; }
  // Scaled seconds since the engine started, at the beginning of this frame.
  [[nodiscard]] static float time() { return static_cast<float>(time_); }
  [[nodiscard]] static double timeAsDouble() { return time_; }
  [[nodiscard]] static float unscaledTime() { return static_cast<float>(unscaledTime_); }
  [[nodiscard]] static double unscaledTimeAsDouble() { return unscaledTime_; }
  // Seconds of the engine's clock (virtual or real) since start, whatever the frame.
  [[nodiscard]] static float realtimeSinceStartup() { return static_cast<float>(unscaledTime_); }
  // Frames begun since the engine started (1 during the first frame).
  [[nodiscard]] static int frameCount() { return frameCount_; }
  [[nodiscard]] static float timeScale() { return timeScale_; }
  static void SetTimeScale(float scale) { timeScale_ = scale < 0.0f ? 0.0f : scale; }
  [[nodiscard]] static float maximumDeltaTime() { return maximumDeltaTime_; }
  static void SetMaximumDeltaTime(float seconds) { maximumDeltaTime_ = seconds; }
  // The step of FixedUpdate and physics, in scaled seconds (default 0.02).
  [[nodiscard]] static float fixedDeltaTime() { return fixedDeltaTime_; }
  static void SetFixedDeltaTime(float seconds) { fixedDeltaTime_ = seconds >= 0.0001f ? seconds : 0.0001f; }

  // Engine side.
  static void Advance(float unscaledSeconds);
  static void Reset();

 private:
  friend class Engine;
  static float deltaTime_;
  static float unscaledDeltaTime_;
  static double time_;
  static double unscaledTime_;
  static int frameCount_;
  static float timeScale_;
  static float maximumDeltaTime_;
  static float fixedDeltaTime_;
};

}  // namespace quarvel
