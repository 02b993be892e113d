/*
 * Edits one opening item in plain controls and copies it to the shared working set on OK; the
 * ledger tables are not written here. FirstShow takes the side and the mode from Tag, then loads
 * either a fresh item or the set's current row. party_ and partyName_ hold the party last loaded
 * or found by CheckParty, and SaveItem stores them, so the checks must pass before a save. After a
 * change the dialog closes; after an addition it stays and starts the next item.
 */
#include "documents/arpobdet.h"

#include <map>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// The captions' width in grid units: "Amount (inc. GST):" is the longest.
constexpr int kLabelUnits = 14;

// Has no thousands separators, unlike the browse: 1234.5 becomes 1234.50, which is easier to type
// over.
std::string EditAmount(Currency amount) { return FormatFloat("0.00", amount.ToExtended(), DefaultFormatSettings()); }

}  // namespace

TfrmArpobdet::TfrmArpobdet() : TEntryForm("frmArpobdet") {
  grpItem.SetCaption("Opening Balance");
  edtArpcode.SetCharCase(TEditCharCase::UpperCase);
  edtArpcode.SetMaxLength(10);
  edtInvref.SetMaxLength(20);
  edtCkoref.SetMaxLength(20);
  edtRef.SetMaxLength(20);
  // A blank date is allowed because SaveItem puts the program's date in its place.
  datTrandate.SetAllowBlank(true);
  lblCreditnote.SetCaption("(Credit amounts should be negative)");
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();

  // Rows given a column name are loaded and read back together through fields. The amounts are
  // added without one, so the load methods and SaveItem carry them across by hand.
  fields.Add("&Code (F2):", edtArpcode, "arpcode").LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return CheckParty();
  });
  fields.Add("", lblArpname).Follows().Units(30).CaptionAt(TCaptionPlace::Own);
  fields.Add("&Invoice No.:", edtInvref, "invref").LabelUnits(kLabelUnits).Width(TFieldWidth::Code).Checked([this] {
    return ItemInvoiceMessage(edtInvref.Text());
  });
  fields.Add("&Date:", datTrandate, "trandate").LabelUnits(kLabelUnits).Width(TFieldWidth::Date);
  fields.Add("C&hq./Rct. Ref.:", edtCkoref, "ckoref").LabelUnits(kLabelUnits).Width(TFieldWidth::Code);
  fields.Add("&Other Ref.:", edtRef, "ref").LabelUnits(kLabelUnits).Width(TFieldWidth::Code);
  fields.Add(gst ? "&Amount (inc. GST):" : "&Amount:", edtDebit)
      .LabelUnits(kLabelUnits)
      .Width(TFieldWidth::Amount)
      .Checked([this] {
    return ItemAmountMessage(edtDebit.Text());
  });
  fields.Add("", lblCreditnote).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("&GST Amount:", edtTaxdebit).LabelUnits(kLabelUnits).Width(TFieldWidth::Amount);
  fields.Arrange();
  // Without GST the amount is hidden but still loaded and written back with the item.
  if (!gst) {
    edtTaxdebit.SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(edtTaxdebit); row != nullptr && row->Label != nullptr)
      row->Label->SetVisible(false);
  }

  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // The fields are not bound to the set, so after the navigator moves the cursor the new row has
  // to be copied into them.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadCurrent(); };
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpItem}, {&dbNav, &cmdOK, &cmdCancel});

  // The look-up of an unknown code runs before the code's check (AddFields wraps these handlers).
  edtArpcode.OnExit = [this](TUiComponent&) { PartyExit(); };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2) {
      key = 0;
      Lookup();
    }
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  AddCloseHandler([this] { dbNav.SetDataSource(nullptr); });
}

// Covers a dialog destroyed without its close handler having run.
TfrmArpobdet::~TfrmArpobdet() { dbNav.SetDataSource(nullptr); }

// Unlike the browse, this never opens the set: an item saved into a set that nobody holds would be
// lost, so a closed set is an error.
void TfrmArpobdet::FirstShow() {
  side_ = &ArpobSideOf(Tag());
  ModeFromTag({.Add = side_->Add, .Change = side_->Change, .Display = side_->Display});
  items_ = FindSharedQuery(side_->WorkingSet);
  if (items_ == nullptr || !items_->Active()) throw std::logic_error("The opening items are not open");
  if (Adding()) {
    // A new item starts with the first party the table yields. With no parties at all the code is
    // empty and the party record 0, and the check below then marks the code.
    auto q = NewQuery();
    SetQuerySql(*q, std::string("select record, arpcode, arpname from ") + side_->PartyTable + " top 1");
    q->Open();
    if (q->Eof())
      LoadNew(0, "", "", ProgramDate);
    else
      LoadNew(q->FieldByName("record")->AsInteger(), Trim(q->FieldByName("arpcode")->AsString()),
              Trim(q->FieldByName("arpname")->AsString()), ProgramDate);
    q->Close();
  } else {
    LoadCurrent();
  }
  SetEntryCaption(ArpobdetTitle(*side_));
  // Returns before the checks, since an item that is just shown needs no marks and no focus in a
  // field.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsItems_, items_, cmdOK, cmdCancel, {&grpItem});
    return;
  }
  // Run at once, so marks and the save button fit the loaded values before any field has been
  // left.
  CheckAllFields();
  edtArpcode.SetFocus();
  if (Adding()) edtInvref.SelectAll();
}

// The caller has already found the party, so no query is made here. The loading scope covers all
// the assignments, so they do not count as the user's changes. The amount starts at 1.00 for a
// debtor and -1.00 for a creditor, as zero would be refused.
void TfrmArpobdet::LoadNew(int32_t party, const std::string& code, const std::string& name, TDateTime date) {
  TLoadScope loading(*this);
  party_ = party;
  partyName_ = name;
  // The references start empty.
  fields.Load(std::map<std::string, Variant>{{"arpcode", Variant(code)},
                                             {"invref", Variant(std::string(SArpobNewInvoice))},
                                             {"trandate", Variant::FromDate(date)}});
  lblArpname.SetCaption(name);
  edtDebit.SetText(EditAmount(NewItemAmount(*side_)));
  edtTaxdebit.SetText("0.00");
}

void TfrmArpobdet::LoadCurrent() {
  // An empty set leaves the fields as they are.
  if (items_ == nullptr || items_->IsEmpty()) return;
  TLoadScope loading(*this);
  party_ = items_->FieldByName("arprecno")->AsInteger();
  partyName_ = Trim(items_->FieldByName("arpname")->AsString());
  fields.Load([this](const std::string& column) { return items_->FieldByName(column)->AsVariant(); });
  lblArpname.SetCaption(partyName_);
  edtDebit.SetText(EditAmount(items_->FieldByName("debit")->AsCurrency()));
  edtTaxdebit.SetText(EditAmount(items_->FieldByName("taxdebit")->AsCurrency()));
}

// Returns an empty string for a known code, otherwise the message, which also replaces the name in
// the label. party_ and partyName_ change when the code is found; after a failed check they still
// hold the previous party, so nothing may be saved then. The code goes in as a bound value, so
// quotes in it cannot break the statement.
std::string TfrmArpobdet::CheckParty() {
  const std::string code = Trim(edtArpcode.Text());
  bool found = false;
  if (!code.empty()) {
    auto q = NewQuery();
    SetQuerySql(*q,
                std::string("select record, arpcode, arpname from ") + side_->PartyTable +
                    " where arpcode=:cArpcode ",
                {{"cArpcode", Variant(code)}});
    q->Open();
    if (!q->Eof()) {
      found = true;
      party_ = q->FieldByName("record")->AsInteger();
      partyName_ = Trim(q->FieldByName("arpname")->AsString());
    }
    q->Close();
  }
  const std::string message = ItemPartyMessage(code, found);
  lblArpname.SetCaption(found ? partyName_ : message);
  return message;
}

// An empty code opens no look-up and is left to the row's own check. ZZ9, if not in the party
// table, opens the look-up with that code.
void TfrmArpobdet::PartyExit() {
  const std::string code = Trim(edtArpcode.Text());
  if (code.empty() || CheckParty().empty()) return;
  Lookup();
}

// Cancelling, or choosing nothing, keeps the typed code. The check runs again in either case,
// because it is what brings party_, the name and the mark in line with the text.
void TfrmArpobdet::Lookup() {
  if (const auto chosen = PickCode(side_->Lookup, Trim(edtArpcode.Text())); chosen && !chosen->empty())
    edtArpcode.SetText(*chosen);
  MarkField(edtArpcode, CheckParty());
}

void TfrmArpobdet::cmdOKClick() {
  // All fields are checked again, since OK can be reached by its key while the last field edited
  // has not been left.
  if (Displaying() || !CheckAllFields()) return;
  SaveItem();
}

void TfrmArpobdet::SaveItem() {
  // Settled before the save because the next item takes the same date; a blank one therefore
  // carries on as the program's date.
  const TDateTime date = datTrandate.IsBlank() ? ProgramDate : datTrandate.Date();
  const bool saved = SaveInTransaction(
      {side_->Debtors ? "arledger" : "apledger"},
      [&] {
        if (Adding())
          items_->Append();
        else
          items_->Edit();
        // The code and references as the rows give them, trimmed; a blank date is the program's.
        for (const auto& [column, value] : fields.Values())
          if (value.VarType() == varString) items_->FieldByName(column)->SetAsString(Trim(value.AsString()));
        // The loop above copies text values alone, so the date is set here with its fallback
        // applied.
        items_->FieldByName("trandate")->SetAsDateTime(date);
        // The party comes from the last successful check, so the record and the name belong to the
        // same row of the party table.
        items_->FieldByName("arprecno")->SetAsInteger(party_);
        items_->FieldByName("arpname")->SetAsString(partyName_);
        items_->FieldByName("debit")->SetAsCurrency(ItemAmountOf(edtDebit.Text()));
        items_->FieldByName("taxdebit")->SetAsCurrency(ItemAmountOf(edtTaxdebit.Text()));
        items_->FieldByName("lNew")->SetAsBoolean(true);
        items_->Post();
      },
      SArpobNotSaved, this);
  if (!saved) {
    // A failure between Append or Edit and Post leaves the row half edited. Cancel drops it, while
    // the typed values stay in the dialog for another try.
    if (items_->State() != TDataSetState::dsBrowse) items_->Cancel();
    edtArpcode.SetFocus();
    return;
  }
  // Set after a successful save, so a failed one does not report a change to the opener.
  DetailModified = true;
  LineModified = true;
  // Must precede Close, or the saved values would still count as changes to be discarded.
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  StartNextEntry(
      [&] {
        // Party and date carry over, while the number, references and amounts go back to their
        // defaults, ready for a run of items of one party.
        LoadNew(party_, Trim(edtArpcode.Text()), partyName_, date);
        MarkField(edtInvref, ItemInvoiceMessage(edtInvref.Text()));
      },
      edtArpcode);
  // Renews the count in the caption, for example from 1 to 2 after the first item.
  SetEntryCaption(ArpobdetTitle(*side_));
  edtInvref.SelectAll();
}

}  // namespace tb::documents
