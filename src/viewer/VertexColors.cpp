#include "viewer/VertexColors.h"

#include <algorithm>
#include <string>

#include "platform/assets/NumberReader.h"
#include "platform/core/Log.h"

namespace quarvel {

namespace {

Error VertexError(std::size_t vertex, std::size_t line, const Error& cause) {
  return Error(errc::kParse,
               "vertex " + std::to_string(vertex) + ", line " + std::to_string(line) + ": " + cause.message);
}

// Parses `line` as vertex `vertex`'s colour, with the per-vertex log lines.
Result<Color> VertexColor(std::string_view line, std::size_t vertex, std::size_t lineIndex, bool logLines) {
  if (logLines) Log::Info("line: {}", vertex);
  Result<Color> color = ParseColorLine(line);
  if (!color) return VertexError(vertex, lineIndex, color.GetError());
  if (logLines) {
    const Color& c = color.Value();
    Log::Info("rgb: {}, {}, {}", c.r, c.g, c.b);
    Log::Info("color: {}, {}, {}, {}", c.r, c.g, c.b, c.a);
  }
  return color;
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
  std::vector<std::string_view> lines;
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  std::vector<Color> colors(vertexCount);
  for (std::size_t i = 0; i < vertexCount; ++i) {
    const std::size_t lineIndex = i % lines.size();
    Result<Color> color = VertexColor(lines[lineIndex], i, lineIndex, logLines);
    if (!color) return color.GetError();
    colors[i] = color.Value();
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
    Result<Color> color = VertexColor(stored[lineIndex], i, lineIndex, logLines);
    if (!color) return color.GetError();
    colors[i] = color.Value();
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
