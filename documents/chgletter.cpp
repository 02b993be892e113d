/*
 * Edits one letter's body between a read on first show and a checked save. The letter number
 * chosen at that first show decides the column read, the column written and the caption, which is
 * also handed to the write.
 */
#include "documents/chgletter.h"

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "documents/stmtremarksrules.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

TfrmChgLetter::TfrmChgLetter() : TEntryForm("frmChgLetter") {
  SetCaption(SLetterCaption);
  memText.SetWordWrap(true);
  memText.SetWantReturns(true);
  // The label renders HTML, so &amp;odamt is shown as &odamt.
  lblCodes.SetCaption(
      "Type <FONT color=red><B>&amp;odamt</B></FONT> for overdue amount, <FONT color=red><B>&amp;odbydays</B></FONT> "
      "for cut-off days, <FONT color=red><B>&amp;odbyamt</B></FONT> for cut-off amount");
  fields.Add("", memText).Units(60).Width(TFieldWidth::Units).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblCodes).Units(60).Width(TFieldWidth::Units).CaptionAt(TCaptionPlace::Own);
  pnlText.SetBevelOuter(TBevelKind::None);
  fields.Arrange();
  TEntryForm::SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&pnlText}, {&cmdOK, &cmdCancel});
}

void TfrmChgLetter::FirstShow() {
  // Must come before LoadBody, which picks its column by this number.
  letter_ = CheckedLetterNo(SettingsBlock[slot::ReminderLetterNo].AsInteger());
  SetCaption(SLetterCaption + std::to_string(letter_));
  LoadBody();
  memText.SetFocus();
}

void TfrmChgLetter::LoadBody() {
  memText.SetText(ReadLetterBody(letter_));
  // Cleared first because this also runs when the stored body is shown again; the row kept must
  // match the text now in the memo.
  LoadedRows().Clear();
  LoadedRows().KeepTable("prefer", {LetterBodyColumn(letter_)});
}

void TfrmChgLetter::ShowStoredAgain() { LoadBody(); }

void TfrmChgLetter::cmdOKClick() {
  const std::string text = memText.Text();
  if (const std::string message = LetterBodyMessage(text); !message.empty()) {
    ShowWarning(StripMnemonics(message));
    memText.SetFocus();
    return;
  }
  if (!SaveInTransaction({"prefer", "userlog"}, [&] { WriteLetterBody(letter_, text, Caption()); }, SLetterNotSaved,
                         this)) {
    memText.SetFocus();
    return;
  }
  // Reached only after a successful save, so the shared settings are not refreshed for a refused
  // one.
  RefreshSharedPrefer();
  Close();
}

}  // namespace tb::documents
