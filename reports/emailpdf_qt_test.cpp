// The e-mailing windows rendered by the Qt front end: the sending window part-way through a run
// that passed a debtor over and its closing message, the content template form, the e-mail log
// browse (a run with a debtor passed over too) and its deletion dialog. Writes email_sender.png,
// email_sender_skipped_message.png, email_template.png, email_log.png, email_log_skipped.png and
// email_log_delete.png.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/frontend.h"
#include "reports/deleemlg.h"
#include "reports/emailcnt.h"
#include "reports/emailpdf.h"
#include "reports/mainemlg.h"

namespace tb {
namespace {

class EmailWindowsQt : public TCompanyTest {
 protected:
  void Shoot(TForm& form, const std::string& name) {
    const std::string path = qttest::ScreenshotPath(name);
    fe_->SaveScreenshot(form, path);
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  }
  std::unique_ptr<TQtFrontEnd> fe_;
};

TEST_F(EmailWindowsQt, SenderTemplateLogAndDeletion) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D100', 'AH CHONG TRADING SDN BHD')");
  for (int i = 0; i < 3; ++i)
    Company().Exec("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status) values "
                   "('2024-06-10 09:30:15', 2, 4, 'accounts@ahchong.example', 1, 'Sent')");
  Company().Exec("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status) values "
                 "('2024-06-11 16:05:00', 2, 7, 'accounts@ahchong.example', 1, 'Sent')");
  // A statement run that passed a debtor over: its row names the reason.
  Company().Exec("insert into ardata (arpcode, arpname) values ('D102', 'KEDAI RUNCIT ALI')");
  Company().Exec("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status) values "
                 "('2024-06-11 16:05:00', " + Company().Scalar("select record from ardata where arpcode='D102'") +
                 ", 7, 'x <y@z.my> junk', 1, 'Bad email')");
  // The newest run went to creditors: the log names its parties creditors.
  Company().Exec("insert into apdata (arpcode, arpname) values ('C100', 'DELIMA SUPPLIES SDN BHD')");
  Company().Exec("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status, creditor) values "
                 "('2024-06-12 11:00:00', " + Company().Scalar("select record from apdata where arpcode='C100'") +
                 ", 3, 'sales@delima.example', 1, 'Sent', true)");
  fe_ = std::make_unique<TQtFrontEnd>();
  {
    SettingsBlock[slot::EmailDocKind] = Variant("inv");
    SettingsBlock[slot::EmailBatchId] = Variant("none");
    auto f = TForm::Create<TfrmEmailpdf>();
    f->Show();
    f->tmrTimer.SetEnabled(false);
    f->memStatus.SetLines({"Preparing Files...", "Connecting to mail server at 15/12/2026 10:15:02...Done", "",
                           "Emailing to (D100: AH CHONG TRADING SDN BHD) accounts@ahchong.example...Done",
                           "Emailing to (D101: BINTANG HARDWARE) bintang@example.com...Done",
                           "Emailing process paused after 2 messages sent", "",
                           "Attempting to reconnect to mail server...Done",
                           SkippedMemoLine({"D102", "KEDAI RUNCIT ALI", "x <y@z.my> junk", "", TEmailSkip::Address}),
                           "Emailing to (D103: CAHAYA ELECTRICAL) cahaya@example.com..."});
    f->gauPrg.SetRange(0, 5);
    f->gauPrg.SetPosition(4);
    Shoot(*f, "email_sender");
    EXPECT_EQ(f->Caption(), "Email Invoices To Debtors");
    // The closing message of that run.
    QString said;
    qttest::WhenDialog([&](QDialog& d) {
      for (const QLabel* label : d.findChildren<QLabel*>()) said += label->text();
      d.grab().save(QString::fromStdString(qttest::ScreenshotPath("email_sender_skipped_message")));
      d.accept();
    });
    MessageDlg(EmailedCountText(4, 5) +
                   SkippedPartiesText({{"D102", "KEDAI RUNCIT ALI", "x <y@z.my> junk", "", TEmailSkip::Address}}),
               TMsgDlgType::Warning, mbOK);
    EXPECT_TRUE(said.contains("D102 KEDAI RUNCIT ALI: the email address")) << said.toStdString();
    f->Hide();
  }
  OpenQueries("emailcnt", true);
  {
    FindSharedQuery("qryEmailcnt")->Locate("code", Variant("inv"), {});
    auto f = TForm::Create<TfrmEmailcnt>();
    f->SetTag(code::EmailContentTemplatesChange);
    f->Show();
    Shoot(*f, "email_template");
    f->Hide();
  }
  {
    auto f = TForm::Create<TfrmMainemaillog>();
    f->Show();
    EXPECT_EQ(f->grdMessages.ColumnCaption(0), "Creditor Code");
    Shoot(*f, "email_log");
    // The run before it passed a debtor over: its row says why.
    ASSERT_NE(FindSharedQuery("qryEmloghdr"), nullptr);
    FindSharedQuery("qryEmloghdr")->Next();
    f->RunChanged();
    EXPECT_EQ(f->grdMessages.ColumnCaption(0), "Debtor Code");
    Shoot(*f, "email_log_skipped");
    f->Hide();
  }
  OpenQueries("emailcnt", false);
  {
    auto f = TForm::Create<TfrmDeleemaillog>(EncodeDate(2024, 6, 10));
    f->Show();
    f->rdbRange.SetChecked(true);
    Shoot(*f, "email_log_delete");
    f->Hide();
  }
}

}  // namespace
}  // namespace tb
