#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiDump.h"

namespace quarvel {
namespace {

class DropdownTest : public ::testing::Test {
 protected:
  DropdownTest() {
    Ref<SceneObject> object = ui.Place("Role", {100, 1500, 400, 60});
    object->AddComponent<Image>();
    dropdown = object->AddComponent<Dropdown>();
    dropdown->captionText = ui.Label(object, "");
    dropdown->AddOptions({"Administrador", "Cliente Administrador", "Cliente Usuário"});
    dropdown->onValueChanged.AddListener([this](int v) { notified.push_back(v); });
    ui.runner.Step();
  }

  // Declared before the UI, so it outlives the events of the UI's teardown.
  std::vector<int> notified;
  testing::UiFixture ui;
  Ref<Dropdown> dropdown;
};

TEST_F(DropdownTest, ValueSetterIgnoresTheCurrentValueClampsAndRefreshesTheCaption) {
  EXPECT_EQ(dropdown->captionText->text, "Administrador");
  dropdown->SetValue(0);
  EXPECT_TRUE(notified.empty());
  dropdown->SetValue(7);
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(dropdown->captionText->text, "Cliente Usuário");
  dropdown->SetValueWithoutNotify(1);
  EXPECT_EQ(dropdown->captionText->text, "Cliente Administrador");
  dropdown->SetValue(-4);
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(notified, (std::vector<int>{2, 0}));
}

TEST_F(DropdownTest, OptionChangesRefreshOnlyAndClearingResetsSilently) {
  dropdown->SetValue(2);
  notified.clear();
  dropdown->SetOptions({{"Só um", nullptr}});
  EXPECT_EQ(dropdown->value(), 2) << "options do not clamp the value";
  EXPECT_EQ(dropdown->captionText->text, "Só um");
  dropdown->ClearOptions();
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_EQ(dropdown->captionText->text, "");
  dropdown->SetValue(1);  // no options: nothing
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_TRUE(notified.empty());
}

TEST_F(DropdownTest, PickingFromTheOpenListSetsTheValueAndCloses) {
  ui.Tap({300, 1530});
  ASSERT_TRUE(dropdown->IsExpanded());
  // The list hangs below the dropdown, one 60 px row per option; row 2 is "Cliente Usuário".
  Ref<SceneObject> item = FindControlByLabel("Cliente Usuário");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->transform()->parent()->gameObject(), dropdown->list());
  ui.Tap({300, 1500 - 60 * 2 - 30});
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(notified, (std::vector<int>{2}));
  ui.runner.Step();
  EXPECT_TRUE(FindControlByLabel("Cliente Administrador").IsNone()) << "the list is gone";

  // Picking the current option again closes without a notice; the open list's entry is found
  // by its label before the caption under it, which reads the same.
  ui.Tap({300, 1530});
  ASSERT_TRUE(dropdown->IsExpanded());
  EXPECT_EQ(FindControlByLabel("Cliente Usuário")->transform()->parent()->gameObject(), dropdown->list());
  ui.Tap({300, 1500 - 60 * 2 - 30});
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(notified.size(), 1u);

  // A press outside the list closes it and changes nothing.
  ui.Tap({300, 1530});
  ASSERT_TRUE(dropdown->IsExpanded());
  ui.Tap({900, 200});
  EXPECT_FALSE(dropdown->IsExpanded());
  EXPECT_EQ(dropdown->value(), 2);
}

}  // namespace
}  // namespace quarvel
