/*
 * Supplies the bad-debt list with its columns, access codes and deletion rule, and leaves the
 * running of the browse to its base class. Opening a record passes through MayOpenDetail for the
 * right and NewDetailForm for the window.
 */
#include "documents/bdebts.h"

#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "documents/bdebtsdet.h"
#include "documents/bdebtsrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/fieldread.h"
#include "platform/ui/fieldrows.h"
#include "reports/gstsub.h"

namespace tb::documents {

TfrmBdebts::TfrmBdebts()
    : TBrowseForm("frmBdebts", SBdebtsCaption,
                  {.Add = code::BadDebtRecordsAdd, .Change = code::BadDebtRecordsChange,
                   .Display = code::BadDebtRecordsDisplay, .Delete = code::BadDebtRecordsDelete},
                  TBrowseList::Shared("bdebts", "qryBdebts")) {
  // Set apart from the codes above: those guard the single actions, this one stands for the screen
  // itself.
  SetTag(code::BadDebtsManage);
  const TFieldGrid g;
  SetListColumns({{.FieldName = "claim", .Caption = "Claim", .Width = g.ShortWidth / 2, .Alignment = taCenter,
                   .EditKind = TGridEditKind::CheckBox},
                  {.FieldName = "taxperiodclaim1", .Caption = "Tax Date", .Width = g.DateWidth,
                   .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                  {.FieldName = "invref", .Caption = "Invoice No.", .Width = g.CodeWidth},
                  {.FieldName = "arpname", .Caption = "Debtor", .Width = 2 * g.FieldWidth}});
  SetDeleteRule({.Table = "bdebts",
                 .Question = SGstSubDelete,
                 .Refusal = SGstSubNotDeleted,
                 .LogModule = SBdebtDeleteLog,
                 .LogRemarks = [](const TTabraQuery& row) {
                   // The log remark is built from the row being deleted, such as "D001, INV-8".
                   return FieldText(row, "arpcode") + ", " + FieldText(row, "invref");
                 }});
  LayOutList();
}

// The mode is ignored here; the form is built from the record key alone.
std::unique_ptr<TForm> TfrmBdebts::NewDetailForm(TEntryMode, int32_t key) {
  return TForm::Create<TfrmBdebtsdet>(key);
}

// The code passed in is the one for the requested action, so each mode is checked under its own
// right.
bool TfrmBdebts::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

}  // namespace tb::documents
