// The screen: size in pixels, orientation and the orientations automatic rotation may use.
// The shell (window or headless runner) sets the size; components read it and ask for an
// orientation. Main thread only.
#pragma once

namespace quarvel {

enum class ScreenOrientation {
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5
};

class Screen {
 public:
  [[nodiscard]] static int width() { return width_; }
  [[nodiscard]] static int height() { return height_; }
  [[nodiscard]] static float dpi() { return dpi_; }
  // The orientation last asked for (AutoRotation while rotation follows the device).
  [[nodiscard]] static ScreenOrientation orientation() { return orientation_; }
  static void SetOrientation(ScreenOrientation value) { orientation_ = value; }
  static bool autorotateToPortrait;
  static bool autorotateToPortraitUpsideDown;
  static bool autorotateToLandscapeLeft;
  static bool autorotateToLandscapeRight;

  // Shell side.
  static void SetResolution(int widthPixels, int heightPixels);
  static void SetDpi(float value) { dpi_ = value; }
  static void Reset();

 private:
  static int width_;
  static int height_;
  static float dpi_;
  static ScreenOrientation orientation_;
};

}  // namespace quarvel
