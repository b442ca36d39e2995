/*
 * Turns a JSON settings file and a few environment variables into one checked Settings value. Each
 * JSON object has a table of key names and pointers into a Settings under construction; a
 * recursive reader walks the JSON against these tables and writes through the pointers, and a
 * second pass then checks ranges, choices and rules that span fields. A load chooses the path,
 * reads the file up to a size bound, parses and checks it, applies the overrides and registers the
 * secrets with the log last. The first problem ends the load with an error, so a caller does not
 * see a half-filled Settings.
 */
#include "platform/core/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

#include "platform/core/JsonText.h"
#include "platform/core/Log.h"
#include "platform/core/SafeFiles.h"

namespace quarvel {

namespace {

using Json = nlohmann::json;

// A type of its own because a path and plain text are both stored in a std::string: without the
// wrapper the variant could not tell which strings have to be resolved.
struct PathText {
  std::string* text;  // a path, resolved against the settings file's folder
};
// Declared ahead because the types form a loop: a Section holds Fields, a Field holds a Target,
// and a Target may point to a nested Section.
struct Section;
using Target = std::variant<std::string*, int*, bool*, double*, PathText, const Section*>;
struct Field {
  const char* key;
  Target target;
};
struct Section {
  std::vector<Field> fields;
};

// `what` continues the sentence after the quoted key, so "smtp.port" with "is not a port" reads:
// setting "smtp.port" is not a port.
Error SettingError(const std::string& key, const std::string& what) {
  return Error(errc::kInvalidArgument, "setting \"" + key + "\" " + what);
}

// Copies the values of one JSON object to the targets its section lists, and calls itself for
// nested objects. A key the JSON leaves out is not touched, so the default already in the target
// stays. Values are written as they are met, so after an error some targets have changed and the
// whole Settings has to be dropped, as ParseSettings does. `prefix` is the dotted name of the
// object, empty at the root: "width" inside "ar" is reported as "ar.width".
Status Read(const Json& object, const Section& section, const std::string& prefix,
            const std::filesystem::path& baseFolder) {
  if (!object.is_object()) return SettingError(prefix.empty() ? "(root)" : prefix, "must be an object");
  // nlohmann::json keeps object keys sorted, so with several mistakes the one reported is the
  // first by key, not the first in the file.
  for (const auto& [key, value] : object.items()) {
    const std::string name = prefix.empty() ? key : prefix + "." + key;
    const Field* field = nullptr;
    for (const auto& f : section.fields) {
      if (key == f.key) field = &f;
    }
    // Refusing the key shows up a misspelt name, which would otherwise leave the default in force
    // without a word.
    if (field == nullptr) return Error(errc::kInvalidArgument, "unknown setting \"" + name + "\"");
    if (auto* text = std::get_if<std::string*>(&field->target)) {
      if (!value.is_string()) return SettingError(name, "must be text");
      **text = value.get<std::string>();
    } else if (auto* path = std::get_if<PathText>(&field->target)) {
      if (!value.is_string()) return SettingError(name, "must be text (a path)");
      std::filesystem::path p = value.get<std::string>();
      // With the base folder "/etc/app", "data/../x.db" becomes "/etc/app/x.db". An empty path
      // must stay empty, since it stands for "not set" in several settings; joining it would turn
      // it into the base folder. If the base folder is itself empty, the path stays relative to
      // the working folder.
      if (!p.empty() && p.is_relative()) p = baseFolder / p;
      *path->text = p.lexically_normal().string();
    } else if (auto* number = std::get_if<int*>(&field->target)) {
      // The test is on the JSON type, not the value: 30.0 is a floating-point number to the
      // library and is refused, as is true for an int setting.
      if (!value.is_number_integer()) return SettingError(name, "must be an integer");
      const auto wide = value.get<std::int64_t>();
      // Narrowing to int would otherwise change a value such as 3000000000.
      if (wide < INT32_MIN || wide > INT32_MAX) return SettingError(name, "is out of range");
      **number = static_cast<int>(wide);
    } else if (auto* flag = std::get_if<bool*>(&field->target)) {
      if (!value.is_boolean()) return SettingError(name, "must be true or false");
      **flag = value.get<bool>();
    } else if (auto* real = std::get_if<double*>(&field->target)) {
      // Integers count as numbers here, so a length may be written 600 as well as 600.0. Infinity
      // and NaN are kept out because NaN would slip through checks such as `x <= 0.0` in Validate.
      if (!value.is_number() || !std::isfinite(value.get<double>())) return SettingError(name, "must be a number");
      **real = value.get<double>();
    } else if (auto* inner = std::get_if<const Section*>(&field->target)) {
      // The depth of this recursion is bounded by the tables, not by the input, as a key without a
      // table row has already been refused.
      if (Status s = Read(value, **inner, name, baseFolder); !s.Ok()) return s;
    }
  }
  return OkStatus();
}

// Runs once everything is read, so a rule may compare fields from different sections whatever
// their order in the file. Fields the file left out are checked with their defaults, so a changed
// default has to satisfy these rules too. The first rule broken is the one reported.
Status Validate(const Settings& settings) {
  if (settings.backend.kind != "local" && settings.backend.kind != "firebase") {
    return SettingError("backend.kind", "must be \"local\" or \"firebase\"");
  }
  if (settings.kiosk.role < 0 || settings.kiosk.role > 2) return SettingError("kiosk.role", "must be 0, 1 or 2");
  const Settings::Ar& ar = settings.ar;
  // The names appear again in the message below; a new source has to go into both.
  const std::string sources[] = {"auto", "webcam", "video", "images", "generated", "replay", "session", "none"};
  if (std::find(std::begin(sources), std::end(sources), ar.source) == std::end(sources)) {
    return SettingError("ar.source", "must be auto, webcam, video, images, generated, replay, session or none");
  }
  // Camera and target tracking play the same recorded folder, so either of them choosing "session"
  // makes it required.
  if ((ar.source == "session" || settings.targets.source == "session") && ar.session.empty()) {
    return SettingError("ar.session", "must name the recorded session folder to play");
  }
  if (ar.recordWidth < 16 || ar.recordWidth > 8192) return SettingError("ar.recordWidth", "must be 16 to 8192 pixels");
  if (ar.recordFormat != "jpg" && ar.recordFormat != "png")
    return SettingError("ar.recordFormat", "must be jpg or png");
  if (ar.recordMegabytes < 1) return SettingError("ar.recordMegabytes", "must be 1 or more");
  // One message serves both sizes, so a bad height is also reported under "ar.width", with the
  // text going on to name ar.height.
  if (ar.width <= 0 || ar.height <= 0 || ar.width > 8192 || ar.height > 8192) {
    return SettingError("ar.width", "and ar.height must be sizes in pixels");
  }
  // The angle is checked even when a focal length is given. Its limits are open because a pinhole
  // camera's focal length is half the image height over the tangent of half the angle: 480 pixels
  // and 50 degrees give about 515 pixels, while 0 degrees gives no finite length and 180 gives
  // zero.
  if (ar.focalLength < 0.0 || ar.fieldOfView <= 0.0 || ar.fieldOfView >= 180.0) {
    return SettingError("ar.fieldOfView", "must be between 0 and 180 degrees, with a focal length of 0 or more");
  }
  if (ar.detectEveryFrames < 1) return SettingError("ar.detectEveryFrames", "must be 1 or more");
  // A beta of 0 is allowed: in a One-Euro filter it keeps the cut-off at its minimum whatever the
  // speed.
  if (ar.smoothingMinCutoff <= 0.0 || ar.smoothingDerivativeCutoff <= 0.0 || ar.smoothingBeta < 0.0) {
    return SettingError("ar.smoothingMinCutoff", "and the other smoothing cut-offs must be positive");
  }
  if (settings.smtp.port <= 0 || settings.smtp.port > 65535) return SettingError("smtp.port", "is not a port");
  // 0 needs its own test because it lies between the two accepted cases, -1 and 1 to 1000.
  if (settings.display.targetFrameRate < -1 || settings.display.targetFrameRate == 0 ||
      settings.display.targetFrameRate > 1000) {
    return SettingError("display.targetFrameRate", "must be -1 (the platform default) or 1 to 1000 frames a second");
  }
  const Settings::Firebase& firebase = settings.backend.firebase;
  if (firebase.timeoutMilliseconds <= 0)
    return SettingError("backend.firebase.timeoutMilliseconds", "must be positive");
  // The first try counts, so 1 means that a call is not repeated.
  if (firebase.maxAttempts < 1 || firebase.maxAttempts > 10) {
    return SettingError("backend.firebase.maxAttempts", "must be between 1 and 10");
  }
  if (firebase.backoffMilliseconds < 0)
    return SettingError("backend.firebase.backoffMilliseconds", "must not be negative");
  // The backend makes its folders inside these: never at the top of the filesystem.
  for (const auto& [key, path] : {std::pair{"backend.local.storagePath", &settings.backend.local.storagePath},
                                  std::pair{"backend.local.databasePath", &settings.backend.local.databasePath}}) {
    // "/" has an empty relative part, "/data" has "data". This relies on Read having normalised
    // the path: "/data/.." arrives here as "/", but unnormalised its relative part would be
    // "data/.." and pass. An empty path is let through, as it selects the default place.
    if (!path->empty() && std::filesystem::path(*path).relative_path().empty()) {
      return SettingError(key, "must name a folder of its own, not the filesystem root \"" + *path + "\"");
    }
  }
  if (settings.targets.source != "auto" && settings.targets.source != "replay" && settings.targets.source != "opencv" &&
      settings.targets.source != "session") {
    return SettingError("targets.source", "must be \"auto\", \"replay\", \"opencv\" or \"session\"");
  }
  if (settings.targets.markerLength <= 0.0) return SettingError("targets.markerLength", "must be above 0");
  // Written as a negated >= so that NaN, for which that comparison is false, would be refused too;
  // `< 0.0` would let it pass.
  if (!(settings.ar.holdAboveErrorPercent >= 0.0)) {
    return SettingError("ar.holdAboveErrorPercent", "must be 0 (never hold) or a percentage above it");
  }
  if (!(settings.targets.holdAboveErrorPixels >= 0.0)) {
    return SettingError("targets.holdAboveErrorPixels", "must be 0 (never hold) or a number of pixels above it");
  }
  for (const auto* board : {&settings.targets.multiBoard, &settings.targets.modelBoard}) {
    // Both boards share the checks; comparing addresses tells which of them is at hand, for the
    // message.
    const std::string key = board == &settings.targets.multiBoard ? "targets.multiBoard" : "targets.modelBoard";
    if (board->markersX < 1 || board->markersY < 1 || board->markerLength <= 0.0 || board->markerSeparation < 0.0 ||
        board->firstMarker < 0) {
      return SettingError(key, "needs at least one marker of a length above 0");
    }
    // No marker dictionary holds more than 1024 markers, so no board numbers beyond them; the
    // count is taken in 64 bits, as the sides alone may be anything an int holds.
    const std::int64_t lastMarker =
        std::int64_t{board->firstMarker} + std::int64_t{board->markersX} * board->markersY - 1;
    // lastMarker is the highest number used, not a count: 4 by 3 markers from 10 end at 10 + 12 -
    // 1 = 21. A full 32 by 32 board from 0 ends at 1023 and just fits; from 1 it ends at 1024 and
    // is refused.
    if (board->markersX > Settings::kMostMarkersPerSide || board->markersY > Settings::kMostMarkersPerSide ||
        lastMarker >= Settings::kMostMarkers) {
      return SettingError(key, "takes at most " + std::to_string(Settings::kMostMarkersPerSide) +
                                   " markers a side, numbered below " + std::to_string(Settings::kMostMarkers));
    }
  }
  return OkStatus();
}

}  // namespace

// A new secret setting has to be added to this list, or RegisterSecrets will not pass it to the
// log.
std::vector<std::string> Settings::Secrets() const {
  std::vector<std::string> secrets;
  for (const std::string* s : {&defaultAccount.password, &companyPassword, &smtp.password, &backend.firebase.apiKey}) {
    // An empty text occurs at every position of any line, so it is no use as something to redact.
    if (!s->empty()) secrets.push_back(*s);
  }
  return secrets;
}

// The strings moved away are the copies Secrets() returns, so the settings keep their own.
// Registers the values as they are now; a secret changed later needs another call.
void Settings::RegisterSecrets() const {
  // Added to what the log redacts already: other parts (the admin credential) add their own.
  for (auto& secret : Secrets()) Log::AddSecret(std::move(secret));
}

// Builds the tables over a local Settings, fills it with Read and checks it with Validate. The
// tables hold raw pointers into `s`, so they are good only while `s` stays in place, within this
// call. A new setting needs a member in Settings, a row here and, if its values are limited, a
// rule in Validate.
Result<Settings> ParseSettings(std::string_view jsonText, const std::filesystem::path& baseFolder) {
  Result<Json> parsed = ParseJsonText(jsonText);
  if (!parsed) return Error(errc::kParse, "the settings are " + parsed.GetError().message);
  const Json& json = parsed.Value();
  Settings s;
  // Inner tables come before the outer ones that take their address. The type of each pointer
  // picks the variant's alternative and with it the JSON type accepted; a path has to be wrapped
  // in PathText or it is stored unresolved.
  const Section local{{{"databasePath", PathText{&s.backend.local.databasePath}},
                       {"storagePath", PathText{&s.backend.local.storagePath}},
                       {"bucket", &s.backend.local.bucket},
                       {"projectId", &s.backend.local.projectId}}};
  const Section firebase{{{"projectId", &s.backend.firebase.projectId},
                          {"apiKey", &s.backend.firebase.apiKey},
                          {"storageBucket", &s.backend.firebase.storageBucket},
                          {"authEmulatorHost", &s.backend.firebase.authEmulatorHost},
                          {"firestoreEmulatorHost", &s.backend.firebase.firestoreEmulatorHost},
                          {"storageEmulatorHost", &s.backend.firebase.storageEmulatorHost},
                          {"timeoutMilliseconds", &s.backend.firebase.timeoutMilliseconds},
                          {"maxAttempts", &s.backend.firebase.maxAttempts},
                          {"backoffMilliseconds", &s.backend.firebase.backoffMilliseconds},
                          {"offlineCache", &s.backend.firebase.offlineCache}}};
  const Section backend{{{"kind", &s.backend.kind}, {"local", &local}, {"firebase", &firebase}}};
  const Section account{{{"email", &s.defaultAccount.email}, {"password", &s.defaultAccount.password}}};
  const Section kiosk{{{"email", &s.kiosk.email}, {"client", &s.kiosk.client}, {"role", &s.kiosk.role}}};
  const Section smtp{{{"host", &s.smtp.host},
                      {"port", &s.smtp.port},
                      {"account", &s.smtp.account},
                      {"password", &s.smtp.password},
                      {"recipient", &s.smtp.recipient},
                      {"caFile", PathText{&s.smtp.caFile}}}};
  // One set of rows for both boards, so their keys cannot drift apart. The section returned points
  // into `b`, which therefore has to outlive it; both calls pass members of `s`.
  const auto boardSection = [](Settings::MarkerBoard& b) {
    return Section{{{"markersX", &b.markersX},
                    {"markersY", &b.markersY},
                    {"markerLength", &b.markerLength},
                    {"markerSeparation", &b.markerSeparation},
                    {"firstMarker", &b.firstMarker}}};
  };
  // Named variables rather than temporaries, because the targets table keeps their addresses until
  // Read is done.
  const Section multiBoard = boardSection(s.targets.multiBoard);
  const Section modelBoard = boardSection(s.targets.modelBoard);
  const Section targets{{{"source", &s.targets.source},
                         {"replayFile", PathText{&s.targets.replayFile}},
                         {"dictionary", &s.targets.dictionary},
                         {"markerLength", &s.targets.markerLength},
                         {"multiBoard", &multiBoard},
                         {"modelBoard", &modelBoard},
                         {"focalX", &s.targets.focalX},
                         {"focalY", &s.targets.focalY},
                         {"centreX", &s.targets.centreX},
                         {"centreY", &s.targets.centreY},
                         {"holdAboveErrorPixels", &s.targets.holdAboveErrorPixels}}};
  const Section display{{{"targetFrameRate", &s.display.targetFrameRate},
                         {"framePacing", &s.display.framePacing},
                         {"skipUnchangedFrames", &s.display.skipUnchangedFrames}}};
  // "mirror" and "replayFixationPoint" are int members, so the file has to say 1 or 0; true or
  // false is refused.
  const Section ar{{{"source", &s.ar.source},
                    {"device", &s.ar.device},
                    {"path", PathText{&s.ar.path}},
                    {"width", &s.ar.width},
                    {"height", &s.ar.height},
                    {"focalLength", &s.ar.focalLength},
                    {"fieldOfView", &s.ar.fieldOfView},
                    {"landmarkModel", PathText{&s.ar.landmarkModel}},
                    {"replayPath", PathText{&s.ar.replayPath}},
                    {"replayFixationPoint", &s.ar.replayFixationPoint},
                    {"mirror", &s.ar.mirror},
                    {"detectEveryFrames", &s.ar.detectEveryFrames},
                    {"smoothingMinCutoff", &s.ar.smoothingMinCutoff},
                    {"smoothingBeta", &s.ar.smoothingBeta},
                    {"smoothingDerivativeCutoff", &s.ar.smoothingDerivativeCutoff},
                    {"holdAboveErrorPercent", &s.ar.holdAboveErrorPercent},
                    {"session", PathText{&s.ar.session}},
                    {"recordWidth", &s.ar.recordWidth},
                    {"recordFormat", &s.ar.recordFormat},
                    {"recordMegabytes", &s.ar.recordMegabytes}}};
  const Section root{{{"backend", &backend},
                      {"defaultAccount", &account},
                      {"companyPassword", &s.companyPassword},
                      {"serviceAccountPath", PathText{&s.serviceAccountPath}},
                      {"kiosk", &kiosk},
                      {"smtp", &smtp},
                      {"display", &display},
                      {"projectsReaderDocumentId", &s.projectsReaderDocumentId},
                      {"ar", &ar},
                      {"targets", &targets}}};
  // Read comes first because Validate looks at the final values, including paths already
  // normalised.
  if (Status status = Read(json, root, "", baseFolder); !status.Ok()) return status.GetError();
  if (Status status = Validate(s); !status.Ok()) return status.GetError();
  return s;
}

// Relative paths in the file are resolved against the folder it lies in, so "/etc/app/app.json"
// uses "/etc/app". A bare "app.json" has an empty parent, which leaves them relative to the
// working folder.
Result<Settings> LoadSettingsFile(const std::filesystem::path& path) {
  // The bound of 1 << 20 is 1048576 bytes; a file of exactly that size is still read.
  Result<std::string> text = ReadFileSafely(path, kLargestSettingsFile);
  if (!text.Ok()) {
    return Error(errc::kIo, "cannot read the settings file \"" + path.string() + "\": " + text.GetError().message);
  }
  Result<Settings> settings = ParseSettings(text.Value(), path.parent_path());
  if (!settings.Ok()) {
    // The code is passed on unchanged, so a caller can still tell malformed JSON (kParse) from a
    // bad setting (kInvalidArgument).
    return Error(settings.GetError().code, path.string() + ": " + settings.GetError().message);
  }
  return settings;
}

Result<Settings> LoadSettings(const std::vector<std::string>& arguments, const std::filesystem::path& fallback,
                              const EnvironmentLookup& environment) {
  // Unset and empty variables look the same to the code below, so an empty variable cannot clear a
  // setting. An empty std::function throws when called, hence the test; without a lookup no
  // variable counts as set. The text is copied at once, as a getenv-style pointer may not outlive
  // later changes to the environment.
  auto env = [&](const char* name) -> std::string {
    const char* value = environment ? environment(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
  };
  std::filesystem::path path;
  // The loop does not stop at a match, so the last one wins: "--config a.json --config=b.json"
  // loads b.json. Other arguments are passed over.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--config") {
      if (i + 1 >= arguments.size()) return Error(errc::kInvalidArgument, "--config needs a file");
      path = arguments[i + 1];
    } else if (a.rfind("--config=", 0) == 0) {
      // 9 is the length of "--config=". With nothing after it the path is empty, and the search
      // goes on to QUARVEL_CONFIG and then the fallback.
      path = a.substr(9);
    }
  }
  if (path.empty()) path = env("QUARVEL_CONFIG");
  if (path.empty()) path = fallback;
  if (path.empty()) return Error(errc::kInvalidArgument, "no settings file: pass --config FILE or set QUARVEL_CONFIG");
  Result<Settings> loaded = LoadSettingsFile(path);
  if (!loaded.Ok()) return loaded;
  Settings settings = std::move(loaded).Value();
  // The targets point into `settings`, so the table is built only after the loaded value has moved
  // to its final place.
  const struct {
    const char* variable;
    std::string* target;
  } kOverrides[] = {
      {"QUARVEL_DEFAULT_EMAIL", &settings.defaultAccount.email},
      {"QUARVEL_DEFAULT_PASSWORD", &settings.defaultAccount.password},
      {"QUARVEL_COMPANY_PASSWORD", &settings.companyPassword},
      {"QUARVEL_SMTP_PASSWORD", &settings.smtp.password},
      {"QUARVEL_FIREBASE_API_KEY", &settings.backend.firebase.apiKey},
      {"QUARVEL_SERVICE_ACCOUNT", &settings.serviceAccountPath},
      {"QUARVEL_DATABASE", &settings.backend.local.databasePath},
      // The variables the hosted services' own tools set for their emulators ("host:port").
      {"FIREBASE_AUTH_EMULATOR_HOST", &settings.backend.firebase.authEmulatorHost},
      {"FIRESTORE_EMULATOR_HOST", &settings.backend.firebase.firestoreEmulatorHost},
      {"FIREBASE_STORAGE_EMULATOR_HOST", &settings.backend.firebase.storageEmulatorHost},
  };
  for (const auto& o : kOverrides) {
    // The text is stored as given: unlike a path in the file, one from the environment is not
    // joined to the settings file's folder.
    if (std::string value = env(o.variable); !value.empty()) *o.target = value;
  }
  if (std::string pacing = env("QUARVEL_FRAME_PACING"); !pacing.empty()) {
    if (pacing != "on" && pacing != "off" && pacing != "draw-all") {
      return Error(errc::kInvalidArgument,
                   "QUARVEL_FRAME_PACING is \"on\", \"off\" or \"draw-all\", not \"" + pacing + "\"");
    }
    // Both flags are set together, whatever the file said: "on" gives true and true, "draw-all"
    // true and false, "off" false and false.
    settings.display.framePacing = pacing != "off";
    settings.display.skipUnchangedFrames = pacing == "on";
  }
  // Last, so that secrets taken from the environment are registered too; a load that fails above
  // registers none.
  settings.RegisterSecrets();
  return settings;
}

}  // namespace quarvel
