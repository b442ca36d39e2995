/*
 * Turns script text into checked commands and plays them against the running app by feeding
 * touches, mouse, keys and text to Input::state() and then stepping frames so the app can react.
 * ParseScript rejects malformed lines before anything runs, and Execute relies on that: it indexes
 * words and dereferences name lookups without testing them again. Durations become frame counts
 * through hooks_.frameSeconds. An orientation command fills device_, and from then on each frame
 * ends by fitting the screen to it. Run plays commands in order and stops at the first failure or
 * at a quit.
 */
#include "app/ScriptPlayer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "app/TextPattern.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"
#include "platform/engine/Application.h"
#include "platform/engine/Input.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Gui.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiDump.h"

namespace quarvel {
namespace {

// A label or text may be written in double quotes (to keep outer spaces).
std::string Unquote(std::string s) {
  // The size test keeps a lone quote from counting as both ends. One outer pair comes off and
  // there are no escapes, so inner quotes stay as they are.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Whitespace separates words even inside quotes: "Start game" in quotes gives two words, each
// keeping one quote mark. Commands that take a text therefore read ScriptCommand::rest instead.
std::vector<std::string> Split(std::string_view s) {
  std::vector<std::string> words;
  std::istringstream in{std::string(s)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The whole text must be the number: for "12px" from_chars stops at the p, ptr differs from end
// and the result is false, although out already holds 12. The isfinite test turns away "inf" and
// "nan", which from_chars accepts.
bool ParseFloat(const std::string& text, float& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

// What ParseScript checks for each verb alike. With maxNumbers 0 and needsRest false, the verb
// takes no argument at all.
struct Rule {
  std::string_view verb;
  int minNumbers;  // leading numeric arguments required
  int maxNumbers;
  bool needsRest;  // needs a text after the verb
};

// A verb added here also needs a branch in Execute, which otherwise falls through its chain and
// reports success without doing anything.
constexpr Rule kRules[] = {
    {"wait", 1, 1, false},   {"frames", 1, 1, false},    {"click", 0, 0, true},       {"type", 0, 0, true},
    {"key", 0, 0, true},     {"tap", 2, 3, false},       {"drag", 4, 5, false},       {"pinch", 4, 4, false},
    {"scroll", 1, 1, false}, {"screenshot", 0, 0, true}, {"dump", 0, 0, false},       {"expect", 0, 0, true},
    {"quit", 0, 0, false},   {"mousedrag", 4, 5, false}, {"orientation", 0, 0, true}, {"until", 0, 0, true},
};

// The PATTERN of "until SECONDS PATTERN": what follows the seconds, quotes taken off.
std::string UntilPattern(const ScriptCommand& c) {
  // The first word is a prefix of rest, so cutting its length leaves the pattern: rest 5 "Zoom:
  // 2.00" yields Zoom: 2.00 without the quotes. Needs at least one word, so ParseScript counts the
  // words before calling this.
  return Unquote(Trim(std::string_view(c.rest).substr(c.words.front().size())));
}

// Whether a visible control, or a GUI text of the last frame, shows a text that `matches`.
bool ShowsText(const std::function<bool(const std::string&)>& matches) {
  // Each element's text is tested on its own, so a text split over two labels does not match.
  for (const UiElementInfo& element : CollectUiElements()) {
    if (element.visible && matches(element.text)) return true;
  }
  for (const auto& command : GUI::drawList().commands()) {
    if (matches(command.text)) return true;
  }
  return false;
}

// The device orientations by their engine names; "portrait" and "landscape" as the command line
// writes them.
std::optional<DeviceOrientation> OrientationFromName(std::string_view name) {
  // Names compare exactly, case included: "landscape" means LandscapeLeft, while "landscapeleft"
  // is unknown.
  constexpr std::pair<std::string_view, DeviceOrientation> kNames[] = {
      {"Unknown", DeviceOrientation::Unknown},
      {"Portrait", DeviceOrientation::Portrait},
      {"portrait", DeviceOrientation::Portrait},
      {"PortraitUpsideDown", DeviceOrientation::PortraitUpsideDown},
      {"LandscapeLeft", DeviceOrientation::LandscapeLeft},
      {"landscape", DeviceOrientation::LandscapeLeft},
      {"LandscapeRight", DeviceOrientation::LandscapeRight},
      {"FaceUp", DeviceOrientation::FaceUp},
      {"FaceDown", DeviceOrientation::FaceDown},
  };
  for (const auto& [text, value] : kNames) {
    if (text == name) return value;
  }
  return std::nullopt;
}

// The object's names from the root down, for error messages: OK under Panel under Canvas gives
// "Canvas/Panel/OK".
std::string PathOf(const SceneObject& object) {
  std::string path = object.name;
  for (Transform* t = object.transformPtr() ? object.transformPtr()->parentPtr() : nullptr; t != nullptr;
       t = t->parentPtr()) {
    if (t->owner() != nullptr) path = t->owner()->name + "/" + path;
  }
  return path;
}

// Screen pixels, origin bottom left, from script coordinates (origin top left).
Vector2 FromScript(float x, float y) { return {x, static_cast<float>(Screen::height()) - y}; }

// True for the ancestor itself and anything below it. Click needs this because the topmost hit on
// a button may be a child, such as its label, which is no cover.
bool IsInside(const SceneObject* object, const SceneObject* ancestor) {
  for (const SceneObject* o = object; o != nullptr;) {
    if (o == ancestor) return true;
    Transform* parent = o->transformPtr() ? o->transformPtr()->parentPtr() : nullptr;
    o = parent ? parent->owner() : nullptr;
  }
  return false;
}

}  // namespace

// Stops at the first bad line and returns no commands, so a script with a mistake near its end
// plays nothing. Blank and # lines are skipped but still counted, which keeps line numbers true to
// the text.
Result<std::vector<ScriptCommand>> ParseScript(std::string_view text, const std::string& origin) {
  std::vector<ScriptCommand> commands;
  std::istringstream in{std::string(text)};
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    const std::string line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    ScriptCommand c;
    c.line = number;
    c.source = line;
    const auto space = line.find_first_of(" \t");
    // Without a space or tab the position is npos and the whole line is the verb.
    c.verb = line.substr(0, space);
    c.rest = space == std::string::npos ? "" : Trim(std::string_view(line).substr(space));
    c.words = Split(c.rest);
    const auto fail = [&](const std::string& why) {
      return Error(errc::kParse, origin + ":" + std::to_string(number) + ": " + line + ": " + why);
    };
    const auto rule =
        std::find_if(std::begin(kRules), std::end(kRules), [&](const Rule& r) { return r.verb == c.verb; });
    if (rule == std::end(kRules)) return fail("unknown command");
    if (rule->needsRest && c.rest.empty()) return fail("needs an argument");
    // Numeric verbs also have needsRest false, so the maxNumbers test exempts them here; their
    // missing arguments are caught by the count below.
    if (!rule->needsRest && !c.rest.empty() && rule->maxNumbers == 0) return fail("takes no argument");
    if (rule->maxNumbers > 0) {
      const int count = static_cast<int>(c.words.size());
      if (count < rule->minNumbers || count > rule->maxNumbers) return fail("wrong number of arguments");
      for (const auto& w : c.words) {
        float v = 0.0f;
        if (!ParseFloat(w, v)) return fail("\"" + w + "\" is not a number");
      }
    }
    // Execute dereferences the key lookup and treats any first word but down and up as press, so
    // both words must be settled here.
    if (c.verb == "key") {
      if (c.words.size() != 2 || (c.words[0] != "down" && c.words[0] != "up" && c.words[0] != "press")) {
        return fail("use key down|up|press NAME");
      }
      if (!KeyCodeFromName(c.words[1])) return fail("unknown key \"" + c.words[1] + "\"");
    }
    if (c.verb == "tap" && c.words.size() == 3) {
      float fingers = 0.0f;
      (void)ParseFloat(c.words[2], fingers);
      // Execute casts the count to int, so a fraction such as 2.5 is refused rather than cut to 2.
      if (fingers < 1.0f || fingers > 5.0f || fingers != std::floor(fingers)) return fail("fingers are 1 to 5");
    }
    // For drag this is the optional fifth number, the duration; its first four are coordinates and
    // may be negative.
    if (c.verb == "frames" || c.verb == "wait" || (c.verb == "drag" && c.words.size() == 5)) {
      float amount = 0.0f;
      (void)ParseFloat(c.verb == "drag" ? c.words[4] : c.words[0], amount);
      if (amount < 0.0f) return fail("must not be negative");
      // Turned into a frame count when it runs, which must stay an int and end.
      if (amount > (c.verb == "frames" ? kMaxScriptSeconds * 60.0f : kMaxScriptSeconds)) {
        return fail(c.verb == "frames" ? "more frames than an hour of them" : "longer than an hour");
      }
    }
    // A leading # names the field to type into, so a text must follow. To type a text that itself
    // starts with #, quote it: the first character is then the quote.
    if (c.verb == "type" && c.rest.front() == '#' && c.words.size() < 2) return fail("use type #ID TEXT");
    if (c.verb == "until") {
      float seconds = 0.0f;
      if (c.words.size() < 2 || !ParseFloat(c.words[0], seconds)) return fail("use until SECONDS PATTERN");
      if (seconds < 0.0f) return fail("must not be negative");
      if (seconds > kMaxScriptSeconds) return fail("longer than an hour");
      // Compiled here just to report a bad pattern before any frame runs; the result is dropped
      // and Until compiles it again.
      if (auto pattern = TextPattern::Compile(UntilPattern(c)); !pattern) return fail(pattern.GetError().message);
    }
    if (c.verb == "orientation" && (c.words.size() != 1 || !OrientationFromName(c.words[0]))) {
      return fail("use orientation Portrait|PortraitUpsideDown|LandscapeLeft|LandscapeRight|FaceUp|FaceDown|Unknown");
    }
    commands.push_back(std::move(c));
  }
  return commands;
}

// The path becomes the origin in messages. An unreadable file gives kIo, a bad line kParse.
Result<std::vector<ScriptCommand>> ReadScript(const std::filesystem::path& path) {
  Result<std::string> text = ReadFileSafely(path, 16 << 20);
  if (!text.Ok()) return Error(errc::kIo, "cannot read the script " + path.string() + ": " + text.GetError().message);
  return ParseScript(text.Value(), path.string());
}

namespace {

// Whether the screen of a phone held in the device's orientation shows portrait: the device's
// own orientation while the app lets the screen rotate to it, else the orientation the app asked
// for; none (the screen stays) for a device lying flat or an orientation it may not rotate to.
std::optional<bool> PortraitScreen(DeviceOrientation device) {
  // A fixed orientation decides alone, whichever way the device is held: with Portrait asked for,
  // a device turned to LandscapeLeft still yields true.
  const ScreenOrientation asked = Screen::orientation();
  if (asked != ScreenOrientation::AutoRotation) {
    return asked == ScreenOrientation::Portrait || asked == ScreenOrientation::PortraitUpsideDown;
  }
  // True is portrait, false landscape, and nullopt leaves the screen as it is. The explicit
  // std::optional gives both arms of each conditional a common type.
  switch (device) {
    case DeviceOrientation::Portrait:
      return Screen::autorotateToPortrait ? std::optional(true) : std::nullopt;
    case DeviceOrientation::PortraitUpsideDown:
      return Screen::autorotateToPortraitUpsideDown ? std::optional(true) : std::nullopt;
    case DeviceOrientation::LandscapeLeft:
      return Screen::autorotateToLandscapeLeft ? std::optional(false) : std::nullopt;
    case DeviceOrientation::LandscapeRight:
      return Screen::autorotateToLandscapeRight ? std::optional(false) : std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Runs after every frame once device_ is set, so it swaps the sides only when the shape disagrees;
// an unconditional swap would flip the screen each frame. For landscape, 540 × 960 becomes 960 ×
// 540 and the next call changes nothing. A square screen counts as portrait.
void ScriptPlayer::TurnScreen(DeviceOrientation device) {
  const std::optional<bool> portrait = PortraitScreen(device);
  if (portrait && *portrait != (Screen::height() >= Screen::width())) {
    Screen::SetResolution(Screen::height(), Screen::width());
  }
}

Status ScriptPlayer::RunFile(const std::filesystem::path& path) {
  auto commands = ReadScript(path);
  if (!commands) return commands.GetError();
  return Run(commands.Value(), path.string());
}

// Ending early because of a quit counts as success. A failed command keeps its error code, and its
// message gains the origin, line and source text.
Status ScriptPlayer::Run(const std::vector<ScriptCommand>& commands, const std::string& origin) {
  for (const auto& c : commands) {
    // Tested before the app's own quit request, because the quit command calls Application::Quit
    // too and must not be reported as the app quitting by itself.
    if (quit_) break;
    // The app itself quit (a component asked for it): there is nothing left to play against.
    if (Application::quitRequested()) {
      if (hooks_.out != nullptr) *hooks_.out << "script: the app quit before " << origin << ":" << c.line << "\n";
      break;
    }
    Status status = Execute(c);
    if (!status) {
      return Error(status.GetError().code,
                   origin + ":" + std::to_string(c.line) + ": " + c.source + ": " + status.GetError().message);
    }
  }
  return OkStatus();
}

// May run fewer frames than asked, since a quit request is looked for before each one. A count of
// zero or less runs none.
void ScriptPlayer::Frames(int count) {
  for (int i = 0; i < count && !Application::quitRequested(); ++i) Frame(hooks_.step);
}

// The screen is fitted after the step because the frame may have changed the app's orientation or
// its autorotate flags. Until an orientation command sets device_, the size is left alone.
void ScriptPlayer::Frame(const std::function<void()>& step) {
  step();
  if (device_) TurnScreen(*device_);
}

Status ScriptPlayer::Execute(const ScriptCommand& c) {
  InputState& input = Input::state();
  // One entry per word, 0 where the word is no number, so indexes in n match those in c.words.
  std::vector<float> n;
  for (const auto& w : c.words) {
    float v = 0.0f;
    n.push_back(ParseFloat(w, v) ? v : 0.0f);
  }
  const float dt = hooks_.frameSeconds;
  if (c.verb == "wait") {
    // Rounds up to whole frames; the small subtraction absorbs float error, so half a second at 60
    // frames a second that divides to 30.000002 gives 30 and not 31. A wait of 0 runs no frame.
    Frames(static_cast<int>(std::ceil(n[0] / dt - 1e-3f)));
  } else if (c.verb == "frames") {
    Frames(static_cast<int>(n[0]));
  } else if (c.verb == "click") {
    return Click(Unquote(c.rest));
  } else if (c.verb == "type") {
    return Type(c);
  } else if (c.verb == "key") {
    const KeyCode key = *KeyCodeFromName(c.words[1]);
    if (c.words[0] == "down") {
      input.PressKey(key);
      Frames(1);
    } else if (c.words[0] == "up") {
      input.ReleaseKey(key);
      Frames(1);
    } else {
      input.TapKey(key);
      Frames(2);
    }
  } else if (c.verb == "tap") {
    const int fingers = n.size() > 2 ? static_cast<int>(n[2]) : 1;
    // Fingers land side by side, 40 pixels apart: tap 100 200 3 touches x 100, 140 and 180. All go
    // down before the frame runs, so the app sees them together.
    for (int f = 0; f < fingers; ++f) input.BeginTouch(f, FromScript(n[0] + 40.0f * static_cast<float>(f), n[1]));
    Frames(1);
    for (int f = 0; f < fingers; ++f) input.EndTouch(f);
    Frames(2);
  } else if (c.verb == "drag") {
    const Vector2 from = FromScript(n[0], n[1]);
    const Vector2 to = FromScript(n[2], n[3]);
    // The default quarter second is 15 steps at 60 frames a second. At least one step is kept so
    // that a duration of 0 still reaches the end point.
    const int steps = std::max(1, static_cast<int>(std::lround((n.size() > 4 ? n[4] : 0.25f) / dt)));
    input.BeginTouch(0, from);
    Frames(1);
    // Starts at 1 because the touch already lies on the start point; the last step has fraction 1
    // and lands on the end.
    for (int i = 1; i <= steps; ++i) {
      input.MoveTouch(0, glm::mix(from, to, static_cast<float>(i) / static_cast<float>(steps)));
      Frames(1);
    }
    input.EndTouch(0);
    Frames(2);
  } else if (c.verb == "mousedrag") {
    // The pointer with its primary button held, as a mouse drags.
    const Vector2 from = FromScript(n[0], n[1]);
    const Vector2 to = FromScript(n[2], n[3]);
    const int steps = std::max(1, static_cast<int>(std::lround((n.size() > 4 ? n[4] : 0.25f) / dt)));
    // The pointer moves before the button goes down, so the press lands on the start point and not
    // where the pointer was left.
    input.SetMousePosition(from);
    input.PressMouseButton(0);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
      input.SetMousePosition(glm::mix(from, to, static_cast<float>(i) / static_cast<float>(steps)));
      Frames(1);
    }
    input.ReleaseMouseButton(0);
    Frames(2);
  } else if (c.verb == "orientation") {
    // The device turns: from now on the screen turns as a phone's does (TurnScreen).
    device_ = *OrientationFromName(c.words[0]);
    input.SetDeviceOrientation(*device_);
    // Turned at once, before the frame, so that the frame already runs with the new screen shape.
    TurnScreen(*device_);
    Frames(1);
  } else if (c.verb == "pinch") {
    // Numbers are the centre and the first and last finger distance, with the fingers on a
    // horizontal line. pinch 270 480 100 200 starts at x 220 and 320 and ends at 170 and 370. It
    // takes 15 frames whatever their length, unlike drag.
    const Vector2 center = FromScript(n[0], n[1]);
    const int steps = 15;
    const auto place = [&](float distance, bool begin) {
      const Vector2 half(distance * 0.5f, 0.0f);
      if (begin) {
        input.BeginTouch(0, center - half);
        input.BeginTouch(1, center + half);
      } else {
        input.MoveTouch(0, center - half);
        input.MoveTouch(1, center + half);
      }
    };
    place(n[2], true);
    Frames(1);
    for (int i = 1; i <= steps; ++i) {
      place(glm::mix(n[2], n[3], static_cast<float>(i) / static_cast<float>(steps)), false);
      Frames(1);
    }
    input.EndTouch(0);
    input.EndTouch(1);
    Frames(2);
  } else if (c.verb == "scroll") {
    input.Scroll(n[0]);
    Frames(1);
  } else if (c.verb == "screenshot") {
    if (!hooks_.screenshot) return Error(errc::kInvalidArgument, "this run takes no screenshots");
    return hooks_.screenshot(Unquote(c.rest));
  } else if (c.verb == "dump") {
    // With no output or dump hook this succeeds silently, whereas screenshot fails without its
    // hook.
    if (hooks_.out != nullptr && hooks_.dump) *hooks_.out << hooks_.dump() << std::flush;
  } else if (c.verb == "expect") {
    return Expect(Unquote(c.rest));
  } else if (c.verb == "until") {
    return Until(c);
  } else if (c.verb == "quit") {
    Application::Quit();
    Frames(1);
    quit_ = true;
  }
  return OkStatus();
}

// Clicks through the pointer, as a user would, so a control that is covered or cannot be hit is an
// error. The target is #NAME for an active object, otherwise a label; controls are searched first,
// then GUI buttons.
Status ScriptPlayer::Click(const std::string& target) {
  SceneObject* control = nullptr;
  // A lone # has no name after it and is looked up as a label.
  if (target.size() > 1 && target.front() == '#') {
    Ref<SceneObject> found = SceneObject::Find(target.substr(1));
    if (!found) return Error(errc::kNotFound, "no active object " + target);
    control = found.Get();
  } else {
    Ref<SceneObject> found = FindControlByLabel(target);
    if (found) control = found.Get();
    if (control == nullptr) {
      // An immediate-mode GUI button of the last frame: click the middle of its rectangle.
      for (const auto& command : GUI::drawList().commands()) {
        // The button's text must equal the target exactly; the first such button in the draw list
        // is used.
        if (command.kind != GuiDrawKind::Button || command.text != target) continue;
        // GUI rectangles count y from the top as scripts do, hence the conversion; a control's
        // ScreenRect below is used without it.
        const Vector2 p = FromScript(command.rect.center().x, command.rect.center().y);
        Input::state().SetMousePosition(p);
        Frames(1);
        Input::state().Click(p);
        Frames(3);
        return OkStatus();
      }
      return Error(errc::kNotFound, "no visible control shows \"" + target + "\"");
    }
  }
  // The cast also yields null for an object without a transform, so both cases end in the error
  // below.
  auto* rt = dynamic_cast<RectTransform*>(control->transformPtr());
  if (rt == nullptr) return Error(errc::kInvalidArgument, PathOf(*control) + " is not a UI control");
  const Vector2 point = rt->ScreenRect().center();
  const auto hits = EventSystem::RaycastAll(point);
  if (hits.empty()) return Error(errc::kNotFound, "nothing can be clicked at " + PathOf(*control));
  SceneObject* top = hits.front().gameObject.Get();
  if (top != nullptr && !IsInside(top, control)) {
    return Error(errc::kInvalidArgument, PathOf(*control) + " is covered by " + PathOf(*top));
  }
  Input::state().SetMousePosition(point);
  Frames(1);
  Input::state().Click(point);
  Frames(3);
  return OkStatus();
}

// Types into the selected input field; with #ID it first clicks that object to select it, and a
// failed click ends the command.
Status ScriptPlayer::Type(const ScriptCommand& c) {
  std::string text = Unquote(c.rest);
  if (c.rest.front() == '#') {
    const std::string id = c.words[0];
    Status clicked = Click(id);
    if (!clicked) return clicked;
    text = Unquote(Trim(std::string_view(c.rest).substr(id.size())));
  }
  // Looked up after the click, whose frames are what let the selection change.
  EventSystem* events = EventSystem::current();
  Ref<SceneObject> selected = events ? events->currentSelectedGameObject() : Ref<SceneObject>();
  Ref<InputField> field = selected ? selected->GetComponent<InputField>() : Ref<InputField>();
  if (!field) return Error(errc::kInvalidArgument, "no input field is selected");
  if (!field->isFocused()) field->ActivateInputField();
  Input::state().TypeText(text);
  Frames(1);
  // Leaves the field as a tap elsewhere does, which ends the edit; Enter, which also submits the
  // field's form, is a key of its own (key press Return).
  if (EventSystem* current = EventSystem::current(); current != nullptr && field) {
    if (current->currentSelectedGameObject().Get() == field->owner()) current->SetSelectedGameObject(nullptr);
  }
  Frames(2);
  return OkStatus();
}

Status ScriptPlayer::Expect(const std::string& text) {
  // Looks once, for a plain part of a shown text, and runs no frame; Until is the one that waits.
  if (ShowsText([&](const std::string& shown) { return shown.find(text) != std::string::npos; })) return OkStatus();
  return Error(errc::kNotFound, "no visible control shows \"" + text + "\"");
}

Status ScriptPlayer::Until(const ScriptCommand& c) {
  const std::string text = UntilPattern(c);
  Result<TextPattern> pattern = TextPattern::Compile(text);
  if (!pattern) return pattern.GetError();
  float seconds = 0.0f;
  (void)ParseFloat(c.words[0], seconds);
  const int frames = static_cast<int>(std::ceil(seconds / hooks_.frameSeconds - 1e-3f));
  // The frames run as a window's do, not waiting for the backend: a download or a read in
  // flight goes on beside them and shows what it has done so far.
  const std::function<void()>& step = hooks_.liveStep ? hooks_.liveStep : hooks_.step;
  const auto matches = [&](const std::string& shown) { return pattern.Value().FoundIn(shown); };
  // Looks before the first frame and again after the last: a limit of 30 frames means up to 31
  // looks, and until 0 looks once. A text that appears in the frame where the app quits still
  // counts, because the look comes before the quit test.
  for (int i = 0;; ++i) {
    if (ShowsText(matches)) return OkStatus();
    if (i == frames || Application::quitRequested()) break;
    // Frames always uses hooks_.step, so the chosen step goes through Frame directly, which also
    // keeps the screen turning.
    Frame(step);
  }
  return Error(errc::kNotFound, "nothing visible matched \"" + text + "\" in " + c.words[0] + " s");
}

}  // namespace quarvel
