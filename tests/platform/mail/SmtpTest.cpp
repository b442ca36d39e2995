// SMTP submission against a real server on loopback: the mail arrives with its subject and
// body intact, and no credentials or mail leave over a connection that is not TLS-protected
// and verified.
#include <gtest/gtest.h>

#include "SmtpServer.h"
#include "platform/mail/Smtp.h"

namespace quarvel::testing {
namespace {

const MailMessage kNotice{
    "Novo usuário cadastrado", "Novo usuário cadastrado.\nnome: José Ñandú \nemail: jose@x.example", {}};

TEST(Smtp, AMailOverVerifiedStartTlsArrivesIntact) {
  SmtpServer server;
  ASSERT_TRUE(server.Started()) << "the loopback SMTP server (python3-aiosmtpd) did not start";
  Status sent = Smtp::Send(server.SmtpSettings(), kNotice);
  ASSERT_TRUE(sent.Ok()) << sent.GetError().message;
  const auto mails = server.Mails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(DecodedSubjectAndBody(mails[0], server.Folder()),
            "Novo usuário cadastrado\nNovo usuário cadastrado.\r\nnome: José Ñandú \r\nemail: jose@x.example");
  EXPECT_NE(mails[0].find("\r\n\r\n"), std::string::npos);  // CRLF on the wire
  EXPECT_EQ(mails[0].find("José"), std::string::npos);      // the name only in the encoded body
  EXPECT_NE(server.AuthLog().find("ok tls=True"), std::string::npos);
}

TEST(Smtp, NothingLeavesWithoutVerifiedStartTls) {
  const struct {
    const char* name;
    SmtpServer::Kind kind;
    bool otherCa;
    const char* host;
  } kCases[] = {
      {"a certificate of an untrusted CA", SmtpServer::Kind::StartTls, true, "localhost"},
      {"a host name the certificate does not name", SmtpServer::Kind::StartTls, false, "127.0.0.2"},
      {"a server without STARTTLS", SmtpServer::Kind::Plain, false, "localhost"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    SmtpServer server(c.kind);
    ASSERT_TRUE(server.Started());
    Settings::Smtp smtp = server.SmtpSettings();
    if (c.otherCa) smtp.caFile = server.OtherCa().string();
    smtp.host = c.host;
    Status sent = Smtp::Send(smtp, kNotice);
    EXPECT_FALSE(sent.Ok());
    EXPECT_TRUE(server.Mails().empty());
    EXPECT_EQ(server.AuthLog(), "");  // no credentials were offered
  }
}

TEST(Smtp, SendingInTheBackgroundReportsTheOutcome) {
  Settings::Smtp unconfigured;
  Task<void> sent = Smtp::SendAsync(unconfigured, kNotice);
  EXPECT_TRUE(Smtp::WaitForPending(std::chrono::seconds(10)));
  EXPECT_TRUE(sent.IsFaulted());
}

TEST(Smtp, AddressesOfTheSettingsMustBePlain) {
  Settings::Smtp smtp;
  smtp.host = "localhost";
  smtp.account = "avisos@quarvel.example";
  smtp.recipient = "x@y.example>\r\nBcc: z@w.example";
  EXPECT_FALSE(Smtp::Compose(smtp, kNotice).Ok());
}

}  // namespace
}  // namespace quarvel::testing
