// A form laid out only by the field rows: its rows drive the entry form's checks and change
// watching (scripted front end), and it renders in Qt with no overlaps and no clipped caption.
// Writes the screenshot fieldrows_sample.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include "app/forms/testing/rowsfrm.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/labels.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// One value per column name, loaded by both tests. The first test relies on "kind" starting at 0,
// since it selects item 2 and expects that to count as a change.
const std::map<std::string, Variant> kDebtor = {
    {"code", Variant("D100")}, {"name", Variant("AH CHONG'S TRADING")}, {"addr1", Variant("12 JALAN AMPANG")},
    {"active", Variant(true)}, {"terms", Variant(int64_t(30))}, {"kind", Variant(int32_t(0))},
    {"area", Variant("NORTH")}};

TEST(FieldRowsEntry, RowsGiveTheFormItsChecksAndItsChangeWatching) {
  TScriptedFrontEnd fe;
  // Turns whatever the front end reports as a failure into a failure of this test, which would
  // otherwise go unnoticed.
  fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  formtest::TfrmRows f;
  f.Show();
  {
    // The scope keeps the filling of the fields from counting as an edit. Its block must end
    // before the typing below, which has to count.
    TEntryForm::TLoadScope load(f);
    f.fields.Load(kDebtor);
  }
  EXPECT_FALSE(f.FieldsChanged());
  f.edtName.UserFocus();
  f.edtName.UserTypeText("X");
  EXPECT_TRUE(f.FieldsChanged());
  EXPECT_EQ(f.fields.ChangedColumns(), (std::vector<std::string>{"name"}));

  // This resets the form's flag only. ChangedColumns still lists "name" afterwards, because the
  // typed text still differs from the loaded value.
  f.SetFieldsChanged(false);
  f.rgpKind.UserSelect(2);
  EXPECT_TRUE(f.FieldsChanged()) << "a radio group is watched by its clicks";
  EXPECT_EQ(f.fields.ChangedColumns(), (std::vector<std::string>{"name", "kind"}));

  // An empty code must fail the check, and the failure shows in four places: the mark, the focus,
  // the hint and the disabled OK button.
  f.edtCode.SetText("");
  EXPECT_FALSE(f.CheckAllFields());
  EXPECT_TRUE(f.IsMarked(f.edtCode));
  EXPECT_TRUE(f.edtCode.Focused());
  EXPECT_EQ(f.edtCode.Hint(), "Code cannot be blank");
  EXPECT_FALSE(f.cmdOK.Enabled());
}

// Two controls of the same container overlap.
bool Overlap(const TControl& a, const TControl& b) {
  // The comparisons are strict, so controls that merely touch do not overlap: with one spanning 0
  // to 10 and the next starting at 10, 10 < 10 is false.
  return a.Left() < b.Left() + b.Width() && b.Left() < a.Left() + a.Width() && a.Top() < b.Top() + b.Height() &&
         b.Top() < a.Top() + a.Height();
}

// Walks the control tree from the container down. Positions are relative to the direct parent, so
// each level is checked against its own client area.
void ExpectTidy(const TWinControl& container, const TQtFrontEnd& fe) {
  const std::vector<TControl*>& kids = container.Controls();
  for (size_t i = 0; i < kids.size(); ++i) {
    const TControl& c = *kids[i];
    EXPECT_GE(c.Left(), 0) << c.Name();
    EXPECT_GE(c.Top(), 0) << c.Name();
    // The pages of a page control share one area and show in turn, so neither the size check nor
    // the overlap check applies to them; their contents are still checked by the recursion.
    if (container.Kind() != TControlKind::PageControl) {
      EXPECT_LE(c.Left() + c.Width(), container.ClientWidth()) << c.Name() << " inside " << container.Name();
      EXPECT_LE(c.Top() + c.Height(), container.ClientHeight()) << c.Name() << " inside " << container.Name();
      // Starting at i + 1 compares each pair once and never a control with itself.
      for (size_t j = i + 1; j < kids.size(); ++j) {
        EXPECT_FALSE(Overlap(c, *kids[j])) << c.Name() << " and " << kids[j]->Name();
      }
    }
    if (const auto* label = dynamic_cast<const TLabel*>(&c)) {
      const auto* w = qobject_cast<const QLabel*>(fe.WidgetOf(*label));
      // A failed ASSERT leaves only this call, so the remaining siblings go unchecked while the
      // calling level carries on.
      ASSERT_NE(w, nullptr) << c.Name();
      EXPECT_LE(w->sizeHint().width(), label->Width()) << "clipped caption " << label->Caption();
    }
    if (const auto* inner = dynamic_cast<const TWinControl*>(&c)) ExpectTidy(*inner, fe);
  }
}

TEST(FieldRowsQt, ASampleFormLaidOutByRowsRendersWithoutOverlapsOrClippedCaptions) {
  TQtFrontEnd fe;
  formtest::TfrmRows f;
  f.SetTag(1);
  f.Show();
  {
    TEntryForm::TLoadScope load(f);
    f.fields.Load(kDebtor);
  }
  ExpectTidy(f, fe);
  // The form's size follows from its rows: the Cancel button ends exactly one BlockGap short of
  // the right and bottom edges.
  EXPECT_EQ(f.cmdCancel.Left() + f.cmdCancel.Width() + f.fields.Grid().BlockGap, f.ClientWidth());
  EXPECT_EQ(f.cmdCancel.Top() + f.cmdCancel.Height() + f.fields.Grid().BlockGap, f.ClientHeight());
  const std::string path = qttest::ScreenshotPath("fieldrows_sample");
  fe.SaveScreenshot(f, path);
  QImage shot(QString::fromStdString(path));
  // The picture is read back from disk, so a file that was not written or cannot be decoded fails
  // here.
  ASSERT_FALSE(shot.isNull());
  f.Hide();
}

}  // namespace
}  // namespace tb
