#include "session/SessionStartup.h"

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/backend/App.h"
#include "platform/backend/factory/BackendFactory.h"
#include "platform/core/CurrentSettings.h"
#include "platform/core/Log.h"
#include "platform/core/ProgramFiles.h"
#include "platform/core/Settings.h"
#include "records/DemoSeed.h"
#include "records/SessionBackend.h"
#include "session/FirebaseAuthenticator.h"
#include "session/UserAccessManager.h"

namespace quarvel {

Backend SessionStartup::backend_;

Status SessionStartup::Start(const std::vector<std::string>& arguments, const std::filesystem::path& dataFolder) {
  const std::filesystem::path demoSettings = ProgramFilePath("config/demo.json");
  Result<Settings> settings = LoadSettings(arguments, demoSettings, [](const char* name) { return std::getenv(name); });
  if (!settings) return Error(settings.GetError().code, "settings: " + settings.GetError().message);
  return Start(settings.Value(), dataFolder);
}

Status SessionStartup::Start(const Settings& settings, const std::filesystem::path& dataFolder,
                             const Decorator& decorate) {
  CurrentSettings::Install(settings);
  Result<OpenedBackend> opened = OpenBackend(settings, dataFolder, SessionBackendOptions());
  if (!opened) return opened.GetError();
  // The marker is written once a seed succeeded, so a seed that failed half-way runs again.
  const std::filesystem::path seededMarker = opened.Value().stateFolder / "demo-seeded";
  const bool firstRun =
      opened.Value().isNew || (!opened.Value().stateFolder.empty() && !std::filesystem::exists(seededMarker));
  const Backend& services = opened.Value().services;
  if (firstRun) {
    Log::Info("first run: seeding the demo data in {}", opened.Value().location);
    auto seeded = SeedDemoData(services, settings);
    if (!seeded) return Error(seeded.GetError().code, "seed: " + seeded.GetError().message);
    if (!opened.Value().stateFolder.empty()) std::ofstream(seededMarker) << "seeded\n";
  }
  const Backend used = decorate ? decorate(services) : services;
  Backend::SetDefault(used);
  backend_ = used;
  return OkStatus();
}

void SessionStartup::Settle() {
  if (backend_.app) (void)backend_.app->Settle().WaitFor(std::chrono::seconds(30));
}

void SessionStartup::Stop() {
  // Visit records still on their way are written before the backend closes.
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(10));
  // What the session's statics still hold of the backend goes first.
  UserAccessManager::docref = {};
  FirebaseAuthenticator::instance = nullptr;
  Backend::ResetDefault();
  if (backend_.app) (void)backend_.app->Settle().WaitFor(std::chrono::seconds(30));
  backend_ = {};
}

}  // namespace quarvel
