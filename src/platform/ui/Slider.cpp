/*
 * Turns a pointer position or a number into a stored value, and turns that value back into anchors
 * for the fill and handle. Presses and drags become a fraction of the track in UpdateDrag,
 * SetNormalizedValue maps the fraction onto the range, and Set clamps, stores, redraws and
 * notifies. Changes to the range or to whole-number rounding pass the current value through Set
 * again.
 */
#include "platform/ui/Slider.h"

#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"

namespace quarvel {

// Holds for negative values as well, since floor goes down: -2.5 has floor -3 and fraction 0.5,
// and because -3 is odd the result is -2.
float RoundHalfToEven(float value) {
  const float floor = std::floor(value);
  const float fraction = value - floor;
  if (fraction < 0.5f) return floor;
  if (fraction > 0.5f) return floor + 1.0f;
  return std::fmod(floor, 2.0f) == 0.0f ? floor : floor + 1.0f;
}

float ClampSliderValue(float input, float minValue, float maxValue, bool wholeNumbers) {
  // An inverted range (min above max) still gives one answer: below min gives min, else above max gives max.
  float value = input < minValue ? minValue : (input > maxValue ? maxValue : input);
  if (wholeNumbers) value = RoundHalfToEven(value);
  return value;
}

// Stores and redraws before notifying, so a listener reads the new value, and one that sets the
// same value again stops at the equality test.
void Slider::Set(float input, bool notify) {
  const float clamped = ClampSliderValue(input, minValue_, maxValue_, wholeNumbers_);
  if (value_ == clamped) return;
  value_ = clamped;
  UpdateVisuals();
  if (notify) onValueChanged.Invoke(value_);
}

void Slider::SetMinValue(float value) {
  if (minValue_ == value) return;
  minValue_ = value;
  Set(value_, true);
  UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
  if (maxValue_ == value) return;
  maxValue_ = value;
  Set(value_, true);
  // Needed even though Set redraws: Set returns early when the value stays, yet its fraction may
  // change. A value of 0.5 lies at 0.5 of the range 0 to 1 but at 0.25 of 0 to 2.
  UpdateVisuals();
}

void Slider::SetWholeNumbers(bool value) {
  if (wholeNumbers_ == value) return;
  wholeNumbers_ = value;
  Set(value_, true);
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  // Equal ends would divide by zero below.
  if (minValue_ == maxValue_) return 0.0f;
  return Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float fraction) { SetValue(Lerp(minValue_, maxValue_, fraction)); }

int Slider::axis() const {
  return direction == SliderDirection::LeftToRight || direction == SliderDirection::RightToLeft ? 0 : 1;
}

bool Slider::reversed() const {
  return direction == SliderDirection::RightToLeft || direction == SliderDirection::TopToBottom;
}

// Changes only the anchors. Along the slider's axis a fraction of 0.25 makes the fill span 0 to
// 0.25, or 0.75 to 1 when reversed, and puts the handle at 0.25 or 0.75. On the other axis the
// anchors span the whole parent.
void Slider::UpdateVisuals() {
  const int a = axis();
  const float fraction = normalizedValue();
  if (fillRect) {
    Vector2 anchorMin(0.0f);
    Vector2 anchorMax(1.0f);
    if (reversed()) {
      anchorMin[a] = 1.0f - fraction;
    } else {
      anchorMax[a] = fraction;
    }
    fillRect->anchorMin = anchorMin;
    fillRect->anchorMax = anchorMax;
  }
  if (handleRect) {
    Vector2 anchorMin(0.0f);
    Vector2 anchorMax(1.0f);
    anchorMin[a] = anchorMax[a] = reversed() ? 1.0f - fraction : fraction;
    handleRect->anchorMin = anchorMin;
    handleRect->anchorMax = anchorMax;
  }
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
  // The track is the parent of the handle (or of the fill), else the slider itself.
  RectTransform* track = nullptr;
  if (handleRect) track = handleRect->parentRectTransform();
  if (track == nullptr && fillRect) track = fillRect->parentRectTransform();
  if (track == nullptr && owner() != nullptr) track = dynamic_cast<RectTransform*>(owner()->transformPtr());
  if (track == nullptr) return;
  const Vector2 local = track->ScreenToLocalPoint(eventData.position);
  // Read after ScreenToLocalPoint, which lays out the track and its ancestors first.
  const Rect r = track->rect();
  const int a = axis();
  const float length = a == 0 ? r.width : r.height;
  if (length <= 0.0f) return;
  // Point and rectangle are both relative to the pivot, so subtracting the edge gives the distance
  // along the track. A width of 200 with a centred pivot has r.x = -100, and local.x = -50 gives
  // 50 / 200 = 0.25.
  float fraction = Clamp01(((a == 0 ? local.x - r.x : local.y - r.y)) / length);
  if (reversed()) fraction = 1.0f - fraction;
  SetNormalizedValue(fraction);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left || !IsActive() || !IsInteractable()) return;
  Selectable::OnPointerDown(eventData);
  UpdateDrag(eventData);
}

// The conditions are tested on each event, so a slider made non-interactable in mid-drag stops
// following the pointer.
void Slider::OnDrag(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left || !IsActive() || !IsInteractable()) return;
  UpdateDrag(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

void Slider::OnEnable() {
  Selectable::OnEnable();
  // The registered fields point straight at the stored members, with no clamping, so the value is
  // brought into range here without notifying.
  Set(value_, false);
  UpdateVisuals();
}

// A static member of the class, so that its initialiser may name the private fields.
const bool Slider::kRegistered = reflect::Register<Slider>("Slider")
                                     .Base<Selectable>()
                                     .Field("fillRect", &Slider::fillRect)
                                     .Field("handleRect", &Slider::handleRect)
                                     .Field("direction", &Slider::direction)
                                     .Field("minValue", &Slider::minValue_)
                                     .Field("maxValue", &Slider::maxValue_)
                                     .Field("wholeNumbers", &Slider::wholeNumbers_)
                                     .Field("value", &Slider::value_)
                                     .Field("onValueChanged", &Slider::onValueChanged)
                                     .Method("SetValue", &Slider::SetValue)
                                     .Method("SetValueWithoutNotify", &Slider::SetValueWithoutNotify)
                                     .Method("SetNormalizedValue", &Slider::SetNormalizedValue);
const bool kSliderDirectionRegistered =
    reflect::RegisterEnum<SliderDirection>({{"LeftToRight", SliderDirection::LeftToRight},
                                            {"RightToLeft", SliderDirection::RightToLeft},
                                            {"BottomToTop", SliderDirection::BottomToTop},
                                            {"TopToBottom", SliderDirection::TopToBottom}});

}  // namespace quarvel
