/*
 * Reads one subject's coil targets and attempts from the store and renders them as CSV, JSON or
 * both. RunCoilCommand drives the path: arguments are parsed, both collections are read into a
 * single CoilExport, and each requested file is built as a whole string and then written. The two
 * renderers take only that CoilExport and never touch the store, so both files show the same
 * reading. Reading comes before writing, so a failed query leaves no output file behind.
 */
#include "admintool/CoilExport.h"

#include <algorithm>
#include <ostream>

#include "admintool/AdminCommands.h"
#include "admintool/UsageCommand.h"
#include "platform/backend/ValueJson.h"
#include "platform/core/Math.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"

namespace quarvel::admintool {

namespace {

// Same value as kUsage in AdminCommands.h; kOk and kFailed below come from that header.
constexpr int kBadInput = 2;

// The 31 columns shared by both row kinds. Target rows fill the position, rotation and head cells
// and leave the last six blank; attempt rows leave the 17 cells from x_m to head_scale_z blank.
// The rows are matched by position alone, so a new column needs a cell at the same place in both
// row lists.
const char* const kColumns[] = {
    "frame",        "kind",        "account", "subject",  "target_id",    "target_number",
    "attempt_id",   "time_utc",    "x_m",     "y_m",      "z_m",          "qw",
    "qx",           "qy",          "qz",      "head_x_m", "head_y_m",     "head_z_m",
    "head_qw",      "head_qx",     "head_qy", "head_qz",  "head_scale_x", "head_scale_y",
    "head_scale_z", "distance_mm", "dx_mm",   "dy_mm",    "dz_mm",        "tilt_deg",
    "twist_deg",
};

// Float cells skip CsvTextCell, so a negative coordinate such as -0.25 stays a number and gets no
// apostrophe.
std::string Number(float value) { return FloatToString(value); }

// An empty csv or json means that format was not asked for.
struct CoilArguments {
  std::string email;
  std::string subject;
  std::string csv;
  std::string json;
};

// Expects the words after "coil", so a[0] must be "export" and options start at index 3 in pairs
// of name and file. If an option is repeated, its last file wins.
Result<CoilArguments> Parse(const std::vector<std::string>& a) {
  if (a.empty() || a[0] != "export") return Error(errc::kInvalidArgument, "unknown command \"coil\": use coil export");
  if (a.size() < 3) return Error(errc::kInvalidArgument, "coil export needs EMAIL and SUBJECT");
  CoilArguments parsed{a[1], a[2], {}, {}};
  for (std::size_t i = 3; i < a.size(); i += 2) {
    // With export EMAIL SUBJECT --csv, i is 3 and the size is 4, so the missing file is reported
    // here before a[i + 1] is read.
    if (i + 1 >= a.size()) return Error(errc::kInvalidArgument, a[i] + " needs a file");
    if (a[i] == "--csv") {
      parsed.csv = a[i + 1];
    } else if (a[i] == "--json") {
      parsed.json = a[i + 1];
    } else {
      return Error(errc::kInvalidArgument, "unknown option \"" + a[i] + "\"");
    }
  }
  if (parsed.csv.empty() && parsed.json.empty()) {
    return Error(errc::kInvalidArgument, "coil export needs --csv FILE, --json FILE or both");
  }
  return parsed;
}

Value VectorJson(const Vector3& v) {
  return Value::Map{{"x", AsStored(v.x)}, {"y", AsStored(v.y)}, {"z", AsStored(v.z)}};
}

Value RotationJson(const Quaternion& q) {
  return Value::Map{{"w", AsStored(q.w)}, {"x", AsStored(q.x)}, {"y", AsStored(q.y)}, {"z", AsStored(q.z)}};
}

}  // namespace

std::string CoilCommandHelp() {
  return "  coil export EMAIL SUBJECT [--csv FILE] [--json FILE]\n"
         "                                         one subject's coil targets and attempts\n";
}

// Runs the same parser as RunCoilCommand and drops the parsed values, so the two agree on what is
// valid and no store is needed.
Status CheckCoilArguments(const std::vector<std::string>& arguments) {
  auto parsed = Parse(arguments);
  return parsed.Ok() ? OkStatus() : Status(parsed.GetError());
}

std::string CsvTextCell(const std::string& text) {
  // Only the first character decides: =1+1 becomes '=1+1, while a=1 is unchanged. The apostrophe
  // is added before CsvField runs, so it ends up inside any quotes that CsvField puts around the
  // cell.
  const bool formula = !text.empty() && (text.front() == '=' || text.front() == '+' || text.front() == '-' ||
                                         text.front() == '@' || text.front() == '\t' || text.front() == '\r');
  return CsvField(formula ? "'" + text : text);
}

// Matches the subject exactly as passed, so the caller must bring it to its stored form first. The
// store must be owned by a shared_ptr, because shared_from_this is called on it. A failure of
// either query returns its error and no partial export.
Result<CoilExport> ReadCoilExport(DocumentStore& store, const std::string& email, const std::string& subject) {
  CoilExport data;
  data.email = AsciiLower(email);
  data.subject = subject;
  const CollectionReference targets(store.shared_from_this(), CoilTargetsPath(email));
  auto readTargets = WaitForResult(targets.WhereEqualTo("subject", subject).Get(), "read the coil targets");
  if (!readTargets.Ok()) return readTargets.GetError();
  for (const DocumentSnapshot& document : readTargets.Value()) {
    // A document that TargetFromFields can't turn into a record is left out, so the counts printed
    // at the end cover converted records only.
    if (auto target = TargetFromFields(document.Id(), document.GetData())) data.targets.push_back(std::move(*target));
  }
  std::sort(data.targets.begin(), data.targets.end(),
            [](const CoilTargetRecord& a, const CoilTargetRecord& b) { return a.number < b.number; });
  const CollectionReference attempts(store.shared_from_this(), CoilAttemptsPath(email));
  auto readAttempts = WaitForResult(attempts.WhereEqualTo("subject", subject).Get(), "read the coil attempts");
  if (!readAttempts.Ok()) return readAttempts.GetError();
  for (const DocumentSnapshot& document : readAttempts.Value()) {
    if (auto attempt = AttemptFromFields(document.Id(), document.GetData())) {
      data.attempts.push_back(std::move(*attempt));
    }
  }
  // Attempts with the same time are ordered by id, which keeps their order the same from one
  // export to the next.
  std::sort(data.attempts.begin(), data.attempts.end(), [](const CoilAttemptRecord& a, const CoilAttemptRecord& b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
  });
  return data;
}

std::string CoilExportCsv(const CoilExport& data) {
  std::string csv;
  const auto line = [&](const std::vector<std::string>& cells) {
    // Joins the cells as they are, with a comma before each one but the first. Text must already
    // have gone through CsvTextCell, or a comma inside it would split the cell.
    for (std::size_t c = 0; c < cells.size(); ++c) (csv += c ? "," : "") += cells[c];
    csv += "\r\n";
  };
  // The braces pick the vector's iterator-range constructor, since pointers into the array don't
  // convert to strings.
  line({std::begin(kColumns), std::end(kColumns)});
  const std::string frame = CsvTextCell(kCoilTargetFrame);
  const std::string account = CsvTextCell(data.email);
  for (const CoilTargetRecord& t : data.targets) {
    const HeadCalibration& c = t.calibration;
    line({frame,
          "alvo",
          account,
          CsvTextCell(t.subject),
          CsvTextCell(t.id),
          std::to_string(t.number),
          "",
          t.createdAt.ToString(),
          Number(t.position.x),
          Number(t.position.y),
          Number(t.position.z),
          Number(t.rotation.w),
          Number(t.rotation.x),
          Number(t.rotation.y),
          Number(t.rotation.z),
          Number(c.position.x),
          Number(c.position.y),
          Number(c.position.z),
          Number(c.rotation.w),
          Number(c.rotation.x),
          Number(c.rotation.y),
          Number(c.rotation.z),
          Number(c.scale.x),
          Number(c.scale.y),
          Number(c.scale.z),
          "",
          "",
          "",
          "",
          "",
          ""});
  }
  // Attempts follow all targets, and each names its target by id and number, so a reader can join
  // the two kinds of row.
  for (const CoilAttemptRecord& a : data.attempts) {
    line({frame,
          "tentativa",
          account,
          CsvTextCell(a.subject),
          CsvTextCell(a.targetId),
          std::to_string(a.targetNumber),
          CsvTextCell(a.id),
          a.at.ToString(),
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          "",
          Number(a.distanceMm),
          Number(a.offsetMm.x),
          Number(a.offsetMm.y),
          Number(a.offsetMm.z),
          Number(a.tiltDegrees),
          Number(a.twistDegrees)});
  }
  return csv;
}

std::string CoilExportJson(const CoilExport& data) {
  Value::Array targets;
  for (const CoilTargetRecord& t : data.targets) {
    targets.emplace_back(Value::Map{
        {"frame", kCoilTargetFrame},
        {"id", t.id},
        {"number", t.number},
        {"createdAt", t.createdAt.ToString()},
        {"positionM", VectorJson(t.position)},
        {"rotation", RotationJson(t.rotation)},
        {"headCalibration", Value::Map{{"positionM", VectorJson(t.calibration.position)},
                                       {"rotation", RotationJson(t.calibration.rotation)},
                                       {"scale", VectorJson(t.calibration.scale)}}},
    });
  }
  Value::Array attempts;
  for (const CoilAttemptRecord& a : data.attempts) {
    attempts.emplace_back(Value::Map{
        {"frame", kCoilTargetFrame},
        {"id", a.id},
        {"targetId", a.targetId},
        {"targetNumber", a.targetNumber},
        {"at", a.at.ToString()},
        {"distanceMm", AsStored(a.distanceMm)},
        {"offsetMm", VectorJson(a.offsetMm)},
        {"tiltDegrees", AsStored(a.tiltDegrees)},
        {"twistDegrees", AsStored(a.twistDegrees)},
    });
  }
  // Account and subject stand once at the top, while frame is also repeated in each entry. The
  // frameAxes text, in Portuguese, gives the axes as x right, y up and z to the front of the head,
  // with the units metres, degrees and millimetres.
  const Value document = Value::Map{
      {"account", data.email},
      {"subject", data.subject},
      {"frame", kCoilTargetFrame},
      {"frameAxes", "x direita, y cima, z frente da cabe\u00e7a; metros, graus, mil\u00edmetros"},
      {"targets", std::move(targets)},
      {"attempts", std::move(attempts)},
  };
  return ToJsonText(document) + "\n";
}

int RunCoilCommand(const std::vector<std::string>& arguments, DocumentStore& store, std::ostream& out,
                   std::ostream& err) {
  auto parsed = Parse(arguments);
  if (!parsed.Ok()) {
    err << "quarvel-admin: " << parsed.GetError().message << "\n";
    return kBadInput;
  }
  const CoilArguments& a = parsed.Value();
  // SubjectName is applied here and not in Parse, so the query, the JSON and the summary line all
  // use its result and not the raw argument.
  auto data = ReadCoilExport(store, a.email, SubjectName(a.subject));
  if (!data.Ok()) {
    err << "quarvel-admin: " << data.GetError().message << "\n";
    return kFailed;
  }
  // CSV goes first. If the JSON write then fails, the command returns kFailed but the CSV file
  // stays.
  if (!a.csv.empty()) {
    if (Status s = WriteFileAtomically(a.csv, CoilExportCsv(data.Value())); !s.Ok()) {
      err << "quarvel-admin: " << s.GetError().message << "\n";
      return kFailed;
    }
    out << "wrote " << a.csv << "\n";
  }
  if (!a.json.empty()) {
    if (Status s = WriteFileAtomically(a.json, CoilExportJson(data.Value())); !s.Ok()) {
      err << "quarvel-admin: " << s.GetError().message << "\n";
      return kFailed;
    }
    out << "wrote " << a.json << "\n";
  }
  out << data.Value().targets.size() << " targets, " << data.Value().attempts.size() << " attempts of \""
      << data.Value().subject << "\" under " << data.Value().email << "\n";
  return kOk;
}

}  // namespace quarvel::admintool
