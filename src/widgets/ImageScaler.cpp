/*
 * Start measures the screen and the object's own rectangle once and sets the scale from their
 * ratio, so a later change of screen size is not followed.
 */
#include "widgets/ImageScaler.h"

#include "platform/core/Log.h"
#include "platform/core/Math.h"
#include "platform/engine/Screen.h"
#include "platform/reflect/Register.h"

namespace quarvel {

void ImageScaler::Start() {
  imagemRectTransform = transform().As<RectTransform>();
  const auto screenWidth = static_cast<float>(Screen::width());
  const auto screenHeight = static_cast<float>(Screen::height());
  if (imagemRectTransform) {
    const Rect rect = imagemRectTransform->rect();
    if (rect.width != 0.0f && rect.height != 0.0f) {
      // A 960 x 540 rectangle on a 1920 x 1080 screen gets the scale (2, 2, 1). Width and height
      // scale separately, so the image's proportions may change.
      imagemRectTransform->SetLocalScale(Vector3(screenWidth / rect.width, screenHeight / rect.height, 1.0f));
    } else {
      // An endless scale would hide the image for good; leave it as authored.
      Log::Warning("{}: the image has an empty rectangle and keeps its scale", gameObject()->name);
    }
  }
  Log::Info("RESOLUTION: {}x{}", FloatToString(screenWidth), FloatToString(screenHeight));
}

namespace {

const bool kRegistered = reflect::Register<ImageScaler>("ImageScaler").Base<Component>();

}  // namespace

}  // namespace quarvel
