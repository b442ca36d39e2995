// The render test scene end to end: its pixels in a real window under Xvfb and offscreen, and a
// headless script that works its controls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "app/AppRun.h"
#include "platform/render/Bitmap.h"

namespace quarvel {
namespace {

using testing::Quarvel;
using testing::RunCommand;
using testing::TempFolder;

// Compares red, green and blue and ignores alpha. The slack of 0.06 is about 15 of 255 levels: for
// an expected 0.10, a channel of 0.15 passes and one of 0.17 does not.
bool Near(Color a, Color b) {
  return std::abs(a.r - b.r) < 0.06f && std::abs(a.g - b.g) < 0.06f && std::abs(a.b - b.b) < 0.06f;
}

// Chosen pixels of the 540 × 960 scene (origin top left), each with what must be there.
const struct {
  const char* what;
  int x, y;
  // A plain function pointer, so the lambdas in the table cannot capture anything. Flat colours
  // are compared through Near, while lit, blended or interpolated surfaces get only bounds that
  // tell them from their neighbours.
  bool (*holds)(Color);
} kPixels[] = {
    {"opaque red cube", 124, 192, [](Color c) { return c.r > 0.6f && c.g < 0.2f && c.b < 0.2f; }},
    {"half-transparent glass over the cube", 222, 192,
     [](Color c) { return c.r > 0.25f && c.r < 0.6f && c.b > 0.3f && c.g < 0.25f; }},
    {"glass over the background", 317, 192, [](Color c) { return c.b > 0.4f && c.r < 0.2f; }},
    {"perspective camera's clear colour", 270, 40,
     [](Color c) {
       return Near(c, {0.1f, 0.1f, 0.25f, 1});
     }},
    {"vertex colours, green end", 50, 480, [](Color c) { return c.g > 0.8f && c.r < 0.2f; }},
    {"vertex colours, red end", 220, 480, [](Color c) { return c.r > 0.8f && c.g < 0.2f; }},
    {"left orthographic view's clear colour", 10, 400,
     [](Color c) {
       return Near(c, {0.2f, 0.2f, 0.2f, 1});
     }},
    {"line in the right orthographic view", 405, 480, [](Color c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; }},
    {"right orthographic view's clear colour", 405, 420,
     [](Color c) {
       return Near(c, {0.05f, 0.3f, 0.1f, 1});
     }},
    {"button background", 170, 886,
     [](Color c) {
       return Near(c, {0.15f, 0.45f, 0.85f, 1});
     }},
    {"panel background", 20, 600,
     [](Color c) {
       return Near(c, {0.92f, 0.92f, 0.95f, 1});
     }},
};

// Checks one screenshot against the table, for the window and the offscreen run alike. A failed
// ASSERT here leaves only this function, not the test that called it.
void ExpectScenePixels(const std::filesystem::path& png) {
  auto image = LoadBitmapFile(png);
  ASSERT_TRUE(image.Ok()) << image.GetError().message;
  // The pixel positions are absolute, so another image size would make them point at the wrong
  // things or outside the image.
  ASSERT_EQ(image->width, 540);
  ASSERT_EQ(image->height, 960);
  for (const auto& p : kPixels) {
    const Color c = image->PixelAt(p.x, p.y);
    EXPECT_TRUE(p.holds(c)) << p.what << " at (" << p.x << ", " << p.y << ") is " << c.r << ", " << c.g << ", " << c.b;
  }
  // The Portuguese title ("Configuração: ação, café, você, útil") is drawn as dark glyphs.
  int dark = 0;
  // The area is 400 by 26 pixels, 10400 in all, and the panel behind it is far too light to count.
  // Asking for more than 400 dark ones shows that text was drawn without depending on the exact
  // shape of the glyphs.
  for (int y = 588; y < 614; ++y) {
    for (int x = 70; x < 470; ++x) dark += image->PixelAt(x, y).r < 0.4f ? 1 : 0;
  }
  EXPECT_GT(dark, 400) << "title glyphs";
}

TEST(RenderTestScene, WindowUnderXvfbShowsCamerasMaterialsLineAndUi) {
  if (RunCommand("command -v xvfb-run").exitCode != 0) GTEST_SKIP() << "xvfb-run is not installed";
  // An installed xvfb-run can still fail to start a server, so it is first tried with a command
  // that does nothing. Both cases skip the test, since they say nothing about the scene.
  if (RunCommand("xvfb-run -a -s '-screen 0 1280x1024x24' true").exitCode != 0) {
    GTEST_SKIP() << "no X server can be started (xvfb-run failed)";
  }
  const auto folder = TempFolder("window");
  const auto png = folder / "window.png";
  const auto frames = folder / "frames.txt";
  // The frame limit ends the run by itself and also fixes how many lines the frame log must have.
  const auto run = RunCommand("xvfb-run -a -s '-screen 0 1280x1024x24' " +
                              Quarvel(folder, "--scene RenderTest --size 540x960 --frames 3 --screenshot '" +
                                                  png.string() + "' --frame-log '" + frames.string() + "'"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ExpectScenePixels(png);
  // A line a frame: its start in milliseconds since the epoch, in order, and its duration.
  std::ifstream log(frames);
  long long start = 0;
  long long previous = 0;
  double ms = -1;
  int lines = 0;
  // Reading stops at the end of the file or at the first line that is not two numbers, so a
  // malformed line shows up as a count below three.
  while (log >> start >> ms) {
    EXPECT_GE(start, previous);
    EXPECT_GE(ms, 0.0);
    previous = start;
    ++lines;
  }
  EXPECT_EQ(lines, 3);
  // Tells milliseconds since the epoch from other clocks: the same time in seconds would be a
  // thousand times smaller, and a time counted from the start of the run smaller still.
  EXPECT_GT(previous, 1700000000000LL);
}

TEST(RenderTestScene, HeadlessOffscreenScreenshotMatchesTheWindow) {
  const auto folder = TempFolder("offscreen");
  const auto png = folder / "offscreen.png";
  const auto run =
      RunCommand(Quarvel(folder, "--headless --scene RenderTest --size 540x960 --screenshot '" + png.string() + "'"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  // A machine without offscreen OpenGL still ends the run with exit code 0, so only the output
  // tells. This has to come before the pixel checks, which need the image.
  if (run.output.find("running without pixels") != std::string::npos) {
    GTEST_SKIP() << "no offscreen OpenGL here: " << run.output;
  }
  ExpectScenePixels(png);
}

TEST(RenderTestScene, HeadlessScriptClicksTypesDragsAndPinches) {
  const auto folder = TempFolder("script");
  const auto script = folder / "walk.txt";
  // The stream is a temporary that closes at the end of this statement, so the script is
  // completely written before the child process reads it. The order of the commands matters: the
  // first option opens the list, the second picks from it and closes it, and only then can the
  // Entrar button be clicked. The drag runs from x 157 to 383, 226 pixels, which is half of the
  // slider's track.
  std::ofstream(script) << "# the controls of the render test scene\n"
                           "click Lembrar-me\n"
                           "type #NameField João\n"
                           "drag 157 766 383 766 0.3\n"
                           "click Opção um\n"
                           "click Opção dois\n"
                           "click Entrar\n"
                           "pinch 405 480 100 200\n"
                           "expect Bem-vindo\n"
                           "dump\n";
  const auto run =
      RunCommand(Quarvel(folder, "--headless --scene RenderTest --size 540x960 --script '" + script.string() + "'"));
  ASSERT_EQ(run.exitCode, 0) << run.output;
  const std::string& dump = run.output;
  // Each line is looked for anywhere in the dump, so the order of controls is free. The dropdown
  // counts its options from zero, which makes the second one value=1.
  const char* const kLines[] = {
      "Canvas/Panel/RememberToggle Toggle text=\"Lembrar-me\" isOn=True",
      "Canvas/Panel/NameField InputField text=\"João\"",
      "Canvas/Panel/NameField/NameFieldPlaceholder Text text=\"Digite seu nome\" active=False",
      "Canvas/Panel/OptionDropdown Dropdown text=\"Opção dois\" value=1",
      "Canvas/Panel/StatusLabel Text text=\"Bem-vindo, você entrou!\"",
      "Canvas/Panel/ZoomLabel Text text=\"Zoom: 1.00\"",  // the pinch doubled the finger distance
  };
  for (const char* line : kLines) EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  // The drag moved the slider's handle from a quarter to three quarters of its track.
  const auto at = dump.find("VolumeSlider Slider text=\"\" value=");
  // Must hold before the line below, which adds to this position.
  ASSERT_NE(at, std::string::npos) << dump;
  // The text searched for is 34 characters long, so the number starts right after it. Six
  // characters are enough for the value, and stof stops by itself where the number ends.
  const float value = std::stof(dump.substr(at + 34, 6));
  EXPECT_NEAR(value, 0.75f, 0.03f);
}

TEST(RenderTestScene, AFailingCommandStopsTheRunAndNamesItsLine) {
  const struct {
    const char* script;
    const char* says;
  } kCases[] = {
      {"frames 1\n\nexpect Texto que não existe\nclick Entrar\n",
       "fails.txt:3: expect Texto que não existe: no visible control shows"},
      {"click Sair\n", "fails.txt:1: click Sair: no visible control shows \"Sair\""},
      // The open list's blocker covers the button: a person could not click it either.
      {"click Opção um\nclick Entrar\n", "fails.txt:2: click Entrar: Canvas/Panel/EnterButton is covered by"},
      {"type Maria\n", "fails.txt:1: type Maria: no input field is selected"},
  };
  for (const auto& c : kCases) {
    const auto folder = TempFolder("failing");
    const auto script = folder / "fails.txt";
    std::ofstream(script) << c.script;
    const auto run = RunCommand(Quarvel(folder, "--headless --scene RenderTest --script '" + script.string() + "'"));
    // A script that fails gives 1, which sets it apart from the 2 of an app that could not start.
    EXPECT_EQ(run.exitCode, 1) << c.script;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

TEST(RenderTestScene, FailedStartsAndScriptsExitNonZeroAndSayWhy) {
  const auto folder = TempFolder("start-up");
  const struct {
    std::string arguments;
    // 2 when the settings or the start scene cannot be loaded, 1 when the app gets as far as the
    // script and cannot read it.
    int exitCode;
    const char* says;
  } kCases[] = {
      {"--headless --config '" + (folder / "missing.json").string() + "'", 2, "settings:"},
      {"--headless --scene NoSuchScene", 2, "cannot load the start scene NoSuchScene"},
      {"--headless --scene RenderTest --script '" + (folder / "missing.txt").string() + "'", 1,
       "cannot read the script"},
      // Both blocked the start for ever before.
      {"--headless --scene RenderTest --script '" + (folder / "fifo").string() + "'", 1, "is a FIFO, not a file"},
      {"--headless --config '" + (folder / "fifo").string() + "'", 2, "is a FIFO, not a file"},
  };
  // The table only builds path strings, so the FIFO can be made after it, but it must exist before
  // the first run that names it. Nothing ever writes to it, and a plain open for reading would
  // wait for a writer, so the two FIFO cases end only if the file type is checked first.
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const auto& c : kCases) {
    const auto run = RunCommand(Quarvel(folder, c.arguments));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace quarvel
