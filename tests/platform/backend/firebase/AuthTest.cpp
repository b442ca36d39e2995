// The authentication and admin services on the real auth emulator, through the interfaces only.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>

#include "Emulators.h"
#include "platform/backend/Auth.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::EmulatorFixture;

// Adds only a suite name to the fixture. SetUp empties the emulators and builds a new backend
// before each case, so accounts and the signed-in state do not carry over, and exact counts such
// as "two users" below can be trusted to come from the case itself.
class FirebaseAuthTest : public EmulatorFixture {};

TEST_F(FirebaseAuthTest, SignInGivesTheAccountAndRaisesTheEventBeforeTheTaskEnds) {
  CreateAccount("Ana@Clinica.example", "segredo-123", "Ana Souza");
  auto& auth = *Services().auth;
  std::atomic<int> raised{0};
  std::atomic<bool> sawAccount{false};
  // The listener reads CurrentAccount from inside the event, which shows what the service already
  // reports at that moment. It holds raised and sawAccount by reference, so both must outlive the
  // last event. They are atomic so that the listener may run on another thread than the test's.
  auth.AddStateChangedListener([&] {
    ++raised;
    sawAccount = static_cast<bool>(Services().auth->CurrentAccount());
  });
  // Signs in with other letter case than the account was created with; both spellings must lead to
  // the same account, whose address comes back in lower case.
  auto signIn = Await(auth.SignInWithEmailAndPassword("ana@CLINICA.example", "segredo-123"));
  ASSERT_TRUE(signIn.IsCompletedSuccessfully()) << signIn.GetError().message;
  const Ref<Account>& account = signIn.Result();
  EXPECT_EQ(account->Email(), "ana@clinica.example");
  EXPECT_EQ(account->DisplayName(), "Ana Souza");
  EXPECT_FALSE(account->IsAnonymous());
  // Read straight after Await with no further wait, so the event must have been raised before the
  // task completed. Exactly 1 also rules out a second event for the same sign-in.
  EXPECT_EQ(raised.load(), 1);
  EXPECT_TRUE(sawAccount.load());
  EXPECT_EQ(auth.CurrentAccount(), account);

  auto out = Await(auth.SignOut());
  EXPECT_TRUE(out.IsCompletedSuccessfully());
  EXPECT_FALSE(auth.CurrentAccount());
  // One event for the sign-in and one for the sign-out make 2. That sawAccount is now false shows
  // the account was already cleared when the listener ran.
  EXPECT_EQ(raised.load(), 2);
  EXPECT_FALSE(sawAccount.load());
}

TEST_F(FirebaseAuthTest, SignInFailuresCarryTheServiceCodes) {
  const UserRecord bruno = CreateAccount("bruno@clinica.example", "segredo-123");
  CreateAccount("off@clinica.example", "segredo-123");
  auto off = Await(Admin()->GetUserByEmail("off@clinica.example"));
  ASSERT_TRUE(off.IsCompletedSuccessfully());
  // Disabling goes through the concrete backend, not the admin interface. The account keeps its
  // right password, so in its row below only the disabled state can cause the refusal.
  ASSERT_TRUE(Await(Firebase().SetUserDisabled(off.Result().uid, true)).IsCompletedSuccessfully());
  // Each row expects its own code, not just any failure. An empty e-mail and one of three spaces
  // differ: the first gives MissingEmail, the second InvalidEmail. The wrong-password row uses an
  // account that exists, so it cannot be mistaken for an unknown one.
  const struct {
    const char* name;
    std::string email;
    std::string password;
    AuthError code;
  } kCases[] = {
      {"no e-mail (checked before sending)", "", "segredo-123", AuthError::MissingEmail},
      {"blank e-mail", "   ", "segredo-123", AuthError::InvalidEmail},
      {"no password", "bruno@clinica.example", "", AuthError::MissingPassword},
      {"malformed e-mail", "bruno.clinica.example", "segredo-123", AuthError::InvalidEmail},
      {"no such account", "ninguem@clinica.example", "segredo-123", AuthError::UserNotFound},
      {"wrong password", "bruno@clinica.example", "errada-456", AuthError::WrongPassword},
      {"disabled account", "off@clinica.example", "segredo-123", AuthError::UserDisabled},
  };
  int raised = 0;
  Services().auth->AddStateChangedListener([&] { ++raised; });
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(Services().auth->SignInWithEmailAndPassword(c.email, c.password));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(c.code)) << task.GetError().message;
    EXPECT_FALSE(task.GetError().message.empty());
    EXPECT_FALSE(Services().auth->CurrentAccount());
  }
  // Checked once after the loop, so it covers all seven rows: a sign-in that fails leaves no
  // account and raises no event.
  EXPECT_EQ(raised, 0);
  (void)bruno;
}

TEST_F(FirebaseAuthTest, AnUnreachableServiceIsANetworkFailure) {
  FirebaseOptions options = testing::Emulators::Shared().Options();
  // The port was bound and released a moment ago, so normally nothing listens there and the
  // connection is refused. Only the auth host changes; the other options still point at the
  // running emulators.
  options.authEmulatorHost = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
  auto other = Another(options);
  auto task = Await(other->Services().auth->SignInWithEmailAndPassword("a@b.example", "segredo-123"));
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_EQ(task.GetError().code, static_cast<int>(AuthError::NetworkRequestFailed));
  auto anonymous = Await(other->Services().auth->SignInAnonymously());
  ASSERT_TRUE(anonymous.IsFaulted());
  EXPECT_EQ(anonymous.GetError().code, static_cast<int>(AuthError::NetworkRequestFailed));
}

TEST_F(FirebaseAuthTest, AnonymousSignInMakesANewAccountEachTime) {
  auto first = Await(Services().auth->SignInAnonymously());
  ASSERT_TRUE(first.IsCompletedSuccessfully()) << first.GetError().message;
  EXPECT_TRUE(first.Result()->IsAnonymous());
  EXPECT_TRUE(first.Result()->Email().empty());
  // Signs in again without signing out first. The second account must replace the first as the
  // current one, while the first stays in the service, which is why the listing below has 2 users.
  auto second = Await(Services().auth->SignInAnonymously());
  ASSERT_TRUE(second.IsCompletedSuccessfully());
  EXPECT_NE(first.Result()->Uid(), second.Result()->Uid());
  EXPECT_EQ(Services().auth->CurrentAccount(), second.Result());
  auto users = Await(Admin()->ListUsers());
  ASSERT_TRUE(users.IsCompletedSuccessfully()) << users.GetError().message;
  EXPECT_EQ(users.Result().size(), 2u);
  for (const auto& user : users.Result()) EXPECT_TRUE(user.isAnonymous);
}

TEST_F(FirebaseAuthTest, AdminCreatesLooksUpListsAndDeletesAccounts) {
  auto admin = Admin();
  const UserRecord made = CreateAccount("Gestor@Vitta.example", "segredo-123", "Gestora Vitta");
  EXPECT_EQ(made.email, "gestor@vitta.example");
  EXPECT_FALSE(made.uid.empty());
  CreateAccount("ana@vitta.example", "segredo-123");
  // Adds a third account, without an e-mail, for the listing to place.
  ASSERT_TRUE(Await(Services().auth->SignInAnonymously()).IsCompletedSuccessfully());

  auto byId = Await(admin->GetUser(made.uid));
  ASSERT_TRUE(byId.IsCompletedSuccessfully());
  EXPECT_EQ(byId.Result().email, "gestor@vitta.example");
  EXPECT_EQ(byId.Result().displayName, "Gestora Vitta");
  auto byEmail = Await(admin->GetUserByEmail("GESTOR@vitta.example"));
  ASSERT_TRUE(byEmail.IsCompletedSuccessfully());
  EXPECT_EQ(byEmail.Result().uid, made.uid);

  auto users = Await(admin->ListUsers());
  ASSERT_TRUE(users.IsCompletedSuccessfully()) << users.GetError().message;
  std::vector<std::string> emails;
  for (const auto& u : users.Result()) emails.push_back(u.isAnonymous ? "(anonymous)" : u.email);
  // Comparing whole vectors pins the order too: addresses come alphabetically, though gestor was
  // made before ana, and the anonymous account comes last. Its label stands in for an address it
  // does not have.
  EXPECT_EQ(emails, (std::vector<std::string>{"ana@vitta.example", "gestor@vitta.example", "(anonymous)"}));

  ASSERT_TRUE(Await(admin->DeleteUser(made.uid)).IsCompletedSuccessfully());
  auto gone = Await(admin->GetUser(made.uid));
  ASSERT_TRUE(gone.IsFaulted());
  EXPECT_EQ(gone.GetError().code, static_cast<int>(AuthError::UserNotFound));
  // Deleting the same uid twice must fail with UserNotFound rather than pass quietly as already
  // done.
  auto again = Await(admin->DeleteUser(made.uid));
  ASSERT_TRUE(again.IsFaulted());
  EXPECT_EQ(again.GetError().code, static_cast<int>(AuthError::UserNotFound));
}

TEST_F(FirebaseAuthTest, AdminRefusesBadAccounts) {
  auto admin = Admin();
  // Gives the first row an address to collide with. The row spells it TAKEN@, so the check for
  // duplicates must ignore letter case.
  CreateAccount("taken@vitta.example", "segredo-123");
  const struct {
    const char* name;
    NewAccount account;
    AuthError code;
  } kCases[] = {
      {"e-mail in use, in other letter case", {"TAKEN@vitta.example", "segredo-123", ""}, AuthError::EmailAlreadyInUse},
      {"weak password", {"new@vitta.example", "12345", ""}, AuthError::WeakPassword},
      {"malformed e-mail", {"new.vitta.example", "segredo-123", ""}, AuthError::InvalidEmail},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto task = Await(admin->CreateUser(c.account));
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_EQ(task.GetError().code, static_cast<int>(c.code)) << task.GetError().message;
  }
  auto lookup = Await(admin->GetUserByEmail("nobody@vitta.example"));
  ASSERT_TRUE(lookup.IsFaulted());
  EXPECT_EQ(lookup.GetError().code, static_cast<int>(AuthError::UserNotFound));
  // Admin() above has already opened the administrative interface for this app, and a second
  // creation must be refused. The fixture's Admin() therefore reuses the existing one on later
  // calls.
  EXPECT_FALSE(Services().app->CreateAdminAuth(ServiceAccountCredential{}).Ok()) << "created twice";
}

TEST_F(FirebaseAuthTest, TheDependencyCheckReportsMissingSettings) {
  // The task succeeds whether or not the settings are complete; the verdict is in its result, so
  // both halves of this test first check for completion and then compare the status.
  auto check = Await(Services().app->CheckAndFixDependencies());
  ASSERT_TRUE(check.IsCompletedSuccessfully());
  EXPECT_EQ(check.Result(), DependencyStatus::Available);
  FirebaseOptions hosted;  // the hosted service without a project or key
  // The backend is a temporary that lives to the end of this full expression, so it is still there
  // while Await waits.
  auto incomplete = Await(FirebaseBackend::Create(hosted)->Services().app->CheckAndFixDependencies());
  ASSERT_TRUE(incomplete.IsCompletedSuccessfully());
  EXPECT_EQ(incomplete.Result(), DependencyStatus::UnavailableInvalid);
}

}  // namespace
}  // namespace quarvel
