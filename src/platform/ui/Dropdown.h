// Dropdown: a caption showing the chosen option and a list to choose from. Setting the value to
// the current one, or with no options, does nothing; otherwise it is clamped to the options,
// the caption refreshed and onValueChanged raised (SetValueWithoutNotify stays silent). Changing
// the options refreshes the caption only; ClearOptions resets the value to 0 silently. A click
// (or Submit) opens the list: a full-canvas blocker that closes it and one toggle per option,
// made under the root canvas so they sit over everything; picking an option sets the value
// (picking the current one notifies nobody) and closes the list. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/Event.h"
#include "platform/ui/Image.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace quarvel {

struct OptionData {
  std::string text;
  Ref<Sprite> image;
};

class Dropdown : public Selectable, public IPointerClickHandler, public ISubmitHandler, public ICancelHandler {
 public:
  Ref<Text> captionText;
  Ref<Image> captionImage;
  float itemHeight = 0.0f;  // height of a list entry in canvas units; 0: the dropdown's own height
  Event<int> onValueChanged;

  [[nodiscard]] int value() const { return value_; }
  void SetValue(int index) { Set(index, true); }
  void SetValueWithoutNotify(int index) { Set(index, false); }
  [[nodiscard]] const std::vector<OptionData>& options() const { return options_; }
  void SetOptions(std::vector<OptionData> options);
  void AddOptions(const std::vector<std::string>& texts);
  void AddOptions(const std::vector<OptionData>& options);
  void ClearOptions();
  // The caption as it should read: the chosen option's text, empty without options.
  [[nodiscard]] std::string captionTextValue() const;
  void RefreshShownValue();

  void Show();
  void Hide();
  [[nodiscard]] bool IsExpanded() const { return listOpen_; }
  // The open list (none while closed), for tests and the UI dump.
  [[nodiscard]] Ref<SceneObject> list() const { return list_; }

  void OnPointerClick(PointerEventData& eventData) override;
  void OnSubmit(BaseEventData& eventData) override;
  void OnCancel(BaseEventData& eventData) override;
  void Start() override { RefreshShownValue(); }
  void OnDisable() override;

 private:
  void Set(int index, bool notify);
  void OnSelectItem(int index);

  std::vector<OptionData> options_;
  int value_ = 0;
  bool listOpen_ = false;
  Ref<SceneObject> list_;
  Ref<SceneObject> blocker_;

 public:
  static const bool kRegistered;
};

}  // namespace quarvel
