// The hosted backend against a scripted loopback server that answers badly on purpose: broken
// bodies, wrong types, resets, slowness, "try again" answers. Needs no emulator.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "Emulators.h"
#include "platform/backend/firebase/Jwt.h"
#include "platform/backend/firebase/Wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace quarvel {
namespace {

using testing::Await;

// Answers every request with the current handler and counts them.
class ScriptedServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
  ScriptedServer() {
    auto route = [this](const httplib::Request& request, httplib::Response& response) {
      Handler handler;
      {
        std::lock_guard lock(mutex_);
        ++requests_;
        handler = handler_;
      }
      if (handler) handler(request, response);
    };
    server_.Get("(.*)", route);
    server_.Post("(.*)", route);
    server_.Patch("(.*)", route);
    server_.Delete("(.*)", route);
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ScriptedServer() { Stop(); }
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  void Answer(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
    requests_ = 0;
  }
  int Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  [[nodiscard]] std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  FirebaseOptions Options() const {
    FirebaseOptions options;
    options.projectId = "p";
    options.apiKey = "key";
    options.storageBucket = "b";
    options.authUrl = options.secureTokenUrl = options.firestoreUrl = options.storageUrl = options.storageApiUrl =
        Url();
    options.timeout = std::chrono::milliseconds(400);
    options.retry.backoff = std::chrono::milliseconds(1);
    options.retry.maxAttempts = 3;
    options.maxResponseBytes = 64 * 1024;
    return options;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  Handler handler_;
  int requests_ = 0;
};

const char* const kDocument =
    R"({"name":"projects/p/databases/(default)/documents/q/d","fields":{"n":{"integerValue":"7"}}})";

ScriptedServer::Handler Json(int status, std::string body) {
  return [status, body](const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, "application/json; charset=UTF-8");
  };
}

struct BadAnswer {
  const char* name;
  ScriptedServer::Handler handler;
  DocumentError documentCode;
  AuthError authCode;
};

const BadAnswer kBadAnswers[] = {
    {"malformed JSON", Json(200, R"({"name": "projects/p/data)"), DocumentError::DataLoss, AuthError::Failure},
    {"JSON of the wrong shape", Json(200, R"([1, 2, 3])"), DocumentError::DataLoss, AuthError::Failure},
    {"a value of an unknown kind",
     Json(200, R"({"name":"projects/p/databases/(default)/documents/q/d","fields":{"n":{"intValue":"7"}}})"),
     DocumentError::DataLoss, AuthError::Failure},
    {"an integer beyond 64 bits",
     Json(
         200,
         R"({"name":"projects/p/databases/(default)/documents/q/d","fields":{"n":{"integerValue":"9223372036854775808"}}})"),
     DocumentError::DataLoss, AuthError::Failure},
    {"the right body with a wrong content type",
     [](const httplib::Request&, httplib::Response& r) { r.set_content(kDocument, "text/plain"); },
     DocumentError::DataLoss, AuthError::Failure},
    {"an HTML error page",
     [](const httplib::Request&, httplib::Response& r) {
       r.status = 502;
       r.set_content("<html><body><h1>502 Bad Gateway</h1></body></html>", "text/html");
     },
     DocumentError::Internal, AuthError::Failure},
    {"an oversized body", Json(200, "[" + std::string(100 * 1024, ' ') + "]"), DocumentError::DataLoss,
     AuthError::Failure},
    {"a body cut off half-way",
     [](const httplib::Request&, httplib::Response& r) {
       r.set_content_provider(1000, "application/json", [](std::size_t, std::size_t, httplib::DataSink& sink) {
         sink.write(kDocument, 20);
         return false;  // the connection closes with 980 bytes owed
       });
     },
     DocumentError::Unavailable, AuthError::NetworkRequestFailed},
    {"a server slower than the timeout",
     [](const httplib::Request&, httplib::Response& r) {
       std::this_thread::sleep_for(std::chrono::milliseconds(900));
       r.set_content(kDocument, "application/json");
     },
     DocumentError::Unavailable, AuthError::NetworkRequestFailed},
};

TEST(FirebaseWire, BadAnswersFaultWithAClearCodeAndNeverCrash) {
  ScriptedServer server;
  auto backend = FirebaseBackend::Create(server.Options());
  auto services = backend->Services();
  for (const auto& c : kBadAnswers) {
    SCOPED_TRACE(c.name);
    server.Answer(c.handler);
    auto get = Await(services.documents->Document("q/d").Get());
    ASSERT_TRUE(get.IsFaulted());
    EXPECT_EQ(get.GetError().code, static_cast<int>(c.documentCode)) << get.GetError().message;
    EXPECT_FALSE(get.GetError().message.empty());
    auto query = Await(services.documents->Collection("q").Get());
    EXPECT_TRUE(query.IsFaulted());
    auto signIn = Await(services.auth->SignInWithEmailAndPassword("a@b.example", "segredo-123"));
    ASSERT_TRUE(signIn.IsFaulted());
    EXPECT_EQ(signIn.GetError().code, static_cast<int>(c.authCode)) << signIn.GetError().message;
    EXPECT_FALSE(services.auth->CurrentAccount());
  }
}

TEST(FirebaseWire, AClosedPortIsUnavailableForDocumentsAndANetworkFailureForSignIn) {
  FirebaseOptions options = ScriptedServer().Options();  // the server is gone again
  auto services = FirebaseBackend::Create(options)->Services();
  auto get = Await(services.documents->Document("q/d").Get());
  ASSERT_TRUE(get.IsFaulted());
  EXPECT_EQ(get.GetError().code, static_cast<int>(DocumentError::Unavailable));
  auto signIn = Await(services.auth->SignInWithEmailAndPassword("a@b.example", "segredo-123"));
  ASSERT_TRUE(signIn.IsFaulted());
  EXPECT_EQ(signIn.GetError().code, static_cast<int>(AuthError::NetworkRequestFailed));
}

ScriptedServer::Handler FailThenAnswer(int failures, int status, std::shared_ptr<std::atomic<int>> seen) {
  return [=](const httplib::Request&, httplib::Response& r) {
    if (seen->fetch_add(1) < failures) {
      r.status = status;
      r.set_content(R"({"error":{"code":503,"message":"try later","status":"UNAVAILABLE"}})", "application/json");
      return;
    }
    r.set_content(kDocument, "application/json");
  };
}

TEST(FirebaseWire, OnlyCallsSafeToRepeatAreRetriedAndOnlyOnTryAgainAnswers) {
  ScriptedServer server;
  auto services = FirebaseBackend::Create(server.Options())->Services();
  const struct {
    const char* name;
    int failures;
    int status;
    std::function<Task<void>()> call;
    bool succeeds;
    int requests;
  } kCases[] = {
      {"a read after two 503s", 2, 503,
       [&] {
         return services.documents->Document("q/d").Get().ContinueWith([](const Task<DocumentSnapshot>& t) {
           if (t.IsFaulted()) throw std::runtime_error(t.GetError().message);
         });
       },
       true, 3},
      {"a read after 429s gives up after its attempts", 5, 429,
       [&] {
         return services.documents->Document("q/d").Get().ContinueWith([](const Task<DocumentSnapshot>& t) {
           if (t.IsFaulted()) throw std::runtime_error(t.GetError().message);
         });
       },
       false, 3},
      {"a read is not retried on a 400", 5, 400,
       [&] {
         return services.documents->Document("q/d").Get().ContinueWith([](const Task<DocumentSnapshot>& t) {
           if (t.IsFaulted()) throw std::runtime_error(t.GetError().message);
         });
       },
       false, 1},
      {"a commit is never repeated", 1, 503,
       [&] { return services.documents->Batch().Delete(services.documents->Document("q/d")).Commit(); }, false, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto seen = std::make_shared<std::atomic<int>>(0);
    server.Answer(FailThenAnswer(c.failures, c.status, seen));
    auto task = Await(c.call());
    EXPECT_EQ(task.IsCompletedSuccessfully(), c.succeeds) << (task.IsFaulted() ? task.GetError().message : "");
    EXPECT_EQ(server.Requests(), c.requests);
  }
}

TEST(FirebaseWire, AFailingServiceSeesNoRetryStorm) {
  ScriptedServer server;
  FirebaseOptions options = server.Options();
  options.retry.maxAttempts = 5;
  options.retry.budgetReserve = 3;
  options.retry.budgetRatio = 0.1;
  auto services = FirebaseBackend::Create(options)->Services();
  server.Answer(Json(503, R"({"error":{"code":503,"message":"down","status":"UNAVAILABLE"}})"));
  for (int i = 0; i < 20; ++i) {
    auto task = Await(services.documents->Document("q/d").Get());
    EXPECT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(DocumentError::Unavailable));
  }
  // 20 calls, the reserve of 3 retries and 2 earned back; without a budget it would be 100.
  EXPECT_LE(server.Requests(), 20 + 3 + 2);
}

TEST(FirebaseWire, TheOfflineCacheAnswersReadsOnlyWhenAskedAndUntilCleared) {
  auto server = std::make_unique<ScriptedServer>();
  FirebaseOptions options = server->Options();
  options.offlineCache = true;
  auto cached = FirebaseBackend::Create(options)->Services();
  options.offlineCache = false;
  auto uncached = FirebaseBackend::Create(options)->Services();
  server->Answer([](const httplib::Request& request, httplib::Response& r) {
    if (request.path.find(":runQuery") != std::string::npos) {
      r.set_content(std::string("[{\"document\":") + kDocument + ",\"readTime\":\"2026-01-01T00:00:00Z\"}]",
                    "application/json");
    } else {
      r.set_content(kDocument, "application/json");
    }
  });
  for (auto* services : {&cached, &uncached}) {
    ASSERT_TRUE(Await(services->documents->Document("q/d").Get()).IsCompletedSuccessfully());
    ASSERT_TRUE(Await(services->documents->Collection("q").Get()).IsCompletedSuccessfully());
  }
  server.reset();  // offline from here on

  auto offline = Await(cached.documents->Document("q/d").Get());
  ASSERT_TRUE(offline.IsCompletedSuccessfully()) << offline.GetError().message;
  EXPECT_EQ(offline.Result().GetInteger("n"), 7);
  auto offlineQuery = Await(cached.documents->Collection("q").Get());
  ASSERT_TRUE(offlineQuery.IsCompletedSuccessfully());
  EXPECT_EQ(offlineQuery.Result().Size(), 1u);
  auto neverRead = Await(cached.documents->Document("q/other").Get());
  EXPECT_TRUE(neverRead.IsFaulted());

  auto notAsked = Await(uncached.documents->Document("q/d").Get());
  ASSERT_TRUE(notAsked.IsFaulted());
  EXPECT_EQ(notAsked.GetError().code, static_cast<int>(DocumentError::Unavailable));

  ASSERT_TRUE(Await(cached.documents->ClearPersistence()).IsCompletedSuccessfully());
  EXPECT_TRUE(Await(cached.documents->Document("q/d").Get()).IsFaulted());
}

TEST(FirebaseWire, A401RenewsTheIdTokenOnceAndSendsTheCallAgain) {
  ScriptedServer server;
  std::atomic<int> refreshes{0};
  std::atomic<int> refused{0};
  server.Answer([&](const httplib::Request& request, httplib::Response& r) {
    const auto tokens = [&](const char* id) {
      return std::string(R"({"localId":"u1","email":"a@b.example","idToken":")") + id +
             R"(","refreshToken":"r1","expiresIn":"3600","id_token":")" + id +
             R"(","refresh_token":"r2","expires_in":"3600","users":[{"localId":"u1","email":"a@b.example"}]})";
    };
    if (request.path.find("accounts:signInWithPassword") != std::string::npos ||
        request.path.find("accounts:lookup") != std::string::npos) {
      r.set_content(tokens("old.token.x"), "application/json");
    } else if (request.path.find("/v1/token") != std::string::npos) {
      ++refreshes;
      r.set_content(tokens("new.token.x"), "application/json");
    } else if (request.get_header_value("Authorization") != "Bearer new.token.x") {
      ++refused;
      r.status = 401;
      r.set_content(R"({"error":{"code":401,"message":"expired","status":"UNAUTHENTICATED"}})", "application/json");
    } else {
      r.set_content(kDocument, "application/json");
    }
  });
  auto services = FirebaseBackend::Create(server.Options())->Services();
  ASSERT_TRUE(Await(services.auth->SignInWithEmailAndPassword("a@b.example", "segredo-123")).IsCompletedSuccessfully());
  auto read = Await(services.documents->Document("q/d").Get());
  ASSERT_TRUE(read.IsCompletedSuccessfully()) << read.GetError().message;
  EXPECT_EQ(read.Result().GetInteger("n"), 7);
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(refused.load(), 1);
  EXPECT_TRUE(services.auth->CurrentAccount());
}

TEST(FirebaseWire, ServerMessagesMapToTheAuthCodes) {
  const struct {
    const char* message;
    AuthError code;
    const char* reason = "";
  } kCases[] = {
      {"EMAIL_NOT_FOUND", AuthError::UserNotFound},
      {"INVALID_ID_TOKEN", AuthError::InvalidUserToken},
      {"TOKEN_EXPIRED", AuthError::UserTokenExpired},
      {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", AuthError::UserTokenExpired},
      {"Bad Request", AuthError::InvalidApiKey, "keyInvalid"},
      {"Bad Request", AuthError::Failure, "badRequest"},
      {"Requests from this referer are blocked.", AuthError::AppNotAuthorized, "ipRefererBlocked"},
      {"WEAK_PASSWORD : Password should be at least 6 characters", AuthError::WeakPassword},
      {"TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled",
       AuthError::TooManyRequests},
      {"INVALID_LOGIN_CREDENTIALS", AuthError::Failure},
      {"USER_DISABLED", AuthError::UserDisabled},
      {"SOMETHING_NEW", AuthError::Failure},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(firebase::AuthErrorFromMessage(c.message, c.reason), c.code);
  }
}

TEST(FirebaseWire, TimestampsReadInAnyOffsetAndCutPastMicroseconds) {
  const struct {
    const char* text;
    std::optional<Timestamp> time;
  } kCases[] = {
      {"1970-01-01T00:00:00Z", Timestamp{0, 0}},
      {"2026-01-02T03:04:05.123456789Z", Timestamp{1767323045, 123456000}},
      {"2026-01-02T01:04:05.5-02:00", Timestamp{1767323045, 500000000}},
      {"1969-12-31T23:59:59Z", Timestamp{-1, 0}},
      {"2026-01-02T03:04:05", std::nullopt},
      {"2026-13-02T03:04:05Z", std::nullopt},
      {"2026-01-02T03:04:05.Z", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(firebase::ParseTimestamp(c.text), c.time);
  }
}

std::string FromBase64Url(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : (c == '_' ? '/' : c);
  while (text.size() % 4 != 0) text += '=';
  std::string out(text.size(), '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '\0') out.pop_back();  // padding bytes
  return out;
}

// Checks an RS256 assertion as the token endpoint does: signature, issuer, audience, lifetime.
bool AssertionIsValid(const std::string& jwt, const ServiceAccountCredential& credential) {
  const auto first = jwt.find('.');
  const auto second = jwt.find('.', first + 1);
  if (first == std::string::npos || second == std::string::npos) return false;
  const std::string input = jwt.substr(0, second);
  std::string signature = jwt.substr(second + 1);
  for (char& c : signature) c = c == '-' ? '+' : (c == '_' ? '/' : c);
  while (signature.size() % 4 != 0) signature += '=';
  std::string raw(signature.size(), '\0');
  int length =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                      reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(signature.size()));
  if (length < 0) return false;
  length -= static_cast<int>(std::count(signature.end() - 2, signature.end(), '='));
  raw.resize(static_cast<std::size_t>(length));
  BIO* bio = BIO_new_mem_buf(credential.privateKey.data(), static_cast<int>(credential.privateKey.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const bool verified = key != nullptr && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                        EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(raw.data()), raw.size(),
                                         reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  if (!verified) return false;
  auto header = nlohmann::json::parse(FromBase64Url(jwt.substr(0, first)), nullptr, false);
  auto claims = nlohmann::json::parse(FromBase64Url(jwt.substr(first + 1, second - first - 1)), nullptr, false);
  return header.is_object() && header.value("alg", "") == "RS256" && claims.is_object() &&
         claims.value("iss", "") == credential.clientEmail && claims.value("aud", "") == credential.tokenUri &&
         claims.value("exp", 0) - claims.value("iat", 0) == 3600;
}

TEST(FirebaseAdminToken, TheSignedAssertionIsExchangedOnceAndItsTokenSent) {
  ScriptedServer server;
  auto credential =
      ServiceAccountCredential::ReadFile(std::string(QUARVEL_SOURCE_DIR) + "/config/demo-service-account.json");
  ASSERT_TRUE(credential.Ok());
  ServiceAccountCredential key = credential.Value();
  key.tokenUri = server.Url() + "/token";
  std::atomic<int> exchanges{0};
  std::atomic<bool> refuse{false};
  server.Answer([&](const httplib::Request& request, httplib::Response& r) {
    if (request.path == "/token") {
      ++exchanges;
      if (refuse || request.get_param_value("grant_type") != "urn:ietf:params:oauth:grant-type:jwt-bearer" ||
          !AssertionIsValid(request.get_param_value("assertion"), key)) {
        r.status = 400;
        r.set_content(R"({"error":"invalid_grant","error_description":"Invalid JWT Signature."})", "application/json");
        return;
      }
      r.set_content(R"({"access_token":"ya29.quarvel-test","expires_in":3599,"token_type":"Bearer"})",
                    "application/json");
      return;
    }
    if (request.get_header_value("Authorization") != "Bearer ya29.quarvel-test") {
      r.status = 401;
      r.set_content(R"({"error":{"code":401,"message":"Invalid Credentials","status":"UNAUTHENTICATED"}})",
                    "application/json");
      return;
    }
    r.set_content(R"({"users":[{"localId":"u1","email":"ana@vitta.example","displayName":"Ana"}]})",
                  "application/json");
  });
  FirebaseOptions options = server.Options();
  options.projectId = key.projectId;
  auto services = FirebaseBackend::Create(options)->Services();
  auto admin = services.app->CreateAdminAuth(key);
  ASSERT_TRUE(admin.Ok()) << admin.GetError().message;
  for (int i = 0; i < 2; ++i) {
    auto user = Await(admin.Value()->GetUser("u1"));
    ASSERT_TRUE(user.IsCompletedSuccessfully()) << user.GetError().message;
    EXPECT_EQ(user.Result().email, "ana@vitta.example");
  }
  EXPECT_EQ(exchanges.load(), 1) << "the token is kept until shortly before it runs out";

  // A credential the token endpoint turns down.
  refuse = true;
  auto other = FirebaseBackend::Create(options)->Services();
  auto refused = other.app->CreateAdminAuth(key);
  ASSERT_TRUE(refused.Ok());
  auto denied = Await(refused.Value()->GetUser("u1"));
  ASSERT_TRUE(denied.IsFaulted());
  EXPECT_EQ(denied.GetError().code, static_cast<int>(AuthError::InvalidCredential));

  ServiceAccountCredential foreign = key;
  foreign.projectId = "another-project";
  EXPECT_FALSE(FirebaseBackend::Create(options)->Services().app->CreateAdminAuth(foreign).Ok());
  ServiceAccountCredential broken = key;
  broken.privateKey = "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
  EXPECT_FALSE(FirebaseBackend::Create(options)->Services().app->CreateAdminAuth(broken).Ok());
}

TEST(FirebaseWire, TheFuzzCorpusDecodesWithoutCrashing) {
  int inputs = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::string(QUARVEL_SOURCE_DIR) + "/fuzz/corpus/firebase")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every input, and every cut of it: truncated answers must fail cleanly too.
    for (std::size_t length = 0; length <= bytes.size(); length += 1 + bytes.size() / 16) {
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), length);
    }
    ++inputs;
  }
  EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace quarvel
