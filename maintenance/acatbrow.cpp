/*
 * Shows the asset categories as a list ordered by code and opens a detail form for adding,
 * changing or displaying one. The list runs on its own query, while the shared category table of
 * the data module is opened on first show if nobody has it open, and positioned on the chosen
 * record before a detail form is created. The form remembers whether it opened that table, so that
 * closing leaves a table opened elsewhere alone.
 */
#include "maintenance/acatbrow.h"

#include "app/data/dtamod.h"
#include "app/data/opentables.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabratable.h"
#include "maintenance/acatdet.h"
#include "platform/ui/fieldrows.h"

namespace tb::maintenance {

namespace {

// Null when there is no data module or it lacks the table, so callers test the result before use.
TTabraTable* CategoryTable() { return dtaMod == nullptr ? nullptr : dtaMod->FindTable("tblAssetcat"); }

}  // namespace

TfrmAcatbrow::TfrmAcatbrow()
    : TBrowseForm("frmAcatbrow", "Manage Asset Categories",
                  {.Add = code::AssetCategoriesAdd,
                   .Change = code::AssetCategoriesChange,
                   .Display = code::AssetCategoriesDisplay,
                   .Delete = code::AssetCategoriesManage},
                  TBrowseList::Own("select record, code, name, depnrate, odepnrate, assettype from assetcat order by code")) {
  const TFieldGrid g;
  SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = g.CodeWidth},
                  {.FieldName = "name", .Caption = "Name", .Width = 2 * g.FieldWidth},
                  {.FieldName = "depnrate", .Caption = "% (New)", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
                   .Alignment = taRightJustify},
                  {.FieldName = "odepnrate", .Caption = "% (Old)", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
                   .Alignment = taRightJustify},
                  {.FieldName = "assettype", .Caption = "Type", .Width = g.ShortWidth / 2, .Alignment = taCenter}});
  SetDeleteRule({.Table = "assetcat",
                 .InUseKind = "assetcat",
                 .InUseMessage = "This asset category code cannot be deleted currently because it is being used",
                 .Question = "Are you sure you want to delete this asset category's data?",
                 .Refusal = "This record cannot be deleted at this time. Please try again later.",
                 .LogModule = "Delete Asset Category",
                 .LogField = "code"});
  LayOutList();
  // Closes the table only if FirstShow opened it, then clears the flag so that a repeated close
  // does nothing.
  AddCloseHandler([this] {
    if (TTabraTable* t = CategoryTable(); opened_ && t != nullptr) OpenOneTable(false, false, *t, "");
    opened_ = false;
  });
}

// A table that is already active is left as it is, and `opened_` stays unset.
void TfrmAcatbrow::FirstShow() {
  if (TTabraTable* t = CategoryTable(); t != nullptr && !t->Active()) {
    OpenOneTable(true, false, *t, "code");
    opened_ = true;
  }
  TBrowseForm::FirstShow();
}

// Refreshing first lets Locate find rows saved since the table was read. A key of 0 or less names
// no record, so the cursor is not moved to one.
std::unique_ptr<TForm> TfrmAcatbrow::NewDetailForm(TEntryMode, int32_t key) {
  if (TTabraTable* t = CategoryTable(); t != nullptr && t->Active()) {
    t->Refresh();
    if (key > 0) t->Locate("record", Variant(key), {});
  }
  return TForm::Create<TfrmAcatdet>();
}

bool TfrmAcatbrow::MayOpenDetail(TEntryMode, int64_t code) {
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

void RegisterAcatbrowScreen() { RegisterForm<TfrmAcatbrow>("TfrmAcatbrow"); }

}  // namespace tb::maintenance
