/*
 * Keeps the shared list of AR tools and turns it into one row of buttons per screen. Build copies
 * each tool's id into an entry with its widgets, and from then on the two sides meet by id alone:
 * a click or a key ends in Press, which looks the action up in the list at that moment, and
 * LateUpdate carries changed labels from the list to the buttons. A tool registered or removed
 * after Build therefore changes no row's set of buttons.
 */
#include "platform/ar/ARToolRow.h"

#include <algorithm>
#include <utility>

#include "platform/core/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/reflect/Register.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/FontMetrics.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"

namespace quarvel {

// Constant-initialised (an empty vector needs no constructor call), so tools registering from
// other files' static initialisers find it ready whatever the order of those files.
std::vector<ARTool> ARToolRow::tools_;

namespace {

// The AR screens' own button look: dark blue, white text.
constexpr Color kButtonColor{0.102f, 0.180f, 0.290f, 0.867f};
constexpr Color kLabelColor{1.0f, 1.0f, 1.0f, 1.0f};
// Room left and right of a label inside its button, in multiples of the font size.
constexpr float kLabelPaddingEms = 0.8f;

}  // namespace

// A replacement keeps the old tool's place in the list, and so its place in rows built later. Rows
// already shown run the new action at the next press, because they store the id and not the
// function.
void ARToolRow::RegisterTool(ARTool tool) {
  const auto same = std::find_if(tools_.begin(), tools_.end(), [&](const ARTool& t) { return t.id == tool.id; });
  if (same != tools_.end()) {
    *same = std::move(tool);
    return;
  }
  tools_.push_back(std::move(tool));
}

// A row already built keeps the button. Pressing it then finds no action and does nothing, though
// Press still returns true. An unknown id is ignored.
void ARToolRow::UnregisterTool(std::string_view id) {
  std::erase_if(tools_, [&](const ARTool& tool) { return tool.id == id; });
}

// Writes to the registry alone; shown rows pick the text up in their next LateUpdate. An unknown
// id is ignored.
void ARToolRow::SetToolLabel(std::string_view id, std::string label) {
  // Ids are unique: the first match is the only one.
  const auto tool = std::find_if(tools_.begin(), tools_.end(), [&](const ARTool& t) { return t.id == id; });
  if (tool != tools_.end()) tool->label = std::move(label);
}

void ARToolRow::Start() { Build(); }

void ARToolRow::Build() {
  // An existing row is never built twice. With no tools, row_ and entries_ stay empty, which the
  // other methods take as nothing to do.
  if (tools_.empty() || row_) return;
  auto* canvasRect = dynamic_cast<RectTransform*>(owner()->transformPtr());
  if (canvasRect == nullptr) {
    Log::Error("ARToolRow on {}: not on a UI object, no tool buttons", owner()->name);
    return;
  }
  Scene* scene = owner()->scene();
  row_ = SceneObject::CreateWith<RectTransform>("AR Tools", scene);
  row_->transform()->SetParent(Ref<Transform>(canvasRect), false);
  auto rowRect = row_->transform().As<RectTransform>();
  // Anchor and pivot are the same point, so the row grows away from that point when Relayout
  // changes its width.
  rowRect->anchorMin = rowRect->anchorMax = rowRect->pivot = anchor;
  rowRect->anchoredPosition = offset;

  for (const ARTool& tool : tools_) {
    Ref<SceneObject> object = SceneObject::CreateWith<RectTransform>(tool.label, scene);
    object->transform()->SetParent(Ref<Transform>(rowRect), false);
    Entry entry;
    entry.id = tool.id;
    entry.rect = object->transform().As<RectTransform>();
    // Bottom-left anchors and pivot let Relayout place a button by its left edge, counted from the
    // row's left edge.
    entry.rect->anchorMin = entry.rect->anchorMax = Vector2(0.0f, 0.0f);
    entry.rect->pivot = Vector2(0.0f, 0.0f);
    object->AddComponent<Image>()->color = kButtonColor;
    entry.button = object->AddComponent<Button>();
    // The tool runs against this row, found again at the press: the row may be gone by then.
    const std::weak_ptr<ARToolRow> weak = std::dynamic_pointer_cast<ARToolRow>(shared_from_this());
    entry.button->onClick.AddListener([weak, id = tool.id] {
      if (auto row = weak.lock(); row && !row->IsDestroyed()) (void)row->Press(id);
    });

    Ref<SceneObject> labelObject = SceneObject::CreateWith<RectTransform>("Label", scene);
    labelObject->transform()->SetParent(object->transform(), false);
    auto labelRect = labelObject->transform().As<RectTransform>();
    // Anchors on opposite corners with no extra size make the label fill its button, so it follows
    // each new width without being laid out by hand.
    labelRect->anchorMin = Vector2(0.0f);
    labelRect->anchorMax = Vector2(1.0f);
    labelRect->sizeDelta = Vector2(0.0f);
    entry.label = labelObject->AddComponent<Text>();
    entry.label->text = tool.label;
    entry.label->fontSize = fontSize;
    entry.label->color = kLabelColor;
    entry.label->alignment = TextAnchor::MiddleCenter;
    // The label covers the whole button; as a raycast target it could take the click meant for the
    // button beneath.
    entry.label->raycastTarget = false;
    entries_.push_back(std::move(entry));
  }
  Relayout();
}

float ARToolRow::ButtonWidth(const std::string& label) const {
  const auto size = static_cast<float>(fontSize);
  // With a font size of 30 the padding is 2 × 0.8 × 30 = 48, so a text 100 wide gives a button 148
  // wide.
  return FontMetrics::Default().TextWidth(label, size) + 2.0f * kLabelPaddingEms * size;
}

void ARToolRow::Relayout() {
  if (!row_) return;
  float x = 0.0f;
  for (const Entry& entry : entries_) {
    if (!entry.rect || !entry.label) continue;
    // The gap goes before every button but the first. Widths 148 and 120 with spacing 12 put the
    // second button at 160 and make the row 280 wide.
    if (x > 0.0f) x += spacing;
    const float width = ButtonWidth(entry.label->text);
    entry.rect->anchoredPosition = Vector2(x, 0.0f);
    entry.rect->sizeDelta = Vector2(width, buttonHeight);
    x += width;
  }
  auto rowRect = row_->transform().As<RectTransform>();
  rowRect->sizeDelta = Vector2(x, buttonHeight);
  rowRect->ApplyLayoutRecursive();
}

bool ARToolRow::KeysAreForTyping() const {
  // A held Ctrl or Alt means a shortcut such as Ctrl+G, which must not also press the tool on G.
  if (Input::GetKey(KeyCode::LeftControl) || Input::GetKey(KeyCode::RightControl) || Input::GetKey(KeyCode::LeftAlt) ||
      Input::GetKey(KeyCode::RightAlt)) {
    return true;
  }
  const EventSystem* events = EventSystem::current();
  if (events == nullptr) return false;
  const Ref<SceneObject> selected = events->currentSelectedGameObject();
  if (!selected) return false;
  const Ref<InputField> field = selected->GetComponent<InputField>();
  // Being selected is not enough: the field must have the focus, or tool keys would stay dead
  // after typing has ended.
  return field && field->isFocused();
}

void ARToolRow::Update() {
  if (entries_.empty() || KeysAreForTyping()) return;
  for (const ARTool& tool : tools_) {
    if (tool.key != KeyCode::None && Input::GetKeyDown(tool.key)) {
      (void)Press(tool.id);
      return;  // one tool a frame: a tool may have changed the registry or the screen
    }
  }
}

void ARToolRow::LateUpdate() {
  bool changed = false;
  for (const Entry& entry : entries_) {
    if (!entry.label) continue;
    for (const ARTool& tool : tools_) {
      // Comparing with the text on display means no change flag is needed, and an unchanged label
      // costs no layout.
      if (tool.id != entry.id || tool.label == entry.label->text) continue;
      entry.label->SetText(tool.label);
      changed = true;
    }
  }
  // A new text has a new width, which moves every button to its right, so the whole row is laid
  // out once after all labels are set.
  if (changed) Relayout();
}

bool ARToolRow::Press(std::string_view id) {
  // The registry may hold tools added after this row was built; their keys reach this method
  // through Update but must not act without a button here.
  const bool onThisRow =
      std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) { return entry.id == id; });
  if (!onThisRow) return false;
  // A copy: the tool may register, relabel or replace tools while it runs.
  std::function<void(ARToolRow&)> onPress;
  for (const ARTool& tool : tools_) {
    if (tool.id == id) onPress = tool.onPress;
  }
  if (onPress) onPress(*this);
  return true;
}

Ref<Button> ARToolRow::ButtonFor(std::string_view id) const {
  for (const Entry& entry : entries_) {
    if (entry.id == id) return entry.button;
  }
  return nullptr;
}

namespace {

const bool kRegistered = reflect::Register<ARToolRow>("ARToolRow")
                             .Base<Component>()
                             .Field("anchor", &ARToolRow::anchor)
                             .Field("offset", &ARToolRow::offset)
                             .Field("buttonHeight", &ARToolRow::buttonHeight)
                             .Field("fontSize", &ARToolRow::fontSize)
                             .Field("spacing", &ARToolRow::spacing);

}  // namespace

}  // namespace quarvel
