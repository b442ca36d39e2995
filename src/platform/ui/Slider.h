// Slider: a value between minValue and maxValue, dragged along its direction. Setting the value
// clamps it (and rounds it half to even when wholeNumbers: 2.5 gives 2, 3.5 gives 4); a result
// equal to the stored value notifies nobody, any other notifies onValueChanged with the stored
// value. Changing the range or wholeNumbers re-clamps and notifies when that moved the value.
// SetValueWithoutNotify clamps silently. The fill and handle rectangles follow the value.
// Main thread only.
#pragma once

#include "platform/engine/Event.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace quarvel {

enum class SliderDirection { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

// Round half to even, the rounding of whole-number sliders.
[[nodiscard]] float RoundHalfToEven(float value);
// The stored value a slider with that range gives `input`: clamped, then rounded when whole.
[[nodiscard]] float ClampSliderValue(float input, float minValue, float maxValue, bool wholeNumbers);

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler, public ISubmitHandler {
 public:
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  SliderDirection direction = SliderDirection::LeftToRight;
  Event<float> onValueChanged;

  [[nodiscard]] float value() const { return value_; }
  void SetValue(float input) { Set(input, true); }
  void SetValueWithoutNotify(float input) { Set(input, false); }
  [[nodiscard]] float minValue() const { return minValue_; }
  void SetMinValue(float value);
  [[nodiscard]] float maxValue() const { return maxValue_; }
  void SetMaxValue(float value);
  [[nodiscard]] bool wholeNumbers() const { return wholeNumbers_; }
  void SetWholeNumbers(bool value);
  // The value as a fraction of the range (0 when the range is empty).
  [[nodiscard]] float normalizedValue() const;
  void SetNormalizedValue(float fraction);

  void OnPointerDown(PointerEventData& eventData) override;
  void OnDrag(PointerEventData& eventData) override;
  void OnInitializePotentialDrag(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData&) override {}

  void OnEnable() override;

 private:
  void Set(float input, bool notify);
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& eventData);
  [[nodiscard]] int axis() const;
  [[nodiscard]] bool reversed() const;

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  bool wholeNumbers_ = false;
  float value_ = 0.0f;

 public:
  static const bool kRegistered;
};

}  // namespace quarvel
