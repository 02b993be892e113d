// The preferences' SMTP test against a real mail server on 127.0.0.1 (implicit TLS with a
// certificate made for the test, a user and a password): the right password passes and lets the
// save store the settings as tested; a wrong one fails with the one message; the server never
// sees a MAIL FROM during a test.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "shell/testing/preferfixture.h"
#include "platform/mail/testing/smtptestserver.h"
#include "platform/os/testtempdir.h"
#include "shell/prefer.h"
#include "shell/preferchk.h"

namespace tb::shell {
namespace {

class PreferMailTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    PrepareSavableCompany(Company());
    server_ = std::make_unique<TSmtpTestServer>(dir_.Path(), TSmtpTestServer::TMode::Tls, "accounts", "right-pass");
    SetMailTrustFile(server_->CertFile());
  }
  void TearDown() override {
    SetMailTrustFile("");
    server_.reset();
    TCompanyTest::TearDown();
  }
  void Press(TControl& control) {
    ShowPageOf(control);
    Ui().Click(control);
  }
  // Puts the text into a field as the user would and leaves it.
  void Enter(TfrmPrefer& f, TControl& field, const std::string& text) {
    ShowPageOf(field);
    Ui().Focus(field);
    if (auto* edit = dynamic_cast<TCustomEdit*>(&field)) edit->SetText(text);
    Ui().Focus(f.cmdNext);
  }
  std::string Prefer(const std::string& column) { return Company().Scalar("select " + column + " from prefer"); }
  void FillMailPage(TfrmPrefer& f, const std::string& password) {
    f.edtEmailsvr.SetText("127.0.0.1");
    f.edtEmailsmtpport.SetText(std::to_string(server_->Port()));
    if (!f.chkEmailsecure.Checked()) Press(f.chkEmailsecure);
    f.edtEmailname.SetText("accounts");
    f.edtEmailpass.SetText(password);
  }
  TTestTempDir dir_;
  std::unique_ptr<TSmtpTestServer> server_;
};

// A sender's name in a script the code page lacks is refused as it is typed, with a warning
// naming its characters, not kept as "Kedai Chen ??".
TEST_F(PreferMailTest, ASendersNameTheCodePageCannotHoldIsRefusedWhereItIsTyped) {
  TfrmPrefer f;
  f.Show();
  ShowPageOf(f.edtEmailfrom);
  Ui().Focus(f.edtEmailfrom);
  f.edtEmailfrom.SetText("");
  Ui().Type(f.edtEmailfrom, "Kedai Chen ");
  Ui().TypeUnicode(f.edtEmailfrom, "\xE9\x99\x88\xE8\xAE\xB0");
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{
                                     "The characters \"\xE9\x99\x88\xE8\xAE\xB0\" cannot be stored, and were not entered."});
  EXPECT_EQ(f.edtEmailfrom.Text(), "Kedai Chen ");
  EXPECT_EQ(f.ActiveControl(), &f.edtEmailfrom);
  Ui().TypeUnicode(f.edtEmailfrom, "<chen@kedai.my>");
  EXPECT_EQ(f.edtEmailfrom.Text(), "Kedai Chen <chen@kedai.my>");
  f.SetFieldsChanged(false);
}

TEST_F(PreferMailTest, RightPasswordPassesWithoutSendingAndTheSaveStoresItTested) {
  TfrmPrefer f;
  f.Show();
  FillMailPage(f, "right-pass");
  EXPECT_FALSE(f.EmailVerified());
  Press(f.cmdTest);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestOk});
  EXPECT_TRUE(f.EmailVerified());
  EXPECT_FALSE(f.lblStatus.Visible());
  EXPECT_EQ(f.ActiveControl(), &f.edtEmailsvr);
  const std::string log = server_->Log();
  EXPECT_NE(log.find("AUTH ok accounts"), std::string::npos) << log;
  EXPECT_EQ(log.find("MAIL"), std::string::npos) << log;
  EXPECT_EQ(server_->Message(1), "");
  Ui().ClearMessages();
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_TRUE(FormSaved);
  EXPECT_EQ(Company().Scalar("select emailtested from prefer"), "True");
  EXPECT_EQ(Company().Scalar("select emailsecure from prefer"), "True");
  FormSaved = false;
}

TEST_F(PreferMailTest, WrongPasswordFailsWithTheOneMessageAndTheSaveAsksAgain) {
  TfrmPrefer f;
  f.Show();
  FillMailPage(f, "wrong-pass");
  Press(f.cmdTest);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestFailed});
  EXPECT_FALSE(f.EmailVerified());
  EXPECT_NE(server_->Log().find("AUTH denied accounts"), std::string::npos) << server_->Log();
  EXPECT_EQ(server_->Log().find("MAIL"), std::string::npos);
  Ui().ClearMessages();
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SEmailNotTested});
  EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabEmail);
  EXPECT_FALSE(FormSaved);
}

TEST_F(PreferMailTest, NoServerIsAFailureAndServerDashTestsNothing) {
  TfrmPrefer f;
  f.Show();
  FillMailPage(f, "right-pass");
  f.edtEmailsmtpport.SetText("1");  // nothing listens there
  Press(f.cmdTest);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestFailed});
  Ui().ClearMessages();
  f.edtEmailsvr.SetText("-");
  Press(f.cmdTest);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

// A sender no message could go out with fails the test before any connection: the field is
// marked with its reason, the caret put into it, the server never reached. Put right, the test
// passes and the save stores it.
TEST_F(PreferMailTest, ABadOrEmptySenderFailsTheTestBeforeItConnects) {
  struct TCase {
    const char* Sender;
    const char* Mark;
  };
  const TCase cases[] = {
      {"Accounts <accounts@example.com> junk", SEmailInvalid},
      {"accounts@example.com, boss@example.com", SEmailInvalid},
      {"Accounts accounts-at-example.com", SEmailInvalid},
      {"", SFieldBlank},
      {"   ", SFieldBlank},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sender);
    Ui().ClearMessages();
    TfrmPrefer f;
    f.Show();
    FillMailPage(f, "right-pass");
    f.edtEmailfrom.SetText(c.Sender);
    Press(f.cmdTest);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailSenderInvalid});
    EXPECT_FALSE(f.EmailVerified());
    EXPECT_TRUE(f.IsMarked(f.edtEmailfrom));
    EXPECT_EQ(f.edtEmailfrom.Hint(), c.Mark);
    EXPECT_EQ(f.ActiveControl(), &f.edtEmailfrom);
    ASSERT_NE(f.FieldMessageLine(), nullptr);
    EXPECT_EQ(f.FieldMessageLine()->Caption(), std::string("Email From: ") + c.Mark);
    EXPECT_EQ(server_->Log(), "") << "the server was reached";
    EXPECT_FALSE(f.cmdOK.Enabled());
    f.SetFieldsChanged(false);
  }
  Ui().ClearMessages();
  TfrmPrefer f;
  f.Show();
  FillMailPage(f, "right-pass");
  f.edtEmailfrom.SetText("Accounts <accounts@example.com> junk");
  Press(f.cmdTest);
  ASSERT_TRUE(f.IsMarked(f.edtEmailfrom));
  f.edtEmailfrom.SetText("Maju Jaya <akaun@majujaya.my>");  // the mark follows the text
  EXPECT_FALSE(f.IsMarked(f.edtEmailfrom));
  EXPECT_TRUE(f.cmdOK.Enabled());
  Ui().ClearMessages();
  Press(f.cmdTest);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestOk});
  Ui().ClearMessages();
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  ASSERT_TRUE(FormSaved);
  EXPECT_EQ(Prefer("emailfrom"), "Maju Jaya <akaun@majujaya.my>");
  EXPECT_EQ(Prefer("emailtested"), "True");
  FormSaved = false;
}

// A bad or empty sender stops the save from any page: the "Email" page comes up with the caret
// in "Email From" and the line under the form saying why; nothing is saved. With the server "-"
// no mail is sent and the sender is not looked at.
TEST_F(PreferMailTest, ABadOrEmptySenderStopsTheSaveOnItsPageUnlessNoMailIsSent) {
  for (const char* sender : {"", "Accounts <accounts@example.com> junk", "Tan, Lee <a@example.com>"}) {
    SCOPED_TRACE(sender);
    const std::string mark = *sender == 0 ? SFieldBlank : SEmailInvalid;
    Ui().ClearMessages();
    TfrmPrefer f;
    f.Show();
    f.edtEmailfrom.SetText(sender);  // typed, not yet left
    f.pgcPrefer.UserSelectPage(f.tabCompany.PageIndex());
    Enter(f, f.edtCocontact, "Mei Ling");
    ASSERT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
    EXPECT_EQ(f.pgcPrefer.ActivePage(), &f.tabEmail);
    EXPECT_EQ(f.ActiveControl(), &f.edtEmailfrom);
    EXPECT_EQ(f.edtEmailfrom.Hint(), mark);
    ASSERT_NE(f.FieldMessageLine(), nullptr);
    EXPECT_TRUE(f.FieldMessageLine()->Visible());
    EXPECT_EQ(f.FieldMessageLine()->Caption(), "Email From: " + mark);
    EXPECT_FALSE(FormSaved);
    EXPECT_EQ(Prefer("cocontact"), "Ah Chong") << "nothing saved";
    EXPECT_EQ(f.ModalResult(), TModalResult::None);

    // No mail: the mark goes with the server's "-", and the save goes through.
    Enter(f, f.edtEmailsvr, "-");
    EXPECT_FALSE(f.IsMarked(f.edtEmailfrom));
    ASSERT_TRUE(f.cmdOK.Enabled());
    Ui().Click(f.cmdOK);
    EXPECT_TRUE(FormSaved);
    EXPECT_EQ(Prefer("emailfrom"), sender);
    EXPECT_EQ(Prefer("emailsvr"), "-");
    FormSaved = false;
    Company().Exec("update prefer set emailsvr='mail.example.com', cocontact='Ah Chong', "
                   "emailfrom='Accounts <accounts@example.com>'");
  }
  EXPECT_EQ(server_->Log(), "");
}

// The password emptied, tested, saved and read back: the server receives the empty password at
// the test, after reopening, and at the log-in of the sending (ReadMailSettings) — never the
// stored record.
TEST_F(PreferMailTest, AnEmptiedPasswordIsSentEmptyAfterSaveAndReopen) {
  {
    TfrmPrefer f;
    f.Show();
    FillMailPage(f, "right-pass");
    Press(f.cmdTest);
    Ui().ClearMessages();
    Ui().Click(f.cmdOK);
    ASSERT_TRUE(FormSaved);
    FormSaved = false;
  }
  EXPECT_NE(server_->Log().find("AUTH ok accounts\nPASSWORD 'right-pass'\n"), std::string::npos) << server_->Log();
  EXPECT_EQ(ReadMailSettings().Smtp.Password, "right-pass");

  // The server now takes the user with an empty password.
  TTestTempDir second;
  server_ = std::make_unique<TSmtpTestServer>(second.Path(), TSmtpTestServer::TMode::Tls, "accounts", "");
  SetMailTrustFile(server_->CertFile());
  {
    TfrmPrefer f;
    f.Show();
    EXPECT_EQ(f.edtEmailpass.Text(), "right-pass");
    Enter(f, f.edtEmailsmtpport, std::to_string(server_->Port()));
    Enter(f, f.edtEmailpass, "");
    Ui().ClearMessages();
    Press(f.cmdTest);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestOk});
    Ui().ClearMessages();
    Ui().Click(f.cmdOK);
    ASSERT_TRUE(FormSaved);
    FormSaved = false;
  }
  const std::string stored = Prefer("emailpass");
  EXPECT_EQ(stored.size(), 44u) << "the emptied password is stored enciphered";
  EXPECT_EQ(DecipherMailPassword(stored), "");
  {
    TfrmPrefer f;
    f.Show();
    EXPECT_EQ(f.edtEmailpass.Text(), "");
    Ui().ClearMessages();
    Press(f.cmdTest);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMailTestOk});
  }
  const TMailSettings mail = ReadMailSettings();
  EXPECT_EQ(mail.Smtp.Password, "");
  TSmtpClient client(mail.Smtp);
  client.Connect();
  client.Disconnect();
  const std::string log = server_->Log();
  EXPECT_EQ(log, "AUTH ok accounts\nPASSWORD ''\nAUTH ok accounts\nPASSWORD ''\nAUTH ok accounts\nPASSWORD ''\n");
  EXPECT_EQ(log.find(stored.substr(0, 8)), std::string::npos);
}

}  // namespace
}  // namespace tb::shell
