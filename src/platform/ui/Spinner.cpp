/*
 * Cycles the Text on the same object through four glyphs, chosen from the unscaled time since the
 * component was enabled, and writes the label only when the frame changes.
 */
#include "platform/ui/Spinner.h"

#include <array>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Text.h"

namespace quarvel {
namespace {
// Circles with one quarter filled, turning clockwise (in the UI font).
constexpr std::array<const char*, 4> kFrames = {"\u25D0", "\u25D3", "\u25D1", "\u25D2"};
}  // namespace

void Spinner::OnEnable() {
  startedAt_ = Time::unscaledTime();
  // No frame equals -1, so Show(0) gets past its equality check and writes the label.
  frame_ = -1;
  Show(0);
}

void Spinner::Update() {
  const float turn = turnSeconds > 0.0f ? turnSeconds : 0.8f;
  const float elapsed = Time::unscaledTime() - startedAt_;
  // With a turn of 0.8 s, 0.5 s elapsed gives 2.5, floored to frame 2; the remainder wraps 4 to 0.
  Show(static_cast<int>(std::floor(elapsed / turn * 4.0f)) % 4);
}

void Spinner::Show(int frame) {
  if (frame == frame_) return;
  frame_ = frame;
  if (Ref<Text> text = GetComponent<Text>()) text->text = kFrames[static_cast<std::size_t>(frame)];
}

const bool kSpinnerRegistered =
    reflect::Register<Spinner>("Spinner").Base<Component>().Field("turnSeconds", &Spinner::turnSeconds);

}  // namespace quarvel
