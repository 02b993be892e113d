// The GST submission list and its detail form rendered by the Qt front end.
// Writes gst_submissions.png and gst_submission_detail.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/helpers/modulecodes.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/gstsub.h"

namespace tb {
namespace {

class GstSubmissionsQt : public TCompanyTest {};

// The form meets a stored period: 15/01/2018 snaps to 01/01/2018, the start of the first
// submission saved here, so the duplicate message appears as the field's hint.
TEST_F(GstSubmissionsQt, TheListAndTheDetailForm) {
  // The form reads its months from prefer, while the saved rows get theirs as an argument; both
  // are 3 so that the periods have one length.
  Company().Exec("update prefer set gstretnmonth=3");
  SaveGstSubmission(NewGstSubmission(EncodeDate(2018, 3, 31), 3), 0);
  TGstSubmission claim = NewGstSubmission(EncodeDate(2018, 6, 30), 3);
  claim.TaxAmount = Currency::FromInt(-1250);
  claim.Reference = "GST03-2018Q2";
  claim.ClaimCf = true;
  SaveGstSubmission(claim, 0);
  // Declared before the forms, so it is destroyed after them.
  TQtFrontEnd fe;
  {
    // The inner block ends the list's life before the detail form is created.
    auto list = TForm::Create<TfrmGstsub>();
    list->SetTag(code::GstSubmissionDataManage);
    list->Show();
    const std::string path = qttest::ScreenshotPath("gst_submissions");
    fe.SaveScreenshot(*list, path);
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    list->Hide();
  }
  ProgramDate = EncodeDate(2018, 5, 31);
  auto form = TForm::Create<TfrmGstsubdet>();
  form->SetTag(code::GstSubmissionDataAdd);
  form->Show();
  form->datTaxdate1.SetDate(EncodeDate(2018, 1, 15));
  // Stands for the user leaving the field, which snaps the dates and marks the clash.
  form->datTaxdate1Exit();
  const std::string path = qttest::ScreenshotPath("gst_submission_detail");
  fe.SaveScreenshot(*form, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_EQ(form->datTaxdate1.Hint(), SGstSubDuplicate);
  form->Hide();
}

// The displayed submission's navigator reaches one another workstation deleted after the list
// was read: a message says so, and the form goes on showing the submission it showed.
TEST_F(GstSubmissionsQt, TheNavigatorOnASubmissionDeletedElsewhereSaysSo) {
  Company().Exec("update prefer set gstretnmonth=3");
  TGstSubmission first = NewGstSubmission(EncodeDate(2018, 3, 31), 3);
  first.Reference = "GST03-2018Q1";
  const int32_t shown = SaveGstSubmission(first, 0);
  const int32_t gone = SaveGstSubmission(NewGstSubmission(EncodeDate(2018, 6, 30), 3), 0);
  TQtFrontEnd fe;
  auto list = TForm::Create<TfrmGstsub>();
  list->SetTag(code::GstSubmissionDataManage);
  list->Show();
  // Puts the cursor on the first submission, so that Next leads to the one about to be deleted.
  ASSERT_TRUE(list->ReloadAndLocate(shown));
  auto form = TForm::Create<TfrmGstsubdet>(shown);
  form->SetTag(code::GstSubmissionDataDisplay);
  form->Show();
  // Runs after the list was read, so the list's query still holds the row when the navigator steps
  // onto it.
  RunOnOtherWorkstation(TB_DATA_PROBE, Company(), "delete from gstsub where record=" + std::to_string(gone));
  QString said;
  // Installed before the click, because the message is modal and the click returns only once the
  // dialog is accepted.
  qttest::WhenDialog([&](QDialog& d) {
    for (const QLabel* label : d.findChildren<QLabel*>()) said += label->text();
    d.grab().save(QString::fromStdString(qttest::ScreenshotPath("gst_submission_gone_elsewhere_message")));
    d.accept();
  });
  form->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_TRUE(said.contains(QString::fromLatin1(SGstSubGoneElsewhere))) << said.toStdString();
  // The reference of the submission shown before proves that the fields were not emptied.
  EXPECT_EQ(form->edtSubtranno.Text(), "GST03-2018Q1");
  const std::string path = qttest::ScreenshotPath("gst_submission_gone_elsewhere");
  fe.SaveScreenshot(*form, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  form->Hide();
  list->Hide();
}

}  // namespace
}  // namespace tb
