// What a person types or pastes into the fields of the user editor and the kiosk stays in the
// field as typed (blanks, angle brackets, accents, a pasted line break as a blank), and the
// checks before a save decide: an address with a display name is refused with its message, never
// cut down to another, valid address and saved.
#include <gtest/gtest.h>

#include <algorithm>

#include "AdminFixture.h"
#include "platform/ui/InputField.h"

namespace quarvel::testing {
namespace {

enum class Entry { Typed = 0, Pasted = 1 };

struct FieldCase {
  const char* name;
  const char* field;
  Entry entry;
  const char* text;
  const char* held;     // what the field holds afterwards
  const char* refusal;  // the error label after Save; "" when the save goes through
  const char* savedId;  // the record written; "" when none
};

const FieldCase kEditorCases[] = {
    {"a display name and angle brackets", "EmailField", Entry::Typed, "Ana <ana@x.example>", "Ana <ana@x.example>",
     "* O email não é válido!", ""},
    {"a blank inside the address", "EmailField", Entry::Typed, "ana nova@vitta.example", "ana nova@vitta.example",
     "* O email não é válido!", ""},
    {"accented letters", "EmailField", Entry::Typed, "joão@clínica.example", "joão@clínica.example", "",
     "joão@clínica.example"},
    {"pasted with a line break", "EmailField", Entry::Pasted, "ana.nova@vitta.example\n", "ana.nova@vitta.example ", "",
     "ana.nova@vitta.example"},
    {"two pasted lines", "EmailField", Entry::Pasted, "Ana\r\n<ana@x.example>", "Ana <ana@x.example>",
     "* O email não é válido!", ""},
};

TEST(TypedFields, TheEditorKeepsWhatIsTypedAndItsChecksDecide) {
  for (const FieldCase& c : kEditorCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.SignIn("admin@quarvel.example");
    app.Open("UserAdmin");
    app.Press("PanelButton");
    app.Settle();
    if (c.entry == Entry::Typed) {
      app.TypeKeys(c.field, c.text);
    } else {
      app.Paste(c.field, c.text);
    }
    app.TypeKeys("PasswordField", "segredo 1");
    app.TypeKeys("ClientField", "Clínica São José");
    EXPECT_EQ(app.Field(c.field)->text(), c.held);
    EXPECT_EQ(app.Field("ClientField")->text(), "Clínica São José");
    app.Press("SaveButton");
    app.Settle(8);
    EXPECT_EQ(app.Label("ErrorMessage"), c.refusal);
    if (*c.savedId != '\0') {
      const auto record = app.Record(c.savedId);
      ASSERT_TRUE(record);
      EXPECT_EQ(record->at("info").AsMap()->at("client"), Value("ClínicaSãoJosé"));
    } else {
      EXPECT_EQ(app.plan->Calls(BackendOperation::CreateUser), 0);
      EXPECT_EQ(app.plan->Calls(BackendOperation::SetDocument), 0);
    }
  }
}

TEST(TypedFields, TheKioskKeepsTheNameAndTheEmailAsTyped) {
  const struct {
    const char* name;
    const char* email;
    const char* refusal;
  } kCases[] = {
      {"an address with a display name is refused", "Ana <ana.nova@vitta.example>", "* O email não é válido!"},
      {"an accented address registers", "joão.silva@exemplo.com", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    AdminFixture app;
    app.Open("Cadastro");
    app.TypeKeys("NameField", "João da Silva");
    app.TypeKeys("EmailField", c.email);
    EXPECT_EQ(app.Field("NameField")->text(), "João da Silva");
    EXPECT_EQ(app.Field("EmailField")->text(), c.email);
    app.Press("SaveButton");
    app.Settle(8);
    EXPECT_EQ(app.Label("ErrorMessage"), c.refusal);
    const auto accounts = app.Accounts();
    const auto made =
        std::find_if(accounts.begin(), accounts.end(), [&](const UserRecord& a) { return a.email == c.email; });
    if (*c.refusal != '\0') {
      EXPECT_EQ(made, accounts.end());
    } else {
      ASSERT_NE(made, accounts.end());
      EXPECT_EQ(made->displayName, "João da Silva");
      EXPECT_TRUE(app.Record(c.email));
    }
  }
}

}  // namespace
}  // namespace quarvel::testing
