#include "platform/backend/factory/BackendFactory.h"

#include <iterator>
#include <system_error>

#include "platform/backend/local/LocalBackend.h"

namespace quarvel {

namespace {

Result<OpenedBackend> OpenLocal(const Settings& settings, const std::filesystem::path& dataFolder,
                                const BackendOptions& options) {
  LocalBackendOptions local = LocalBackendOptions::FromSettings(settings.backend.local, dataFolder);
  local.documentIndexes = options.documentIndexes;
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

struct Kind {
  const char* name;
  BackendOpener open;
};

// One line per kind.
const Kind kKinds[] = {
    {"local", &OpenLocal},
};

}  // namespace

Result<OpenedBackend> OpenBackend(const Settings& settings, const std::filesystem::path& dataFolder,
                                  const BackendOptions& options) {
  for (const Kind& kind : kKinds) {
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
