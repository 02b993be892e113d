// The GAF export form rendered by the Qt front end after an export. Writes gaf_export.png.
#include <gtest/gtest.h>

#include <QImage>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/qt/testing/answer.h"
#include "reports/expgaf.h"

namespace tb {
namespace {

// Runs one export through the form under a Qt front end, with the company's own data folder as
// target, then checks the message, the saved screenshot and the enabled print button.
class GafQt : public TCompanyTest {};

TEST_F(GafQt, TheFormAfterAnExport) {
  Company().Exec("update prefer set gafdir='" + Company().DataDir() + "'");
  ProgramDate = EncodeDate(2024, 3, 15);
  TQtFrontEnd fe;
  auto form = TForm::Create<TfrmExpgaf>();
  form->SetTag(code::ExportPrintGaf);
  form->Show();
  // The answer is arranged before the click, since the message comes up during cmdOKClick; its
  // text is read afterwards.
  const auto message = qttest::AnswerNext("OK");
  form->cmdOKClick();
  EXPECT_EQ(*message, SGafCreated);
  const std::string path = qttest::ScreenshotPath("gaf_export");
  fe.SaveScreenshot(*form, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_TRUE(form->cmdPrint.Enabled());
  form->Hide();
}

}  // namespace
}  // namespace tb
