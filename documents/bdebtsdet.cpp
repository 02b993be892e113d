/*
 * Enters, changes or displays one GST bad-debt record. ShowRecord puts a record into the controls
 * and FromFields reads it back, starting from row_. When a field is left, its exit handler first
 * refreshes the figures that depend on it, and then the field's own check runs. Values the form
 * fills by itself are written under a TLoadScope, and where the change flag was saved beforehand
 * it is put back afterwards. FirstShow has to set the mode before anything is loaded, because
 * loading, layout and saving all depend on it.
 */
#include "documents/bdebtsdet.h"

#include <algorithm>
#include <functional>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/datearith.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {
namespace {

// The captions' width in grid units: "Invoice A&mt. (inc. GST):" is the longest.
constexpr int kLabelUnits = 17;
constexpr const char* kClaimedCaption = "GST &Claimed:";
constexpr const char* kRecoveredCaption = "GST Re&covered:";

// A date of 0 stands for no date, so it is shown as a blank field rather than as a day.
void ShowDate(TDateEdit& field, TDateTime d) {
  if (d == 0)
    field.SetBlank();
  else
    field.SetDate(d);
}
// The reverse of ShowDate: a blank field gives 0, which the date rules take as "not entered" and
// leave out of their comparisons.
TDateTime DateIn(const TDateEdit& field) { return field.IsBlank() ? 0 : field.Date(); }

// An amount field left empty takes its least value.
void DefaultIfEmpty(TMoneyEdit& field, Currency value) {
  // Only an empty text is replaced. A typed 0 stays as it is and is left to the field's check, so
  // a blank invoice amount becomes 0.01 while a typed 0.00 is refused.
  if (Trim(field.Text()).empty()) field.SetValue(value);
}

}  // namespace

// Builds and wires the controls but reads no record. The mode comes from Tag, which a caller sets
// after construction, so loading waits for FirstShow.
TfrmBdebtsdet::TfrmBdebtsdet(int32_t record) : TEntryForm("frmBdebtsdet"), startRecord_(record) {
  SetDiscardQuestion(SBdebtDiscard);
  SetKeyPreview(true);
  grpData.SetCaption("");
  chkClaim.SetCaption("&Bad Debt Claim:");
  edtArpcode.SetCharCase(TEditCharCase::UpperCase);
  edtArpcode.SetMaxLength(10);
  edtInvref.SetMaxLength(15);
  edtTaxcode.SetCharCase(TEditCharCase::UpperCase);
  edtTaxcode.SetMaxLength(10);
  // These dates can be missing from a record, and a blank field also lets the checks report a
  // missing date with their own message.
  for (TDateEdit* d : {&datInvdate, &datTaxperiodpaid1, &datTaxperiodpaid2, &datRcvdate, &datTaxperiodclaim1})
    d->SetAllowBlank(true);
  // Outstanding amount and age are worked out by the form from the other fields, so the user
  // cannot type in them or tab to them.
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{&edtInvbal, &edtInvage}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  lblMaxclaim.SetCaption("Max. GST Claimable:");
  lblMaxamt.SetCaption("0.00");

  fields.Add("&Bad Debt Claim:", chkClaim).LabelUnits(kLabelUnits).CaptionAt(TCaptionPlace::Own);
  // A Checked function returns the message to show for its field, and an empty string means the
  // value is accepted. DebtorCheck also updates the name label beside the code.
  fields.Add("&Debtor (F2):", edtArpcode).LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return DebtorCheck();
  });
  fields.Add("", lblArpname).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Invoice No. (F2):", edtInvref).LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return InvoiceCheck();
  });
  fields.Add("Invoice D&ate:", datInvdate).LabelUnits(kLabelUnits).Width(TFieldWidth::Date).Checked([this] {
    return datInvdate.IsBlank() ? std::string(SLineDateBlank) : std::string();
  });
  fields.Add("Invoice A&mt. (inc. GST):", edtInvamt).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return BdebtInvamtMessage(edtInvamt.Value());
  });
  fields.Add("&GST Paid:", edtGstpaid).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return BdebtGstpaidMessage(edtGstpaid.Value(), edtInvamt.Value());
  });
  // Both ends of the period are passed, so that either end can be judged against the other. The
  // invoice date goes through InvdateIfValid, so a date already marked wrong is not compared.
  fields.Add("&Tax. Period Paid::", datTaxperiodpaid1).LabelUnits(kLabelUnits).Width(TFieldWidth::Date).Checked([this] {
    return BdebtPaid1Message(DateIn(datTaxperiodpaid1), InvdateIfValid(), DateIn(datTaxperiodpaid2));
  });
  fields.Add("To:", datTaxperiodpaid2).Follows(3).Width(TFieldWidth::Date).Checked([this] {
    return BdebtPaid2Message(DateIn(datTaxperiodpaid1), DateIn(datTaxperiodpaid2));
  });
  fields.Add("Pa&yment Received:", edtInvpaid).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return BdebtInvpaidMessage(edtInvpaid.Value(), edtInvamt.Value());
  });
  fields.Add("Date Received", datRcvdate).Follows(11).Width(TFieldWidth::Date).Checked([this] {
    return RcvdateMessage();
  });
  // The outstanding amount has no check of its own. A claim with nothing outstanding is reported
  // on the GST claimed field by GstclaimedMessage.
  fields.Add("Outstanding:", edtInvbal).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount);
  fields.Add(kClaimedCaption, edtGstclaimed).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount).Checked([this] {
    return GstclaimedMessage();
  });
  fields.Add("", lblMaxclaim).Follows().Units(16).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblMaxamt).Follows().Units(10).CaptionAt(TCaptionPlace::Own);
  fields.Add("Age (Months):", edtInvage).LabelUnits(kLabelUnits).Width(TFieldWidth::Short).Checked([this] {
    // An empty age is written back as 0 first, so the number judged is also the one on the screen.
    if (Trim(edtInvage.Text()).empty()) edtInvage.SetText("0");
    return InvageMessage();
  });
  fields.Add("Ta&x Code (F2):", edtTaxcode).LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return TaxCodeCheck();
  });
  fields.Add("", lblTaxdesc).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  // No check is needed for a blank here: leaving the field fills in ProgramDate, and FromFields
  // does the same if the field was never left.
  fields.Add("Ta&x Date:", datTaxperiodclaim1).LabelUnits(kLabelUnits).Width(TFieldWidth::Date);
  fields.Arrange();

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The navigator is shown in display mode only, where ShowRecord and ApplyLayout do all that
  // StartRecord would: its ledger refill is for editing.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    TTabraQuery* list = FindSharedQuery("qryBdebts");
    if (list == nullptr || !list->Active() || list->IsEmpty()) return;
    ShowRecord(LoadBdebtRecord(list->FieldByName("record")->AsInteger()));
    ApplyLayout();
  };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbNav, &cmdOK, &cmdCancel});

  // These run before each field's check (AddFields wraps the handlers).
  chkClaim.OnClick = [this](TUiComponent&) { chkClaimClick(); };
  edtInvref.OnExit = [this](TUiComponent&) { InvoiceExit(); };
  datInvdate.OnExit = [this](TUiComponent&) { InvdateExit(); };
  datTaxperiodclaim1.OnExit = [this](TUiComponent&) {
    if (datTaxperiodclaim1.IsBlank()) datTaxperiodclaim1.SetDate(ProgramDate);
  };
  // Raw currency units are ten-thousandths, so 100 of them make 0.01. That is the least value the
  // checks accept for the invoice amount, the GST paid and the GST claimed.
  const Currency cent = Currency::FromRaw(100);
  edtInvamt.OnExit = [this, cent](TUiComponent&) {
    DefaultIfEmpty(edtInvamt, cent);
    AmountExit();
  };
  edtGstpaid.OnExit = [this, cent](TUiComponent&) {
    DefaultIfEmpty(edtGstpaid, cent);
    AmountExit();
  };
  // Unlike the other amounts, a payment may be nothing at all, so an empty field becomes zero and
  // not a cent.
  edtInvpaid.OnExit = [this](TUiComponent&) {
    DefaultIfEmpty(edtInvpaid, Currency{});
    AmountExit();
  };
  edtGstclaimed.OnExit = [this, cent](TUiComponent&) {
    DefaultIfEmpty(edtGstclaimed, cent);
    AmountExit();
  };
  // An old message is taken off on entering the field; TaxCodeCheck judges the code afresh when it
  // is left.
  edtTaxcode.OnEnter = [this](TUiComponent&) { MarkField(edtTaxcode, ""); };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Setting the key to 0 marks it as handled, so F2 gets no further processing after the lookup.
    key = 0;
    Lookup(edtArpcode, lookup::Debtors);
  };
  edtTaxcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    Lookup(edtTaxcode, lookup::TaxCodes);
  };
  edtInvref.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    const std::optional<TBdebtDebtor> debtor = FindBdebtDebtor(edtArpcode.Text());
    // The debtor's record number must be in the settings before the invoice lookup opens. An
    // unknown or empty debtor code gives 0.
    SettingsBlock[slot::CurrentPartyRecord] = Variant(debtor ? debtor->Record : 0);
    Lookup(edtInvref, lookup::BadDebtInvoices);
  };
  SetSaveButton(cmdOK);
  // Must stay after the OnExit assignments above. It wraps the handlers it finds, so a handler
  // assigned later would overwrite the wrapper and the field's check with it.
  AddFields(fields);
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// dtsList_ is declared after dbNav and so is destroyed before it. Detaching here keeps the
// navigator from pointing at a data source that is gone, even if the close handler did not run.
TfrmBdebtsdet::~TfrmBdebtsdet() { dbNav.SetDataSource(nullptr); }

// The order matters: the mode decides which branch runs, and prefer_ must be read before
// NewBdebtRecord uses its GST fraction. InvdateExit later takes the return length from prefer_ as
// well.
void TfrmBdebtsdet::FirstShow() {
  ModeFromTag({.Add = code::BadDebtRecordsAdd, .Change = code::BadDebtRecordsChange,
               .Display = code::BadDebtRecordsDisplay});
  prefer_ = ReadBdebtPrefer();
  TTabraQuery* list = FindSharedQuery("qryBdebts");
  if (Adding()) {
    StartRecord(NewBdebtRecord(ProgramDate, prefer_.GstFraction));
  } else {
    int32_t record = startRecord_;
    // With no record number given, the row the browse stands on is used, provided its list is open
    // and not empty.
    if (record == 0 && list != nullptr && list->Active() && !list->IsEmpty())
      record = list->FieldByName("record")->AsInteger();
    KeepStoredRecord(record);
    StartRecord(LoadBdebtRecord(record));
  }
  if (Displaying())
    ShowDisplayNavigator(dbNav, dtsList_, list != nullptr && list->Active() ? list : nullptr, cmdOK, cmdCancel,
                         {&grpData});
  SetEntryCaption(SBdebtTitle);
  // Filling the fields is not a change by the user, so the flag is cleared once the record is in
  // place.
  SetFieldsChanged(false);
  // In display mode the entry fields are not for use, so the focus goes to the Cancel button.
  if (Displaying())
    cmdCancel.SetFocus();
  else
    chkClaim.SetFocus();
}

void TfrmBdebtsdet::ShowRecord(const TBdebtRecord& r) {
  TLoadScope loading(*this);
  // row_ keeps the record as loaded. FromFields builds on it, and InvoiceExit compares the invoice
  // and debtor with it.
  row_ = r;
  // Setting the check box can raise its click event. While showing_ is set chkClaimClick returns
  // at once; otherwise ApplyLayout would work on the new record's claim flag and the previous
  // record's amounts.
  showing_ = true;
  chkClaim.SetChecked(r.Claim);
  showing_ = false;
  edtArpcode.SetText(r.Arpcode);
  lblArpname.SetCaption(r.Arpname);
  edtInvref.SetText(r.Invref);
  ShowDate(datInvdate, r.Invdate);
  edtInvamt.SetValue(r.Invamt);
  edtGstpaid.SetValue(r.Gstpaid);
  ShowDate(datTaxperiodpaid1, r.Taxperiodpaid1);
  ShowDate(datTaxperiodpaid2, r.Taxperiodpaid2);
  edtInvpaid.SetValue(r.Invpaid);
  ShowDate(datRcvdate, r.Rcvdate);
  edtInvbal.SetValue(r.Invbal);
  edtGstclaimed.SetValue(r.Gstclaimed);
  edtInvage.SetText(std::to_string(r.Invage));
  edtTaxcode.SetText(r.Taxcode);
  lblTaxdesc.SetCaption(r.Taxdesc);
  ShowDate(datTaxperiodclaim1, r.Taxperiodclaim1);
  // Comes last because the maximum is worked out from the amount fields, not from r.
  ShowMaximum();
}

// A record shown to be worked on: laid out, and while it is added or changed its figures taken
// from the ledger as it stands now.
// The record as stored, kept before the form reads it: another workstation's change of it since
// refuses this form's save.
void TfrmBdebtsdet::KeepStoredRecord(int32_t record) {
  // What was kept for an earlier record is dropped first. Only change mode keeps a stored row,
  // since adding has none and displaying does not save.
  LoadedRows().Clear();
  if (EntryMode() == TEntryMode::Change) LoadedRows().KeepStored("bdebts", "record", record);
}

void TfrmBdebtsdet::ShowStoredAgain() {
  // The number is copied and captured by value because StartRecord replaces row_ while the
  // callback runs. The stored row is kept anew before loading, so the next save is compared with
  // what the user now sees.
  const int32_t record = row_.Record;
  LoadStoredAgain(*this, "bdebts", record, [this, record] {
    KeepStoredRecord(record);
    StartRecord(LoadBdebtRecord(record));
  });
}

void TfrmBdebtsdet::StartRecord(const TBdebtRecord& r) {
  ShowRecord(r);
  ApplyLayout();
  // Display stops here, so the figures appear as saved. In the other modes InvoiceExit refills
  // them as if the number had just been left, and InvoiceCheck then marks a bad number at once.
  if (!Editing()) return;
  InvoiceExit();
  MarkField(edtInvref, InvoiceCheck());
}

TBdebtRecord TfrmBdebtsdet::FromFields() const {
  // Starting from row_ carries the record number along, which no control holds. SaveBdebtRecord
  // needs it to update the right row.
  TBdebtRecord r = row_;
  r.Claim = chkClaim.Checked();
  r.Arpcode = Trim(edtArpcode.Text());
  r.Arpname = lblArpname.Caption();
  r.Invref = Trim(edtInvref.Text());
  r.Invdate = DateIn(datInvdate);
  r.Invamt = edtInvamt.Value();
  r.Gstpaid = edtGstpaid.Value();
  r.Taxperiodpaid1 = DateIn(datTaxperiodpaid1);
  r.Taxperiodpaid2 = DateIn(datTaxperiodpaid2);
  r.Invpaid = edtInvpaid.Value();
  r.Rcvdate = DateIn(datRcvdate);
  r.Invbal = edtInvbal.Value();
  r.Gstclaimed = edtGstclaimed.Value();
  r.Invage = SafeStrToInt(edtInvage.Text());
  r.Taxcode = Trim(edtTaxcode.Text());
  r.Taxdesc = lblTaxdesc.Caption();
  // SaveBdebtRecord writes this date without the null handling that other dates get, so a blank
  // must be replaced before it reaches the save.
  r.Taxperiodclaim1 = DateIn(datTaxperiodclaim1) == 0 ? ProgramDate : DateIn(datTaxperiodclaim1);
  return r;
}

// Works from the fields and not from row_, so the result follows amounts that have been typed but
// not saved.
Currency TfrmBdebtsdet::MaxClaimable() const {
  return MaxGstClaimable(edtGstpaid.Value(), edtInvamt.Value(), edtInvpaid.Value());
}

void TfrmBdebtsdet::ShowMaximum() {
  lblMaxamt.SetCaption(FormatFloat("#,##0.00", MaxClaimable().ToExtended(), DefaultFormatSettings()));
}

// Fills the fields the form keeps in step by itself: the user's change flag stays as it was.
void TfrmBdebtsdet::ApplyLayout() {
  // A claim uses the outstanding amount and the age, a recovery uses the receipt date; the side
  // not in use is disabled. The maximum applies to a claim only.
  const bool claim = chkClaim.Checked();
  edtInvbal.SetEnabled(claim);
  edtInvage.SetEnabled(claim);
  datRcvdate.SetEnabled(!claim);
  lblMaxclaim.SetVisible(claim && !Displaying());
  lblMaxamt.SetVisible(claim && !Displaying());
  // One amount field serves both kinds of record, so only its caption changes.
  if (const TFieldRow* row = fields.RowOf(edtGstclaimed); row != nullptr && row->Label != nullptr)
    row->Label->SetCaption(claim ? kClaimedCaption : kRecoveredCaption);
  // In display mode nothing is recalculated, so the stored figures stay on the screen.
  if (!Editing()) return;
  // The rules work on a whole record, but only the three fields they can change are written back.
  // Turning a claim with 530.00 outstanding and an age of 3 into a recovery sets both to 0, and
  // fills an empty receipt date if something was paid.
  TBdebtRecord r = FromFields();
  ApplyClaimOrRecovery(r, ProgramDate);
  const bool changed = FieldsChanged();
  {
    TLoadScope loading(*this);
    ShowDate(datRcvdate, r.Rcvdate);
    edtInvbal.SetValue(r.Invbal);
    edtInvage.SetText(std::to_string(r.Invage));
  }
  SetFieldsChanged(changed);
  RecheckMarked();
  ShowMaximum();
}

// A claim has no receipt date (its field is disabled): only a recovery's is judged.
std::string TfrmBdebtsdet::RcvdateMessage() const {
  if (chkClaim.Checked()) return {};
  return BdebtRcvdateMessage(DateIn(datRcvdate), edtInvpaid.Value(), InvdateIfValid());
}
// The outstanding amount and the maximum count only for a claim; for a recovery the rule looks no
// further than the GST paid.
std::string TfrmBdebtsdet::GstclaimedMessage() const {
  return BdebtGstclaimedMessage(chkClaim.Checked(), edtGstclaimed.Value(), edtInvamt.Value(), edtGstpaid.Value(),
                                edtInvpaid.Value(), edtInvbal.Value());
}
// The age is measured up to Date() and not ProgramDate, the same day InvoiceExit passes on for the
// age taken from the ledger.
std::string TfrmBdebtsdet::InvageMessage() const {
  return BdebtInvageMessage(SafeStrToInt(edtInvage.Text()), InvdateIfValid(), Date());
}

// The fields the form filled by itself are judged again when they were marked: a mark the user
// cannot clear by editing them never stays.
void TfrmBdebtsdet::RecheckMarked() {
  // Only fields that already carry a mark are judged, so no message appears on a field the user
  // has not reached yet.
  if (IsMarked(datRcvdate)) MarkField(datRcvdate, RcvdateMessage());
  if (IsMarked(edtGstclaimed)) MarkField(edtGstclaimed, GstclaimedMessage());
  if (IsMarked(edtInvage)) MarkField(edtInvage, InvageMessage());
}

void TfrmBdebtsdet::chkClaimClick() {
  if (showing_) return;
  // The click is the user's own change. ApplyLayout hands the flag back as it found it, so it
  // remains set.
  if (!Displaying()) SetFieldsChanged(true);
  ApplyLayout();
}

// A marked invoice date counts as 0, which the rules treat as unknown. One wrong date therefore
// does not cause further messages on the fields compared with it.
TDateTime TfrmBdebtsdet::InvdateIfValid() const { return IsMarked(datInvdate) ? 0 : DateIn(datInvdate); }

// Looks the code up on each call and sets the name label as a side effect. A blank or unknown code
// clears the name, so FromFields cannot pick up another debtor's name.
std::string TfrmBdebtsdet::DebtorCheck() {
  if (Trim(edtArpcode.Text()).empty()) {
    lblArpname.SetCaption("");
    return SDocFieldBlank;
  }
  const std::optional<TBdebtDebtor> debtor = FindBdebtDebtor(edtArpcode.Text());
  lblArpname.SetCaption(debtor ? debtor->Name : std::string());
  return debtor ? std::string() : std::string(SDocCodeInvalid);
}

std::string TfrmBdebtsdet::TaxCodeCheck() {
  // The description is shown even when a known code is refused as not selectable, so the user can
  // see which code was meant.
  const TBdebtTaxCode tax = CheckBdebtTaxCode(edtTaxcode.Text());
  lblTaxdesc.SetCaption(tax.Desc);
  return tax.Message;
}

// Tests for a blank first, then for a duplicate, then for what the ledger holds. A number that is
// not in the ledger gives no message, so an invoice can be entered by hand. An unknown debtor is
// searched for as record 0.
std::string TfrmBdebtsdet::InvoiceCheck() {
  const std::string invref = Trim(edtInvref.Text());
  if (invref.empty()) return SDocFieldBlank;
  const std::optional<TBdebtDebtor> debtor = FindBdebtDebtor(edtArpcode.Text());
  const int32_t party = debtor ? debtor->Record : 0;
  if (std::string m = BdebtDuplicateMessage(party, invref, row_.Record, Adding()); !m.empty()) return m;
  return ReadBdebtLedger(party, invref, ProgramDate).Message;
}

// The invoice number left: a number of this debtor's ledger gives the record its figures.
void TfrmBdebtsdet::InvoiceExit() {
  if (!Editing()) return;
  const std::string invref = Trim(edtInvref.Text());
  const std::optional<TBdebtDebtor> debtor = FindBdebtDebtor(edtArpcode.Text());
  // A duplicate gets no figures either; InvoiceCheck reports it right afterwards.
  if (invref.empty() || !debtor || !BdebtDuplicateMessage(debtor->Record, invref, row_.Record, Adding()).empty())
    return;
  const TBdebtLedger ledger = ReadBdebtLedger(debtor->Record, invref, ProgramDate);
  // A number missing from the ledger leaves the typed figures alone.
  if (!ledger.Sums.Found) return;
  // Built from the fields so that the current claim box decides whether FillBdebtFromLedger sets
  // the balance and age or the receipt date.
  TBdebtRecord r = FromFields();
  FillBdebtFromLedger(r, ledger, ProgramDate, Date());
  // A saved record keeps the GST claimed for it while it names the same invoice of the same
  // debtor: the ledger refreshes the figures, not what was claimed.
  if (!Adding() && CompareText(invref, Trim(row_.Invref)) == 0 && CompareText(Trim(edtArpcode.Text()), Trim(row_.Arpcode)) == 0)
    r.Gstclaimed = edtGstclaimed.Value();
  const bool changed = FieldsChanged();
  {
    TLoadScope loading(*this);
    ShowDate(datInvdate, r.Invdate);
    edtInvamt.SetValue(r.Invamt);
    edtGstpaid.SetValue(r.Gstpaid);
    edtGstclaimed.SetValue(r.Gstclaimed);
    edtInvpaid.SetValue(r.Invpaid);
    edtInvbal.SetValue(r.Invbal);
    edtInvage.SetText(std::to_string(r.Invage));
    ShowDate(datRcvdate, r.Rcvdate);
  }
  SetFieldsChanged(changed);
  RecheckMarked();
  ShowMaximum();
}

void TfrmBdebtsdet::InvdateExit() {
  if (datInvdate.IsBlank() || !chkClaim.Checked() || !Editing()) return;
  const TDateTime invdate = datInvdate.Date();
  // The tax periods are proposed for a new record only. In change mode the stored periods stand,
  // and just the age follows the new date.
  if (Adding()) {
    const TBdebtPeriod period = BdebtPeriodAfter(invdate, prefer_.RetnMonths);
    datTaxperiodpaid1.SetDate(period.First);
    datTaxperiodclaim1.SetDate(period.First);
    datTaxperiodpaid2.SetDate(period.Last);
  }
  // The lower bound of 0 covers an invoice date that lies in the future.
  edtInvage.SetText(std::to_string(std::max(0, MonthsSince(invdate))));
  MarkField(edtInvage, InvageMessage());
}

void TfrmBdebtsdet::AmountExit() {
  // For a claim the balance follows the amounts, so 1060.00 less 530.00 paid leaves 530.00. A
  // recovery keeps the zero that ApplyLayout gave it.
  if (chkClaim.Checked() && Editing()) edtInvbal.SetValue(edtInvamt.Value() - edtInvpaid.Value());
  ShowMaximum();
  // The limit on the GST claimed depends on the other amounts, so a mark set earlier may no longer
  // be right.
  RecheckMarked();
}

void TfrmBdebtsdet::Lookup(TEdit& field, int32_t kind) {
  // A lookup that returns nothing, or an empty code, leaves the field as the user had it.
  if (std::optional<std::string> code = PickCode(kind, field.Text()); code && !code->empty()) field.SetText(*code);
}

void TfrmBdebtsdet::cmdOKClick() {
  // Save does nothing in display mode, and no record is built until every field passes its check.
  if (Displaying() || !CheckAllFields()) return;
  SettingsBlock[slot::DataChanged] = Variant(true);
  const TBdebtRecord r = FromFields();
  const std::string module = Caption();
  int32_t saved = 0;
  // The record was read from the fields beforehand, and its number comes back through saved. On
  // failure the form stays open with the entries as typed.
  if (!SaveInTransaction(BdebtSaveTables(), [&] { saved = SaveBdebtRecord(r, Adding(), module); }, SRecordNotSaved,
                         this)) {
    chkClaim.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  // Cleared before Close, so that saved work does not count as unsaved changes.
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  CountAddedEntry();
  // Add mode stays open for the next record. The flag is cleared again after the fill, as in
  // FirstShow.
  StartRecord(NewBdebtRecord(ProgramDate, prefer_.GstFraction));
  SetEntryCaption(SBdebtTitle);
  SetFieldsChanged(false);
  chkClaim.SetFocus();
}

}  // namespace tb::documents
