/*
 * Shows the ten latest document lines for the current stock item and hands a chosen line's price,
 * or its quantity and discounts too, back to the caller. Input and result both travel through
 * SettingsBlock: the transaction type and item code are read on first show, and the chosen values,
 * flags and dialog result are written before closing. The list borrows the shared query
 * qryPricechk, replacing its SQL while the form is open and restoring it on close.
 */
#include "documents/pricechk.h"

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

TfrmPricechk::TfrmPricechk() : TScreenForm("frmPricechk") {
  SetCaption("Price Check");
  SetKeyPreview(true);
  cmdPrice.SetCaption("&Select Unit Price");
  cmdAll.SetCaption("Select &All Amounts");
  cmdClose.SetCaption("Close");
  cmdClose.SetCancel(true);
  cmdPrice.SetDefault(true);
  cmdPrice.OnClick = [this](TUiComponent&) { Choose(false); };
  cmdAll.OnClick = [this](TUiComponent&) { Choose(true); };
  cmdClose.OnClick = [this](TUiComponent&) {
    // 2 tells the caller that nothing was chosen; Choose writes 1.
    SettingsBlock[slot::DialogResult] = Variant(2);
    Close();
  };
  grdGrid.OnDblClick = [this](TUiComponent&) { Choose(false); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_RETURN) return;
    // Return is consumed here, so that the same key press does not also reach the default button.
    key = 0;
    Choose(false);
  };
  // The grid is detached before the query closes. An empty savedSql_ means FirstShow did not save
  // a text, so there is nothing to put back.
  AddCloseHandler([this] {
    grdGrid.SetDataSource(nullptr);
    if (TTabraQuery* q = FindSharedQuery("qryPricechk")) {
      q->Close();
      if (!savedSql_.empty()) q->SetSQLText(savedSql_);
    }
  });
}

TfrmPricechk::~TfrmPricechk() { grdGrid.SetDataSource(nullptr); }

void TfrmPricechk::FirstShow() {
  // Results of an earlier price check are cleared first, so closing without a choice leaves zeros
  // and both flags false.
  for (int s : {slot::PriceCheckQty, slot::PriceCheckUnitPrice, slot::PriceCheckDiscPct, slot::PriceCheckDiscAmt}) {
    SettingsBlock[s] = Variant(Currency());
  }
  SettingsBlock[slot::PriceCheckAllChosen] = Variant(false);
  SettingsBlock[slot::PriceCheckPriceChosen] = Variant(false);
  // QT reads quotations and PO reads purchase orders; every other type falls back to sales
  // invoices.
  const std::string tranType = SettingsBlock[slot::CurrentTranType].AsString();
  std::string header = "sales", lines = "salesdet", numberCaption = "Invoice No.";
  if (tranType == "QT") {
    header = "quote";
    lines = "quote2";
    numberCaption = "Quotation No.";
  } else if (tranType == "PO") {
    header = "porder";
    lines = "porder2";
    numberCaption = "P/Order No.";
  }
  const TFieldGrid g;
  grdGrid.SetColumns({
      {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth - 2 * g.Unit, .DisplayFormat = "dd/mm/yyyy"},
      {.FieldName = "invno", .Caption = numberCaption, .Width = g.CodeWidth},
      {.FieldName = "qty", .Caption = "Quantity", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "unitp", .Caption = "Unit Price", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "grossamt", .Caption = "Gross Amt.", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "discprct", .Caption = "Disc. %", .Width = g.ShortWidth - 2 * g.Unit, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "cdiscamt", .Caption = "Disc. Amt.", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "total", .Caption = "Total", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
  });
  if (TTabraQuery* q = FindSharedQuery("qryPricechk")) {
    q->Close();
    // Kept before the text is replaced, because other code may use the same shared query.
    savedSql_ = q->SQLText();
    // The table names come from the fixed texts above, while the item code is bound as a
    // parameter. The condition on c.code drops documents without a matching line, despite the left
    // joins. The total is shown without tax.
    q->SetSQLText("select a.record, a.date, a.invno, b.qty, b.unitp, b.grossamt, b.discprct, b.discamt, b.taxamt, "
                  "b.cdiscamt, b.total-b.taxamt as total from " + header + " a left join " + lines +
                  " b on (a.record=b.salerecno) left join stokdat c on (b.stkrecno=c.record) where c.code=:cCode "
                  "order by a.date desc top 10");
    q->ParamByName("cCode")->SetAsString(SettingsBlock[slot::CurrentItemCode].AsString());
    q->Open();
    dtsList_.SetDataSet(q);
    grdGrid.SetDataSource(&dtsList_);
  }
  // The window is sized from the columns, so changing a column width also changes the form's
  // width.
  int width = 0;
  for (const TGridColumn& c : grdGrid.Columns()) width += c.Width;
  TFieldGrid grid;
  grid.ButtonWidth += 8 * grid.Unit;  // room for "Select &All Amounts"
  SetClientSize(width + grid.Left + grid.Right + grid.ButtonWidth + grid.ColumnGap, 10 * grid.RowHeight);
  LayoutBrowse(*this, grid, grdGrid, {&cmdPrice, &cmdAll, &cmdClose});
  grdGrid.SetFocus();
}

void TfrmPricechk::Choose(bool all) {
  TTabraQuery* q = FindSharedQuery("qryPricechk");
  // Nothing is chosen and the form stays open when the query is missing, closed or empty, or the
  // row has no valid record number.
  if (q == nullptr || !q->Active() || q->IsEmpty() || q->FieldByName("record")->IsNull() ||
      q->FieldByName("record")->AsInteger() <= 0) {
    return;
  }
  // A null amount becomes zero, so the caller receives a currency value in either case.
  auto money = [&](const char* n) {
    const TField* f = q->FieldByName(n);
    return Variant(f->IsNull() ? Currency() : Currency::FromExtended(f->AsFloat()));
  };
  SettingsBlock[slot::PriceCheckUnitPrice] = money("unitp");
  if (all) {
    SettingsBlock[slot::PriceCheckQty] = money("qty");
    SettingsBlock[slot::PriceCheckDiscPct] = money("discprct");
    // This is the line's discamt; the grid's discount column shows cdiscamt.
    SettingsBlock[slot::PriceCheckDiscAmt] = money("discamt");
    SettingsBlock[slot::PriceCheckAllChosen] = Variant(true);
  } else {
    SettingsBlock[slot::PriceCheckPriceChosen] = Variant(true);
  }
  // The values are copied before Close, because the close handler shuts the query they are read
  // from.
  SettingsBlock[slot::DialogResult] = Variant(1);
  Close();
}

}  // namespace tb::documents
