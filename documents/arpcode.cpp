/*
 * Edits one debtor or creditor on a tabbed form; the tag given to the constructor fixes the side,
 * which decides the rows, pages and lists used. FirstShow sets the mode, opens the shared lists
 * and loads the current row of the party list, or a set of defaults, into row_ and the controls.
 * Shipping addresses are held in ships_ and mirrored into a grid. Saving builds a party from the
 * controls plus row_ and writes it, its log entry and a debtor's addresses in one transaction.
 * CloseLists undoes the bindings and closes the lists opened here.
 */
#include "documents/arpcode.h"

#include <algorithm>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/memotyping.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "documents/arpcoderules.h"
#include "documents/shipdet.h"
#include "documents/srchmsic.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::documents {

namespace {

// Any code that is not one of the three creditor codes makes a debtor form, so a new creditor code
// has to be added here.
bool IsCreditorCode(int32_t tag) {
  return tag == code::CreditorsAdd || tag == code::CreditorsChange || tag == code::CreditorsDisplay;
}

// The record of the row of a shared list whose `column` is `value` (0 when none).
int32_t RecordOf(const std::string& queryName, const std::string& column, const std::string& value) {
  TTabraQuery* q = FindSharedQuery(queryName);
  if (q == nullptr || !q->Active()) return 0;
  // The walk moves the shared list's own cursor and leaves it on the match, or past the last row
  // when there is none. Stored values are trimmed before comparing, the wanted value is not, and
  // case counts.
  for (q->First(); !q->Eof(); q->Next())
    if (Trim(q->FieldByName(column)->AsString()) == value) return q->FieldByName("record")->AsInteger();
  return 0;
}

int32_t FirstRecord(const std::string& queryName) {
  TTabraQuery* q = FindSharedQuery(queryName);
  if (q == nullptr || !q->Active() || q->IsEmpty()) return 0;
  q->First();
  return q->FieldByName("record")->AsInteger();
}

}  // namespace

TfrmArpcode::TfrmArpcode(int32_t tag)
    : TEntryForm("frmArpcode"), side_(IsCreditorCode(tag) ? TPartySide::Creditor : TPartySide::Debtor), tag_(tag) {
  SetTag(tag);
  SetDiscardQuestion(SPartyDiscard);
  // A new party starts with its blank address, telephone, contact and e-mail marked: what was
  // typed before the user reached them is not lost without the question.
  SetOnlyMetMarksSkipDiscard(true);
  SetKeyPreview(true);
  SetEnterAsTab(true);  // Enter moves to the next control (the remarks memo, while changed, keeps it)
  tabDetails.SetCaption("&Details");
  tabEinvoice.SetCaption("&E-Invoicing");
  tabControl.SetCaption("C&ontrol");
  tabShipping.SetCaption("&Shipping");
  tabRemarks.SetCaption("&Remarks");
  grpEinvoice.SetCaption("");
  grpEmail.SetCaption("E-mail");
  cmdMsic.SetCaption("...");
  for (TEdit* e : {&edtArpcode, &edtArpbrnno, &edtArpgstno, &edtArpsbappno, &edtArptin, &edtArpicno,
                   &edtArppassportno, &edtArpexsstno})
    e->SetCharCase(TEditCharCase::UpperCase);
  for (auto [e, n] : {std::pair{&edtArpcode, 10}, {&edtArpname, 50}, {&edtArpbrnno, 16}, {&edtArpgstno, 16},
                      {&edtArpsbappno, 15}, {&edtArpadd1, 50}, {&edtArpadd2, 50}, {&edtArpadd3, 50},
                      {&edtArppostcode, 5}, {&edtArptel1, 20}, {&edtArptel2, 20}, {&edtArpfax, 20},
                      {&edtArpcp, 50}, {&edtArphp, 20}, {&edtArpemail, 50}, {&edtArpwebsite, 50},
                      {&edtArptin, 20}, {&edtArpicno, 20}, {&edtArppassportno, 20}, {&edtArpexsstno, 20}})
    e->SetMaxLength(n);
  for (TEdit* e : {&edtNameE, &edtNameC, &edtNameS, &edtNameR}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
  }
  spnArppriceno.SetRange(0, 5);
  memArpremarks.SetReadOnly(true);
  memArpremarks.SetColor(clInfoBk);
  lblRemarksHint.SetCaption("Press Tab to exit the field");
  lblRemarksHint.SetVisible(false);
  lblShipNote.SetCaption(SShippingDisabled);
  lblShipNote.SetVisible(false);
  cmdShipAdd.SetCaption("&Add");
  cmdShipChange.SetCaption("C&hange");
  cmdShipDisplay.SetCaption("Dis&play");
  cmdShipDelete.SetCaption("De&lete");
  cmdRemarks.SetCaption("C&hange");
  cmdNext.SetCaption("&Next");
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbnArpcode.SetVisibleButtons(kNavigateMoveButtons);

  DeclareRows();
  LayOutForSide();
  SetSaveButton(cmdOK);
  AddFields(fields);
  for (TControl* c : {&chkArpstmt, &chkArpreminder, &chkArpinvoice, &chkArpodinv, &chkArpocinv, &chkArpeinv})
    WatchField(*c);

  edtArpcode.OnExit = [this](TUiComponent&) { CodeLeft(); };
  chkArpeinv.OnClick = [this](TUiComponent&) { EinvoiceClicked(); };
  chkArpinvoice.OnClick = [this](TUiComponent&) { InvoicingClicked(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdNext.OnClick = [this](TUiComponent&) { cmdNextClick(); };
  cmdMsic.OnClick = [this](TUiComponent&) { cmdMsicClick(); };
  cmdRemarks.OnClick = [this](TUiComponent&) { cmdRemarksClick(); };
  memArpremarks.OnDblClick = [this](TUiComponent&) {
    if (!Displaying()) cmdRemarksClick();
  };
  // Undoes the four settings cmdRemarksClick makes, so the memo is editable just while it has the
  // focus and Enter moves between controls again afterwards.
  memArpremarks.OnExit = [this](TUiComponent&) {
    memArpremarks.SetReadOnly(true);
    memArpremarks.SetColor(clInfoBk);
    lblRemarksHint.SetVisible(false);
    SetEnterAsTab(true);
  };
  cmdShipAdd.OnClick = [this](TUiComponent&) { ShipCommand(TEntryMode::Add); };
  cmdShipChange.OnClick = [this](TUiComponent&) { ShipCommand(TEntryMode::Change); };
  cmdShipDisplay.OnClick = [this](TUiComponent&) { ShipCommand(TEntryMode::Display); };
  cmdShipDelete.OnClick = [this](TUiComponent&) { cmdShipDeleteClick(); };
  // With a pitch of 300, a gap of 20, a code width of 80 and a unit of 8, the name column gets 600
  // - 20 - 80 - 24 = 476.
  grdShip.SetColumns({{.FieldName = "shipcode", .Caption = "Code", .Width = fields.Grid().CodeWidth},
                      {.FieldName = "shipdesc", .Caption = "Name",
                       // the rest of the grid's two columns, less its frame and scroll bar
                       .Width = 2 * fields.Grid().ColumnPitch() - fields.Grid().ColumnGap - fields.Grid().CodeWidth -
                                3 * fields.Grid().Unit}});
  grdShip.OnFocusedRowChanged = [this](TUiComponent&) { ShipRowChanged(); };
  grdShip.OnDblClick = [this](TUiComponent&) { ShipCommand(Displaying() ? TEntryMode::Display : TEntryMode::Change); };
  grdShip.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN) {
      ShipCommand(Displaying() ? TEntryMode::Display : TEntryMode::Change);
      key = 0;
    } else if (key == VK_DELETE && !Displaying()) {
      cmdShipDeleteClick();
      key = 0;
    }
  };
  pgcArpcode.OnChange = [this](TUiComponent&) {
    for (TTabSheet* page : pgcArpcode.Pages()) page->SetHighlighted(page == pgcArpcode.ActivePage());
    ShowNameOnTabs();  // the name as typed so far
  };
  dbnArpcode.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    LoadFromQuery();
    SetTabsForCode();
  };
  AddCloseHandler([this] { CloseLists(); });
}

// Withdraws the published address list only if it is still this form's, since another list may
// have been published meanwhile. CloseLists does the same at closing; a second pass changes
// nothing.
TfrmArpcode::~TfrmArpcode() {
  if (OpenShipList() == &ships_) SetOpenShipList(nullptr);
  grdShip.SetDataSource(nullptr);
}

// r is the grid row on the Details page, and r++ on the last field of a row moves to the next. The
// address starts at row 1 without GST, at row 3 for a debtor with GST and at row 4 for a creditor
// with GST, whose approval date takes a row of its own. LayOutForSide hides the controls that get
// no row here.
void TfrmArpcode::DeclareRows() {
  const bool debtor = side_ == TPartySide::Debtor;
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  const bool creditorGst = gst && !debtor;
  int r = 0;
  const auto code = [](TEdit& e) { return [&e] { return BlankMessage(e.Text()); }; };
  fields.Add("&Code:", edtArpcode, "arpcode").At(r, 0).Width(TFieldWidth::Code).Checked([this] { return CodeCheck(); });
  fields.Add("&Name:", edtArpname, "arpname").At(r++, 1).Checked(code(edtArpname));
  if (gst) {
    fields.Add("&Bus. Reg. No.:", edtArpbrnno, "arpbrnno").At(r, 0);
    fields.Add("&GST No.:", edtArpgstno, "arpgstno").At(r++, 1);
    fields.Add("GST &Verified:", datArpgstdate, "arpgstdate").At(r, 0).Width(TFieldWidth::Date);
    if (creditorGst) fields.Add("SB &Appr. No.:", edtArpsbappno, "arpsbappno").At(r, 1);
    ++r;
    if (creditorGst) fields.Add("SB Appr. &Date:", datArpsbappdate, "arpsbappdate").At(r++, 0).Width(TFieldWidth::Date);
  }
  fields.Add("&Address:", edtArpadd1, "arpadd1").At(r++, 0, 2).Checked(code(edtArpadd1));
  fields.Add("", edtArpadd2, "arpadd2").At(r++, 0, 2).Checked(code(edtArpadd2));
  fields.Add("", edtArpadd3, "arpadd3").At(r++, 0, 2).Checked(code(edtArpadd3));
  fields.Add("&Postcode:", edtArppostcode, "arppostcode").At(r, 0).Width(TFieldWidth::Short).Checked([this] {
    return PostcodeMessage(edtArppostcode.Text());
  });
  fields.Add("S&tate:", cboArparearecno, "arparearecno").At(r++, 1).Checked([this] {
    return ChosenMessage(cboArparearecno.Text());
  });
  fields.Add("Co&untry:", cboArpcountryrecno, "arpcountryrecno").At(r, 0).Checked([this] {
    return CountryMessage(cboArpcountryrecno.Text());
  });
  fields.Add("Currenc&y:", cboArpcurrencyrecno, "arpcurrencyrecno").At(r++, 1).Checked([this] {
    return CurrencyMessage(cboArpcurrencyrecno.Text());
  });
  fields.Add("Telephone &1:", edtArptel1, "arptel1").At(r, 0).Checked([this] { return PhoneMessage(edtArptel1.Text(), true); });
  fields.Add("Telephone &2:", edtArptel2, "arptel2").At(r++, 1).Checked([this] { return PhoneMessage(edtArptel2.Text(), false); });
  fields.Add("&Fax:", edtArpfax, "arpfax").At(r, 0).Checked([this] { return PhoneMessage(edtArpfax.Text(), false); });
  fields.Add("&Hand Phone:", edtArphp, "arphp").At(r++, 1).Checked([this] { return PhoneMessage(edtArphp.Text(), false); });
  fields.Add("C&ontact:", edtArpcp, "arpcp").At(r++, 0, 2).Checked(code(edtArpcp));
  fields.Add("&E-mail:", edtArpemail, "arpemail").At(r, 0).Checked([this] { return EmailMessage(edtArpemail.Text()); });
  fields.Add("&Web Site:", edtArpwebsite, "arpwebsite").At(r++, 1).Checked([this] {
    return WebsiteMessage(edtArpwebsite.Text());
  });
  fields.Add("Te&rms (Days):", edtArpterms, "arpterms").At(r, 0).Width(TFieldWidth::Short).Checked([this] {
    return NotNegativeMessage(edtArpterms.Text());
  });
  fields.Add("Credit &Limit:", edtArpcredit, "arpcredit").At(r++, 1).Width(TFieldWidth::Amount).Checked([this] {
    return NotNegativeMessage(edtArpcredit.Text());
  });
  fields.Add("&MSIC Code:", cboArpmsicrecno, "arpmsicrecno").At(r, 0).Width(TFieldWidth::Code).Checked([this] {
    return ChosenMessage(cboArpmsicrecno.Text());
  });
  fields.Add("", cmdMsic).At(r++, 1).Width(TFieldWidth::Short);
  if (debtor) {
    fields.Add("Price Le&vel:", spnArppriceno, "arppriceno").At(r, 0).Width(TFieldWidth::Short);
    fields.Add("Sales&man:", cboArpsprecno, "arpsprecno").At(r++, 1).Width(TFieldWidth::Code).Checked([this] {
      return ChosenMessage(cboArpsprecno.Text());
    });
  }

  // E-Invoicing: the identity rule marks the TIN; leaving any of the three clears all three first.
  // The captions are as wide as "SST Exemption No.:" needs.
  constexpr int kIdentityLabelUnits = 13;
  fields.Add("Name:", edtNameE).At(0, 0, 2);
  fields.Add("E&nable", chkArpeinv, "arpeinv").At(0, 0);
  fields.Add("&TIN:", edtArptin, "arptin").At(1, 0).LabelUnits(kIdentityLabelUnits).Checked([this] {
    MarkField(edtArpicno, "");
    MarkField(edtArppassportno, "");
    return IdentityMessage();
  });
  // The rule spans three fields but its message belongs to the TIN. This check marks the TIN
  // directly and returns an empty string, which leaves its own field unmarked.
  fields.Add("&I/C No.:", edtArpicno, "arpicno").At(2, 0).LabelUnits(kIdentityLabelUnits).Checked([this] {
    MarkField(edtArppassportno, "");
    MarkField(edtArptin, IdentityMessage());
    return std::string();
  });
  fields.Add("&Passport No.:", edtArppassportno, "arppassportno").At(3, 0).LabelUnits(kIdentityLabelUnits).Checked([this] {
    MarkField(edtArpicno, "");
    MarkField(edtArptin, IdentityMessage());
    return std::string();
  });
  fields.Add("SST E&xemption No.:", edtArpexsstno, "arpexsstno").At(4, 0).LabelUnits(kIdentityLabelUnits);

  // Control.
  fields.Add("Name:", edtNameC).At(0, 0, 2);
  int c = 1;
  if (debtor) {
    fields.Add("Print &Statement", chkArpstmt, "arpstmt").At(c, 0);
    fields.Add("Print &Reminders", chkArpreminder, "arpreminder").At(c++, 1);
    fields.Add("Allow &Invoicing", chkArpinvoice, "arpinvoice").At(c++, 0);
    fields.Add("Allow &Overdue Invoicing", chkArpodinv, "arpodinv").At(c, 0);
    fields.Add("Allow Over &Credit Invoicing", chkArpocinv, "arpocinv").At(c++, 1);
    fields.Add("Statement of &Accounts", chkArpemailstmt, "arpemailstmt").At(0, 0);
    fields.Add("In&voice", chkArpemailinv, "arpemailinv").At(0, 1);
    fields.Add("Credit &Note", chkArpemailcn, "arpemailcn").At(1, 0);
    fields.Add("&Debit Note", chkArpemaildn, "arpemaildn").At(1, 1);
    fields.Add("Reminder &Letter", chkArpemailrmd, "arpemailrmd").At(2, 0);
    fields.Add("Recei&pt", chkArpemailrct, "arpemailrct").At(2, 1);
    fields.Add("&Quotation", chkArpemailqt, "arpemailqt").At(3, 0);
    fields.Add("Payment &History Statement", chkArpemailpayh, "arpemailpayh").At(3, 1);
  } else {
    // Creditors: the e-mail group takes the print boxes' place; Debit Note first, the Invoice
    // box becomes the purchase order's.
    fields.Add("&Debit Note", chkArpemaildn, "arpemaildn").At(0, 0);
    fields.Add("P&urchase Order", chkArpemailinv, "arpemailpo").At(0, 1);
    fields.Add("Statement of &Accounts", chkArpemailstmt, "arpemailstmt").At(1, 0);
  }
  // c has reached 4 for debtors and 1 for creditors. The group gets one line more than its rows of
  // boxes: 4 rows take 5 lines, 2 rows take 3.
  fields.Add("", grpEmail).At(c, 0, 2).Lines(debtor ? 5 : 3).Place.Caption = TCaptionPlace::Own;

  // Shipping.
  fields.Add("Name:", edtNameS).At(0, 0, 2);
  fields.Add("", grdShip).At(1, 0, 2).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdShipAdd).At(9, 0).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdShipChange).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdShipDelete).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblShipNote).At(10, 0, 2);

  // Remarks.
  fields.Add("Name:", edtNameR).At(0, 0, 2);
  fields.Add("", memArpremarks, "arpremarks").At(1, 0, 2).Lines(8).KeepsBlanks();
  fields.Add("", cmdRemarks).At(9, 0).Width(TFieldWidth::Short);
  fields.Add("", lblRemarksHint).At(9, 1);

  // The einvoice group and its box (rows above are in the group's own grid).
  fields.Add("", grpEinvoice).At(1, 0, 2).Lines(6).Place.Caption = TCaptionPlace::Own;
  // The Details page pairs its fields across the row (Telephone 1 beside Telephone 2): Tab goes
  // along each row.
  fields.ReadAcross(tabDetails);
  // Must run before the bounds are copied below: cmdShipDisplay has no row of its own and takes
  // the place that cmdShipDelete is given here.
  fields.Arrange();
  fields.FitPages(pgcArpcode);
  // Display takes Delete's place: only one of the two shows.
  cmdShipDisplay.SetBounds(cmdShipDelete.Left(), cmdShipDelete.Top(), cmdShipDelete.Width(), cmdShipDelete.Height());
}

// Hides the controls that DeclareRows gave no row on this side or with GST off; they exist on the
// form all the same. The conditions here and there have to match, or a control shows without a
// place, or has a place and stays hidden.
void TfrmArpcode::LayOutForSide() {
  const bool debtor = side_ == TPartySide::Debtor;
  const bool gst = SettingsBlock[slot::GstOn].AsBoolean();
  for (TControl* c : std::initializer_list<TControl*>{&edtArpbrnno, &edtArpgstno, &datArpgstdate})
    c->SetVisible(gst);
  for (TControl* c : std::initializer_list<TControl*>{&edtArpsbappno, &datArpsbappdate})
    c->SetVisible(gst && !debtor);
  tabShipping.SetTabVisible(debtor);
  for (TControl* c : std::initializer_list<TControl*>{&spnArppriceno, &cboArpsprecno, &chkArpstmt, &chkArpreminder,
                                                      &chkArpinvoice, &chkArpodinv, &chkArpocinv, &chkArpemailcn,
                                                      &chkArpemailrmd, &chkArpemailrct, &chkArpemailqt, &chkArpemailpayh})
    c->SetVisible(debtor);
  LayoutDialog(*this, fields.Grid(), {&pgcArpcode}, {&dbnArpcode, &cmdNext, &cmdOK, &cmdCancel});
}

TTabraQuery& TfrmArpcode::PartyQuery() const {
  TTabraQuery* q = FindSharedQuery(side_ == TPartySide::Debtor ? "qryArdata" : "qryApdata");
  if (q == nullptr) throw std::logic_error("the party list is not loaded");
  return *q;
}

void TfrmArpcode::BindLists() {
  const bool debtor = side_ == TPartySide::Debtor;
  std::vector<std::string> lists = {debtor ? "ardata" : "apdata", "area", "country", "currency", "indcode"};
  if (debtor) lists.insert(lists.end(), {"arptype", "sp"});
  for (const std::string& name : lists) {
    const std::string queryName = name == "ardata"   ? "qryArdata"
                                  : name == "apdata" ? "qryApdata"
                                  : name == "indcode" ? "qryIndcode"
                                                      : "qry" + UpperCase(name.substr(0, 1)) + name.substr(1);
    TTabraQuery* q = FindSharedQuery(queryName);
    // A list that is already open is left alone. One opened here is remembered, and CloseLists
    // closes just those.
    if (q != nullptr && q->Active()) continue;
    if (OpenQueries(name, true)) openedLists_.push_back(name);
  }
  // The boxes show code and name but hold the row's record number, which is why LoadNewParty looks
  // up record numbers for its defaults.
  const auto bind = [](TDBLookupComboBox& box, TDataSource& source, const char* queryName) {
    source.SetDataSet(FindSharedQuery(queryName));
    box.SetListSource(&source);
    box.SetKeyField("record");
    box.SetListColumns({{"code", 80}, {"name", 200}});
  };
  bind(cboArparearecno, dtsArea_, "qryArea");
  bind(cboArpcountryrecno, dtsCountry_, "qryCountry");
  bind(cboArpcurrencyrecno, dtsCurrency_, "qryCurrency");
  bind(cboArpmsicrecno, dtsMsic_, "qryIndcode");
  if (debtor) bind(cboArpsprecno, dtsSp_, "qrySp");
  dtsParty_.SetDataSet(&PartyQuery());
  dbnArpcode.SetDataSource(&dtsParty_);
}

// The controls let go first: the grid before its view is destroyed, the lookups and the navigator
// before the shared queries close. Lists close in the reverse of their opening order, and the
// cleared vector keeps a second call from closing them again.
void TfrmArpcode::CloseLists() {
  if (OpenShipList() == &ships_) SetOpenShipList(nullptr);
  grdShip.SetDataSource(nullptr);
  shipView_.reset();
  dbnArpcode.SetDataSource(nullptr);
  for (TDBLookupComboBox* box : {&cboArparearecno, &cboArpcountryrecno, &cboArpcurrencyrecno, &cboArpmsicrecno,
                                 &cboArpsprecno})
    box->SetListSource(nullptr);
  for (auto it = openedLists_.rbegin(); it != openedLists_.rend(); ++it) OpenQueries(*it, false);
  openedLists_.clear();
}

void TfrmArpcode::FirstShow() {
  // The mode comes first because Adding and Displaying, used below, depend on it; the lists must
  // be bound before LoadFromQuery or LoadNewParty reads from them.
  ModeFromTag(side_ == TPartySide::Debtor
                  ? TEntryModeCodes{.Add = code::DebtorsAdd, .Change = code::DebtorsChange, .Display = code::DebtorsDisplay}
                  : TEntryModeCodes{.Add = code::CreditorsAdd, .Change = code::CreditorsChange,
                                    .Display = code::CreditorsDisplay});
  BindLists();
  pgcArpcode.SetActivePage(&tabDetails);
  tabDetails.SetHighlighted(true);
  // Publishes the address of ships_, since ShipCommand hands its dialog no list. The pointer has
  // to be withdrawn before this form goes, which CloseLists and the destructor do.
  SetOpenShipList(&ships_);
  if (Adding()) {
    LoadNewParty();
  } else {
    LoadFromQuery();
  }
  dbnArpcode.SetVisible(Displaying());
  if (Displaying()) {
    // The shipping page is left out, so the addresses can still be opened for display while the
    // other pages are locked.
    for (TTabSheet* page : {&tabDetails, &tabEinvoice, &tabControl, &tabRemarks}) page->SetEnabled(false);
    cmdOK.SetVisible(false);
    cmdRemarks.SetEnabled(false);
    cmdShipAdd.SetVisible(false);
    cmdShipChange.SetVisible(false);
    cmdShipDelete.SetVisible(false);
    cmdCancel.SetCaption("Close");
    cmdCancel.SetFocus();
  } else {
    cmdShipDisplay.SetVisible(false);
    // Sets the identity fields to match the loaded check box and marks a broken identity rule,
    // which RunShowingChecks does not cover.
    EinvoiceClicked();
    RunShowingChecks();
    edtArpcode.SetFocus();
  }
  SetTabsForCode();
  SetCaptionForMode();
  SetFieldsChanged(false);
}

void TfrmArpcode::SetCaptionForMode() {
  SetEntryCaption(std::string(side_ == TPartySide::Debtor ? "Debtor's" : "Creditor's") + " Data");
}

void TfrmArpcode::LoadValues(const std::map<std::string, Variant>& values) {
  // Stays in force to the end of the method, so the name copies and the invoicing boxes are set
  // under it too.
  TLoadScope loading(*this);
  // The whole row is kept, including columns no control shows; PartyToSave takes those from here.
  row_ = values;
  fields.Load([this](const std::string& column) {
    const auto it = row_.find(column);
    return it == row_.end() ? Variant() : it->second;
  });
  ShowNameOnTabs();
  InvoicingClicked();
}

void TfrmArpcode::ShowNameOnTabs() {
  // Only a name the user changed differs, and that change is counted already.
  const std::string name = TrimRight(edtArpname.Text());
  for (TEdit* e : {&edtNameE, &edtNameC, &edtNameS, &edtNameR})
    if (e->Text() != name) e->SetText(name);
}

void TfrmArpcode::LoadFromQuery() {
  TTabraQuery& q = PartyQuery();
  std::map<std::string, Variant> values;
  for (int i = 0; i < q.FieldCount(); ++i) {
    TField* f = q.Fields()[i];
    values[f->FieldName()] = f->IsNull() ? Variant() : f->AsVariant();
  }
  // record_ has to be right before KeepLoadedParty ties the values to it; a missing or null record
  // counts as 0.
  record_ = values["record"].IsNullOrEmpty() ? 0 : values["record"].AsInteger();
  LoadValues(values);
  LoadShipList(record_);
  KeepLoadedParty();
}

void TfrmArpcode::KeepLoadedParty() {
  // The columns the save writes back: a change of any of them by another workstation since
  // refuses this form's save.
  LoadedRows().Clear();
  LoadedRows().Keep(PartyTable(side_), record_, row_, PartySaveColumns(side_));
}

// Reads the party afresh from its table. If the row is gone, StoredRowsChanged is told and the
// fields stay as they are. Otherwise the stored values replace what is on the form and become the
// new baseline, so a later save is compared with what the user now sees.
void TfrmArpcode::ShowStoredAgain() {
  const TStoredRow stored = StoredRowOf(PartyTable(side_), record_);
  if (stored.empty()) {
    StoredRowsChanged(true);
    return;
  }
  LoadValues(std::map<std::string, Variant>(stored.begin(), stored.end()));
  LoadShipList(record_);
  KeepLoadedParty();
  RunShowingChecks();
  SetTabsForCode();
  SetFieldsChanged(false);
}

// Record 0 stands for a party not yet stored. With no stored row there is nothing to compare at
// saving, so the kept rows are dropped.
void TfrmArpcode::LoadNewParty() {
  record_ = 0;
  LoadedRows().Clear();
  // State, country and currency are looked up by code and loaded as record numbers; a code that is
  // not in its list gives 0.
  std::map<std::string, Variant> v = {
      {"arpname", Variant("New Name")},  {"arpcode", Variant("NEW CODE")},   {"arpterms", Variant(0)},
      {"arpcredit", Variant(0)},         {"arpstmt", Variant(true)},         {"arprmd", Variant(true)},
      {"arpcurrency", Variant("MYR")},   {"arppriceno", Variant(0)},
      {"arparearecno", Variant(RecordOf("qryArea", "code", "14"))},
      {"arpcountryrecno", Variant(RecordOf("qryCountry", "code", "MYS"))},
      {"arpcurrencyrecno", Variant(RecordOf("qryCurrency", "code", "MYR"))},
      {"arpmsicrecno", Variant(FirstRecord("qryIndcode"))}};
  if (side_ == TPartySide::Debtor) v["arpsprecno"] = Variant(FirstRecord("qrySp"));
  LoadValues(v);
  LoadShipList(0);
  edtArpcode.SetAutoSelect(true);
  edtArpname.SetAutoSelect(true);
}

void TfrmArpcode::LoadShipList(int32_t record) {
  // Replaces the contents and not the object, so the pointer given to SetOpenShipList stays valid.
  ships_ = TShipList{};
  ships_.PartyRecord = record;
  ships_.PartyName = TrimRight(edtArpname.Text());
  // The party whose addresses are listed; a new party's addresses wait under a negative key.
  SettingsBlock[slot::CurrentPartyRecord] = Variant(record > 0 ? record : -1);
  if (side_ == TPartySide::Debtor && record > 0) ships_.Rows = StoredShipAddresses(record);
  ShowShipList();
}

// Creates the view at its first use and hands back the same one until CloseLists drops it. No
// stored rows are wanted, hence the negative record condition; ShowShipList appends the rows.
TTabraQuery& TfrmArpcode::ShipView() {
  if (!shipView_) {
    // An empty result of arship's columns; its rows are the form's, never the table's. A result
    // over one table keeps that table's row key, which rows appended here do not have: the join
    // makes it a result of its own.
    shipView_ = NewQuery();
    SetQuerySql(*shipView_, "select a.record, a.shipcode, a.shipdesc from arship a join arship b on "
                            "(a.record=b.record) where a.record<0");
    shipView_->Open();
    dtsShip_.SetDataSet(shipView_.get());
    grdShip.SetDataSource(&dtsShip_);
  }
  return *shipView_;
}

void TfrmArpcode::ShowShipList() {
  if (side_ != TPartySide::Debtor) return;
  TTabraQuery& view = ShipView();
  // While set, ShipRowChanged ignores the row moves that clearing and appending cause. Without it
  // such a move could overwrite ships_.Current, and the selection looked up further down would be
  // lost.
  fillingShips_ = true;
  grdShip.BeginUpdate();
  try {
    // A fresh (empty) result each time: the rows are the list's, in its order.
    view.Close();
    view.Open();
    // The result keeps arship's key: each row its own (the list's place, never a stored record).
    int32_t place = 0;
    for (const TShipAddress& a : ships_.Rows) {
      view.Append();
      // Three addresses get -1, -2 and -3, which cannot collide with stored records above 0.
      view.FieldByName("record")->SetAsInteger(--place);
      view.FieldByName("shipcode")->SetAsString(a.Code);
      view.FieldByName("shipdesc")->SetAsString(a.Desc);
      view.Post();
    }
    if (const TShipAddress* current = ships_.Selected(); current != nullptr) {
      view.Locate("shipcode", Variant(current->Code), {});
    } else {
      view.First();
    }
  } catch (...) {
    // Both are reset before the exception goes on; a flag left set would make ShipRowChanged
    // ignore the user's own moves in the grid.
    grdShip.EndUpdate();
    fillingShips_ = false;
    throw;
  }
  grdShip.EndUpdate();
  fillingShips_ = false;
  ShipRowChanged();
}

// The grid's row is the selected address (the first one when none was selected yet).
void TfrmArpcode::ShipRowChanged() {
  // During a refill Current stays as it is; with no view or no rows it becomes -1, meaning nothing
  // is selected.
  if (fillingShips_ || !shipView_ || shipView_->IsEmpty()) {
    if (!fillingShips_) ships_.Current = -1;
    return;
  }
  const std::string code = shipView_->FieldByName("shipcode")->AsString();
  ships_.Current = -1;
  // Finds the list position by code: with rows A, B and C and the grid on B, Current becomes 1.
  // The last match wins if a code occurs twice.
  for (size_t i = 0; i < ships_.Rows.size(); ++i)
    if (ships_.Rows[i].Code == code) ships_.Current = static_cast<int>(i);
}

// Runs a row's check as if its control had just been left and marks the result. A control with no
// row or no check is passed over, so fields without a row on this side do no harm here.
void TfrmArpcode::RunRow(TControl& control) {
  if (const TFieldRow* row = fields.RowOf(control); row != nullptr && row->Check) MarkField(control, row->Check());
}

// Marks faults as soon as the form shows rather than when each field is left. Code, name, terms
// and credit limit are not in the list and wait for their own checks.
void TfrmArpcode::RunShowingChecks() {
  for (TControl* c : std::initializer_list<TControl*>{
           &edtArpadd1, &edtArpadd2, &edtArpadd3, &edtArppostcode, &edtArptel1, &edtArptel2, &edtArpfax, &edtArpcp,
           &edtArpemail, &edtArpwebsite, &cboArparearecno, &cboArpcountryrecno, &cboArpcurrencyrecno,
           &cboArpmsicrecno})
    RunRow(*c);
  if (side_ == TPartySide::Debtor) RunRow(cboArpsprecno);
}

// Looks at the table itself and not the shared list, which may be older. The duplicate rule gets
// the number of matches, the first one's record and record_, with which a match on the party's own
// row can be told from another's. A blank code returns before any query is made.
std::string TfrmArpcode::CodeCheck() {
  const std::string code = Trim(edtArpcode.Text());
  if (code.empty()) return PartyCodeMessage(code, false);
  auto query = NewQuery();
  SetQuerySql(*query, std::string("select record from ") + PartyTable(side_) + " where arpcode=:cCode and record>0 ",
              {{"cCode", Variant(code)}});
  query->Open();
  const int found = query->RecordCount();
  const int first = found > 0 ? query->FieldByName("record")->AsInteger() : 0;
  return PartyCodeMessage(code, DuplicateCodeFound(Adding(), found, first, record_));
}

void TfrmArpcode::CodeLeft() {
  if (!Trim(edtArpcode.Text()).empty()) SetTabsForCode();
}

void TfrmArpcode::SetTabsForCode() {
  const bool extra = CodeHasExtraData(Trim(edtArpcode.Text()));
  // Shipping follows the code alone; E-Invoicing and Control are also locked in display mode. So
  // for a party shown in that mode whose code has extra data, the result is true for Shipping and
  // false for the other two.
  for (TTabSheet* page : {&tabEinvoice, &tabControl, &tabShipping}) page->SetEnabled(extra && !(Displaying() && page != &tabShipping));
  grpEinvoice.SetCaption(extra ? "" : SCodeTabsDisabled);
  TFont font = grpEinvoice.Font();
  font.Color = extra ? clWindowText : clRed;
  grpEinvoice.SetFont(font);
  lblShipNote.SetVisible(!extra);
}

std::string TfrmArpcode::IdentityMessage() const {
  return PartyIdentityMessage(chkArpeinv.Checked(), edtArptin.Text(), edtArpicno.Text(), edtArppassportno.Text());
}

// The identity fields and their labels open only with the box ticked and outside display mode.
// Clearing the box leaves the typed numbers in place. The TIN check runs last because the box is
// part of the identity rule, so a mark may have to appear or go.
void TfrmArpcode::EinvoiceClicked() {
  const bool on = chkArpeinv.Checked() && !Displaying();
  for (TControl* c : std::initializer_list<TControl*>{&edtArptin, &edtArpicno, &edtArppassportno, &edtArpexsstno}) {
    c->SetEnabled(on);
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Label != nullptr) row->Label->SetEnabled(on);
  }
  if (!Displaying()) RunRow(edtArptin);
}

// The overdue and over-credit boxes follow the invoicing box. They are disabled, not cleared, so
// their ticks survive.
void TfrmArpcode::InvoicingClicked() {
  const bool on = chkArpinvoice.Checked();
  chkArpodinv.SetEnabled(on);
  chkArpocinv.SetEnabled(on);
}

void TfrmArpcode::cmdNextClick() {
  const auto pages = pgcArpcode.Pages();
  const int count = static_cast<int>(pages.size());
  // Tries the pages after the active one and wraps round: with five pages and index 4 active, step
  // 1 gives 5 % 5 = 0. The last step is the active page itself, so the loop ends even if no other
  // page can be shown.
  for (int step = 1; step <= count; ++step) {
    TTabSheet* page = pages[static_cast<size_t>((pgcArpcode.ActivePageIndex() + step) % count)];
    if (page->TabVisible() && page->Enabled()) {
      pgcArpcode.SetActivePage(page);
      return;
    }
  }
}

void TfrmArpcode::cmdRemarksClick() {
  SetEnterAsTab(false);  // Enter starts a new line until the memo is left
  memArpremarks.SetReadOnly(false);
  memArpremarks.SetColor(clWhite);
  lblRemarksHint.SetVisible(true);
  FocusAfterText(memArpremarks);
}

void TfrmArpcode::cmdMsicClick() {
  {
    // The inner block destroys the dialog before its result is read; the choice comes back through
    // the ChosenMsicCode slot, where empty means nothing was chosen.
    auto search = TForm::Create<TfrmSrchmsic>();
    search->ShowModal();
  }
  const std::string chosen = SettingsBlock[slot::ChosenMsicCode].AsString();
  if (chosen.empty()) return;
  if (const int32_t record = RecordOf("qryIndcode", "code", chosen); record > 0) {
    cboArpmsicrecno.SetKeyValue(std::to_string(record));
    RunRow(cboArpmsicrecno);
    SetFieldsChanged(true);
  }
}

void TfrmArpcode::ShipCommand(TEntryMode mode) {
  const int32_t codes[] = {code::ShippingAddressesAdd, code::ShippingAddressesChange, code::ShippingAddressesDisplay};
  if (mode != TEntryMode::Add && ships_.Selected() == nullptr) return;
  // The mode is the index into codes, so the array has to keep the order of TEntryMode: Add,
  // Change, Display.
  const int32_t tag = codes[static_cast<int>(mode)];
  if (!CheckModuleAccess(tag, false, "")) {
    grdShip.SetFocus();
    return;
  }
  // The name may have been edited since the list was loaded, so the list is given the current one.
  ships_.PartyName = TrimRight(edtArpname.Text());
  bool saved = false;
  {
    auto dialog = TForm::Create<TfrmShipdet>();
    dialog->SetTag(tag);
    dialog->ShowModal();
    saved = dialog->SavedAny();
  }
  // The addresses are stored by cmdOKClick with the party, so a change to them has to count as a
  // change to this form.
  if (saved) SetFieldsChanged(true);
  ShowShipList();
  grdShip.SetFocus();
}

void TfrmArpcode::cmdShipDeleteClick() {
  if (ships_.Selected() == nullptr) return;
  if (!CheckModuleAccess(code::ShippingAddressesDelete, false, "")) {
    grdShip.SetFocus();
    return;
  }
  // A true result goes ahead with the removal, which touches the list in memory; the table follows
  // when SaveShipAddresses runs at saving.
  if (ConfirmNo(SDeleteShipQuestion)) {
    ships_.Remove(ships_.Current);
    SetFieldsChanged(true);
    ShowShipList();
  }
  grdShip.SetFocus();
}

TParty TfrmArpcode::PartyToSave() const {
  // The columns the rows show come from the rows, the others as the row was loaded.
  TParty party = PartyOf([this](const std::string& column) {
    // With GST off, for example, arpgstno has no row, so the loaded number is saved back and not
    // blanked.
    if (fields.RowOf(column) != nullptr) return fields.Value(column);
    const auto it = row_.find(column);
    return it == row_.end() ? Variant() : it->second;
  });
  // The fields typed in upper case.
  for (std::string* text : {&party.Code, &party.BusinessRegNo, &party.GstNo, &party.SbApprovalNo, &party.Tin,
                            &party.IcNo, &party.PassportNo, &party.SstExemptionNo})
    *text = UpperCase(Trim(*text));
  if (side_ == TPartySide::Debtor) party.SalesmanName = cboArpsprecno.Text();
  return party;
}

void TfrmArpcode::cmdOKClick() {
  if (Displaying() || InvalidFieldCount() > 0) return;
  const TParty party = PartyToSave();
  const std::string& code = party.Code;
  const bool debtor = side_ == TPartySide::Debtor;
  const std::string module = std::string(Adding() ? "Add " : "Change ") + (debtor ? "Debtors" : "Creditors");
  int32_t saved = 0;
  // The log entry, the party and the addresses go in together or not at all; saved is set inside
  // and used only after success.
  const bool ok = SaveInTransaction({}, [&] {
    WriteUserLog(module, Adding() ? "ADD" : "CHANGE", code);
    // Record 0 asks for a new row. The record that comes back is needed for the addresses, since a
    // new party has none until now.
    saved = SaveParty(side_, Adding() ? 0 : record_, party);
    if (debtor) SaveShipAddresses(saved, ships_.Rows);
  }, SPartyNotSaved, this);
  if (!ok) {
    // The code box is on the Details page, so that page has to be active before the box can take
    // the focus.
    pgcArpcode.SetActivePage(&tabDetails);
    // The code checked again: another workstation may have taken it since it was left.
    MarkField(edtArpcode, CodeCheck());
    edtArpcode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::CurrentPartyRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  // Repeats FirstShow's steps for a new party. LoadNewParty has to be first, as the checks and the
  // tabs read the values it loads.
  StartNextEntry(
      [this] {
        LoadNewParty();
        RunShowingChecks();
        EinvoiceClicked();
        SetTabsForCode();
        pgcArpcode.SetActivePage(&tabDetails);
      },
      edtArpcode);
  SetCaptionForMode();
  SetFieldsChanged(false);
}

}  // namespace tb::documents
