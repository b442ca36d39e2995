// The user list of the authored user-administration scene: what each role sees, the search,
// the confirmation, and the deletion chain with its failures, reloads and the quit.
#include <gtest/gtest.h>

#include "AdminFixture.h"
#include "admin/DeleteUserPopup.h"
#include "platform/engine/Engine.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"

namespace quarvel::testing {
namespace {

constexpr const char* kAdmin = "admin@quarvel.example";
// In these tests the list opens with this account's row, which is why the deletion tests compare
// app.Rows().front() with it.
constexpr const char* kAna = "ana@clinicavitta.example";
constexpr const char* kBruno = "bruno@clinicavitta.example";

TEST(UserList, SearchShowsTheRowsWhoseEmailHoldsTheText) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // All searches run in one open scene, each replacing the text of the one before. The empty text
  // comes last, so after two narrower lists and one empty one it must bring back all six rows.
  const struct {
    const char* text;
    std::vector<std::string> rows;
  } kCases[] = {
      {"clinicavitta", {kAna, kBruno, "gestor@clinicavitta.example"}},
      {"ClinicaVitta", {}},  // letter case counts
      {"quarvel.example", {kAdmin, "padrao@quarvel.example", "cadastro@quarvel.example"}},
      {"", {kAna, kBruno, "gestor@clinicavitta.example", kAdmin, "padrao@quarvel.example", "cadastro@quarvel.example"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    app.Field("SearchField")->SetText(c.text);
    app.Settle(1);
    EXPECT_EQ(app.Rows(), c.rows);
    // The message and the rows must agree both ways: "ClinicaVitta" finds nothing and shows the
    // message, and the next search has to hide it again.
    EXPECT_EQ(app.Shown("EmptyListMessage"), c.rows.empty());
  }
}

// 27 more records than the demo's: many more rows than the panel holds.
void AddManyUsers(AdminFixture& app) {
  for (int i = 1; i <= 27; ++i) {
    // Numbers below ten get a leading zero, so 7 gives pessoa07 and 12 gives pessoa12. Each id is
    // different, so no record replaces another and the list grows by exactly 27.
    const std::string id = "pessoa" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "@clinicavitta.example";
    app.PutRecord(id, UserRecordFields("ClinicaVitta", 2, {{"ColunaLombar", true}}));
  }
}

// Gives the object's rectangle as it is at the moment of the call, so a test takes it again after
// moving the list. The object must exist and have a RectTransform.
Rect ScreenRectOf(const std::string& name) {
  return SceneObject::Find(name)->transform().As<RectTransform>()->ScreenRect();
}

// Whether the row lies wholly inside the list's view.
bool InView(const std::string& row) {
  const Rect view = ScreenRectOf("UserScroll");
  const Rect shown = ScreenRectOf(row);
  // Only the vertical extent counts, with half a unit of slack for rounding at the edges. With a
  // view from 200 to 800, a row ending at 800.4 is in view and one ending at 800.6 is not.
  return shown.y >= view.y - 0.5f && shown.yMax() <= view.yMax() + 0.5f;
}

TEST(UserList, TheWheelADragAndAFingerReachTheLastRow) {
  const struct {
    const char* name;
    std::function<void(AdminFixture&, Vector2 center)> move;
  } kCases[] = {
      {"wheel",
       [](AdminFixture& app, Vector2 center) {
         app.runner->input().SetMousePosition(center);
         for (int i = 0; i < 40; ++i) {
           // Negative steps go towards the end of the list. Each step gets its own frame, so the
           // list moves in 40 small scrolls, not one large jump.
           app.runner->input().Scroll(-1.0f);
           app.runner->Step();
         }
       }},
      {"mouse drag",
       [](AdminFixture& app, Vector2 center) {
         // A single drag covers less than the whole list, so it is repeated. Each pass starts 300
         // below the centre and climbs 60 a frame for ten frames, to 300 above it: 600 a pass,
         // 4800 over the eight passes.
         for (int pass = 0; pass < 8; ++pass) {
           app.runner->input().SetMousePosition(center - Vector2(0.0f, 300.0f));
           app.runner->input().PressMouseButton(0);
           app.runner->Step();
           for (int i = 1; i <= 10; ++i) {
             app.runner->input().SetMousePosition(center + Vector2(0.0f, -300.0f + 60.0f * static_cast<float>(i)));
             app.runner->Step();
           }
           // The button comes up, and a frame sees it, before the next pass puts the pointer back
           // at the start. With the button still down, that jump would drag the list back.
           app.runner->input().ReleaseMouseButton(0);
           app.runner->Step();
         }
       }},
      {"finger",
       [](AdminFixture& app, Vector2 center) {
         for (int pass = 0; pass < 8; ++pass) {
           // The same path as the mouse drag, made by finger 0. The touch ends before the next
           // pass begins a new one, so the return to the start is not part of any movement.
           app.runner->input().BeginTouch(0, center - Vector2(0.0f, 300.0f));
           app.runner->Step();
           for (int i = 1; i <= 10; ++i) {
             app.runner->input().MoveTouch(0, center + Vector2(0.0f, -300.0f + 60.0f * static_cast<float>(i)));
             app.runner->Step();
           }
           app.runner->input().EndTouch(0);
           app.runner->Step();
         }
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every gesture gets its own app, so it starts from an unscrolled list and a hidden scroll
    // bar, whatever the case before it did.
    AdminFixture app;
    AddManyUsers(app);
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    // 27 added records and the six of the demo.
    ASSERT_EQ(app.Rows().size(), 33u);
    const std::string last = "cadastro@quarvel.example";
    // Without this check the test would pass on a list short enough to show its last row with no
    // scrolling at all.
    EXPECT_FALSE(InView(last));
    EXPECT_FALSE(app.Shown("UserScrollHandle"));
    c.move(app, ScreenRectOf("UserScroll").center());
    EXPECT_TRUE(InView(last));
    EXPECT_TRUE(app.Shown("UserScrollHandle")) << "the scroll bar shows while the list moves";
    app.Advance(1.5f);
    EXPECT_FALSE(app.Shown("UserScrollHandle"));
  }
}

TEST(UserList, TheConfirmationFreezesTheList) {
  AdminFixture app;
  AddManyUsers(app);
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  app.Press(std::string(kAna) + "/DeleteButton");
  app.Settle();
  // Taken after the confirmation has opened and settled, so that only the wheel step below could
  // still change the row's position.
  const Rect before = ScreenRectOf(kAna);
  app.runner->input().SetMousePosition(ScreenRectOf("UserScroll").center());
  app.runner->input().Scroll(-5.0f);
  app.Settle();
  EXPECT_EQ(ScreenRectOf(kAna).y, before.y);
}

TEST(UserList, ARowShowsTheEmailOnOneLineWithClientAndRoleBelow) {
  AdminFixture app;
  const std::string longEmail = "maria.aparecida.fernandes.sobrenome@clinicavittaodontologia.example";
  app.PutRecord(longEmail, UserRecordFields("ClinicaVitta", 1, {}));
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  const std::string shown = app.Label(longEmail + "/Label");
  // The address is too long for its line, so the row shows a shortened form. The checks below pin
  // down where it is cut: both ends stay readable and an ellipsis stands between them.
  EXPECT_NE(shown, longEmail);
  EXPECT_TRUE(shown.starts_with("maria.")) << shown;
  EXPECT_TRUE(shown.ends_with(".example")) << shown;
  EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
  EXPECT_EQ(app.Label(longEmail + "/Details"), "ClinicaVitta · Cliente Administrador");
  EXPECT_EQ(app.Label(std::string(kAna) + "/Label"), kAna) << "a short e-mail shows whole";
}

TEST(UserList, ConfirmingDeletesTheAccountAndThenItsRecord) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // Cancel closes the confirmation and forgets the e-mail; the next row's delete is its own.
  app.Press(std::string(kAna) + "/DeleteButton");
  EXPECT_TRUE(app.Shown("ConfirmPanel"));
  EXPECT_EQ(app.Label("AccountName"), kAna);
  EXPECT_FALSE(FindObjectOfType<ScrollRect>()->enabled());
  app.Press("CancelButton");
  EXPECT_FALSE(app.Shown("ConfirmPanel"));
  EXPECT_TRUE(FindObjectOfType<ScrollRect>()->enabled());
  app.Press(std::string(kBruno) + "/DeleteButton");
  app.Press("ConfirmButton");
  // Called directly, without going through the button. The count of one DeleteUser call below
  // shows that the repeat was ignored.
  FindObjectOfType<DeleteUserPopup>()->DeleteUser();  // a second confirm starts nothing more
  EXPECT_TRUE(app.Shown("FinalMessage"));
  // The deletion takes several backend steps in turn (lookup, account, record), so it is given
  // more settling than a plain load.
  app.Settle(8);
  EXPECT_FALSE(app.AccountExists(kBruno));
  EXPECT_FALSE(app.Record(kBruno));
  // Ana's row was the one cancelled. Had the popup kept that e-mail, the confirm would have
  // removed this record instead of Bruno's.
  EXPECT_TRUE(app.Record(kAna));
  EXPECT_EQ(app.plan->Calls(BackendOperation::DeleteUser), 1);
  app.Advance(2.1f);
  app.Settle();
  EXPECT_FALSE(app.Shown("FinalMessage"));
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{kAna, "gestor@clinicavitta.example", kAdmin, "padrao@quarvel.example",
                                                  "cadastro@quarvel.example"}));
}

TEST(UserList, AFailedStepOfADeletionKeepsTheRecord) {
  const struct {
    const char* name;
    BackendOperation operation;
    // The account goes before the record, so only a failure in the last step finds the account
    // already gone. The record stays in all three cases, which keeps the row in the list.
    bool accountLeft;
    const char* logged;
  } kCases[] = {
      {"the lookup fails", BackendOperation::GetUserByEmail, true, "GetUser error: "},
      {"the account deletion fails", BackendOperation::DeleteUser, true, "Delete error: "},
      {"the record deletion fails", BackendOperation::DeleteDocument, false, "Erro ao excluir documento "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.SignIn(kAdmin);
    app.Open("UserAdmin");
    // Set before the confirm, since the chain starts its calls from there.
    app.plan->Fault(c.operation, 1, 14);
    app.Press(std::string(kAna) + "/DeleteButton");
    app.Press("ConfirmButton");
    app.Settle(8);
    EXPECT_TRUE(app.log.Contains(LogLevel::Error, c.logged));
    EXPECT_EQ(app.AccountExists(kAna), c.accountLeft);
    EXPECT_TRUE(app.Record(kAna));
    app.Advance(2.1f);
    app.Settle();
    EXPECT_EQ(app.Rows().front(), kAna);  // the row comes back: the record is still there
  }
}

TEST(UserList, TheReloadWaitsForTheDeletionButNotForever) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  // Holding the account deletion leaves the chain unfinished for as long as the test wants, so the
  // two advances below measure only how long the reload waits.
  auto held = app.plan->Hold(BackendOperation::DeleteUser, 1);
  app.Press(std::string(kAna) + "/DeleteButton");
  app.Press("ConfirmButton");
  // Longer than the 2.1 seconds after which a finished deletion has already reloaded the list in
  // the tests above.
  app.Advance(2.5f);
  EXPECT_TRUE(app.Shown("FinalMessage"));  // still waiting for the deletion
  app.Advance(10.0f);
  app.Settle();
  EXPECT_FALSE(app.Shown("FinalMessage"));  // reloaded without it
  EXPECT_EQ(app.Rows().front(), kAna);

  // The chain goes on in the new scene and ends what it started.
  held->Release();
  app.Settle(8);
  EXPECT_FALSE(app.AccountExists(kAna));
  EXPECT_FALSE(app.Record(kAna));
  EXPECT_TRUE(app.log.Contains("Documento ana@clinicavitta.example excluído com sucesso."));
}

TEST(UserList, ADeletionStillRunningAtQuitEndsWithoutTheMainLoop) {
  AdminFixture app;
  app.SignIn(kAdmin);
  app.Open("UserAdmin");
  auto held = app.plan->Hold(BackendOperation::DeleteUser, 1);
  app.Press(std::string(kAna) + "/DeleteButton");
  app.Press("ConfirmButton");
  app.Settle(4);
  // Makes sure the chain really is inside the account deletion. If it had not got that far, the
  // quit below would test something else.
  ASSERT_TRUE(held->Reached());
  // No frame runs between the release and the quit, so the record deletion that follows the
  // account's has to be completed while the runner is torn down.
  held->Release();
  app.runner.reset();  // the quit: no further frame runs
  EXPECT_FALSE(app.AccountExists(kAna));
  EXPECT_FALSE(app.Record(kAna));
}

TEST(UserList, AClientAdminDeletesOnlyTheClientUsersOfItsClient) {
  AdminFixture app;
  app.SignIn("gestor@clinicavitta.example");
  app.Open("UserAdmin");
  // The client admin's own row is missing too: it sees the users of its client, not the admins.
  EXPECT_EQ(app.Rows(), (std::vector<std::string>{kAna, kBruno}));
  // A delete aimed past the list, at an account of another client, is refused.
  app.Press(std::string(kAna) + "/DeleteButton");
  // The popup is opened from a permitted row and then pointed at another account, which the list
  // itself would not offer.
  FindObjectOfType<DeleteUserPopup>()->SetComponents(kAdmin);
  app.Press("ConfirmButton");
  app.Settle(8);
  EXPECT_TRUE(app.AccountExists(kAdmin));
  EXPECT_TRUE(app.Record(kAdmin));
  // The refusal comes before the backend is asked to delete anything, so the surviving account is
  // not just the result of a failed call.
  EXPECT_EQ(app.plan->Calls(BackendOperation::DeleteUser), 0);
}

}  // namespace
}  // namespace quarvel::testing
