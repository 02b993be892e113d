// Typing into the entry controls: limits, casing, overwrite, masks, memo lines, dates, numbers,
// lists and check boxes.
#include "platform/ui/edits.h"

#include <gtest/gtest.h>

#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/form.h"
#include "platform/ui/lists.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// Test controls are locals declared after the fixture's form, so they are destroyed before it. The
// front end is declared before the form and so outlives it.
class EditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Whatever the front end reports as a failure fails the running test, even when no expectation
    // covers it.
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // The toggle belongs to the application, not to a control, so it is put to off before the
    // overwrite test counts on it.
    Application().SetInsertToggled(false);
    f.Show();
  }
  TScriptedFrontEnd fe;
  TForm f{"frmEdits"};
};

TEST_F(EditsTest, TypingHonoursMaxLengthCaseAndReadOnly) {
  TEdit e(&f, "edtCode");
  e.SetMaxLength(4);
  e.SetCharCase(TEditCharCase::UpperCase);
  int changes = 0;
  e.OnChange = [&](TUiComponent&) { ++changes; };
  // The literal is split because "\xe9de" would be read as one long hex escape.
  fe.Type(e, "ab\xe9" "de");  // e-acute upper-cases within Windows-1252
  EXPECT_EQ(e.Text(), "AB\xc9" "D");
  // Five characters are typed but the limit is 4, so the "e" is refused and a refused character
  // does not run OnChange.
  EXPECT_EQ(changes, 4);
  fe.Type(e, "\b");
  EXPECT_EQ(e.Text(), "AB\xc9");
  e.SetReadOnly(true);
  // ReadOnly blocks Backspace as well as typed characters.
  fe.Type(e, "x\b");
  EXPECT_EQ(e.Text(), "AB\xc9");
}

// Text from outside the code page: what it can hold is typed as usual, anything else is refused
// whole with a warning naming the characters, and the field keeps its text and the focus.
TEST_F(EditsTest, TextTheCodePageCannotHoldIsRefusedWithAWarningNamingTheCharacters) {
  TEdit e(&f, "edtEmailfrom");
  TMemo m(&f, "memRemarks");
  fe.Focus(e);
  // The input is UTF-8 while the field holds one Windows-1252 byte per character: the two bytes of
  // e acute become E9, the three of the euro sign 80.
  fe.TypeUnicode(e, "Caf\xC3\xA9 \xE2\x82\xAC" "5");  // e acute and the euro sign
  EXPECT_EQ(e.Text(), "Caf\xE9 \x80" "5");
  EXPECT_TRUE(fe.Messages().empty());
  e.SetText("");
  // Two characters in the middle do not fit, and the storable text around them is dropped with
  // them.
  fe.TypeUnicode(e, "Kedai Chen \xE9\x99\x88\xE8\xAE\xB0 <chen@kedai.my>");
  EXPECT_EQ(e.Text(), "") << "nothing kept, never '?'";
  ASSERT_EQ(fe.Messages().size(), 1u);
  EXPECT_EQ(fe.LastMessage().Kind, TMsgDlgType::Warning);
  // The warning quotes characters the code page lacks, so it is marked Unicode and its text
  // compared as UTF-8.
  EXPECT_TRUE(fe.LastMessage().Unicode);
  EXPECT_EQ(fe.LastMessage().Text,
            "The characters \"\xE9\x99\x88\xE8\xAE\xB0\" cannot be stored, and were not entered.");
  EXPECT_EQ(f.ActiveControl(), &e) << "the field keeps the focus";
  // One character, in a memo as in an edit.
  fe.Focus(m);
  fe.TypeUnicode(m, "note \xF0\x9F\x98\x80");
  EXPECT_EQ(m.Text(), "");
  EXPECT_EQ(fe.LastMessage().Text, "The character \"\xF0\x9F\x98\x80\" cannot be stored, and was not entered.");
  EXPECT_EQ(f.ActiveControl(), &m);
}

TEST_F(EditsTest, EntrySelectsAllSoTypingReplaces) {
  TEdit a(&f, "edtA");
  TEdit b(&f, "edtB");
  b.SetText("old");
  fe.Focus(a);
  // Tab moves the focus to b, whose three bytes are then selected on entry, so the next typed
  // character replaces them all.
  fe.Press(a, VK_TAB);
  EXPECT_EQ(b.SelLength(), 3);
  fe.Type(b, "n");
  EXPECT_EQ(b.Text(), "n");
}

TEST_F(EditsTest, OverwriteTypingReplacesUnlessInsertIsToggled) {
  TEdit e(&f, "edtName");
  // With AutoSelect on, entry would select the text, and typing over a selection replaces it
  // instead of overwriting single bytes.
  e.SetAutoSelect(false);
  e.SetOverwriteTyping(true);
  e.SetText("abcd");
  fe.Focus(e);
  e.SetSelStart(1);
  // From caret 1, X replaces b and Y replaces c, which leaves the caret before d. With the toggle
  // on, Z is then inserted there.
  fe.Type(e, "XY");
  EXPECT_EQ(e.Text(), "aXYd");
  fe.Press(e, VK_INSERT);
  fe.Type(e, "Z");
  EXPECT_EQ(e.Text(), "aXYZd");
  fe.Press(e, VK_INSERT);
  fe.Type(e, "\b");  // Backspace deletes, never overwrites
  EXPECT_EQ(e.Text(), "aXYd");
}

TEST_F(EditsTest, MaskedEditFillsPlaceholdersAndSkipsLiterals) {
  TMaskEdit m(&f, "edtPhone");
  m.SetEditMask("000-0000;1;_");
  EXPECT_EQ(m.Text(), "___-____");
  fe.Focus(m);
  m.SetSelStart(0);
  // The refused "a" does not use up a position: 3 still lands in the third place, and 4 goes past
  // the dash.
  fe.Type(m, "12a3456");  // the letter is refused
  EXPECT_EQ(m.Text(), "123-456_");
  EXPECT_FALSE(m.IsComplete());
  fe.Type(m, "7");
  EXPECT_TRUE(m.IsComplete());
  // The mask's middle part is 1, so the dash stays in EditText.
  EXPECT_EQ(m.EditText(), "123-4567");
}

TEST_F(EditsTest, MemoBreaksLinesOnlyWhenItWantsReturns) {
  TMemo m(&f, "memContent");
  TButton ok(&f, "cmdOK");
  ok.SetDefault(true);
  int clicks = 0;
  ok.OnClick = [&](TUiComponent&) { ++clicks; };
  fe.Type(m, "one\rtwo");
  EXPECT_EQ(m.Lines(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(m.CaretLine(), 1);
  EXPECT_EQ(clicks, 0);
  m.SetWantReturns(false);
  fe.Type(m, "\r");
  EXPECT_EQ(clicks, 1);  // Enter went to the default button
  m.GotoLine(7);
  EXPECT_EQ(m.CaretLine(), 1);
}

TEST_F(EditsTest, DateEditParsesTwoDigitYearsAndRefusesOutOfRange) {
  TDateEdit d(&f, "dtpDate");
  TEdit other(&f, "edtOther");
  std::vector<std::string> refused;
  d.OnInvalid = [&](TUiComponent&, const std::string& bad) { refused.push_back(bad); };
  Application().FormatSettings().TwoDigitYearCenturyWindow = 50;
  d.SetMinDate(EncodeDate(2000, 1, 1));
  fe.Type(d, "15/3/24");
  // The typed text is parsed and reformatted when the field loses the focus.
  fe.Focus(other);
  ASSERT_FALSE(d.IsBlank());
  int y = 0, m = 0, day = 0;
  DecodeDate(d.Date(), y, m, day);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(d.Text(), "15/03/2024");
  fe.Focus(d);
  // A real date, but before MinDate, so the last accepted date comes back. 31/02/2024 below fails
  // because there is no such day.
  fe.Type(d, "1/1/1999");
  fe.Focus(other);
  EXPECT_EQ(d.Text(), "15/03/2024");
  fe.Focus(d);
  fe.Type(d, "31/02/2024");
  fe.Focus(other);
  EXPECT_EQ(refused, (std::vector<std::string>{"1/1/1999", "31/02/2024"}));
  // Without an OnInvalid the user is told, not left with a text that silently went back.
  d.OnInvalid = nullptr;
  fe.Focus(d);
  fe.Type(d, "31/02/2026");
  fe.Focus(other);
  EXPECT_EQ(fe.MessageTexts().back(), "'31/02/2026' is not a valid date");
  fe.Focus(d);
  d.SelectAll();
  fe.Type(d, "\b");
  fe.Focus(other);
  EXPECT_TRUE(d.IsBlank());
  // Without blanks allowed, clearing the text and leaving must not leave the field blank.
  d.SetAllowBlank(false);
  d.SetDate(EncodeDate(2024, 1, 2));
  fe.Focus(d);
  d.SelectAll();
  fe.Type(d, "\b");
  fe.Focus(other);
  EXPECT_FALSE(d.IsBlank());
}

TEST_F(EditsTest, SpinAndMoneyEditsKeepTheirRanges) {
  TSpinEdit s(&f, "speLines");
  TMoneyEdit money(&f, "edtAmount");
  s.SetRange(1, 10);
  s.SetValue(10);
  fe.Press(s, VK_UP);
  EXPECT_EQ(s.Value(), 10);
  s.SelectAll();
  // 0 is below the range 1..10. Leaving the field clamps it and writes 1 back as text.
  fe.Type(s, "0");
  fe.Focus(money);
  EXPECT_EQ(s.Text(), "1");
  fe.Type(money, "-1234.5");
  fe.Focus(s);
  EXPECT_EQ(money.Text(), "-1,234.50");
  // Currency counts ten-thousandths: -1234.5 * 10000 = -12345000.
  EXPECT_EQ(money.Value().Value, -12345000);
}

TEST_F(EditsTest, CheckBoxRaisesClickAlsoWhenTheProgramChangesIt) {
  TCheckBox c(&f, "chkAll");
  int clicks = 0;
  c.OnClick = [&](TUiComponent&) { ++clicks; };
  c.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  // Setting the state it already has raises no click.
  c.SetChecked(true);
  EXPECT_EQ(clicks, 1);
  fe.Click(c);
  EXPECT_FALSE(c.Checked());
  EXPECT_EQ(clicks, 2);
}

TEST_F(EditsTest, RadioButtonsOfOneContainerExcludeEachOther) {
  TRadioButton a(&f, "rbA"), b(&f, "rbB");
  a.SetChecked(true);
  fe.Click(b);
  EXPECT_FALSE(a.Checked());
  EXPECT_TRUE(b.Checked());
}

TEST_F(EditsTest, DropDownListPicksByFirstLetter) {
  TComboBox c(&f, "cboKind");
  c.SetStyle(TComboStyle::DropDownList);
  c.SetItems({"Cash", "Cheque", "Transfer"});
  fe.Type(c, "c");
  EXPECT_EQ(c.Text(), "Cash");
  // The same letter again moves on to the next item that starts with it. A letter without a match,
  // as x below, keeps the choice.
  fe.Type(c, "c");
  EXPECT_EQ(c.Text(), "Cheque");
  fe.Type(c, "x");
  EXPECT_EQ(c.Text(), "Cheque");
  c.SetText("Unknown");
  EXPECT_EQ(c.ItemIndex(), -1);
  EXPECT_EQ(c.Text(), "");
  TComboBox free(&f, "cboFree");
  free.SetItems({"Cash", "Cheque"});
  // In the default style, typed text equal to an item also selects that item, here index 1.
  fe.Type(free, "Cheque");
  EXPECT_EQ(free.ItemIndex(), 1);
}

TEST_F(EditsTest, AltDownAndF4DropTheListAndCloseItAgain) {
  TComboBox c(&f, "cboKind");
  c.SetStyle(TComboStyle::DropDownList);
  c.SetItems({"Cash", "Cheque", "Transfer"});
  int drops = 0;
  c.OnDropDown = [&](TUiComponent&) { ++drops; };
  for (const auto& [key, shift] : {std::pair<uint16_t, TShiftState>{VK_DOWN, ssAlt}, {VK_F4, 0}}) {
    fe.Focus(c);
    fe.Press(c, key, shift);
    EXPECT_TRUE(c.DroppedDown()) << "key " << key;
    fe.Press(c, key, shift);
    EXPECT_FALSE(c.DroppedDown()) << "key " << key;
  }
  // One drop for each of the two keys: closing the list does not run OnDropDown.
  EXPECT_EQ(drops, 2);
  EXPECT_EQ(c.Text(), "") << "dropping the list picks nothing";
}

TEST_F(EditsTest, FileNameEditTakesTheDialogsAnswerAndFilter) {
  TFileNameEdit e(&f, "edtFile");
  e.Filter = "PDF files|*.pdf|All files|*.*";
  e.SaveDialog = true;
  // The answer is queued before the click. Its second part is the filter the user picked, which is
  // written back to FilterIndex.
  fe.AnswerFile(TFileDialogResult{"/tmp/Report.PDF", 2});
  e.UserButtonClick();
  EXPECT_EQ(e.Text(), "/tmp/Report.PDF");
  EXPECT_EQ(e.FilterIndex, 2);
  ASSERT_EQ(fe.FileDialogs().size(), 1u);
  EXPECT_EQ(fe.FileDialogs()[0].Kind, TFileDialogKind::Save);
}

}  // namespace
}  // namespace tb
