/*
 * Runs the two emulator processes and the in-process storage server that the tests talk to. The
 * first call of Emulators::Shared spawns each emulator under a supervisor process, then polls its
 * log and port until both are ready or a reason is kept in failure_. The fixture's SetUp then
 * empties them with Reset and builds a backend from Options, so cases share processes but not
 * data. A pipe ties each supervisor to this program: when its write end closes, the emulator is
 * brought down.
 */
#include "Emulators.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/core/Error.h"

namespace quarvel::testing {

namespace {

// The environment variable, read at run time, wins over the path compiled in through the macro of
// the same name; the preprocessor does not replace the name inside the quotes.
std::filesystem::path SourceDir() {
  const char* dir = std::getenv("QUARVEL_SOURCE_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path(QUARVEL_SOURCE_DIR);
}

// Starts `argv` under a supervisor in a process group of their own, with `folder` as working
// directory and the output in `logFile`. The supervisor holds the read end of a pipe whose write
// end stays in this program (`*lifeline`): when it closes, because Stop closes it or because the
// program ended in any way (a crash, an abort, a kill), or when the emulator exits, the
// supervisor stops the whole group, children of the emulator (the Java process) included.
// Only async-signal-safe calls after the fork.
int Spawn(std::vector<std::string> argv, const std::filesystem::path& folder, const std::filesystem::path& logFile,
          int* lifeline) {
  // Passing the settings through env gives them to the emulator alone. This program's own CI
  // variable stays as it was, which matters because QUARVEL_REQUIRE_EMULATORS reads it to choose
  // between failing and skipping.
  argv.insert(argv.begin(), {"env", "FIREBASE_CLI_DISABLE_UPDATE_CHECK=1", "CI=true"});
  std::vector<char*> args;
  // The pointers lead into argv's strings, so argv must not change after this. The list is built
  // before the fork because growing a vector allocates, which is not allowed between fork and exec
  // here.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int pipe[2];
  // Close-on-exec keeps both ends out of the programs that are executed later. An emulator that
  // inherited a write end would hold its own lifeline open.
  if (pipe2(pipe, O_CLOEXEC) != 0) return -1;
  const pid_t supervisor = fork();
  if (supervisor != 0) {
    close(pipe[0]);
    *lifeline = pipe[1];
    return supervisor;
  }
  // A new session makes the supervisor the leader of a new process group, so kill(0, ...) below
  // reaches it and its descendants but not the test program.
  setsid();
  // Keep only the standard streams and this pipe's read end: a lifeline of another emulator
  // held here would keep that one running after its own Stop.
  for (int fd = 3; fd < 4096; ++fd) {
    // This also closes the supervisor's own copy of the write end, pipe[1]. Were it left open,
    // read would never report end of file when the test program goes away.
    if (fd != pipe[0]) close(fd);
  }
  const pid_t child = fork();
  if (child == 0) {
    // _exit rather than exit, so that the exit handlers and unwritten output copied from the test
    // program do not run a second time in the child.
    if (chdir(folder.c_str()) != 0) _exit(126);
    // Truncating means a restarted emulator begins with an empty log, so the ready line and the
    // tail quoted in a failure belong to the latest start.
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (log >= 0) {
      dup2(log, 1);
      dup2(log, 2);
      close(log);
    }
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    execvp(args[0], args.data());
    _exit(127);
  }
  // Nothing is ever written to the pipe, so a read result of 0 means its write end has closed.
  // That wakes poll at once, while the emulator's own exit is noticed within about 200 ms, when
  // poll times out and waitpid looks.
  for (;;) {
    pollfd watch{pipe[0], POLLIN, 0};
    if (poll(&watch, 1, 200) > 0) {
      char byte;
      if (read(pipe[0], &byte, 1) <= 0) break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
  }
  // Must come before the group is signalled: the supervisor is a member of it and would otherwise
  // die here, before the wait and the final SIGKILL.
  signal(SIGTERM, SIG_IGN);
  // The emulator may have made a group of its own (gcloud does): stop that one too.
  kill(-child, SIGTERM);
  kill(0, SIGTERM);
  // Gives the emulator up to 100 pauses of 100 ms, 10 seconds in all, to end by itself. If the
  // loop above already reaped it, waitpid returns -1 rather than 0 and the wait ends at once.
  for (int i = 0; i < 100 && waitpid(child, nullptr, WNOHANG) == 0; ++i) {
    const timespec pause{0, 100 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  // The emulator's own group has to be killed first, since the next call ends this supervisor as
  // well.
  kill(-child, SIGKILL);
  kill(0, SIGKILL);  // what is left of the group, this supervisor too
  _exit(0);
}

// Sends no signal itself: closing the lifeline tells the supervisor to stop, and waitpid then
// blocks until it has, which can take the full grace period of 10 seconds. Resetting the lifeline
// to -1 keeps a later call from closing a descriptor number that has since been reused. The pid is
// passed by value, so the caller clears it.
void StopGroup(int pid, int& lifeline) {
  if (lifeline >= 0) close(lifeline);
  lifeline = -1;
  if (pid > 0) waitpid(pid, nullptr, 0);
}

// Does not block. A true result also reaps the process, so it comes once per pid; afterwards the
// caller must forget the pid, as the system may give it to another process.
bool Exited(int pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// A file that does not exist yet reads as empty text, so LogHas is simply false until the emulator
// has made its log.
std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keeps the last 600 bytes, where a failing program usually says why; of a 1000-byte log, bytes
// 400 to 999.
std::string Tail(const std::filesystem::path& file) {
  std::string all = ReadText(file);
  return all.size() > 600 ? all.substr(all.size() - 600) : all;
}

bool LogHas(const std::filesystem::path& file, const std::string& text) {
  return ReadText(file).find(text) != std::string::npos;
}

// The short limits, 300 ms to connect and 1 second to read, keep one silent emulator from holding
// up the start loop. A failed connection and any status other than 200 both count as not ready.
bool Answers(const std::string& host, int port, const std::string& path) {
  httplib::Client client(host, port);
  client.set_connection_timeout(0, 300000);
  client.set_read_timeout(1, 0);
  auto result = client.Get(path.c_str());
  return result && result->status == 200;
}

// Uploads and listings take the owner token alone; a user's ID token, which is enough for a
// download, gets 401 here.
bool AuthorizedForAdmin(const httplib::Request& request) {
  return request.get_header_value("Authorization") == "Bearer owner";
}

// The emulators' rule: the owner token, or a user's ID token (three dot-separated parts).
bool AuthorizedForRead(const httplib::Request& request) {
  const std::string header = request.get_header_value("Authorization");
  if (header == "Bearer owner" || header == "Firebase owner") return true;
  const std::string prefix = "Firebase ";
  if (header.rfind(prefix, 0) != 0) return false;
  const std::string token = header.substr(prefix.size());
  // Only the shape counts. "Firebase a.b.c" has the two dots but a token of 5 characters, so it is
  // refused; a real ID token is far longer than 20.
  return std::count(token.begin(), token.end(), '.') == 2 && token.size() > 20;
}

void Deny(httplib::Response& response, int status) {
  response.status = status;
  response.set_content(R"({"error":{"code":)" + std::to_string(status) + R"(,"message":"Permission denied."}})",
                       "application/json");
}

}  // namespace

int FreeLoopbackPort() {
  // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The port is
  // free again after close, so another program may take it before the caller does. The result is 0
  // when bind or getsockname fails.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Registers the three routes, then binds and starts the serving thread. It returns only once the
// server runs, so Host() can be used as soon as the object exists.
StorageServer::StorageServer() : server_(std::make_unique<httplib::Server>()) {
  auto& s = *server_;
  // The second group, the object's name, may contain slashes; the first, the bucket, is matched
  // but not used, so all buckets share one set of objects.
  s.Get(R"(/v0/b/([^/]+)/o/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
    if (!AuthorizedForRead(request)) return Deny(response, 403);
    if (request.get_param_value("alt") != "media") return Deny(response, 400);
    std::string bytes;
    std::chrono::milliseconds delay;
    {
      // The bytes and the delay are copied under the lock, which is released before any sending,
      // so a slow download does not block Put or Clear, and replacing an object does not change
      // one already on its way.
      std::lock_guard lock(mutex_);
      auto it = objects_.find(request.matches[2]);
      if (it == objects_.end()) {
        response.status = 404;
        response.set_content("Not Found", "text/plain");
        return;
      }
      bytes = it->second;
      delay = chunkDelay_;
    }
    // The provider runs after this handler has returned, so it shares ownership of the bytes.
    auto shared = std::make_shared<std::string>(std::move(bytes));
    response.set_content_provider(shared->size(), "application/octet-stream",
                                  [shared, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                    if (delay.count() > 0) std::this_thread::sleep_for(delay);
                                    // length is what remains to be sent. An object of 150 KiB goes
                                    // out as 64, 64 and 22 KiB, with the delay before each of the
                                    // three pieces.
                                    const std::size_t chunk = std::min<std::size_t>(length, 64 * 1024);
                                    sink.write(shared->data() + offset, chunk);
                                    return true;
                                  });
  });
  s.Post(R"(/upload/storage/v1/b/([^/]+)/o)", [this](const httplib::Request& request, httplib::Response& response) {
    if (!AuthorizedForAdmin(request)) return Deny(response, 401);
    const std::string name = request.get_param_value("name");
    if (name.empty() || request.get_param_value("uploadType") != "media") return Deny(response, 400);
    {
      std::lock_guard lock(mutex_);
      objects_[name] = request.body;
    }
    response.set_content(nlohmann::json{{"name", name}, {"size", std::to_string(request.body.size())}}.dump(),
                         "application/json");
  });
  s.Get(R"(/storage/v1/b/([^/]+)/o)", [this](const httplib::Request& request, httplib::Response& response) {
    if (!AuthorizedForAdmin(request)) return Deny(response, 401);
    const std::string prefix = request.get_param_value("prefix");
    // Two names a page, so the listing's paging is exercised.
    std::size_t start = 0;
    // The token is the position of the page's first name among those that match the prefix,
    // written as a decimal number.
    if (request.has_param("pageToken")) start = std::stoul(request.get_param_value("pageToken"));
    nlohmann::json items = nlohmann::json::array();
    std::size_t index = 0;
    bool more = false;
    {
      std::lock_guard lock(mutex_);
      // The map is sorted by name, so positions stay the same from page to page while nothing is
      // stored or removed. With five matching names, start 0 gives the first two and token 2,
      // start 2 the next two and token 4, and start 4 the last one without a token, which ends the
      // listing.
      for (const auto& [name, bytes] : objects_) {
        if (name.rfind(prefix, 0) != 0) continue;
        if (index >= start && index < start + 2) items.push_back({{"name", name}});
        if (index >= start + 2) more = true;
        ++index;
      }
    }
    nlohmann::json page = {{"kind", "storage#objects"}, {"items", items}};
    if (more) page["nextPageToken"] = std::to_string(start + 2);
    response.set_content(page.dump(), "application/json");
  });
  // Binding happens here, before the thread starts, so port_ is known without waiting for the
  // thread.
  port_ = s.bind_to_any_port("127.0.0.1");
  // listen_after_bind blocks until stop is called, hence a thread of its own. The wait that
  // follows keeps requests, and the destructor's stop, from coming before the server runs.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

StorageServer::~StorageServer() {
  // stop makes the listening call return so that join can finish. Both must happen before the
  // members go, as the handlers use the mutex and the objects.
  server_->stop();
  thread_.join();
}

void StorageServer::Put(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  objects_[name] = std::move(bytes);
}

void StorageServer::Clear() {
  std::lock_guard lock(mutex_);
  objects_.clear();
  // The delay is reset as well, so a test of slow downloads does not slow down the next one.
  chunkDelay_ = std::chrono::milliseconds(0);
}

void StorageServer::SetChunkDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  chunkDelay_ = delay;
}

namespace {
// Kept apart from the static in Shared() so that FailureIfStarted can ask about the emulators
// without constructing, and so starting, them. It stays null until Shared() has been called.
Emulators* shared = nullptr;
}  // namespace

Emulators& Emulators::Shared() {
  static Emulators emulators;  // NOLINT: one set per test program, stopped at exit
  shared = &emulators;
  return emulators;
}

std::string Emulators::FailureIfStarted() { return shared != nullptr ? shared->Failure() : std::string(); }

// Both checks for installed tools return before anything is spawned, so a machine without them
// gets a reason in failure_ and no processes. The storage server is already running by then,
// whatever happens to the emulators.
Emulators::Emulators() : storage_(std::make_unique<StorageServer>()) {
  // mkdtemp replaces the six X characters in place, so it needs a writable string rather than a
  // path's constant text.
  std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-emulators-XXXXXX").string();
  folder_ = mkdtemp(pattern.data());
  const std::filesystem::path firebase = SourceDir() / "emulators" / "node_modules" / ".bin" / "firebase";
  std::error_code ec;
  if (!std::filesystem::exists(firebase, ec)) {
    failure_ = "the auth emulator is not installed (run scripts/setup --tests; it needs node >= 20 with npm)";
    return;
  }
  const char* gcloud = "gcloud";
  if (std::system("command -v gcloud >/dev/null 2>&1") != 0) {
    failure_ = "the Google Cloud CLI (gcloud, for the document database emulator) is not installed";
    return;
  }
  // Each emulator gets ports picked here and released before it binds them, so another program
  // on the machine can take one in between (the emulator then exits with a bind error, and the
  // port may answer for someone else's emulator): an emulator is ready when its own log says so
  // and its port answers; one that exits before that is started again on fresh ports.
  const auto startAuth = [&] {
    const int authPort = FreeLoopbackPort();
    // The hub and logging parts get picked ports too; on their fixed defaults, test programs
    // running side by side would collide.
    const nlohmann::json config = {{"emulators",
                                    {{"auth", {{"host", "127.0.0.1"}, {"port", authPort}}},
                                     {"hub", {{"host", "127.0.0.1"}, {"port", FreeLoopbackPort()}}},
                                     {"logging", {{"host", "127.0.0.1"}, {"port", FreeLoopbackPort()}}},
                                     {"ui", {{"enabled", false}}}}}};
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // emulator is started and reads it.
    std::ofstream(folder_ / "firebase.json") << config.dump(2);
    authPid_ = Spawn({firebase.string(), "emulators:start", "--only", "auth", "--project", kEmulatorProject}, folder_,
                     folder_ / "auth.log", &authLifeline_);
    authHost_ = "127.0.0.1:" + std::to_string(authPort);
    return authPort;
  };
  const auto startFirestore = [&] {
    const int firestorePort = FreeLoopbackPort();
    firestorePid_ =
        Spawn({gcloud, "emulators", "firestore", "start", "--host-port=127.0.0.1:" + std::to_string(firestorePort),
               "--rules=" + (SourceDir() / "config" / "firestore.rules").string()},
              folder_, folder_ / "firestore.log", &firestoreLifeline_);
    firestoreHost_ = "127.0.0.1:" + std::to_string(firestorePort);
    return firestorePort;
  };
  // Called with an emulator whose supervisor has exited (and been reaped): closes its lifeline.
  const auto forget = [](int& pid, int& lifeline) {
    pid = 0;
    if (lifeline >= 0) close(lifeline);
    lifeline = -1;
  };
  // Counts the first start as well, so each emulator is restarted at most twice.
  constexpr int kStarts = 3;
  int authPort = startAuth();
  int firestorePort = startFirestore();
  int authStarts = 1;
  int firestoreStarts = 1;
  bool authReady = false;
  bool firestoreReady = false;
  // One deadline covers both emulators and all their restarts; a restart does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < deadline && !(authReady && firestoreReady)) {
    if (!authReady) {
      // The port is asked only once the log has the ready line, and a ready emulator is not
      // checked again.
      authReady = LogHas(folder_ / "auth.log", "All emulators ready") && Answers("127.0.0.1", authPort, "/");
    }
    if (!firestoreReady) {
      firestoreReady = LogHas(folder_ / "firestore.log", "Dev App Server is now running") &&
                       Answers("127.0.0.1", firestorePort, "/");
    }
    // Exited has reaped the supervisor when it returns true, so forget clears the pid before a new
    // start sets it. The order matters: clearing afterwards would lose the new process.
    if (!authReady && authPid_ > 0 && Exited(authPid_)) {
      forget(authPid_, authLifeline_);
      if (authStarts < kStarts) {
        authPort = startAuth();
        ++authStarts;
      }
    }
    if (!firestoreReady && firestorePid_ > 0 && Exited(firestorePid_)) {
      forget(firestorePid_, firestoreLifeline_);
      if (firestoreStarts < kStarts) {
        firestorePort = startFirestore();
        ++firestoreStarts;
      }
    }
    // A pid of 0 here means that the starts are used up: after the third exit nothing sets it
    // again. There is then no reason to wait for the rest of the 90 seconds.
    if ((!authReady && authPid_ == 0) || (!firestoreReady && firestorePid_ == 0)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const auto why = [](int pid, int starts) {
    return pid == 0 ? " (exited before it answered, " + std::to_string(starts) + " starts): "
                    : " (no answer within 90 s): ";
  };
  if (!authReady) {
    failure_ = "the auth emulator did not start" + why(authPid_, authStarts) + Tail(folder_ / "auth.log");
  } else if (!firestoreReady) {
    failure_ = "the document database emulator did not start" + why(firestorePid_, firestoreStarts) +
               Tail(folder_ / "firestore.log");
  }
  // Also stops the emulator that did come up, so an empty failure_ means both are running and a
  // non-empty one that neither is. The messages above had to be built first, as Stop clears the
  // pids they depend on.
  if (!failure_.empty()) Stop();
}

Emulators::~Emulators() {
  // The emulators work and log in this folder, so they must have stopped before it is removed. The
  // error code form keeps a failed removal from throwing out of a destructor.
  Stop();
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

// After a failed start this runs twice, in the constructor and in the destructor; the second time
// finds pids of 0 and lifelines of -1 and does nothing.
void Emulators::Stop() {
  StopGroup(authPid_, authLifeline_);
  StopGroup(firestorePid_, firestoreLifeline_);
  authPid_ = 0;
  firestorePid_ = 0;
}

// Returns a separate copy, so a test can change a host, the clock or the observer for its own
// backend without affecting others.
FirebaseOptions Emulators::Options() const {
  FirebaseOptions options;
  options.projectId = kEmulatorProject;
  options.apiKey = "demo-api-key";
  options.storageBucket = kEmulatorBucket;
  options.authEmulatorHost = authHost_;
  options.firestoreEmulatorHost = firestoreHost_;
  options.storageEmulatorHost = storage_->Host();
  options.timeout = std::chrono::seconds(20);
  options.retry.backoff = std::chrono::milliseconds(20);
  return options;
}

void Emulators::Reset() {
  storage_->Clear();
  // Without running emulators the host strings may be empty, and std::stoi would throw on them
  // below.
  if (!failure_.empty()) return;
  const auto colon = authHost_.find(':');
  httplib::Client auth(authHost_.substr(0, colon), std::stoi(authHost_.substr(colon + 1)));
  auth.Delete((std::string("/emulator/v1/projects/") + kEmulatorProject + "/accounts").c_str());
  // With e-mail privacy on, the service hides whether an address exists. Turning it off lets
  // sign-in tell UserNotFound from WrongPassword, which the authentication tests compare.
  auth.Patch((std::string("/emulator/v1/projects/") + kEmulatorProject + "/config").c_str(),
             R"({"emailPrivacyConfig":{"enableImprovedEmailPrivacy":false}})", "application/json");
  const auto fcolon = firestoreHost_.find(':');
  httplib::Client firestore(firestoreHost_.substr(0, fcolon), std::stoi(firestoreHost_.substr(fcolon + 1)));
  firestore.Delete(
      (std::string("/emulator/v1/projects/") + kEmulatorProject + "/databases/(default)/documents").c_str());
}

Result<Backend> MakeEmulatorBackend() {
  Emulators& emulators = Emulators::Shared();
  // Unlike SetUp, this hands the reason to the caller as an error and leaves the choice to skip or
  // fail with it.
  if (!emulators.Failure().empty()) return Error(errc::kUnknown, emulators.Failure());
  emulators.Reset();
  return FirebaseBackend::Create(emulators.Options())->Services();
}

void EmulatorFixture::SetUp() {
  // The macro returns from SetUp when it skips or fails, so the lines below do not run and
  // backend_ stays null.
  QUARVEL_REQUIRE_EMULATORS();
  Emulators::Shared().Reset();
  backend_ = FirebaseBackend::Create(Emulators::Shared().Options());
  services_ = backend_->Services();
}

// GoogleTest calls this even after a skipped SetUp, so it must cope with a null backend_. The
// service handles are released before the backend they came from.
void EmulatorFixture::TearDown() {
  services_ = {};
  backend_.reset();
}

std::shared_ptr<AdminAuth> EmulatorFixture::Admin() {
  // An app accepts one administrative interface, so the first call creates it and later ones, such
  // as each CreateAccount, get the same one back.
  if (auto existing = services_.app->DefaultAdminAuth()) return existing;
  auto credential = ServiceAccountCredential::ReadFile((SourceDir() / "config" / "demo-service-account.json").string());
  EXPECT_TRUE(credential.Ok());
  auto admin = services_.app->CreateAdminAuth(credential.Value());
  EXPECT_TRUE(admin.Ok()) << (admin.Ok() ? "" : admin.GetError().message);
  return admin.Value();
}

UserRecord EmulatorFixture::CreateAccount(const std::string& email, const std::string& password,
                                          const std::string& name) {
  auto made = Await(Admin()->CreateUser({email, password, name}));
  // EXPECT rather than ASSERT, since ASSERT can only be used in functions returning void. On
  // failure the test is marked failed and goes on with an empty record.
  EXPECT_TRUE(made.IsCompletedSuccessfully()) << (made.IsFaulted() ? made.GetError().message : "");
  return made.IsCompletedSuccessfully() ? made.Result() : UserRecord{};
}

// The fixture keeps no reference to the new backend, so the caller must hold the pointer for as
// long as it uses the services.
std::shared_ptr<FirebaseBackend> EmulatorFixture::Another(FirebaseOptions options) const {
  return FirebaseBackend::Create(std::move(options));
}

}  // namespace quarvel::testing
