/*
 * Counts every tone request and forwards the playable ones to a replaceable callback.
 */
#include "platform/engine/Sound.h"

#include <utility>

namespace quarvel {

Sound::Player Sound::player_;
int Sound::tonesAsked_ = 0;

void Sound::Install(Player player) { player_ = std::move(player); }

void Sound::PlayTone(float hertz, float seconds) {
  ++tonesAsked_;
  // Calling an empty player would throw; NaN fails these comparisons too.
  if (player_ && hertz > 0.0f && seconds > 0.0f) player_(hertz, seconds);
}

}  // namespace quarvel
