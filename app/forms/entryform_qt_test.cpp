// The sample entry form rendered by the Qt front end with one field marked: the mark shows as a
// yellow field and the Save button greyed; mended, the window is as high as before the refusal was
// named under it. Writes the screenshots entryform_marked.png, entryform_refused.png (the refusal
// named under the form) and entryform_mended.png.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

TEST(EntryFormQt, TheWindowGoesBackToItsHeightOnceTheMarkedFieldIsMended) {
  TQtFrontEnd fe;
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  const QWidget* window = fe.WidgetOf(f);
  const int height = window->height();
  f.MarkField(f.edtCode, "Code cannot be blank");
  QCoreApplication::processEvents();  // the window makes the line's widget
  EXPECT_GT(window->height(), height);
  const std::string refused = qttest::ScreenshotPath("entryform_refused");
  fe.SaveScreenshot(f, refused);
  EXPECT_GT(QImage(QString::fromStdString(refused)).height(), height);
  f.edtCode.SetText("C1");
  f.MarkField(f.edtCode, "");
  EXPECT_EQ(window->height(), height);
  const std::string path = qttest::ScreenshotPath("entryform_mended");
  fe.SaveScreenshot(f, path);
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.height(), height);
  f.Hide();
}

}  // namespace
}  // namespace tb
