#include "documents/stmtremarks.h"

#include "app/forms/entryform.h"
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
  memRemarks.SetText(ReadStatementRemarks());
  memRemarks.SetFocus();
}

void TfrmStmtremarks::cmdOKClick() {
  const std::string text = memRemarks.Text();
  const bool saved = SaveWithRetries([&] { WriteStatementRemarks(text); },
                                     [](int attempt) { return ConfirmNo(RemarksRetryQuestion(attempt)); });
  if (saved) {
    RefreshSharedPrefer();
    WriteUserLog(Caption(), "CHGREMARKS", "");
  }
  Close();
}

}  // namespace tb::documents
