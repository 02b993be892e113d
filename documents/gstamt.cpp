/*
 * Keeps a document's tax code and its GST amount in step while the user edits them. FirstShow
 * reads the Tag, decides whether the amount is computed or typed, and loads the tax given to
 * SetTax, so SetTax has to come before Show. From then on CheckTaxcode looks the code up in the
 * taxcode table and works the amount out again only when the code differs from checkedCode_. Save
 * copies both fields into tax_, which the caller reads back through Tax; HeaderTaxOf and
 * SetHeaderTax carry the same pair out of and into a form's header values.
 */
#include "documents/gstamt.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {

// The defaults are the answer for an unknown code: Found is false and Record is 0, the value that
// stands for no tax code.
struct TTaxRow {
  bool Found = false;
  int32_t Record = 0;
  std::string Desc;
  double Rate = 0;
  bool GlValid = false;
};
TTaxRow TaxCodeRow(const std::string& code) {
  TTaxRow row;
  auto q = NewQuery();
  // The left join keeps a tax code whose GL account is missing, so CheckTaxcode can tell an
  // unknown code (Found false) from a known one without a usable account (GlValid false).
  SetQuerySql(*q, "select a.record, a.desc, a.rate, b.glcode from taxcode a left join glac b on (a.glrecno=b.record) "
                  "where a.code=:cCode",
              {{"cCode", Variant(code)}});
  q->Open();
  if (q->Eof()) return row;
  row.Found = true;
  row.Record = q->FieldByName("record")->AsInteger();
  row.Desc = q->FieldByName("desc")->IsNull() ? std::string() : Trim(q->FieldByName("desc")->AsString());
  row.Rate = q->FieldByName("rate")->IsNull() ? 0.0 : q->FieldByName("rate")->AsFloat();
  row.GlValid = !q->FieldByName("glcode")->IsNull() && !Trim(q->FieldByName("glcode")->AsString()).empty();
  return row;
}

// The reverse of TaxCodeRow, for showing a stored record number as its code; a record that is not
// in the table gives an empty text.
std::string TaxCodeOf(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select code from taxcode where record=:n", {{"n", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : q->Fields()[0]->AsString();
}

}  // namespace

THeaderTax HeaderTaxOf(const std::map<std::string, Variant>& header) {
  // A missing column becomes an empty Variant, so one IsNullOrEmpty test below covers missing and
  // Null alike.
  const auto value = [&header](const char* column) {
    const auto found = header.find(column);
    return found == header.end() ? Variant() : found->second;
  };
  const Variant code = value("taxrecno"), amount = value("htaxamt");
  return {.TaxCode = code.IsNullOrEmpty() ? 0 : code.AsInteger(), .Amount = amount.IsNullOrEmpty() ? 0.0 : amount.AsDouble()};
}

void SetHeaderTax(std::map<std::string, Variant>& header, const THeaderTax& tax) {
  header["taxrecno"] = Variant(tax.TaxCode);
  header["htaxamt"] = Variant(tax.Amount);
}

TfrmGstamt::TfrmGstamt() : TEntryForm("frmGstamt") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpData.SetCaption("");
  edtTaxcode.SetCharCase(TEditCharCase::UpperCase);
  edtTaxcode.SetOverwriteTyping(true);
  edtTaxcode.SetMaxLength(10);
  edtTaxcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    // The filter is shared state, set for this one pick and cleared straight after it, also when
    // nothing was chosen, so that a later lookup does not inherit it.
    LookupFilter = computed_ ? "S" : "P";
    auto chosen = PickCode(lookup::TaxCodes, edtTaxcode.Text());
    LookupFilter.clear();
    if (chosen) {
      edtTaxcode.SetText(Trim(*chosen));
      // The check is run here by hand, so the description and amount follow the picked code at
      // once.
      MarkField(edtTaxcode, CheckTaxcode());
    }
  };
  edtTaxcode.OnEnter = [this](TUiComponent&) { MarkField(edtTaxcode, ""); };
  edtTaxamt.OnEnter = [this](TUiComponent&) {
    // A computed amount cannot be entered: focus goes back to the tax code.
    if (computed_) edtTaxcode.SetFocus();
    else MarkField(edtTaxamt, "");
  };
  // The field shows the code but its value is the taxcode record number, which is what cmdOKClick
  // reads; an unknown code gives 0.
  ShowsCodeOf(fields.Add("&Tax Code (F2):", edtTaxcode, "taxrecno"),
              TCodeLookup{TaxCodeOf, [](const std::string& code) { return TaxCodeRow(code).Record; }})
      .Width(TFieldWidth::Short)
      .Checked([this] { return CheckTaxcode(); });
  fields.Add("", staTaxdesc).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&GST Amount:", edtTaxamt, "htaxamt").Width(TFieldWidth::Amount).Checked([this] { return CheckTaxamt(); });
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
}

void TfrmGstamt::FirstShow() {
  const TDocTag tag = DocTagOf(static_cast<int32_t>(Tag()));
  const TSalesKindId kind = tag.Kind != nullptr ? tag.Kind->Id : TSalesKindId::DebtorInvoice;
  // A Tag without a document kind is handled as a debtor invoice, so its amount is computed.
  computed_ = tag.Kind == nullptr || tag.Kind->DebtorSide;
  const char* end = "Invoice";
  switch (kind) {
    case TSalesKindId::DebtorCredit:
    case TSalesKindId::CreditorCredit: end = "Credit Note"; break;
    case TSalesKindId::DebtorDebit:
    case TSalesKindId::CreditorDebit: end = "Debit Note"; break;
    case TSalesKindId::Quotation: end = "Quotation"; break;
    case TSalesKindId::PurchaseOrder: end = "Purchase Order"; break;
    default: break;
  }
  SetCaption(std::string("Tax Code And GST Amount") + " For " + end);
  if (computed_) {
    edtTaxamt.SetReadOnly(true);
    edtTaxamt.SetTabStop(false);
    edtTaxamt.SetColor(clInfoBk);
    TFont plain = edtTaxamt.Font();
    edtTaxamt.SetFont(plain);
    if (const TFieldRow* row = fields.RowOf(edtTaxamt); row != nullptr && row->Label != nullptr) {
      // The caption loses its ampersand, and with it the shortcut key to a field that does not
      // keep the focus.
      row->Label->SetCaption("GST Amount:");
    }
  }
  {
    TLoadScope loading(*this);
    fields.Load(std::map<std::string, Variant>{{"taxrecno", Variant(tax_.TaxCode)},
                                               {"htaxamt", Variant(Currency::FromExtended(tax_.Amount))}});
    // This must come before the check on the next line, which would otherwise see a new code and
    // replace the stored amount.
    checkedCode_ = Trim(edtTaxcode.Text());  // the stored amount stands until the code changes
    MarkField(edtTaxcode, CheckTaxcode());
  }
  LineModified = false;
  edtTaxcode.SetFocus();
}

// Besides checking, this fills in the description and amount. A blank or unknown code sets the
// amount to 0 even if unchanged. Because checkedCode_ is updated before the code is looked up,
// typing a wrong code and then the old one again counts as a change and computes the amount anew.
std::string TfrmGstamt::CheckTaxcode() {
  const std::string code = Trim(edtTaxcode.Text());
  const bool changed = code != checkedCode_;
  checkedCode_ = code;
  if (code.empty()) {
    staTaxdesc.SetCaption("");
    edtTaxamt.SetValue(Currency());
    return "";
  }
  const TTaxRow row = TaxCodeRow(code);
  staTaxdesc.SetCaption(row.Desc);
  if (!row.Found) {
    edtTaxamt.SetValue(Currency());
    return SDocCodeInvalid;
  }
  if (changed) {
    // This runs for typed amounts too: a new code replaces what the user typed, while checking the
    // same code again leaves it alone.
    const double amount = HeaderGstAmount(SettingsBlock[slot::TaxableAmount].AsDouble(), row.Rate);
    edtTaxamt.SetValue(Currency::FromExtended(amount));
  }
  return row.GlValid ? "" : SGstamtTaxGlInvalid;
}

std::string TfrmGstamt::CheckTaxamt() {
  if (computed_) return "";
  return HeaderGstAmountMessage(edtTaxamt.Value().ToDouble(), Trim(edtTaxcode.Text()).empty());
}

// tax_ is written only after all fields pass, so a refused Save leaves the tax handed in. The edit
// marks are cleared before Close, so the form no longer counts as edited when it closes.
void TfrmGstamt::cmdOKClick() {
  if (!CheckAllFields()) return;
  tax_ = {.TaxCode = fields.Value("taxrecno").AsInteger(), .Amount = fields.Value("htaxamt").AsCurrency().ToDouble()};
  saved_ = true;
  LineModified = false;
  DetailModified = true;
  SetFieldsChanged(false);
  SetModalResult(TModalResult::OK);
  Close();
}

}  // namespace tb::documents
