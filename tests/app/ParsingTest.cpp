// Command-line and script parsing: what is accepted, and that bad input is refused with a
// message naming it before anything runs.
#include <gtest/gtest.h>

#include "app/App.h"
#include "app/ScriptPlayer.h"

namespace quarvel {
namespace {

TEST(ParseArguments, ReadsOptionsAndPicksTheSizeByOrientation) {
  // No size is given here, so landscape alone must select 960 × 540.
  auto o = ParseArguments({"--headless", "--scene", "Pe", "--script", "s.txt", "--orientation", "landscape"});
  ASSERT_TRUE(o.Ok()) << o.GetError().message;
  EXPECT_TRUE(o->headless);
  EXPECT_EQ(o->scene, "Pe");
  EXPECT_EQ(o->script, "s.txt");
  EXPECT_EQ(o->orientation, DeviceOrientation::LandscapeLeft);
  EXPECT_EQ(o->width, 960);
  EXPECT_EQ(o->height, 540);
  // An explicit size is taken as it stands, here a tall one with no orientation named.
  auto sized = ParseArguments({"--size", "1080x1920"});
  ASSERT_TRUE(sized.Ok());
  EXPECT_EQ(sized->width, 1080);
  EXPECT_EQ(sized->height, 1920);
}

TEST(ParseArguments, RefusesBadArgumentsByName) {
  const struct {
    std::vector<std::string> arguments;
    // The text the message must contain: the option's name, or for a bad orientation the value
    // that was given.
    const char* named;
  } kCases[] = {
      {{"--size", "1080"}, "--size"},
      {{"--size", "0x10"}, "--size"},
      {{"--size", "10x10x"}, "--size"},
      {{"--orientation", "sideways"}, "sideways"},
      {{"--frames", "0"}, "--frames"},
      {{"--scene"}, "--scene"},
      {{"--fullscreen"}, "--fullscreen"},
      {{"--seconds", "0"}, "--seconds"},
      {{"--frame-stats", "soon"}, "--frame-stats"},
  };
  for (const auto& c : kCases) {
    auto o = ParseArguments(c.arguments);
    // Has to be an ASSERT, since the next line reads the error, which a successful result does not
    // have.
    ASSERT_FALSE(o.Ok()) << c.named;
    EXPECT_NE(o.GetError().message.find(c.named), std::string::npos) << o.GetError().message;
  }
}

TEST(ParseScript, SplitsCommandsAndSkipsCommentsAndBlankLines) {
  auto commands = ParseScript(
      "# header\n\nwait 0.5\nclick Entrar no sistema\ntype #Email ana@x.pt\n"
      "key press Escape\ntap 10 20 2\ndrag 1 2 3 4\npinch 5 5 10 40\nmousedrag 1 2 3 4 0.5\n"
      "orientation LandscapeLeft\nquit\n",
      "s");
  ASSERT_TRUE(commands.Ok()) << commands.GetError().message;
  // Ten commands from twelve lines: the comment and the blank line give none.
  ASSERT_EQ(commands->size(), 10u);
  EXPECT_EQ((*commands)[0].line, 3);
  // The text after the command word is kept whole, blanks included, because a label such as this
  // one consists of several words; words holds the same arguments split up.
  EXPECT_EQ((*commands)[1].rest, "Entrar no sistema");
  EXPECT_EQ((*commands)[2].words, (std::vector<std::string>{"#Email", "ana@x.pt"}));
}

TEST(ParseScript, RefusesBadLinesWithTheirLineNumber) {
  const struct {
    const char* line;
    // A part of the expected message. For a bad pattern it includes the byte offset within the
    // pattern: in "Baixando (" the word takes bytes 0 to 7 and the blank byte 8, so the
    // parenthesis is at byte 9.
    const char* reason;
  } kCases[] = {
      {"clik Entrar", "unknown command"},
      {"wait", "wrong number of arguments"},
      {"wait soon", "is not a number"},
      {"frames -2", "must not be negative"},
      {"tap 10 20 6", "fingers are 1 to 5"},
      {"drag 1 2 3", "wrong number of arguments"},
      {"key jump P", "key down|up|press"},
      {"key press Nope", "unknown key"},
      {"type #Email", "type #ID TEXT"},
      {"click", "needs an argument"},
      {"dump everything", "takes no argument"},
      {"mousedrag 1 2 3", "wrong number of arguments"},
      {"orientation sideways", "use orientation Portrait|"},
      {"until 5", "use until SECONDS PATTERN"},
      {"until soon Baixando", "use until SECONDS PATTERN"},
      {"until 5 \"\"", "pattern at byte 0: empty"},
      {"until 5 Baixando (", "pattern at byte 9: no groups"},
      {"until -1 Baixando", "must not be negative"},
      // Each used to overflow the frame count it becomes, or to run for days.
      {"wait 1e30", "longer than an hour"},
      {"frames 3e9", "more frames than an hour"},
      {"drag 1 2 3 4 1e12", "longer than an hour"},
      {"until 1e30 Baixando", "longer than an hour"},
  };
  for (const auto& c : kCases) {
    auto parsed = ParseScript(std::string("frames 1\n") + c.line + "\n", "walk.txt");
    ASSERT_FALSE(parsed.Ok()) << c.line;
    EXPECT_NE(parsed.GetError().message.find("walk.txt:2: "), std::string::npos) << parsed.GetError().message;
    EXPECT_NE(parsed.GetError().message.find(c.reason), std::string::npos) << parsed.GetError().message;
  }
}

}  // namespace
}  // namespace quarvel
