// The shared entry-form behaviour on a small form of its own, driven through the scripted front
// end as a person would drive it: the mode and caption a Tag gives, the field marks and the Save
// button they hold back, the checks the OK handler runs again, the discard question and the
// hourglass.
#include "app/forms/entryform.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/forms/testing/nextentry.h"
#include "app/forms/testing/samplefrm.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

class EntryFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
};

TEST_F(EntryFormTest, TagGivesTheModeAndTheCaptionCountsOnlyInAdd) {
  struct Case {
    int64_t tag;
    TEntryMode mode;
    std::string caption;
    bool saveEnabled;
  };
  const Case cases[] = {
      {formtest::kAddCode, TEntryMode::Add, "Adding Sample Data (Count: 1)", true},
      {formtest::kChangeCode, TEntryMode::Change, "Changing Sample Data", true},
      {formtest::kDisplayCode, TEntryMode::Display, "Displaying Sample Data", false},
      {1234567, TEntryMode::Display, "Displaying Sample Data", false},  // unknown code: no writes
  };
  for (const Case& c : cases) {
    formtest::TfrmSample f;
    f.SetTag(c.tag);
    f.Show();
    EXPECT_EQ(f.EntryMode(), c.mode) << c.tag;
    EXPECT_EQ(f.Caption(), c.caption);
    EXPECT_EQ(f.cmdOK.Enabled(), c.saveEnabled) << c.tag;
  }
}

TEST_F(EntryFormTest, SaveIsEnabledExactlyWhileNoFieldIsMarked) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  const TColor nameColor = f.edtName.Color();
  f.MarkField(f.edtCode, "Code cannot be blank");
  f.MarkField(f.edtCode, "Code cannot be blank");  // twice: still one field
  f.MarkField(f.edtName, "Field cannot be blank");
  EXPECT_EQ(f.InvalidFieldCount(), 2);
  EXPECT_EQ(f.edtCode.Color(), clYellow);
  EXPECT_EQ(f.edtCode.Hint(), "Code cannot be blank");
  f.MarkField(f.edtCode, "");
  EXPECT_FALSE(f.cmdOK.Enabled());
  f.MarkField(f.edtName, "");
  f.MarkField(f.edtName, "");  // a right field marked right again changes no count
  EXPECT_EQ(f.InvalidFieldCount(), 0);
  EXPECT_TRUE(f.cmdOK.Enabled());
  EXPECT_EQ(f.edtName.Color(), nameColor);
  EXPECT_EQ(f.edtName.Hint(), "");
}

TEST_F(EntryFormTest, AFieldMarkedRightGetsBackItsOwnColour) {
  formtest::TfrmSample f;
  f.edtCode.SetColor(clBtnFace);
  f.MarkField(f.edtCode, "wrong");
  f.MarkField(f.edtCode, "");
  EXPECT_EQ(f.edtCode.Color(), clBtnFace);
}

TEST_F(EntryFormTest, LeavingAFieldRunsItsCheck) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  ASSERT_EQ(f.ActiveControl(), &f.edtCode);
  fe.Focus(f.edtName);  // the code is left empty
  EXPECT_TRUE(f.IsMarked(f.edtCode));
  EXPECT_EQ(f.edtCode.Hint(), "Code cannot be blank");
  EXPECT_FALSE(f.cmdOK.Enabled());
  fe.Type(f.edtCode, "C1");
  fe.Focus(f.edtName);
  EXPECT_FALSE(f.IsMarked(f.edtCode));
  EXPECT_TRUE(f.cmdOK.Enabled());
}

TEST_F(EntryFormTest, OkRunsTheChecksAgainAndSavesNothingWhileAFieldIsWrong) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  fe.Type(f.edtCode, "C1");
  fe.Type(f.edtName, "AH CHONG'S TRADING");
  fe.Focus(f.cmdOK);
  f.edtCode.SetText("");  // emptied by code: its check has not run since
  f.cmdOKClick();
  EXPECT_EQ(f.saved, 0);
  EXPECT_TRUE(f.IsMarked(f.edtCode));
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
  f.edtCode.SetText("C2");
  f.cmdOKClick();
  EXPECT_EQ(f.saved, 1);
}

// A new form marks its required fields but says no refusal under them until the user leaves a
// field still wrong or tries to save; a field no label names is named by the form.
TEST_F(EntryFormTest, TheLineUnderTheFormSpeaksOnlyOfRefusalsTheUserCaused) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.MarkField(f.edtCode, "Code cannot be blank");  // marked while the form fills itself
  f.Show();
  const auto said = [&] {
    return f.FieldMessageLine() != nullptr && f.FieldMessageLine()->Visible() ? f.FieldMessageLine()->Caption()
                                                                              : std::string();
  };
  EXPECT_TRUE(f.IsMarked(f.edtCode));
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_EQ(said(), "");
  {
    TEntryForm::TLoadScope loading(f);
    f.MarkField(f.edtName, "Field cannot be blank");
  }
  EXPECT_EQ(said(), "") << "marks of the form's own filling";
  f.MarkField(f.edtName, "");
  EXPECT_EQ(said(), "");
  fe.Focus(f.edtCode);
  fe.Focus(f.edtName);  // the user leaves the code still empty
  EXPECT_EQ(said(), "Code: Code cannot be blank");
  // A field gone past (the user went on from a later field) is named too.
  fe.Type(f.edtCode, "C1");
  fe.Focus(f.edtName);
  {
    TEntryForm::TLoadScope loading(f);
    f.edtCode.SetText("");
    f.MarkField(f.edtCode, "Code cannot be blank");
  }
  EXPECT_EQ(said(), "");
  f.AddFieldCheck(f.edtName, [] { return std::string(); });
  ASSERT_EQ(f.ActiveControl(), &f.edtName);
  fe.Focus(f.cmdCancel);  // leaving the name, after the code in the Tab order
  EXPECT_EQ(said(), "Code: Code cannot be blank");
  fe.Type(f.edtCode, "C1");
  fe.Focus(f.edtName);
  EXPECT_EQ(said(), "");
  // Saving refuses in words, naming a field without a label of its own by the name it was given.
  f.NameField(f.edtName, "Remarks");
  f.lblName.SetFocusControl(nullptr);
  f.MarkField(f.edtName, "Field cannot be blank");
  EXPECT_EQ(said(), "Remarks: Field cannot be blank");
}

TEST_F(EntryFormTest, ClosingWithChangesAsksAndNoKeepsTheFormOpen) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kChangeCode);
  f.Show();
  fe.Type(f.edtName, "X");
  EXPECT_TRUE(f.FieldsChanged());
  fe.Answer(TModalResult::No);
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_EQ(fe.LastMessage().Text, kDiscardChangesQuestion);
  EXPECT_EQ(fe.LastMessage().Default, TModalResult::No);
  fe.Answer(TModalResult::Yes);
  EXPECT_TRUE(f.CloseQuery());
}

// In a form that asks so, a new entry's required fields marked while the form filled itself do
// not spare what the user typed from the discard question; once the user leaves such a field
// still wrong, closing asks nothing.
TEST_F(EntryFormTest, ClosingAsksDespiteMarksTheUserHasNotMetYet) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.SetOnlyMetMarksSkipDiscard(true);
  f.AddFieldCheck(f.edtName, [&f] { return f.edtName.Text().empty() ? std::string("Field cannot be blank") : std::string(); });
  f.Show();
  {
    TEntryForm::TLoadScope loading(f);
    f.CheckAllFields();
  }
  ASSERT_TRUE(f.IsMarked(f.edtName));
  fe.Type(f.edtCode, "C1");
  fe.Answer(TModalResult::No);
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_EQ(fe.LastMessage().Text, kDiscardChangesQuestion);
  fe.Focus(f.edtName);
  fe.Focus(f.edtCode);  // the name left blank
  fe.ClearMessages();
  EXPECT_TRUE(f.CloseQuery());
  EXPECT_TRUE(fe.Messages().empty());
}

TEST_F(EntryFormTest, ClosingAsksNothingWithoutChangesInDisplayOrWithAWrongField) {
  {
    formtest::TfrmSample f;  // filled by the form itself: no change counted
    f.SetTag(formtest::kChangeCode);
    f.Show();
    EXPECT_FALSE(f.FieldsChanged());
    EXPECT_TRUE(f.CloseQuery());
  }
  {
    formtest::TfrmSample f;
    f.SetTag(formtest::kDisplayCode);
    f.Show();
    f.edtName.SetText("changed");
    EXPECT_TRUE(f.CloseQuery());
  }
  {
    formtest::TfrmSample f;
    f.SetTag(formtest::kAddCode);
    f.Show();
    fe.Type(f.edtName, "X");
    f.MarkField(f.edtCode, "Code cannot be blank");
    EXPECT_TRUE(f.CloseQuery());
  }
  EXPECT_TRUE(fe.Messages().empty());
}

// The form grows to name a refusal under its fields and goes back to its height once the field is
// mended, each time; a form resized while the line showed keeps the size it was given, the line
// keeping its place in it.
TEST_F(EntryFormTest, TheFormGoesBackToItsHeightWhenTheLineUnderItClears) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  const int height = f.ClientHeight();
  for (int round = 0; round < 2; ++round) {
    fe.Focus(f.edtCode);
    fe.Focus(f.edtName);  // the code is left empty
    ASSERT_EQ(formtest::FieldMessageShown(f), "Code: Code cannot be blank") << round;
    EXPECT_GT(f.ClientHeight(), height) << round;
    fe.Type(f.edtCode, "C1");
    fe.Focus(f.edtName);
    EXPECT_EQ(formtest::FieldMessageShown(f), "") << round;
    EXPECT_EQ(f.ClientHeight(), height) << round;
    f.edtCode.SetText("");
  }

  fe.Focus(f.edtCode);
  fe.Focus(f.edtName);
  ASSERT_EQ(formtest::FieldMessageShown(f), "Code: Code cannot be blank");
  f.SetClientSize(f.ClientWidth(), height + 100);  // resized by the user
  fe.Type(f.edtCode, "C1");
  fe.Focus(f.edtName);
  EXPECT_EQ(formtest::FieldMessageShown(f), "");
  EXPECT_EQ(f.ClientHeight(), height + 100);
  f.edtCode.SetText("");
  fe.Focus(f.edtCode);
  fe.Focus(f.edtName);  // named again where it was: the form has room for it
  EXPECT_EQ(formtest::FieldMessageShown(f), "Code: Code cannot be blank");
  EXPECT_EQ(f.ClientHeight(), height + 100);
  EXPECT_EQ(f.FieldMessageLine()->Top(), height);
}

// Saved by Save's key from a later field, the next entry starts as the first did: the caret in
// the first field.
TEST_F(EntryFormTest, AnAddSavedStartsTheNextEntryWithTheCountRaised) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  const int height = f.ClientHeight();
  fe.Type(f.edtCode, "C1");
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(f, f.cmdOK, f.edtName, f.edtCode, "Adding Sample Data (Count: 2)",
                                                  height);
  EXPECT_EQ(f.saved, 1);
  EXPECT_FALSE(f.FieldsChanged());
  EXPECT_EQ(f.edtCode.Text(), "");
}

// An entry form with its fields on two pages: a code that must not be blank on the first, a note
// on the second.
class TfrmPaged : public TEntryForm {
 public:
  TPageControl pgcMain{this, "pgcMain"};
  TTabSheet tabMain{&pgcMain, "tabMain"};
  TLabel lblCode{&tabMain, "lblCode"};
  TEdit edtCode{&tabMain, "edtCode"};
  TTabSheet tabNotes{&pgcMain, "tabNotes"};
  TEdit edtNote{&tabNotes, "edtNote"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  int saved = 0;

  TfrmPaged() : TEntryForm("frmPaged") {
    SetClientSize(360, 180);
    pgcMain.SetBounds(8, 8, 344, 120);
    tabMain.SetCaption("&Main");
    tabNotes.SetCaption("N&otes");
    lblCode.SetBounds(12, 22, 80, 16);
    lblCode.SetCaption("&Code:");
    lblCode.SetFocusControl(&edtCode);
    edtCode.SetBounds(100, 20, 120, 22);
    edtNote.SetBounds(100, 20, 200, 22);
    cmdOK.SetBounds(188, 140, 80, 28);
    cmdCancel.SetBounds(272, 140, 80, 28);
    SetUpSaveCancel(cmdOK, cmdCancel, [this] {
      if (CheckAllFields()) ++saved;
    });
    SetSaveButton(cmdOK);
    AddFieldCheck(edtCode, [this] {
      return edtCode.Text().empty() ? std::string("Code cannot be blank") : std::string();
    });
    AddShowHandler([this] {
      ModeFromTag({formtest::kAddCode, formtest::kChangeCode, formtest::kDisplayCode});
      TLoadScope load(*this);
      CheckAllFields();  // a new entry's required fields are marked
      pgcMain.SetActivePage(&tabMain);
    });
  }
};

// Save's key while a wrong field holds Save back says which field and why, brings up the page it
// is on and puts the caret there; once nothing holds Save back the key saves.
TEST_F(EntryFormTest, SavesKeyWhileSaveIsHeldBackNamesTheFieldAndShowsItsPage) {
  TfrmPaged f;
  f.SetTag(formtest::kAddCode);
  f.Show();
  const auto said = [&] {
    return f.FieldMessageLine() != nullptr && f.FieldMessageLine()->Visible() ? f.FieldMessageLine()->Caption()
                                                                              : std::string();
  };
  ASSERT_TRUE(f.IsMarked(f.edtCode));
  f.pgcMain.UserSelectPage(1);
  fe.Type(f.edtNote, "Deliver before noon");
  ASSERT_FALSE(f.cmdOK.Enabled());
  fe.Press(f, 'V', ssAlt);
  EXPECT_EQ(f.pgcMain.ActivePage(), &f.tabMain);
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
  EXPECT_EQ(said(), "Code: Code cannot be blank");
  EXPECT_EQ(f.saved, 0);
  fe.Type(f.edtCode, "C1");
  fe.Press(f, 'V', ssAlt);
  EXPECT_EQ(f.saved, 1);

  TfrmPaged shown;  // in Display the key does nothing
  shown.SetTag(formtest::kDisplayCode);
  shown.Show();
  shown.pgcMain.UserSelectPage(1);
  fe.Press(shown, 'V', ssAlt);
  EXPECT_EQ(shown.pgcMain.ActivePage(), &shown.tabNotes);
  EXPECT_EQ(shown.saved, 0);
}

// The next entry after a save is the form's own filling, the caret's going back to the first
// field included: leaving the later field the caret was in (Save's key pressed there) names none
// of the new entry's marks, and counts no change.
TEST_F(EntryFormTest, TheNextEntryStartsQuietlyWhereverTheCaretWas) {
  formtest::TfrmSample f;
  f.SetTag(formtest::kAddCode);
  f.AddFieldCheck(f.edtName, [] { return std::string(); });
  f.Show();
  const int height = f.ClientHeight();
  fe.Type(f.edtCode, "C1");
  fe.Focus(f.edtName);
  f.StartNextEntry(
      [&] {
        f.edtCode.Clear();
        f.edtName.Clear();
        f.CheckAllFields();
      },
      f.edtCode);
  EXPECT_EQ(f.AddedCount(), 2);
  EXPECT_EQ(f.ActiveControl(), &f.edtCode);
  EXPECT_TRUE(f.IsMarked(f.edtCode));
  EXPECT_EQ(formtest::FieldMessageShown(f), "");
  EXPECT_EQ(f.ClientHeight(), height);
  EXPECT_FALSE(f.FieldsChanged());
  fe.Focus(f.edtName);  // the user's own refusal is named
  EXPECT_EQ(formtest::FieldMessageShown(f), "Code: Code cannot be blank");
}

TEST_F(EntryFormTest, HourglassShowsForTheRunAndGoesBackAfterAFailure) {
  formtest::TfrmSample f;
  ASSERT_EQ(Application().Cursor(), TCursor::Default);
  bool inner = true;
  EXPECT_TRUE(f.RunBusy([&] {
    EXPECT_EQ(Application().Cursor(), TCursor::HourGlass);
    inner = f.RunBusy([] { ADD_FAILURE() << "a second run while busy"; });  // a double click
  }));
  EXPECT_FALSE(inner);
  EXPECT_THROW(f.RunBusy([] { throw std::runtime_error("write failed"); }), std::runtime_error);
  EXPECT_EQ(Application().Cursor(), TCursor::Default);
  EXPECT_FALSE(f.Busy());
}

}  // namespace
}  // namespace tb
