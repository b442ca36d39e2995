// The demo data: the default account with its user record, an Admin, a Client_Admin and two
// Client_Users of one client (one record without "Pe" in its modules), the kiosk account, a cloud
// project listing OBJ, MTL and PNG files, and those files in storage. The module keys come from
// UserUtils. Only what is missing is created, so seeding twice changes nothing the second time.
// A seed that succeeds is recorded in the store itself (app_state/demo_seed), whichever program
// ran it, so the app's start seeds a store only once and never brings back what was deleted since.
// Blocks the calling thread (tools and first-run start-up, never the main loop).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/backend/App.h"
#include "platform/core/Error.h"
#include "platform/core/Settings.h"

namespace quarvel {

struct SeedReport {
  std::vector<std::string> created;  // what this run added, one line each
  int alreadyPresent = 0;
};

// The two demo client names; the splash logos are named after them.
inline constexpr const char* kDemoClients[] = {"ClinicaVitta", "OrtoSul"};

// Needs the default account's and the company password in `settings` and a readable
// service-account key file, which is registered with the backend. On success the seed is
// recorded, naming `seededBy` (the program).
[[nodiscard]] Result<SeedReport> SeedDemoData(const Backend& backend, const Settings& settings,
                                              std::string_view seededBy = "quarvel");

// Whether a seed is recorded in this store. Reads one document; needs no key file.
[[nodiscard]] Result<bool> IsDemoSeedRecorded(const Backend& backend);
// Records a seed without seeding: for stores seeded before seeds were recorded there.
[[nodiscard]] Status RecordDemoSeed(const Backend& backend, std::string_view seededBy);

// The small model files of the demo project, made here rather than shipped.
[[nodiscard]] std::string DemoObj();
[[nodiscard]] std::string DemoVertebraObj();
[[nodiscard]] std::string DemoPelvisObj();
[[nodiscard]] std::string DemoMtl();
[[nodiscard]] std::string DemoPng();

}  // namespace quarvel
