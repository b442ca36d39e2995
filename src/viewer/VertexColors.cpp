#include "viewer/VertexColors.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "platform/assets/NumberReader.h"
#include "platform/core/Log.h"

namespace quarvel {

namespace {

Error VertexError(std::size_t vertex, std::size_t line, const Error& cause) {
  return Error(errc::kParse,
               "vertex " + std::to_string(vertex) + ", line " + std::to_string(line) + ": " + cause.message);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One field of a line starting at `at`: a number up to the next blank or the line's end. Plain
// numbers (a digit or the point first, no exponent out of range) take the direct way through
// std::from_chars; anything else goes through the full reader. `next` is where the next field
// starts (past the line's end when there is none).
bool ReadField(std::string_view line, std::size_t at, float& value, std::size_t& next) {
  const char* first = line.data() + at;
  const char* last = line.data() + line.size();
  if (first < last && (IsDigit(*first) || *first == '.')) {
    const auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc()) {
      const char* p = ptr;
      while (p < last && *p != ' ' && IsNumberSpace(*p)) ++p;  // trailing white space, such as CR
      if (p == last || *p == ' ') {
        next = static_cast<std::size_t>(p - line.data()) + 1;
        return true;
      }
      if (!IsDigit(*p) && *p != '.') return false;  // stopped at a letter, a comma, ...
    }
  }
  const std::size_t blank = std::min(line.find(' ', at), line.size());
  const FloatReading reading = ReadFloat(line.substr(at, blank - at));
  if (reading.status != NumberStatus::Ok) return false;
  value = reading.value;
  next = blank + 1;
  return true;
}

// The colour of a line, or false; the hot path, which builds no error (ParseColorLine says why).
bool ReadColor(std::string_view line, Color& color) {
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    if (at > line.size()) return false;
    if (!ReadField(line, at, color[field], at)) return false;
  }
  color.a = 1.0f;
  return true;
}

bool IsTrailingSpace(char c) { return c != ' ' && c != '\n' && IsNumberSpace(c); }

// A line of three plain numbers (a digit or the point first, in range) read straight from the
// text at `cursor`; on success `cursor` is left at the line's LF or the text's end. Anything else
// gives false, and the full reader takes the line.
bool ReadPlainLine(const char*& cursor, const char* end, Color& color) {
  const char* p = cursor;
  for (int field = 0; field < 3; ++field) {
    if (p >= end || !(IsDigit(*p) || *p == '.')) return false;
    const auto [ptr, ec] = std::from_chars(p, end, color[field], std::chars_format::general);
    if (ec != std::errc()) return false;
    p = ptr;
    while (p < end && IsTrailingSpace(*p)) ++p;
    if (field < 2) {
      if (p >= end || *p != ' ') return false;
      ++p;
    } else if (p < end && *p == ' ') {
      const void* lineEnd = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
      p = lineEnd != nullptr ? static_cast<const char*>(lineEnd) : end;
    } else if (p < end && *p != '\n') {
      return false;
    }
  }
  color.a = 1.0f;
  cursor = p;
  return true;
}

void LogColor(std::size_t vertex, const Color& color) {
  Log::Info("line: {}", vertex);
  Log::Info("rgb: {}, {}, {}", color.r, color.g, color.b);
  Log::Info("color: {}, {}, {}, {}", color.r, color.g, color.b, color.a);
}

// Parses `line` as vertex `vertex`'s colour, with the per-vertex log lines.
inline bool VertexColor(std::string_view line, std::size_t vertex, std::size_t lineIndex, bool logLines, Color& color,
                        Error& error) {
  if (logLines) Log::Info("line: {}", vertex);
  if (!ReadColor(line, color)) {
    Result<Color> why = ParseColorLine(line);
    error = VertexError(vertex, lineIndex, why ? Error(errc::kParse, "not a colour") : why.GetError());
    return false;
  }
  if (logLines) {
    Log::Info("rgb: {}, {}, {}", color.r, color.g, color.b);
    Log::Info("color: {}, {}, {}, {}", color.r, color.g, color.b, color.a);
  }
  return true;
}

}  // namespace

Result<Color> ParseColorLine(std::string_view line) {
  float rgb[3] = {};
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    if (at > line.size()) return Error(errc::kParse, "fewer than three fields");
    const std::size_t blank = std::min(line.find(' ', at), line.size());
    const std::string_view text = line.substr(at, blank - at);
    if (text.empty()) return Error(errc::kParse, "field " + std::to_string(field) + " is empty");
    const FloatReading reading = ReadFloat(text);
    if (reading.status == NumberStatus::Overflow) {
      return Error(errc::kParse, "field " + std::to_string(field) + " \"" + std::string(text) + "\" is too large");
    }
    if (reading.status != NumberStatus::Ok) {
      return Error(errc::kParse, "field " + std::to_string(field) + " \"" + std::string(text) + "\" is not a number");
    }
    rgb[field] = reading.value;
    at = blank + 1;
  }
  return Color(rgb[0], rgb[1], rgb[2], 1.0f);
}

Result<std::vector<Color>> ColorsFromText(std::string_view text, std::size_t vertexCount, bool logLines) {
  // One pass over the text: each line is read once, and once the text's last line was read the
  // vertices after it reuse the colours of the lines they wrap to (a line that could not be read
  // ended the colouring the first time).
  std::vector<Color> colors;
  colors.reserve(vertexCount);
  std::size_t at = 0;
  std::size_t lineCount = 0;
  bool atEnd = false;
  Error error;  // made once: it is only filled when a line fails
  for (std::size_t i = 0; i < vertexCount; ++i) {
    if (atEnd) {
      const std::size_t lineIndex = i % lineCount;
      const Color color = colors[lineIndex];
      if (logLines) LogColor(i, color);
      colors.push_back(color);
      continue;
    }
    const std::size_t lineIndex = lineCount++;
    Color color;
    // Most lines are three plain numbers: read them straight from the text.
    const char* cursor = text.data() + at;
    if (ReadPlainLine(cursor, text.data() + text.size(), color)) {
      if (logLines) LogColor(i, color);
      at = static_cast<std::size_t>(cursor - text.data()) + 1;
      atEnd = at > text.size();
    } else {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(at, end - at);
      at = end + 1;
      atEnd = at > text.size();
      if (!VertexColor(line, i, lineIndex, logLines, color, error)) return error;
    }
    colors.push_back(color);
  }
  return colors;
}

Result<std::vector<Color>> ColorsFromLines(TextFileLines& lines, std::size_t vertexCount, bool logLines) {
  std::vector<std::string> stored;
  std::vector<Color> colors(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    std::size_t lineIndex = 0;
    if (lines.AtEnd()) {
      if (stored.empty()) return Error(errc::kParse, "the file holds no line");
      lineIndex = i % stored.size();
    } else {
      std::optional<std::string> line = lines.Next();
      lineIndex = stored.size();
      stored.push_back(line ? std::move(*line) : std::string());
    }
    Error error;
    if (!VertexColor(stored[lineIndex], i, lineIndex, logLines, colors[i], error)) return error;
  }
  return colors;
}

std::vector<Color> GradientColors(const std::vector<Vector2>& uv, bool logLines) {
  std::vector<Color> colors;
  colors.reserve(uv.size());
  for (const Vector2& coordinate : uv) {
    const float t = std::clamp(coordinate.x, 0.0f, 1.0f);
    const Color color(1.0f - t, t, 0.0f, 1.0f);
    if (logLines) Log::Info("color: {}, {}, {}, {}", color.r, color.g, color.b, color.a);
    colors.push_back(color);
  }
  return colors;
}

}  // namespace quarvel
