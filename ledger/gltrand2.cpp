/*
 * Runs the line dialog: it fills the fields either from the current row of the line working table
 * or with proposed values for a new line, checks them, and writes them back to that table. The
 * constructor binds each control to a named value in the field set, and filling and saving both go
 * through those names, so the controls show codes while the rows hold record numbers. FirstShow
 * must run after the header facts are set: it settles the mode, hides the GST fields where they do
 * not apply and starts the running net. From then on each added line moves the net, and the net
 * supplies the balancing amounts and the contra lines. Closing the dialog can still append a row,
 * so the table is final only after the close handler has run.
 */
#include "ledger/gltrand2.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/memotyping.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltrandrules.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::ledger {

namespace {

Currency Money(double x) { return Currency::FromExtended(static_cast<Extended>(x)); }

// Null and empty both become record 0, the same value the code look-ups give for an unknown code.
int32_t RecordOf(const Variant& value) { return value.IsNullOrEmpty() ? 0 : value.AsInteger(); }

// The code fields' look-ups (the line's account and its tax code): the code of a record and the
// record of a code.
template <class TRow, std::optional<TRow> (*ByRecord)(int32_t), std::optional<TRow> (*ByCode)(const std::string&)>
TCodeLookup CodesOf() {
  // Neither direction fails on a miss: an unknown record shows as an empty code, and an unknown
  // code becomes record 0. WriteRow looks the account up again before it opens a row.
  return {[](int32_t record) {
            const std::optional<TRow> found = ByRecord(record);
            return found ? found->Code : std::string();
          },
          [](const std::string& code) {
            const std::optional<TRow> found = ByCode(code);
            return found ? found->Record : 0;
          }};
}

// The offered types, in the order of the group's items.
std::vector<TGstLineType> OfferedTypes() {
  // A type's position in this list is its item index in the radio group. The captions,
  // GstTypeShown and the way back in the field row all depend on this one order.
  std::vector<TGstLineType> types;
  for (const TGstTypeRow& r : GstTypeRows()) {
    if (r.Offered) types.push_back(r.Type);
  }
  return types;
}

// The line's GST type as the rows bind it: kept as one flag column per type (Normal sets none);
// the value is the type's place in GstTypeRows.
const TFlagChoice& GstTypeChoice() {
  // Built once, on first use. Every type gets an entry, even one whose column name is empty,
  // because skipping it would shift the places after it and the values would name the wrong types.
  static const TFlagChoice choice = [] {
    TFlagChoice c{"gsttype", {}};
    for (const TGstTypeRow& r : GstTypeRows()) c.Flags.emplace_back(r.Column);
    return c;
  }();
  return choice;
}

// The group shows the offered type of the value (no item for a kept type); an item gives back its
// type.
Variant GstTypeShown(const Variant& value) {
  // Null counts as type 0. If types 0, 1 and 3 were offered, type 3 would show as item 2, and type
  // 2 would give -1, so no button is chosen.
  const std::vector<TGstLineType> offered = OfferedTypes();
  const auto type = static_cast<TGstLineType>(value.IsNullOrEmpty() ? 0 : value.AsInteger());
  const auto it = std::find(offered.begin(), offered.end(), type);
  return Variant(it == offered.end() ? -1 : static_cast<int32_t>(it - offered.begin()));
}

// The first account of the chart in code order (none for an empty chart).
TGlAccount FirstAccount() {
  // Only the first row is read; its code is then looked up again to get the whole account, with an
  // empty account if that finds nothing.
  auto q = NewQuery();
  SetQuerySql(*q, "select glcode from glac order by glcode");
  q->Open();
  if (q->Eof()) return {};
  return GlAccountByCode(Trim(q->FieldByName("glcode")->AsString())).value_or(TGlAccount{});
}

}  // namespace

TfrmGltrand2::TfrmGltrand2() : TEntryForm("frmGltrand2") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpData.SetCaption("");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(20);
  edtGlcode.SetOverwriteTyping(true);
  edtTaxcode.SetCharCase(TEditCharCase::UpperCase);
  edtTaxcode.SetMaxLength(10);
  edtTaxcode.SetOverwriteTyping(true);
  for (TEdit* shown : {&edtGlname, &edtTaxdesc}) {
    shown->SetReadOnly(true);
    shown->SetTabStop(false);
    shown->SetColor(clInfoBk);
  }
  for (TMoneyEdit* e : {&edtDebit, &edtCredit, &edtTaxdebit}) e->SetOverwriteTyping(true);
  chkIsdebit.SetCaption("Debit");
  chkIsdebit.SetVisible(false);
  chkRemarks.SetCaption("C&hange Remarks:");
  memDesc.SetEnabled(false);
  memDesc.SetWantReturns(true);
  lblTabexit.SetCaption("(Tab to exit)");
  lblTabexit.SetVisible(false);
  std::vector<std::string> items;
  for (TGstLineType t : OfferedTypes()) items.emplace_back(GstTypeRow(t).Caption);
  rgpGsttype.SetItems(items);
  rgpGsttype.SetItemIndex(0);

  // Setting the key to 0 marks it as handled, so that F2 or Escape is not processed a second time
  // after the look-up or the close.
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      key = 0;
      PickGlcode();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // An empty field can be left without the look-up opening; CheckGlcode still reports it as blank
  // when the fields are checked.
  edtGlcode.OnExit = [this](TUiComponent&) {
    // An unknown code opens the look-up on what was typed; a chosen code is checked again.
    if (!Displaying() && !Trim(edtGlcode.Text()).empty() && !CheckGlcode().empty()) PickGlcode();
  };
  edtTaxcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    PickTaxcode();
  };
  // The edit's own exit handler is kept and run first, so FollowAmounts sees the value as that
  // handler leaves it. Replacing the handler outright would lose the edit's own work.
  for (TMoneyEdit* e : {&edtDebit, &edtCredit, &edtTaxdebit}) {
    TNotifyEvent own = e->OnExit;
    e->OnExit = [this, e, own](TUiComponent& sender) {
      if (own) own(sender);
      FollowAmounts(*e);
    };
  }
  // The box only opens the remarks. Leaving the memo undoes all of this, and the early return
  // keeps that unchecking from opening the memo again.
  chkRemarks.OnClick = [this](TUiComponent&) {
    if (!chkRemarks.Checked()) return;
    memDesc.SetEnabled(true);
    lblTabexit.SetVisible(true);
    SetEnterAsTab(false);  // Enter starts a new line of the remarks until Tab leaves them
    FocusAfterText(memDesc);
  };
  memDesc.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    chkRemarks.SetChecked(false);
    memDesc.SetEnabled(false);
    lblTabexit.SetVisible(false);
  };
  memDesc.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };

  // The row's value is the account's record number while the edit shows its code, so reading
  // "glrecno" from the field set gives a record, not the typed text. The tax code row works the
  // same way.
  ShowsCodeOf(fields.Add("&GL Code (F2):", edtGlcode, "glrecno"), CodesOf<TGlAccount, GlAccountByRecord, GlAccountByCode>()).Width(TFieldWidth::Code).Checked([this] { return CheckGlcode(); });
  fields.Add("", edtGlname).Follows();
  fields.Add("&Debit:", edtDebit, "debit").Width(TFieldWidth::Amount).Checked([this] { return CheckAmount(edtDebit); });
  fields.Add("&Credit:", edtCredit, "credit").Width(TFieldWidth::Amount).Checked([this] { return CheckAmount(edtCredit); });
  fields.Add("&GST:", edtTaxdebit, "taxdebit").Width(TFieldWidth::Amount).Checked([this] { return CheckAmount(edtTaxdebit); });
  fields.Add("", chkIsdebit, "isdebit").Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  ShowsCodeOf(fields.Add("&Tax Code (F2):", edtTaxcode, "taxrecno"), CodesOf<TTaxCodeRow, TaxCodeByRecord, TaxCodeByCode>()).Width(TFieldWidth::Code).Checked([this] { return CheckTaxcode(); });
  fields.Add("", edtTaxdesc).Follows();
  fields.Add("", chkRemarks).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblTabexit).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&Remarks:", memDesc, "desc").Lines(3).KeepsBlanks();
  // The first function turns a stored type into an item, the second an item into a type. A line of
  // a type that is not offered shows no item (-1) and is saved with keptType_, so changing its
  // amount does not alter its type.
  fields.Add("GL Transaction Type", rgpGsttype, GstTypeChoice().Name)
      .Maps(GstTypeShown,
            [this](const Variant& item) {
              // No item chosen: the line keeps the type it was loaded with.
              const std::vector<TGstLineType> offered = OfferedTypes();
              const int index = item.IsNullOrEmpty() ? -1 : item.AsInteger();
              const bool chosen = index >= 0 && index < static_cast<int>(offered.size());
              return Variant(static_cast<int32_t>(chosen ? offered[static_cast<size_t>(index)] : keptType_));
            })
      .Lines(static_cast<int>(items.size()) + 1)
      .CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator has already moved the table, so only the fields need filling again.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    TLoadScope loading(*this);
    FillFromRow();
  };
  LayOut();
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SLineDiscardQuestion);
  // The navigator is detached before AfterClose, which may cancel a pending edit or append a
  // contra line to the table it was showing.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    AfterClose();
  });
}

// A hidden type group is left out of the stack, so calling this again after hiding it closes the
// gap and moves the buttons up.
void TfrmGltrand2::LayOut() {
  std::vector<TControl*> blocks{&grpData};
  if (rgpGsttype.Visible()) blocks.push_back(&rgpGsttype);
  LayoutDialog(*this, fields.Grid(), blocks, {&dbNav, &cmdOK, &cmdCancel});
}

// FirstShow uses these values to enable the type group, hide the GST fields and choose the first
// remarks, so they have to be set before the dialog is shown.
void TfrmGltrand2::SetHeaderFacts(const std::string& sourceDocument, const std::string& description,
                                  bool expensePayment) {
  sourceDocument_ = sourceDocument;
  headerDesc_ = description;
  expensePayment_ = expensePayment;
}

// dtsLines_ is declared after dbNav and is therefore destroyed before it; detaching here keeps the
// navigator from holding a data source that is gone.
TfrmGltrand2::~TfrmGltrand2() { dbNav.SetDataSource(nullptr); }

void TfrmGltrand2::FirstShow() {
  // The mode comes first, because the tests for adding and displaying below depend on it.
  ModeFromTag({.Add = code::GlTransactionLinesAdd,
               .Change = code::GlTransactionLinesChange,
               .Display = code::GlTransactionLinesDisplay});
  const TControlAccounts controls = ReadControlAccounts();
  drctrl_ = controls.Debtors;
  crctrl_ = controls.Creditors;
  rgpGsttype.SetEnabled(sourceDocument_ != "RT" && !Displaying());
  // A payment's lines (expay2) have no GST columns.
  if (!SettingsBlock[slot::GstOn].AsBoolean() || expensePayment_) {
    for (TControl* c : std::initializer_list<TControl*>{&edtTaxdebit, &chkIsdebit, &edtTaxcode, &edtTaxdesc,
                                                        &rgpGsttype}) {
      c->SetVisible(false);
      // The label is a separate control and must be hidden with its field, or its caption would
      // stay behind on an empty row.
      if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Label != nullptr) row->Label->SetVisible(false);
    }
    fields.ArrangeShown();
    LayOut();
  }
  // Starts from the transaction's difference before this dialog adds anything. It must be set
  // before FillNewLine, which derives the proposed amount from it.
  runningNet_ = GlDifference.ToDouble();
  if (Adding()) {
    // Proposes the account remembered from an earlier saved line while it still exists, else the
    // first account of the chart. An expense payment's first line starts with empty remarks
    // instead of the header's description.
    const std::optional<TGlAccount> last = GlAccountByRecord(LastLineAccount);
    nextAccount_ = last ? *last : FirstAccount();
    nextDesc_ = expensePayment_ ? std::string() : headerDesc_;
  }
  {
    // The checks run once the fields are filled, so a blank or invalid value is marked as soon as
    // the dialog opens.
    TLoadScope loading(*this);
    if (Adding()) FillNewLine();
    else FillFromRow();
    CheckAllFields();
  }
  SetCaption(LineCaption(ModeWord(EntryMode()), expensePayment_, SettingsBlock[slot::CurrentTranType].AsString() == "ASSTRAN",
                         Adding(), AddedCount()));
  if (Displaying()) {
    for (TControl* c : std::initializer_list<TControl*>{&edtGlcode, &edtDebit, &edtCredit, &edtTaxdebit, &edtTaxcode}) {
      static_cast<TCustomEdit*>(c)->SetReadOnly(true);
    }
    chkIsdebit.SetReadOnly(true);
    chkRemarks.SetEnabled(false);
    rgpGsttype.SetEnabled(false);
    ShowDisplayNavigator(dbNav, dtsLines_, &GlLines(), cmdOK, cmdCancel, {});
    cmdCancel.SetFocus();
    return;
  }
  // A line on the debtors or creditors control account keeps its account when changed; its amounts
  // and remarks stay open. The test for a record above 0 keeps a line without an account from
  // matching a control account that is not set.
  const int32_t account = Adding() ? 0 : GlLines().FieldByName("glrecno")->AsInteger();
  if (!Adding() && account > 0 && (account == drctrl_ || account == crctrl_)) {
    edtGlcode.SetReadOnly(true);
    edtGlcode.SetColor(clBtnFace);
    edtDebit.SetFocus();
    return;
  }
  edtGlcode.SetFocus();
  if (Adding()) edtGlcode.SelectAll();
}

// --- Filling the fields ------------------------------------------------------------------------

void TfrmGltrand2::FillNewLine() {
  // The account and remarks of the line before; the amount that balances the transaction so far
  // (none in Multi-Journal); no GST.
  const TContra contra = ContraOf(runningNet_);
  // Multi-Journal proposes zero because its balancing line comes once, at closing; the other
  // methods propose the contra of the net so far.
  const bool multi = EntryMethod == "M";
  fields.Load(std::map<std::string, Variant>{{"glrecno", Variant(nextAccount_.Record)},
                                             {"debit", Variant(Money(multi ? 0 : contra.Debit))},
                                             {"credit", Variant(Money(multi ? 0 : contra.Credit))},
                                             {"desc", Variant(nextDesc_)},
                                             {GstTypeChoice().Name, Variant(static_cast<int32_t>(TGstLineType::Normal))}});
  keptType_ = TGstLineType::Normal;
  ShowAccount();
  ShowTax();
  FollowAmounts(edtDebit);
}

void TfrmGltrand2::FillFromRow() {
  TTabraQuery& row = GlLines();
  // Set before the fields are loaded, because the type row falls back on it whenever the loaded
  // type has no item.
  keptType_ = static_cast<TGstLineType>(ChosenItem(row, GstTypeChoice()).AsInteger());
  fields.Load(ColumnsOf(row, {GstTypeChoice()}));
  // A line whose account is gone shows the code it was written with.
  if (Trim(edtGlcode.Text()).empty()) edtGlcode.SetText(Trim(row.FieldByName("glcode")->AsString()));
  ShowAccount();
  ShowTax();
  // Called mainly to show or hide "Debit" for the new amounts. Because the debit edit is passed, a
  // debit above 0 also clears the credit here, except in display mode.
  FollowAmounts(edtDebit);
}

double TfrmGltrand2::Amount(const char* column) const {
  return fields.Value(std::string(column)).AsCurrency().ToDouble();
}

// A valid code shows its name, an unknown one shows the error text in the name field, and an empty
// one shows nothing.
void TfrmGltrand2::ShowAccount() {
  const std::string code = Trim(edtGlcode.Text());
  const std::optional<TGlAccount> account = code.empty() ? std::nullopt : GlAccountByCode(code);
  edtGlname.SetText(account ? account->Name : code.empty() ? std::string() : std::string(SGlCodeNotValid));
}

void TfrmGltrand2::ShowTax() {
  const std::string code = Trim(edtTaxcode.Text());
  const std::optional<TTaxCodeRow> tax = code.empty() ? std::nullopt : TaxCodeByCode(code);
  edtTaxdesc.SetText(tax ? tax->Desc : std::string());
}

// A debit clears the credit and the other way round; "Debit" shows exactly while both are 0.
void TfrmGltrand2::FollowAmounts(TMoneyEdit& edited) {
  // Display mode adjusts only the visibility of "Debit"; the amounts stay as the row holds them,
  // even if both sides are filled.
  if (Displaying()) {
    chkIsdebit.SetVisible(SettingsBlock[slot::GstOn].AsBoolean() && edtDebit.Value() == Currency() &&
                          edtCredit.Value() == Currency());
    return;
  }
  // Only an amount above 0 clears the other side. With a credit of 20, entering a debit of 50 sets
  // the credit to 0, while leaving the debit at 0 keeps the 20.
  if (&edited == &edtDebit && edtDebit.Value() > Currency()) edtCredit.SetValue(Currency());
  if (&edited == &edtCredit && edtCredit.Value() > Currency()) edtDebit.SetValue(Currency());
  chkIsdebit.SetVisible(SettingsBlock[slot::GstOn].AsBoolean() && edtDebit.Value() == Currency() &&
                        edtCredit.Value() == Currency());
  // Whether the tax code is right depends on the GST amount, so a new amount must recheck a code
  // that was not itself edited.
  if (&edited == &edtTaxdebit) MarkField(edtTaxcode, CheckTaxcode());
}

// --- Checks ------------------------------------------------------------------------------------

std::string TfrmGltrand2::CheckGlcode() {
  if (Displaying()) return {};
  // Refreshes the name on every check, so name and error mark always belong to the same typed
  // code.
  ShowAccount();
  const std::string code = Trim(edtGlcode.Text());
  if (code.empty()) return SBlankGlCode;
  return GlAccountByCode(code) ? "" : SGlCodeNotValid;
}

std::string TfrmGltrand2::CheckAmount(TMoneyEdit& edit) {
  if (Displaying()) return {};
  return AmountMessage(edit.Value().ToDouble());
}

std::string TfrmGltrand2::CheckTaxcode() {
  if (Displaying() || !SettingsBlock[slot::GstOn].AsBoolean()) return {};
  ShowTax();
  // The rate and the account test are filled only for a code that exists. AccountFound concerns
  // the account the tax code itself names, not the line's account.
  TTaxCodeFacts facts;
  facts.Code = Trim(edtTaxcode.Text());
  if (!facts.Code.empty()) {
    if (const std::optional<TTaxCodeRow> tax = TaxCodeByCode(facts.Code)) {
      facts.Found = true;
      facts.Rate = tax->Rate;
      facts.AccountFound = GlAccountByRecord(tax->Glrecno).has_value();
    }
  }
  return TaxCodeMessage(edtTaxdebit.Value().ToDouble(), facts);
}

TGstLineType TfrmGltrand2::LineType() const {
  return static_cast<TGstLineType>(fields.Value(GstTypeChoice().Name).AsInteger());
}

void TfrmGltrand2::SetLineType(TGstLineType type) {
  // A type that is not offered clears the choice, after which LineType answers with keptType_.
  rgpGsttype.SetItemIndex(GstTypeShown(Variant(static_cast<int32_t>(type))).AsInteger());
}

void TfrmGltrand2::PickGlcode() {
  // Read-only covers display mode and the locked control-account lines, where F2 must not replace
  // the code.
  if (edtGlcode.ReadOnly()) return;
  // Without a choice the typed text stays. The check runs either way, so the mark fits whatever
  // the field now holds.
  if (auto chosen = PickCode(lookup::GlAccounts, edtGlcode.Text())) edtGlcode.SetText(*chosen);
  MarkField(edtGlcode, CheckGlcode());
}

void TfrmGltrand2::PickTaxcode() {
  if (edtTaxcode.ReadOnly()) return;
  if (auto chosen = PickCode(lookup::TaxCodes, edtTaxcode.Text())) edtTaxcode.SetText(*chosen);
  MarkField(edtTaxcode, CheckTaxcode());
}

// --- Save --------------------------------------------------------------------------------------

void TfrmGltrand2::cmdOKClick() {
  if (Displaying()) return;
  // Read before the fields are refilled for the next line, since the running net still needs these
  // amounts after the row is written.
  const double debit = Amount("debit"), credit = Amount("credit"), gst = Amount("taxdebit");
  // This rule spans the tax code, the type and all three amounts, so it is tested apart from the
  // single-field checks, shown as a warning, and sends the user to the tax code.
  if (const std::string rule = GstTypeRuleMessage(Trim(edtTaxcode.Text()), LineType(), debit, credit, gst);
      !rule.empty()) {
    ShowWarning(rule);
    if (edtTaxcode.CanFocus()) edtTaxcode.SetFocus();
    return;
  }
  if (!CheckAllFields()) return;
  const std::string desc = fields.Value("desc").AsString();
  try {
    // If this throws, nothing below has run: the net, the remembered account and the count are
    // unchanged, and the entries stay in the fields for another try.
    WriteRow();
  } catch (const std::exception&) {
    ShowError(SLineNotSaved);
    if (edtGlcode.CanFocus()) edtGlcode.SetFocus();
    return;
  }
  DetailModified = true;
  SetFieldsChanged(false);
  const std::optional<TGlAccount> account = GlAccountByRecord(RecordOf(fields.Value("glrecno")));
  if (Adding()) {
    linesAdded_ = true;
    // A line on the default account is not remembered in LastLineAccount, yet the next line of
    // this dialog still starts with it through nextAccount_.
    if (account && account->Record != DefaultGlRecord) LastLineAccount = account->Record;
    if (account) nextAccount_ = *account;
    nextDesc_ = desc;
    // The net must include this line before AppendContra runs, because the contra takes its
    // amounts from the net.
    runningNet_ += LineNet(debit, credit, gst);
    if (EntryMethod == "C") AppendContra(desc);
  }
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // Contra lines count too: under Corresponding each save adds two rows. The test comes after the
  // contra so that it sees both.
  if (GlLines().RecordCount() >= kMaxGlLines) {
    ShowWarning(SLineLimitReached);
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // Counted before the caption is rebuilt below, which shows the number.
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    FillNewLine();
    CheckAllFields();
  }
  SetCaption(LineCaption(ModeWord(EntryMode()), expensePayment_, SettingsBlock[slot::CurrentTranType].AsString() == "ASSTRAN",
                         true, AddedCount()));
  edtGlcode.SetFocus();
}

void TfrmGltrand2::WriteRow() {
  // Looked up again because the code and name are copied into the row. The throw comes before
  // Append or Edit, so there is no pending row to undo.
  const std::optional<TGlAccount> account = GlAccountByRecord(RecordOf(fields.Value("glrecno")));
  if (!account) throw std::runtime_error("the line's account is gone");
  const double debit = Amount("debit"), credit = Amount("credit"), gst = Amount("taxdebit");
  TTabraQuery& row = GlLines();
  if (Adding()) {
    row.Append();
    // These columns are set for a new row only; a changed line keeps its identifier and its
    // pvcprint mark.
    row.FieldByName("gltranrecno2")->SetAsInteger(TakeNewGlLineId());
    row.FieldByName("taxcredit")->SetAsFloat(0);
    row.FieldByName("pvcprint")->SetAsBoolean(false);
    row.FieldByName("valerror")->SetAsString("");
  } else {
    row.Edit();
  }
  try {
    // The account, amounts, tax code and flag as the rows give them; the remarks as typed, and
    // "Debit" only while it shows.
    WriteColumnValues(row, fields.Values(), {GstTypeChoice()});
    row.FieldByName("desc")->SetAsString(fields.Value("desc").AsString());
    row.FieldByName("isdebit")->SetAsBoolean(chkIsdebit.Visible() && fields.Value("isdebit").AsBoolean());
    // The copied code is what FillFromRow falls back on when the account can no longer be found.
    row.FieldByName("glcode")->SetAsString(account->Code);
    row.FieldByName("glname")->SetAsString(account->Name);
    // GST is added to the side that carries the amount. Debit 100 with GST 10 gives tdebit 110 and
    // tcredit 0; with both amounts 0, both totals stay 0 whatever the GST.
    row.FieldByName("tdebit")->SetAsFloat(debit + (debit > 0 ? gst : 0));
    row.FieldByName("tcredit")->SetAsFloat(credit + (credit > 0 ? gst : 0));
    row.FieldByName("farecno")->SetAsInteger(0);
    row.FieldByName("fatrnrecno")->SetAsInteger(0);
    row.FieldByName("changed")->SetAsBoolean(true);
    row.Post();
  } catch (...) {
    // Drops the half-written row so the table is back in browse state, then passes the error on to
    // cmdOKClick. The state test covers a failure that has already ended the edit.
    if (row.State() == dsEdit || row.State() == dsInsert) row.Cancel();
    throw;
  }
}

// A contra line on the default account for the running net, which it brings to 0.
void TfrmGltrand2::AppendContra(const std::string& desc) {
  // The amounts are taken from the net before the contra itself is added to it at the end.
  const TContra contra = ContraOf(runningNet_);
  TTabraQuery& row = GlLines();
  row.Append();
  row.FieldByName("gltranrecno2")->SetAsInteger(TakeNewGlLineId());
  row.FieldByName("glrecno")->SetAsInteger(DefaultGlRecord);
  row.FieldByName("glcode")->SetAsString(DefaultGlCode);
  row.FieldByName("glname")->SetAsString(DefaultGlName);
  row.FieldByName("debit")->SetAsFloat(contra.Debit);
  row.FieldByName("credit")->SetAsFloat(contra.Credit);
  for (const char* zero : {"taxrecno", "farecno", "fatrnrecno"}) row.FieldByName(zero)->SetAsInteger(0);
  for (const char* zero : {"taxdebit", "taxcredit", "tdebit", "tcredit"}) row.FieldByName(zero)->SetAsFloat(0);
  // Clearing every flag column makes the contra a Normal line; a type without a column has nothing
  // to clear.
  for (const TGstTypeRow& r : GstTypeRows()) {
    if (!r.Column.empty()) row.FieldByName(r.Column)->SetAsBoolean(false);
  }
  row.FieldByName("pvcprint")->SetAsBoolean(false);
  row.FieldByName("isdebit")->SetAsBoolean(false);
  row.FieldByName("desc")->SetAsString(desc);
  row.FieldByName("valerror")->SetAsString("");
  row.FieldByName("changed")->SetAsBoolean(true);
  row.Post();
  runningNet_ += LineNet(contra.Debit, contra.Credit, 0);
}

// Multi-Journal: closing after adding appends the contra line of the lines added, also for a net
// of 0 and also after Cancel.
void TfrmGltrand2::AfterClose() {
  TTabraQuery& row = GlLines();
  // A row left in edit or insert state is dropped first, so that neither the table nor the contra
  // below starts from an unfinished entry.
  if (row.State() == dsEdit || row.State() == dsInsert) row.Cancel();
  // The contra is appended only while the table has room for it. Its remarks are those of the last
  // line saved here, or the starting remarks if none was saved.
  if (Adding() && EntryMethod == "M" && row.RecordCount() < kMaxGlLines) {
    AppendContra(nextDesc_);
    DetailModified = true;
  }
}

}  // namespace tb::ledger
