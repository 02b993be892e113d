/*
 * Shows the assets that have CGA rows in a browse list and leaves the list handling to
 * TBrowseForm. The constructor hands the base its query, module codes, columns and delete rule;
 * the base asks NewDetailForm for the form to open on a row. The query needs "distinct" because
 * cgacalc holds one row per interval, so an asset would otherwise appear several times.
 */
#include "reports/cgacalc.h"

#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "reports/cgacalcd.h"
#include "reports/reports.h"

namespace tb {

TfrmCgacalc::TfrmCgacalc()
    : TBrowseForm("frmCgacalc", "Manage Capital Goods Adjustment (CGA) Data",
                  {.Add = code::CapitalGoodsAdjustmentsAdd, .Change = code::CapitalGoodsAdjustmentsChange,
                   .Display = code::CapitalGoodsAdjustmentsDisplay, .Delete = code::CapitalGoodsAdjustmentsDelete},
                  TBrowseList::Own("select distinct a.assrecno, b.code, b.sname from cgacalc a left join asset b on "
                                   "(a.assrecno=b.record) order by b.code, b.sname",
                                   {}, "assrecno")) {
  SetListColumns({{.FieldName = "code", .Caption = "Code", .Width = 120},
                  {.FieldName = "sname", .Caption = "Name", .Width = 300}});
  SetDeleteRule({.Table = "cgacalc", .Question = SCgaDelete,
                 .Refusal = "This capital goods adjustment could not be deleted at this time. Please try again later.",
                 .LogModule = "Delete CGA",
                 .LogRemarks = [](const TTabraQuery& row) {
                   return row.FieldByName("code")->AsString() + ", " + row.FieldByName("sname")->AsString();
                 }});
  AddListButton(cmdPrint, "&Print");
  cmdPrint.OnClick = [this](TUiComponent&) { cmdPrintClick(); };
}

void TfrmCgacalc::cmdPrintClick() {
  // Without a positive key there is no asset to report on, so the dialog does not open.
  if (CurrentKey() <= 0) return;
  TfrmReports dlg;
  dlg.SetTag(code::CapitalGoodsAdjustmentCgaDataManage);
  dlg.ShowModal();
}

std::unique_ptr<TForm> TfrmCgacalc::NewDetailForm(TEntryMode, int32_t key) {
  auto form = TForm::Create<TfrmCgacalcd>(key);
  // The entry form gets a pointer to this list's own query, which its navigator moves through, so
  // the list must outlive the form.
  form->BrowseList = &ListQuery();
  return form;
}

void RegisterCgaScreens() { RegisterForm<TfrmCgacalc>("TfrmCgacalc"); }

}  // namespace tb
