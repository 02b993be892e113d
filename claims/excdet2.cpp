/*
 * Edits a single line of the claim form's working copy and leaves storing to that form.
 * LoadCurrent or NewLine fills line_, before_ and the controls; the Check methods then test the
 * controls, several of them against the limit found for employee_ and the typed account. When they
 * pass, cmdOKClick lays the edited values over line_ and posts the result to claim_.Lines(). The
 * claim form is held by reference and has to outlive this one.
 */
#include "claims/excdet2.h"

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "claims/excdet.h"
#include "claims/exlimitrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Expense Claim Details";

std::string Lookup1(const std::string& sql, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

// The tax code of a code: its record and its account (0 when none).
std::pair<int32_t, int32_t> TaxCodeOf(const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, glrecno from taxcode where code=:cCode", {{"cCode", Variant(code)}});
  q->Open();
  if (q->Eof()) return {0, 0};
  return {q->Fields()[0]->AsInteger(), q->Fields()[1]->AsInteger()};
}

}  // namespace

TfrmExcdet2::TfrmExcdet2(TfrmExcdet& claim) : TEntryForm("frmExcdet2"), claim_(claim) {
  SetEnterAsTab(true);
  SetDiscardQuestion("Record appears to have been changed. Do you wish to discard changes?");
  grpData.SetCaption("Details");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  edtTaxcode.SetCharCase(TEditCharCase::UpperCase);
  edtTaxcode.SetMaxLength(10);
  chkDesc.SetCaption("C&hange Desc.");
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  fields.Add("Expense &Date:", datTrandate).Width(TFieldWidth::Date).Checked([this] { return CheckTrandate(); });
  fields.Add("&Expense Code (F2):", edtGlcode).At(1, 0).Width(TFieldWidth::Code).Checked([this] {
    return CheckGlcode();
  });
  fields.Add("", staGlname).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("", chkDesc).At(2, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("Description:", memDesc).At(3, 0, 2).Lines(3).Checked([this] { return CheckDesc(); });
  fields.Add(gst ? "&Amount (inc. GST):" : "&Amount:", edtAmt).At(6, 0).Width(TFieldWidth::Amount).Checked([this] {
    return CheckAmt();
  });
  if (gst) {
    fields.Add("&GST Amount:", edtTaxamt).At(7, 0).Width(TFieldWidth::Amount).Checked([this] {
      return CheckTaxamt();
    });
    fields.Add("&Tax Code (F2):", edtTaxcode).At(8, 0).Width(TFieldWidth::Code).Checked([this] {
      return CheckTaxcode();
    });
    fields.Add("", staTaxdesc).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  } else {
    // Without GST the tax controls are left out of fields, so CheckAllFields does not run their
    // checks. LoadCurrent still fills them and cmdOKClick still reads them, which carries a stored
    // line's tax through a change.
    for (TControl* c : std::initializer_list<TControl*>{&edtTaxamt, &edtTaxcode, &staTaxdesc}) c->SetVisible(false);
  }
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbNav, &cmdOK, &cmdCancel});
  MemoBehindCheckBox(*this, chkDesc, memDesc);
  PickCodeOnF2(*this, edtGlcode, lookup::EmployeeExpenseAccounts, [this] { return CheckGlcode(); });
  PickCodeOnF2(*this, edtTaxcode, lookup::TaxCodes, [this] { return CheckTaxcode(); });
  edtTaxcode.OnEnter = [this](TUiComponent&) { MarkField(edtTaxcode, ""); };
  SetSaveButton(cmdOK);
  AddFields(fields);
}

TfrmExcdet2::~TfrmExcdet2() { dbNav.SetDataSource(nullptr); }

void TfrmExcdet2::FirstShow() {
  ModeFromTag({.Add = code::ExpenseClaimLinesAdd, .Change = code::ExpenseClaimLinesChange,
               .Display = code::ExpenseClaimLinesDisplay});
  // Has to be set before the checks below, since Limit and CheckAmt depend on the employee.
  employee_ = claim_.Employee();
  if (Adding())
    NewLine(Date());
  else
    LoadCurrent();
  SetEntryCaption(STitle);
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsLines_, &claim_.Lines(), cmdOK, cmdCancel, {&grpData});
    return;
  }
  CheckAllFields();
  SetFieldsChanged(false);
  if (edtGlcode.CanFocus()) edtGlcode.SetFocus();
}

// Clearing line_ drops the last line's record and its verification, approval and payment links,
// which cmdOKClick would otherwise copy into the new one. before_ is zero because nothing of a new
// line is stored yet. The date is today at first, then that of the line just added.
void TfrmExcdet2::NewLine(TDateTime date) {
  TLoadScope loading(*this);
  line_ = {};
  before_ = Currency();
  datTrandate.SetDate(date);
  edtGlcode.SetText("");
  staGlname.SetCaption("");
  memDesc.SetText("*Change Me*");
  edtAmt.SetValue(Currency::FromInt(1));
  edtTaxamt.SetValue(Currency());
  edtTaxcode.SetText("");
  staTaxdesc.SetCaption("");
}

void TfrmExcdet2::LoadCurrent() {
  TLoadScope loading(*this);
  // The current row of the working copy, with its verification, approval and payment columns.
  TDataSet& copy = claim_.Lines();
  const auto day = [&](const char* name) {
    const TField* f = copy.FieldByName(name);
    return f->IsNull() ? TDateTime(0) : f->AsDateTime();
  };
  line_ = {};
  line_.Record = copy.FieldByName("record")->AsInteger();
  line_.Glrecno = copy.FieldByName("glrecno")->AsInteger();
  line_.Trandate = day("trandate");
  line_.Desc = copy.FieldByName("desc")->AsString();
  line_.Amount = copy.FieldByName("amt")->AsCurrency();
  line_.Taxamt = copy.FieldByName("taxamt")->AsCurrency();
  line_.Taxrecno = copy.FieldByName("taxrecno")->AsInteger();
  line_.Verifiedrecno = copy.FieldByName("verifiedrecno")->AsInteger();
  line_.Verifieddate = day("verifieddate");
  line_.Approvedrecno = copy.FieldByName("approvedrecno")->AsInteger();
  line_.Approveddate = day("approveddate");
  line_.Epvrecno = copy.FieldByName("epvrecno")->AsInteger();
  // Taken from the table and not from the copy, which may hold an unsaved edit. With 100 stored
  // and the copy already changed to 150, before_ is 100. A line not yet stored gives zero.
  before_ = line_.Record > 0
                ? [&] {
                    auto q = NewQuery();
                    SetQuerySql(*q, "select amt from exclaim2 where record=:nRecord",
                                {{"nRecord", Variant(line_.Record)}});
                    q->Open();
                    return q->Eof() ? Currency() : q->Fields()[0]->AsCurrency();
                  }()
                : Currency();
  datTrandate.SetDate(line_.Trandate);
  edtGlcode.SetText(Lookup1("select glcode from glac where record=:nRecord", line_.Glrecno));
  staGlname.SetCaption(Lookup1("select glname from glac where record=:nRecord", line_.Glrecno));
  memDesc.SetText(line_.Desc);
  edtAmt.SetValue(line_.Amount);
  edtTaxamt.SetValue(line_.Taxamt);
  // cmdOKClick writes -1 for a line without a tax code, so the test is for a record above zero and
  // such a line shows a blank code.
  edtTaxcode.SetText(line_.Taxrecno > 0 ? Lookup1("select code from taxcode where record=:nRecord", line_.Taxrecno)
                                        : std::string());
  staTaxdesc.SetCaption(line_.Taxrecno > 0 ? Lookup1("select \"desc\" from taxcode where record=:nRecord",
                                                     line_.Taxrecno)
                                           : std::string());
}

// The limit is looked up by employee and account alone; the date is weighed later, in
// LineDateMessage. An unknown code or employee gives nullopt without a lookup.
std::optional<TExpenseLimit> TfrmExcdet2::Limit() const {
  const int32_t gl = AccountRecordOf(Trim(edtGlcode.Text()));
  if (gl <= 0 || employee_ <= 0) return std::nullopt;
  return FindExpenseLimit(employee_, gl);
}

// The name set here is also what cmdOKClick writes to the working copy as glname, so the caption
// has to follow the code.
std::string TfrmExcdet2::CheckGlcode() {
  const std::string code = Trim(edtGlcode.Text());
  const int32_t gl = AccountRecordOf(code);
  staGlname.SetCaption(gl > 0 ? Lookup1("select glname from glac where record=:nRecord", gl) : "");
  return LineAccountMessage(code, gl > 0, gl > 0 ? AccountTypeOf(gl) : "", Limit().has_value());
}

// The outcome depends on the account as well as the date, because Limit reads the typed code. If
// the account is changed later, CheckAllFields tests the date again on saving.
std::string TfrmExcdet2::CheckTrandate() {
  if (datTrandate.IsBlank()) return SDateBlank;
  const TDateTime d = datTrandate.Date();
  return LineDateMessage(d, ValidateEntryDate(d).Message, Limit());
}

// A blank box is made zero before its value is read. Without an account or employee the claimed
// total is taken as zero, and without a limit a zero limit amount is passed on.
std::string TfrmExcdet2::CheckAmt() {
  if (Trim(edtAmt.Text()).empty()) edtAmt.SetValue(Currency());
  const auto limit = Limit();
  const int32_t gl = AccountRecordOf(Trim(edtGlcode.Text()));
  const Currency used = gl > 0 && employee_ > 0 ? ClaimedOnAccount(employee_, gl) : Currency();
  return LineAmountMessage(edtAmt.Value(), used, before_, limit ? limit->Amount : Currency());
}

std::string TfrmExcdet2::CheckTaxamt() {
  if (Trim(edtTaxamt.Text()).empty()) edtTaxamt.SetValue(Currency());
  return TaxAmountMessage(edtTaxamt.Value());
}

std::string TfrmExcdet2::CheckTaxcode() {
  const std::string code = Trim(edtTaxcode.Text());
  staTaxdesc.SetCaption("");
  // A line without a tax code carries no tax: with 6.00 typed and the code left blank, the amount
  // goes to zero and its mark is cleared, as the old message no longer applies.
  if (code.empty()) {
    edtTaxamt.SetValue(Currency());
    MarkField(edtTaxamt, "");
    return "";
  }
  const auto [record, gl] = TaxCodeOf(code);
  if (record <= 0) return SCodeNotValid;
  staTaxdesc.SetCaption(Lookup1("select \"desc\" from taxcode where record=:nRecord", record));
  // A tax code that exists still fails if its own account has no record in glac.
  if (Lookup1("select record from glac where record=:nRecord", gl).empty()) return STaxGlNotValid;
  return "";
}

std::string TfrmExcdet2::CheckDesc() { return Trim(memDesc.Text()).empty() ? SFieldBlank : ""; }

void TfrmExcdet2::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  if (FieldsChanged()) claim_.SetFieldsChanged(true);
  // Starting from line_ keeps what the form does not show: the line's record and its verification,
  // approval and payment links.
  TClaimLine l = line_;
  l.Trandate = datTrandate.Date();
  l.Glrecno = AccountRecordOf(Trim(edtGlcode.Text()));
  l.Desc = memDesc.Text();
  l.Amount = edtAmt.Value();
  const std::string taxcode = Trim(edtTaxcode.Text());
  const int32_t tax = taxcode.empty() ? 0 : TaxCodeOf(taxcode).first;
  // A blank code gives tax 0, so Taxrecno becomes -1 and Taxamt zero, whatever the amount box
  // holds.
  l.Taxrecno = tax > 0 ? tax : -1;
  l.Taxamt = l.Taxrecno > 0 ? edtTaxamt.Value() : Currency();
  TDataSet& copy = claim_.Lines();
  if (Adding())
    copy.Append();
  else
    copy.Edit();
  PutClaimLine(copy, l, Trim(staGlname.Caption()));
  copy.Post();
  // Posting to the copy touches none of the claim form's fields, so its changed flag is set here
  // for the discard question.
  claim_.SetFieldsChanged(true);
  ContinueAfterSave([&] { NewLine(l.Trandate); }, STitle, edtGlcode);
}

}  // namespace tb::claims
