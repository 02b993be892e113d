/*
 * Browses the stored statement formats and starts the work on them: editing in the detail form,
 * checking, listing and printing. Checking and printing meet in CheckFormat, which reads the
 * stored text, has it checked against the chart of accounts, writes the marked text back when
 * needed and reloads the list. Printing runs that check first and opens the report dialog only
 * when it finds no error, so the dialog meets a freshly checked format in the shared list.
 */
#include "statements/formed.h"

#include <algorithm>
#include <string>

#include "app/forms/busy.h"
#include "app/forms/loadedrows.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/reports.h"
#include "statements/formdet.h"
#include "statements/formedrules.h"

namespace tb::statements {

namespace {

// The chart as the check needs it: every code, and the expected ones of the format's types.
TCheckChart ChartFor(const std::string& gltype) {
  TCheckChart chart;
  auto q = NewQuery();
  SetQuerySql(*q, "select glcode from glac");
  q->Open();
  // Codes of every type go in here, whereas Expected below is limited to the format's types and to
  // accounts flagged informat.
  for (; !q->Eof(); q->Next()) chart.Glcodes.insert(q->Fields()[0]->AsString());
  std::string types;
  // Builds a quoted list for the "in" clause: BS and PL become 'BS','PL'.
  for (const auto& t : ExpectedGlTypes(gltype)) types += (types.empty() ? "" : ",") + QuotedStr(t);
  // The types are the check's own constants.
  SetQuerySql(*q, "select glcode, False as used, False as extra from glac where gltype in (" + types +
                      ") and informat order by glcode ");
  q->Open();
  for (; !q->Eof(); q->Next()) chart.Expected.push_back(q->Fields()[0]->AsString());
  // Sorted again in std::string order, which need not be the order the database gives.
  std::sort(chart.Expected.begin(), chart.Expected.end());
  return chart;
}

}  // namespace

TfrmFormed::TfrmFormed()
    : TBrowseForm("frmFormed", "Format Editor For Financial Statements",
                  {.Add = code::FinancialStatementFormatsAdd,
                   .Change = code::FinancialStatementFormatsChange,
                   .Display = code::FinancialStatementFormatsDisplay,
                   .Delete = code::FinancialStatementFormatsDelete},
                  TBrowseList::Shared("glformat", "qryGlformat")) {
  SetListColumns({{.FieldName = "formname", .Caption = "Name", .Width = 300},
                  {.FieldName = "created", .Caption = "Created", .Width = 150}});
  SetDeleteRule({.Table = "glformat",
                 .Question = SDeleteFormat,
                 .Refusal = SFormatNotSaved,
                 .LogModule = "Delete Format",
                 .LogField = "formname"});
  AddListButton(cmdCheck, "C&heck");
  AddListButton(cmdList, "&List");
  AddListButton(cmdPrint, "&Print");
  cmdCheck.OnClick = [this](TUiComponent&) { cmdCheckClick(); };
  // List and Print share one handler; the module code tells them apart and later becomes the
  // dialog's tag.
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(code::FormatListingPrint); };
  cmdPrint.OnClick = [this](TUiComponent&) { cmdListClick(code::FinancialStatementPrint); };
  LayOutList();
}

TfrmFormed::~TfrmFormed() = default;

// Mode and key are not passed on: the detail form takes its mode from its tag and its row from the
// shared list.
std::unique_ptr<TForm> TfrmFormed::NewDetailForm(TEntryMode, int32_t) { return TForm::Create<TfrmFormdet>(); }

bool TfrmFormed::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

int TfrmFormed::CheckFormat(bool showMessage) {
  const int32_t record = CurrentKey();
  // With no current format there is nothing to check, and 0 is returned just as for a format
  // without errors; the callers test CurrentKey() themselves beforehand.
  if (record <= 0) return 0;
  TCheckResult result;
  // Carried out of the transaction, so that the warning waits for the user only after the lock and
  // the busy state have ended.
  bool gone = false;
  {
    TBusyScope busy(this);
    // The format as stored now, under the transaction's lock: the list may be older than another
    // workstation's change, which storing the marks of the list's text would undo.
    InCompanyTransaction({"glformat"}, [&] {
      const TStoredRow row = StoredRowOf("glformat", record);
      if (row.empty()) {
        gone = true;
        return;
      }
      result = CheckFormatText(row.at("formcontent").AsString(), ChartFor(row.at("gltype").AsString()));
      // When the check asks for no storing, the row is left untouched.
      if (!result.Store) return;
      auto q = NewQuery();
      SetQuerySql(*q, "update glformat set formcontent=:cContent where record=:nRecord",
                  {{"cContent", Variant(result.Text)}, {"nRecord", Variant(record)}});
      q->ExecSQL();
    });
    // Runs in every case: the list then shows the checked text, which the print reads from it, or
    // drops a format deleted elsewhere.
    ReloadAndLocate(record);
  }
  if (gone) {
    ShowWarning(SRecordDeletedElsewhere);
    return -1;
  }
  if (showMessage) ShowInformation(CheckCompletedMessage(result.Errors, result.MarkMode));
  return result.Errors;
}

void TfrmFormed::cmdCheckClick() {
  if (CurrentKey() <= 0 || !CheckModuleAccess(code::CheckFinancialStatementFormats, false, "")) return;
  CheckFormat(true);
}

void TfrmFormed::cmdListClick(int32_t code) {
  if (CurrentKey() <= 0 || !CheckModuleAccess(code, false, "")) return;
  if (code == code::FinancialStatementPrint) {
    // Checked without the closing message, since the user asked for a print; the plain listing
    // skips the check, so a faulty format can still be listed.
    const int errors = CheckFormat(false);
    if (errors < 0) return;  // the format is gone (told)
    if (errors > 0) {
      ShowWarning(SFormatErrors);
      return;
    }
  }
  auto dialog = TForm::Create<TfrmReports>();
  // The tag must be set before the dialog is shown, as it tells which report to run.
  dialog->SetTag(code);
  dialog->ShowModal();
}

}  // namespace tb::statements
