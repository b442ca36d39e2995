// The AR screens' tool row: one button per registered tool in registration order, pressed by a
// click or the tool's key, relabelled by the tool, and nothing at all without tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ar/ARToolRow.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {
namespace {

// Swaps the start-up registry for the test's own tools and puts it back afterwards.
class ToolRegistry {
 public:
  // The loop runs over the copy in saved_, because UnregisterTool changes the registry that
  // tools() gives.
  ToolRegistry() : saved_(ARToolRow::tools()) {
    for (const ARTool& tool : saved_) ARToolRow::UnregisterTool(tool.id);
  }
  ~ToolRegistry() {
    // Clears whatever the test registered, again through a copy, then registers the saved tools in
    // their old order, which is also the order of the buttons.
    for (const ARTool& tool : std::vector<ARTool>(ARToolRow::tools())) ARToolRow::UnregisterTool(tool.id);
    for (const ARTool& tool : saved_) ARToolRow::RegisterTool(tool);
  }
  // A copy would put the saved tools back a second time when it is destroyed.
  ToolRegistry(const ToolRegistry&) = delete;
  ToolRegistry& operator=(const ToolRegistry&) = delete;

 private:
  std::vector<ARTool> saved_;
};

struct RowScene {
  // The builder captures this and fills row and field when the scene is loaded, so a test
  // registers its tools before it makes a RowScene.
  RowScene() {
    runner.AddScene("AR", [this](Scene&) {
      Ref<SceneObject> canvas = SceneObject::CreateWith<RectTransform>("Canvas");
      canvas->AddComponent<Canvas>();
      row = canvas->AddComponent<ARToolRow>();
      SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
      Ref<SceneObject> fieldObject = SceneObject::CreateWith<RectTransform>("Field");
      fieldObject->transform()->SetParent(canvas->transform(), false);
      field = fieldObject->AddComponent<InputField>();
    });
    runner.LoadScene("AR");
    runner.Step(2);
  }
  // Gives the labels in child order, so comparing the list checks the order of the buttons too.
  // Without a row object the list is empty.
  [[nodiscard]] std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    if (!row->rowObject()) return labels;
    for (const Ref<Text>& text : row->rowObject()->GetComponentsInChildren<Text>()) labels.push_back(text->text);
    return labels;
  }
  // The id must belong to a tool that has a button, since the result of ButtonFor is used
  // unchecked.
  [[nodiscard]] Rect ButtonRect(std::string_view id) const {
    return row->ButtonFor(id)->owner()->transform().As<RectTransform>()->ScreenRect();
  }
  void TapKey(KeyCode key) {
    Input::state().TapKey(key);
    runner.Step(2);
  }

  // Declared first and so destroyed last, after the references into its scene.
  HeadlessRunner runner;
  Ref<ARToolRow> row;
  Ref<InputField> field;
};

TEST(ARToolRow, ShowsNothingWithoutTools) {
  ToolRegistry registry;
  RowScene scene;
  EXPECT_FALSE(scene.row->rowObject());
  EXPECT_EQ(scene.row->owner()->transform()->childCount(), 1);  // only the input field
}

TEST(ARToolRow, ButtonsInRegistrationOrderPressedByClickOrKey) {
  ToolRegistry registry;
  std::vector<std::string> pressed;
  // The ids run against the alphabet, so a row sorted by id would fail the label check below.
  ARToolRow::RegisterTool({"b", "Segunda", KeyCode::B, [&](ARToolRow&) { pressed.push_back("b"); }});
  ARToolRow::RegisterTool({"a", "Primeira", KeyCode::A, [&](ARToolRow&) { pressed.push_back("a"); }});
  RowScene scene;
  EXPECT_EQ(scene.Labels(), (std::vector<std::string>{"Segunda", "Primeira"}));

  // Side by side, left to right, none overlapping.
  const Rect first = scene.ButtonRect("b");
  const Rect second = scene.ButtonRect("a");
  // Strictly less, so touching buttons fail as well: there must be a gap.
  EXPECT_LT(first.xMax(), second.x);
  EXPECT_GT(first.width, 0.0f);

  // Clicks the second button and then taps the key of the first, so the expected order "a", "b"
  // can come only from the presses.
  ASSERT_TRUE(EventSystem::Click(scene.row->ButtonFor("a")->gameObject()));
  scene.TapKey(KeyCode::B);
  EXPECT_EQ(pressed, (std::vector<std::string>{"a", "b"}));

  // Keys typed into a field are text, not tools.
  scene.field->ActivateInputField();
  scene.runner.Step();
  // Without focus the last check would be testing the wrong thing, so the test stops here if the
  // field did not take it.
  ASSERT_TRUE(scene.field->isFocused());
  scene.TapKey(KeyCode::A);
  EXPECT_EQ(pressed.size(), 2u);
}

TEST(ARToolRow, ToolRelabelsItsButtonOnEveryRow) {
  ToolRegistry registry;
  // The callback reads the front tool's label as its state, which works because ToolRegistry
  // emptied the list and this is its only tool.
  ARToolRow::RegisterTool({"record", "Gravar", KeyCode::R, [](ARToolRow&) {
                             const bool recording = ARToolRow::tools().front().label == "Gravar";
                             ARToolRow::SetToolLabel("record", recording ? "Parar" : "Gravar");
                           }});
  RowScene scene;
  const float narrow = scene.ButtonRect("record").width;
  scene.TapKey(KeyCode::R);
  EXPECT_EQ(scene.Labels(), std::vector<std::string>{"Parar"});
  scene.TapKey(KeyCode::R);
  EXPECT_EQ(scene.Labels(), std::vector<std::string>{"Gravar"});
  // After two presses the label is "Gravar" again, and the button must be back at the width it had
  // then.
  EXPECT_FLOAT_EQ(scene.ButtonRect("record").width, narrow);
}

}  // namespace
}  // namespace quarvel
