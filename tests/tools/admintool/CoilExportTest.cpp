/*
 * Runs the coil export in-process on a store that the fixture fills, then reads back the CSV and
 * JSON left in the test's folder. SetUp writes the records straight through the document store, so
 * the export is checked against data it had no part in writing. Two of the four targets belong to
 * another subject or another account and must stay out of the result. The last test calls the cell
 * function directly, without a store.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admintool/AdminCommands.h"
#include "admintool/CoilExport.h"
#include "platform/backend/ValueJson.h"
#include "platform/backend/factory/BackendFactory.h"
#include "records/CoilTargetRecord.h"
#include "records/SessionBackend.h"
#include "tools/admintool/AdminTool.h"

namespace quarvel {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Splits on CRLF without looking at quotes, so a line break inside a quoted cell would split its
// row. A final CRLF adds no empty row; text after the last CRLF still counts, as substr cuts the
// oversized length to what is left.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Two targets and an attempt of one subject, a target of another, and one of another account.
class CoilTool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto settings = LoadSettingsFile(tool_.Folder() / "settings.json");
    ASSERT_TRUE(settings.Ok());
    auto opened = OpenBackend(settings.Value(), tool_.DataFolder(), SessionBackendOptions());
    ASSERT_TRUE(opened.Ok()) << opened.GetError().message;
    DocumentStore& store = *opened.Value().services.documents;
    const auto target = [](const std::string& subject, int number, float x) {
      CoilTargetRecord t;
      t.subject = subject;
      t.number = number;
      t.position = Vector3(x, 0.1f, 0.0f);
      t.rotation = Euler(0.0f, 0.0f, 20.0f);
      t.calibration.scale = Vector3(1.25f);
      t.createdBy = "ana@vitta.example";
      t.createdAt = Timestamp{1'800'000'000 + number, 0};
      // The id is built from createdAt and the number, so createdAt has to be set first. Target 1
      // is made at 1800000001, target 2 a second later.
      t.id = CoilRecordId(t.createdAt, number);
      return t;
    };
    // The ASSERT inside leaves just this lambda, not SetUp; the fatal failure is still recorded,
    // and GoogleTest then skips the test body.
    const auto write = [&](const ResourcePath& collection, const std::string& id, const FieldMap& fields) {
      auto task = CollectionReference(store.shared_from_this(), collection).Document(id).Set(fields);
      task.Wait();
      ASSERT_TRUE(task.IsCompletedSuccessfully());
    };
    first_ = target("=HYPERLINK(\"x\")", 1, 0.01f);
    const CoilTargetRecord second = target("=HYPERLINK(\"x\")", 2, 0.02f);
    write(CoilTargetsPath("ana@vitta.example"), first_.id, ToFields(first_));
    write(CoilTargetsPath("ana@vitta.example"), second.id, ToFields(second));
    // This target shares its time and number with first_, so it is stored under a name of its own:
    // the id built from them could replace first_ in the same collection.
    write(CoilTargetsPath("ana@vitta.example"), "other", ToFields(target("Treino", 1, 0.03f)));
    // Same subject and number under another account: an export that matched on the subject alone
    // would give three targets.
    write(CoilTargetsPath("bruno@vitta.example"), "bruno", ToFields(target("=HYPERLINK(\"x\")", 1, 0.04f)));
    CoilAttemptRecord attempt;
    attempt.targetId = second.id;
    attempt.subject = second.subject;
    attempt.targetNumber = 2;
    attempt.distanceMm = 1.5f;
    attempt.offsetMm = Vector3(-1.2f, 0.9f, 0.0f);
    attempt.tiltDegrees = 0.75f;
    attempt.twistDegrees = -1.25f;
    attempt.at = Timestamp{1'800'000'100, 0};
    attempt.id = CoilRecordId(attempt.at, 2);
    write(CoilAttemptsPath("ana@vitta.example"), attempt.id, ToFields(attempt));
  }
  AdminTool tool_{"quarvel-coil"};
  CoilTargetRecord first_;
};

TEST_F(CoilTool, ExportsOneSubjectsTargetsAndAttemptsAsCsvAndJsonNamingTheFrame) {
  const auto csv = tool_.Folder() / "alvos.csv";
  const auto json = tool_.Folder() / "alvos.json";
  // The account is typed in mixed case while the records lie under the lower-case one, which is
  // the form the rows must carry.
  auto run = tool_.Run(
      {"coil", "export", "Ana@Vitta.example", "=HYPERLINK(\"x\")", "--csv", csv.string(), "--json", json.string()});
  ASSERT_EQ(run.code, admintool::kOk) << run.err;
  EXPECT_NE(run.out.find("2 targets, 1 attempts"), std::string::npos) << run.out;

  const std::vector<std::string> rows = Lines(ReadFile(csv));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind("frame,kind,account,subject,target_id,target_number,attempt_id,time_utc,x_m,", 0), 0u);
  // The subject would run as a formula in a spreadsheet: it is written as text.
  EXPECT_EQ(rows[1].rfind("cabeça,alvo,ana@vitta.example,\"'=HYPERLINK(\"\"x\"\")\"," + first_.id + ",1,,", 0), 0u)
      << rows[1];
  // The stored float 0.01f widens to about 0.0099999998 as a double; the cell must show the short
  // form 0.01.
  EXPECT_NE(rows[1].find(",0.01,0.1,0,"), std::string::npos) << rows[1];
  EXPECT_NE(rows[1].find(",1.25,1.25,1.25,"), std::string::npos) << "the head model's calibration";
  EXPECT_EQ(rows[3].rfind("cabeça,tentativa,", 0), 0u) << rows[3];
  // In order: distance, the three offsets, tilt, twist. Negative numbers stay bare here, whereas
  // CsvTextCell puts an apostrophe before a text such as -2.
  EXPECT_NE(rows[3].find(",1.5,-1.2,0.9,0,0.75,-1.25"), std::string::npos) << rows[3];

  auto parsed = FieldsFromJsonText(ReadFile(json));
  ASSERT_TRUE(parsed.Ok()) << parsed.GetError().message;
  const FieldMap& document = parsed.Value();
  EXPECT_EQ(*document.at("frame").AsString(), "cabeça");
  const Value::Array& targets = *document.at("targets").AsArray();
  ASSERT_EQ(targets.size(), 2u);
  for (const Value& target : targets) EXPECT_EQ(*target.AsMap()->at("frame").AsString(), "cabeça");
  EXPECT_EQ(targets[0].AsMap()->at("positionM").AsMap()->at("x").AsNumber(), 0.01);
  const Value::Array& attempts = *document.at("attempts").AsArray();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_EQ(*attempts[0].AsMap()->at("frame").AsString(), "cabeça");
  EXPECT_EQ(attempts[0].AsMap()->at("distanceMm").AsNumber(), 1.5);
}

TEST_F(CoilTool, BadArgumentsWriteNothing) {
  const auto csv = tool_.Folder() / "alvos.csv";
  // In turn: no output file, no subject, a refused subcommand, an option without its value, an
  // unknown option.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"coil", "export", "ana@vitta.example", "Treino"},
           {"coil", "export", "ana@vitta.example"},
           {"coil", "list"},
           {"coil", "export", "ana@vitta.example", "Treino", "--csv"},
           {"coil", "export", "ana@vitta.example", "Treino", "--xls", csv.string()}}) {
    auto run = tool_.Run(args);
    EXPECT_EQ(run.code, 2) << args.back();
  }
  EXPECT_FALSE(std::filesystem::exists(csv));
}

TEST(CoilExport, TextCellsThatASpreadsheetWouldRunAreWrittenAsText) {
  // A leading =, +, -, @ or tab gets an apostrophe; the same sign further in, as in a=b, does not.
  // The apostrophe goes in before the CSV quoting, so =A1,B1 ends up with it inside the quotes.
  const struct {
    const char* text;
    const char* cell;
  } kCases[] = {
      {"Ana Souza", "Ana Souza"},
      {"=1+1", "'=1+1"},
      {"+5", "'+5"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"=A1,B1", "\"'=A1,B1\""},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(admintool::CsvTextCell(c.text), c.cell);
  }
}

}  // namespace
}  // namespace quarvel
