/*
 * Holds one document line in line_, between the entry form's working copy and the controls. On
 * first show the mode in Tag decides whether line_ starts as a new line or is read from the copy's
 * current row, so Tag must be set before the form is shown. The checks fill line_ from the typed
 * texts and refresh the labels from it. OK runs the checks again and only then writes line_ to the
 * copy, so an abandoned or refused entry leaves the document as it was.
 */
#include "stock/csndet2.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "stock/csndet.h"
#include "stock/csnrules.h"

namespace tb::stock {

namespace {

std::string Amount(Currency value) { return FormatFloat("#,0.00", value.ToExtended(), DefaultFormatSettings()); }

// Returns the first column of the first row, trimmed; a record number that matches no row gives
// empty text instead of an error.
std::string Lookup1(const std::string& sql, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

}  // namespace

// Keeps a reference to the entry form, which must therefore outlive this one. The kind is fixed
// here because it decides which fields get a row.
TfrmCsndet2::TfrmCsndet2(TfrmCsndet& entry) : TEntryForm("frmCsndet2"), entry_(entry), kind_(entry.DocKind()) {
  SetEnterAsTab(true);
  SetDiscardQuestion("One or more fields have been updated. Are you sure you want to discard these changes?");
  grpLine.SetCaption("Details");
  edtCode.SetCharCase(TEditCharCase::UpperCase);
  edtCode.SetMaxLength(20);
  edtCsnno.SetMaxLength(20);
  for (TEdit* e : {&edtMaindesc, &dbtUnitp, &dbtGrossamt, &lblTaxcode, &dbtTaxamt, &dbtTotal, &lblGlcode, &edtInvno}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  const bool receipt = kind_ == TConsignKind::CreditorReceipt;
  const bool sale = kind_ == TConsignKind::DebtorSale;
  int row = 0;
  // The stock code takes row 0 and each later row is counted up as it is added, so a kind without
  // a field leaves no gap: the description is on row 2 for a sale but on row 1 for a receipt.
  fields.Add("S&tock (F2):", edtCode).Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  if (!receipt)
    fields.Add("&CSN No. (F2):", edtCsnno).At(++row, 0).Width(TFieldWidth::Code).Checked([this] { return CheckCsnno(); });
  fields.Add("Stock Desc.:", edtMaindesc).At(++row, 0, 2);
  fields.Add("&Quantity:", edtQty).At(++row, 0).Width(TFieldWidth::Amount).Checked([this] { return CheckQty(); });
  fields.Add("", lblUms).Follows().Units(8).CaptionAt(TCaptionPlace::None);
  if (sale) {
    fields.Add("Unit Price:", dbtUnitp).At(++row, 0).Width(TFieldWidth::Amount);
    fields.Add("Gross Amt.:", dbtGrossamt).At(++row, 0).Width(TFieldWidth::Amount);
    fields.Add("Tax Code:", lblTaxcode).At(++row, 0).Width(TFieldWidth::Short);
    fields.Add("GST Amt.:", dbtTaxamt).At(++row, 0).Width(TFieldWidth::Amount);
    fields.Add("Net Amt.:", dbtTotal).At(++row, 0).Width(TFieldWidth::Amount);
    fields.Add("GL Code:", lblGlcode).At(++row, 0).Width(TFieldWidth::Code);
    fields.Add("", lblGlname).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  }
  if (kind_ == TConsignKind::CreditorSale) fields.Add("Invoice No.:", edtInvno).At(++row, 0).Width(TFieldWidth::Code);
  // Controls that got no row for this kind are hidden by asking the field set, so the conditions
  // above are not repeated here. They still exist, and ShowLine may set their text.
  for (TControl* c : std::vector<TControl*>{&edtCsnno, &dbtUnitp, &dbtGrossamt, &lblTaxcode, &dbtTaxamt, &dbtTotal,
                                            &lblGlcode, &lblGlname, &edtInvno})
    if (fields.RowOf(*c) == nullptr) c->SetVisible(false);
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator moves the cursor of the entry form's own copy, so line_ and index_ have to be
  // read again after each move.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  LayoutDialog(*this, fields.Grid(), {&grpLine}, {&dbNav, &cmdOK, &cmdCancel});
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });

  edtCode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    // A pick changes only the text; running the check at once brings line_, the description and
    // the labels into step with it.
    Lookup(edtCode, lookup::StockItems);
    MarkField(edtCode, CheckCode());
  };
  edtCsnno.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    Lookup(edtCsnno, ConsignKindInfo(kind_).Debtor ? lookup::DebtorConsignmentBalances
                                                   : lookup::CreditorConsignmentBalances);
    MarkField(edtCsnno, CheckCsnno());
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
}

// dtsLines_ is declared after dbNav and so is destroyed before it. Detaching here covers a form
// that is destroyed without having been closed.
TfrmCsndet2::~TfrmCsndet2() { dbNav.SetDataSource(nullptr); }

void TfrmCsndet2::LoadCurrent() {
  const std::vector<TConsignLine> lines = LinesOfCopy(entry_.Lines(), &index_);
  // An empty copy gives npos, which fails this test and leaves line_ unchanged.
  if (index_ < lines.size()) line_ = lines[index_];
  ShowLine();
}

void TfrmCsndet2::FirstShow() {
  const TConsignCodes& codes = ConsignCodes(kind_);
  ModeFromTag({.Add = codes.LineAdd, .Change = codes.LineChange, .Display = codes.LineDisplay});
  if (Adding()) {
    NewLine();
  } else {
    LoadCurrent();
  }
  if (Displaying()) {
    grpLine.SetEnabled(false);
    dtsLines_.SetDataSet(&entry_.Lines());
    dbNav.SetDataSource(&dtsLines_);
    dbNav.SetVisible(true);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  } else {
    // Run at opening so that a required but empty consignment number is marked before the user has
    // touched the field.
    if (kind_ == TConsignKind::DebtorSale || kind_ == TConsignKind::CreditorReturn) MarkField(edtCsnno, CheckCsnno());
    MarkField(edtQty, CheckQty());
    edtCode.SetFocus();
    edtCode.SelectAll();
  }
  SetEntryCaption(ConsignLineTitle(kind_));
  // Comes last, so that nothing set while opening counts as an edit by the user.
  SetFieldsChanged(false);
}

void TfrmCsndet2::NewLine() {
  line_ = {};
  line_.Salerecno = entry_.HeaderRecord();
  line_.Qty = Currency::FromInt(1);
  // A new line has no row in the copy yet, so npos matches none of the existing lines in the
  // checks.
  index_ = std::string::npos;
  ShowLine();
}

void TfrmCsndet2::ShowLine() {
  TLoadScope loading(*this);
  edtCode.SetText(line_.Code);
  edtCsnno.SetText(line_.Csnno);
  edtMaindesc.SetText(line_.Maindesc);
  edtQty.SetText(Amount(line_.Qty));
  edtInvno.SetText(line_.Invno);
  ShowLabels();
}

// Works from line_, not from the controls, so callers update line_ first. Kinds other than a
// debtor sale stop after the unit of measure.
void TfrmCsndet2::ShowLabels() {
  lblUms.SetCaption(Lookup1("select ums from stokdat where record=:nRecord", line_.Stkrecno));
  if (kind_ != TConsignKind::DebtorSale) return;
  dbtUnitp.SetText(Amount(line_.Unitp));
  dbtGrossamt.SetText(Amount(line_.Grossamt));
  dbtTaxamt.SetText(Amount(line_.Taxamt));
  dbtTotal.SetText(Amount(line_.Total));
  lblTaxcode.SetText(line_.Taxrecno < 1 ? "" : Lookup1("select code from taxcode where record=:nRecord", line_.Taxrecno));
  const std::string gl = Lookup1("select glcode from glac where record=:nRecord", line_.Glrecno);
  lblGlcode.SetText(gl);
  lblGlname.SetCaption(gl.empty() ? "" : Lookup1("select glname from glac where record=:nRecord", line_.Glrecno));
}

// Returns all lines of the copy, including the one being changed; the checks pass index_ along
// with them to tell that one apart.
std::vector<TConsignLine> TfrmCsndet2::OtherLines() const { return LinesOfCopy(entry_.Lines()); }

// Party and stock item reach the pick list through the settings block, so both are stored before
// PickCode is called. Without a choice the field keeps its text.
void TfrmCsndet2::Lookup(TEdit& field, int32_t kind) {
  SettingsBlock[slot::CurrentPartyRecord] = Variant(entry_.Party());
  SettingsBlock[slot::CurrentStockRecord] = Variant(line_.Stkrecno);
  if (auto chosen = PickCode(kind, field.Text())) field.SetText(*chosen);
}

// The rule function resolves the code into line_, which is why the description, tax rate and
// labels are read from line_ after the call.
std::string TfrmCsndet2::CheckCode() {
  const std::string message = ConsignCodeMessage(kind_, entry_.Party(), Trim(edtCode.Text()), Trim(edtCsnno.Text()),
                                                 OtherLines(), index_, line_);
  edtMaindesc.SetText(line_.Maindesc);
  RecalcConsignmentLineAmounts(line_, TaxRateOf(line_.Taxrecno));
  ShowLabels();
  return message;
}

std::string TfrmCsndet2::CheckCsnno() {
  const std::string message = ConsignNumberMessage(kind_, entry_.Party(), Trim(edtCode.Text()),
                                                   Trim(edtCsnno.Text()), OtherLines(), index_, line_);
  edtMaindesc.SetText(line_.Maindesc);
  ShowLabels();
  return message;
}

std::string TfrmCsndet2::CheckQty() {
  if (Trim(edtQty.Text()).empty()) edtQty.SetText(Amount(Currency::FromInt(1)));
  // Only the text is judged here, not the consignment balance; a quantity above the balance passes
  // this form and is refused when the entry form saves.
  const std::string message = ConsignQtyMessage(edtQty.Text());
  // Rounded to four decimals, so 2.34567 becomes 2.3457. The value is stored even when there is a
  // message; CheckAllFields in cmdOKClick keeps a refused one out of the copy.
  line_.Qty = Currency::FromExtended(RoundDecimals(4, SafeStrToFloat(edtQty.Text())));
  if (kind_ == TConsignKind::DebtorSale) {
    RecalcConsignmentLineAmounts(line_, TaxRateOf(line_.Taxrecno));
    ShowLabels();
  }
  return message;
}

void TfrmCsndet2::cmdOKClick() {
  if (!CheckAllFields()) return;
  line_.Code = Trim(edtCode.Text());
  line_.Csnno = Trim(edtCsnno.Text());
  TTabraQuery& copy = entry_.Lines();
  // PutLine needs the copy in insert or edit state, and Post completes the row. Edit works on the
  // row under the cursor, the one LoadCurrent read.
  if (Adding())
    copy.Append();
  else
    copy.Edit();
  PutLine(copy, line_);
  copy.Post();
  // The change now belongs to the document: the entry form counts as edited and this form no
  // longer does, so closing it asks nothing.
  entry_.SetFieldsChanged(true);
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // Counted before the caption is set again below, which shows the new count; the form then stays
  // open for the next line, prepared as in FirstShow.
  CountAddedEntry();
  NewLine();
  if (kind_ == TConsignKind::DebtorSale || kind_ == TConsignKind::CreditorReturn) MarkField(edtCsnno, CheckCsnno());
  SetEntryCaption(ConsignLineTitle(kind_));
  SetFieldsChanged(false);
  edtCode.SetFocus();
}

}  // namespace tb::stock
