/*
 * Checks how settings are read from JSON text, from a file and from the environment. ParseSettings
 * takes text and a base folder and gives either Settings or an error naming the key at fault.
 * LoadSettings picks the file, with --config before QUARVEL_CONFIG and that before the path passed
 * in, and lets variables override its values; the tests hand it a lookup function in place of the
 * real environment. A load also gives its secrets to the log, which is shared by the whole
 * process, so the last test clears them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/core/Log.h"
#include "platform/core/Settings.h"
#include "support/TempFolder.h"

namespace quarvel {
namespace {

TEST(Settings, ReadsEverySectionAndResolvesPathsAgainstTheFile) {
  auto parsed = ParseSettings(R"({
    "backend": {"kind": "local", "local": {"databasePath": "data/q.sqlite", "bucket": "b"}},
    "defaultAccount": {"email": "padrao@quarvel.example", "password": "pw-default"},
    "companyPassword": "pw-company",
    "serviceAccountPath": "/etc/quarvel/key.json",
    "kiosk": {"email": "kiosk@quarvel.example", "role": 1},
    "smtp": {"host": "smtp.example", "port": 2525, "account": "n@quarvel.example", "password": "pw-smtp",
             "recipient": "r@quarvel.example"},
    "display": {"targetFrameRate": 30, "skipUnchangedFrames": false},
    "projectsReaderDocumentId": "tester@quarvel.example"
  })",
                              "/srv/config");
  ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
  const Settings& s = parsed.Value();
  // The relative path is joined to the base folder given as the second argument, not to the
  // working directory. An absolute one, such as serviceAccountPath below, is kept as written.
  EXPECT_EQ(s.backend.local.databasePath, "/srv/config/data/q.sqlite");
  EXPECT_EQ(s.backend.local.projectId, "quarvel-demo") << "an absent key keeps its default";
  EXPECT_EQ(s.serviceAccountPath, "/etc/quarvel/key.json");
  // The kiosk section is present but has no client, so defaults are filled in key by key and not
  // only for absent sections.
  EXPECT_EQ(s.kiosk.client, "Quarvel");
  EXPECT_EQ(s.kiosk.role, 1);
  EXPECT_EQ(s.smtp.port, 2525);
  EXPECT_EQ(s.display.targetFrameRate, 30);
  EXPECT_TRUE(s.display.framePacing) << "an absent flag keeps its default";
  EXPECT_FALSE(s.display.skipUnchangedFrames);
  // The comparison includes the order: default account, company, then SMTP. These are the texts
  // the log must hide, so a new password setting belongs in this list as well.
  EXPECT_EQ(s.Secrets(), (std::vector<std::string>{"pw-default", "pw-company", "pw-smtp"}));
}

// A misspelt key is an error, since ignoring it would quietly leave the default in force. Nested
// keys are named by their dotted path, as in smtp.hots. Types are not converted: the text "587" is
// no port, and the number 123456 is no password.
TEST(Settings, UnknownKeysAndWrongTypesAreErrorsNamingTheKey) {
  // The storage cases are judged after the path is normalised: in /srv/../.. the first step up
  // leads to / and the second stays there, so it is refused just like a plain /.
  const struct {
    const char* name;
    std::string json;
    const char* message;
  } kCases[] = {
      {"unknown top-level key", R"({"defaultAcount": {}})", "unknown setting \"defaultAcount\""},
      {"unknown nested key", R"({"smtp": {"hots": "x"}})", "unknown setting \"smtp.hots\""},
      {"text where an integer belongs", R"({"smtp": {"port": "587"}})", "setting \"smtp.port\" must be an integer"},
      {"integer where text belongs", R"({"defaultAccount": {"password": 123456}})",
       "setting \"defaultAccount.password\" must be text"},
      {"value where a section belongs", R"({"backend": "local"})", "setting \"backend\" must be an object"},
      {"unknown backend kind", R"({"backend": {"kind": "cloud"}})", "setting \"backend.kind\""},
      {"role out of range", R"({"kiosk": {"role": 3}})", "setting \"kiosk.role\""},
      {"text where a flag belongs", R"({"display": {"framePacing": "off"}})",
       "setting \"display.framePacing\" must be true or false"},
      {"frame rate of zero", R"({"display": {"targetFrameRate": 0}})", "setting \"display.targetFrameRate\""},
      {"text where a switch belongs", R"({"backend": {"firebase": {"offlineCache": "yes"}}})",
       "setting \"backend.firebase.offlineCache\" must be true or false"},
      {"no attempt at all", R"({"backend": {"firebase": {"maxAttempts": 0}}})", "backend.firebase.maxAttempts"},
      {"a timeout of nothing", R"({"backend": {"firebase": {"timeoutMilliseconds": 0}}})",
       "backend.firebase.timeoutMilliseconds"},
      {"storage at the filesystem root", R"({"backend": {"local": {"storagePath": "/"}}})",
       "setting \"backend.local.storagePath\" must name a folder of its own"},
      {"storage at the root by a detour", R"({"backend": {"local": {"storagePath": "/srv/../.."}}})",
       "setting \"backend.local.storagePath\" must name a folder of its own"},
      {"not JSON", "{", "not valid JSON"},
      {"nested too deeply", "{\"smtp\": " + std::string(30000, '[') + std::string(30000, ']') + "}",
       "nested deeper than 64 levels at line 1, column "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto parsed = ParseSettings(c.json, "/srv");
    ASSERT_FALSE(parsed.Ok());
    EXPECT_NE(parsed.GetError().message.find(c.message), std::string::npos) << parsed.GetError().message;
  }
}

// An empty object is a complete settings text, so each key of the section needs a default that
// works without a file.
TEST(Settings, TheArSectionHasWorkingDefaultsAndChecksItsValues) {
  auto defaults = ParseSettings("{}", "/srv/config");
  ASSERT_TRUE(defaults.Ok());
  EXPECT_EQ(defaults.Value().ar.source, "auto");
  EXPECT_EQ(defaults.Value().targets.source, "auto");
  EXPECT_EQ(defaults.Value().ar.landmarkModel, "/usr/share/dlib/shape_predictor_68_face_landmarks.dat");
  auto parsed = ParseSettings(R"({"ar": {"source": "video", "path": "clips/head.mp4", "fieldOfView": 62.5,
                                          "smoothingBeta": 0.25, "landmarkModel": "models/face.dat"}})",
                              "/srv/config");
  ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
  // Both the clip and the landmark model are resolved against the settings file's folder; the
  // default model above is absolute and does not depend on it.
  EXPECT_EQ(parsed.Value().ar.path, "/srv/config/clips/head.mp4");
  EXPECT_EQ(parsed.Value().ar.landmarkModel, "/srv/config/models/face.dat");
  EXPECT_DOUBLE_EQ(parsed.Value().ar.fieldOfView, 62.5);
  EXPECT_DOUBLE_EQ(parsed.Value().ar.smoothingBeta, 0.25);
  // Mostly values just outside what is allowed, such as a field of view of 180 or a width of 0.
  // The "session" source is different: the source itself is accepted, but it needs ar.session, so
  // the error names a key that the text does not contain.
  const struct {
    const char* json;
    const char* key;
  } kBad[] = {
      {R"({"ar": {"source": "kinect"}})", "ar.source"},
      {R"({"ar": {"fieldOfView": 180}})", "ar.fieldOfView"},
      {R"({"ar": {"fieldOfView": "wide"}})", "ar.fieldOfView"},
      {R"({"ar": {"width": 0}})", "ar.width"},
      {R"({"ar": {"detectEveryFrames": 0}})", "ar.detectEveryFrames"},
      {R"({"ar": {"smoothingMinCutoff": -1}})", "ar.smoothingMinCutoff"},
      {R"({"ar": {"source": "session"}})", "ar.session"},
      {R"({"ar": {"recordFormat": "bmp"}})", "ar.recordFormat"},
      {R"({"ar": {"recordWidth": 8}})", "ar.recordWidth"},
      {R"({"ar": {"recordMegabytes": 0}})", "ar.recordMegabytes"},
  };
  for (const auto& c : kBad) {
    SCOPED_TRACE(c.json);
    auto bad = ParseSettings(c.json, "/srv/config");
    ASSERT_FALSE(bad.Ok());
    // Only the key is matched, which leaves the wording of these errors free.
    EXPECT_NE(bad.GetError().message.find(c.key), std::string::npos) << bad.GetError().message;
  }
}

// The settings path comes from the user and may name anything, so LoadSettings has to refuse what
// is not a regular file of bounded size, and do so without blocking.
TEST(Settings, ASettingsPathThatIsNoFileOrTooLargeIsRefusedAtOnce) {
  const auto folder = testing::NewTempFolder("quarvel-settings");
  ASSERT_EQ(::mkfifo((folder / "fifo.json").c_str(), 0600), 0);  // blocked the start before
  // Valid JSON padded with blanks, so that only its size can be the reason for refusal: the
  // limit's worth of spaces plus 13 other characters puts it 13 bytes over.
  std::ofstream(folder / "huge.json") << "{\"kiosk\": {}" << std::string(kLargestSettingsFile, ' ') << "}";
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;
  } kCases[] = {
      {"a FIFO", folder / "fifo.json", "a FIFO"},
      {"an endless device", "/dev/zero", "a device"},
      {"a folder", folder, "a folder"},
      {"over a mebibyte", folder / "huge.json", "too large"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto loaded = LoadSettings({"quarvel", "--config", c.path.string()}, {}, nullptr);
    ASSERT_FALSE(loaded.Ok());
    // The message carries two parts, checked separately: which file could not be read, and below,
    // why.
    EXPECT_NE(loaded.GetError().message.find("cannot read the settings file \"" + c.path.string() + "\""),
              std::string::npos)
        << loaded.GetError().message;
    EXPECT_NE(loaded.GetError().message.find(c.why), std::string::npos) << loaded.GetError().message;
  }
}

// The loads share one env map and build on each other, so their order matters: QUARVEL_CONFIG
// names b.json throughout, and the password variable stays set once added.
TEST(Settings, FileFromArgumentsOrEnvironmentWithSecretOverridesRedacted) {
  const auto folder = testing::NewTempFolder("quarvel-settings");
  {
    std::ofstream(folder / "a.json") << R"({"defaultAccount": {"email": "a@x.example", "password": "from-file-a"}})";
    // Has no password, unlike a.json, so a password found after loading this file can only come
    // from the environment.
    std::ofstream(folder / "b.json") << R"({"defaultAccount": {"email": "b@x.example"}})";
  }
  std::map<std::string, std::string> env = {{"QUARVEL_CONFIG", (folder / "b.json").string()}};
  // Captures env by reference, so later changes to the map reach the next load without a new
  // lookup.
  auto lookup = [&](const char* name) -> const char* {
    auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
  };

  auto fromArgument = LoadSettings({"quarvel", "--config", (folder / "a.json").string()}, {}, lookup);
  ASSERT_TRUE(fromArgument.Ok()) << fromArgument.GetError().message;
  EXPECT_EQ(fromArgument.Value().defaultAccount.email, "a@x.example") << "--config wins over QUARVEL_CONFIG";

  env["QUARVEL_DEFAULT_PASSWORD"] = "from-environment";
  // a.json is passed as the path to fall back on, yet b.json is loaded, because QUARVEL_CONFIG
  // goes first.
  auto fromEnvironment = LoadSettings({"quarvel"}, folder / "a.json", lookup);
  ASSERT_TRUE(fromEnvironment.Ok());
  EXPECT_EQ(fromEnvironment.Value().defaultAccount.email, "b@x.example");
  EXPECT_EQ(fromEnvironment.Value().defaultAccount.password, "from-environment");
  {
    LogCapture capture;
    // This password was never in a file, so the log must learn its secrets after the overrides are
    // applied, not from the file's text alone.
    Log::Info("signing in with from-environment");
    EXPECT_TRUE(capture.Contains("signing in with ***"));
  }

  // One variable drives two flags: "off" turns pacing off, while "draw-all" keeps pacing and turns
  // off the skipping of unchanged frames. Any other word, like "no" below, has to fail with the
  // variable's name.
  env["QUARVEL_FRAME_PACING"] = "off";
  auto unpaced = LoadSettings({"quarvel"}, {}, lookup);
  ASSERT_TRUE(unpaced.Ok()) << unpaced.GetError().message;
  EXPECT_FALSE(unpaced.Value().display.framePacing);
  env["QUARVEL_FRAME_PACING"] = "draw-all";
  auto drawAll = LoadSettings({"quarvel"}, {}, lookup);
  ASSERT_TRUE(drawAll.Ok()) << drawAll.GetError().message;
  EXPECT_TRUE(drawAll.Value().display.framePacing);
  EXPECT_FALSE(drawAll.Value().display.skipUnchangedFrames);
  env["QUARVEL_FRAME_PACING"] = "no";
  auto badPacing = LoadSettings({"quarvel"}, {}, lookup);
  ASSERT_FALSE(badPacing.Ok()) << "a mistyped switch is not silently on";
  EXPECT_NE(badPacing.GetError().message.find("QUARVEL_FRAME_PACING"), std::string::npos);
  // With the bad value left in place the loads below would fail for the wrong reason.
  env.erase("QUARVEL_FRAME_PACING");
  // The emulator hosts come from the variables the hosted services' own tools set.
  env["FIRESTORE_EMULATOR_HOST"] = "127.0.0.1:8181";
  auto emulated = LoadSettings({"quarvel"}, folder / "a.json", lookup);
  ASSERT_TRUE(emulated.Ok());
  EXPECT_EQ(emulated.Value().backend.firebase.firestoreEmulatorHost, "127.0.0.1:8181");
  // Each emulator host has its own source: setting the one for Firestore must not switch
  // authentication over too.
  EXPECT_TRUE(emulated.Value().backend.firebase.authEmulatorHost.empty());

  // The one-argument spelling, --config=path, is covered here. QUARVEL_CONFIG still names a
  // readable file, so the failure also shows that a missing --config file is not quietly replaced
  // by the next choice.
  auto missing = LoadSettings({"quarvel", "--config=" + (folder / "none.json").string()}, {}, lookup);
  ASSERT_FALSE(missing.Ok());
  EXPECT_NE(missing.GetError().message.find("none.json"), std::string::npos);
  // Otherwise the log would go on replacing "from-environment" with *** in tests that run later in
  // the same process.
  Log::SetSecrets({});
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quarvel
