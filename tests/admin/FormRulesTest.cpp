// The rules a save checks before it writes anything: the e-mail (on the mail standards' address
// grammar), the password and the client, with trimming and whitespace removal on code points.
#include <gtest/gtest.h>

#include "admin/AdminText.h"
#include "platform/backend/Auth.h"

namespace quarvel::admin {
namespace {

TEST(FormRules, EmailAddresses) {
  const struct {
    const char* email;
    bool valid;
  } kCases[] = {
      {"ana@clinicavitta.example", true},
      {"  ana@clinicavitta.example \t", true},  // trimmed first
      {"Ana.Souza+ar@Clinica-Vitta.example", true},
      {"\"ana souza\"@clinicavitta.example", true},  // a quoted local part
      {"ana@[192.168.0.1]", true},                   // a domain literal
      {"josé@clínica.example", true},                // UTF-8 in atoms
      {"ana@localhost", true},
      {"ana@clinicavitta.example.", false},  // ends with a dot
      {"Ana Souza <ana@clinicavitta.example>", false},
      {"<ana@clinicavitta.example>", false},
      {"ana@clinicavitta.example (Ana)", false},  // a comment
      {"ana(Ana)@clinicavitta.example", false},
      {"\"Ana\" <ana@clinicavitta.example>", false},
      {"ana/souza@clinicavitta.example", false},  // "/" would split the record id
      {"ana@clinica/vitta.example", false},
      {"", false},
      {"   ", false},
      {"ana", false},
      {"ana@", false},
      {"@clinicavitta.example", false},
      {"ana..souza@clinicavitta.example", false},
      {".ana@clinicavitta.example", false},
      {"ana souza@clinicavitta.example", false},
      {"ana@clinica vitta.example", false},
      {"ana@@clinicavitta.example", false},
      {"\"ana@clinicavitta.example", false},  // an unclosed quote
      {"ana@clinicavitta.example, bruno@clinicavitta.example", false},
      {"ana@clinicavitta.example\r\nBcc: x@y.example", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(IsValidEmail(c.email), c.valid);
  }
}

TEST(FormRules, TheFirstBrokenRuleWins) {
  const struct {
    const char* name;
    FormInput input;
    FormRule rule;
  } kCases[] = {
      {"blank e-mail", {" \u00A0 ", "segredo", "Clinica", true}, FormRule::EmailBlank},
      {"invalid e-mail before the password", {"ana@x.example.", "", "", true}, FormRule::EmailInvalid},
      {"an existing record skips password and client", {"ana@x.example", "", "", false}, FormRule::Valid},
      {"five letters with blanks around", {"ana@x.example", "  senha ", "Clinica", true}, FormRule::PasswordTooShort},
      {"five letters, one of them é", {"ana@x.example", "senhé", "Clinica", true}, FormRule::PasswordTooShort},
      {"six letters, one of them é", {"ana@x.example", "senhaé", "Clinica", true}, FormRule::Valid},
      {"six letters and a blank", {"ana@x.example", "abcdef ", "Clinica", true}, FormRule::Valid},
      {"a password of Unicode spaces",
       {"ana@x.example", "\u2003\u2003\u2003\u2003\u2003\u2003\u2003", "Clinica", true},
       FormRule::PasswordTooShort},
      {"blank client", {"ana@x.example", "segredo", " \u3000 ", true}, FormRule::FieldsBlank},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckForm(c.input), c.rule);
  }
}

TEST(FormRules, WhiteSpaceIsCountedInCodePoints) {
  EXPECT_EQ(Trim("\u00A0\u2003 Clínica Vitta \u3000\t"), "Clínica Vitta");
  EXPECT_EQ(RemoveWhiteSpace(" Clínica \u2009 Vitta\u00A0Sul "), "ClínicaVittaSul");
  // A lone continuation byte is no blank and is kept as it is; an "é" is never split.
  EXPECT_EQ(Trim(" \x80 é "), "\x80 é");
  EXPECT_EQ(CodePointCount("éé\x80"), 3u);
  EXPECT_EQ(AccountEmail("Ana.SOUZA@Clínica.Example"), "ana.souza@clínica.example");
}

TEST(FormRules, TheNoticeNamesThePersonAndTheAccount) {
  EXPECT_EQ(RegistrationNoticeBody("José", "jose@x.example"),
            "Novo usuário cadastrado.\nnome: José \nemail: jose@x.example");
}

}  // namespace
}  // namespace quarvel::admin
