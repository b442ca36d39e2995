#include <gtest/gtest.h>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/backend/App.h"
#include "platform/backend/contract/BackendUnderTest.h"
#include "platform/core/Log.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::BackendContract;

class Auth : public BackendContract {};
class AdminAuthContract : public BackendContract {};

constexpr const char* kPassword = "s3nha-Forte";

// A registered service-account key, as the admin tool's seed would leave it.
ServiceAccountCredential DemoCredential() {
  ServiceAccountCredential credential;
  credential.type = "service_account";
  credential.projectId = "quarvel-demo";
  credential.privateKeyId = "test-key";
  credential.privateKey = "-----BEGIN PRIVATE KEY-----\nMIItest\n-----END PRIVATE KEY-----\n";
  credential.clientEmail = "admin@quarvel-demo.iam.gserviceaccount.com";
  return credential;
}

std::shared_ptr<AdminAuth> OpenAdmin(testing::BackendUnderTest& fixture) {
  EXPECT_TRUE(Await(fixture.Services().app->RegisterServiceAccount(DemoCredential())).IsCompletedSuccessfully());
  auto admin = fixture.Services().app->CreateAdminAuth(DemoCredential());
  EXPECT_TRUE(admin.Ok());
  return admin.Ok() ? admin.Value() : nullptr;
}

int CodeOf(const Task<Ref<Account>>& task) { return task.IsFaulted() ? task.GetError().code : 0; }

TEST_P(Auth, EachCodeComesFromTheInputTheHostedServiceMapsToIt) {
  const struct {
    const char* name;
    const char* email;
    const char* password;
    AuthError code;
  } kCases[] = {
      {"no e-mail", "", kPassword, AuthError::MissingEmail},
      {"no e-mail and no password", "", "", AuthError::MissingEmail},
      {"no password", "ana@vitta.example", "", AuthError::MissingPassword},
      {"malformed e-mail", "ana.vitta.example", kPassword, AuthError::InvalidEmail},
      {"two at signs", "ana@vitta@example", kPassword, AuthError::InvalidEmail},
      {"e-mail with blanks around it", " ana@vitta.example ", kPassword, AuthError::UserNotFound},
      {"no such account", "nobody@vitta.example", kPassword, AuthError::UserNotFound},
      {"wrong password", "ana@vitta.example", "wrong-password", AuthError::WrongPassword},
      {"password with a trailing blank", "ana@vitta.example", "s3nha-Forte ", AuthError::WrongPassword},
      {"e-mail in other letter case", "ANA@Vitta.example", kPassword, AuthError::None},
  };
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  ASSERT_TRUE(Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana"})).IsCompletedSuccessfully());
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(fixture.Services().auth->SignInWithEmailAndPassword(c.email, c.password));
    EXPECT_EQ(CodeOf(task), static_cast<int>(c.code)) << (task.IsFaulted() ? task.GetError().message : "");
  }
}

TEST_P(Auth, RepeatedFailuresWithinTheWindowGiveTooManyRequests) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  ASSERT_TRUE(Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana"})).IsCompletedSuccessfully());
  auto auth = fixture.Services().auth;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(CodeOf(Await(auth->SignInWithEmailAndPassword("ana@vitta.example", "wrong"))), 12);
  }
  EXPECT_EQ(CodeOf(Await(auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword))), 13)
      << "the right password does not lift the lock-out";
  EXPECT_EQ(CodeOf(Await(fixture.OpenAnother().auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword))), 13)
      << "the lock-out is stored, not per process";
  fixture.AdvanceClock(std::chrono::seconds(301));
  EXPECT_EQ(CodeOf(Await(auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword))), 0);
}

TEST_P(Auth, FailuresSpreadBeyondTheWindowDoNotLockOut) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  ASSERT_TRUE(Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana"})).IsCompletedSuccessfully());
  auto auth = fixture.Services().auth;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(CodeOf(Await(auth->SignInWithEmailAndPassword("ana@vitta.example", "wrong"))), 12);
    fixture.AdvanceClock(std::chrono::seconds(100));
  }
}

TEST_P(Auth, SignInGivesOneAccountObjectAndRaisesTheEventFirst) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  ASSERT_TRUE(Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana Souza"})).IsCompletedSuccessfully());
  auto auth = fixture.Services().auth;
  std::mutex mutex;
  std::vector<Ref<Account>> seen;
  const auto id = auth->AddStateChangedListener([&] {
    std::lock_guard lock(mutex);
    seen.push_back(auth->CurrentAccount());
  });
  auto task = Await(auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword));
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  const Ref<Account>& account = task.Result();
  EXPECT_TRUE(account == auth->CurrentAccount());
  EXPECT_TRUE(auth->CurrentAccount() == auth->CurrentAccount());
  EXPECT_EQ(account->Email(), "ana@vitta.example");
  EXPECT_EQ(account->DisplayName(), "Ana Souza");
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 1u) << "the event was raised before the sign-in completed";
    EXPECT_TRUE(seen[0] == account);
  }

  ASSERT_TRUE(Await(auth->SignOut()).IsCompletedSuccessfully());
  EXPECT_TRUE(auth->CurrentAccount().IsNone());
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[1].IsNone());
  }
  EXPECT_TRUE(account) << "the account of an ended sign-in stays readable and is not destroyed";

  auto again = Await(auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword));
  EXPECT_FALSE(again.Result() == account) << "a new sign-in is a new account object";
  EXPECT_EQ(again.Result()->Uid(), account->Uid());

  auth->RemoveStateChangedListener(id);
  ASSERT_TRUE(Await(auth->SignOut()).IsCompletedSuccessfully());
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen.size(), 3u) << "no event after unsubscribing";
}

TEST_P(Auth, SignOutWithNobodySignedInStillRaisesTheEvent) {
  testing::BackendUnderTest& fixture = Under();
  auto auth = fixture.Services().auth;
  std::atomic<int> events = 0;
  auth->AddStateChangedListener([&] { ++events; });
  ASSERT_TRUE(Await(auth->SignOut()).IsCompletedSuccessfully());
  EXPECT_EQ(events, 1);
}

TEST_P(Auth, AnonymousSignInCreatesAnAnonymousAccount) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  auto task = Await(fixture.Services().auth->SignInAnonymously());
  ASSERT_TRUE(task.IsCompletedSuccessfully());
  EXPECT_TRUE(task.Result()->IsAnonymous());
  EXPECT_TRUE(task.Result()->Email().empty());
  auto found = Await(admin->GetUser(task.Result()->Uid()));
  ASSERT_TRUE(found.IsCompletedSuccessfully());
  EXPECT_TRUE(found.Result().isAnonymous);
  ASSERT_TRUE(Await(admin->DeleteUser(task.Result()->Uid())).IsCompletedSuccessfully());
  EXPECT_EQ(Await(admin->GetUser(task.Result()->Uid())).GetError().code, 14);
}

TEST_P(Auth, NoLogLineHoldsAPassword) {
  LogCapture capture;
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  (void)Await(admin->CreateUser({"ana@vitta.example", kPassword, "Ana"}));
  (void)Await(admin->CreateUser({"short@vitta.example", "12345", "Short"}));
  auto auth = fixture.Services().auth;
  (void)Await(auth->SignInWithEmailAndPassword("ana@vitta.example", "wrong-guess"));
  (void)Await(auth->SignInWithEmailAndPassword("ana@vitta.example", kPassword));
  for (const char* secret : {kPassword, "wrong-guess", "12345"}) {
    EXPECT_FALSE(capture.Contains(secret)) << capture.Text();
  }
}

TEST_P(AdminAuthContract, AccountRules) {
  testing::BackendUnderTest& fixture = Under();
  auto admin = OpenAdmin(fixture);
  auto created = Await(admin->CreateUser({"Bruno@Vitta.example", kPassword, "Bruno"}));
  ASSERT_TRUE(created.IsCompletedSuccessfully());
  EXPECT_EQ(created.Result().email, "bruno@vitta.example") << "e-mails are kept in lower case, as the hosted service";
  const struct {
    const char* name;
    NewAccount account;
    AuthError code;
  } kCases[] = {
      {"e-mail in use in other letter case", {"BRUNO@vitta.example", kPassword, ""}, AuthError::EmailAlreadyInUse},
      {"password of five characters", {"new@vitta.example", "12345", ""}, AuthError::WeakPassword},
      {"an accented letter counts as one character", {"new@vitta.example", "senhá", ""}, AuthError::WeakPassword},
      {"malformed e-mail", {"new.vitta.example", kPassword, ""}, AuthError::InvalidEmail},
      {"six characters with a blank are enough", {"six@vitta.example", "12345 ", ""}, AuthError::None},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(admin->CreateUser(c.account));
    EXPECT_EQ(task.IsFaulted() ? task.GetError().code : 0, static_cast<int>(c.code));
  }
  auto byEmail = Await(admin->GetUserByEmail("bruno@VITTA.example"));
  ASSERT_TRUE(byEmail.IsCompletedSuccessfully());
  EXPECT_EQ(byEmail.Result().uid, created.Result().uid);
  EXPECT_EQ(Await(admin->GetUser(created.Result().uid)).Result().displayName, "Bruno");
  EXPECT_EQ(Await(admin->GetUserByEmail("nobody@vitta.example")).GetError().code, 14);
  EXPECT_EQ(Await(admin->GetUser("")).GetError().code, 14);
  ASSERT_TRUE(Await(admin->DeleteUser(created.Result().uid)).IsCompletedSuccessfully());
  EXPECT_EQ(Await(admin->DeleteUser(created.Result().uid)).GetError().code, 14);
  EXPECT_EQ(Await(admin->GetUserByEmail("bruno@vitta.example")).GetError().code, 14);
}

TEST_P(AdminAuthContract, IsCreatedOnceAndOnlyFromAKnownCredential) {
  testing::BackendUnderTest& fixture = Under();
  auto app = fixture.Services().app;
  EXPECT_EQ(app->DefaultAdminAuth(), nullptr);
  auto admin = app->CreateAdminAuth(DemoCredential());
  ASSERT_TRUE(admin.Ok());
  EXPECT_EQ(app->DefaultAdminAuth(), admin.Value());
  EXPECT_FALSE(app->CreateAdminAuth(DemoCredential()).Ok()) << "at most once per run";
  auto refused = Await(admin.Value()->ListUsers());
  ASSERT_TRUE(refused.IsFaulted()) << "the key was never registered with this backend";
  EXPECT_EQ(refused.GetError().code, static_cast<int>(AuthError::InvalidCredential));

  ServiceAccountCredential forged = DemoCredential();
  forged.privateKey = "-----BEGIN PRIVATE KEY-----\nMIIforged\n-----END PRIVATE KEY-----\n";
  ASSERT_TRUE(Await(fixture.Services().app->RegisterServiceAccount(DemoCredential())).IsCompletedSuccessfully());
  EXPECT_TRUE(Await(admin.Value()->ListUsers()).IsCompletedSuccessfully());
  auto other = fixture.OpenAnother();
  auto forgedAdmin = other.app->CreateAdminAuth(forged);
  ASSERT_TRUE(forgedAdmin.Ok());
  EXPECT_EQ(Await(forgedAdmin.Value()->ListUsers()).GetError().code, static_cast<int>(AuthError::InvalidCredential));
}

TEST(ServiceAccountCredential, ParseNamesWhatIsWrongWithoutEchoingTheKey) {
  const struct {
    const char* name;
    const char* json;
    const char* fragment;  // null: parses
  } kCases[] = {
      {"complete",
       R"({"type":"service_account","project_id":"p","private_key_id":"k","private_key":"-----BEGIN PRIVATE KEY-----\nXYZ\n-----END PRIVATE KEY-----\n","client_email":"a@p.iam.gserviceaccount.com"})",
       nullptr},
      {"not JSON", "{", "not a JSON object"},
      {"missing key", R"({"type":"service_account","project_id":"p","private_key_id":"k","client_email":"a@b"})",
       "\"private_key\""},
      {"wrong type",
       R"({"type":"user","project_id":"p","private_key_id":"k","private_key":"-----BEGIN PRIVATE KEY-----","client_email":"a"})",
       "\"type\""},
      {"key not PEM",
       R"({"type":"service_account","project_id":"p","private_key_id":"k","private_key":"hunter2","client_email":"a"})",
       "not a PEM"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto parsed = ServiceAccountCredential::Parse(c.json);
    if (c.fragment == nullptr) {
      EXPECT_TRUE(parsed.Ok());
    } else {
      ASSERT_FALSE(parsed.Ok());
      EXPECT_NE(parsed.GetError().message.find(c.fragment), std::string::npos) << parsed.GetError().message;
      EXPECT_EQ(parsed.GetError().message.find("hunter2"), std::string::npos);
    }
  }
}

QUARVEL_BACKEND_CONTRACT(Auth);
QUARVEL_BACKEND_CONTRACT(AdminAuthContract);

}  // namespace
}  // namespace quarvel
