/*
 * Loads scenes written as JSON text in a HeadlessRunner and checks that the UI components come out
 * with their authored state. Each test registers a scene under a name, loads it by that name and
 * then looks up the resulting components by path or by type. The first test also sends a pointer
 * click through the loaded canvas, from input through an authored binding to another control. The
 * other two cover a slider value beyond its range and a canvas authored without an event system.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/core/Log.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"

namespace quarvel {
namespace {

// A panel as the app's scenes author one: the button switches the toggle on through an authored
// binding; the other controls carry authored values that must not fire events while loading.
constexpr const char* kScene = R"({
  "objects": [
    {"id": "Events", "components": [{"type": "EventSystem"}]},
    {"id": "Canvas", "rect": {}, "components": [{"type": "Canvas"}, {"type": "ToggleGroup",
                                                                    "fields": {"allowSwitchOff": true}}],
     "children": [
       {"id": "Ligar", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
                                "anchoredPosition": [100, 100], "sizeDelta": [200, 80]},
        "components": [{"type": "Image"},
                       {"type": "Button", "fields": {"onClick": [
                         {"target": "#Lembrar/Toggle", "method": "SetIsOn", "argument": true}]}}]},
       {"id": "Lembrar", "rect": {},
        "components": [{"type": "Image"},
                       {"type": "Toggle", "fields": {"isOn": false, "group": "#Canvas/ToggleGroup",
                                                     "interactable": false}}]},
       {"id": "Zoom", "rect": {},
        "components": [{"type": "Slider", "fields": {"minValue": 1, "maxValue": 5, "wholeNumbers": true,
                                                     "value": 3, "direction": "BottomToTop"}}]},
       {"id": "Senha", "rect": {},
        "components": [{"type": "InputField", "fields": {"contentType": "Password", "text": "abc",
                                                         "characterLimit": 8}}]},
       {"id": "Papel", "rect": {},
        "components": [{"type": "Dropdown", "fields": {"options": [{"text": "Administrador"},
                                                                   {"text": "Cliente Usuário"}],
                                                       "value": 1}}]}
     ]}
  ]
})";

TEST(AuthoredScene, ControlsLoadTheirFieldsAndBindings) {
  HeadlessRunner runner;
  runner.AddScene("Panel", [](Scene& scene) { return reflect::LoadSceneText(scene, kScene, "Panel.json"); });
  // The capture has to exist before LoadScene, because the errors it listens for are those logged
  // during loading.
  LogCapture capture;
  ASSERT_TRUE(runner.LoadScene("Panel"));
  EXPECT_FALSE(capture.Contains(LogLevel::Error, "")) << capture.Text();

  // The second parameter is a null pointer that only carries the component type for GetComponent
  // and is not dereferenced. A path that finds no object gives an empty Ref, so a miss shows up at
  // the ASSERT_TRUE below rather than as a null access here.
  auto component = [](const char* path, auto* typed) {
    using T = std::remove_pointer_t<decltype(typed)>;
    Ref<SceneObject> object = SceneObject::Find(path);
    return object ? object->GetComponent<T>() : Ref<T>();
  };
  Ref<Toggle> toggle = component("Canvas/Lembrar", static_cast<Toggle*>(nullptr));
  Ref<Slider> slider = component("Canvas/Zoom", static_cast<Slider*>(nullptr));
  Ref<InputField> field = component("Canvas/Senha", static_cast<InputField*>(nullptr));
  Ref<Dropdown> dropdown = component("Canvas/Papel", static_cast<Dropdown*>(nullptr));
  ASSERT_TRUE(toggle && slider && field && dropdown);

  EXPECT_FALSE(toggle->interactable());
  // The group is authored as the text #Canvas/ToggleGroup, so a filled Ref shows that the loader
  // resolved it to a component.
  EXPECT_TRUE(toggle->group());
  EXPECT_EQ(slider->value(), 3.0f);
  EXPECT_EQ(slider->minValue(), 1.0f);
  EXPECT_TRUE(slider->wholeNumbers());
  EXPECT_EQ(slider->direction, SliderDirection::BottomToTop);
  EXPECT_EQ(field->text(), "abc");
  // Password content masks only what is displayed: text() keeps abc while its three characters
  // show as three asterisks.
  EXPECT_EQ(field->displayText(), "***");
  // The authored value 1 counts from zero, so it picks the second option.
  EXPECT_EQ(dropdown->captionTextValue(), "Cliente Usuário");

  // The authored binding reaches the toggle (code ignores interactable), and the click is real
  // pointer input on the authored rectangle.
  runner.input().Click({150, 130});
  runner.Step(2);
  EXPECT_TRUE(toggle->isOn());
}

TEST(AuthoredScene, ASliderAuthoredOutsideItsRangeIsClampedSilentlyWhenEnabled) {
  HeadlessRunner runner;
  runner.AddScene("Zoom", [](Scene& scene) {
    return reflect::LoadSceneText(scene, R"({"objects": [{"id": "Canvas", "rect": {},
        "components": [{"type": "Canvas"}],
        "children": [{"id": "Zoom", "rect": {}, "active": false, "components": [{"type": "Slider",
          "fields": {"minValue": 1, "maxValue": 5, "wholeNumbers": true, "value": 7.5}}]}]}]})",
                                  "Zoom.json");
  });
  ASSERT_TRUE(runner.LoadScene("Zoom"));
  // The argument true takes in inactive objects, which the slider still is here.
  auto sliders = Engine::FindObjectsOfType<Slider>(true);
  ASSERT_EQ(sliders.size(), 1u);
  Ref<Slider> slider = sliders[0];
  int notices = 0;
  // The slider is authored inactive so that this listener can be attached before SetActive enables
  // it; added later, it would miss a notice sent on enabling. The authored 7.5 lies above maxValue
  // 5 and comes back as 5.
  slider->onValueChanged.AddListener([&notices](float) { ++notices; });
  slider->gameObject()->SetActive(true);
  EXPECT_EQ(slider->value(), 5.0f);
  EXPECT_EQ(notices, 0);
}

TEST(AuthoredScene, ACanvasWithoutAnEventSystemGetsOne) {
  HeadlessRunner runner;
  runner.AddScene("Bare", [](Scene& scene) {
    return reflect::LoadSceneText(scene, R"({"objects": [{"id": "Canvas", "rect": {},
        "components": [{"type": "Canvas"}]}]})",
                                  "Bare.json");
  });
  ASSERT_TRUE(runner.LoadScene("Bare"));
  runner.Step();
  ASSERT_NE(EventSystem::current(), nullptr);
  // The count adds to the check on current(), which would pass even if a second EventSystem had
  // been created.
  EXPECT_EQ(Engine::FindObjectsOfType<EventSystem>().size(), 1u);
}

}  // namespace
}  // namespace quarvel
