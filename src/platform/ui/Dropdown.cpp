/*
 * Keeps a chosen index into a list of options, shows that option in a caption, and builds the
 * pop-up list from scratch each time it opens. A click or submit leads to Show, which makes a
 * blocker and a list of toggles under the root canvas; a toggle leads through OnSelectItem to
 * SetValue and then Hide, which destroys both objects. The stored index may lie outside the
 * options after they change, so code that reads an option clamps it first.
 */
#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Toggle.h"

namespace quarvel {

// The caption is refreshed before the event goes out, so listeners already see the new text. With
// 3 options, index 7 is stored and reported as 2.
void Dropdown::Set(int index, bool notify) {
  if (index == value_ || options_.empty()) return;
  value_ = std::clamp(index, 0, static_cast<int>(options_.size()) - 1);
  RefreshShownValue();
  if (notify) onValueChanged.Invoke(value_);
}

// The stored value is left as it is: a value of 4 with 3 new options shows option 2, while value()
// still returns 4.
void Dropdown::SetOptions(std::vector<OptionData> options) {
  options_ = std::move(options);
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) options_.push_back(OptionData{text, nullptr});
  RefreshShownValue();
}

void Dropdown::AddOptions(const std::vector<OptionData>& options) {
  options_.insert(options_.end(), options.begin(), options.end());
  RefreshShownValue();
}

void Dropdown::ClearOptions() {
  options_.clear();
  value_ = 0;
  RefreshShownValue();
}

std::string Dropdown::captionTextValue() const {
  if (options_.empty()) return {};
  return options_[static_cast<std::size_t>(std::clamp(value_, 0, static_cast<int>(options_.size()) - 1))].text;
}

// Either caption part may be unset. Without options the text becomes empty and the sprite is
// cleared, so nothing stale stays visible.
void Dropdown::RefreshShownValue() {
  if (captionText) captionText->text = captionTextValue();
  if (captionImage) {
    captionImage->sprite =
        options_.empty()
            ? nullptr
            : options_[static_cast<std::size_t>(std::clamp(value_, 0, static_cast<int>(options_.size()) - 1))].image;
  }
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
  if (eventData.button != PointerButton::Left) return;
  Show();
}

void Dropdown::OnSubmit(BaseEventData&) { Show(); }
void Dropdown::OnCancel(BaseEventData&) { Hide(); }

// The list and blocker hang under the root canvas, not under this object, so disabling the
// dropdown would leave them on screen without this Hide.
void Dropdown::OnDisable() {
  Hide();
  Selectable::OnDisable();
}

namespace {

Ref<SceneObject> MakeRectObject(const std::string& name, Scene* scene, RectTransform& parent) {
  Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(name, scene);
  object->transform()->SetParent(Ref<Transform>(&parent), false);
  return object;
}

// Only for objects made with a RectTransform, as MakeRectObject does; the cast result is
// dereferenced unchecked.
RectTransform& RectOf(const Ref<SceneObject>& object) { return *object->transform().As<RectTransform>(); }

}  // namespace

void Dropdown::Show() {
  if (!IsActive() || !IsInteractable() || listOpen_ || options_.empty()) return;
  SceneObject* self = owner();
  auto* ownRect = self != nullptr ? dynamic_cast<RectTransform*>(self->transformPtr()) : nullptr;
  Ref<Canvas> canvas = self != nullptr ? self->GetComponentInParent<Canvas>() : nullptr;
  RectTransform* root = canvas ? canvas->rootCanvas()->rectTransform() : nullptr;
  if (ownRect == nullptr || root == nullptr) {
    Log::Error("Dropdown {}: not under a canvas, cannot open its list", self != nullptr ? self->name : "");
    return;
  }
  Scene* scene = self->scene();
  // The listeners below hold a weak pointer, so the list does not keep the dropdown alive. They
  // also test IsDestroyed, since a destroyed component can still be held by other references.
  const std::weak_ptr<Dropdown> weak = std::dynamic_pointer_cast<Dropdown>(shared_from_this());

  // A clear full-canvas button under the list: a press anywhere else closes it.
  blocker_ = MakeRectObject("Blocker", scene, *root);
  RectTransform& blockerRect = RectOf(blocker_);
  blockerRect.anchorMin = Vector2(0.0f);
  blockerRect.anchorMax = Vector2(1.0f);
  blockerRect.sizeDelta = Vector2(0.0f);
  blocker_->AddComponent<Image>()->color = colors::kClear;
  Ref<Button> blockerButton = blocker_->AddComponent<Button>();
  // Keeps a press on the blocker from selecting it as a navigable control.
  blockerButton->navigation = NavigationMode::None;
  blockerButton->onClick.AddListener([weak] {
    if (auto dropdown = weak.lock(); dropdown && !dropdown->IsDestroyed()) dropdown->Hide();
  });

  // The list hangs below the dropdown, as wide as it, in the root canvas's units.
  const auto corners = ownRect->GetWorldCorners();
  // The root's layout has to be current before world corners are converted into its local space.
  // In those units the canvas scale drops out: at a factor of 0.5, a dropdown 200 screen pixels
  // wide gives a width of 400.
  root->ApplyLayoutChain();
  const Vector3 bottomLeft = root->InverseTransformPoint(corners[0]);
  const Vector3 bottomRight = root->InverseTransformPoint(corners[3]);
  const Vector3 topLeft = root->InverseTransformPoint(corners[1]);
  const float width = bottomRight.x - bottomLeft.x;
  const float height = itemHeight > 0.0f ? itemHeight : std::max(1.0f, topLeft.y - bottomLeft.y);

  list_ = MakeRectObject("Dropdown List", scene, *root);
  RectTransform& listRect = RectOf(list_);
  listRect.anchorMin = listRect.anchorMax = Vector2(0.5f);
  listRect.pivot = Vector2(0.0f, 1.0f);
  const Rect rootRect = root->rect();
  // The anchors sit at the root's centre, so the position is measured from there. For a root rect
  // centred on (540, 960), a corner at (100, 500) becomes (-440, -460); the top-left pivot then
  // makes the list grow downwards.
  listRect.anchoredPosition = Vector2(bottomLeft.x, bottomLeft.y) - rootRect.center();
  listRect.sizeDelta = Vector2(width, height * static_cast<float>(options_.size()));
  list_->AddComponent<Image>()->color = Color(0.95f, 0.95f, 0.95f, 1.0f);

  const int fontSize = captionText ? captionText->fontSize : 14;
  // Options start where the caption does, not against the list's edge.
  float inset = 0.25f * static_cast<float>(fontSize);
  if (captionText) {
    if (const RectTransform* caption = captionText->rectTransform();
        caption != nullptr && caption->sizeDelta.x < 0.0f) {
      // A negative sizeDelta.x means a stretched caption with margins: -20 gives an inset of 10 on
      // each side. Otherwise the inset is a quarter of the font size, 3.5 for size 14.
      inset = -0.5f * caption->sizeDelta.x;
    }
  }
  for (std::size_t i = 0; i < options_.size(); ++i) {
    Ref<SceneObject> item = MakeRectObject("Item " + std::to_string(i) + ": " + options_[i].text, scene, listRect);
    RectTransform& itemRect = RectOf(item);
    itemRect.anchorMin = Vector2(0.0f, 1.0f);
    itemRect.anchorMax = Vector2(1.0f, 1.0f);
    itemRect.pivot = Vector2(0.5f, 1.0f);
    itemRect.sizeDelta = Vector2(0.0f, height);
    // Entries stack down from the list's top edge: with a height of 30, entry 2 sits at -60.
    itemRect.anchoredPosition = Vector2(0.0f, -height * static_cast<float>(i));
    Ref<Image> background = item->AddComponent<Image>();
    Ref<Toggle> toggle = item->AddComponent<Toggle>();
    toggle->targetGraphic = background;
    // Marks the current option before the listener is added, and silently, so building the list
    // picks nothing.
    toggle->SetIsOnWithoutNotify(static_cast<int>(i) == value_);

    Ref<SceneObject> label = MakeRectObject("Item Label", scene, itemRect);
    RectTransform& labelRect = RectOf(label);
    labelRect.anchorMin = Vector2(0.0f);
    labelRect.anchorMax = Vector2(1.0f);
    labelRect.sizeDelta = Vector2(-2.0f * inset, 0.0f);
    Ref<Text> text = label->AddComponent<Text>();
    text->text = options_[i].text;
    text->fontSize = fontSize;
    text->alignment = TextAnchor::MiddleLeft;
    text->raycastTarget = false;

    const int index = static_cast<int>(i);
    // The toggle's new state is ignored: clicking the current option switches its toggle off, yet
    // still counts as picking it and closes the list.
    toggle->onValueChanged.AddListener([weak, index](bool) {
      if (auto dropdown = weak.lock(); dropdown && !dropdown->IsDestroyed()) dropdown->OnSelectItem(index);
    });
  }
  listRect.ApplyLayoutRecursive();
  blockerRect.ApplyLayoutRecursive();
  listOpen_ = true;
}

// Once Hide has cleared listOpen_, further toggle changes are ignored. The value is set while the
// list still counts as open, so a Show called by a value listener does nothing.
void Dropdown::OnSelectItem(int index) {
  if (!listOpen_) return;
  SetValue(index);
  Hide();
}

// Harmless when nothing is open, as both references are then empty; OnCancel and OnDisable call it
// without checking.
void Dropdown::Hide() {
  listOpen_ = false;
  if (list_) Engine::Destroy(list_);
  if (blocker_) Engine::Destroy(blocker_);
  list_.Reset();
  blocker_.Reset();
}

const bool kOptionDataRegistered = reflect::RegisterStruct<OptionData>("OptionData")
                                       .Field("text", &OptionData::text)
                                       .Field("image", &OptionData::image);
// The options and value fields name the members directly, so writing through them skips the clamp
// and the event in Set; Start refreshes the caption afterwards.
const bool Dropdown::kRegistered = reflect::Register<Dropdown>("Dropdown")
                                       .Base<Selectable>()
                                       .Field("captionText", &Dropdown::captionText)
                                       .Field("captionImage", &Dropdown::captionImage)
                                       .Field("itemHeight", &Dropdown::itemHeight)
                                       .Field("options", &Dropdown::options_)
                                       .Field("value", &Dropdown::value_)
                                       .Field("onValueChanged", &Dropdown::onValueChanged)
                                       .Method("SetValue", &Dropdown::SetValue)
                                       .Method("SetValueWithoutNotify", &Dropdown::SetValueWithoutNotify)
                                       .Method("Show", &Dropdown::Show)
                                       .Method("Hide", &Dropdown::Hide)
                                       .Method("ClearOptions", &Dropdown::ClearOptions);

}  // namespace quarvel
