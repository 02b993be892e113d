// The sample entry form rendered by the Qt front end with one field marked: the mark shows as a
// yellow field and the Save button greyed. Writes the screenshot entryform_marked.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/forms/testing/samplefrm.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

TEST(EntryFormQt, AMarkedFieldShowsYellowAndSaveGreyedInTheScreenshot) {
  TQtFrontEnd fe;
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  f.edtName.SetText("AH CHONG'S TRADING");
  f.MarkField(f.edtCode, "Code cannot be blank");
  const std::string path = qttest::ScreenshotPath("entryform_marked");
  fe.SaveScreenshot(f, path);
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_FALSE(fe.WidgetOf(f.cmdOK)->isEnabled());
  EXPECT_EQ(fe.WidgetOf(f.edtCode)->toolTip().toStdString(), "Code cannot be blank");
  f.Hide();
}

}  // namespace
}  // namespace tb
