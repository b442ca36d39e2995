/*
 * Turns a chart value into PNG or SVG bytes with cairo and stores them as a file. WriteChart
 * creates a surface for the chosen format, has Draw paint the title, legend, grid and then the
 * bars with their labels, and saves the result only if cairo reported no error. Draw takes its
 * scale from LargestTotal through AxisTop, so grid and bars agree, and its colours from
 * SeriesColour. Those three helpers need no cairo and stay available in a browser build, where
 * WriteChart fails without drawing.
 */
#include "platform/plot/Chart.h"
#include "platform/core/Strings.h"

#ifndef __EMSCRIPTEN__
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "platform/core/SafeFiles.h"

namespace quarvel::plot {

namespace {

constexpr unsigned kPalette[] = {0x3b6fb6, 0xe08a2c, 0x4c9a52, 0xc8453e, 0x8163b3, 0x8c6d4f, 0xd67bb8, 0x7f7f7f};

#ifndef __EMSCRIPTEN__
void SetColour(cairo_t* cr, unsigned rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0);
}

// Axis numbers: 50 gives "50" and 62.5 gives "62.5". The tolerance lets a tick that rounding left
// a hair off a whole number still print without decimals.
std::string Number(double value) {
  char text[32];
  if (std::fabs(value - std::round(value)) < 1e-9) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.1f", value);
  }
  return text;
}

// Measures with the font and size set on `cr` at the moment, so the font must be chosen first. The
// advance, unlike the inked width, counts blanks at the ends.
double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t extents;
  cairo_text_extents(cr, text.c_str(), &extents);
  return extents.x_advance;
}

// `x` is the left end of the text for alignX 0, its middle for 0.5 and its right end for 1; `y` is
// the baseline.
void Text(cairo_t* cr, double x, double y, const std::string& text, double alignX = 0.0) {
  cairo_move_to(cr, x - alignX * TextWidth(cr, text), y);
  cairo_show_text(cr, text.c_str());
}

// Labels that do not fit are cut and end in "…".
std::string Fitted(cairo_t* cr, const std::string& text, double width) {
  if (TextWidth(cr, text) <= width) return text;
  std::string cut = text;
  while (!cut.empty() && TextWidth(cr, cut + "…") > width) {
    // Bytes are removed until a whole UTF-8 character is gone: for a two-byte "é" this takes the
    // second byte and the last step of the loop its lead byte. If nothing fits, the ellipsis alone
    // remains.
    cut.pop_back();
    while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
    if (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0x80) != 0) cut.pop_back();
  }
  return cut + "…";
}

void Draw(cairo_t* cr, const BarChart& chart, int width, int height) {
  SetColour(cr, 0xffffff);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 18);
  SetColour(cr, 0x222222);
  Text(cr, 20, 30, chart.title);
  // This font stays in effect for the rest of the drawing, so every later width is measured in the
  // face that is shown.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);

  // Legend at the top right, one swatch per series.
  double legendX = width - 20.0;
  // Placed from the right edge leftwards, hence last series first, so the legend reads in series
  // order. Each entry takes its text width plus 22: 16 from swatch edge to text and 6 after it.
  for (std::size_t i = chart.series.size(); i-- > 0;) {
    const double w = TextWidth(cr, chart.series[i].name);
    legendX -= w + 22;
    SetColour(cr, SeriesColour(i));
    cairo_rectangle(cr, legendX, 20, 12, 12);
    cairo_fill(cr);
    SetColour(cr, 0x222222);
    Text(cr, legendX + 16, 31, chart.series[i].name);
    legendX -= 10;
  }

  // Never below the highest stack, so no bar runs past the end of the axis.
  const double top = AxisTop(LargestTotal(chart));
  const std::size_t n = chart.categories.size();
  const bool horizontal = chart.layout == Layout::Horizontal;
  const double left = horizontal ? 220.0 : 70.0;
  const double right = width - 30.0;
  const double plotTop = 55.0;
  // Below the columns, room for labels turned by 45 degrees: the module names whole.
  const double bottom = height - (horizontal ? 45.0 : 120.0);
  // Four steps for a top of 2.5 or 2 times a power of ten, five for the others: round ticks.
  const double lead = top / std::pow(10.0, std::floor(std::log10(top)));
  // A top of 200 has lead 2 and gets four steps of 50; a top of 50 has lead 5 and gets five steps
  // of 10. The tolerance absorbs rounding in the division.
  const int ticks = (std::fabs(lead - 2.5) < 1e-9 || std::fabs(lead - 2.0) < 1e-9) ? 4 : 5;

  // Grid and value axis.
  cairo_set_line_width(cr, 1.0);
  for (int t = 0; t <= ticks; ++t) {
    const double value = top * t / ticks;
    SetColour(cr, t == 0 ? 0x444444 : 0xdddddd);
    if (horizontal) {
      const double x = left + (right - left) * t / ticks;
      cairo_move_to(cr, x, plotTop);
      cairo_line_to(cr, x, bottom);
      cairo_stroke(cr);
      SetColour(cr, 0x444444);
      Text(cr, x, bottom + 16, Number(value), 0.5);
    } else {
      const double y = bottom - (bottom - plotTop) * t / ticks;
      cairo_move_to(cr, left, y);
      cairo_line_to(cr, right, y);
      cairo_stroke(cr);
      SetColour(cr, 0x444444);
      Text(cr, left - 6, y + 4, Number(value), 1.0);
    }
  }
  SetColour(cr, 0x444444);
  if (horizontal) {
    Text(cr, (left + right) / 2, height - 12.0, chart.valueLabel, 0.5);
  } else {
    cairo_save(cr);
    // After the quarter turn the text runs upwards, so it starts half its width below the middle
    // of the plot to end up centred.
    cairo_move_to(cr, 18, (plotTop + bottom) / 2 + TextWidth(cr, chart.valueLabel) / 2);
    cairo_rotate(cr, -M_PI / 2);
    cairo_show_text(cr, chart.valueLabel.c_str());
    cairo_restore(cr);
  }
  // A chart without categories keeps its title, legend and empty grid; going on would divide by
  // zero.
  if (n == 0) return;

  const double span = horizontal ? bottom - plotTop : right - left;
  const double slot = span / static_cast<double>(n);
  const double bar = std::max(1.0, slot * 0.7);
  // Category labels: every one when they fit, else every k-th.
  const std::size_t every = horizontal ? std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(16.0 / slot)))
                                       : std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(80.0 / slot)));
  for (std::size_t c = 0; c < n; ++c) {
    double stacked = 0;
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
      const double value = c < chart.series[s].values.size() ? chart.series[s].values[c] : 0.0;
      // Skipped values do not advance the stack, matching LargestTotal, which counts negative and
      // absent values as 0.
      if (value <= 0 || top <= 0) continue;
      SetColour(cr, SeriesColour(s));
      if (horizontal) {
        // With left 220, right 970 and top 50, a value of 20 on a stack of 10 covers x from 370 to
        // 670.
        const double x0 = left + (right - left) * stacked / top;
        const double x1 = left + (right - left) * (stacked + value) / top;
        cairo_rectangle(cr, x0, plotTop + slot * c + (slot - bar) / 2, x1 - x0, bar);
      } else {
        const double y0 = bottom - (bottom - plotTop) * stacked / top;
        const double y1 = bottom - (bottom - plotTop) * (stacked + value) / top;
        // Cairo's y grows downwards, so the upper edge y1 is the rectangle's origin and the height
        // is y0 - y1.
        cairo_rectangle(cr, left + slot * c + (slot - bar) / 2, y1, bar, y0 - y1);
      }
      cairo_fill(cr);
      stacked += value;
    }
    // With 30 columns over 900 pixels a slot is 30 wide, `every` is ceil(80 / 30) = 3, and columns
    // 0, 3, 6 and so on are labelled. The bars are already drawn by now, so only the label is
    // skipped.
    if (c % every != 0) continue;
    SetColour(cr, 0x222222);
    if (horizontal) {
      Text(cr, left - 8, plotTop + slot * (c + 0.5) + 4, Fitted(cr, chart.categories[c], left - 20), 1.0);
    } else {
      // Turned up to the right and ending under its column, so the last label stays inside the
      // picture (one starting there would run past its right edge).
      const std::string label = Fitted(cr, chart.categories[c], 150);
      cairo_save(cr);
      // The origin moves under the column before the turn, so the rotation pivots there and the
      // label's end lands on that point.
      cairo_translate(cr, left + slot * (c + 0.5) + 4, bottom + 10);
      cairo_rotate(cr, -M_PI / 4);
      cairo_move_to(cr, -TextWidth(cr, label), 0);
      cairo_show_text(cr, label.c_str());
      cairo_restore(cr);
    }
  }
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

Status CairoError(cairo_status_t status, const std::string& what) {
  return Error(errc::kIo, what + ": " + cairo_status_to_string(status));
}
#endif

}  // namespace

double LargestTotal(const BarChart& chart) {
  double largest = 0;
  for (std::size_t c = 0; c < chart.categories.size(); ++c) {
    double sum = 0;
    for (const auto& series : chart.series) sum += c < series.values.size() ? std::max(0.0, series.values[c]) : 0.0;
    largest = std::max(largest, sum);
  }
  return largest;
}

// Takes the first step that reaches `largest`: 37 has power 10, tries 10, 20 and 25, and gives 50.
// The negated test also sends NaN to 1, and the tiny slack keeps a rounding error from pushing an
// exact 20 up to 25.
double AxisTop(double largest) {
  if (!(largest > 0)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(largest)));
  for (double step : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (step * power >= largest * (1 - 1e-12)) return step * power;
  }
  return 10.0 * power;
}

// Colours repeat after eight series: index 8 gets the colour of index 0.
unsigned SeriesColour(std::size_t index) { return kPalette[index % std::size(kPalette)]; }

Result<ImageFormat> FormatOf(const std::filesystem::path& file) {
  const std::string extension = AsciiLower(file.extension().string());
  if (extension == ".png") return ImageFormat::Png;
  if (extension == ".svg") return ImageFormat::Svg;
  return Error(errc::kInvalidArgument, "a chart file ends in .png or .svg: " + file.string());
}

Status WriteChart(const BarChart& chart, const std::filesystem::path& file, ImageFormat format, int width, int height) {
  if (width < 200 || height < 150) return Error(errc::kInvalidArgument, "a chart needs at least 200 x 150 pixels");
#ifdef __EMSCRIPTEN__
  // The page has no cairo: charts are drawn by the desktop's quarvel-admin.
  (void)chart, (void)file, (void)format;
  return Error(errc::kNotFound, "charts are drawn by the desktop tool, not in the browser");
#else
  // The image is drawn into memory and written whole by the one atomic writer, so a half drawn
  // chart never replaces an older one.
  std::string bytes;
  // Captures nothing, so it converts to the plain function pointer cairo expects; the target
  // string travels as `closure`. It appends because the output may arrive in several pieces.
  const cairo_write_func_t append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  // Failures are kept here instead of returned at once, so the cache cleanup below runs on every
  // path.
  Status drawn = OkStatus();
  {
    Surface surface(format == ImageFormat::Svg ? cairo_svg_surface_create_for_stream(append, &bytes, width, height)
                                               : cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height),
                    &cairo_surface_destroy);
    // Cairo hands back an object in an error state rather than null, so the status is what tells
    // whether creation worked.
    if (auto made = cairo_surface_status(surface.get()); made != CAIRO_STATUS_SUCCESS) {
      drawn = CairoError(made, "chart");
    } else {
      Context cr(cairo_create(surface.get()), &cairo_destroy);
      Draw(cr.get(), chart, width, height);
      // A cairo context keeps its first error and ignores later drawing calls, so one check after
      // Draw covers all of them.
      if (auto s = cairo_status(cr.get()); s != CAIRO_STATUS_SUCCESS) drawn = CairoError(s, "chart");
      cr.reset();
      if (drawn.Ok() && format == ImageFormat::Png) {
        if (auto s = cairo_surface_write_to_png_stream(surface.get(), append, &bytes); s != CAIRO_STATUS_SUCCESS) {
          drawn = CairoError(s, "write " + file.string());
        }
      } else if (drawn.Ok()) {
        // Finishing makes cairo write out the rest of the SVG into `bytes`. Left to the
        // destructor, that would happen after the status check and a failure would go unseen.
        cairo_surface_finish(surface.get());
        if (auto s = cairo_surface_status(surface.get()); s != CAIRO_STATUS_SUCCESS) {
          drawn = CairoError(s, "write " + file.string());
        }
      }
    }
  }
  // Cairo and fontconfig keep font caches for the process; a chart is drawn now and then, so
  // they are dropped after each one rather than left for leak checkers to report.
  cairo_debug_reset_static_data();
  FcFini();
  if (!drawn.Ok()) return drawn;
  return WriteFileAtomically(file, bytes);
#endif
}

}  // namespace quarvel::plot
