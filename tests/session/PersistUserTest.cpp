// The two small start-up components: the sign-in logger and the statistics switch.
#include <gtest/gtest.h>

#include <chrono>

#include "SessionFixture.h"
#include "platform/engine/Application.h"
#include "session/FirebaseInit.h"
#include "session/PersistUser.h"

namespace quarvel::testing {
namespace {

TEST(PersistUser, LogsTheAccountSignedInAtStartAndEveryChangeAfter) {
  SessionFixture world;
  // Signing in before the scene loads means PersistUser meets an account that is already there at
  // its start, so the "Signed in" line cannot come from a later change.
  auto signIn = world.services.auth->SignInWithEmailAndPassword(kDefaultEmail, kDefaultPassword);
  ASSERT_TRUE(signIn.WaitFor(std::chrono::seconds(5)));
  const std::string uid = signIn.Result()->Uid();
  world.runner.AddScene("Logger", [](Scene&) { SceneObject::Create("Logger")->AddComponent<PersistUser>(); });
  world.runner.LoadScene("Logger");
  world.Settle(2);
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "Setting up Firebase Auth"));
  EXPECT_EQ(world.log.Count("Signed in " + uid), 1u);
  (void)world.services.auth->SignOut();
  world.Settle(3);
  EXPECT_EQ(world.log.Count("Signed out " + uid), 1u);
  (void)world.services.auth->SignOut();  // nobody on either side: nothing to log
  // A second sign-out changes no account, so the total below stays at 1. Its search text leaves
  // out the uid, so a line with an empty or different uid would be counted too.
  world.Settle(3);
  EXPECT_EQ(world.log.Count("Signed out "), 1u);
  EXPECT_FALSE(world.log.Contains("Buscando dados"));  // it only logs
}

TEST(FirebaseInit, SwitchesStatisticsOnWhateverTheCheckReports) {
  for (auto status : {DependencyStatus::Available, DependencyStatus::UnavailableMissing}) {
    SCOPED_TRACE(DependencyStatusName(status));
    SessionFixture world(/*withFaults=*/true);
    world.plan->SetDependencyStatus(status);
    // Statistics are switched off first, so the true read at the end can only come from
    // FirebaseInit. The dependency status is set before the scene loads, and each status gets a
    // fixture of its own.
    auto before = world.services.analytics->SetAnalyticsCollectionEnabled(false);
    ASSERT_TRUE(before.WaitFor(std::chrono::seconds(5)));
    world.runner.AddScene("Init", [](Scene&) { SceneObject::Create("Init")->AddComponent<FirebaseInit>(); });
    world.runner.LoadScene("Init");
    world.Settle(3);
    auto enabled = world.services.analytics->IsAnalyticsCollectionEnabled();
    ASSERT_TRUE(enabled.WaitFor(std::chrono::seconds(5)));
    EXPECT_TRUE(enabled.Result());
  }
}

TEST(MainMenu, NoNetworkAtStartShowsTheWarningAndStartUpGoesOn) {
  SessionFixture world;
  world.PutRecord(kDefaultEmail, Record("Quarvel", 0, {}));
  // This must follow the fixture's constructor, which sets the network to reachable, and come
  // before Start, so that the menu meets the missing network on its first frames. The local
  // backend still answers, which is why the record can arrive.
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  world.AddMainScene({.splash = false});
  world.Start();
  world.Settle(1);
  EXPECT_TRUE(world.log.Contains(LogLevel::Info, "Error. Check internet connection!"));
  EXPECT_TRUE(world.Active(world.warningBox));
  ASSERT_TRUE(world.Until([&] { return world.Active(world.menuPanel); }));
  EXPECT_FALSE(world.Active(world.warningBox));  // the record arrived after all
}

}  // namespace
}  // namespace quarvel::testing
