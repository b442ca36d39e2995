// The target-tracking section of the settings: defaults that work when it is absent, numbers read
// as numbers, and bad values named by their key.
#include <gtest/gtest.h>

#include "platform/core/Settings.h"

namespace quarvel {
namespace {

// Parses an empty object first, so the defaults are seen alone, then a section that fills the
// keys. The second document leaves out modelBoard, which shows that setting one board does not
// disturb the other.
TEST(TargetSettings, DefaultsToTheCameraWithTheReplayAsFallbackAndReadsEveryKey) {
  auto none = ParseSettings("{}", "/base");
  ASSERT_TRUE(none.Ok());
  EXPECT_EQ(none.Value().targets.source, "auto");
  EXPECT_EQ(none.Value().targets.dictionary, "DICT_4X4_50");

  // focalX is written as 1000 and focalY as 1000.5, so whole and fractional JSON numbers must both
  // be accepted for the same kind of setting.
  auto set = ParseSettings(R"({"targets": {"source": "opencv", "replayFile": "replay/viewer.txt",
      "dictionary": "DICT_5X5_100", "markerLength": 0.05, "focalX": 1000, "focalY": 1000.5,
      "centreX": 639.5, "centreY": 359.5, "holdAboveErrorPixels": 3.5,
      "multiBoard": {"markersX": 5, "markersY": 7, "markerLength": 0.03, "markerSeparation": 0.006,
                     "firstMarker": 20}}})",
                           "/base");
  ASSERT_TRUE(set.Ok()) << set.GetError().message;
  const auto& t = set.Value().targets;
  EXPECT_EQ(t.source, "opencv");
  // A relative path is joined to the folder passed as the second argument: "replay/viewer.txt"
  // under "/base".
  EXPECT_EQ(t.replayFile, "/base/replay/viewer.txt");
  EXPECT_DOUBLE_EQ(t.focalY, 1000.5);
  EXPECT_DOUBLE_EQ(t.centreX, 639.5);
  EXPECT_EQ(t.multiBoard.markersY, 7);
  EXPECT_DOUBLE_EQ(t.multiBoard.markerSeparation, 0.006);
  EXPECT_EQ(t.modelBoard.firstMarker, 30);  // untouched board keeps its default
  EXPECT_DOUBLE_EQ(t.holdAboveErrorPixels, 3.5);
}

// Both boards end exactly on the last allowed marker: 32 x 32 from 0 covers 0 to 1023, and a
// single marker at 1023 ends there too. Starting the full board at 1 would reach 1024, which the
// next test expects to be refused.
TEST(TargetSettings, TheLargestBoardsAreTaken) {
  auto parsed = ParseSettings(R"({"targets": {"multiBoard": {"markersX": 32, "markersY": 32, "firstMarker": 0},
                                              "modelBoard": {"markersX": 1, "markersY": 1, "firstMarker": 1023}}})",
                              "/base");
  ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
  EXPECT_EQ(parsed.Value().targets.multiBoard.markersX, 32);
  EXPECT_EQ(parsed.Value().targets.modelBoard.firstMarker, 1023);
}

// Each row holds one bad value. The side limit stands apart from the total, as 33 x 1 is refused
// with only 33 markers, and a firstMarker of 2147483647 leaves no room in a 32-bit int to add the
// marker count.
TEST(TargetSettings, BadValuesNameTheirKey) {
  const struct {
    const char* json;
    // A fragment of the expected message, so a row may stop early, as at "takes at most 32".
    const char* error;
  } kCases[] = {
      {R"({"targets": {"source": "webcam"}})",
       "\"targets.source\" must be \"auto\", \"replay\", \"opencv\" or \"session\""},
      {R"({"targets": {"source": "session"}})", "\"ar.session\" must name the recorded session folder"},
      {R"({"targets": {"markerLength": "5 cm"}})", "\"targets.markerLength\" must be a number"},
      {R"({"targets": {"markerLength": 0}})", "\"targets.markerLength\" must be above 0"},
      {R"({"targets": {"modelBoard": {"markersX": 0}}})", "\"targets.modelBoard\" needs at least one marker"},
      // 65536 x 65536 overflowed an int once a marker was seen.
      {R"({"targets": {"multiBoard": {"markersX": 65536, "markersY": 65536}}})",
       "\"targets.multiBoard\" takes at most 32 markers a side, numbered below 1024"},
      {R"({"targets": {"modelBoard": {"markersX": 33, "markersY": 1}}})", "\"targets.modelBoard\" takes at most 32"},
      {R"({"targets": {"modelBoard": {"markersX": 32, "markersY": 32, "firstMarker": 1}}})",
       "\"targets.modelBoard\" takes at most 32"},
      {R"({"targets": {"multiBoard": {"firstMarker": 2147483647}}})", "\"targets.multiBoard\" takes at most 32"},
      {R"({"targets": {"intrinsics": {}}})", "unknown setting \"targets.intrinsics\""},
      {R"({"targets": {"holdAboveErrorPixels": -1}})", "\"targets.holdAboveErrorPixels\" must be 0 (never hold)"},
      {R"({"ar": {"holdAboveErrorPercent": -0.5}})", "\"ar.holdAboveErrorPercent\" must be 0 (never hold)"},
  };
  for (const auto& c : kCases) {
    auto parsed = ParseSettings(c.json, "/base");
    // Ends the whole test if a document parses, since there would be no error to read below; a
    // wrong message only fails its own row.
    ASSERT_FALSE(parsed.Ok()) << c.json;
    EXPECT_NE(parsed.GetError().message.find(c.error), std::string::npos) << parsed.GetError().message;
  }
}

}  // namespace
}  // namespace quarvel
