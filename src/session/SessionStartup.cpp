#include "session/SessionStartup.h"

#include <chrono>
#include <cstdlib>
#include <system_error>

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

// A copy of the published services, kept so that Settle and Stop can reach the app.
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
  const Backend& services = opened.Value().services;
  // Demo data goes only where the data is ours (the embedded store, emulators), and only into a
  // store that records no seed: a seed by quarvel-admin counts, and what was deleted after it
  // stays deleted. A store that needs no seed needs no service-account key file either.
  if (!opened.Value().stateFolder.empty()) {
    Result<bool> recorded = IsDemoSeedRecorded(services);
    if (!recorded) return Error(recorded.GetError().code, "seed: " + recorded.GetError().message);
    // Stores seeded before seeds were recorded in them carry a file beside the database instead.
    const std::filesystem::path olderMarker = opened.Value().stateFolder / "demo-seeded";
    std::error_code error;
    if (!recorded.Value() && !opened.Value().isNew && std::filesystem::exists(olderMarker, error)) {
      if (Status s = RecordDemoSeed(services, "quarvel"); !s)
        return Error(s.GetError().code, "seed: " + s.GetError().message);
    } else if (!recorded.Value()) {
      Log::Info("first run: seeding the demo data in {}", opened.Value().location);
      auto seeded = SeedDemoData(services, settings, "quarvel");
      if (!seeded) return Error(seeded.GetError().code, "seed: " + seeded.GetError().message);
    }
  }
  const Backend used = decorate ? decorate(services) : services;
  Backend::SetDefault(used);
  backend_ = used;
  return OkStatus();
}

void SessionStartup::Settle() {
  // Waits at most 30 seconds and ignores the outcome; does nothing before Start has succeeded.
  if (backend_.app) (void)backend_.app->Settle().WaitFor(std::chrono::seconds(30));
}

void SessionStartup::Stop() {
  // Visit records still on their way are written before the backend closes.
  (void)UserAccessManager::Pending().WaitFor(std::chrono::seconds(10));
  // What the session's statics still hold of the backend goes first.
  UserAccessManager::docref = {};
  FirebaseAuthenticator::instance = nullptr;
  Backend::ResetDefault();
  // Lets work already handed to the backend finish, for up to 30 seconds, before the last
  // reference held here is dropped.
  if (backend_.app) (void)backend_.app->Settle().WaitFor(std::chrono::seconds(30));
  backend_ = {};
}

}  // namespace quarvel
