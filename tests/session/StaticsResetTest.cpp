// State that outlives scenes goes back to its start in the engine's shutdown, with no reset of
// its own in the tests.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/engine/Application.h"
#include "platform/engine/HeadlessRunner.h"
#include "platform/engine/Screen.h"
#include "platform/engine/Time.h"
#include "platform/ui/Gui.h"
#include "session/ApplicationQuit.h"
#include "session/FirebaseAuthenticator.h"
#include "session/LoginAuth.h"
#include "session/MenuController.h"
#include "session/UserAccessManager.h"

namespace quarvel {
namespace {

TEST(StaticsReset, TheEngineShutdownPutsTheStaticsOfEveryLayerBack) {
  // 365 days after the epoch is 1 January 1971. The real clock cannot return that, so the check on
  // utcNow below proves that the replaced clock is gone.
  const auto fixed = std::chrono::system_clock::time_point(std::chrono::hours(24 * 365));
  {
    // The runner lives only inside this block. Its end shuts the engine down, and the checks after
    // it touch nothing but statics.
    HeadlessRunner runner;
    auto holder = SceneObject::Create("Session");
    ApplicationQuit::instance = holder->AddComponent<ApplicationQuit>();
    FirebaseAuthenticator::instance = holder->AddComponent<FirebaseAuthenticator>();
    // The values from here on differ from the defaults checked below, such as a time scale of 0.5
    // against 1. A value equal to its default would make its check pass without any reset.
    MenuController::client = "ClinicaVitta";
    MenuController::IsLogged = true;
    MenuController::isUsingModule = true;
    LoginAuth::dontRememberMe = true;
    UserAccessManager::openTime = "10:15";
    UserAccessManager::closeTime = "10:20";
    UserAccessManager::utcNow = [fixed] { return fixed; };
    Time::SetTimeScale(0.5f);
    Screen::SetResolution(320, 200);
    Application::SetVersion("9.9.9");
    GUI::color = colors::kBlack;
    // One frame moves the frame count off 0, so finding 0 afterwards shows a reset.
    runner.Step();
  }
  EXPECT_TRUE(ApplicationQuit::instance.IsNone());
  EXPECT_TRUE(FirebaseAuthenticator::instance.IsNone());
  EXPECT_FALSE(MenuController::client.has_value());
  EXPECT_FALSE(MenuController::IsLogged);
  EXPECT_FALSE(MenuController::isUsingModule);
  EXPECT_FALSE(LoginAuth::dontRememberMe);
  EXPECT_TRUE(UserAccessManager::openTime.empty());
  EXPECT_TRUE(UserAccessManager::closeTime.empty());
  EXPECT_NE(UserAccessManager::utcNow(), fixed);
  EXPECT_EQ(Time::timeScale(), 1.0f);
  EXPECT_EQ(Time::frameCount(), 0);
  EXPECT_EQ(Screen::width(), 1080);
  EXPECT_EQ(Application::version(), "1.0.0");
  EXPECT_EQ(GUI::color, colors::kWhite);
}

}  // namespace
}  // namespace quarvel
