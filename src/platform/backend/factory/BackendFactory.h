// Opens the backend the settings name ("backend.kind") with its data under the app's data
// folder, and hands out its services. Each kind is one line of the table in BackendFactory.cpp;
// a kind this build does not have is a clear error. Any thread; blocks while the backend opens.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/Documents.h"
#include "platform/core/Error.h"
#include "platform/core/Settings.h"

namespace quarvel {

// What the app asks of every kind, beside its settings.
struct BackendOptions {
  // Composite indexes over document fields that the app's lists query (equality on the first
  // fields, or order by the first). The embedded backend makes them; a hosted service keeps its
  // own index configuration and ignores them.
  std::vector<std::vector<FieldPath>> documentIndexes;
  // Collections whose documents each belong to one account (see OwnedCollections). The embedded
  // backend enforces them; the hosted database enforces its project's security rules.
  OwnedCollections ownedCollections;
};

struct OpenedBackend {
  // Held by the caller: the services keep the backend's connection and threads alive.
  Backend services;
  // No data of this backend existed before this open (a first run on this data folder).
  bool isNew = false;
  // A folder that goes with the backend's data, where the app may keep small files about it
  // (the embedded backend: the folder of its database). Empty when the data is not local.
  std::filesystem::path stateFolder;
  // Where the data lives, for log lines (the embedded backend: its database file).
  std::string location;
};

using BackendOpener = Result<OpenedBackend> (*)(const Settings& settings, const std::filesystem::path& dataFolder,
                                                const BackendOptions& options);

// Fails with kInvalidArgument for a kind this build does not have, or with the backend's own
// error when it cannot open its data.
[[nodiscard]] Result<OpenedBackend> OpenBackend(const Settings& settings, const std::filesystem::path& dataFolder,
                                                const BackendOptions& options = {});
// The kinds this build can open, in table order.
[[nodiscard]] std::vector<std::string> BackendKinds();

}  // namespace quarvel
