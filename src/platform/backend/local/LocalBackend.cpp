#include "platform/backend/local/LocalBackend.h"

#include <sodium.h>
#include <mutex>
#include <system_error>

#include "platform/backend/local/Core.h"
#include "platform/core/Log.h"

namespace quarvel {

namespace local {

namespace {

constexpr const char* kGetSetting = "SELECT value FROM settings WHERE key = ?1";
constexpr const char* kPutSetting =
    "INSERT INTO settings(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kRegisterServiceAccount =
    "INSERT INTO service_accounts(key_id, project_id, client_email, key_hash) VALUES(?1, ?2, ?3, ?4) "
    "ON CONFLICT(key_id) DO UPDATE SET project_id = excluded.project_id, client_email = excluded.client_email, "
    "key_hash = excluded.key_hash";

Task<void> RegisterServiceAccountOn(const std::shared_ptr<Core>& core, const ServiceAccountCredential& credential) {
  return core->Run<void>([core, credential]() -> Status {
    if (!core->IsUsable()) return Unavailable(*core);
    const int rc = core->Db().Step(kRegisterServiceAccount, credential.privateKeyId, credential.projectId,
                                   credential.clientEmail, KeyHash(credential.privateKey));
    if (rc != SQLITE_DONE) return DbError(core->Db(), "register service account");
    return OkStatus();
  });
}

// Completes once everything asked for before it has run.
Task<void> FlushOn(const std::shared_ptr<Core>& core) {
  return core->Run<void>([]() -> Status { return OkStatus(); });
}

constexpr const char* kAnalyticsKey = "analytics.collectionEnabled";

class LocalAnalytics final : public Analytics {
 public:
  explicit LocalAnalytics(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<void> SetAnalyticsCollectionEnabled(bool enabled) override {
    return core_->Run<void>([core = core_, enabled]() -> Status {
      if (!core->IsUsable()) return Unavailable(*core);
      if (core->Db().Step(kPutSetting, kAnalyticsKey, enabled ? "true" : "false") != SQLITE_DONE) {
        return DbError(core->Db(), "analytics");
      }
      return OkStatus();
    });
  }

  Task<bool> IsAnalyticsCollectionEnabled() override {
    return core_->Run<bool>([core = core_]() -> Result<bool> {
      if (!core->IsUsable()) return Unavailable(*core);
      sqlite::Use use = core->Db().Bound(kGetSetting, kAnalyticsKey);
      if (!use) return DbError(core->Db(), "analytics");
      const int rc = use->Step();
      if (rc == SQLITE_DONE) return false;
      if (rc != SQLITE_ROW) return DbError(core->Db(), "analytics");
      return use->Text(0) == "true";
    });
  }

 private:
  std::shared_ptr<Core> core_;
};

class LocalApp final : public BackendApp {
 public:
  explicit LocalApp(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DependencyStatus> CheckAndFixDependencies() override {
    return core_->Run<DependencyStatus>([core = core_]() -> Result<DependencyStatus> {
      if (!core->IsUsable()) return DependencyStatus::UnavailableOther;
      std::error_code ec;
      std::filesystem::create_directories(core->ObjectsRoot(), ec);
      std::filesystem::create_directories(core->IncomingRoot(), ec);
      if (!std::filesystem::is_directory(core->ObjectsRoot(), ec)) return DependencyStatus::UnavailablePermission;
      return DependencyStatus::Available;
    });
  }

  Task<void> RegisterServiceAccount(const ServiceAccountCredential& credential) override {
    return RegisterServiceAccountOn(core_, credential);
  }

  Task<void> Settle() override { return FlushOn(core_); }

  std::shared_ptr<AdminAuth> DefaultAdminAuth() const override {
    std::lock_guard lock(mutex_);
    return admin_;
  }

  Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(const ServiceAccountCredential& credential) override {
    std::lock_guard lock(mutex_);
    if (admin_) return Error(errc::kInvalidArgument, "the administrative interface exists already");
    if (credential.projectId != core_->Options().projectId) {
      return Error(errc::kInvalidArgument, "the service-account credential belongs to another project");
    }
    admin_ = MakeAdmin(core_, credential);
    return admin_;
  }

 private:
  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  std::shared_ptr<AdminAuth> admin_;
};

}  // namespace

}  // namespace local

LocalBackendOptions LocalBackendOptions::InDataFolder(const std::filesystem::path& dataFolder) {
  LocalBackendOptions options;
  options.databasePath = dataFolder / "backend" / "quarvel.sqlite";
  options.storagePath = dataFolder / "backend" / "storage";
  return options;
}

LocalBackendOptions LocalBackendOptions::FromSettings(const Settings::LocalBackend& settings,
                                                      const std::filesystem::path& dataFolder) {
  LocalBackendOptions options = InDataFolder(dataFolder);
  if (!settings.databasePath.empty()) {
    options.databasePath = settings.databasePath;
    options.storagePath = options.databasePath.parent_path() / "storage";
  }
  if (!settings.storagePath.empty()) options.storagePath = settings.storagePath;
  options.bucket = settings.bucket;
  options.projectId = settings.projectId;
  return options;
}

std::shared_ptr<LocalBackend> LocalBackend::Create(LocalBackendOptions options) {
  if (sodium_init() < 0) Log::Error("local backend: libsodium could not start");
  return std::shared_ptr<LocalBackend>(new LocalBackend(std::make_shared<local::Core>(std::move(options))));
}

LocalBackend::LocalBackend(std::shared_ptr<local::Core> core) : core_(std::move(core)) {
  services_.app = std::make_shared<local::LocalApp>(core_);
  services_.auth = local::MakeAuth(core_);
  services_.documents = local::MakeDocuments(core_);
  services_.storage = local::MakeStorage(core_);
  services_.analytics = std::make_shared<local::LocalAnalytics>(core_);
}

LocalBackend::~LocalBackend() = default;

std::optional<Error> LocalBackend::OpenError() const { return core_->OpenError(); }

Task<void> LocalBackend::RegisterServiceAccount(const ServiceAccountCredential& credential) {
  return local::RegisterServiceAccountOn(core_, credential);
}

Task<void> LocalBackend::Flush() { return local::FlushOn(core_); }

}  // namespace quarvel
