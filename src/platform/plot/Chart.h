// Bar charts as values, and their drawing to PNG or SVG files through cairo. A chart is a list
// of categories along one axis and one or more series of values per category, drawn side by
// side or stacked; the admin tool writes them to files and the administration panel draws the
// same values with the engine's UI. Drawing runs on the calling thread and owns nothing after it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Error.h"

namespace quarvel::plot {

struct Series {
  std::string name;
  std::vector<double> values;  // one per category
  bool operator==(const Series&) const = default;
};

enum class Layout { Stacked = 0, Horizontal = 1 };

struct BarChart {
  std::string title;
  std::string valueLabel;               // what the values measure ("visitas", "horas")
  std::vector<std::string> categories;  // in drawing order
  std::vector<Series> series;           // one colour each, in legend order
  Layout layout = Layout::Stacked;      // stacked columns, or one horizontal bar per category
  bool operator==(const BarChart&) const = default;
};

// The largest sum of one category's values (0 for an empty chart).
[[nodiscard]] double LargestTotal(const BarChart& chart);
// A "nice" upper end for the value axis at or above `largest`: 1, 2, 2.5 or 5 times a power of ten.
[[nodiscard]] double AxisTop(double largest);
// The fill colour of the series at `index` as 0xRRGGBB; the panel uses the same palette.
[[nodiscard]] unsigned SeriesColour(std::size_t index);

enum class ImageFormat { Png = 0, Svg = 1 };

// ".png" or ".svg" (any case); none for any other extension.
[[nodiscard]] Result<ImageFormat> FormatOf(const std::filesystem::path& file);
// Draws the chart into `file` (replaced whole: the drawing goes to a temporary file next to it
// first). Fails with the cairo status text, and leaves no file behind.
[[nodiscard]] Status WriteChart(const BarChart& chart, const std::filesystem::path& file, ImageFormat format,
                                int width = 1000, int height = 560);

}  // namespace quarvel::plot
