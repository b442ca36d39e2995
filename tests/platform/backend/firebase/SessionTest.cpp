// The signed-in session's tokens on the real auth emulator: renewed before they run out, and a
// refresh token the service turns down signs the account out and raises the changed event.
#include <gtest/gtest.h>
#include <atomic>
#include <memory>
#include <string>

#include "Emulators.h"
#include "platform/core/Log.h"

namespace quarvel {
namespace {

using testing::Await;
using testing::EmulatorFixture;

// Accounts are made and changed through the fixture's own backend, on real time, while the session
// under test lives in a backend from Device(). Both reach the same emulators, so a test can
// disable an account without the device being told.
class FirebaseSessionTest : public EmulatorFixture {
 protected:
  // A second backend whose clock the test moves, counting token refreshes.
  std::shared_ptr<FirebaseBackend> Device() {
    FirebaseOptions options = testing::Emulators::Shared().Options();
    // The clock is real time plus an offset. The lambdas share ownership of the offset and the
    // counter, so a backend that outlives the test body still reads valid memory.
    options.clock = [now = now_] { return std::chrono::system_clock::now() + now->load(); };
    options.observer = [refreshes = refreshes_](const firebase::HttpRequest& request) {
      // The auth emulator's URLs carry the service's host name in their path, so this text also
      // matches there.
      if (request.url.find("securetoken.googleapis.com/v1/token") != std::string::npos) ++*refreshes;
    };
    return Another(options);
  }
  // Steps add up: 54 and then 2 minutes make 56. The load and the store are two separate
  // operations, so only one thread should call this.
  void Advance(std::chrono::minutes by) { now_->store(now_->load() + by); }

  std::shared_ptr<std::atomic<std::chrono::system_clock::duration>> now_ =
      std::make_shared<std::atomic<std::chrono::system_clock::duration>>(std::chrono::system_clock::duration{0});
  std::shared_ptr<std::atomic<int>> refreshes_ = std::make_shared<std::atomic<int>>(0);
};

TEST_F(FirebaseSessionTest, TheIdTokenIsRenewedShortlyBeforeItRunsOut) {
  CreateAccount("ana@vitta.example", "segredo-123");
  auto device = Device();
  auto services = device->Services();
  ASSERT_TRUE(
      Await(services.auth->SignInWithEmailAndPassword("ana@vitta.example", "segredo-123")).IsCompletedSuccessfully());
  ASSERT_TRUE(Await(services.documents->Document("a/b").Set({{"n", 1}})).IsCompletedSuccessfully());
  EXPECT_EQ(refreshes_->load(), 0);
  // An ID token lasts 60 minutes, so 6 remain here and 4 after the next step. Together the two
  // counts place the start of renewal between those values.
  Advance(std::chrono::minutes(54));
  ASSERT_TRUE(Await(services.documents->Document("a/b").Get()).IsCompletedSuccessfully());
  EXPECT_EQ(refreshes_->load(), 0) << "six minutes left: no refresh yet";
  Advance(std::chrono::minutes(2));
  // Two calls at once share one refresh.
  auto first = services.documents->Document("a/b").Get();
  // Started before the first call is awaited, so both find the token due for renewal. A count of 2
  // below would mean that each had refreshed on its own.
  auto second = services.documents->Collection("a").Get();
  ASSERT_TRUE(Await(first).IsCompletedSuccessfully()) << first.GetError().message;
  ASSERT_TRUE(Await(second).IsCompletedSuccessfully());
  EXPECT_EQ(refreshes_->load(), 1);
  EXPECT_TRUE(services.auth->CurrentAccount());
}

TEST_F(FirebaseSessionTest, ARefusedRefreshTokenSignsTheAccountOutAndRaisesTheEvent) {
  const struct {
    const char* name;
    bool disable;  // else delete
  } kCases[] = {{"account deleted", false}, {"account disabled", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once for the whole test, so each row empties the emulators itself and can create
    // the same address again whatever the row before left behind.
    testing::Emulators::Shared().Reset();
    const UserRecord user = CreateAccount("ana@vitta.example", "segredo-123");
    auto device = Device();
    auto services = device->Services();
    ASSERT_TRUE(
        Await(services.auth->SignInWithEmailAndPassword("ana@vitta.example", "segredo-123")).IsCompletedSuccessfully());
    std::atomic<int> raised{0};
    std::atomic<bool> signedIn{true};
    services.auth->AddStateChangedListener([&] {
      ++raised;
      signedIn = static_cast<bool>(services.auth->CurrentAccount());
    });
    if (c.disable) {
      // Neither change goes through the device, which still holds a session that looks valid. It
      // can learn of the refusal only when it next tries to refresh.
      ASSERT_TRUE(Await(Firebase().SetUserDisabled(user.uid, true)).IsCompletedSuccessfully());
    } else {
      ASSERT_TRUE(Await(Admin()->DeleteUser(user.uid)).IsCompletedSuccessfully());
    }
    // Leaves 2 minutes, past the point of renewal, so the read below has to refresh first. The
    // offset is not reset between rows: the second row signs in at 58 minutes and reads at 116.
    Advance(std::chrono::minutes(58));
    LogCapture log;
    auto read = Await(services.documents->Document("a/b").Get());
    ASSERT_TRUE(read.IsFaulted());
    EXPECT_EQ(read.GetError().code, static_cast<int>(DocumentError::Unauthenticated));
    EXPECT_FALSE(services.auth->CurrentAccount());
    // One failed refresh must give one event, and signedIn being false shows that the account was
    // gone by the time the listener ran.
    EXPECT_EQ(raised.load(), 1);
    EXPECT_FALSE(signedIn.load());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "ID token refresh failed"));
    EXPECT_FALSE(log.Contains("_AuthEmulatorRefreshToken")) << "the refresh token reached the log";
    // Signed out, the next call goes without a token instead of refreshing again.
    EXPECT_TRUE(Await(services.documents->Document("a/b").Get()).IsCompletedSuccessfully());
    // Still 1: the read made while signed out must not raise the event again.
    EXPECT_EQ(raised.load(), 1);
  }
}

TEST_F(FirebaseSessionTest, SigningOutDuringARefreshKeepsTheAccountSignedOut) {
  CreateAccount("ana@vitta.example", "segredo-123");
  auto device = Device();
  auto services = device->Services();
  ASSERT_TRUE(
      Await(services.auth->SignInWithEmailAndPassword("ana@vitta.example", "segredo-123")).IsCompletedSuccessfully());
  Advance(std::chrono::minutes(58));
  auto read = services.documents->Document("a/b").Get();  // starts a refresh
  // Called without awaiting the read, so the sign-out can overtake the refresh. The read's own
  // outcome is dropped, as it may end either way. It is still awaited before the check below, so a
  // late refresh has had its chance to restore the session.
  auto out = services.auth->SignOut();
  (void)Await(read);
  ASSERT_TRUE(Await(out).IsCompletedSuccessfully());
  EXPECT_FALSE(services.auth->CurrentAccount()) << "a late refresh brought the old session back";
}

}  // namespace
}  // namespace quarvel
