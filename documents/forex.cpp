/*
 * Edits the foreign currency details of one invoice line directly in the shared query qrySalesdet.
 * FirstShow loads the fields from its current row, and each check writes its value back through
 * Store while it validates. Store works only while the query is being edited or inserted, so the
 * row must already be in that state when the form opens. There is no separate save: closing runs a
 * last check over all fields and sets LineModified, through which the line dialog learns of the
 * change.
 */
#include "documents/forex.h"

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {

// Record stays 0 when no row was found, which is what the callers test and also what they store
// for "none".
struct TCodeRow {
  int32_t Record = 0;
  std::string Code, Name;
};
// The first row of a code table whose code matches (exactly, or as a prefix).
TCodeRow FindCode(const std::string& table, const std::string& code, bool prefix) {
  TCodeRow row;
  auto q = NewQuery();
  // The ordering settles which row a prefix finds: "US" searches for "US%", and if both USD and
  // USN exist, USD is taken.
  SetQuerySql(*q, "select record, code, name from " + table + " where code" + (prefix ? " like " : "=") +
                      ":cCode order by code",
              {{"cCode", Variant(prefix ? code + "%" : code)}});
  q->Open();
  if (!q->Eof()) {
    row.Record = q->FieldByName("record")->AsInteger();
    row.Code = Trim(q->FieldByName("code")->AsString());
    // A null name is shown as an empty caption.
    row.Name = q->FieldByName("name")->IsNull() ? std::string() : Trim(q->FieldByName("name")->AsString());
  }
  return row;
}

std::string Fx(double v) { return FormatFloat("0.00000", v, DefaultFormatSettings()); }

}  // namespace

TfrmForex::TfrmForex() : TEntryForm("frmForex") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  edtCountry.SetMaxLength(2);
  edtCurrency.SetMaxLength(3);
  edtDecl.SetMaxLength(30);
  for (TEdit* e : {&edtCountry, &edtCurrency}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetOverwriteTyping(true);
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      // In display mode F2 is left alone, since a choice would change the text of a field that is
      // only being shown.
      if (key != VK_F2 || readOnly_) return;
      key = 0;
      // An empty choice is accepted here: it clears the field, and the check then stores record 0.
      if (auto chosen = PickCode(e == &edtCountry ? lookup::Countries : lookup::Currencies, e->Text())) {
        e->SetText(Trim(*chosen));
        MarkField(*e, e == &edtCountry ? CheckCountry() : CheckCurrency());
      }
    };
  }
  // This field has no check that would store it, so the value is written when the field is left.
  edtDecl.OnExit = [this](TUiComponent&) { Store("impdeclform", Variant(Trim(edtDecl.Text()))); };
  lblNote.SetCaption("All fields here are saved from the previous window");
  fields.Add("&Country (F2):", edtCountry).Width(TFieldWidth::Short).Checked([this] { return CheckCountry(); });
  fields.Add("", lblCountry).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("C&urrency (F2):", edtCurrency).Width(TFieldWidth::Short).Checked([this] { return CheckCurrency(); });
  fields.Add("", lblCurrency).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&Amt. excl. GST:", edtAmt).Width(TFieldWidth::Amount).Checked([this] { return CheckAmount(); });
  fields.Add("&GST:", edtGst).Width(TFieldWidth::Amount).Checked([this] { return CheckGst(); });
  fields.Add("Import &Decl. Form:", edtDecl).Units(24);
  fields.Add("", lblNote).At(5, 0, 2).CaptionAt(TCaptionPlace::None);
  fields.Arrange();
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&cmdCancel});
  SetSaveButton(cmdCancel);  // a wrong field disables Close
  AddFields(fields);
  grpData.SetCaption("");
}

TFieldGrid TfrmForex::WideLabels() {
  TFieldGrid g;
  g.LabelWidth += 4 * g.Unit;
  return g;
}

// Gives null unless the shared query exists and its row is being edited or inserted, so nothing
// can be written to a row that is merely being viewed.
TTabraQuery* TfrmForex::Row() const {
  TTabraQuery* q = FindSharedQuery("qrySalesdet");
  return q != nullptr && (q->State() == dsEdit || q->State() == dsInsert) ? q : nullptr;
}

// Does nothing without an editable row or when the query lacks the column, so the checks can call
// it in every mode.
void TfrmForex::Store(const char* column, const Variant& value) {
  if (TTabraQuery* q = Row()) {
    if (TField* f = q->FindField(column)) f->SetAsVariant(value);
  }
}

void TfrmForex::FirstShow() {
  const int64_t tag = Tag();
  // Relies on the tags of the debtors' line actions lying between Add and Display; a tag outside
  // that range gets the purchase wording.
  const bool sale = tag >= code::DebtorsInvoiceLinesAdd && tag <= code::DebtorsInvoiceLinesDisplay;
  SetCaption(sale ? "Sale Amount Details In Foreign Currency" : "Purchase Amount Details In Foreign Currency");
  if (const TFieldRow* row = fields.RowOf(edtDecl); row != nullptr && row->Label != nullptr) {
    row->Label->SetCaption(sale ? "Export &Decl. Form:" : "Import &Decl. Form:");
  }
  readOnly_ = tag == code::DebtorsInvoiceLinesDisplay || tag == code::CreditorsInvoiceLinesDisplay;
  {
    TLoadScope loading(*this);
    TTabraQuery* q = FindSharedQuery("qrySalesdet");
    // A missing query, an inactive one, an absent column and a null all read as 0, so the form can
    // open on an empty line.
    auto num = [&](const char* n) {
      const TField* f = q != nullptr && q->Active() ? q->FindField(n) : nullptr;
      return f == nullptr || f->IsNull() ? 0.0 : f->AsFloat();
    };
    // The row holds record numbers while the user types codes, so the number is translated back;
    // one that matches no record gives a blank field.
    auto code = [&](const char* table, const char* n) {
      auto c = NewQuery();
      SetQuerySql(*c, std::string("select code from ") + table + " where record=:n",
                  {{"n", Variant(static_cast<int32_t>(num(n)))}});
      c->Open();
      return c->Eof() ? std::string() : Trim(c->Fields()[0]->AsString());
    };
    edtCountry.SetText(code("country", "cntryrecno"));
    edtCurrency.SetText(code("currency", "currecno"));
    edtAmt.SetText(Fx(num("fxamtexgst")));
    edtGst.SetText(Fx(num("fxamtgst")));
    const TField* decl = q != nullptr && q->Active() ? q->FindField("impdeclform") : nullptr;
    edtDecl.SetText(decl == nullptr || decl->IsNull() ? std::string() : Trim(decl->AsString()));
    // The names are looked up from the codes just loaded, so the two edits must be filled first.
    lblCountry.SetCaption(FindCode("country", Trim(edtCountry.Text()), false).Name);
    lblCurrency.SetCaption(FindCode("currency", Trim(edtCurrency.Text()), false).Name);
  }
  if (readOnly_) {
    grpData.SetEnabled(false);
    lblNote.SetVisible(false);
    // The group with all the entry fields is disabled, so the focus goes to the Close button.
    cmdCancel.SetFocus();
    return;
  }
  edtCountry.SetFocus();
}

// Blank is allowed and stores 0. A known country also proposes a currency, replacing the one
// already entered.
std::string TfrmForex::CheckCountry() {
  const std::string code = Trim(edtCountry.Text());
  if (code.empty()) {
    lblCountry.SetCaption("");
    Store("cntryrecno", Variant(0));
    return "";
  }
  const TCodeRow country = FindCode("country", code, false);
  lblCountry.SetCaption(country.Record > 0 ? country.Name : std::string("Invalid"));
  // Stored before the test, so an unknown code puts 0 in the row instead of leaving the previous
  // country there.
  Store("cntryrecno", Variant(country.Record));
  if (country.Record <= 0) return SForexInvalid;
  // Many currency codes begin with the country code: MY finds MYR if the table has it. Where
  // nothing matches, the currency field keeps its text.
  const TCodeRow currency = FindCode("currency", code, true);
  if (currency.Record > 0) {
    edtCurrency.SetText(currency.Code);
    // SetText alone neither stores the currency nor updates its name, so its check is run here.
    MarkField(edtCurrency, CheckCurrency());
  }
  return "";
}

std::string TfrmForex::CheckCurrency() {
  const std::string code = Trim(edtCurrency.Text());
  if (code.empty()) {
    lblCurrency.SetCaption("");
    Store("currecno", Variant(0));
    return "";
  }
  // Needs the full code: "US" is invalid here, although as a prefix it could find USD.
  const TCodeRow currency = FindCode("currency", code, false);
  lblCurrency.SetCaption(currency.Record > 0 ? currency.Name : std::string("Invalid"));
  Store("currecno", Variant(currency.Record));
  return currency.Record > 0 ? "" : SForexInvalid;
}

std::string TfrmForex::CheckAmount() {
  const double v = RoundAmount(5, false, SafeStrToFloat(edtAmt.Text()));
  Store("fxamtexgst", Variant(v));
  if (v < 0) return SDocValueNegative;
  // Whether the GST is acceptable depends on the amount, so a new amount has it judged again.
  // CheckGst does not call back, so the two cannot loop.
  MarkField(edtGst, CheckGst());
  return "";
}

std::string TfrmForex::CheckGst() {
  const double v = RoundAmount(5, false, SafeStrToFloat(edtGst.Text()));
  Store("fxamtgst", Variant(v));
  return ForexGstMessage(v, SafeStrToFloat(edtAmt.Text()));
}

// In display mode the checks and the final store are skipped and the form just closes.
void TfrmForex::cmdCancelClick() {
  if (!readOnly_) {
    // Looks at the five fields together, which the separate checks cannot do. A message keeps the
    // form open and moves the focus to the country or else to the amount.
    const TForexClose check = ForexCloseCheck(edtCountry.Text(), edtCurrency.Text(), SafeStrToFloat(edtAmt.Text()),
                                              SafeStrToFloat(edtGst.Text()), edtDecl.Text());
    if (!check.Message.empty()) {
      ShowWarning(check.Message);
      (check.Focus == TForexFocus::Country ? static_cast<TControl&>(edtCountry) : edtAmt).SetFocus();
      return;
    }
    // Stored once more because the form can be closed from the keyboard while the cursor is still
    // in this field, before its OnExit has run.
    Store("impdeclform", Variant(Trim(edtDecl.Text())));
  }
  // Has to come before the changed state is cleared below, or the line dialog would not be told of
  // the edit.
  if (FieldsChanged()) LineModified = true;
  SetFieldsChanged(false);  // the line dialog keeps what was typed here
  Close();
}

}  // namespace tb::documents
