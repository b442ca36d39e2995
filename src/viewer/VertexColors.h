// The vertex-colour text format of the coloured models, as free functions on values: one line per
// vertex with red, green and blue separated by single blanks (fields after the third ignored),
// numbers in the strict en-US form, alpha always 1; lines are used again from the start when the
// mesh has more vertices than the text has lines. A bad line abandons the whole colouring: the
// functions then return an error naming the vertex and the line, and nothing else. `logLines`
// writes the per-vertex info lines the viewer logs ("line: ", "rgb: ", "color: ").
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/assets/TextFileLines.h"
#include "platform/core/Error.h"
#include "platform/core/Math.h"

namespace quarvel {

// One line's colour; an error says which field is wrong.
[[nodiscard]] Result<Color> ParseColorLine(std::string_view line);

// Text whose lines end with LF alone (a CR stays in the last field, where it counts as white
// space); the empty piece after a final LF is a line of its own.
[[nodiscard]] Result<std::vector<Color>> ColorsFromText(std::string_view text, std::size_t vertexCount, bool logLines);
// Lines read one at a time (any line ending, encoding from a byte-order mark); an empty file or a
// file that ends before its first line is an error.
[[nodiscard]] Result<std::vector<Color>> ColorsFromLines(TextFileLines& lines, std::size_t vertexCount, bool logLines);
// Red at u = 0 to green at u = 1 along the first texture coordinate (u clamped to 0..1).
[[nodiscard]] std::vector<Color> GradientColors(const std::vector<Vector2>& uv, bool logLines);

}  // namespace quarvel
