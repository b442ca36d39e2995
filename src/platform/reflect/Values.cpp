// JSON forms of the plain field kinds, and the load context's bookkeeping.
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/core/JsonText.h"

#include "platform/reflect/Register.h"
#include "platform/reflect/Values.h"

namespace quarvel {

// Joins the parts with dots, except before one that starts with "[", so "items", "[2]", "name"
// reads items[2].name. Once the path has text, a part must not be empty, since front() is called
// on it.
std::string LoadContext::field() const {
  std::string path;
  for (const std::string& part : fieldPath_) {
    if (!path.empty() && part.front() != '[') path += '.';
    path += part;
  }
  return path;
}

// Takes the object and field from the context's state at the moment of the call and leaves out
// whichever is empty: `a.json: object "door", field "speed": ...`, or `a.json: field "speed": ...`
// when no object is set.
Error LoadContext::Fail(std::string_view what) const {
  std::string text = file_;
  if (!object_.empty()) text += ": object \"" + object_ + "\"";
  std::string path = field();
  if (!path.empty()) text += (object_.empty() ? ": field \"" : ", field \"") + path + "\"";
  text += ": ";
  text += what;
  return Error(errc::kParse, std::move(text));
}

// Stores the current object and field path beside the fix-up, because the context has moved on by
// the time it runs and a failure would otherwise name the wrong place.
void LoadContext::Defer(std::function<Status()> fixup) {
  deferred_.push_back(Deferred{object_, fieldPath_, std::move(fixup)});
}

// Runs the fix-ups in the order they were deferred, restoring each one's place first so that Fail
// names it. The first failure is returned at once, with the place still set to that entry; on
// success the list and the place end up empty.
Status LoadContext::RunDeferred() {
  // A fix-up may defer more (a template loaded on the way); index, not iterators.
  for (std::size_t i = 0; i < deferred_.size(); ++i) {
    object_ = deferred_[i].object;
    fieldPath_ = deferred_[i].fieldPath;
    // Moved out of the list before the call: a Defer from inside the fix-up can reallocate
    // deferred_, which would destroy the function while it runs.
    std::function<Status()> fixup = std::move(deferred_[i].fixup);
    Status status = fixup();
    if (!status) return status;
  }
  deferred_.clear();
  object_.clear();
  fieldPath_.clear();
  return OkStatus();
}

// An unknown id gives an empty reference, not an error, so the caller has to check for it.
Ref<SceneObject> LoadContext::FindObject(std::string_view id) const {
  auto it = objects_.find(std::string(id));
  return it == objects_.end() ? Ref<SceneObject>() : it->second;
}

// emplace keeps the first object under an id: a duplicate returns false and FindObject goes on
// finding the earlier one.
bool LoadContext::AddObject(const std::string& id, Ref<SceneObject> object) {
  return objects_.emplace(id, std::move(object)).second;
}

}  // namespace quarvel

namespace quarvel::reflect {

std::string Describe(const Json& value) { return JsonExcerpt(value, 60); }

bool IsSafeAssetName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  // A backslash separates folders on Windows, and a zero byte would cut the name short in C file
  // calls.
  if (name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // Checks the name part by part. "ui/Button" gives [0, 2) and [3, 9); the last end is the size,
  // 9, so start becomes 10 and the loop stops. "ui//Button" fails on its empty middle part.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

namespace {

Status Expected(std::string_view what, const Json& value, LoadContext& context) {
  return context.Fail(std::string("expected ") + std::string(what) + ", got " + Describe(value));
}

// Leaves `out` untouched on failure. The range is tested before the cast because narrowing a
// double that no float can hold is undefined.
bool ReadFloat(const Json& value, float& out) {
  if (!value.is_number()) return false;
  double number = value.get<double>();
  // Beyond a float's range (1e308) there is no float of it.
  if (!std::isfinite(number) || std::abs(number) > static_cast<double>(std::numeric_limits<float>::max())) return false;
  out = static_cast<float>(number);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" or "#RRGGBBAA".
bool ParseHexColor(std::string_view text, Color& out) {
  // A length of 7 or 9 leaves an even number of digits after the '#', so text[i + 1] below stays
  // inside the text.
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return false;
  float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  for (std::size_t i = 1, channel = 0; i < text.size(); i += 2, ++channel) {
    int high = HexDigit(text[i]);
    int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    // "#FF8000" gives 255, 128 and 0, so 1.0, about 0.502 and 0.0, with alpha left at 1.0.
    channels[channel] = static_cast<float>(high * 16 + low) / 255.0f;
  }
  out = Color(channels[0], channels[1], channels[2], channels[3]);
  return true;
}

}  // namespace

namespace detail {

bool IsNull(const Json& value) { return value.is_null(); }

Status LoadBool(bool& out, const Json& value, LoadContext& context) {
  if (!value.is_boolean()) return Expected("true or false", value, context);
  out = value.get<bool>();
  return OkStatus();
}

// Reads a whole number within [min, max] for integer fields of different widths. A value above the
// int64 range is carried in `out` as its bit pattern, which is why max is unsigned and min signed.
Status LoadInteger(std::int64_t& out, std::int64_t min, std::uint64_t max, const Json& value, LoadContext& context) {
  // Tested first because is_number_integer is also true for unsigned values, and the parser stores
  // non-negative integers as unsigned.
  if (value.is_number_unsigned()) {
    std::uint64_t number = value.get<std::uint64_t>();
    if (number > max) return context.Fail("the number " + Describe(value) + " is out of range");
    out = static_cast<std::int64_t>(number);
    return OkStatus();
  }
  if (value.is_number_integer()) {
    std::int64_t number = value.get<std::int64_t>();
    // max is compared as unsigned, so the number must be known to be positive first; a negative
    // one would turn into a huge value and fail.
    if (number < min || (number > 0 && static_cast<std::uint64_t>(number) > max)) {
      return context.Fail("the number " + Describe(value) + " is out of range");
    }
    out = number;
    return OkStatus();
  }
  if (value.is_number_float()) {
    // 3.0 is an integer written as a float; 3.5 is not.
    double number = value.get<double>();
    // The bounds as doubles round up at 2^63: a value that reaches one is past it.
    constexpr double kBeyondInt64 = 9223372036854775808.0;
    // For max = 2^63 - 1 the double is 2^63 itself, so `<=` alone would let 2^63 through to a cast
    // that overflows. A float out of range falls through to the "whole number" error.
    if (std::isfinite(number) && std::floor(number) == number && number >= static_cast<double>(min) &&
        number < kBeyondInt64 && number <= static_cast<double>(max)) {
      out = static_cast<std::int64_t>(number);
      return OkStatus();
    }
  }
  return Expected("a whole number", value, context);
}

Status LoadDouble(double& out, const Json& value, LoadContext& context) {
  if (!value.is_number()) return Expected("a number", value, context);
  double number = value.get<double>();
  if (!std::isfinite(number)) return Expected("a finite number", value, context);
  out = number;
  return OkStatus();
}

Status LoadString(std::string& out, const Json& value, LoadContext& context) {
  if (!value.is_string()) return Expected("a text", value, context);
  out = value.get<std::string>();
  return OkStatus();
}

// Reads a vector of 2 to 4 floats; kForms has no text for smaller counts and `read` holds four. An
// array must have exactly `count` numbers, while an object may name some axes: {"y": 1} over (5,
// 6, 7) gives (5, 1, 7). Unknown keys are errors. `out` is written after everything has been read,
// so a failure leaves it as it was.
Status LoadFloats(float* out, int count, const Json& value, LoadContext& context) {
  static constexpr const char* kAxes[] = {"x", "y", "z", "w"};
  static constexpr const char* kForms[] = {"", "", "[x, y] or {\"x\", \"y\"}", "[x, y, z] or {\"x\", \"y\", \"z\"}",
                                           "[x, y, z, w] or {\"x\", \"y\", \"z\", \"w\"}"};
  float read[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (value.is_array()) {
    if (static_cast<int>(value.size()) != count) return Expected(kForms[count], value, context);
    for (int i = 0; i < count; ++i) {
      if (!ReadFloat(value[static_cast<std::size_t>(i)], read[i])) return Expected(kForms[count], value, context);
    }
  } else if (value.is_object()) {
    for (int i = 0; i < count; ++i) read[i] = out[i];  // missing members keep their value
    for (const auto& [key, member] : value.items()) {
      int axis = -1;
      for (int i = 0; i < count; ++i) {
        if (key == kAxes[i]) axis = i;
      }
      if (axis < 0 || !ReadFloat(member, read[axis])) return Expected(kForms[count], value, context);
    }
  } else {
    return Expected(kForms[count], value, context);
  }
  for (int i = 0; i < count; ++i) out[i] = read[i];
  return OkStatus();
}

// The array form is three Euler angles and the object form a raw quaternion. Unlike LoadFloats,
// the object must have all four members, as nothing is taken over from the old rotation.
Status LoadQuaternion(Quaternion& out, const Json& value, LoadContext& context) {
  constexpr std::string_view kForm = "Euler degrees [x, y, z] or {\"x\", \"y\", \"z\", \"w\"}";
  if (value.is_array()) {
    float degrees[3];
    if (value.size() != 3) return Expected(kForm, value, context);
    for (std::size_t i = 0; i < 3; ++i) {
      if (!ReadFloat(value[i], degrees[i])) return Expected(kForm, value, context);
    }
    out = Euler(degrees[0], degrees[1], degrees[2]);
    return OkStatus();
  }
  if (value.is_object()) {
    float parts[4];
    const char* names[] = {"x", "y", "z", "w"};
    if (value.size() != 4) return Expected(kForm, value, context);
    for (int i = 0; i < 4; ++i) {
      auto it = value.find(names[i]);
      if (it == value.end() || !ReadFloat(*it, parts[i])) return Expected(kForm, value, context);
    }
    // The constructor takes w first, although the JSON names list it last.
    Quaternion q(parts[3], parts[0], parts[1], parts[2]);
    float length = glm::length(q);
    // Guards the division below, which scales the quaternion to unit length: {0, 0, 0, 2} becomes
    // w = 1.
    if (!(length > 1e-6f)) return context.Fail("a rotation quaternion must not be zero");
    out = q / length;
    return OkStatus();
  }
  return Expected(kForm, value, context);
}

Status LoadColor(Color& out, const Json& value, LoadContext& context) {
  constexpr std::string_view kForm = "a colour [r, g, b, a], {\"r\", \"g\", \"b\", \"a\"} or \"#RRGGBBAA\"";
  if (value.is_string()) {
    if (!ParseHexColor(value.get<std::string>(), out)) return Expected(kForm, value, context);
    return OkStatus();
  }
  if (value.is_array() && (value.size() == 3 || value.size() == 4)) {
    // Three numbers leave alpha at 1, opaque. Channels are not clamped here, so values above 1 are
    // kept.
    float channels[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (!ReadFloat(value[i], channels[i])) return Expected(kForm, value, context);
    }
    out = Color(channels[0], channels[1], channels[2], channels[3]);
    return OkStatus();
  }
  if (value.is_object()) {
    // Colours and 4-vectors are one type: r/g/b/a and x/y/z/w both name the channels.
    static constexpr const char* kChannels[] = {"r", "g", "b", "a"};
    static constexpr const char* kAxes[] = {"x", "y", "z", "w"};
    // Starts from the current colour, so {"a": 0.5} changes alpha alone, and works on a copy so
    // that a bad member leaves `out` unchanged.
    Color read = out;
    for (const auto& [key, member] : value.items()) {
      int channel = -1;
      for (int i = 0; i < 4; ++i) {
        if (key == kChannels[i] || key == kAxes[i]) channel = i;
      }
      if (channel < 0 || !ReadFloat(member, read[channel])) return Expected(kForm, value, context);
    }
    out = read;
    return OkStatus();
  }
  return Expected(kForm, value, context);
}

Status LoadRect(Rect& out, const Json& value, LoadContext& context) {
  constexpr std::string_view kForm = "a rectangle [x, y, width, height] or {\"x\", \"y\", \"width\", \"height\"}";
  // Seeded from the current rectangle for the object form, where missing members keep their value;
  // the array form overwrites all four.
  float parts[4] = {out.x, out.y, out.width, out.height};
  if (value.is_array()) {
    if (value.size() != 4) return Expected(kForm, value, context);
    for (std::size_t i = 0; i < 4; ++i) {
      if (!ReadFloat(value[i], parts[i])) return Expected(kForm, value, context);
    }
  } else if (value.is_object()) {
    static constexpr const char* kNames[] = {"x", "y", "width", "height"};
    for (const auto& [key, member] : value.items()) {
      int part = -1;
      for (int i = 0; i < 4; ++i) {
        if (key == kNames[i]) part = i;
      }
      if (part < 0 || !ReadFloat(member, parts[part])) return Expected(kForm, value, context);
    }
  } else {
    return Expected(kForm, value, context);
  }
  out = Rect{parts[0], parts[1], parts[2], parts[3]};
  return OkStatus();
}

// Null counts as an empty list, so a caller looping up to this size never asks for an element of
// it.
Status ArraySize(std::size_t& out, const Json& value, LoadContext& context) {
  if (value.is_null()) {
    out = 0;
    return OkStatus();
  }
  if (!value.is_array()) return Expected("a list [...]", value, context);
  out = value.size();
  return OkStatus();
}

// The const operator[] does not check bounds: `index` must be below the size ArraySize gave for
// the same value.
const Json& ArrayElement(const Json& value, std::size_t index) { return value[index]; }

}  // namespace detail
}  // namespace quarvel::reflect
