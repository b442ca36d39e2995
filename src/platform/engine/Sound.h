// Short tones for cues (a target reached): components ask for one; the windowed shell installs a
// player over the audio device, and without one (headless, no device) a tone is only counted.
// Main thread only.
#pragma once

#include <functional>

namespace quarvel {

class Sound {
 public:
  using Player = std::function<void(float hertz, float seconds)>;
  // Replaces the player (empty: none).
  static void Install(Player player);
  static void PlayTone(float hertz, float seconds);
  // Tones asked for since the start of the run, played or not.
  [[nodiscard]] static int tonesAsked() { return tonesAsked_; }

 private:
  static Player player_;
  static int tonesAsked_;
};

}  // namespace quarvel
