/*
 * Edits the statement remarks in one memo and saves them only while the stored text is still the
 * one loaded. LoadRemarks fills the memo and the kept copy together, at first show and again after
 * a refused save. cmdOKClick compares with that copy and writes within one transaction, under the
 * retry loop.
 */
#include "documents/stmtremarks.h"

#include "app/forms/entryform.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/stmtremarksrules.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

TfrmStmtremarks::TfrmStmtremarks() : TScreenForm("frmStmtremarks") {
  SetCaption(SRemarksCaption);
  memRemarks.SetWordWrap(true);
  memRemarks.SetWantReturns(true);
  fields.Add("&Remarks (Keep concise):", memRemarks).LabelUnits(20).Units(48).Width(TFieldWidth::Units).Lines(5);
  pnlText.SetBevelOuter(TBevelKind::None);
  fields.Arrange();
  TEntryForm::SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&pnlText}, {&cmdOK, &cmdCancel});
}

void TfrmStmtremarks::FirstShow() {
  LoadRemarks();
  memRemarks.SetFocus();
}

void TfrmStmtremarks::LoadRemarks() {
  memRemarks.SetText(ReadStatementRemarks());
  remarks_.Clear();
  remarks_.KeepTable("prefer", {"stmtremarks"});
}

void TfrmStmtremarks::cmdOKClick() {
  const std::string text = memRemarks.Text();
  bool changedElsewhere = false;
  const bool saved = SaveWithRetries(
      [&] {
        InCompanyTransaction({"prefer"}, [&] {
          // Set afresh by each attempt, so a retry judges the row as it stands then.
          changedElsewhere = remarks_.Compare() != TStoredState::Unchanged;
          if (!changedElsewhere) WriteStatementRemarks(text);
        });
      },
      [](int attempt) { return ConfirmNo(RemarksRetryQuestion(attempt)); });
  // Tested before saved, because a refused attempt returns without throwing and SaveWithRetries
  // then reports true.
  if (changedElsewhere) {
    ShowWarning(SRecordChangedElsewhere);
    LoadRemarks();
    memRemarks.SetFocus();
    return;
  }
  if (saved) {
    RefreshSharedPrefer();
    WriteUserLog(Caption(), "CHGREMARKS", "");
  }
  Close();
}

}  // namespace tb::documents
