// The chart files: every label and legend inside the picture, the module names whole.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/plot/Chart.h"
#include "support/TempFolder.h"

namespace quarvel::plot {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// True when some pixel of column `x` (or row `y` when `row`) is not white.
bool Inked(cairo_surface_t* image, int at, bool row) {
  // Cairo requires a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  for (int i = 0; i < (row ? width : height); ++i) {
    const int x = row ? i : at;
    const int y = row ? at : i;
    // The stride is in bytes and may include padding, so the row offset is added before the cast;
    // x then counts whole 32-bit pixels.
    const auto* pixel = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
    // The mask drops the top byte and compares the three colour bytes with white.
    if ((*pixel & 0xffffff) != 0xffffff) return true;
  }
  return false;
}

TEST(ChartFile, LabelsAndLegendStayInsideThePicture) {
  BarChart days{
      "Visitas por dia e módulo", "visitas", {}, {{"Coluna Lombar", {}}, {"Manequim Oral Menor", {}}, {"Pé", {}}}};
  // Fills 28 zero-padded dates to crowd the axis. Values cycle from 1 to 7 and are never 0: day 6
  // gives 7, day 7 gives 1.
  for (int d = 1; d <= 28; ++d) {
    days.categories.push_back("2026-12-" + std::string(d < 10 ? "0" : "") + std::to_string(d));
    for (auto& series : days.series) series.values.push_back(d % 7 + 1);
  }
  const BarChart modules{"Tempo em cada módulo",
                         "horas",
                         {"Coluna Lombar", "Manequim Oral Menor", "Posicionamento da bobina"},
                         {{"horas", {3, 2, 1}}}};
  const auto folder = testing::NewTempFolder("quarvel-chart");
  for (const auto& [name, chart] : {std::pair{"days", days}, std::pair{"modules", modules}}) {
    SCOPED_TRACE(name);
    const auto file = folder / (std::string(name) + ".png");
    ASSERT_TRUE(WriteChart(chart, file, ImageFormat::Png).Ok());
    Surface image(cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
    // Cairo reports a failed load through the surface's status rather than a null pointer, so this
    // comes before any size or pixel is read.
    ASSERT_EQ(cairo_surface_status(image.get()), CAIRO_STATUS_SUCCESS);
    const int width = cairo_image_surface_get_width(image.get());
    const int height = cairo_image_surface_get_height(image.get());
    // The two outermost columns and rows on each side must stay white; ink there means that
    // something drawn reaches the border and may be cut off.
    for (int edge : {0, 1, width - 2, width - 1}) EXPECT_FALSE(Inked(image.get(), edge, false)) << "column " << edge;
    for (int edge : {0, 1, height - 2, height - 1}) EXPECT_FALSE(Inked(image.get(), edge, true)) << "row " << edge;
  }
}

}  // namespace
}  // namespace quarvel::plot
