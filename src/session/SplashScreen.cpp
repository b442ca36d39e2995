/*
 * Shows the image that belongs to the current client and fades it in and out. StartSplashScreen
 * looks the client up among the sprite names, sets sprite and size, and starts FadeIn, which
 * starts FadeOut when done. Both fades change only the alpha of `rend`; `bg` is just switched on
 * and off with it.
 */
#include "session/SplashScreen.h"

#include <algorithm>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Sprite.h"
#include "session/MenuController.h"

namespace quarvel {

void SplashScreen::Start() {
  // The configured time covers both fades, so each gets half: 2 seconds become 1 in and 1 out.
  // Start has to run before the splash for this to hold.
  fadeTime *= 0.5f;
  SetImageActive(false);
}

void SplashScreen::SetImageActive(bool value) {
  if (rend) rend->SetEnabled(value);
  if (bg) bg->SetEnabled(value);
}

namespace {

// An image's name is its file name without folder and picture extension, as the client texts
// name them ("images/Quarvel.png" is "Quarvel").
std::string_view ImageName(const Sprite& sprite) {
  std::string_view name = sprite.name;
  if (auto slash = name.find_last_of('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
  for (std::string_view extension : {".png", ".jpg", ".jpeg"}) {
    // The size test keeps a name that consists of the extension alone. The comparison is
    // case-sensitive, so "A.PNG" stays whole.
    if (name.size() > extension.size() && name.ends_with(extension)) {
      name.remove_suffix(extension.size());
      break;
    }
  }
  return name;
}

}  // namespace

// Gives -1 when no client is set or no name matches. Empty slots are skipped but still counted, so
// the index fits sizeList too; of two equal names the first wins.
int SplashScreen::GetImageIndex(const std::optional<std::string>& imageName) const {
  if (!imageName) return -1;
  for (std::size_t i = 0; i < imageList.size(); ++i) {
    if (!imageList[i].IsNone() && ImageName(*imageList[i]) == *imageName) return static_cast<int>(i);
  }
  return -1;
}

void SplashScreen::StartSplashScreen() {
  const int index = GetImageIndex(MenuController::client);
  if (index == -1 || !rend) {
    Log::Info("Splash Screen não encontrado");
    SetImageActive(false);
    return;
  }
  rend->sprite = imageList[static_cast<std::size_t>(index)];
  // sizeList runs parallel to imageList and may be shorter; an image without an entry keeps the
  // present size.
  if (static_cast<std::size_t>(index) < sizeList.size()) {
    if (RectTransform* rect = rend->rectTransform()) rect->sizeDelta = sizeList[static_cast<std::size_t>(index)];
  }
  SetImageActive(true);
  StartCoroutine(FadeIn());
}

Routine SplashScreen::FadeIn() {
  const Color kept = rend ? rend->color : colors::kWhite;
  float elapsed = 0.0f;
  // A fade time of zero skips the loop, so the division inside never sees a zero divisor.
  while (elapsed < fadeTime) {
    const float alpha = std::clamp(elapsed / fadeTime, 0.0f, 1.0f);
    if (rend) rend->color = Color(kept.r, kept.g, kept.b, alpha);
    // Advances by frame time, so the length of the fade does not depend on the frame rate. With a
    // fadeTime of 1, alpha is 0.25 after 0.25 seconds.
    elapsed += Time::deltaTime();
    co_await NextFrame();
  }
  StartCoroutine(FadeOut());
}

Routine SplashScreen::FadeOut() {
  const Color kept = rend ? rend->color : colors::kWhite;
  float elapsed = 0.0f;
  while (elapsed < fadeTime) {
    // The same ramp turned round: a quarter of the way through, alpha is 0.75.
    const float alpha = 1.0f - std::clamp(elapsed / fadeTime, 0.0f, 1.0f);
    if (rend) rend->color = Color(kept.r, kept.g, kept.b, alpha);
    elapsed += Time::deltaTime();
    co_await NextFrame();
  }
  // The last step of the loop may leave a little alpha, so switching the images off is what
  // finally hides them.
  SetImageActive(false);
}

namespace {
// Start and the two fades are not registered; StartSplashScreen is the entry point offered by
// name.
const bool kRegistered = reflect::Register<SplashScreen>("SplashScreen")
                             .Base<Component>()
                             .Field("bg", &SplashScreen::bg)
                             .Field("rend", &SplashScreen::rend)
                             .Field("fadeTime", &SplashScreen::fadeTime)
                             .Field("imageList", &SplashScreen::imageList)
                             .Field("sizeList", &SplashScreen::sizeList)
                             .Method("StartSplashScreen", &SplashScreen::StartSplashScreen);
}  // namespace

}  // namespace quarvel
