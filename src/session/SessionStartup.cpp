#include "session/SessionStartup.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/backend/App.h"
#include "platform/backend/local/DemoSeed.h"
#include "platform/backend/local/LocalBackend.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Settings.h"
#include "session/FirebaseAuthenticator.h"
#include "session/UserAccessManager.h"

namespace quarvel {

std::shared_ptr<LocalBackend> SessionStartup::local_;

Status SessionStartup::Start(const std::vector<std::string>& arguments, const std::filesystem::path& dataFolder) {
  const std::filesystem::path demoSettings = ProgramFilePath("config/demo.json");
  Result<Settings> settings = LoadSettings(arguments, demoSettings, [](const char* name) { return std::getenv(name); });
  if (!settings) return Error(settings.GetError().code, "settings: " + settings.GetError().message);
  return Start(settings.Value(), dataFolder);
}

Status SessionStartup::Start(const Settings& settings, const std::filesystem::path& dataFolder) {
  CurrentSettings::Install(settings);
  if (settings.backend.kind != "local") {
    return Error(errc::kInvalidArgument,
                 "settings: backend kind \"" + settings.backend.kind + "\" is not available in this build");
  }

  LocalBackendOptions options = LocalBackendOptions::FromSettings(settings.backend.local, dataFolder);
  // The marker is written once a seed succeeded, so a seed that failed half-way runs again.
  const std::filesystem::path seededMarker = options.databasePath.parent_path() / "demo-seeded";
  const bool firstRun = !std::filesystem::exists(options.databasePath) || !std::filesystem::exists(seededMarker);
  std::shared_ptr<LocalBackend> local = LocalBackend::Create(options);
  if (auto error = local->OpenError()) return Error(error->code, "backend: " + error->message);
  if (firstRun) {
    Log::Info("first run: seeding the demo data in {}", options.databasePath.generic_string());
    auto seeded = SeedDemoData(*local, settings);
    if (!seeded) return Error(seeded.GetError().code, "seed: " + seeded.GetError().message);
    std::ofstream(seededMarker) << "seeded\n";
  }
  Backend::SetDefault(local->Services());
  local_ = std::move(local);
  return OkStatus();
}

void SessionStartup::Settle() {
  if (local_) (void)local_->Flush().WaitFor(std::chrono::seconds(30));
}

void SessionStartup::Stop() {
  // Visit records still on their way are written before the backend closes.
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(10));
  // What the session's statics still hold of the backend goes first.
  UserAccessManager::docref = {};
  FirebaseAuthenticator::instance = nullptr;
  Backend::ResetDefault();
  if (local_) (void)local_->Flush().WaitFor(std::chrono::seconds(30));
  local_.reset();
}

}  // namespace quarvel
