/*
 * Builds the price-table list, hands its current row to the entry form and runs the bulk forms
 * from one routine. The constructor gives the base class the query, columns, extra buttons and
 * delete rule; the overrides then supply the entry form, decide whether it may open and report a
 * row that has gone. Four button handlers create their form and pass it to RunBulk, which checks
 * row and access before showing it. The list query is the shared state: its current row supplies
 * the triple, the starting salesman and the log remarks.
 */
#include "documents/pricebrow.h"

#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "documents/chgprice.h"
#include "documents/chgsp.h"
#include "documents/fastadd.h"
#include "documents/fastdele.h"
#include "documents/pricedet.h"
#include "documents/pricerules.h"
#include "documents/spbrow.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

// The left joins keep a price row in the list even when its debtor, stock item or salesman record
// is missing; the names are then blank. Ending the order with a.record gives rows with equal codes
// a fixed sequence.
constexpr const char* kPriceList =
    "select a.record, a.startdate, a.enddate, a.price, a.arprecno, a.stkrecno, a.arpsprecno, b.arpcode, b.arpname, "
    "c.code, c.name, d.code as spcode, d.name as spname from price a left join ardata b on (a.arprecno=b.record) left "
    "join stokdat c on (a.stkrecno=c.record) left join sp d on (a.arpsprecno=d.record) order by b.arpcode, c.code, "
    "d.code, a.record";

std::string Field(const TTabraQuery& row, const char* name) { return Trim(row.FieldByName(name)->AsString()); }

}  // namespace

TfrmPricebrow::TfrmPricebrow()
    : TBrowseForm("frmPricebrow", "Manage Price Table",
                  {.Add = code::PriceTableEntriesAdd, .Change = code::PriceTableEntriesChange,
                   .Display = code::PriceTableEntriesDisplay, .Delete = code::PriceTableEntriesDelete},
                  TBrowseList::Own(kPriceList)) {
  SetListColumns({{.FieldName = "arpcode", .Caption = "DbtrCode", .Width = 90},
                  {.FieldName = "arpname", .Caption = "Debtor's Name", .Width = 220},
                  {.FieldName = "code", .Caption = "Stock Code", .Width = 100},
                  {.FieldName = "name", .Caption = "Stock Name", .Width = 220},
                  {.FieldName = "spname", .Caption = "Salesman", .Width = 150}});
  AddListButton(cmdSp, "Sales&men");
  AddListButton(cmdPrices, "&Prices");
  AddListButton(cmdFastadd, "&Fast Add");
  AddListButton(cmdFastdele, "Fa&st Delete");
  AddListButton(cmdList, "Lis&t");
  TBrowseDelete rule;
  rule.Table = "price";
  rule.Question = SDeletePriceQuestion;
  rule.Refusal = SRecordNotDeleted;
  rule.LogModule = "Delete Debtor/Stock Price Data";
  // Logged as debtor, salesman, item, which is not the column order of the list: for example "D02,
  // AC, A1".
  rule.LogRemarks = [](const TTabraQuery& row) {
    return Field(row, "arpcode") + ", " + Field(row, "spcode") + ", " + Field(row, "code");
  };
  SetDeleteRule(rule);
  LayOutList();
  cmdSp.OnClick = [this](TUiComponent&) { cmdSpClick(); };
  cmdPrices.OnClick = [this](TUiComponent&) { cmdPricesClick(); };
  cmdFastadd.OnClick = [this](TUiComponent&) { cmdFastaddClick(); };
  cmdFastdele.OnClick = [this](TUiComponent&) { cmdFastdeleClick(); };
  cmdList.OnClick = [this](TUiComponent&) { cmdListClick(); };
}

TfrmPricebrow::~TfrmPricebrow() = default;

std::unique_ptr<TForm> TfrmPricebrow::NewDetailForm(TEntryMode mode, int32_t /*key*/) {
  auto form = TForm::Create<TfrmPricedet>();
  // Adding to an empty list leaves the triple at its default, so the entry form starts without
  // codes. Otherwise the current row's three record numbers are passed on, also for Add.
  if (mode != TEntryMode::Add || CurrentKey() > 0) {
    TTabraQuery& q = ListQuery();
    if (!q.IsEmpty())
      form->BrowseTriple = {q.FieldByName("arprecno")->AsInteger(), q.FieldByName("stkrecno")->AsInteger(),
                            q.FieldByName("arpsprecno")->AsInteger()};
  }
  // The form gets a pointer to this browse's own query, so the browse must outlive it.
  if (mode == TEntryMode::Display) form->BrowseList = &ListQuery();
  return form;
}

bool TfrmPricebrow::MayOpenDetail(TEntryMode mode, int64_t code) {
  // A change needs a current row with a debtor record number above 0; without one it is refused
  // silently, before the access check.
  if (mode == TEntryMode::Change && (CurrentKey() <= 0 || ListQuery().FieldByName("arprecno")->AsInteger() <= 0))
    return false;
  return CheckModuleAccess(static_cast<int32_t>(code), false, "");
}

void TfrmPricebrow::DetailRowGone(TEntryMode mode) {
  // Another user deleted it meanwhile.
  if (mode == TEntryMode::Change) ShowWarning(SPriceRowGone);
}

void TfrmPricebrow::RunBulk(TForm& form, int32_t code, bool needsRow) {
  if (needsRow && CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code, false, "")) return;
  // Taken before the form is shown, because a bulk run may delete or move the row the list stands
  // on.
  const int32_t current = CurrentKey();
  SettingsBlock[slot::DataChanged] = Variant(false);
  form.ShowModal();
  // The bulk forms may have changed any row: read the list again where it stood.
  ReloadAndLocate(current);
  // Cleared again after the reload, so that a flag set by the bulk run is not left standing for a
  // later reader.
  SettingsBlock[slot::DataChanged] = Variant(false);
  grdList.SetFocus();
}

void TfrmPricebrow::cmdSpClick() {
  auto form = TForm::Create<TfrmChgsp>();
  // The form is created before RunBulk checks for a row; on an empty list it is simply destroyed
  // without being shown.
  if (CurrentKey() > 0) form->CurrentSalesman = ListQuery().FieldByName("arpsprecno")->AsInteger();
  RunBulk(*form, code::SalesmenInPriceTableChange, true);
}
void TfrmPricebrow::cmdPricesClick() {
  auto form = TForm::Create<TfrmChgprice>();
  RunBulk(*form, code::StockPricesInPriceTableChange, true);
}
void TfrmPricebrow::cmdFastaddClick() {
  auto form = TForm::Create<TfrmFastadd>();
  // No current row is needed here, so the fast addition can also fill an empty table.
  RunBulk(*form, code::FastAddStockPricesToPriceTable, false);
}
void TfrmPricebrow::cmdFastdeleClick() {
  auto form = TForm::Create<TfrmFastdele>();
  RunBulk(*form, code::FastDeletePriceTableEntries, true);
}

void TfrmPricebrow::cmdListClick() {
  if (CurrentKey() <= 0) return;
  if (!CheckModuleAccess(code::PriceTableListPrint, false, "")) return;
  RunScreen("TfrmReports", code::PriceTableListPrint);
  grdList.SetFocus();
}

}  // namespace tb::documents
