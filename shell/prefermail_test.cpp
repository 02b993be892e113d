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

}  // namespace
}  // namespace tb::shell
