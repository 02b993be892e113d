/*
 * Shows the mailing runs in an upper grid and the messages of the focused run in a lower one, both
 * read through two shared queries the form does not own. FirstShow opens the queries and connects
 * the grids, and Release disconnects and closes them. Between the two, each change of the focused
 * run goes through RunChanged, which binds the run's send time and reopens the messages. Deletion
 * passes an access check and a modal dialog, which answers through a settings slot, and that
 * answer decides whether the runs are read again.
 */
#include "reports/mainemlg.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/ui/fieldrows.h"
#include "reports/deleemlg.h"

namespace tb {

namespace {

TTabraQuery* Runs() { return FindSharedQuery("qryEmloghdr"); }
TTabraQuery* Messages() { return FindSharedQuery("qryEmlogdet"); }

// Whether the run sent at that time went to creditors (its rows all say so alike).
bool CreditorRun(TDateTime sent) {
  // The flag itself is the condition, so one matching row is enough, and a time with no rows
  // counts as not sent to creditors.
  auto q = NewQuery();
  SetQuerySql(*q, "select creditor from emaillog where datesent=:dDatesent and creditor ",
              {{"dDatesent", Variant::FromDate(sent)}});
  q->Open();
  const bool creditor = !q->Eof();
  q->Close();
  return creditor;
}

}  // namespace

TfrmMainemaillog::TfrmMainemaillog() : TScreenForm("frmMainemaillog") {
  SetDialogFrame("Manage Email Logs");
  const TFieldGrid g;
  grdRuns.SetColumns({{.FieldName = "cdatesent", .Caption = "Date Sent", .Width = g.DateWidth * 2},
                      {.FieldName = "doctype", .Caption = "Doc. Type", .Width = g.FieldWidth},
                      {.FieldName = "username", .Caption = "User Name", .Width = g.FieldWidth}});
  MessageColumns(false);
  // Both grids share one width: the runs' three columns, plus a code column's width to spare.
  const int width = g.DateWidth * 2 + 2 * g.FieldWidth + g.CodeWidth;
  grdRuns.SetBounds(0, 0, width, 8 * g.RowHeight);
  grdMessages.SetBounds(0, 0, width, 10 * g.RowHeight);
  cmdDelete.SetCaption("De&lete");
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdClose.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&grdRuns, &grdMessages}, {&cmdDelete, &cmdClose});
  grdRuns.OnFocusedRowChanged = [this](TUiComponent&) { RunChanged(); };
  grdRuns.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    HandleListKey(key, nullptr, [this] { Close(); }, [this] { cmdDeleteClick(); });
  };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  AddCloseHandler([this] { Release(); });
}

TfrmMainemaillog::~TfrmMainemaillog() {
  // The data sources are declared after the grids and so are destroyed before them; the grids must
  // let go of them first.
  grdRuns.SetDataSource(nullptr);
  grdMessages.SetDataSource(nullptr);
}

void TfrmMainemaillog::FirstShow() {
  OpenQueries("emaillog", true);
  dtsRuns_.SetDataSet(Runs());
  dtsMessages_.SetDataSet(Messages());
  grdRuns.SetDataSource(&dtsRuns_);
  grdMessages.SetDataSource(&dtsMessages_);
  // Fills the lower grid for the run that is current at the start, before the user has moved the
  // focus.
  RunChanged();
  if (grdRuns.CanFocus()) grdRuns.SetFocus();
}

void TfrmMainemaillog::Release() {
  grdRuns.SetDataSource(nullptr);
  grdMessages.SetDataSource(nullptr);
  if (TTabraQuery* m = Messages()) m->Close();
  OpenQueries("emaillog", false);
}

void TfrmMainemaillog::MessageColumns(bool creditors) {
  const TFieldGrid g;
  const std::string party = creditors ? "Creditor" : "Debtor";
  grdMessages.SetColumns({{.FieldName = "arpcode", .Caption = party + " Code", .Width = g.CodeWidth},
                          {.FieldName = "arpname", .Caption = party + "'s Name", .Width = g.FieldWidth},
                          {.FieldName = "arpemail", .Caption = "Email Address", .Width = g.FieldWidth},
                          {.FieldName = "status", .Caption = "Status", .Width = g.ShortWidth}});
}

void TfrmMainemaillog::RunChanged() {
  TTabraQuery* runs = Runs();
  TTabraQuery* messages = Messages();
  if (runs == nullptr || messages == nullptr) return;
  // Closed first, so that the Open below runs the query afresh with the new time.
  messages->Close();
  const bool hasRun = runs->Active() && !runs->IsEmpty();
  TField* sent = hasRun ? runs->FieldByName("datesent") : nullptr;
  // Without a run, or with a null send time, 0 is bound and the query still opens, so the previous
  // run's messages do not stay on show.
  const TDateTime at = sent != nullptr && !sent->IsNull() ? sent->AsDateTime() : 0;
  messages->ParamByName("dDatesent")->SetAsDateTime(at);
  messages->Open();
  MessageColumns(hasRun && CreditorRun(at));
}

void TfrmMainemaillog::cmdDeleteClick() {
  TTabraQuery* runs = Runs();
  if (runs == nullptr || !runs->Active() || runs->IsEmpty() || FieldText(*runs, "doctype").empty()) return;
  if (!CheckModuleAccess(code::EmailLogsDelete, false, "")) return;
  // Cleared beforehand, because a True left by an earlier deletion would cause a needless reread
  // after a cancelled dialog.
  SettingsBlock[slot::EmailLogsDeleted] = Variant(false);
  {
    auto dialog = TForm::Create<TfrmDeleemaillog>(runs->FieldByName("datesent")->AsDateTime());
    dialog->ShowModal();
  }
  if (SettingsBlock[slot::EmailLogsDeleted].AsBoolean()) {
    // Closing and reopening drops the deleted run from the list; the current run may then be
    // another, so its messages are read too.
    runs->Close();
    runs->Open();
    RunChanged();
  }
  if (grdRuns.CanFocus()) grdRuns.SetFocus();
}

void RegisterEmailLogScreen() { RegisterForm<TfrmMainemaillog>("TfrmMainemaillog"); }

}  // namespace tb
