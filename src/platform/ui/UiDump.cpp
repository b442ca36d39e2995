/*
 * Flattens the live UI into one record per control, label or image, and finds controls through the
 * same records. CollectUiElements updates and sorts the root canvases, then a Walker descends each
 * tree, narrowing the clip rectangle at masks, while Describe classifies each object and decides
 * whether it shows. UiDump prints the records in that order; FindControlByLabel reads them
 * backwards to meet the topmost first.
 */
#include "platform/ui/UiDump.h"

#include <algorithm>
#include <optional>

#include "platform/engine/Engine.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace quarvel {
namespace {

// Escapes the quote, the backslash and the newline, so a label of two lines still fills one line
// of the dump. Other bytes pass unchanged.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// The common part of two rectangles, or nothing when they miss each other or only share an edge.
// Spans of 0 to 10 and 6 to 20 on x give x 6 and width 4.
std::optional<Rect> Overlap(const Rect& a, const Rect& b) {
  const float x = std::max(a.x, b.x);
  const float y = std::max(a.y, b.y);
  const float xMax = std::min(a.xMax(), b.xMax());
  const float yMax = std::min(a.yMax(), b.yMax());
  if (xMax <= x || yMax <= y) return std::nullopt;
  return Rect{x, y, xMax - x, yMax - y};
}

// The label of a control: a Text on the object itself, else the first one below it.
Ref<Text> LabelOf(SceneObject& object) {
  if (Ref<Text> own = object.GetComponent<Text>()) return own;
  if (Ref<Text> shown = object.GetComponentInChildren<Text>()) return shown;
  return object.GetComponentInChildren<Text>(true);  // the label of a hidden control
}

// Holds references to the caller's options and result list, so it must not outlive the call that
// made it.
struct Walker {
  const UiDumpOptions& options;
  std::vector<UiElementInfo>& out;
  Rect screen;

  void Visit(SceneObject& object, const std::string& parentPath, std::optional<Rect> clip, bool canvasOn) {
    // Returning here skips the children as well, not just this object.
    if (!options.includeInactive && !object.activeInHierarchy()) return;
    const std::string path = parentPath.empty() ? object.name : parentPath + "/" + object.name;
    auto* rect = dynamic_cast<RectTransform*>(object.transformPtr());
    std::optional<Rect> shown;
    // An object without a RectTransform keeps shown empty and so counts as not visible, yet its
    // children are still visited with the clip handed down.
    if (rect != nullptr) {
      const Rect own = rect->ScreenRect(false);
      shown = Overlap(screen, own);
      if (shown && clip) shown = Overlap(*shown, *clip);
      bool masks = false;
      for (const auto& c : object.components()) masks = masks || (dynamic_cast<RectMask2D*>(c.get()) && c->enabled());
      // Done after shown is computed, so a mask limits its children and not itself. When nested
      // masks do not overlap, an empty rectangle is passed on, because nullopt would mean no
      // clipping at all.
      if (masks) clip = clip ? Overlap(*clip, own).value_or(Rect{}) : own;
    }
    Describe(object, path, shown.has_value() && canvasOn);
    if (object.transformPtr() == nullptr) return;
    for (const auto& child : object.transformPtr()->childObjects()) Visit(*child, path, clip, canvasOn);
  }

  void Describe(SceneObject& object, const std::string& path, bool onScreen) {
    UiElementInfo info;
    info.object = Ref<SceneObject>(&object);
    info.path = path;
    Component* control = nullptr;
    // The first match names the object, so controls are tried before the Text or Image that may
    // sit beside them: a Button drawn by an Image on the same object gives one record, a Button.
    if (Ref<Dropdown> dropdown = object.GetComponent<Dropdown>()) {
      info.kind = "Dropdown";
      info.text = dropdown->captionTextValue();
      info.value = "value=" + std::to_string(dropdown->value());
      control = dropdown.Get();
    } else if (Ref<InputField> field = object.GetComponent<InputField>()) {
      info.kind = "InputField";
      info.text = field->displayText();
      control = field.Get();
    } else if (Ref<Slider> slider = object.GetComponent<Slider>()) {
      info.kind = "Slider";
      info.value = "value=" + FloatToString(slider->value());
      control = slider.Get();
    } else if (Ref<Toggle> toggle = object.GetComponent<Toggle>()) {
      info.kind = "Toggle";
      if (Ref<Text> label = LabelOf(object)) info.text = label->text;
      info.value = "isOn=" + ToString(toggle->isOn());
      control = toggle.Get();
    } else if (Ref<Button> button = object.GetComponent<Button>()) {
      info.kind = "Button";
      if (Ref<Text> label = LabelOf(object)) info.text = label->text;
      control = button.Get();
    } else if (Ref<ScrollRect> scroll = object.GetComponent<ScrollRect>()) {
      info.kind = "ScrollRect";
      control = scroll.Get();
    } else if (Ref<Text> label = object.GetComponent<Text>()) {
      info.kind = "Text";
      info.text = label->text;
      control = label.Get();
    } else if (Ref<Image> image = object.GetComponent<Image>()) {
      info.kind = "Image";
      if (image->sprite) info.text = image->sprite->name;
      control = image.Get();
    } else {
      // A plain container gets no record, but Visit still goes on to its children.
      return;
    }
    info.active = object.activeInHierarchy() && control->enabled();
    auto* selectable = dynamic_cast<Selectable*>(control);
    info.interactable = selectable != nullptr ? selectable->IsInteractable() : false;
    // A graphic on the object (the control's own background or the label itself) must show.
    bool drawn = true;
    for (const auto& c : object.components()) {
      // The first enabled graphic in component order decides. An object without one keeps drawn
      // true.
      if (auto* graphic = dynamic_cast<Graphic*>(c.get()); graphic != nullptr && c->enabled()) {
        drawn = graphic->drawColor().a > 0.0f;
        break;
      }
    }
    info.visible = info.active && onScreen && drawn;
    out.push_back(std::move(info));
  }
};

}  // namespace

std::string UiElementInfo::ToLine() const {
  std::string line = path + " " + kind + " text=" + Quote(text);
  if (!value.empty()) line += " " + value;
  line += " active=" + ToString(active) + " interactable=" + ToString(interactable) + " visible=" + ToString(visible);
  return line;
}

std::vector<UiElementInfo> CollectUiElements(const UiDumpOptions& options) {
  // Comes before any rectangle is read, so that pending layout changes are included.
  Canvas::ForceUpdateCanvases();
  std::vector<Ref<Canvas>> canvases = Engine::FindObjectsOfType<Canvas>(options.includeInactive);
  // Nested canvases are reached by the walk from their root; keeping them here would list their
  // objects twice.
  std::erase_if(canvases, [](const Ref<Canvas>& c) { return !c->isRootCanvas(); });
  // Stable, so canvases with the same sortingOrder keep the order in which they were found.
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Ref<Canvas>& a, const Ref<Canvas>& b) { return a->sortingOrder < b->sortingOrder; });
  std::vector<UiElementInfo> out;
  const Vector2 size = Canvas::ScreenSize();
  Walker walker{options, out, Rect{0.0f, 0.0f, size.x, size.y}};
  for (const Ref<Canvas>& canvas : canvases) {
    SceneObject* root = canvas->owner();
    if (root == nullptr) continue;
    const bool canvasOn = canvas->isActiveAndEnabled();
    // Path from the canvas object's own root, so nested layouts read as in the scene.
    std::string parentPath;
    for (Transform* t = root->transformPtr()->parentPtr(); t != nullptr; t = t->parentPtr()) {
      // The climb goes from the nearest ancestor upwards, so each name is put in front: Area, then
      // Root, gives Root/Area.
      parentPath = parentPath.empty() ? t->owner()->name : t->owner()->name + "/" + parentPath;
    }
    walker.Visit(*root, parentPath, std::nullopt, canvasOn);
  }
  return out;
}

std::string UiDump(const UiDumpOptions& options) {
  std::string text;
  for (const UiElementInfo& info : CollectUiElements(options)) text += info.ToLine() + "\n";
  return text;
}

Ref<SceneObject> FindControlByLabel(std::string_view text) {
  std::vector<UiElementInfo> elements = CollectUiElements();
  // Topmost first: an open list or a popup wins over the page under it.
  std::reverse(elements.begin(), elements.end());
  for (const UiElementInfo& info : elements) {
    if (!info.visible || !info.object) continue;
    // The label is compared rather than info.text, which for a drop-down is the caption and for an
    // input field the text it shows.
    if (!info.object->GetComponent<Selectable>()) continue;
    Ref<Text> label = LabelOf(*info.object);
    if (label && label->text == text) return info.object;
  }
  // Reached only when no control matched, for labels whose clicks are handled by an object that is
  // not a Selectable.
  for (const UiElementInfo& info : elements) {
    if (!info.visible || info.kind != "Text" || info.text != text) continue;
    if (SceneObject* handler = EventSystem::GetEventHandler<IPointerClickHandler>(info.object.Get())) {
      return Ref<SceneObject>(handler);
    }
    // With no click handler found, the label's own object is the answer.
    return info.object;
  }
  return nullptr;
}

}  // namespace quarvel
