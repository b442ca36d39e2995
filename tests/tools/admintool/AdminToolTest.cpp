/*
 * Runs the admin tool's commands in-process through `AdminTool::Run` and judges them by exit code,
 * by what they print to the two output streams and by what they leave behind. Each test builds its
 * own `AdminTool`, so settings and data folder are not shared between tests, while the commands
 * inside one test work on the same data and depend on their order. Tests that need the demo
 * accounts run `seed` first. Where nothing may be written, `State()` is compared before and after,
 * or the data folder is checked for existence. The model and sheet commands work on further temp
 * folders.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "admintool/AdminCommands.h"
#include "support/TempFolder.h"
#include "tools/admintool/AdminTool.h"

namespace quarvel {
namespace {

// Takes `State()` after the first seed as the reference and asks for the identical text after the
// second. The user list prints uids, so an account remade under a new uid would show up as a
// difference too.
TEST(AdminTool, SeedingTwiceChangesNothingTheSecondTime) {
  AdminTool tool;
  auto first = tool.Run({"seed"});
  ASSERT_EQ(first.code, admintool::kOk) << first.err;
  const std::string seeded = tool.State();
  for (const char* expected :
       {"padrao@quarvel.example", "admin@quarvel.example  uid=", "client=OrtoSul role=0", "gestor@clinicavitta.example",
        "client=ClinicaVitta role=1", "ana@clinicavitta.example", "bruno@clinicavitta.example",
        "/padrao@quarvel.example/Cranio/cranio.obj", "/Cranio/cranio.mtl", "/Cranio/cranio.png"}) {
    EXPECT_NE(seeded.find(expected), std::string::npos) << expected << "\n" << seeded;
  }
  // Both braces belong to the match: a map that also held `Pe` would have a comma in place of one
  // of them, so this finds only a record with exactly these two keys.
  EXPECT_NE(seeded.find("modules={\"ColunaLombar\":true,\"ManequimOralMenor\":true}"), std::string::npos)
      << "one record lacks Pe";
  // The project document is fetched by its path because `State()` runs just `users list` and
  // `storage ls`; finding `cranio.obj` there would prove the stored object, not the record that
  // points to it.
  auto project = tool.Run({"records", "get", "user_projects/padrao@quarvel.example"});
  EXPECT_NE(project.out.find("cranio.obj"), std::string::npos);

  auto second = tool.Run({"seed"});
  ASSERT_EQ(second.code, admintool::kOk);
  EXPECT_NE(second.out.find("nothing to do"), std::string::npos) << second.out;
  EXPECT_EQ(tool.State(), seeded);
}

TEST(AdminTool, BadInputGivesAMessageAndWritesNothing) {
  AdminTool tool;
  ASSERT_EQ(tool.Run({"seed"}).code, admintool::kOk);
  const std::string before = tool.State();
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Standard input, from which `users create` takes the password. In the short password case
    // `12345` plus the line end makes six characters, and it is still refused as under 6, so the
    // line end does not count.
    const char* input;
    // `kUsage` stands for input refused for what it says, a missing local file included; `kFailed`
    // for a well-formed command that the stored data refuses, such as an account that exists or a
    // record that does not.
    int code;
    // A part of the expected error text, not the whole. Positions in it count from 1: in `{"n":
    // 1000...}` the brace is column 1, the colon column 5 and the first digit column 7, which the
    // integer case expects.
    const char* message;
  } kCases[] = {
      {"unknown command", {"users", "rename"}, "", admintool::kUsage, "unknown command"},
      {"a usage error points at the help", {"frobnicate"}, "", admintool::kUsage, "; run quarvel-admin --help"},
      {"malformed e-mail",
       {"users", "create", "carla", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kUsage,
       "not an e-mail"},
      // Each would make an account whose address looks like another's, or forge a line of the list.
      {"e-mail with a newline",
       {"users", "create", "c@x.example\nforged", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kUsage,
       "not an e-mail"},
      {"e-mail with a control character",
       {"users", "create", "c\x01@x.example", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kUsage,
       "not an e-mail"},
      {"e-mail with a zero-width space",
       {"users", "create", "ana\u200b@clinicavitta.example", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kUsage,
       "not an e-mail"},
      {"e-mail with a right-to-left override",
       {"users", "create", "\u202eelpmaxe.x@c", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kUsage,
       "not an e-mail"},
      {"name with a newline",
       {"users", "create", "c@x.example", "--client", "X", "--role", "2", "--name",
        "Carla\nbruno@clinicavitta.example"},
       "segredo1\n",
       admintool::kUsage,
       "--name may not hold"},
      {"document id \"..\"", {"records", "set", "user_sheets/..", "{}"}, "", admintool::kUsage, "not a document path"},
      {"document id \".\"", {"records", "get", "user_sheets/."}, "", admintool::kUsage, "not a document path"},
      {"unknown role",
       {"users", "create", "c@x.example", "--client", "X", "--role", "9"},
       "segredo1\n",
       admintool::kUsage,
       "unknown role"},
      {"unknown module",
       {"users", "create", "c@x.example", "--client", "X", "--role", "2", "--modules", "Bobina=on"},
       "segredo1\n",
       admintool::kUsage,
       "unknown module key Bobina; keys: ColunaLombar, ManequimOralMenor, Pe"},
      {"module without a state",
       {"users", "create", "c@x.example", "--client", "X", "--role", "2", "--modules", "Pe"},
       "segredo1\n",
       admintool::kUsage,
       "bad module \"Pe\" (use KEY=on or KEY=off)"},
      {"short password",
       {"users", "create", "c@x.example", "--client", "X", "--role", "2"},
       "12345\n",
       admintool::kUsage,
       "at least 6"},
      {"account exists",
       {"users", "create", "ANA@clinicavitta.example", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kFailed,
       "nothing was written"},
      {"record exists",
       {"users", "create", "ana@clinicavitta.example", "--client", "X", "--role", "2"},
       "segredo1\n",
       admintool::kFailed,
       "exists already"},
      {"role of a missing record", {"users", "set-role", "c@x.example", "1"}, "", admintool::kFailed, "no record"},
      {"module value not on or off",
       {"users", "set-modules", "ana@clinicavitta.example", "Pe=maybe"},
       "",
       admintool::kUsage,
       "module Pe: \"maybe\" is neither on nor off"},
      {"delete of nobody", {"users", "delete", "c@x.example"}, "", admintool::kFailed, "no account and no record"},
      {"document text not an object",
       {"records", "set", "user_sheets/c@x.example", "[1]"},
       "",
       admintool::kUsage,
       "JSON object"},
      {"document nested 20000 deep",
       {"records", "set", "user_sheets/c@x.example",
        "{\"a\": " + std::string(20000, '[') + std::string(20000, ']') + "}"},
       "",
       admintool::kUsage,
       "nested deeper than 64 levels"},
      {"integer beyond 64 bits",
       {"records", "set", "user_sheets/c@x.example", R"({"n": 1000000000000000000000000000000})"},
       "",
       admintool::kUsage,
       "integer too large at line 1, column 7"},
      {"collection where a document belongs",
       {"records", "set", "user_sheets", "{}"},
       "",
       admintool::kUsage,
       "not a document path"},
      {"storage path that climbs",
       {"storage", "put", "/etc/hostname", "a/../../x"},
       "",
       admintool::kUsage,
       "not a storage path"},
      {"missing local file", {"storage", "put", "/no/such/file", "a/b.obj"}, "", admintool::kUsage, "no file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto outcome = tool.Run(c.args, c.input);
    EXPECT_EQ(outcome.code, c.code) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    // An error may repeat the argument it refuses. The two cases with a line break in an argument
    // (an e-mail and a name) are therefore left out of the one-line check below.
    const bool quotesALineBreak = std::any_of(c.args.begin(), c.args.end(),
                                              [](const std::string& a) { return a.find('\n') != std::string::npos; });
    if (!quotesALineBreak) {
      // Exactly one line end means the message is a single finished line: 0 would be an unended
      // line, 2 or more a message spread over several.
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "one line: " << outcome.err;
    }
  }
  // Compared once, after the whole table, so a difference here does not tell which case caused it;
  // run the cases singly to find out.
  EXPECT_EQ(tool.State(), before);
}

TEST(AdminTool, RefusedCommandsOnAMissingDataFolderLeaveNoFolder) {
  AdminTool tool;  // its data folder is not made yet
  // The last two rows are well-formed reads, not bad input: looking into a store that does not
  // exist has to fail as well, and must not create it on the way.
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* input;
  } kCases[] = {
      {"malformed e-mail", {"users", "create", "carla", "--client", "X", "--role", "2"}, "segredo1\n"},
      {"short password", {"users", "create", "c@x.example", "--client", "X", "--role", "2"}, "123\n"},
      {"document that is not an object", {"records", "set", "user_sheets/c@x.example", "[1]"}, ""},
      {"missing local file", {"storage", "put", "/no/such/file", "a/b.obj"}, ""},
      {"role of a missing record", {"users", "set-role", "c@x.example", "1"}, ""},
      {"listing", {"users", "list"}, ""},
      {"reading", {"records", "get", "user_sheets/c@x.example"}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto outcome = tool.Run(c.args, c.input);
    EXPECT_NE(outcome.code, admintool::kOk);
    // Checked after every command rather than at the end, so the trace names the first one that
    // made the folder.
    EXPECT_FALSE(std::filesystem::exists(tool.DataFolder())) << outcome.err;
  }
  // The counterpart to the loop: an accepted write does create the folder. Without it the checks
  // above would also pass if they looked at the wrong path.
  ASSERT_EQ(tool.Run({"records", "set", "user_sheets/c@x.example", "{\"a\": 1}"}).code, admintool::kOk);
  EXPECT_TRUE(std::filesystem::exists(tool.DataFolder()));
}

TEST(AdminTool, EditsAccountsRecordsAndStorage) {
  AdminTool tool;
  ASSERT_EQ(tool.Run({"seed"}).code, admintool::kOk);
  // The arguments are untidy on purpose. The address loses its outer spaces, the client loses
  // inner ones too (` Clinica  Vitta ` is stored as `ClinicaVitta`), and the role is given by name
  // here but by number in `set-role` below.
  auto created = tool.Run({"users", "create", " carla@clinicavitta.example ", "--client", " Clinica  Vitta ", "--role",
                           "Client_User", "--name", "Carla", "--modules", "Pe=off"},
                          "segredo1\n");
  ASSERT_EQ(created.code, admintool::kOk) << created.err;
  auto record = tool.Run({"records", "get", "user_sheets/carla@clinicavitta.example"});
  EXPECT_NE(record.out.find("\"client\": \"ClinicaVitta\""), std::string::npos) << record.out;
  EXPECT_NE(record.out.find("\"Pe\": false"), std::string::npos);

  ASSERT_EQ(tool.Run({"users", "set-role", "carla@clinicavitta.example", "1"}).code, admintool::kOk);
  ASSERT_EQ(tool.Run({"users", "set-modules", "carla@clinicavitta.example", "Pe=on", "ColunaLombar=off"}).code,
            admintool::kOk);
  // Read once after both edits, so the role check also shows that `set-modules` kept the role set
  // just before. `Pe` was false after the creation, so true can only come from the edit.
  record = tool.Run({"records", "get", "user_sheets/carla@clinicavitta.example"});
  EXPECT_NE(record.out.find("\"role\": 1"), std::string::npos) << record.out;
  EXPECT_NE(record.out.find("\"ColunaLombar\": false"), std::string::npos);
  EXPECT_NE(record.out.find("\"Pe\": true"), std::string::npos);

  ASSERT_EQ(tool.Run({"records", "set", "user_access/x/Android/count", R"({"count": 2.0, "n": 3})"}).code,
            admintool::kOk);
  record = tool.Run({"records", "get", "user_access/x/Android/count"});
  EXPECT_NE(record.out.find("\"count\": 2.0"), std::string::npos) << "a double stays a double: " << record.out;
  // The line end right after the 3 is what matters: `3.0` or `30` would not match, so an integer
  // has to come back as an integer, just as 2.0 above has to stay a double.
  EXPECT_NE(record.out.find("\"n\": 3\n"), std::string::npos);

  ASSERT_EQ(tool.Run({"users", "delete", "carla@clinicavitta.example"}).code, admintool::kOk);
  EXPECT_EQ(tool.State().find("carla"), std::string::npos);

  ASSERT_EQ(tool.Run({"storage", "put", QUARVEL_SOURCE_DIR "/config/demo.json", "extra/demo.json"}).code,
            admintool::kOk);
  // Compared whole instead of searched: the prefix must keep out the seeded objects, and one more
  // line would fail the test.
  EXPECT_EQ(tool.Run({"storage", "ls", "extra"}).out, "gs://quarvel-demo.appspot.com/extra/demo.json\n");
}

// The account service keeps e-mails lower-cased: a record written under the typed case would
// never be found by the signed-in account, and one left behind by a delete would outlive it.
TEST(AdminTool, MixedCaseEmailsFileAndFindTheRecordTheAccountUses) {
  AdminTool tool;
  ASSERT_EQ(tool.Run({"seed"}).code, admintool::kOk);
  auto created = tool.Run({"users", "create", "JOAO@T.example", "--client", "ClinicaVitta", "--role", "Client_User"},
                          "segredo1\n");
  ASSERT_EQ(created.code, admintool::kOk) << created.err;
  EXPECT_NE(tool.Run({"records", "get", "user_sheets/joao@t.example"}).out.find("ClinicaVitta"), std::string::npos);
  // `records get` takes the path as typed and does not lower-case it. That makes this failure
  // proof that no second record was filed under the typed spelling.
  EXPECT_EQ(tool.Run({"records", "get", "user_sheets/JOAO@T.example"}).code, admintool::kFailed);
  EXPECT_EQ(
      tool.Run({"users", "create", "Joao@t.example", "--client", "X", "--role", "Client_User"}, "segredo1\n").code,
      admintool::kFailed);
  ASSERT_EQ(tool.Run({"users", "set-role", "Joao@T.Example", "1"}).code, admintool::kOk);
  EXPECT_NE(tool.Run({"records", "get", "user_sheets/joao@t.example"}).out.find("\"role\": 1"), std::string::npos);

  // A record filed under mixed case before is still found as stored.
  ASSERT_EQ(tool.Run({"records", "set", "user_sheets/Old@T.example", R"({"info": {"client": "X", "role": 2}})"}).code,
            admintool::kOk);
  // Only a record was written for this address, no account was created. `set-modules` has to find
  // it under its stored spelling, though a lower-cased lookup would miss it.
  ASSERT_EQ(tool.Run({"users", "set-modules", "Old@T.example", "Pe=off"}).code, admintool::kOk);

  auto deleted = tool.Run({"users", "delete", "PADRAO@QUARVEL.EXAMPLE"});
  ASSERT_EQ(deleted.code, admintool::kOk) << deleted.err;
  EXPECT_NE(deleted.out.find("deleted record user_sheets/padrao@quarvel.example"), std::string::npos) << deleted.out;
  // Only the user list is searched, not `State()`: the paths of the seeded storage objects contain
  // the same address and would match too.
  const auto users = tool.Run({"users", "list"}).out;
  EXPECT_EQ(users.find("padrao@"), std::string::npos) << users;
}

}  // namespace
}  // namespace quarvel

namespace quarvel {
namespace {

// In `good.obj` the four-cornered face gives 2 triangles and the one in `tampa` gives 1, hence 2
// faces and 3 triangles. The first face comes before any `g` line and is counted under `(no
// name)`. `tampa` declares no positions of its own; its 3 are those its face uses.
TEST(AdminObjStats, CountsPerGroupOrNamesTheBadLine) {
  AdminTool tool;
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-obj-stats");
  std::ofstream(folder / "good.obj") << "v 0 0 0\nv 100 0 0\nv 100 50 0\nv 0 50 -20\nvt 0 0\n"
                                        "f 1/1 2/1 3/1 4/1\ng tampa\nf 1 2 3\n";
  std::ofstream(folder / "bad.obj") << "v 0 0 0\nv 1 0 0\nf 1 2 7\n";
  const auto outcome = tool.Run({"obj-stats", (folder / "good.obj").string(), (folder / "bad.obj").string()});
  EXPECT_EQ(outcome.code, admintool::kFailed);
  EXPECT_NE(outcome.out.find("good.obj: 4 positions, 1 texture coordinates, 0 normals, 2 faces, 3 triangles"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  (no name): 4 positions, 1 texture coordinates, 0 normals, 1 faces, 2 triangles, "
                             "box (0, 0, -20) to (100, 50, 0)"),
            std::string::npos)
      << outcome.out;
  EXPECT_NE(outcome.out.find("  tampa: 3 positions"), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.err.find("bad.obj: line 3: index out of range"), std::string::npos) << outcome.err;
  EXPECT_EQ(tool.Run({"obj-stats"}).code, admintool::kUsage);
}

TEST(AdminCalibrationSheet, WritesThePrintableSheetWithoutADataFolder) {
  AdminTool tool;
  // The `sheets` subfolder does not exist yet, so the command has to create it. Nothing is seeded
  // either, so the tool's data folder is absent as well.
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-calibration-sheet") / "sheets";
  const auto outcome = tool.Run({"calibration-sheet", folder.string()});
  ASSERT_EQ(outcome.code, admintool::kOk) << outcome.err;
  EXPECT_NE(outcome.out.find("calibration-sheet.pdf"), std::string::npos) << outcome.out;
  // `file_size` throws when the file is missing, so this line fails the test for an absent sheet
  // as well as for an empty one.
  EXPECT_GT(std::filesystem::file_size(folder / "calibration-sheet.pdf"), 0u);
  EXPECT_GT(std::filesystem::file_size(folder / "calibration-sheet.png"), 0u);
  EXPECT_EQ(tool.Run({"calibration-sheet"}).code, admintool::kUsage);
}

TEST(AdminObjStats, NamesWhatIsNoFileWithoutBlockingAndGoesOnWithTheNext) {
  AdminTool tool;
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-obj-stats");
  std::ofstream(folder / "good.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test. The assertion matters: had the FIFO not been made, the case would
  // merely repeat the missing file.
  ASSERT_EQ(::mkfifo((folder / "fifo.obj").c_str(), 0600), 0);  // blocked in open() before
  // The link leads to a folder and the expected message says "a folder", so the path is judged by
  // what the link points to.
  std::filesystem::create_directory_symlink(folder, folder / "folder.obj");
  const struct {
    const char* name;
    std::filesystem::path path;
    const char* why;
  } kCases[] = {
      {"a FIFO", folder / "fifo.obj", "a FIFO, not a file"},
      {"a device", "/dev/zero", "a device, not a file"},
      {"a link to a folder", folder / "folder.obj", "a folder, not a file"},
      {"missing", folder / "missing.obj", "cannot open"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The odd path goes first and the good file second: a hang, an endless read of `/dev/zero` or
    // an early stop would cost the `good.obj` line checked below.
    const auto outcome = tool.Run({"obj-stats", c.path.string(), (folder / "good.obj").string()});
    EXPECT_EQ(outcome.code, admintool::kFailed);
    EXPECT_NE(outcome.err.find(c.path.string() + ": "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.why), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.out.find("good.obj: 3 positions"), std::string::npos) << outcome.out;
  }
}

// A face too large to build is that file's error, named by its line, and the next file is still
// counted; a file of more groups than get a mesh each still counts the triangles of every group.
TEST(AdminObjStats, AFaceTooLargeIsTheFilesErrorAndEveryGroupIsCounted) {
  AdminTool tool;
  const std::filesystem::path folder = testing::NewTempFolder("quarvel-obj-stats");
  {
    // One face meant to run on for 10^8 corners: its first 5 MB, then zero bytes.
    std::ofstream huge(folder / "huge.obj");
    huge << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    for (int i = 0; i < 1'000'000; ++i) huge << " 1 2 3";
  }
  std::filesystem::resize_file(folder / "huge.obj", 200'000'000);
  {
    // The block closes the stream, which flushes the end of the text before the tool reads the
    // file; the same holds for the other two files.
    std::ofstream corners(folder / "corners.obj");
    corners << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf";
    // The indices cycle through 1, 2, 3 and are all valid, and at two bytes a corner the line has
    // about 140,000 bytes, far below the line limit. Only the number of corners, 70000 against
    // 65536, is left to refuse.
    for (int i = 0; i < 70000; ++i) corners << ' ' << 1 + i % 3;
    corners << "\n";
  }
  {
    std::ofstream parts(folder / "parts.obj");
    // Negative indices count back from the latest position, so `-4 -3 -2 -1` picks the group's own
    // four. 300 groups of 4 positions and one four-cornered face give 1200 positions, 300 faces
    // and 600 triangles.
    for (int g = 0; g < 300; ++g) parts << "g part" << g << "\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf -4 -3 -2 -1\n";
  }
  const auto outcome = tool.Run({"obj-stats", (folder / "huge.obj").string(), (folder / "corners.obj").string(),
                                 (folder / "parts.obj").string()});
  EXPECT_EQ(outcome.code, admintool::kFailed);
  EXPECT_NE(outcome.err.find("huge.obj: line 4: a line longer than 4194304 bytes"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("corners.obj: line 4: a face of more than 65536 corners"), std::string::npos)
      << outcome.err;
  EXPECT_NE(outcome.out.find("parts.obj: 1200 positions, 0 texture coordinates, 0 normals, 300 faces, 600 triangles"),
            std::string::npos)
      << outcome.out;
  // Groups are numbered from 0, so `part299` is the last of the 300; its line shows that the
  // listing was not cut short.
  EXPECT_NE(outcome.out.find("  part299: 4 positions, 0 texture coordinates, 0 normals, 1 faces, 2 triangles"),
            std::string::npos)
      << outcome.out;
}

}  // namespace
}  // namespace quarvel
