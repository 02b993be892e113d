#include "documents/gstamt.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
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

}  // namespace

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
    LookupFilter = computed_ ? "S" : "P";
    auto chosen = PickCode(lookup::TaxCodes, edtTaxcode.Text());
    LookupFilter.clear();
    if (chosen) {
      edtTaxcode.SetText(Trim(*chosen));
      MarkField(edtTaxcode, CheckTaxcode());
    }
  };
  edtTaxcode.OnEnter = [this](TUiComponent&) { MarkField(edtTaxcode, ""); };
  edtTaxamt.OnEnter = [this](TUiComponent&) {
    if (computed_) edtTaxcode.SetFocus();
    else MarkField(edtTaxamt, "");
  };
  fields.Add("&Tax Code (F2):", edtTaxcode).Width(TFieldWidth::Short).Checked([this] { return CheckTaxcode(); });
  fields.Add("", staTaxdesc).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&GST Amount:", edtTaxamt).Width(TFieldWidth::Amount).Checked([this] { return CheckTaxamt(); });
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] {
    if (!saved_ && header_ != nullptr) (*header_)["htaxamt"] = Variant(shownAmount_);
  });
}

void TfrmGstamt::FirstShow() {
  const TDocTag tag = DocTagOf(static_cast<int32_t>(Tag()));
  const TSalesKindId kind = tag.Kind != nullptr ? tag.Kind->Id : TSalesKindId::DebtorInvoice;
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
      row->Label->SetCaption("GST Amount:");
    }
  }
  {
    TLoadScope loading(*this);
    const int32_t taxrecno = header_ != nullptr && header_->count("taxrecno") != 0 &&
                                     !(*header_)["taxrecno"].IsNullOrEmpty()
                                 ? (*header_)["taxrecno"].AsInteger()
                                 : 0;
    shownAmount_ = header_ != nullptr && header_->count("htaxamt") != 0 && !(*header_)["htaxamt"].IsNullOrEmpty()
                       ? (*header_)["htaxamt"].AsDouble()
                       : 0.0;
    std::string code;
    if (taxrecno > 0) {
      auto q = NewQuery();
      SetQuerySql(*q, "select code from taxcode where record=:n", {{"n", Variant(taxrecno)}});
      q->Open();
      if (!q->Eof()) code = Trim(q->Fields()[0]->AsString());
    }
    edtTaxcode.SetText(code);
    checkedCode_ = code;  // the stored amount stands until the code changes
    edtTaxamt.SetValue(Currency::FromExtended(shownAmount_));
    MarkField(edtTaxcode, CheckTaxcode());
  }
  LineModified = false;
  edtTaxcode.SetFocus();
}

std::string TfrmGstamt::CheckTaxcode() {
  const std::string code = Trim(edtTaxcode.Text());
  const bool changed = code != checkedCode_;
  checkedCode_ = code;
  if (code.empty()) {
    staTaxdesc.SetCaption("");
    edtTaxamt.SetValue(Currency());
    if (header_ != nullptr) (*header_)["htaxamt"] = Variant(0.0);
    return "";
  }
  const TTaxRow row = TaxCodeRow(code);
  staTaxdesc.SetCaption(row.Desc);
  if (!row.Found) {
    edtTaxamt.SetValue(Currency());
    if (header_ != nullptr) (*header_)["htaxamt"] = Variant(0.0);
    return SDocCodeInvalid;
  }
  if (changed) {
    const double amount = HeaderGstAmount(SettingsBlock[slot::TaxableAmount].AsDouble(), row.Rate);
    edtTaxamt.SetValue(Currency::FromExtended(amount));
    if (header_ != nullptr) (*header_)["htaxamt"] = Variant(amount);
  }
  return row.GlValid ? "" : SGstamtTaxGlInvalid;
}

std::string TfrmGstamt::CheckTaxamt() {
  if (computed_) return "";
  const double amount = edtTaxamt.Value().ToDouble();
  if (header_ != nullptr) (*header_)["htaxamt"] = Variant(amount);
  return HeaderGstAmountMessage(amount, Trim(edtTaxcode.Text()).empty());
}

void TfrmGstamt::cmdOKClick() {
  if (!CheckAllFields()) return;
  if (header_ != nullptr) {
    const std::string code = Trim(edtTaxcode.Text());
    (*header_)["taxrecno"] = Variant(code.empty() ? 0 : TaxCodeRow(code).Record);
    (*header_)["htaxamt"] = Variant(edtTaxamt.Value().ToDouble());
  }
  saved_ = true;
  LineModified = false;
  DetailModified = true;
  SetFieldsChanged(false);
  SetModalResult(TModalResult::OK);
  Close();
}

}  // namespace tb::documents
