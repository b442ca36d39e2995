// The authored scenes of the user administration: every file builds with its references
// resolved, and both screens are reached from the main scene the way a person reaches them and
// lead back to it.
#include <gtest/gtest.h>

#include "AdminFixture.h"
#include "platform/engine/SceneManager.h"
#include "platform/reflect/SceneLoader.h"
#include "platform/ui/Button.h"
#include "session/UserAccessManager.h"

namespace quarvel::testing {
namespace {

const std::filesystem::path kSource = QUARVEL_SOURCE_DIR;

TEST(AdminScenes, EveryAdministrationSceneAndTemplateBuilds) {
  AdminFixture app;
  for (const char* scene : {"scenes/UserAdmin.json", "scenes/Cadastro.json"}) {
    SCOPED_TRACE(scene);
    auto built = reflect::BuildFile(kSource / "assets" / scene);
    ASSERT_TRUE(built.Ok()) << built.GetError().message;
    reflect::DiscardDetached(built.Value());
  }
  for (const char* name : {"UserRow", "ModuleRow"}) {
    SCOPED_TRACE(name);
    auto built = reflect::BuildFile(kSource / "assets" / "templates" / (std::string(name) + ".json"), name);
    ASSERT_TRUE(built.Ok()) << built.GetError().message;
    reflect::DiscardDetached(built.Value());
  }
}

bool Active(AdminFixture& app, const std::string& scene) {
  return app.Until([&] { return SceneManager::GetActiveScene()->name() == scene; }, 10.0f);
}

TEST(AdminScenes, TheMenuAndTheLoginPanelLeadToTheScreensAndBack) {
  AdminFixture app;
  app.SignIn("admin@quarvel.example");
  app.Open("Main");
  // The default account (a Client_User) is signed in again by the main scene: log in as the admin.
  ASSERT_TRUE(app.Until([&] { return app.Shown("MenuPanel"); }, 10.0f));
  app.Press("LogoutButton");
  app.Settle();
  app.Type("EmailField", "admin@quarvel.example");
  app.Type("PasswordField", app.settings.companyPassword);
  app.Press("LoginButton");
  ASSERT_TRUE(app.Until([&] { return app.Shown("AddUserButton") && app.Shown("MenuPanel"); }, 10.0f));
  app.Press("AddUserButton");
  ASSERT_TRUE(Active(app, "UserAdmin"));
  app.Press("BackButton");
  ASSERT_TRUE(Active(app, "Main"));
  EXPECT_FALSE(UserAccessManager::HasOpenVisit());

  ASSERT_TRUE(app.Until([&] { return app.Shown("MenuPanel"); }, 10.0f));
  app.Press("LogoutButton");
  app.Settle();
  app.Press("RegisterButton");
  ASSERT_TRUE(Active(app, "Cadastro"));
  app.Press("BackButton");
  ASSERT_TRUE(Active(app, "Main"));
}

}  // namespace
}  // namespace quarvel::testing
