/*
 * Shows one image group at a time by moving activeGroup through imageGroups. Start hides the other
 * groups and connects the button; each click reaches SwapImages, which hides the current group,
 * advances the index with wrap-around and shows the next. Empty entries are tolerated but still
 * take a turn, during which no group is shown.
 */
#include "widgets/SwitchImages.h"

#include <cstddef>

#include "platform/reflect/Register.h"

namespace quarvel {

namespace {

void SetActiveAt(const std::vector<Ref<SceneObject>>& groups, std::int32_t index, bool value) {
  // An authored index may lie outside the list; such a call changes nothing.
  if (index < 0 || static_cast<std::size_t>(index) >= groups.size()) return;
  if (const auto& group = groups[static_cast<std::size_t>(index)]) group->SetActive(value);
}

}  // namespace

void SwitchImages::Start() {
  // The group at activeGroup keeps the state it was authored with.
  for (std::size_t i = 0; i < imageGroups.size(); ++i) {
    if (static_cast<std::int32_t>(i) != activeGroup && imageGroups[i]) imageGroups[i]->SetActive(false);
  }
  if (button) {
    button->onClick.AddListener([self = Ref(this)] {
      if (self) self->SwapImages();
    });
  }
}

void SwitchImages::SwapImages() {
  if (imageGroups.empty()) return;
  SetActiveAt(imageGroups, activeGroup, false);
  // Computed in 64 bits, so adding 1 to the largest index cannot overflow. With three groups, 2
  // leads to 0, and -5 gives -4 % 3 = -1, then (-1 + 3) % 3 = 2.
  const auto count = static_cast<std::int64_t>(imageGroups.size());
  // Kept non-negative, so an authored index below zero still lands on a group.
  const std::int64_t next = ((static_cast<std::int64_t>(activeGroup) + 1) % count + count) % count;
  activeGroup = static_cast<std::int32_t>(next);
  SetActiveAt(imageGroups, activeGroup, true);
}

namespace {

const bool kRegistered = reflect::Register<SwitchImages>("SwitchImages")
                             .Base<Component>()
                             .Field("button", &SwitchImages::button)
                             .Field("imageGroups", &SwitchImages::imageGroups)
                             .Field("activeGroup", &SwitchImages::activeGroup)
                             .Method("SwapImages", &SwitchImages::SwapImages);

}  // namespace

}  // namespace quarvel
