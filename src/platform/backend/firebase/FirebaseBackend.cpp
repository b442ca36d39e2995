#include "platform/backend/firebase/FirebaseBackend.h"

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/backend/firebase/Core.h"
#include "platform/backend/firebase/Jwt.h"

namespace quarvel {

namespace firebase {

namespace {

class FirebaseAnalytics final : public Analytics {
 public:
  // Reads the kept switch at start-up. Only a first line of exactly "true" turns it on; a missing
  // file, an empty data folder or other text leaves it off.
  explicit FirebaseAnalytics(std::shared_ptr<Core> core) : core_(std::move(core)), state_(std::make_shared<State>()) {
    const auto& folder = core_->Options().dataFolder;
    if (!folder.empty()) state_->file = folder / "firebase-analytics";
    std::ifstream in(state_->file);
    std::string text;
    if (in && std::getline(in, text)) state_->enabled = text == "true";
  }

  Task<void> SetAnalyticsCollectionEnabled(bool enabled) override {
    TaskCompletionSource<void> source;
    // The callback holds the shared state and not `this`, so the switch can still be written after
    // the service object is gone.
    core_->Http().Post([state = state_, source, enabled] {
      state->enabled = enabled;
      // Without a data folder there is no file, and the switch lasts only as long as this object's
      // state.
      if (!state->file.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(state->file.parent_path(), ec);
        std::ofstream out(state->file, std::ios::trunc);
        out << (enabled ? "true" : "false") << "\n";
        if (!out) {
          source.SetError(BackendError(DocumentError::Internal, "cannot keep the statistics switch"));
          return;
        }
      }
      source.SetResult();
    });
    return source.GetTask();
  }

  Task<bool> IsAnalyticsCollectionEnabled() override {
    TaskCompletionSource<bool> source;
    core_->Http().Post([state = state_, source] { source.SetResult(state->enabled.load()); });
    return source.GetTask();
  }

 private:
  struct State {
    std::filesystem::path file;
    // Atomic, and shared with the callbacks, which use it on the client thread.
    std::atomic<bool> enabled{false};
  };
  std::shared_ptr<Core> core_;
  std::shared_ptr<State> state_;
};

class FirebaseApp final : public BackendApp {
 public:
  explicit FirebaseApp(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  Task<DependencyStatus> CheckAndFixDependencies() override {
    TaskCompletionSource<DependencyStatus> source;
    const auto& o = core_->Options();
    // Nothing is contacted: only the configuration is judged. A project id is needed in any case,
    // an API key only when the account service is not emulated.
    const bool complete = !o.projectId.empty() && (!o.apiKey.empty() || core_->AuthEmulated());
    core_->Http().Post([source, complete] {
      source.SetResult(complete ? DependencyStatus::Available : DependencyStatus::UnavailableInvalid);
    });
    return source.GetTask();
  }

  std::shared_ptr<AdminAuth> DefaultAdminAuth() const override {
    // Null until CreateAdminAuth has succeeded. The lock is needed because that call may come from
    // another thread.
    std::lock_guard lock(mutex_);
    return admin_;
  }

  // Ends when the HTTP client reports itself idle, which lets a caller wait for work it holds no
  // task for.
  Task<void> Settle() override {
    TaskCompletionSource<void> source;
    core_->Http().WhenIdle([source] { source.SetResult(); });
    return source.GetTask();
  }

  Result<std::shared_ptr<AdminAuth>> CreateAdminAuth(const ServiceAccountCredential& credential) override {
    std::lock_guard lock(mutex_);
    if (admin_) return Error(errc::kInvalidArgument, "the administrative interface exists already");
    // The emulator takes its owner token whatever the credential; the hosted service needs a
    // key of this project that OpenSSL can sign with.
    if (!core_->AuthEmulated()) {
      if (credential.projectId != core_->Options().projectId) {
        return Error(errc::kInvalidArgument, "the service-account credential belongs to another project");
      }
      if (Status s = CheckPrivateKey(credential); !s.Ok()) return s.GetError();
    }
    core_->SetAdminCredential(credential);
    admin_ = MakeAdmin(core_);
    return admin_;
  }

  std::shared_ptr<AdminAuth> Admin() const {
    std::lock_guard lock(mutex_);
    return admin_;
  }

 private:
  std::shared_ptr<Core> core_;
  mutable std::mutex mutex_;
  std::shared_ptr<AdminAuth> admin_;
};

}  // namespace

}  // namespace firebase

// Copies the user's settings and turns plain millisecond counts into durations. Options not set
// here, such as the service URLs, the clock and the response size limit, keep their defaults.
FirebaseOptions FirebaseOptions::FromSettings(const Settings::Firebase& settings,
                                              const std::filesystem::path& dataFolder) {
  FirebaseOptions options;
  options.projectId = settings.projectId;
  options.apiKey = settings.apiKey;
  options.storageBucket = settings.storageBucket;
  options.authEmulatorHost = settings.authEmulatorHost;
  options.firestoreEmulatorHost = settings.firestoreEmulatorHost;
  options.storageEmulatorHost = settings.storageEmulatorHost;
  options.timeout = std::chrono::milliseconds(settings.timeoutMilliseconds);
  options.retry.maxAttempts = settings.maxAttempts;
  options.retry.backoff = std::chrono::milliseconds(settings.backoffMilliseconds);
  options.offlineCache = settings.offlineCache;
  options.dataFolder = dataFolder;
  return options;
}

std::shared_ptr<FirebaseBackend> FirebaseBackend::Create(FirebaseOptions options) {
  // The core's HTTP thread must never end up destroying the core (it would join itself): when
  // the last service goes inside a continuation on that thread, another thread does it.
  std::shared_ptr<firebase::Core> core(new firebase::Core(std::move(options)), [](firebase::Core* c) {
    if (c->OnClientThread()) {
      // The new thread may block in the destructor until the callback that led here has returned
      // and the client thread can end. Waiting for it here would therefore never finish, so it is
      // detached.
      std::thread([c] { delete c; }).detach();
    } else {
      delete c;
    }
  });
  return std::shared_ptr<FirebaseBackend>(new FirebaseBackend(std::move(core)));
}

FirebaseBackend::FirebaseBackend(std::shared_ptr<firebase::Core> core) : core_(std::move(core)) {
  services_.app = std::make_shared<firebase::FirebaseApp>(core_);
  services_.auth = firebase::MakeAuth(core_);
  services_.documents = firebase::MakeDocuments(core_);
  services_.storage = firebase::MakeStorage(core_);
  services_.analytics = std::make_shared<firebase::FirebaseAnalytics>(core_);
}

FirebaseBackend::~FirebaseBackend() = default;

Task<std::uint64_t> FirebaseBackend::Download(const std::string& objectPath, const std::filesystem::path& localFile,
                                              DownloadProgress progress, firebase::CancelFlag cancel) {
  StorageReference reference(services_.storage, objectPath);
  if (!reference.IsValid() || reference.FullPath().empty()) {
    return Task<std::uint64_t>::FromError(
        BackendError(StorageError::Unknown, "invalid storage path \"" + objectPath + "\""));
  }
  return firebase::DownloadWithProgress(*services_.storage, reference.FullPath(), localFile, std::move(progress),
                                        std::move(cancel));
}

Task<void> FirebaseBackend::SetUserDisabled(const std::string& uid, bool disabled) {
  auto app = std::static_pointer_cast<firebase::FirebaseApp>(services_.app);
  auto admin = app->Admin();
  if (!admin) return Task<void>::FromError(BackendError(AuthError::InvalidCredential, "no administrative interface"));
  return firebase::SetUserDisabled(*admin, uid, disabled);
}

// The FirebaseBackend object itself is gone when this returns. The services live on, as each holds
// the core by its own shared pointer, and the core ends with the last of them.
Backend MakeFirebaseBackend(const Settings& settings, const std::filesystem::path& dataFolder) {
  return FirebaseBackend::Create(FirebaseOptions::FromSettings(settings.backend.firebase, dataFolder))->Services();
}

}  // namespace quarvel
