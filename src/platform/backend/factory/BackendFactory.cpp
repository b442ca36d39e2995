#include "platform/backend/factory/BackendFactory.h"

#include <iterator>
#include <system_error>

#include "platform/backend/firebase/FirebaseBackend.h"
#include "platform/backend/local/LocalBackend.h"

namespace quarvel {

namespace {

Result<OpenedBackend> OpenLocal(const Settings& settings, const std::filesystem::path& dataFolder,
                                const BackendOptions& options) {
  LocalBackendOptions local = LocalBackendOptions::FromSettings(settings.backend.local, dataFolder);
  local.documentIndexes = options.documentIndexes;
  local.ownedCollections = options.ownedCollections;
  std::error_code ec;
  OpenedBackend opened;
  opened.isNew = !std::filesystem::exists(local.databasePath, ec);
  opened.stateFolder = local.databasePath.parent_path();
  opened.location = local.databasePath.generic_string();
  std::shared_ptr<LocalBackend> backend = LocalBackend::Create(std::move(local));
  if (auto error = backend->OpenError()) return Error(error->code, "backend: " + error->message);
  opened.services = backend->Services();
  return opened;
}

// The hosted services keep their own indexes. Demo data is seeded only into emulators (once per
// data folder), never into a hosted project.
Result<OpenedBackend> OpenFirebase(const Settings& settings, const std::filesystem::path& dataFolder,
                                   const BackendOptions& /*options*/) {
  const Settings::Firebase& firebase = settings.backend.firebase;
  OpenedBackend opened;
  opened.services = MakeFirebaseBackend(settings, dataFolder);
  // Both hosts must be set: with just one, the location names a plain project and stateFolder
  // stays empty.
  const bool emulated = !firebase.authEmulatorHost.empty() && !firebase.firestoreEmulatorHost.empty();
  opened.location = (emulated ? "the emulators of project " : "project ") + firebase.projectId;
  if (emulated) {
    std::error_code ec;
    opened.stateFolder = dataFolder / "firebase-emulators";
    std::filesystem::create_directories(opened.stateFolder, ec);
  }
  return opened;
}

struct Kind {
  const char* name;
  BackendOpener open;
};

// One line per kind.
const Kind kKinds[] = {
    {"local", &OpenLocal},
    {"firebase", &OpenFirebase},
};

}  // namespace

Result<OpenedBackend> OpenBackend(const Settings& settings, const std::filesystem::path& dataFolder,
                                  const BackendOptions& options) {
  for (const Kind& kind : kKinds) {
    // The match is exact, including case.
    if (settings.backend.kind == kind.name) return kind.open(settings, dataFolder, options);
  }
  std::string known;
  for (const Kind& kind : kKinds) known += std::string(known.empty() ? "" : ", ") + kind.name;
  return Error(errc::kInvalidArgument, "settings: backend kind \"" + settings.backend.kind +
                                           "\" is not available in this build (kinds: " + known + ")");
}

std::vector<std::string> BackendKinds() {
  std::vector<std::string> kinds;
  for (const Kind& kind : kKinds) kinds.emplace_back(kind.name);
  return kinds;
}

}  // namespace quarvel
