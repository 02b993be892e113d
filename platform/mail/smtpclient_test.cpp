// The mail client against a real SMTP server on 127.0.0.1: a log-in test never starts a message,
// wrong passwords and untrusted certificates are failures, messages and attachments arrive whole,
// and a party's data cannot add headers or recipients.
#include "platform/mail/smtpclient.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/mail/testing/smtptestserver.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using TMode = TSmtpTestServer::TMode;

// Builds client settings that fit a running test server. The security given must match the TMode
// the server was started with, and a server started without a user needs an empty user here, since
// the defaults ask for a log-in.
TSmtpSettings SettingsFor(const TSmtpTestServer& server, TSmtpSecurity security, const std::string& user = "u",
                          const std::string& password = "secret") {
  TSmtpSettings s;
  s.Host = "127.0.0.1";
  s.Port = server.Port();
  s.UserName = user;
  s.Password = password;
  s.Security = security;
  // The server makes cert.pem only in its two TLS modes, so a plain connection gets no path.
  s.CaFile = security == TSmtpSecurity::None ? "" : server.CertFile();
  s.ConnectTimeoutSeconds = 10;
  s.TransferTimeoutSeconds = 30;
  return s;
}

// Runs Python's own e-mail parser over a received message: prints the decoded subject (as
// Windows-1252 bytes) and writes each attachment's bytes to <folder>/att-<n>.
std::string ParseMessage(const std::string& emlPath, const std::string& folder) {
  // The file name is tested before the content type, so a text/plain attachment is saved as
  // att-<n> and not printed as the body. Multipart containers match neither branch and print
  // nothing. Numbers start at 1, in the order of the parts.
  const std::string script =
      "import email,sys\n"
      "from email.header import decode_header, make_header\n"
      "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
      "sys.stdout.buffer.write(str(make_header(decode_header(m['Subject']))).encode('cp1252')+b'\\n')\n"
      "n=0\n"
      "for p in m.walk():\n"
      "  if p.get_filename():\n"
      "    n+=1\n"
      "    open(sys.argv[2]+'/att-%d'%n,'wb').write(p.get_payload(decode=True))\n"
      "    sys.stdout.buffer.write(str(make_header(decode_header(p.get_filename()))).encode('cp1252')+b'\\n')\n"
      "  elif p.get_content_type()=='text/plain':\n"
      "    sys.stdout.buffer.write(p.get_payload(decode=True)+b'|\\n')\n";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(folder + "/parse.py") << script;
  const std::string command = TSmtpTestServer::Python() + " " + folder + "/parse.py " + emlPath + " " + folder;
  std::string out;
  // When popen fails, the read loop and pclose are skipped and the caller gets an empty string,
  // which fails its comparison.
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while (p != nullptr && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  // Waits for the script to end, so the att-<n> files are complete when the caller reads them.
  if (p != nullptr) ::pclose(p);
  return out;
}

// Reads in binary so that line ends and zero bytes compare exactly; a file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SmtpClientTest, LogInTestAuthenticatesAndNeverStartsAMessage) {
  for (const auto& [mode, security] : {std::pair{TMode::Plain, TSmtpSecurity::None},
                                       std::pair{TMode::Tls, TSmtpSecurity::ImplicitTls},
                                       std::pair{TMode::StartTls, TSmtpSecurity::StartTls}}) {
    // A new folder each round keeps the AUTH line of one mode from satisfying the check of the
    // next. The server is declared after the folder, so it is stopped before the folder object is
    // destroyed.
    TTestTempDir dir;
    TSmtpTestServer server(dir.Path(), mode, "u", "secret");
    TSmtpClient(SettingsFor(server, security)).TestLogin();
    EXPECT_NE(server.Log().find("AUTH ok u"), std::string::npos) << server.Log();
    EXPECT_EQ(server.Log().find("MAIL"), std::string::npos) << server.Log();
  }
}

TEST(SmtpClientTest, WrongPasswordIsALoginFailureWithoutThePasswordInTheText) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Tls, "u", "secret");
  try {
    TSmtpClient(SettingsFor(server, TSmtpSecurity::ImplicitTls, "u", "Wrong-Pass-123")).TestLogin();
    // FAIL returns from the test body, so the log checks below run only after an EMailError was
    // caught.
    FAIL() << "a wrong password logged in";
  } catch (const EMailError& e) {
    // A connection or certificate failure is an EMailError too; LoginDenied tells the refused
    // password apart from those.
    EXPECT_TRUE(e.LoginDenied()) << e.what();
    EXPECT_EQ(std::string(e.what()).find("Wrong-Pass-123"), std::string::npos);
  }
  // Shows that the password reached the server and was refused there, not that the client gave up
  // earlier.
  EXPECT_NE(server.Log().find("AUTH denied u"), std::string::npos);
  EXPECT_EQ(server.Log().find("MAIL"), std::string::npos);
}

TEST(SmtpClientTest, CredentialsTheServerNeverTookFailTheLogInTest) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Plain);  // offers no log-in at all
  try {
    TSmtpClient(SettingsFor(server, TSmtpSecurity::None, "u", "secret")).TestLogin();
    FAIL() << "credentials passed without a log-in";
  } catch (const EMailError& e) {
    EXPECT_TRUE(e.LoginDenied()) << e.what();
  }
  // Passes by not throwing: the same server accepts the test without a user name, so the failure
  // above came from the credentials alone.
  TSmtpClient(SettingsFor(server, TSmtpSecurity::None, "", "")).TestLogin();  // none given: fine
}

// An empty password with a user name still logs in, with the empty password: the server sees
// the AUTH and the password "".
TEST(SmtpClientTest, EmptyPasswordLogsInWithAnEmptyPassword) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Tls, "u", "");
  TSmtpClient(SettingsFor(server, TSmtpSecurity::ImplicitTls, "u", "")).TestLogin();
  // The text spans two log lines, so the empty password must belong to this very log-in.
  EXPECT_NE(server.Log().find("AUTH ok u\nPASSWORD ''\n"), std::string::npos) << server.Log();
}

TEST(SmtpClientTest, UntrustedCertificateAndMissingServerAreFailures) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Tls, "u", "secret");
  TSmtpSettings s = SettingsFor(server, TSmtpSecurity::ImplicitTls);
  s.CaFile.clear();  // the system's trusted certificates do not know the test certificate
  EXPECT_THROW(TSmtpClient(s).TestLogin(), EMailError);
  // "AUTH" would match an accepted and a denied log-in alike; its absence shows that the client
  // stopped before sending the password.
  EXPECT_EQ(server.Log().find("AUTH"), std::string::npos);

  s = SettingsFor(server, TSmtpSecurity::None);
  s.Port = 1;  // nothing listens there
  EXPECT_THROW(TSmtpClient(s).TestLogin(), EMailError);
  // A slash ends the host part of a URL, so this text is no host name and must end in an
  // EMailError as well.
  s.Host = "mail.example.com/evil";
  EXPECT_THROW(TSmtpClient(s).TestLogin(), EMailError);
}

TEST(SmtpClientTest, MessageWithPdfAttachmentArrivesWhole) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::StartTls, "u", "secret");
  std::string pdf = "%PDF-1.4\n";
  // 70000 bytes are 273 full runs of 0 to 255 and 112 bytes more, so zero bytes, CR and LF all
  // have to survive the transfer.
  for (int i = 0; i < 70000; ++i) pdf += static_cast<char>(i % 256);
  pdf += "\n%%EOF\n";
  std::ofstream(dir / "INV0001.PDF", std::ios::binary) << pdf;

  TMailMessage m;
  m.From = "accounts@example.com";
  m.To = {"ahchong@example.com"};
  m.Bcc = {"archive@example.com"};
  m.Subject = "Invoice INV0001 from AH CHONG'S TRADING \x80 5";  // "\x80" is the euro sign
  // A line holding a single dot ends the message in SMTP unless the sender doubles it; the text
  // after it arrives only if that is done.
  m.Body = "Dear Sir,\nPlease find attached.\n.\nRegards";
  // Data is empty, so the bytes are read from Path, which must be written before Send.
  m.Attachments.push_back({"INV0001.PDF", dir / "INV0001.PDF", "", "application/pdf"});
  TSmtpClient client(SettingsFor(server, TSmtpSecurity::StartTls));
  client.Send(m);
  client.Disconnect();

  const std::string log = server.Log();
  EXPECT_NE(log.find("MAIL accounts@example.com"), std::string::npos) << log;
  EXPECT_NE(log.find("RCPT ahchong@example.com"), std::string::npos);
  EXPECT_NE(log.find("RCPT archive@example.com"), std::string::npos);
  const std::string raw = server.Message(1);
  // The Bcc address belongs in the envelope, checked in the log above, and must not show in the
  // headers or the body.
  EXPECT_EQ(raw.find("archive@example.com"), std::string::npos) << "Bcc shown in the message";
  EXPECT_NE(raw.find("X-Mailer: TALLO BREMO"), std::string::npos);

  std::string parsed = ParseMessage(server.MessagePath(1), dir.Path());
  std::erase(parsed, '\r');  // Python's decoder gives the body's line ends as it likes
  EXPECT_EQ(parsed, "Invoice INV0001 from AH CHONG'S TRADING \x80 5\n"
                    "Dear Sir,\nPlease find attached.\n.\nRegards|\n"
                    "INV0001.PDF\n");
  EXPECT_EQ(ReadAll(dir / "att-1"), pdf);
}

TEST(SmtpClientTest, SeveralMessagesOverOneConnectionAndAgainAfterDisconnect) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Plain, "u", "secret");
  TSmtpClient client(SettingsFor(server, TSmtpSecurity::None));
  TMailMessage m;
  m.From = "a@example.com";
  m.To = {"b@example.com"};
  m.Attachments.push_back({"note.txt", "", "in memory", "text/plain"});
  for (int i = 0; i < 3; ++i) {
    m.Subject = "Message " + std::to_string(i + 1);
    client.Send(m);
    // Messages 1 and 2 share a connection; this closes it after the second, so the third Send has
    // to connect again by itself.
    if (i == 1) client.Disconnect();
  }
  EXPECT_NE(server.Message(3).find("Subject: Message 3"), std::string::npos);
  // "Message 2" and its line end are 10 characters; the cut drops the body and the attachment's
  // name. The call also writes att-1, which the next check reads.
  EXPECT_EQ(ParseMessage(server.MessagePath(2), dir.Path()).substr(0, 10), "Message 2\n");
  EXPECT_EQ(ReadAll(dir / "att-1"), "in memory");
}

TEST(SmtpClientTest, ConnectLogsInOnceForTheMessagesThatFollow) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Tls, "u", "secret");
  TSmtpClient client(SettingsFor(server, TSmtpSecurity::ImplicitTls));
  TMailMessage m;
  m.From = "a@example.com";
  m.To = {"b@example.com"};
  for (int round = 0; round < 2; ++round) {
    client.Connect();
    for (int i = 0; i < 2; ++i) client.Send(m);
    client.Disconnect();
  }
  const std::string log = server.Log();
  size_t logins = 0;
  // Stepping one past each match makes find go on to the next log-in instead of finding the same
  // one again.
  for (size_t at = 0; (at = log.find("AUTH ok", at)) != std::string::npos; ++at) ++logins;
  // Two rounds of one Connect and two Sends give two log-ins; a Send that logged in anew would
  // raise the count.
  EXPECT_EQ(logins, 2u) << log;
  EXPECT_FALSE(server.Message(4).empty());

  TSmtpClient wrong(SettingsFor(server, TSmtpSecurity::ImplicitTls, "u", "bad"));
  try {
    // The refusal has to come out of Connect itself, not wait for the first Send.
    wrong.Connect();
    FAIL() << "a refused log-in connected";
  } catch (const EMailError& e) {
    EXPECT_TRUE(e.LoginDenied()) << e.what();
  }
}

TEST(SmtpClientTest, HeaderInjectionThroughAddressesIsRefusedBeforeSending) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Plain);
  TSmtpClient client(SettingsFor(server, TSmtpSecurity::None, ""));
  TMailMessage m;
  m.From = "a@example.com";
  for (const char* bad : {"b@example.com\r\nBcc: victim@example.com", "b@example.com, c@example.com",
                          "<b@example.com>, <victim@example.com>", "B <b@example.com> victim@example.com",
                          "B <b@example.com>\r\nBcc: victim@example.com", "", "no-at-sign"}) {
    m.To = {bad};
    EXPECT_THROW(client.Send(m), EMailError) << bad;
  }
  m.To = {"b@example.com"};
  m.From = "Accounts <a@example.com>\r\nBcc: victim@example.com";
  EXPECT_THROW(client.Send(m), EMailError);
  // A valid sender again, so that the missing recipients are the only reason left for the refusal.
  m.From = "a@example.com";
  m.To.clear();
  EXPECT_THROW(client.Send(m), EMailError);
  m.To = {"b@example.com"};
  m.Subject = "line one\r\nBcc: victim@example.com";
  client.Send(m);  // a line break in the subject becomes a blank, never a header
  EXPECT_EQ(server.Log().find("victim"), std::string::npos);
  // CR and LF each become a blank, hence the two blanks. Being message 1 also shows that none of
  // the refused messages reached the server.
  EXPECT_NE(server.Message(1).find("Subject: line one  Bcc: victim@example.com"), std::string::npos);
}

// Each form of sender and recipient: the server's envelope gets the bare addresses, the headers
// (read back by Python's own parser) the names and addresses.
TEST(SmtpClientTest, NamedAddressesGiveBareEnvelopesAndNamedHeaders) {
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TMode::Plain);
  TSmtpClient client(SettingsFor(server, TSmtpSecurity::None, ""));
  std::ofstream(dir / "headers.py") << "import email,sys\n"
                                       "from email.header import decode_header, make_header\n"
                                       "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                       "for h in ('From','To','Cc'):\n"
                                       "  v=str(make_header(decode_header(m[h]))) if m[h] else ''\n"
                                       "  sys.stdout.buffer.write(v.encode('cp1252')+b'|')\n";
  // Written goes into From and Cc, Bare is what the envelope must hold, and Parsed is what
  // Python's parser must read back from the headers.
  struct TCase {
    std::string Written, Bare, Parsed;
  };
  const TCase cases[] = {
      {"accounts@example.com", "accounts@example.com", "accounts@example.com"},
      {"Accounts <accounts@example.com>", "accounts@example.com", "Accounts <accounts@example.com>"},
      {"Jos\xE9 Tan <jose@example.com>", "jose@example.com", "Jos\xE9 Tan <jose@example.com>"},
      {"\"Tan, Lee & Co\" <akaun@tanlee.my>", "akaun@tanlee.my", "\"Tan, Lee & Co\" <akaun@tanlee.my>"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Written);
    TMailMessage m;
    m.From = c.Written;
    m.To = {"Party One <p1@example.com>"};
    m.Cc = {c.Written};
    m.Subject = "Statement";
    // The connection stays open across the cases and the server numbers its messages from 1, so n
    // names both the DATA line and the file of this case.
    client.Send(m);
    ++n;
    const std::string log = server.Log();
    EXPECT_NE(log.find("MAIL " + c.Bare + "\nRCPT p1@example.com\nRCPT " + c.Bare + "\nDATA " + std::to_string(n)),
              std::string::npos)
        << log;
    std::string headers;
    FILE* p = ::popen((TSmtpTestServer::Python() + " " + (dir / "headers.py") + " " + server.MessagePath(n)).c_str(), "r");
    char buffer[1024];
    for (size_t got; p != nullptr && (got = std::fread(buffer, 1, sizeof buffer, p)) > 0;) headers.append(buffer, got);
    if (p != nullptr) ::pclose(p);
    EXPECT_EQ(headers, c.Parsed + "|Party One <p1@example.com>|" + c.Parsed + "|");
  }
}

TEST(SmtpClientTest, DateHeaderIsInEnglishAndUtc) {
  EXPECT_EQ(MailDate(0), "Thu, 1 Jan 1970 00:00:00 +0000");
  // 1797239700 is 20801 whole days and 33300 seconds, which is 09:15; 20801 leaves 4 when divided
  // by 7, and four days after a Thursday is a Monday.
  EXPECT_EQ(MailDate(1797239700), "Mon, 14 Dec 2026 09:15:00 +0000");
}

}  // namespace
}  // namespace tb
