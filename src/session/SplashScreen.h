// The splash screen of the main menu: shows the signed-in account's client logo over a
// background, fades it in and out, and hides both. The logo is picked by name among the authored
// images. Driven by MenuController::SetMenu while no module has been used in this run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/core/Ref.h"
#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace quarvel {

class Image;
class Sprite;

class SplashScreen : public Component {
 public:
  Ref<Image> bg;
  Ref<Image> rend;
  float fadeTime = 2.0f;               // authored: the whole splash; halved before the first frame, then each fade
  std::vector<Ref<Sprite>> imageList;  // one logo per client; a logo's name is its client text
  std::vector<Vector2> sizeList;       // the logo's width and height for the image at the same index

  void Start() override;

  void StartSplashScreen();
  // Index of the first image named exactly `imageName`; -1 when none is, or for no name.
  [[nodiscard]] int GetImageIndex(const std::optional<std::string>& imageName) const;

 private:
  Routine FadeIn();
  Routine FadeOut();
  void SetImageActive(bool value);
};

}  // namespace quarvel
