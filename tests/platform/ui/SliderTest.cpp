/*
 * Checks how a slider turns input into a value: clamping, rounding to whole numbers, mapping a
 * pointer position along the track, and notifying only when the stored value changes. MakeSlider
 * sets the range and the starting value before it attaches the listener, so the shared notified
 * list holds only what the test itself causes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "platform/ui/Slider.h"

namespace quarvel {
namespace {

class SliderTest : public ::testing::Test {
 protected:
  Ref<Slider> MakeSlider(float minValue, float maxValue, bool whole) {
    Ref<SceneObject> object = ui.Place("Slider", {100, 100, 400, 40});
    object->AddComponent<Image>();
    Ref<Slider> slider = object->AddComponent<Slider>();
    slider->SetMinValue(minValue);
    slider->SetMaxValue(maxValue);
    slider->SetWholeNumbers(whole);
    // Starts at the minimum, so a case that ends at the minimum again is expected to be silent.
    slider->SetValueWithoutNotify(minValue);
    slider->onValueChanged.AddListener([this](float v) { notified.push_back(v); });
    return slider;
  }

  // Declared before the UI, so it outlives the events of the UI's teardown.
  std::vector<float> notified;
  testing::UiFixture ui;
};

TEST_F(SliderTest, SetterClampsRoundsHalfToEvenAndNotifiesOnlyChanges) {
  const struct {
    const char* name;
    bool whole;
    float input;
    float expected;
    bool notifies;
  } kCases[] = {
      {"inside the range", false, 2.25f, 2.25f, true},
      {"below min clamps", false, -3.0f, 0.0f, false},  // equals the stored 0: silent
      {"above max clamps", false, 12.0f, 10.0f, true},
      {"whole: 2.5 rounds to 2", true, 2.5f, 2.0f, true},
      {"whole: 3.5 rounds to 4", true, 3.5f, 4.0f, true},
      {"whole: 2.4 rounds to 2", true, 2.4f, 2.0f, true},
      {"whole: 0.4 rounds to the stored 0", true, 0.4f, 0.0f, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The list is shared by all cases, so it is emptied before each new slider.
    notified.clear();
    Ref<Slider> slider = MakeSlider(0.0f, 10.0f, c.whole);
    slider->SetValue(c.input);
    EXPECT_EQ(slider->value(), c.expected);
    EXPECT_EQ(notified, c.notifies ? std::vector<float>{c.expected} : std::vector<float>{});
  }
}

TEST_F(SliderTest, RangeChangesReclampWithNoticeAndSilentSetsStaySilent) {
  Ref<Slider> slider = MakeSlider(0.0f, 10.0f, false);
  slider->SetValue(8.0f);
  slider->SetValue(8.0f);  // same value: nothing
  // Lowering the maximum pulls 8 down to 5, which is reported like any other change.
  slider->SetMaxValue(5.0f);
  slider->SetMinValue(1.0f);  // 5 stays 5: nothing
  slider->SetValueWithoutNotify(3.7f);
  EXPECT_EQ(slider->value(), 3.7f);
  slider->SetWholeNumbers(false);  // no change: nothing
  slider->SetWholeNumbers(true);   // 3.7 rounds to 4: notified
  EXPECT_EQ(notified, (std::vector<float>{8.0f, 5.0f, 4.0f}));
  // The silent setter still clamps, here from 100 to the maximum of 5.
  slider->SetValueWithoutNotify(100.0f);
  EXPECT_EQ(slider->value(), 5.0f);
  EXPECT_EQ(notified.size(), 3u);
}

TEST_F(SliderTest, PressingAndDraggingAlongTheTrackSetsTheValue) {
  Ref<Slider> slider = MakeSlider(0.0f, 100.0f, true);
  // The track runs from x 100 to 500, so 200 gives (200 - 100) / 400 = 0.25, or 25 in this range,
  // and 400 gives 75.
  ui.Drag({200, 120}, {400, 120});  // from a quarter to three quarters of the 400 px track
  EXPECT_EQ(slider->value(), 75.0f);
  ASSERT_FALSE(notified.empty());
  // The press alone already sets the value, before the pointer moves.
  EXPECT_EQ(notified.front(), 25.0f);

  // The same points now count from the right end: x 200 gives 75 and x 400 gives 25.
  slider->direction = SliderDirection::RightToLeft;
  ui.Tap({200, 120});
  EXPECT_EQ(slider->value(), 75.0f);
  ui.Tap({400, 120});
  EXPECT_EQ(slider->value(), 25.0f);

  slider->SetInteractable(false);
  ui.Tap({150, 120});
  EXPECT_EQ(slider->value(), 25.0f);
}

}  // namespace
}  // namespace quarvel
