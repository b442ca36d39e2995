/*
 * Runs one command of the admin tool per call, on accounts, stored records, storage objects and a
 * few local files. `Run` makes a `Session`, whose `Main` sorts out the options, checks the
 * command's form, loads the settings and hands over to `Dispatch`. Commands check their own values
 * first and then call `Open`, which fills the shared `services_` on first use; `Admin`, `Record`
 * and `FindRecord` need it filled. Results go to the output stream and problems to the error
 * stream, and the return value tells a bad command line from a command that failed.
 */
#include "admintool/AdminCommands.h"

#include "admintool/CoilExport.h"
#include "admintool/UsageCommand.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <sstream>

#include "platform/ar/TargetPictures.h"
#include "platform/assets/ObjModel.h"
#include "platform/assets/ObjReader.h"
#include "platform/backend/ValueJson.h"
#include "platform/backend/factory/BackendFactory.h"
#include "platform/core/DataFolder.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Strings.h"
#include "platform/core/Terminal.h"
#include "records/DemoSeed.h"
#include "records/SessionBackend.h"
#include "records/UserUtils.h"

namespace quarvel::admintool {

namespace {

// The help text is in two parts because the line between them lists the module keys, which are
// known only at run time.
const char* const kUsageHead =
    "usage: quarvel-admin [--config FILE] [--data FOLDER] COMMAND\n"
    "  seed                                   create the demo data that is missing\n"
    "  users list\n"
    "  users create EMAIL --client CLIENT --role ROLE [--name NAME] [--modules KEY=on|off,...]\n"
    "                                         (the password is read from the first line of stdin)\n"
    "  users set-role EMAIL ROLE              ROLE: 0|Admin, 1|Client_Admin, 2|Client_User\n";
const char* const kUsageTail =
    "  users delete EMAIL                     the account and its record\n"
    "  records get PATH                       e.g. user_sheets/ana@clinicavitta.example\n"
    "  records set PATH JSON                  replaces the document with the JSON object\n"
    "  storage put LOCAL_FILE OBJECT_PATH\n"
    "  storage ls [PREFIX]\n"
    "  obj-stats FILE...                      counts, bounds and import time of OBJ models\n"
    "  calibration-sheet OUT_FOLDER           the camera calibration sheet to print at true scale\n"
    "                                         (calibration-sheet.pdf, and .png at 300 dpi)\n";

// The module keys come from the catalogue.
std::string ModuleKeys();

std::string UsageText() {
  return std::string(kUsageHead) + "  users set-modules EMAIL KEY=on|off ... KEY: " + ModuleKeys() + "\n" + kUsageTail +
         UsageCommandHelp() + CoilCommandHelp();
}

// Takes whitespace out everywhere, not just at the ends: "a b " becomes "ab".
std::string WithoutWhitespace(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') out += c;
  }
  return out;
}

// Accepts exactly these spellings, case included, so "admin" or " 1" gives nothing and the caller
// reports the role as unknown.
std::optional<int> ParseRole(const std::string& text) {
  const std::map<std::string, int> kRoles = {{"0", 0},          {"1", 1}, {"2", 2}, {"Admin", 0}, {"Client_Admin", 1},
                                             {"Client_User", 2}};
  auto it = kRoles.find(text);
  if (it == kRoles.end()) return std::nullopt;
  return it->second;
}

std::string ModuleKeys() {
  std::string keys;
  for (const auto& entry : UserUtils::GetModuleNameDictionary()) keys += (keys.empty() ? "" : ", ") + entry.first;
  return keys;
}

// "KEY=on" / "KEY=off" (also true/false) for a module key of the catalogue; else `problem` names
// what is wrong with it: the form, the key or the state.
std::optional<std::pair<std::string, bool>> ParseModule(const std::string& text, std::string& problem) {
  // The first "=" splits the text, so "KEY=on=x" has the state "on=x" and is refused further down.
  const auto eq = text.find('=');
  if (eq == std::string::npos) {
    problem = "bad module \"" + text + "\" (use KEY=on or KEY=off)";
    return std::nullopt;
  }
  const std::string key = text.substr(0, eq);
  const std::string state = text.substr(eq + 1);
  if (!UserUtils::GetModuleNameDictionary().ContainsKey(key)) {
    problem = "unknown module key " + key + "; keys: " + ModuleKeys();
    return std::nullopt;
  }
  if (state == "on" || state == "true") return std::make_pair(key, true);
  if (state == "off" || state == "false") return std::make_pair(key, false);
  problem = "module " + key + ": \"" + state + "\" is neither on nor off";
  return std::nullopt;
}

// Control characters (a newline forges a line of `users list`), and the invisible and direction
// characters that make one text look like another: U+00AD, U+061C, U+180E, U+200B-U+200F,
// U+202A-U+202E, U+2060-U+2064, U+2066-U+2069, U+FEFF.
bool HasControlOrInvisible(const std::string& text) {
  // Works on UTF-8 bytes. Moving on one byte at a time cannot match in the middle of a character,
  // because the lead bytes tested here do not occur as continuation bytes.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // Gives 0 past the end, so a sequence cut off at the end of the text matches nothing and no
    // byte outside it is read.
    const auto at = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
    if (byte == 0xC2 && (at(1) == 0xAD || (at(1) >= 0x80 && at(1) <= 0x9F))) return true;  // soft hyphen, C1
    if (byte == 0xD8 && at(1) == 0x9C) return true;
    if (byte == 0xE1 && at(1) == 0xA0 && at(2) == 0x8E) return true;
    // E2 80 8B to 8F are U+200B to U+200F, and E2 80 AA to AE are U+202A to U+202E.
    if (byte == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x8B && at(2) <= 0x8F) || (at(2) >= 0xAA && at(2) <= 0xAE)))
      return true;
    // E2 81 A0 to A4 are U+2060 to U+2064, and E2 81 A6 to A9 are U+2066 to U+2069; A5 between
    // them is let through.
    if (byte == 0xE2 && at(1) == 0x81 && ((at(2) >= 0xA0 && at(2) <= 0xA4) || (at(2) >= 0xA6 && at(2) <= 0xA9)))
      return true;
    if (byte == 0xEF && at(1) == 0xBB && at(2) == 0xBF) return true;
  }
  return false;
}

// A check of form only: one "@" with something on both sides, and no space, tab or slash. "a@b"
// passes; "@b", "a@" and "a@b@c" do not. A slash has to be refused because the address can become
// a document id under user_sheets, where it would split the path.
bool LooksLikeEmail(const std::string& email) {
  if (HasControlOrInvisible(email)) return false;
  const auto at = email.find('@');
  return at != std::string::npos && at > 0 && at + 1 < email.size() && email.find('@', at + 1) == std::string::npos &&
         email.find_first_of(" \t/") == std::string::npos;
}

// Holds the state of one run. The streams are kept as references, so they must outlive the
// session.
class Session {
 public:
  Session(std::istream& in, std::ostream& out, std::ostream& err) : in_(in), out_(out), err_(err) {}

  // Takes the options out of the arguments wherever they stand and leaves the command and its own
  // arguments in `rest`. The steps after that go from cheap to lasting: form of the command,
  // local-only commands, settings, data folder, and last the command itself, so a mistake is
  // reported before anything is created.
  int Main(std::vector<std::string> args, const EnvironmentLookup& env) {
    std::vector<std::string> settingsArgs;
    std::filesystem::path dataFolder;
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
      // An option given twice keeps its last value. One that ends the line without a value is not
      // taken as an option and stays in `rest`.
      if ((args[i] == "--config" || args[i] == "--data") && i + 1 < args.size()) {
        if (args[i] == "--config") {
          settingsArgs = {"--config", args[i + 1]};
        } else {
          dataFolder = args[i + 1];
        }
        ++i;
      } else if (args[i] == "--help" || args[i] == "-h") {
        // Help wins over whatever else is on the line, provided the loop reaches it, and returns
        // before the command is checked.
        out_ << UsageText();
        return kOk;
      } else {
        rest.push_back(args[i]);
      }
    }
    if (rest.empty()) return Usage("no command given");
    // Check the command line before anything is opened.
    if (Status s = CheckCommand(rest); !s.Ok()) return Usage(s.GetError().message);
    // These two work on local files alone, so they return before settings or a data folder are
    // needed.
    if (rest[0] == "obj-stats") return ObjStats(rest);
    if (rest[0] == "calibration-sheet") return CalibrationSheet(rest[1]);

    auto settings = LoadSettings(settingsArgs, ProgramFilePath("config/demo.json"), env);
    if (!settings.Ok()) return Fail(settings.GetError().message);
    settings_ = std::move(settings).Value();
    // A folder named with --data goes first; the environment is asked only when there is none.
    if (dataFolder.empty()) {
      auto chosen = UserDataFolder(env);
      if (!chosen.Ok()) return Fail(chosen.GetError().message);
      dataFolder = std::move(chosen).Value();
    }
    // Opening makes the folders and the database: each command opens only once its input is
    // checked, and one that only reads or changes needs them there already.
    if (!Writes(rest) && HasMissingFolder(dataFolder)) {
      return Fail("no data in " + dataFolder.string() + " (nothing to read or change)");
    }
    // `Open` reads this field, so it has to be set before `Dispatch`.
    dataFolder_ = dataFolder;
    return Dispatch(rest);
  }

 private:
  // Whether the backend would make a folder: the data folder, or the database's or the
  // storage's folder when the settings put them elsewhere.
  bool HasMissingFolder(const std::filesystem::path& dataFolder) const {
    const auto& local = settings_.backend.local;
    // An empty path, such as the parent of a database path that is not set, is passed over. A
    // folder that cannot be examined counts as missing, because `exists` returns false on an
    // error.
    for (const std::filesystem::path& folder : {dataFolder, std::filesystem::path(local.databasePath).parent_path(),
                                                std::filesystem::path(local.storagePath)}) {
      std::error_code error;
      if (!folder.empty() && !std::filesystem::exists(folder, error)) return true;
    }
    return false;
  }

  // The backend, opened on first use; kOk, or the failure already reported.
  int Open() {
    // A filled `documents` marks the backend as open, so further calls cost nothing.
    if (services_.documents) return kOk;
    auto opened = OpenBackend(settings_, dataFolder_, SessionBackendOptions());
    if (!opened.Ok()) return Fail(opened.GetError().message);
    // Must come before the call to `Admin` below, which reaches the app through `services_`.
    services_ = opened.Value().services;
    // On a hosted backend every command acts as the service account: the records and storage
    // calls carry its token, not a person's.
    if (settings_.backend.kind != "local") {
      auto admin = Admin();
      if (!admin.Ok()) return Fail(admin.GetError().message);
    }
    return kOk;
  }

  // The same check as the backend's document references make, before anything is opened.
  static bool IsDocumentPath(const std::string& path) {
    auto parsed = ResourcePath::Parse(path);
    return parsed.Ok() && parsed.Value().IsDocument();
  }

  // Commands that may start a data folder; the others need one that is there.
  static bool Writes(const std::vector<std::string>& a) {
    const std::string sub = a.size() > 1 ? a[1] : "";
    return a[0] == "seed" || (a[0] == "users" && sub == "create") || (a[0] == "records" && sub == "set") ||
           (a[0] == "storage" && sub == "put") || (a[0] == "usage" && sub == "generate");
  }

  // Counts include the command words themselves. The minimums are what let `Dispatch` and the
  // commands index `a[2]` and `a[3]` without looking at the size again, so a new command needs its
  // entry here as well as there.
  static Status CheckCommand(const std::vector<std::string>& a) {
    auto need = [&](std::size_t min, std::size_t max) -> Status {
      if (a.size() < min || a.size() > max) return Error(errc::kInvalidArgument, "wrong number of arguments");
      return OkStatus();
    };
    const std::string& c = a[0];
    const std::string sub = a.size() > 1 ? a[1] : "";
    if (c == "seed") return need(1, 1);
    if (c == "obj-stats") return need(2, std::numeric_limits<std::size_t>::max());
    if (c == "calibration-sheet") return need(2, 2);
    if (c == "users" && sub == "list") return need(2, 2);
    // At least the two command words and the e-mail; at most those 3 plus four options with a
    // value each, 3 + 8 = 11.
    if (c == "users" && sub == "create") return need(3, 11);
    if (c == "users" && sub == "set-role") return need(4, 4);
    if (c == "users" && sub == "set-modules") return need(4, 4 + UserUtils::GetModuleNameDictionary().Count());
    if (c == "users" && sub == "delete") return need(3, 3);
    if (c == "records" && sub == "get") return need(3, 3);
    if (c == "records" && sub == "set") return need(4, 4);
    if (c == "storage" && sub == "put") return need(4, 4);
    if (c == "storage" && sub == "ls") return need(2, 3);
    // The usage and coil commands check their own arguments and get them without the leading
    // command word, just as they do when they run.
    if (c == "usage") return CheckUsageArguments({a.begin() + 1, a.end()});
    if (c == "coil") return CheckCoilArguments({a.begin() + 1, a.end()});
    return Error(errc::kInvalidArgument, "unknown command \"" + c + (sub.empty() ? "" : " " + sub) + "\"");
  }

  // Relies on `CheckCommand` having passed: the later tests look mostly at the second word alone,
  // and what is left at the end can only be "storage ls". The usage and coil commands must stay
  // above those tests, or a second word they share with another command would be sent to the wrong
  // place.
  int Dispatch(const std::vector<std::string>& a) {
    const std::string& c = a[0];
    const std::string sub = a.size() > 1 ? a[1] : "";
    if (c == "seed") return Seed();
    if (c == "usage") {
      if (int opened = Open(); opened != kOk) return opened;
      return RunUsageCommand({a.begin() + 1, a.end()}, *services_.documents, out_, err_);
    }
    if (c == "coil") {
      if (int opened = Open(); opened != kOk) return opened;
      return RunCoilCommand({a.begin() + 1, a.end()}, *services_.documents, out_, err_);
    }
    if (sub == "list") return UsersList();
    if (sub == "create") return UsersCreate(a);
    if (sub == "set-role") return UsersSetRole(a[2], a[3]);
    if (sub == "set-modules") return UsersSetModules(a);
    if (sub == "delete") return UsersDelete(a[2]);
    if (sub == "get") return RecordsGet(a[2]);
    if (c == "records" && sub == "set") return RecordsSet(a[2], a[3]);
    if (sub == "put") return StoragePut(a[2], a[3]);
    return StorageList(a.size() > 2 ? a[2] : "");
  }

  int CalibrationSheet(const std::filesystem::path& folder) {
    // With an error code the call does not throw; the status of the write below decides whether
    // the command succeeded.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (Status written = WriteCalibrationSheet(folder); !written) return Fail(written.GetError().message);
    out_ << "wrote " << (folder / "calibration-sheet.pdf").string() << " and calibration-sheet.png (300 dpi)\n";
    return kOk;
  }

  // Per file and per object or group: positions, texture coordinates, normals, faces and
  // triangles, the bounding box, and the import time; or the error with its line.
  int ObjStats(const std::vector<std::string>& a) {
    int result = kOk;
    // Starts at 1 to skip the command word. A file that fails turns the result to `kFailed`, but
    // the files after it are still read.
    for (std::size_t i = 1; i < a.size(); ++i) {
      // The counts below take memory of their own: running out of it is an error of this file.
      try {
        if (!ObjFileStats(a[i])) result = kFailed;
      } catch (const std::bad_alloc&) {
        err_ << a[i] << ": not enough memory for the model\n";
        result = kFailed;
      }
    }
    return result;
  }

  // One file's counts on the output, or its error on the error output (false).
  bool ObjFileStats(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    Result<ObjData> read = ReadObjFile(path);
    // An error from reading is carried into `meshes`, so the one check below covers both steps,
    // and past it `read` is known to hold a value.
    Result<std::vector<ObjSubMesh>> meshes =
        read.Ok() ? BuildObjMeshes(read.Value()) : Result<std::vector<ObjSubMesh>>(read.GetError());
    // The time covers reading the file and building the meshes, not the counting that follows.
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!meshes.Ok()) {
      err_ << path << ": " << meshes.GetError().message << "\n";
      return false;
    }
    const ObjData& data = read.Value();
    std::size_t triangles = 0;
    for (const ObjSubMesh& mesh : meshes.Value()) triangles += mesh.indices.size() / 3;
    out_ << path << ": " << data.positionCount() << " positions, " << data.texcoordCount() << " texture coordinates, "
         << data.normalCount() << " normals, " << data.faceCount() << " faces, " << triangles << " triangles, read in "
         << ms << " ms\n";
    // Running totals that give each face's first corner, with one extra entry for the end. Face
    // sizes 3, 4, 3 give 0, 3, 7, 10, so a group of two faces starting at face 1 owns corners 3 to
    // 9.
    std::vector<std::size_t> faceStart(data.faceSizes.size() + 1, 0);
    for (std::size_t f = 0; f < data.faceSizes.size(); ++f) faceStart[f + 1] = faceStart[f] + data.faceSizes[f];
    for (std::size_t g = 0; g < data.groups.size(); ++g) {
      const ObjGroup& group = data.groups[g];
      // Sets of indices, so a position shared by several faces of the group counts once.
      std::set<std::int32_t> positions, texcoords, normals;
      float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
      bool any = false;
      for (std::size_t c = faceStart[group.firstFace]; c < faceStart[group.firstFace + group.faceCount]; ++c) {
        const ObjCorner& corner = data.corners[c];
        positions.insert(corner.position);
        // A negative index means the corner has no texture coordinate; the same holds for normals
        // below.
        if (corner.texcoord >= 0) texcoords.insert(corner.texcoord);
        if (corner.normal >= 0) normals.insert(corner.normal);
        for (int k = 0; k < 3; ++k) {
          const float v = data.positions[static_cast<std::size_t>(corner.position) * 3 + static_cast<std::size_t>(k)];
          // The first corner sets the box outright. Starting from the zeros would pull it to the
          // origin: x values 5 and 7 would give 0 to 7 instead of 5 to 7. A group without faces
          // keeps the zeros.
          low[k] = any ? std::min(low[k], v) : v;
          high[k] = any ? std::max(high[k], v) : v;
        }
        any = true;
      }
      // Every face of n corners makes n - 2 triangles, whichever mesh it went into.
      std::size_t groupTriangles = 0;
      for (std::size_t f = group.firstFace; f < group.firstFace + group.faceCount; ++f) {
        groupTriangles += data.faceSizes[f] - 2;
      }
      out_ << "  " << (group.name.empty() ? "(no name)" : group.name) << ": " << positions.size() << " positions, "
           << texcoords.size() << " texture coordinates, " << normals.size() << " normals, " << group.faceCount
           << " faces, " << groupTriangles << " triangles, box (" << low[0] << ", " << low[1] << ", " << low[2]
           << ") to (" << high[0] << ", " << high[1] << ", " << high[2] << ")\n";
    }
    return true;
  }

  // One line naming the problem and where the whole help is; the help itself would bury it.
  int Usage(const std::string& message) {
    err_ << "quarvel-admin: " << message << "; run quarvel-admin --help\n";
    return kUsage;
  }
  // For a value that is wrong in a command of the right form: the same exit code as `Usage`,
  // without the pointer to the help.
  int Bad(const std::string& message) {
    err_ << "quarvel-admin: " << message << "\n";
    return kUsage;
  }
  // For a well-formed command that could not be carried out, with its own exit code so that
  // scripts can tell the two apart.
  int Fail(const std::string& message) {
    err_ << "quarvel-admin: " << message << "\n";
    return kFailed;
  }

  // Needs `Open` first, since it goes through `services_.app`. An admin the app already has is
  // used as it is, and the service account file is read only when there is none.
  Result<std::shared_ptr<AdminAuth>> Admin() {
    if (auto existing = services_.app->DefaultAdminAuth()) return existing;
    auto credential = ServiceAccountCredential::ReadFile(settings_.serviceAccountPath);
    if (!credential.Ok()) return credential.GetError();
    return services_.app->CreateAdminAuth(credential.Value());
  }

  DocumentReference Record(const std::string& id) {
    return services_.documents->Collection("user_sheets").Document(id);
  }

  // The stored record of `email`: under its record id, else (a record filed before ids were
  // normalised) under the e-mail as typed. None when neither exists.
  Result<std::optional<DocumentReference>> FindRecord(const std::string& email) {
    // The normalised id is tried first, so it wins when both records exist.
    for (const std::string& id : {UserUtils::RecordId(email), email}) {
      auto read = WaitForResult(Record(id).Get(), "read user_sheets/" + id);
      // A failed read ends the search with its error. Passing it off as "no record" would let
      // `UsersCreate` go on although the e-mail may have one.
      if (!read.Ok()) return read.GetError();
      if (read.Value().Exists()) return std::optional<DocumentReference>(Record(id));
    }
    return std::optional<DocumentReference>();
  }

  int Seed() {
    if (int opened = Open(); opened != kOk) return opened;
    auto report = SeedDemoData(services_, settings_, "quarvel-admin");
    if (!report.Ok()) return Fail(report.GetError().message);
    for (const auto& line : report.Value().created) out_ << "created " << line << "\n";
    if (report.Value().created.empty()) out_ << "nothing to do: the demo data is present\n";
    return kOk;
  }

  int UsersList() {
    if (int opened = Open(); opened != kOk) return opened;
    auto admin = Admin();
    if (!admin.Ok()) return Fail(admin.GetError().message);
    auto users = WaitForResult(admin.Value()->ListUsers(), "list accounts");
    if (!users.Ok()) return Fail(users.GetError().message);
    auto records = WaitForResult(services_.documents->Collection("user_sheets").Get(), "list records");
    if (!records.Ok()) return Fail(records.GetError().message);
    std::map<std::string, const DocumentSnapshot*> byEmail;
    // The map points into `records`, which has to stay alive and unchanged until the last line is
    // printed.
    for (const auto& doc : records.Value()) byEmail[doc.Id()] = &doc;
    auto describe = [](const DocumentSnapshot& doc) {
      std::string client = doc.GetString("info.client").value_or("-");
      auto role = doc.GetNumber("info.role");
      // The role is read as a number and cast to an integer so that it prints as "1" without
      // decimals; a missing one shows as "-".
      std::string line = "client=" + client + " role=" + (role ? std::to_string(static_cast<long long>(*role)) : "-");
      line += " modules=" + (doc.GetMap("modules") ? ToJsonText(Value(*doc.GetMap("modules")), -1) : std::string("{}"));
      return line;
    };
    for (const auto& user : users.Value()) {
      out_ << (user.isAnonymous ? "(anonymous)" : user.email) << "  uid=" << user.uid;
      if (!user.displayName.empty()) out_ << "  name=\"" << user.displayName << "\"";
      auto it = byEmail.find(user.email);
      if (it != byEmail.end()) {
        out_ << "  " << describe(*it->second);
        // Matched records leave the map, so what remains after the loop are the records that have
        // no account.
        byEmail.erase(it);
      } else if (!user.isAnonymous) {
        out_ << "  (no record)";
      }
      out_ << "\n";
    }
    for (const auto& [email, doc] : byEmail) out_ << email << "  (no account)  " << describe(*doc) << "\n";
    return kOk;
  }

  // Everything typed is checked, the password included, before the backend is opened. The account
  // is then created ahead of its record, and is removed again if the record cannot be written.
  int UsersCreate(const std::vector<std::string>& a) {
    const std::string email = Trim(a[2]);
    std::string client;
    std::string name;
    std::optional<int> role;
    FieldMap modules;
    // A new user starts with all modules of the catalogue on; --modules changes just the ones it
    // names.
    for (const auto& entry : UserUtils::GetModuleNameDictionary()) modules.emplace(entry.first, true);
    for (std::size_t i = 3; i < a.size(); i += 2) {
      if (i + 1 >= a.size()) return Bad("\"" + a[i] + "\" needs a value");
      const std::string& option = a[i];
      const std::string& value = a[i + 1];
      if (option == "--client") {
        client = WithoutWhitespace(value);
      } else if (option == "--name") {
        if (HasControlOrInvisible(value)) return Bad("--name may not hold control or invisible characters");
        name = value;
      } else if (option == "--role") {
        role = ParseRole(value);
        if (!role) return Bad("unknown role \"" + value + "\"");
      } else if (option == "--modules") {
        std::stringstream list(value);
        // "A=on,B=off" gives two items. An empty item between two commas has no "=" and is
        // refused, while a comma at the very end adds no item.
        for (std::string item; std::getline(list, item, ',');) {
          std::string problem;
          auto module = ParseModule(item, problem);
          if (!module) return Bad(problem);
          // The key is in the map already from the defaults, so a plain `emplace` would leave it
          // on.
          modules.insert_or_assign(module->first, module->second);
        }
      } else {
        return Bad("unknown option \"" + option + "\"");
      }
    }
    // Checked after the loop because the options may come in any order.
    if (!LooksLikeEmail(email)) return Bad("\"" + email + "\" is not an e-mail address");
    if (client.empty()) return Bad("--client is required");
    if (!role) return Bad("--role is required");
    std::string password;
    // The prompt is for the real standard input on a terminal. Any other stream, or a pipe, is
    // read as a plain line, so scripts can supply the password.
    if (&in_ == &std::cin && terminal::StandardInputIsTerminal()) {
      // A person at the terminal: asked for it, and it is not shown as it is typed.
      std::optional<std::string> typed = terminal::ReadLineWithoutEcho("password for " + email + ": ");
      if (!typed) return Bad("no password was typed");
      password = std::move(*typed);
    } else {
      std::getline(in_, password);
      // A line that ends in CR LF would otherwise leave the CR as part of the password.
      if (!password.empty() && password.back() == '\r') password.pop_back();
    }
    if (password.size() < 6) return Bad("the password (first line of stdin) must have at least 6 characters");

    if (int opened = Open(); opened != kOk) return opened;
    auto admin = Admin();
    if (!admin.Ok()) return Fail(admin.GetError().message);
    // Looked up before the account is created, so an existing record stops the command while there
    // is nothing to take back.
    auto existing = FindRecord(email);
    if (!existing.Ok()) return Fail(existing.GetError().message);
    if (existing.Value()) return Fail(existing.Value()->Path() + " exists already; nothing was written");
    auto account = WaitForResult(admin.Value()->CreateUser({email, password, name}), "create the account");
    if (!account.Ok()) return Fail(account.GetError().message + "; nothing was written");
    FieldMap record = {{"info", Value{{"client", client}, {"role", *role}}}, {"modules", modules}};
    // New records go under the normalised id, the one `FindRecord` tries first.
    const std::string id = UserUtils::RecordId(email);
    auto written = WaitForResult(Record(id).Set(std::move(record)), "write user_sheets/" + id);
    if (!written.Ok()) {
      // Take the account back, so a failed create leaves nothing half-made.
      auto undone = WaitForResult(admin.Value()->DeleteUser(account.Value().uid), "remove the new account");
      return Fail(written.GetError().message +
                  (undone.Ok() ? "; the new account was removed again" : "; " + undone.GetError().message));
    }
    out_ << "created " << account.Value().email << " uid=" << account.Value().uid << "\n";
    return kOk;
  }

  // Changes an existing record and does not create one: without a record the command fails.
  int UpdateRecord(const std::string& email, FieldUpdates updates) {
    if (int opened = Open(); opened != kOk) return opened;
    auto existing = FindRecord(email);
    if (!existing.Ok()) return Fail(existing.GetError().message);
    if (!existing.Value()) return Fail("no record user_sheets/" + UserUtils::RecordId(email));
    // The reference is the one that was found, so a record filed under the e-mail as typed is
    // updated where it is.
    const DocumentReference record = *existing.Value();
    auto updated = WaitForResult(record.Update(std::move(updates)), "update " + record.Path());
    if (!updated.Ok()) return Fail(updated.GetError().message);
    out_ << "updated " << record.Path() << "\n";
    return kOk;
  }

  int UsersSetRole(const std::string& email, const std::string& roleText) {
    auto role = ParseRole(roleText);
    if (!role) return Bad("unknown role \"" + roleText + "\"");
    // The dotted path reaches the role inside the info map, so the update names that one field and
    // not the whole map.
    return UpdateRecord(Trim(email), {{"info.role", *role}});
  }

  int UsersSetModules(const std::vector<std::string>& a) {
    FieldUpdates updates;
    // All items are parsed before the single update, so one bad item leaves the record untouched.
    for (std::size_t i = 3; i < a.size(); ++i) {
      std::string problem;
      auto module = ParseModule(a[i], problem);
      if (!module) return Bad(problem);
      // The path is built from separate parts, which keeps a module key one part even if it holds
      // a dot.
      updates.emplace_back(FieldPath(std::vector<std::string>{"modules", module->first}), module->second);
    }
    return UpdateRecord(Trim(a[2]), std::move(updates));
  }

  // Finds the account and the record before deleting either, and goes on when just one of them
  // exists. A run that stopped after the account was gone can therefore be repeated to remove the
  // record.
  int UsersDelete(const std::string& rawEmail) {
    const std::string email = Trim(rawEmail);
    if (!LooksLikeEmail(email)) return Bad("\"" + email + "\" is not an e-mail address");
    if (int opened = Open(); opened != kOk) return opened;
    auto admin = Admin();
    if (!admin.Ok()) return Fail(admin.GetError().message);
    auto account = admin.Value()->GetUserByEmail(email);
    account.Wait();
    // "User not found" is an expected answer here and is told apart by its error code; any other
    // failure ends the command before something is deleted.
    const bool noAccount = account.IsFaulted() && account.GetError().code == static_cast<int>(AuthError::UserNotFound);
    if (!account.IsCompletedSuccessfully() && !noAccount) {
      // A cancelled task is not faulted, so there is no error message to take from it.
      return Fail("look up the account: " + (account.IsFaulted() ? account.GetError().message : "cancelled"));
    }
    auto record = FindRecord(email);
    if (!record.Ok()) return Fail(record.GetError().message);
    if (noAccount && !record.Value()) return Fail("no account and no record for " + email);
    if (!noAccount) {
      auto deleted = WaitForResult(admin.Value()->DeleteUser(account.Result().uid), "delete the account");
      if (!deleted.Ok()) return Fail(deleted.GetError().message);
      out_ << "deleted account " << account.Result().email << "\n";
    }
    if (record.Value()) {
      const DocumentReference stored = *record.Value();
      auto deleted = WaitForResult(stored.Delete(), "delete " + stored.Path());
      if (!deleted.Ok()) return Fail(deleted.GetError().message);
      out_ << "deleted record " << stored.Path() << "\n";
    }
    return kOk;
  }

  int RecordsGet(const std::string& path) {
    // Tested before `Open`, so a mistyped path is reported without opening the backend.
    if (!IsDocumentPath(path)) return Bad("\"" + path + "\" is not a document path");
    if (int opened = Open(); opened != kOk) return opened;
    auto reference = services_.documents->Document(path);
    if (!reference.IsValid()) return Bad("\"" + path + "\" is not a document path");
    auto snapshot = WaitForResult(reference.Get(), "read " + path);
    if (!snapshot.Ok()) return Fail(snapshot.GetError().message);
    // A document that does not exist still gives a successful read, so its absence has to be asked
    // for.
    if (!snapshot.Value().Exists()) return Fail("no document " + path);
    out_ << ToJsonText(Value(snapshot.Value().GetData())) << "\n";
    return kOk;
  }

  int RecordsSet(const std::string& path, const std::string& jsonText) {
    if (!IsDocumentPath(path)) return Bad("\"" + path + "\" is not a document path");
    // Parsed before `Open`: this command may start a data folder, and bad JSON should not leave an
    // empty one behind.
    auto fields = FieldsFromJsonText(jsonText);
    if (!fields.Ok()) return Bad(fields.GetError().message);
    if (int opened = Open(); opened != kOk) return opened;
    auto reference = services_.documents->Document(path);
    if (!reference.IsValid()) return Bad("\"" + path + "\" is not a document path");
    auto written = WaitForResult(reference.Set(fields.Value()), "write " + path);
    if (!written.Ok()) return Fail(written.GetError().message);
    out_ << "wrote " << path << "\n";
    return kOk;
  }

  int StoragePut(const std::string& localFile, const std::string& objectPath) {
    std::error_code ec;
    // Checked ahead of `Open` for the same reason: a wrong file name must not start a data folder.
    if (!std::filesystem::is_regular_file(localFile, ec)) return Bad("no file \"" + localFile + "\"");
    if (int opened = Open(); opened != kOk) return opened;
    auto reference = services_.storage->Reference(objectPath);
    // An empty path is the root of the storage, which cannot hold a file. `StorageList` accepts
    // it, because there it means listing from the top.
    if (!reference.IsValid() || reference.FullPath().empty())
      return Bad("\"" + objectPath + "\" is not a storage path");
    auto put = WaitForResult(reference.PutFile(localFile), "upload " + reference.ToString());
    if (!put.Ok()) return Fail(put.GetError().message);
    out_ << "uploaded " << reference.ToString() << "\n";
    return kOk;
  }

  int StorageList(const std::string& prefix) {
    if (int opened = Open(); opened != kOk) return opened;
    auto reference = services_.storage->Reference(prefix);
    if (!reference.IsValid()) return Bad("\"" + prefix + "\" is not a storage path");
    auto listed = WaitForResult(reference.ListAll(), "list " + reference.ToString());
    if (!listed.Ok()) return Fail(listed.GetError().message);
    for (const auto& path : listed.Value()) out_ << "gs://" << services_.storage->Bucket() << "/" << path << "\n";
    return kOk;
  }

  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  // Filled by `Main` before `Dispatch`; `Open`, `Admin` and `Seed` read it.
  Settings settings_;
  std::filesystem::path dataFolder_;
  // Empty until `Open` succeeds in opening the backend, so a command must call that before it
  // touches a member.
  Backend services_;
};

}  // namespace

// Each call gets a new session, so no settings or open backend carry over from one run to the
// next.
int Run(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err,
        const EnvironmentLookup& environment) {
  Session session(in, out, err);
  return session.Main(arguments, environment);
}

}  // namespace quarvel::admintool
