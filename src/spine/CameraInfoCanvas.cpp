/*
 * Start finds the Canvas on its own object and hands it the main camera of that moment; a later
 * change of main camera is not followed here.
 */
#include "spine/CameraInfoCanvas.h"

#include "platform/core/Log.h"
#include "platform/reflect/Register.h"
#include "platform/render/Camera.h"

namespace quarvel {

void CameraInfoCanvas::Start() {
  canvas = GetComponent<Canvas>();
  if (!canvas) {
    Log::Error("CameraInfoCanvas: canvas (a Canvas on the same object) is not set");
    return;
  }
  canvas->worldCamera = Ref<Object>(Camera::main());
}

namespace {

const bool kRegistered = reflect::Register<CameraInfoCanvas>("CameraInfoCanvas").Base<Component>();

}  // namespace

}  // namespace quarvel
