/*
 * Holds the screen state as static values, with Reset restoring the same defaults as the
 * initialisers, so the two lists of values must agree.
 */
#include "platform/engine/Screen.h"

namespace quarvel {

bool Screen::autorotateToPortrait = true;
bool Screen::autorotateToPortraitUpsideDown = true;
bool Screen::autorotateToLandscapeLeft = true;
bool Screen::autorotateToLandscapeRight = true;
int Screen::width_ = 1080;
int Screen::height_ = 1920;
float Screen::dpi_ = 96.0f;
ScreenOrientation Screen::orientation_ = ScreenOrientation::Portrait;

void Screen::SetResolution(int widthPixels, int heightPixels) {
  // Each side is kept at 1 or more, so (0, 720) is stored as 1 x 720.
  width_ = widthPixels > 0 ? widthPixels : 1;
  height_ = heightPixels > 0 ? heightPixels : 1;
}

void Screen::Reset() {
  autorotateToPortrait = true;
  autorotateToPortraitUpsideDown = true;
  autorotateToLandscapeLeft = true;
  autorotateToLandscapeRight = true;
  width_ = 1080;
  height_ = 1920;
  dpi_ = 96.0f;
  orientation_ = ScreenOrientation::Portrait;
}

}  // namespace quarvel
