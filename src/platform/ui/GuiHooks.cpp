// The immediate-mode GUI's link to the engine: the frame's pointer from Input and the GUI
// begin hook.
#include "platform/engine/FrameSystems.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/ui/Gui.h"

namespace quarvel {

// Frame number of the latest BeginFrame. At -1 it equals no counted frame, so the next GuiBegin
// call starts a frame rather than a pass.
int GUI::lastFrame_ = -1;
Vector2 GUI::lastPressPosition_{-1.0f, -1.0f};

GuiPointer GUI::ReadPointer() {
  const auto height = static_cast<float>(Screen::height());
  GuiPointer pointer;
  if (Input::touchCount() > 0) {
    const Touch touch = Input::GetTouch(0);
    pointer.position = ScreenToGuiPoint(touch.position, height);
    pointer.wentDown = touch.phase == TouchPhase::Began;
    pointer.wentUp = touch.phase == TouchPhase::Ended;
    // A cancelled touch is neither held nor released: isDown and wentUp are both false.
    pointer.isDown = !pointer.wentUp && touch.phase != TouchPhase::Canceled;
  } else {
    const Vector3 mouse = Input::mousePosition();
    pointer.position = ScreenToGuiPoint(Vector2(mouse.x, mouse.y), height);
    pointer.wentDown = Input::GetMouseButtonDown(0);
    pointer.wentUp = Input::GetMouseButtonUp(0);
    pointer.isDown = Input::GetMouseButton(0);
  }
  // Kept in a static because wentDown marks the moment of the press, while later frames still have
  // to report where it began.
  if (pointer.wentDown) lastPressPosition_ = pointer.position;
  pointer.pressPosition = lastPressPosition_;
  return pointer;
}

void GUI::InstallEngineHooks() {
  lastFrame_ = -1;  // a new engine counts frames from the start again
  lastPressPosition_ = Vector2(-1.0f, -1.0f);
  FrameSystems::Register(FramePhase::GuiBegin, "gui", [](float) {
    // The first run under a new frame count reads the pointer; a further run in the same frame
    // begins another pass without reading it again.
    if (Time::frameCount() != lastFrame_) {
      lastFrame_ = Time::frameCount();
      BeginFrame(ReadPointer());
    } else {
      BeginPass();
    }
  });
}

}  // namespace quarvel
