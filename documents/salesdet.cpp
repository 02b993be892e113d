/*
 * Runs the entry window shared by invoices, credit and debit notes, quotations, consignments,
 * purchase orders and warranty bills, with fields, grid columns and checks chosen by the document
 * kind found from the form's tag. FirstShow settles kind and mode, lays out the fields, fills
 * header_ from the list's current row or from defaults, and loads the lines into the shared query
 * qrySalesdet behind the grid. Changes to lines, discounts or tax go through RecalcDocumentTotals,
 * whose result stays in totals_. Saving gathers header_, the field values, the buffered lines and
 * totals_ into one input that is stored inside a transaction. SettingsBlock slots pass the current
 * party, salesman, date and next line order to the other screens, so handlers here refresh them.
 * Closing the form gives the shared query its former SQL back.
 */
#include "documents/salesdet.h"

#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/memotyping.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "app/services/moduleaccess.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "documents/cashdr.h"
#include "documents/gstamt.h"
#include "documents/salesd2.h"
#include "documents/salesdetsave.h"
#include "documents/sohlp.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {

using K = TSalesKindId;

// With a comma for thousands and a point for decimals in the format settings, 1234.5 becomes
// 1,234.50 and 0 becomes 0.00.
std::string Amount(double x) { return FormatFloat("#,##0.00", x, DefaultFormatSettings()); }

// A column that is missing from the map, Null or empty reads as 0. The header's columns differ
// with the kind and with how it was filled, so callers can ask for a column without first testing
// that it is there. Int, Str, Flag and Money follow the same rule with their own blank value.
double Num(const THeaderValues& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() || it->second.IsNullOrEmpty() ? 0.0 : it->second.AsDouble();
}
int32_t Int(const THeaderValues& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() || it->second.IsNullOrEmpty() ? 0 : it->second.AsInteger();
}
// Trimming comes after the null test, so a value made of blanks also comes back as empty text.
std::string Str(const THeaderValues& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() || it->second.IsNullOrEmpty() ? std::string() : Trim(it->second.AsString());
}
bool Flag(const THeaderValues& h, const char* name) {
  auto it = h.find(name);
  return it != h.end() && !it->second.IsNullOrEmpty() && it->second.AsBoolean();
}
Currency Money(const THeaderValues& h, const char* name) {
  auto it = h.find(name);
  return it == h.end() || it->second.IsNullOrEmpty() ? Currency{} : it->second.AsCurrency();
}
int32_t IntOf(const Variant& v) { return v.IsNullOrEmpty() ? 0 : v.AsInteger(); }
std::string TextOf(const Variant& v) { return v.IsNullOrEmpty() ? std::string() : Trim(v.AsString()); }

// One value of a one-row select (Null when there is no row).
Variant Scalar(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  if (q->Eof() || q->Fields()[0]->IsNull()) return Variant::Null();
  // Further columns and rows are ignored, which lets NewHeader select the record together with the
  // code it sorts by and still get the record.
  return q->Fields()[0]->AsVariant();
}
std::string ScalarText(const std::string& sql, const TSqlArgs& args) {
  const Variant v = Scalar(sql, args);
  return v.IsNullOrEmpty() ? std::string() : Trim(v.AsString());
}
// No row, Null and empty text give 0. Callers rely on this as "no such record", since they accept
// a link or party when its record is above 0.
int32_t ScalarInt(const std::string& sql, const TSqlArgs& args) {
  const Variant v = Scalar(sql, args);
  return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}
// Reads the first column of the rows in query order. A Null becomes an empty string instead of
// being dropped, so a caller that wants no blanks has to filter them, as LoadLists does for the
// signers.
std::vector<std::string> Column(const std::string& sql, const TSqlArgs& args = {}) {
  std::vector<std::string> out;
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  for (; !q->Eof(); q->Next()) out.push_back(q->Fields()[0]->IsNull() ? std::string() : Trim(q->Fields()[0]->AsString()));
  return out;
}

struct TPreferFacts {
  bool AutoAssignOnly = false, ValidQt = false, OneQt = false, ValidPo = false, OnePo = false;
};
// With no row in prefer the flags stay false, which means typed numbers are allowed and links to
// quotations or purchase orders are not enforced. CheckQuoteno reads the row again on each call,
// so its two rules follow a changed setting while the form is open, whereas autoassignonly is
// taken once in FirstShow.
TPreferFacts ReadPrefer() {
  TPreferFacts p;
  auto q = NewQuery();
  SetQuerySql(*q, "select autoassignonly, validqt4inv, one2oneqt4inv, validpo4apinv, one2onepo4apinv from prefer");
  q->Open();
  if (q->Eof()) return p;
  auto flag = [&](const char* n) { return !q->FieldByName(n)->IsNull() && q->FieldByName(n)->AsBoolean(); };
  p.AutoAssignOnly = flag("autoassignonly");
  p.ValidQt = flag("validqt4inv");
  p.OneQt = flag("one2oneqt4inv");
  p.ValidPo = flag("validpo4apinv");
  p.OnePo = flag("one2onepo4apinv");
  return p;
}

// Translates the form's kind into the kind the save routine knows. A warranty bill is saved as a
// debtors' invoice, and SaveInput sets a separate WarrantyBill flag to keep the two apart. The
// itemsToInvoice argument matters for debtors' invoices alone. The switch has no default, so a
// compiler can warn when a new kind is left out.
TDocKindId SaveKindOf(const TSalesKind& k, bool itemsToInvoice) {
  switch (k.Id) {
    case K::DebtorInvoice: return itemsToInvoice ? TDocKindId::CreatedInvoice : TDocKindId::DebtorInvoice;
    case K::Consignment: return TDocKindId::Consignment;
    case K::Quotation: return TDocKindId::Quotation;
    case K::DebtorCredit: return TDocKindId::DebtorCredit;
    case K::DebtorDebit: return TDocKindId::DebtorDebit;
    case K::CreditorInvoice: return TDocKindId::CreditorInvoice;
    case K::CreditorCredit: return TDocKindId::CreditorCredit;
    case K::CreditorDebit: return TDocKindId::CreditorDebit;
    case K::PurchaseOrder: return TDocKindId::PurchaseOrder;
    case K::WarrantyBill: return TDocKindId::DebtorInvoice;
    case K::ItemToInvoice: return TDocKindId::DebtorInvoice;  // never saved as a document
  }
  return TDocKindId::DebtorInvoice;
}

// The box leaves the tab order but stays enabled, so a click can still enter it. That is why some
// of these boxes get an OnEnter handler that sends the focus on to an editable field.
void MakeInfo(TEdit& e) {
  e.SetReadOnly(true);
  e.SetTabStop(false);
  e.SetColor(clInfoBk);
}

}  // namespace

// Sets up what is the same for the document kinds: captions, lengths and handlers. Whatever
// depends on the kind waits for LayOutForKind, because kind_ is set from the tag in FirstShow.
// Handlers that use kind_ read it when they run, not here.
TfrmSalesdet::TfrmSalesdet() : TEntryForm("frmSalesdet") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpHeader.SetCaption("");
  for (TEdit* e : {&edtArpcode, &edtInvno, &edtQuoteno}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetOverwriteTyping(true);
  }
  edtArpcode.SetMaxLength(10);
  edtInvno.SetMaxLength(20);
  edtQuoteno.SetMaxLength(20);
  edtPono.SetMaxLength(20);
  edtOthrref.SetMaxLength(20);
  edtPayref.SetMaxLength(20);
  edtAttn.SetMaxLength(60);
  MakeInfo(edtArpname);
  MakeInfo(edtSono);
  edtArpname.OnEnter = [this](TUiComponent&) {
    if (!Displaying() && edtArpcode.Enabled()) edtArpcode.SetFocus();
  };
  // Remembers the code as it was on entry. edtArpcodeExit compares against it, so that merely
  // passing through the box of an existing document does not rebuild the attention text or the
  // ship-to list.
  edtArpcode.OnEnter = [this](TUiComponent&) { enteredParty_ = Trim(edtArpcode.Text()); };
  edtArpcode.OnExit = [this](TUiComponent&) { edtArpcodeExit(); };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2 || Displaying()) return;
    key = 0;
    PickParty();
  };
  lblAuto.SetCaption("*AA*");
  lblAuto.SetVisible(false);
  spdQuoteno.SetCaption("...");
  spdQuoteno.OnClick = [this](TUiComponent&) { spdQuotenoClick(); };
  edtQuoteno.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2 || Displaying()) return;
    key = 0;
    const bool po = kind_->Is(K::CreditorInvoice);
    // The party has to be known before the list opens, because its record goes into the
    // CurrentPartyRecord slot just before the call. Without a valid party the user gets a warning
    // instead of a list.
    const int32_t party = SettingsBlock[slot::DocPartyRecord].AsInteger();
    if (party <= 0) {
      ShowWarning(po ? "Creditor's code is not valid" : "Debtor's code is not valid");
      return;
    }
    SettingsBlock[slot::CurrentPartyRecord] = Variant(party);
    if (auto chosen = PickCode(po ? lookup::PurchaseOrders : lookup::Quotations, edtQuoteno.Text())) {
      edtQuoteno.SetText(Trim(*chosen));
      // The check runs here because the number was put in by code while the focus is still in the
      // box, so the mark fits the picked number at once.
      MarkField(edtQuoteno, CheckQuoteno());
    }
  };
  // OfferToAdd can clear the text when the name is not added, so the salesman's record is looked
  // up after it and the slot matches what the box finally shows.
  cboSprecno.OnExit = [this](TUiComponent&) {
    OfferToAdd(cboSprecno);
    SettingsBlock[slot::DocSalesmanRecord] = Variant(FindRecordByCode(Trim(cboSprecno.Text()), "sp", 1));
  };
  cboArearecno.OnExit = [this](TUiComponent&) { ShowShipDesc(); };
  cboPaytype.OnExit = [this](TUiComponent&) { OfferToAdd(cboPaytype); };
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { dbNavFirstRowChanged(); };
  chkDo4supp.SetCaption("D/O For Future Supply");
  chkCashsale.SetCaption("CASH SALE");
  // The two boxes exclude each other: ticking one unticks the other, while both may be empty.
  // Unticking does nothing further, because each handler acts just when its own box is ticked, so
  // the pair cannot call each other in a loop.
  chkDo4supp.OnClick = [this](TUiComponent&) {
    if (chkDo4supp.Checked()) chkCashsale.SetChecked(false);
  };
  chkCashsale.OnClick = [this](TUiComponent&) {
    if (chkCashsale.Checked()) chkDo4supp.SetChecked(false);
  };
  cmdCsdata.SetCaption("Cash Debto&r Details");
  cmdCsdata.SetEnabled(false);
  cmdCsdata.OnClick = [this](TUiComponent&) { cmdCsdataClick(); };
  cmdSo.SetCaption("Orders");
  cmdSo.OnClick = [this](TUiComponent&) { cmdSoClick(); };
  lblStatus.SetVisible(false);
  lblNote.SetCaption("(Leave Blank If Invoice Number Has Not Been Assigned)");
  lblNote.SetVisible(false);

  grpLines.SetCaption("");
  cmdAdd.SetCaption("&Add");
  cmdChange.SetCaption("&Change");
  cmdDisplay.SetCaption("Dis&play");
  cmdDelete.SetCaption("&Delete");
  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  // In display mode a double-click does nothing, except under the WarrantyClaimInvoicesChange tag,
  // where the line still opens for change.
  grdGrid.OnDblClick = [this](TUiComponent&) {
    if (!Displaying() || Tag() == code::WarrantyClaimInvoicesChange) OpenLine(TEntryMode::Change);
  };
  // The Delete key takes the same route as the button, so the access check and the confirmation
  // apply to it as well. Setting key to 0 marks the key as handled.
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    } else if (key == VK_DELETE && !Displaying()) {
      key = 0;
      cmdDeleteClick();
    }
  };
  // Colours a row whose valerror holds text. The value comes from the grid's own record, which is
  // why LayOutForKind adds valerror as a hidden column.
  grdGrid.OnGetRowStyle = [](TDBGrid& g, int record) {
    return Trim(g.RecordValue(record, "valerror")).empty() ? std::string() : std::string("YellowOnBlack");
  };

  grpTotals.SetCaption("");
  for (TEdit* e : {&edtGrossamt, &edtTaxamt, &edtSubtotal, &edtRoundamt, &edtNetamt}) {
    MakeInfo(*e);
  }
  // The gross and net boxes are for reading, so entering one passes the focus to a discount box:
  // gross to the amount, net to the percentage. The test for visible and enabled matters because
  // kinds without a header discount hide these boxes and display mode disables them.
  edtGrossamt.OnEnter = [this](TUiComponent&) {
    if (edtDiscamt.Visible() && edtDiscamt.Enabled()) edtDiscamt.SetFocus();
  };
  edtNetamt.OnEnter = [this](TUiComponent&) {
    if (edtDiscprct.Visible() && edtDiscprct.Enabled()) edtDiscprct.SetFocus();
  };
  lblCdiscamt.SetCaption("0.00");
  for (TMoneyEdit* e : {&edtDiscprct, &edtDiscamt}) {
    // The control's existing OnExit is copied and called first, so replacing the handler does not
    // lose what the money box does on leaving, and Value() is read after it has run.
    TNotifyEvent own = e->OnExit;
    e->OnExit = [this, own, e](TUiComponent& sender) {
      if (own) own(sender);
      // Percentage and amount are alternatives, so a positive value in one clears the other. With
      // 20.00 in the amount, typing 5 in the percentage and leaving sets the amount to 0. Leaving
      // a box that holds 0 clears nothing, so tabbing through an empty percentage keeps the 20.00.
      if (e->Value().ToDouble() > 0) (e == &edtDiscamt ? edtDiscprct : edtDiscamt).SetValue(Currency());
      RecalcDocumentTotals();
    };
  }
  lblTaxamt.SetCaption("GST A&mount");
  lblTaxamt.OnClick = [this](TUiComponent&) { lblTaxamtClick(); };

  // The remarks open for typing by ticking "Change" or by going into the box (a click, or a
  // refusal that puts the focus there), which ticks "Change"; Tab and Enter pass them by while
  // closed, since Enter in the open box starts a new line instead of moving on.
  grpRemarks.SetCaption("Remarks");
  memRemarks.SetWantReturns(true);
  OpenRemarks(false);
  memRemarks.OnEnter = [this](TUiComponent&) {
    if (Displaying()) return;
    if (!chkRemarks.Checked()) chkRemarks.SetChecked(true);
    OpenRemarks(true);
    grpRemarks.SetCaption("Remarks (tab to exit)");
    SetEnterAsTab(false);  // Enter starts a new line of the remarks until Tab leaves them
  };
  // Undoes what entering the box did. Without turning Enter-as-Tab back on, Enter would stop
  // moving between the fields of the whole form.
  memRemarks.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    grpRemarks.SetCaption("Remarks");
    chkRemarks.SetChecked(false);
    OpenRemarks(false);
  };
  NameField(memRemarks, "Remarks");
  memRemarks.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    Close();
  };
  chkRemarks.OnClick = [this](TUiComponent&) {
    OpenRemarks(chkRemarks.Checked());
    if (chkRemarks.Checked()) FocusAfterText(memRemarks);
  };

  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  SetSaveButton(cmdOK);
  // The line buffer is a query that belongs to the program, not to this form, so its SQL has to be
  // put back when the form closes.
  AddCloseHandler([this] { RestoreLines(); });
}

// Display mode wins over the request: the text stays read-only there even when open is true. The
// tab stop follows open, which keeps closed remarks out of the tab order.
void TfrmSalesdet::OpenRemarks(bool open) {
  memRemarks.SetReadOnly(!open || Displaying());
  memRemarks.SetTabStop(open);
}

// The controls let go of their data sources first, because dtsLines_ and dtsHeader_ are members
// too and the order in which members are destroyed must not leave a control pointing at one that
// is gone.
TfrmSalesdet::~TfrmSalesdet() {
  grdGrid.SetDataSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

// Finds the line buffer by name on each call; the form does not own it. A missing buffer is a
// programming error and throws. RestoreLines does its own lookup instead, so that closing the form
// does not fail for that reason.
TTabraQuery& TfrmSalesdet::Lines() const {
  TTabraQuery* q = FindSharedQuery("qrySalesdet");
  if (q == nullptr) throw std::logic_error("the document line buffer is not available");
  return *q;
}

// --- Show --------------------------------------------------------------------------------------

void TfrmSalesdet::FirstShow() {
  // The order of steps matters: kind and mode come first because the layout reads them, and the
  // layout comes before loading because the field rows it declares are what ShowHeader fills. A
  // tag that names no document falls back to a debtors' invoice in display mode, where nothing can
  // be saved.
  const TDocTag tag = DocTagOf(static_cast<int32_t>(Tag()));
  kind_ = tag.Kind != nullptr ? tag.Kind : &SalesKind(K::DebtorInvoice);
  docMode_ = tag.Kind != nullptr ? tag.Mode : TDocMode::Display;
  // Adding from an existing document has a tag of its own, so that tag is passed as the Add code
  // and the base form takes it for an add as well.
  ModeFromTag({.Add = docMode_ == TDocMode::AddFrom ? Tag() : kind_->Add,
               .Change = kind_->Change,
               .Display = kind_->Display});
  itemsToInvoice_ = kind_->Is(K::DebtorInvoice) && SettingsBlock[slot::DocSourceKind].AsString() == "ITEM2INV";
  const TPreferFacts prefer = ReadPrefer();
  // A creditor's document carries the creditor's own number: nothing assigns one, so the field
  // stays open even where the company's numbers are assigned only.
  autoAssignOnly_ = prefer.AutoAssignOnly && !itemsToInvoice_ && !kind_->Is(K::CreditorInvoice) &&
                    !kind_->Is(K::CreditorCredit);
  LayOutForKind();
  {
    TLoadScope loading(*this);
    LoadLists();
    if (docMode_ == TDocMode::Add) {
      NewHeader();
    } else {
      LoadHeader();
    }
    ShowHeader();
    KeepLoadedHeader();
    OpenLines(docMode_ == TDocMode::Add ? -1 : record_);
    // record_ still names the source document while its lines load and is reset afterwards. When
    // record 57 is copied, the lines of 57 are read and record_ becomes 0, so CheckNumber and
    // CheckQuoteno treat 57 as another document instead of as this one.
    if (docMode_ == TDocMode::AddFrom) record_ = 0;
    RecalcDocumentTotals();
  }
  SetCaption(CaptionText());
  // The status is taken from the list's current row, so a document being added, or a header
  // without a record, shows none.
  const std::string status = Str(header_, "record").empty() || Adding() ? std::string() : [this] {
    TTabraQuery* q = FindSharedQuery(kind_->HeaderQuery);
    return q != nullptr && q->Active() && !q->IsEmpty() ? DocumentStatusText(*q) : std::string();
  }();
  lblStatus.SetCaption(status.empty() ? std::string() : " Status: " + status);
  lblStatus.SetVisible(!status.empty());
  ShowStatusOfLine();
  // Display mode ends here: its fields are disabled, so checking them or moving the focus to them
  // would serve nothing.
  if (Displaying()) {
    SetFieldsChanged(false);
    return;
  }
  RunHeaderChecks();
  // The change mark is cleared after the checks because a check can itself write to a field:
  // CheckDate puts the program date into an empty date box. Without this a form just opened could
  // count as changed.
  SetFieldsChanged(false);
  if (edtArpcode.Enabled()) edtArpcode.SetFocus();
}

std::string TfrmSalesdet::CaptionText() const {
  return EntryCaption(*kind_, docMode_, AddedCount(), SettingsBlock[slot::CurrentTranType].AsString() == "DRILLDOWN",
                      SettingsBlock[slot::CurrentBatchId].AsString(), itemsToInvoice_);
}

// Declares the rows for the kind, then places them, and at the end attaches checks and change
// watches from the finished rows. It runs once, from FirstShow. A field that the kind does not use
// goes through HeaderRow as well, so that its value still loads and is kept.
void TfrmSalesdet::LayOutForKind() {
  const TSalesKind& k = *kind_;
  const bool gstOn = SettingsBlock[slot::GstOn].AsBoolean();
  const bool fromItems = !SettingsBlock[slot::DocSourceKind].AsString().empty();
  const bool salesOrders = SettingsBlock[slot::SalesOrdersOn].AsBoolean();
  const bool quoteField = (k.Is(K::DebtorInvoice) && SettingsBlock[slot::QuotationsOn].AsBoolean() && !itemsToInvoice_) ||
                          k.Is(K::CreditorInvoice);
  const std::string side = k.DebtorSide ? "ardata" : "apdata";
  // The header stores the party's record number while the box shows its code, so the first mapping
  // turns record into code and the second turns code into record. A record of 0 or less shows as
  // an empty box.
  HeaderRow(true, k.DebtorSide ? "De&btor (F2):" : "C&reditor (F2):", edtArpcode, "arprecno")
      .Maps([side](const Variant& record) {
              return Variant(IntOf(record) > 0 ? GetCodeOfRecord(IntOf(record), side) : std::string());
            },
            [side](const Variant& code) { return Variant(FindRecordByCode(TextOf(code), side, 0)); })
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckParty(); });
  fields.Add("", edtArpname).CaptionAt(TCaptionPlace::None);
  HeaderRow(true, k.NumberLabel, edtInvno, "invno").Width(TFieldWidth::Code).Checked([this] { return CheckNumber(); });
  fields.Add("", lblAuto).Follows().CaptionAt(TCaptionPlace::Own);
  // An empty or zero date is shown as the program date. No mapping back is given here.
  HeaderRow(true, "&Date:", datDate, "date")
      .Maps([](const Variant& date) {
              return date.IsNullOrEmpty() || date.AsDouble() == 0 ? Variant::FromDate(ProgramDate) : date;
            },
            {})
      .Width(TFieldWidth::Date)
      .Checked([this] { return CheckDate(); });
  // The linked quotation (debtors' invoices) or purchase order (creditors' invoices): its number,
  // or the number typed when none is linked.
  const bool po = k.Is(K::CreditorInvoice);
  // Two separate questions: linkField says that the kind has such a link, quoteField that the user
  // sees it. With quotations switched off, a debtors' invoice still gets a hidden row, so a stored
  // quotation number loads and is not lost.
  const bool linkField = po || (k.Is(K::DebtorInvoice) && !itemsToInvoice_);
  if (linkField) {
    HeaderRow(quoteField, po ? "P&O # (F2):" : "QT # (F2):", edtQuoteno, po ? "pono" : "qtno")
        .Maps([this, po](const Variant& number) {
                // This mapping looks at header_ as well as at its own value, so header_ must hold
                // the link's record before fields.Load runs. With qtrecno 12 the number is read
                // from quote record 12; with qtrecno 0 the stored qtno text is shown.
                const int32_t linked = Int(header_, po ? "porecno" : "qtrecno");
                return Variant(linked < 1 ? TextOf(number)
                                          : ScalarText(std::string("select invno from ") + (po ? "porder" : "quote") +
                                                           " where record=:n",
                                                       {{"n", Variant(linked)}}));
              },
              [](const Variant& number) { return Variant(TextOf(number)); })
        .Width(TFieldWidth::Code)
        .Checked([this] { return CheckQuoteno(); });
  }
  if (quoteField) {
    fields.Add("", spdQuoteno).Follows().Units(4).CaptionAt(TCaptionPlace::None);
    spdQuoteno.SetHint(po ? "Replace invoice's contents with purchase order's data"
                          : "Replace invoice's contents with quotation's data");
    spdQuoteno.SetVisible(po ? SettingsBlock[slot::PurchaseOrdersOn].AsBoolean() : true);
    if (po) {
      if (const TFieldRow* row = fields.RowOf(edtQuoteno); row != nullptr && row->Label != nullptr) {
        TFont bold = row->Label->Font();
        bold.Bold = true;
        row->Label->SetFont(bold);
      }
    }
  } else {
    if (!linkField) edtQuoteno.SetVisible(false);
    spdQuoteno.SetVisible(false);
  }
  // A creditors' invoice keeps its purchase-order number in the order field above.
  if (!po) HeaderRow(ShowsCustomerPo(k), "P&O No.:", edtPono, "pono").Width(TFieldWidth::Code);
  else edtPono.SetVisible(false);
  HeaderRow(true, "Other Re&f.:", edtOthrref, "othrref").Width(TFieldWidth::Code);
  HeaderRow(ShowsAttention(k), "A&ttention:", edtAttn, "attn");
  // Counts the rows used in the right-hand column, so blocks that a kind lacks leave no gap. With
  // pay type and salesman both shown, payment takes rows 0 and 1, salesman, ship-to and its
  // description take 2 to 4, and the signer lands on 5; without pay type the salesman starts at 0.
  int row = 0;
  // Builds a mapping from record number to shown text. The returned function keeps the two
  // pointers, so table and column have to be string literals, which outlive this call.
  auto codeOf = [](const char* table, const char* column) {
    return [table, column](const Variant& record) {
      return Variant(ScalarText(std::string("select ") + column + " from " + table + " where record=:n",
                                {{"n", Variant(IntOf(record))}}));
    };
  };
  HeaderRow(ShowsPayType(k), "Pa&y Type:", cboPaytype, "payrecno")
      .Maps(codeOf("paytype", "code"),
            [](const Variant& shown) {
              return Variant(ScalarInt("select record from paytype where code=:c", {{"c", Variant(TextOf(shown))}}));
            })
      .At(row, 1)
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckPaytype(); });
  HeaderRow(ShowsPayType(k), "Pay &Ref.:", edtPayref, "payref").At(row + 1, 1).Width(TFieldWidth::Code);
  if (ShowsPayType(k)) row += 2;
  HeaderRow(ShowsSalesman(k), "&Salesman:", cboSprecno, "sprecno")
      .Maps(codeOf("sp", "name"), [](const Variant& shown) { return Variant(FindRecordByCode(TextOf(shown), "sp", 1)); })
      .At(row, 1)
      .Checked([this] { return CheckSalesman(); });
  // A ship-to code is looked up together with the party's record, taken from the code box, so that
  // the same code under another debtor is not picked up.
  HeaderRow(ShowsSalesman(k), "S&hip To:", cboArearecno, "shiprecno")
      .Maps(codeOf("arship", "shipcode"),
            [this](const Variant& shown) {
              return Variant(ScalarInt("select record from arship where arprecno=:n and shipcode=:c",
                                       {{"n", fields.Value(edtArpcode)}, {"c", Variant(TextOf(shown))}}));
            })
      .At(row + 1, 1)
      .Width(TFieldWidth::Code);
  if (ShowsSalesman(k)) {
    fields.Add("", lblShipdesc).At(row + 2, 1).CaptionAt(TCaptionPlace::None);
    row += 3;
  } else {
    lblShipdesc.SetVisible(false);
  }
  // A signer record with no name in mnpsmain shows as "<Manual>", and "<Manual>" or an empty box
  // maps back to record 0.
  HeaderRow(HasSigner(k), "S&igned By:", cboSigner, "siguserrecno")
      .Maps([](const Variant& record) {
              const std::string name = ScalarText("select realname from mnpsmain where record=:n",
                                                  {{"n", Variant(IntOf(record))}});
              return Variant(name.empty() ? std::string("<Manual>") : name);
            },
            [](const Variant& shown) {
              const std::string name = shown.AsString() == "<Manual>" ? std::string() : TextOf(shown);
              return Variant(name.empty() ? 0
                                          : ScalarInt("select record from mnpsmain where realname=:c ",
                                                      {{"c", Variant(name)}}));
            })
      .At(row, 1);
  if (HasSigner(k)) ++row;
  // The order number appears once the document is past plain adding. In that mode the Orders
  // button further down stands in for it, as a way to fetch an order.
  const bool soShown = k.Is(K::DebtorInvoice) && salesOrders && docMode_ != TDocMode::Add;
  HeaderRow(soShown, "SO No.:", edtSono, "sono").At(row, 1).Width(TFieldWidth::Code);
  if (soShown) ++row;
  const bool doShown = k.Is(K::DebtorInvoice) || k.Is(K::Consignment);
  HeaderRow(doShown, "", chkDo4supp, "do4supp").At(row, 1).CaptionAt(TCaptionPlace::None);
  if (doShown) ++row;
  const bool cashShown = HasCashBox(k) && !fromItems;
  if (cashShown) chkCashsale.SetCaption(k.Is(K::CreditorInvoice) ? "CASH PURCHASE" : "CASH SALE");
  HeaderRow(cashShown, "", chkCashsale, "cashsale").At(row, 1).CaptionAt(TCaptionPlace::None);
  if (cashShown) ++row;
  if (k.Is(K::DebtorInvoice) && !fromItems) fields.Add("", cmdCsdata).At(row, 1).Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::None);
  else cmdCsdata.SetVisible(false);
  if (k.Is(K::DebtorInvoice) && salesOrders && docMode_ == TDocMode::Add) {
    fields.Add("", cmdSo).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  } else {
    cmdSo.SetVisible(false);
  }
  ++row;
  fields.Add("", lblStatus).At(row++, 1).CaptionAt(TCaptionPlace::None);
  if (Tag() == code::WarrantyClaimInvoicesChange && autoAssignOnly_) {
    fields.Add("", lblNote).At(row, 1).CaptionAt(TCaptionPlace::None);
    lblNote.SetVisible(true);
  }

  // Lines.
  const TFieldGrid g;
  std::vector<TGridColumn> columns = {
      {.FieldName = "ordrec", .Caption = "Ord", .Width = 4 * g.Unit, .Alignment = taRightJustify},
      {.FieldName = "maindesc", .Caption = "Main Description", .Width = g.FieldWidth + g.CodeWidth,
       .Footer = TFooterKind::Count, .FooterFormat = "0 \"items\""},
      {.FieldName = "qty", .Caption = "Qty", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
      {.FieldName = "unitp", .Caption = "Unit Pr.", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
       .Alignment = taRightJustify},
  };
  if (!k.Is(K::Consignment)) {
    columns.push_back({.FieldName = "xdiscamt", .Caption = "Disc.$", .Width = g.ShortWidth,
                       .DisplayFormat = "#,##0.00", .Alignment = taRightJustify});
  }
  if (gstOn) {
    columns.push_back({.FieldName = "taxamt", .Caption = "GST", .Width = g.ShortWidth, .DisplayFormat = "#,##0.00",
                       .Alignment = taRightJustify});
  }
  columns.push_back({.FieldName = "total", .Caption = "Total", .Width = g.AmountWidth, .DisplayFormat = "#,##0.00",
                     .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "###,##0.00"});
  // These two columns stay hidden; the row style needs valerror to be among the grid's columns.
  columns.push_back({.FieldName = "invno", .Caption = "Invoice No.", .Visible = false});
  columns.push_back({.FieldName = "valerror", .Caption = "Validation Error", .Visible = false});
  grdGrid.SetColumns(columns);
  grdGrid.SetShowFooter(true);
  fields.Add("", grdGrid).At(0, 0, 3).Lines(7).CaptionAt(TCaptionPlace::None);
  fields.Add("", cmdAdd).At(7, 0).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Add("", cmdChange).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Add("", cmdDisplay).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Add("", cmdDelete).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Add("", lblCode).At(7, 2).CaptionAt(TCaptionPlace::None);

  // Totals.
  fields.Add(gstOn ? "Gross w/o GST" : "Gross Amount", edtGrossamt).Width(TFieldWidth::Amount);
  HeaderRow(HasHeaderDiscount(k), "Dis&c.%:", edtDiscprct, "discprct")
      .Width(TFieldWidth::Amount)
      .Checked([this] { return CheckDiscount(edtDiscprct); });
  if (HasHeaderDiscount(k)) fields.Add("", lblCdiscamt).Follows().CaptionAt(TCaptionPlace::Own);
  else lblCdiscamt.SetVisible(false);
  HeaderRow(HasHeaderDiscount(k), "Disco&unt Amt.", edtDiscamt, "discamt")
      .Width(TFieldWidth::Amount)
      .Checked([this] { return CheckDiscount(edtDiscamt); });
  // Kinds with a header discount get the clickable label that opens the header GST dialog. The
  // others show the tax under a plain caption, with no way to enter a header tax.
  if (gstOn) {
    if (HasHeaderDiscount(k)) {
      fields.Add("", lblTaxamt).At(3, 0).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
      fields.Add("", edtTaxamt).Follows().Width(TFieldWidth::Amount);
    } else {
      lblTaxamt.SetVisible(false);
      fields.Add("GST Amount", edtTaxamt).Width(TFieldWidth::Amount);
    }
  } else {
    lblTaxamt.SetVisible(false);
    edtTaxamt.SetVisible(false);
  }
  const bool rounding = (k.Is(K::DebtorInvoice) || k.Is(K::Consignment));
  // A consignment shows the sub-total with or without GST, a debtors' invoice just with GST on.
  // Kinds without rounding have neither box, and the net amount moves up from row 2 to row 0.
  if (rounding && (gstOn || !k.Is(K::DebtorInvoice))) fields.Add("Sub-Total", edtSubtotal).At(0, 1).Width(TFieldWidth::Amount);
  else edtSubtotal.SetVisible(false);
  if (rounding) fields.Add("Rounding Adj.", edtRoundamt).At(1, 1).Width(TFieldWidth::Amount);
  else edtRoundamt.SetVisible(false);
  fields.Add(gstOn ? "Net With GST" : "Net Amount", edtNetamt).At(rounding ? 2 : 0, 1).Width(TFieldWidth::Amount);

  HeaderRow(true, "", memRemarks, "remarks").At(0, 0, 2).Lines(2).CaptionAt(TCaptionPlace::None).KeepsBlanks();
  fields.Add("Cha&nge", chkRemarks).At(2, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staStatus).At(0, 0, 3).CaptionAt(TCaptionPlace::None);
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&grpHeader, &grpLines, &grpTotals, &grpRemarks, &pnlStatus},
               {&dbNav, &cmdOK, &cmdCancel});

  // Checks are attached from the shown rows alone, so a document is not refused for a field the
  // user cannot see or correct.
  for (const TFieldRow& r : fields.Rows()) {
    if (r.Check) AddFieldCheck(*r.Control, r.Check);
  }
  // A change of any header field, shown or not, is a change of the document.
  for (const TFieldSet* set : {&fields, &hidden_}) {
    for (const TFieldRow& r : set->Rows()) {
      if (!r.Column.empty()) WatchField(*r.Control);
    }
  }
  if (k.Note) AddFieldCheck(memRemarks, [this] { return CheckRemarks(); });

  // Number field: assigned numbers only.
  if (autoAssignOnly_) {
    // With assigned numbers the box is disabled, and CheckNumber relies on that: it accepts a
    // disabled box without looking at the number.
    edtInvno.SetEnabled(false);
    TFont bold = edtInvno.Font();
    bold.Bold = true;
    edtInvno.SetFont(bold);
    edtInvno.SetColor(clInfoBk);
    lblAuto.SetVisible(Adding() && !k.Is(K::CreditorInvoice) && !k.Is(K::CreditorCredit));
  }
  if (Displaying()) {
    grpHeader.SetEnabled(false);
    edtDiscprct.SetEnabled(false);
    edtDiscamt.SetEnabled(false);
    lblTaxamt.SetEnabled(false);
    memRemarks.SetReadOnly(true);
    chkRemarks.SetVisible(false);
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    cmdDisplay.SetBounds(cmdAdd.Left(), cmdAdd.Top(), cmdAdd.Width(), cmdAdd.Height());
    cmdCancel.SetCaption("Close");
    // The navigator moves the shared list's own current row, and dbNavFirstRowChanged then reloads
    // the form from it. It is offered when the list is open and the form was not reached by
    // drilldown.
    if (!SettingsBlock[slot::DrilldownOpen].AsBoolean()) {
      if (TTabraQuery* list = FindSharedQuery(k.HeaderQuery); list != nullptr && list->Active()) {
        dtsHeader_.SetDataSet(list);
        dbNav.SetDataSource(&dtsHeader_);
        dbNav.SetVisible(true);
      }
    }
  }
}

// Also called by OfferToAdd after a new code has been entered, so it has to be repeatable. Signer
// names are taken once each, with blanks left out and "<Manual>" in first place.
void TfrmSalesdet::LoadLists() {
  cboPaytype.SetItems(Column("select code from paytype order by code"));
  cboSprecno.SetItems(Column("select name from sp order by name"));
  std::vector<std::string> signers{"<Manual>"};
  for (const std::string& n : Column("select realname from mnpsmain order by realname")) {
    if (!n.empty() && std::find(signers.begin(), signers.end(), n) == signers.end()) signers.push_back(n);
  }
  cboSigner.SetItems(signers);
}

// Copies the list's current row into header_ under its field names, including columns that no
// field shows. HeaderToSave later passes several of these on, such as the tax code, the batch and
// the cash debtor's details.
void TfrmSalesdet::LoadHeader() {
  header_.clear();
  TTabraQuery* q = FindSharedQuery(kind_->HeaderQuery);
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  for (int i = 0; i < q->FieldCount(); ++i) {
    const TField* f = q->Fields()[i];
    header_[f->FieldName()] = f->AsVariant();
  }
  record_ = Int(header_, "record");
  if (docMode_ == TDocMode::AddFrom) {
    // A copy of the document the list stands on: today's date, no status, the source's lines.
    header_["date"] = Variant::FromDate(ProgramDate);
    for (const char* flag : {"invprinted", "doprinted", "locked", "printed", "cancelled"}) header_[flag] = Variant(false);
    header_["valerror"] = Variant(std::string());
    // The copy starts without a number, so that it does not present the source's number as its
    // own; one has to be typed or assigned.
    header_["invno"] = Variant(std::string());
    if (kind_->Is(K::Quotation) || kind_->Is(K::PurchaseOrder)) header_["invrecno"] = Variant(0);
  }
}

void TfrmSalesdet::NewHeader() {
  header_.clear();
  record_ = 0;
  header_["date"] = Variant::FromDate(ProgramDate);
  if (kind_->Is(K::DebtorInvoice) || kind_->Is(K::Quotation) || kind_->Is(K::Consignment)) {
    // The first entry by code serves as default for pay type, salesman and area. An empty table
    // gives 0.
    header_["payrecno"] = Variant(ScalarInt("select record, code from paytype order by code top 1", {}));
    header_["sprecno"] = Variant(ScalarInt("select record, code from sp order by code top 1", {}));
    header_["arearecno"] = Variant(ScalarInt("select record, code from area order by code top 1", {}));
  }
  header_["discprct"] = Variant(0.0);
  header_["discamt"] = Variant(0.0);
  header_["htaxamt"] = Variant(0.0);
  header_["taxrecno"] = Variant(0);
  header_["roundamt"] = Variant(0.0);
  header_["batchrecno"] = Variant(SettingsBlock[slot::CurrentBatchRecord].AsInteger());
  // Such an invoice carries this fixed text as its number, and CheckNumber makes no duplicate
  // search for it.
  if (itemsToInvoice_) header_["invno"] = Variant(std::string("!?"));
}

// Returns a row in either case, so callers can chain mappings, widths and checks without asking
// whether the field is shown. A hidden control goes into hidden_, where its column is still
// loaded, watched for changes and readable through FieldValue, but it takes no place in the
// layout.
TFieldRow& TfrmSalesdet::HeaderRow(bool shown, std::string caption, TControl& control, std::string column) {
  if (shown) return fields.Add(std::move(caption), control, std::move(column));
  control.SetVisible(false);
  return hidden_.Add("", control, std::move(column));
}

// Puts header_ on the screen. The ship-to choices belong to the party, so the list is replaced
// before the stored choice is loaded. Callers fill header_ completely first, because some mappings
// read other columns than their own.
void TfrmSalesdet::ShowHeader() {
  const TSalesKind& k = *kind_;
  const char* side = k.DebtorSide ? "ardata" : "apdata";
  const int32_t party = Int(header_, "arprecno");
  cboArearecno.SetItems(Column("select shipcode from arship where arprecno=:n order by shipcode", {{"n", Variant(party)}}));
  fields.Load(header_);
  hidden_.Load(header_);
  edtArpname.SetText(party > 0 ? ScalarText(std::string("select arpname from ") + side + " where record=:n",
                                            {{"n", Variant(party)}})
                               : std::string());
  if (party > 0 && edtArpname.Text().empty()) edtArpname.SetText("Unknown Code");
  ShowShipDesc();
  // A code starting with "!" stands for a cash debtor: "!A1" qualifies, "A!1" does not, since
  // rfind with position 0 matches at the start of the text alone.
  cmdCsdata.SetEnabled(k.Is(K::DebtorInvoice) && (Trim(edtArpcode.Text()).rfind("!", 0) == 0) && !Displaying());
  // The slots are set here directly, so the line dialog and the checks work with this document's
  // party, date and salesman even though the user has not been through the fields.
  SettingsBlock[slot::DocPartyRecord] = Variant(party);
  SettingsBlock[slot::DocDate] = Variant::FromDate(datDate.Date());
  SettingsBlock[slot::DocSalesmanRecord] = Variant(FindRecordByCode(Trim(cboSprecno.Text()), "sp", 1));
}

// An empty code stands for the party's invoicing address. A code without a description for this
// party shows as "Unknown".
void TfrmSalesdet::ShowShipDesc() {
  const std::string code = Trim(cboArearecno.Text());
  std::string desc = "Invoicing address";
  if (!code.empty()) {
    desc = ScalarText("select shipdesc from arship where arprecno=:n and shipcode=:c",
                      {{"n", Variant(SettingsBlock[slot::DocPartyRecord].AsInteger())}, {"c", Variant(code)}});
    if (desc.empty()) desc = "Unknown";
  }
  lblShipdesc.SetCaption(desc);
}

// Marks the fields without waiting for the user to visit them. Disabled fields in the first group
// are passed over, such as a number that is assigned on saving.
void TfrmSalesdet::RunHeaderChecks() {
  for (TControl* c : std::initializer_list<TControl*>{&edtArpcode, &edtInvno, &datDate}) {
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Check && c->Enabled()) MarkField(*c, row->Check());
  }
  if (edtQuoteno.Visible()) MarkField(edtQuoteno, CheckQuoteno());
  if (cboPaytype.Visible()) MarkField(cboPaytype, CheckPaytype());
  if (cboSprecno.Visible()) MarkField(cboSprecno, CheckSalesman());
  if (kind_->Note) MarkField(memRemarks, CheckRemarks());
}

// --- Lines -------------------------------------------------------------------------------------

void TfrmSalesdet::OpenLines(int32_t salerecno, const std::string& lineTable) {
  // Rebuilds the line buffer for one document. Without lineTable it reads the kind's own lines;
  // CopyFromLink passes the quotation's or purchase order's line table to fill the buffer with
  // foreign lines. The grid is detached while the query is closed and given new SQL, and attached
  // again at the end.
  const std::string table = lineTable.empty() ? std::string(kind_->LineTable) : lineTable;
  TTabraQuery& q = Lines();
  grdGrid.SetDataSource(nullptr);
  // The SQL is remembered at the first opening alone. The form reopens the buffer for other
  // documents, and saving the text again then would replace the original with this form's own SQL,
  // which RestoreLines must not put back.
  if (savedLineSql_.empty()) savedLineSql_ = q.SQLText();
  std::vector<std::string> columns;
  {
    auto probe = NewQuery();
    // The query is there for its column names, not for rows. The line tables differ from kind to
    // kind, so the buffer's SQL is built from the columns that the table really has.
    SetQuerySql(*probe, "select * from " + table + " where record=-1");
    probe->Open();
    for (int i = 0; i < probe->FieldCount(); ++i) columns.push_back(probe->Fields()[i]->FieldName());
  }
  q.Close();
  q.SetSQLText(LineBufferSql(table, columns));
  q.ParamByName("nSalerecno")->SetAsInteger(salerecno);
  q.Open();
  // The document's own lines as stored, before the buffer numbers them: another workstation's
  // change of any of them since refuses this form's save.
  if (lineTable.empty() && docMode_ == TDocMode::Change && salerecno > 0 && salerecno == record_ &&
      !LoadedRows().Empty())
    LoadedRows().KeepRows(table, "salerecno", salerecno, q);
  RenumberLines();
  dtsLines_.SetDataSet(&q);
  grdGrid.SetDataSource(&dtsLines_);
}

void TfrmSalesdet::KeepLoadedHeader() {
  // The header first: the record the form edits (OpenLines adds its lines). A note's invoice
  // applications go with its save too.
  LoadedRows().Clear();
  // The clearing above applies in the other modes too, so nothing kept for an earlier document
  // stays behind. An empty set also tells OpenLines to keep no lines, which is why this method has
  // to run before it.
  if (docMode_ != TDocMode::Change) return;
  LoadedRows().Keep(kind_->HeaderTable, record_, header_);
  if (kind_->Note && !LoadedRows().Empty())
    LoadedRows().KeepStored(std::string(kind_->HeaderTable) + "inv", "salerecno", record_);
}

// Replaces what is on the screen with the document as the database holds it now, so entries not
// yet saved are dropped. The header comes from the table and not from the list's query, whose row
// may be older. If the record no longer exists, StoredRowsChanged(true) is called and the form
// keeps its contents.
void TfrmSalesdet::ShowStoredAgain() {
  const TStoredRow stored = StoredRowOf(kind_->HeaderTable, record_);
  if (stored.empty()) {
    StoredRowsChanged(true);
    return;
  }
  {
    TLoadScope loading(*this);
    header_ = THeaderValues(stored.begin(), stored.end());
    ShowHeader();
    KeepLoadedHeader();
    OpenLines(record_);
    RecalcDocumentTotals();
    RunHeaderChecks();
  }
  ShowStatusOfLine();
  SetFieldsChanged(false);
}

// Runs when the form closes. A row still being edited is cancelled before the query closes, and a
// missing buffer just ends the method. The saved SQL is empty if no lines were ever opened, and
// then the query's text is left alone.
void TfrmSalesdet::RestoreLines() {
  grdGrid.SetDataSource(nullptr);
  TTabraQuery* q = FindSharedQuery("qrySalesdet");
  if (q == nullptr) return;
  if (q->State() == dsEdit || q->State() == dsInsert) q->Cancel();
  q->Close();
  if (!savedLineSql_.empty()) q->SetSQLText(savedLineSql_);
}

// Numbers the lines in steps of 5, which leaves gaps between neighbours: three lines get 1, 6 and
// 11, and NextLineOrder becomes 16. An empty buffer sets it to 1. The scope guard turns the
// controls on again even if a post throws.
void TfrmSalesdet::RenumberLines() {
  TTabraQuery& q = Lines();
  int order = 1;
  q.DisableControls();
  auto enable = ScopeExit([&] { q.EnableControls(); });
  // Visit the rows by bookmark: a posted row may move in the result's order.
  std::vector<TBookmark> rows;
  for (q.First(); !q.Eof(); q.Next()) rows.push_back(q.GetBookmark());
  for (const TBookmark& row : rows) {
    q.GotoBookmark(row);
    q.Edit();
    q.FieldByName("ordrec")->SetAsInteger(order);
    q.Post();
    order += 5;
  }
  q.First();
  SettingsBlock[slot::NextLineOrder] = Variant(order);
}

// A row without a stock record does not count as a line, so changing, displaying and deleting pass
// over it.
bool TfrmSalesdet::HasCurrentLine() {
  TTabraQuery& q = Lines();
  return q.Active() && !q.IsEmpty() && !q.FieldByName("stkrecno")->IsNull() &&
         q.FieldByName("stkrecno")->AsInteger() > 0;
}

void TfrmSalesdet::ShowStatusOfLine() {
  std::string valerror, code;
  TTabraQuery& q = Lines();
  if (q.Active() && !q.IsEmpty()) {
    valerror = Trim(q.FieldByName("valerror")->AsString());
    code = Trim(q.FieldByName("code")->AsString());
  }
  staStatus.SetCaption(valerror);
  pnlStatus.SetColor(valerror.empty() ? clSilver : clYellow);
  lblCode.SetCaption(code);
}

// Collects the lines, the header discount and the header GST, lets the calculation produce
// totals_, and shows the result. It must run after a change to any of these inputs, and SaveInput
// runs it once more so that the saved amounts fit the lines.
void TfrmSalesdet::RecalcDocumentTotals() {
  TTotalsInput in;
  TTabraQuery& q = Lines();
  int count = 0;
  if (q.Active()) {
    q.DisableControls();
    auto enable = ScopeExit([&] { q.EnableControls(); });
    // The loop below moves the buffer's current row, so the position is kept and restored;
    // otherwise the grid's selection would jump after each recalculation.
    const TBookmark here = q.GetBookmark();
    auto num = [&](const char* n) {
      const TField* f = q.FieldByName(n);
      return f->IsNull() ? 0.0 : f->AsFloat();
    };
    for (q.First(); !q.Eof(); q.Next()) {
      ++count;
      const TField* stk = q.FieldByName("stkrecno");
      in.Lines.push_back({.HasStock = !stk->IsNull() && stk->AsInteger() > 0, .Gross = num("grossamt"),
                          .DiscAmt = num("discamt"), .DiscPrct = num("discprct"), .TaxAmt = num("taxamt")});
    }
    if (count > 0 && q.BookmarkValid(here)) q.GotoBookmark(here);
  }
  in.DiscAmt = edtDiscamt.Value().ToDouble();
  in.DiscPrct = edtDiscprct.Value().ToDouble();
  in.HeaderGst = Num(header_, "htaxamt");
  in.CashRounding = (kind_->Is(K::DebtorInvoice) || kind_->Is(K::Consignment)) &&
                    SettingsBlock[slot::CashRoundingOn].AsBoolean();
  // While editing, the rounding is worked out anew. In display mode the stored roundamt is handed
  // over and no new one is asked for, so an old document shows the rounding it was saved with.
  in.ComputeRounding = !Displaying();
  in.StoredRounding = Num(header_, "roundamt");
  // The namespace has to be written out, because inside the class the plain name means this
  // method.
  totals_ = documents::RecalcDocumentTotals(in);
  SettingsBlock[slot::TaxableAmount] = Variant(Currency::FromExtended(totals_.Taxable));
  lblCdiscamt.SetCaption(in.DiscPrct > 0 ? Amount(totals_.HeaderDiscount) : "0.00");
  edtGrossamt.SetText(Amount(totals_.Gross));
  edtTaxamt.SetText(Amount(totals_.LineGst + totals_.HeaderGst));
  edtSubtotal.SetText(in.CashRounding ? Amount(totals_.SubTotal) : std::string());
  edtRoundamt.SetText(in.CashRounding ? Amount(totals_.Rounding) : std::string());
  edtNetamt.SetText(Amount(totals_.Net));
  std::vector<TGridColumn> columns = grdGrid.Columns();
  for (TGridColumn& c : columns) {
    if (c.FieldName == "maindesc") c.FooterFormat = count == 1 ? "0 \"item\"" : "0 \"items\"";
  }
  grdGrid.SetColumns(columns);
}

// Opens the line dialog after a chain of refusals: no line to work on, no party or salesman for
// kinds that need them, too many lines when adding, and no access right. Display skips the party
// and salesman test, since it changes nothing.
void TfrmSalesdet::OpenLine(TEntryMode mode) {
  if (mode != TEntryMode::Add && !HasCurrentLine()) return;
  if (mode != TEntryMode::Display && NeedsPartyAndSalesman(*kind_) &&
      (SettingsBlock[slot::DocPartyRecord].AsInteger() <= 0 || SettingsBlock[slot::DocSalesmanRecord].AsInteger() <= 0)) {
    ShowWarning(SDocPartyAndSalesmanFirst);
    return;
  }
  if (mode == TEntryMode::Add) {
    if (const std::string refusal = DocLineRefusal(Lines().RecordCount()); !refusal.empty()) {
      ShowWarning(refusal);
      return;
    }
  }
  const int32_t lineCode = LineCodeOf(*kind_, mode);
  if (!CheckModuleAccess(lineCode, false, "")) return;
  // Starts the count of line errors from the header's invalid fields. After the dialog, Save is
  // enabled when both this count and the header's own count are 0.
  LineErrorCount = InvalidFieldCount();
  SettingsBlock[slot::DocDate] = Variant::FromDate(datDate.Date());
  {
    auto dialog = TForm::Create<TfrmSalesd2>();
    dialog->SetTag(lineCode);
    // The dialog gets a pointer to header_, not a copy, so both work on the same values. The inner
    // block ends the dialog's life before the form goes on.
    dialog->SetDocumentHeader(&header_);
    dialog->ShowModal();
    if (dialog->KeptLines() > 0) SetFieldsChanged(true);
  }
  grdGrid.Refresh();
  RecalcDocumentTotals();
  ShowStatusOfLine();
  if (!Displaying()) cmdOK.SetEnabled(InvalidFieldCount() == 0 && LineErrorCount == 0);
}

// After the row is gone the totals, the status line and the change mark are brought up to date
// here; nothing else does so for a deletion.
void TfrmSalesdet::cmdDeleteClick() {
  if (!HasCurrentLine()) return;
  if (!CheckModuleAccess(kind_->LineDelete, false, "")) return;
  if (!ConfirmNo(SDocDeleteLine)) return;
  Lines().Delete();
  RecalcDocumentTotals();
  ShowStatusOfLine();
  SetFieldsChanged(true);
}

// --- Checks ------------------------------------------------------------------------------------

std::string TfrmSalesdet::CheckParty() {
  // The checks return empty text for a valid field and otherwise the message to show. This one
  // also writes the party's record into its slot, with 0 for an empty code, and OpenLine depends
  // on that slot before it lets a line be edited.
  const std::string code = Trim(edtArpcode.Text());
  if (code.empty()) {
    SettingsBlock[slot::DocPartyRecord] = Variant(0);
    return SDocFieldBlank;
  }
  const int32_t record = FindRecordByCode(code, kind_->DebtorSide ? "ardata" : "apdata", 0);
  SettingsBlock[slot::DocPartyRecord] = Variant(record);
  return record > 0 ? "" : SDocCodeInvalid;
}

// Looks up the party and refreshes what follows from it: cash handling, salesman, pay type,
// attention, name and ship-to list. Besides leaving the box, PickParty and StartNextDocument call
// it, because they set the code themselves.
void TfrmSalesdet::edtArpcodeExit() {
  if (Displaying()) return;
  const TSalesKind& k = *kind_;
  const std::string code = Trim(edtArpcode.Text());
  const char* side = k.DebtorSide ? "ardata" : "apdata";
  const int32_t record = code.empty() ? 0 : FindRecordByCode(code, side, 0);
  SettingsBlock[slot::DocPartyRecord] = Variant(record);
  const bool cash = code.rfind("!", 0) == 0;
  if (k.Is(K::DebtorInvoice)) {
    // For a cash debtor the cash sale is ticked and locked. Changing to another code unlocks the
    // box but leaves the tick as it is, for the user to decide.
    cmdCsdata.SetEnabled(cash);
    if (cash) chkCashsale.SetChecked(true);
    chkCashsale.SetEnabled(!cash);
  }
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select * from ") + side + " where record=:n", {{"n", Variant(record)}});
  q->Open();
  const bool found = !q->Eof();
  auto text = [&](const char* n) {
    const TField* f = q->FindField(n);
    return found && f != nullptr && !f->IsNull() ? Trim(f->AsString()) : std::string();
  };
  // The party's usual salesman and area are taken over while adding; an existing document keeps
  // those it was saved with.
  if (Adding() && found && (k.Is(K::DebtorInvoice) || k.Is(K::Quotation) || k.Is(K::Consignment))) {
    const TField* sp = q->FindField("arpsprecno");
    const TField* area = q->FindField("arparearecno");
    if (sp != nullptr && !sp->IsNull()) {
      header_["sprecno"] = Variant(sp->AsInteger());
      cboSprecno.SetText(ScalarText("select name from sp where record=:n", {{"n", Variant(sp->AsInteger())}}));
      MarkField(cboSprecno, CheckSalesman());
    }
    if (area != nullptr && !area->IsNull()) header_["arearecno"] = Variant(area->AsInteger());
  }
  if (k.Is(K::DebtorInvoice) || k.Is(K::Consignment)) {
    // Clears the cash debtor's name, address and contact when the code is an ordinary one, so
    // details entered for an earlier "!" code are not saved with another party.
    if (!cash) {
      for (const char* c : {"csarpname", "csarpadd1", "csarpadd2", "csarpadd3", "csarpcp", "csarphp"}) {
        header_[c] = Variant(std::string());
      }
    } else if (Adding() && !cboPaytype.Items().empty()) {
      cboPaytype.SetText("CASH");
      MarkField(cboPaytype, CheckPaytype());
    }
  }
  // While adding, the attention text is rebuilt on each exit. On an existing document this happens
  // just when the code differs from the one on entry, so typed text survives a mere pass through
  // the box.
  if (ShowsAttention(k) && (Adding() || code != enteredParty_)) {
    edtAttn.SetText(AttentionText(text("arpcp"), text("arptel1"), text("arphp"), text("arpfax")));
  }
  edtArpname.SetText(code.empty() ? std::string() : found ? text("arpname") : std::string("Unknown Code"));
  if ((k.Is(K::DebtorInvoice) || k.Is(K::Consignment) || k.Is(K::Quotation)) && code != enteredParty_) {
    cboArearecno.SetItems(
        Column("select shipcode from arship where arprecno=:n order by shipcode", {{"n", Variant(record)}}));
    ShowShipDesc();
  }
  // The new code becomes the reference for the next exit. This is needed after PickParty, where
  // the box was not left and entered again.
  enteredParty_ = code;
}

// The picked code is set by the program, so the exit handling and the check are run by hand to
// bring the name, the slots and the mark in line with it.
void TfrmSalesdet::PickParty() {
  if (auto chosen = PickCode(kind_->DebtorSide ? lookup::Debtors : lookup::Creditors, edtArpcode.Text())) {
    edtArpcode.SetText(*chosen);
    edtArpcodeExit();
    MarkField(edtArpcode, CheckParty());
  }
}

// Gathers the facts and leaves the verdict to DocNumberMessage. The search compares both sides in
// upper case, so "a5" meets "A5". Own carries the record being edited, so that its own row can be
// told from a duplicate: changing record 40 finds 40 itself, while a new document has 0 and finds
// strangers alone.
std::string TfrmSalesdet::CheckNumber() {
  if (!edtInvno.Enabled()) return "";
  TNumberFacts f;
  f.Changing = docMode_ == TDocMode::Change;
  f.ItemsToInvoice = itemsToInvoice_;
  f.BillAssigned = kind_->Is(K::WarrantyBill) && Flag(header_, "invnoassigned");
  f.Own = record_;
  const std::string number = Trim(edtInvno.Text());
  if (!number.empty() && !itemsToInvoice_) {
    const char* table = kind_->Is(K::WarrantyBill) ? "sales" : kind_->HeaderTable;
    auto q = NewQuery();
    SetQuerySql(*q, std::string("select record from ") + table + " where upper(invno)=:cInvno and record>0 ",
                {{"cInvno", Variant(UpperCase(number))}});
    q->Open();
    for (; !q->Eof(); q->Next()) f.Found.push_back(q->Fields()[0]->AsInteger());
    if (kind_->Is(K::WarrantyBill)) f.Own = 0;  // a bill is checked against the debtors' invoices
  }
  return DocNumberMessage(*kind_, number, f);
}

// An empty date is replaced by the program date before the test, and the slot is updated even when
// the date is then refused.
std::string TfrmSalesdet::CheckDate() {
  if (datDate.Date() == 0) datDate.SetDate(ProgramDate);
  SettingsBlock[slot::DocDate] = Variant::FromDate(datDate.Date());
  return DocDateMessage(*kind_, datDate.Date(), CurrentEntryDateFacts(), itemsToInvoice_);
}

std::string TfrmSalesdet::CheckPaytype() {
  return !cboPaytype.Visible() || !Trim(cboPaytype.Text()).empty() ? "" : SDocSelectionBlank;
}

// The slot follows the box even when the check fails: an empty name sets it to 0, which makes
// OpenLine refuse to edit lines for kinds that need a salesman.
std::string TfrmSalesdet::CheckSalesman() {
  const std::string name = Trim(cboSprecno.Text());
  SettingsBlock[slot::DocSalesmanRecord] = Variant(name.empty() ? 0 : FindRecordByCode(name, "sp", 1));
  return !cboSprecno.Visible() || !name.empty() ? "" : SDocSelectionBlank;
}

std::string TfrmSalesdet::CheckDiscount(TMoneyEdit& edit) {
  return edit.Value().ToDouble() < 0 ? SDocValueNegative : "";
}

// Used for kinds with Note set, whose remarks must say something; text made of blanks counts as
// empty.
std::string TfrmSalesdet::CheckRemarks() { return Trim(memRemarks.Text()).empty() ? SDocFieldBlank : ""; }

std::string TfrmSalesdet::CheckQuoteno() {
  if (!edtQuoteno.Visible()) return "";
  // Two settings work independently. The valid switch demands a number that exists; the one-to-one
  // switch demands that no other invoice uses it. With both off, an empty or unknown number
  // passes, which is why spdQuotenoClick looks for the source itself.
  const TPreferFacts prefer = ReadPrefer();
  const bool po = kind_->Is(K::CreditorInvoice);
  const bool valid = po ? prefer.ValidPo : prefer.ValidQt;
  const bool oneToOne = po ? prefer.OnePo : prefer.OneQt;
  const std::string number = Trim(edtQuoteno.Text());
  if (number.empty()) {
    if (!valid) return "";
    return po ? "Purchase order number cannot be blank" : "Quotation number cannot be blank";
  }
  const int32_t linked =
      ScalarInt(std::string("select record from ") + (po ? "porder" : "quote") + " where invno=:c", {{"c", Variant(number)}});
  if (valid && linked <= 0) return po ? "Purchase order number is not valid" : "Quotation number is not valid";
  if (oneToOne && linked > 0) {
    const std::string sql = po ? "select record from apinv where porecno=:n and record>0"
                               : std::string("select record from ") + (kind_->Is(K::Consignment) ? "consign" : "sales") +
                                     " where qtrecno=:n and record>0 ";
    for (const std::string& r : Column(sql, {{"n", Variant(linked)}})) {
      // The document's own row may hold the link: changing record 40 accepts a result of 40 and
      // refuses 41. In a new document record_ is 0, so a single row found is enough to refuse. The
      // query's record>0 rules out Null, so stoi gets digits.
      if (std::stoi(r) != record_) {
        return po ? "This purchase order number is already in use by another invoice"
                  : "This quotation number is already in use by another invoice";
      }
    }
  }
  return "";
}

// --- Dialogs -----------------------------------------------------------------------------------

void TfrmSalesdet::lblTaxamtClick() {
  // A header GST and line GST exclude each other. The totals are refreshed first so that LineGst
  // reflects the present lines, and the dialog is refused if it is above 0.
  if (Displaying()) return;
  RecalcDocumentTotals();
  if (totals_.LineGst > 0) {
    ShowWarning(SDocLineGstPresent);
    return;
  }
  {
    auto dialog = TForm::Create<TfrmGstamt>();
    dialog->SetTag(Tag());
    dialog->SetTax(HeaderTaxOf(header_));
    dialog->ShowModal();
    // The dialog works on its own tax value, and header_ changes just when the user saved it
    // there.
    if (dialog->Saved()) SetHeaderTax(header_, dialog->Tax());
  }
  RecalcDocumentTotals();
}

// The dialog edits header_ through the pointer, so the details need no copying back. A contact
// name then also fills the attention box, while an empty one leaves the attention text as it was.
void TfrmSalesdet::cmdCsdataClick() {
  {
    auto dialog = TForm::Create<TfrmCashdr>();
    dialog->SetHeader(&header_);
    dialog->ShowModal();
  }
  const std::string contact = Str(header_, "csarpcp");
  if (!contact.empty()) {
    edtAttn.SetText(CashDebtorAttention(contact, Str(header_, "csarphp")));
    edtAttn.SetFocus();
  }
}

void TfrmSalesdet::spdQuotenoClick() {
  if (Displaying()) return;
  const bool po = kind_->Is(K::CreditorInvoice);
  const std::string noun = po ? "purchase order" : "quotation";
  const int32_t source = ScalarInt(std::string("select record from ") + (po ? "porder" : "quote") + " where invno=:c",
                                   {{"c", Variant(Trim(edtQuoteno.Text()))}});
  const std::string check = CheckQuoteno();
  MarkField(edtQuoteno, check);
  // Both tests are needed: CheckQuoteno can accept an empty or unknown number when validation is
  // off, and an existing number can still be refused as used by another invoice.
  if (source <= 0 || !check.empty()) {
    ShowWarning("The " + noun + " number cannot be found");
    return;
  }
  if (!ConfirmNo("Are you sure you want to REPLACE the invoice data with the " + noun + " data?")) return;
  CopyFromLink(source);
}

// The header and lines of the linked quotation (or purchase order) replace the document's.
void TfrmSalesdet::CopyFromLink(int32_t source) {
  // Overwrites header_ and the line buffer from the source but stores nothing; the document
  // changes in the database when the user saves. A column that the source table lacks keeps its
  // present value.
  const bool po = kind_->Is(K::CreditorInvoice);
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select * from ") + (po ? "porder" : "quote") + " where record=:n", {{"n", Variant(source)}});
  q->Open();
  if (q->Eof()) return;
  const bool debtorDoc = kind_->Is(K::DebtorInvoice) || kind_->Is(K::Consignment);
  for (const char* c : {"arprecno", "payrecno", "payref", "othrref", "sprecno", "arearecno", "shiprecno", "ctrlrecno",
                        "grossamt", "discamt", "discprct", "cdiscamt", "taxamt", "taxrecno", "htaxamt", "netamt",
                        "remarks", "payfor", "userrecno"}) {
    if (const TField* f = q->FindField(c)) header_[c] = f->AsVariant();
  }
  // Debtors' documents take attention, customer order number and signer from the quotation and
  // link to it through qtrecno. A creditors' invoice records the typed purchase order number as
  // pono and links through porecno.
  if (debtorDoc) {
    if (const TField* f = q->FindField("attn")) header_["attn"] = f->AsVariant();
    if (const TField* f = q->FindField("pono")) header_["pono"] = f->AsVariant();
    if (const TField* f = q->FindField("siguserrecno")) header_["siguserrecno"] = f->AsVariant();
    header_["qtrecno"] = Variant(source);
  } else {
    header_["pono"] = Variant(Trim(edtQuoteno.Text()));
    header_["porecno"] = Variant(source);
  }
  header_["date"] = Variant::FromDate(ProgramDate);
  for (const char* flag : {"invprinted", "doprinted", "locked", "printed", "cancelled"}) header_[flag] = Variant(false);
  header_["valerror"] = Variant(std::string());
  header_["batchrecno"] = Variant(SettingsBlock[slot::CurrentBatchRecord].AsInteger());
  {
    TLoadScope loading(*this);
    // ShowHeader writes header_'s number into the box, but a number typed since loading is not in
    // header_ until HeaderToSave runs. Keeping the text aside saves the user's number.
    const std::string keepNumber = edtInvno.Text();
    ShowHeader();
    edtInvno.SetText(keepNumber);
    OpenLines(source, po ? "porder2" : "quote2");
    RecalcDocumentTotals();
  }
  RunHeaderChecks();
  SetFieldsChanged(true);
}

void TfrmSalesdet::cmdSoClick() {
  if (!CheckModuleAccess(code::OpenSalesOrdersDisplay, false, "")) return;
  // The list form hands its choice back through this global. Clearing it first makes a closed list
  // without a choice look empty instead of repeating an earlier pick.
  LookupChosenCode.clear();
  {
    auto list = TForm::Create<TfrmSohlp>();
    list->ShowModal();
  }
  const std::string chosen = LookupChosenCode;
  if (chosen.empty()) return;
  TakeOverSalesOrder(chosen);
  MarkField(edtArpcode, CheckParty());
  if (edtArpcode.Enabled()) edtArpcode.SetFocus();
}

bool TfrmSalesdet::TakeOverSalesOrder(const std::string& orderRecord) {
  TBusyWindowGuard busy("Extracting Sales Order Details. Please Wait...");
  // The order's record is a stored text key: bound, never spliced into the statement.
  auto q = NewQuery();
  // The joins give one row per order line, with the order's header repeated in each. The first row
  // supplies the header, and the loop below goes on from that same row. An order without lines
  // yields a single row with a Null stkrecno, which the loop skips. The b-prefixed names keep line
  // amounts apart from header amounts of the same name.
  SetQuerySql(*q,
              "select a.arprecno, c.arpcode, c.arpname, c.arpcp, c.arptel1, c.arpfax, a.date, a.tranno, a.gross, "
              "a.discamt, a.roundadj, a.net, a.remarks, a.userrecno, b.stkrecno, b.maindesc, b.adddesc, b.qty, "
              "b.unitp, b.discprct as bdiscprct, b.discamt as bdiscamt, b.cdiscamt as bcdiscamt, b.gross as bgross, "
              "b.taxrecno as btaxrecno, b.taxamt as btaxamt, b.net as bnet, b.remarks as bremarks from order a left "
              "join orderdet b on (a.record=b.tranrecno) left join ardata c on (a.arprecno=c.record) where "
              "a.record=:cRecord",
              {{"cRecord", Variant(orderRecord)}});
  q->Open();
  if (q->Eof()) return false;
  auto text = [&](const char* n) {
    const TField* f = q->FieldByName(n);
    return f->IsNull() ? std::string() : Trim(f->AsString());
  };
  auto num = [&](const char* n) {
    const TField* f = q->FieldByName(n);
    return f->IsNull() ? 0.0 : f->AsFloat();
  };
  auto integer = [&](const char* n) {
    const TField* f = q->FieldByName(n);
    return f->IsNull() ? 0 : f->AsInteger();
  };
  header_["record"] = Variant(-1);
  header_["arprecno"] = Variant(integer("arprecno"));
  header_["attn"] = Variant(text("arpcp") + " (Tel.: " + text("arptel1") + " Fax.: " + text("arpfax") + ")");
  header_["othrref"] = Variant(text("tranno"));
  header_["sono"] = Variant(text("tranno"));
  header_["sprecno"] = Variant(integer("userrecno"));
  header_["userrecno"] = Variant(integer("userrecno"));
  // The order's discount is folded into the gross and the discount fields are set to 0: a gross of
  // 100 with a discount of 10 arrives as 90 without discount, so it is not taken off twice.
  header_["grossamt"] = Variant(num("gross") - num("discamt"));
  header_["discprct"] = Variant(0.0);
  header_["discamt"] = Variant(0.0);
  header_["cdiscamt"] = Variant(0.0);
  header_["taxamt"] = Variant(0.0);
  header_["taxrecno"] = Variant(0);
  header_["roundamt"] = Variant(num("roundadj"));
  header_["netamt"] = Variant(num("net"));
  header_["remarks"] = Variant(text("remarks"));
  const int32_t defsales = ScalarInt("select defsales from prefer", {});
  {
    TLoadScope loading(*this);
    ShowHeader();
    OpenLines(-1);
    TTabraQuery& lines = Lines();
    int order = 1;
    for (; !q->Eof(); q->Next()) {
      if (q->FieldByName("stkrecno")->IsNull()) continue;
      lines.Append();
      lines.FieldByName("record")->SetAsInteger(-999);
      lines.FieldByName("salerecno")->SetAsInteger(-1);
      lines.FieldByName("ordrec")->SetAsInteger(order);
      order += 5;
      lines.FieldByName("stkrecno")->SetAsInteger(integer("stkrecno"));
      lines.FieldByName("code")->SetAsString(GetCodeOfRecord(integer("stkrecno"), "stokdat"));
      lines.FieldByName("maindesc")->SetAsString(text("maindesc"));
      lines.FieldByName("adddesc")->SetAsString(q->FieldByName("adddesc")->IsNull() ? std::string()
                                                                                     : q->FieldByName("adddesc")->AsString());
      lines.FieldByName("qty")->SetAsFloat(num("qty"));
      lines.FieldByName("unitp")->SetAsFloat(num("unitp"));
      lines.FieldByName("grossamt")->SetAsFloat(num("bgross"));
      lines.FieldByName("discamt")->SetAsFloat(num("bdiscamt"));
      lines.FieldByName("discprct")->SetAsFloat(num("bdiscprct"));
      lines.FieldByName("cdiscamt")->SetAsFloat(num("bcdiscamt"));
      // The grid's discount column shows the larger of the two amounts: a discamt of 0 with a
      // cdiscamt of 7.50 shows 7.50.
      lines.FieldByName("xdiscamt")->SetAsFloat(std::max(num("bdiscamt"), num("bcdiscamt")));
      lines.FieldByName("taxamt")->SetAsFloat(num("btaxamt"));
      lines.FieldByName("taxrecno")->SetAsInteger(integer("btaxrecno"));
      lines.FieldByName("total")->SetAsFloat(num("bnet"));
      lines.FieldByName("glrecno")->SetAsInteger(defsales);
      lines.FieldByName("remarks")->SetAsString(text("bremarks"));
      lines.Post();
    }
    // OpenLines set this slot before the order's lines were appended, so it is set again: after
    // three lines numbered 1, 6 and 11 the next one gets 16.
    SettingsBlock[slot::NextLineOrder] = Variant(order);
    lines.First();
    RecalcDocumentTotals();
  }
  SetFieldsChanged(true);
  return true;
}

// The navigator has already moved the shared list, so the form rereads its current row and repeats
// the loading steps of FirstShow. No field checks follow, since the navigator is shown in display
// mode alone.
void TfrmSalesdet::dbNavFirstRowChanged() {
  {
    TLoadScope loading(*this);
    LoadHeader();
    ShowHeader();
    KeepLoadedHeader();
    if (edtArpcode.Text().empty()) edtArpcode.SetText("???");
    OpenLines(record_);
    RecalcDocumentTotals();
  }
  TTabraQuery* q = FindSharedQuery(kind_->HeaderQuery);
  const std::string status = q != nullptr && q->Active() && !q->IsEmpty() ? DocumentStatusText(*q) : std::string();
  lblStatus.SetCaption(status.empty() ? std::string() : " Status: " + status);
  lblStatus.SetVisible(!status.empty());
  ShowStatusOfLine();
}

// Offers to create a pay type or salesman that is not in the list; the match is exact, including
// case. The address comparison tells which of the two boxes is meant.
void TfrmSalesdet::OfferToAdd(TComboBox& list) {
  if (Displaying()) return;
  const std::string typed = Trim(list.Text());
  const auto& items = list.Items();
  if (typed.empty() || std::find(items.begin(), items.end(), typed) != items.end()) return;
  const bool pay = &list == &cboPaytype;
  if (!ConfirmNo(std::string(pay ? "Payment mode" : "Salesman") + " not found. Do you wish to add?")) return;
  // The entry screen is told through these two globals what to add. The scope guard resets them
  // even if the screen throws, so that a later, ordinary opening does not start with an old name.
  AddFromEntry = true;
  NewCodeName = typed;
  auto reset = ScopeExit([] {
    AddFromEntry = false;
    NewCodeName.clear();
  });
  RunScreen(pay ? "TfrmAreadet" : "TfrmSpdet", pay ? code::PaymentModesAdd : code::SalesmenAdd);
  LoadLists();
  const auto& now = list.Items();
  // The text stays just if the reloaded list now contains it. If the user cancelled or saved
  // another name, the box is emptied and its check asks for a choice.
  list.SetText(std::find(now.begin(), now.end(), typed) != now.end() ? typed : std::string());
}

// --- Save --------------------------------------------------------------------------------------

Variant TfrmSalesdet::FieldValue(const TControl& control) const {
  return fields.RowOf(control) != nullptr ? fields.Value(control) : hidden_.Value(control);
}

// Besides building the result, this writes the shown fields into header_, which StartNextDocument
// later uses to carry over pay type and salesman.
TSalesHeader TfrmSalesdet::HeaderToSave() {
  // What the shown fields hold becomes the document's; a field the kind hides keeps what the
  // document held.
  for (const auto& [column, value] : fields.Values()) header_[column] = value;
  const THeaderValues& h = header_;
  const bool po = kind_->Is(K::CreditorInvoice);
  const std::string linked = Trim(edtQuoteno.Text());
  // Most texts pass through Str and come out trimmed, while the remarks are taken straight from
  // the box and keep their blanks and line breaks. The linked number goes to OrderNo for a
  // creditors' invoice and to QuoteNo otherwise.
  return {.Number = Str(h, "invno"),
          .Date = Num(h, "date") == 0 ? TDateTime(0) : header_.at("date").AsDateTime(),
          .PartyCode = Trim(edtArpcode.Text()),
          .Salesman = Int(h, "sprecno"),
          .Area = Int(h, "arearecno"),
          .ShipTo = Int(h, "shiprecno"),
          .PayType = Int(h, "payrecno"),
          .PayRef = Str(h, "payref"),
          .CustomerPo = Str(h, "pono"),
          .OtherRef = Str(h, "othrref"),
          .DiscountPercent = Money(h, "discprct"),
          .DiscountAmount = Money(h, "discamt"),
          .TaxCode = Int(h, "taxrecno"),
          .Remarks = memRemarks.Text(),
          .SalesOrderNo = Str(h, "sono"),
          .Attention = Str(h, "attn"),
          .Batch = Int(h, "batchrecno"),
          .Do4Supp = FieldValue(chkDo4supp).AsBoolean(),
          .CashSale = FieldValue(chkCashsale).AsBoolean(),
          .Signer = cboSigner.Text() == "<Manual>" ? std::string() : Trim(cboSigner.Text()),
          .QuoteNo = po ? std::string() : linked,
          .OrderNo = po ? linked : std::string(),
          .NumberAssigned = Flag(h, "invnoassigned"),
          .CashName = Str(h, "csarpname"),
          .CashAddress1 = Str(h, "csarpadd1"),
          .CashAddress2 = Str(h, "csarpadd2"),
          .CashAddress3 = Str(h, "csarpadd3"),
          .CashContact = Str(h, "csarpcp"),
          .CashPhone = Str(h, "csarphp")};
}

std::vector<TSalesLine> TfrmSalesdet::LinesToSave() {
  std::vector<TSalesLine> lines;
  TTabraQuery& q = Lines();
  q.DisableControls();
  auto enable = ScopeExit([&] { q.EnableControls(); });
  for (q.First(); !q.Eof(); q.Next()) {
    // A column the kind's line table lacks reads as blank.
    lines.push_back(SalesLineOf([&q](const std::string& column) {
      const TField* f = q.FindField(column);
      return f == nullptr || f->IsNull() ? Variant() : f->AsVariant();
    }));
  }
  return lines;
}

// Puts together one complete input, so the save needs nothing from the form while its transaction
// runs. The amounts are worked out as double and converted to Currency here.
TSalesdetSaveInput TfrmSalesdet::SaveInput() {
  RecalcDocumentTotals();
  TSalesdetSaveInput in;
  in.Kind = SaveKindOf(*kind_, itemsToInvoice_);
  in.Mode = docMode_ == TDocMode::Add       ? TSalesdetMode::Adding
            : docMode_ == TDocMode::AddFrom ? TSalesdetMode::AddingFrom
                                            : TSalesdetMode::Changing;
  in.Tag = static_cast<int32_t>(Tag());
  in.WarrantyBill = kind_->Is(K::WarrantyBill);
  // Changing alone names a stored record; both ways of adding pass 0, so a copy cannot overwrite
  // its source.
  in.Record = docMode_ == TDocMode::Change ? record_ : 0;
  in.Header = HeaderToSave();
  in.Lines = LinesToSave();
  auto money = [](double x) { return Currency::FromExtended(x); };
  in.Gross = money(totals_.Gross);
  in.HeaderDiscount = money(totals_.HeaderDiscount);
  in.LineTax = money(totals_.LineGst);
  in.HeaderTax = money(totals_.HeaderGst);
  in.Rounding = money(totals_.Rounding);
  in.Net = money(totals_.Net);
  in.FromItemsToInvoice = itemsToInvoice_;
  in.LogModule = Caption();
  return in;
}

void TfrmSalesdet::cmdOKClick() {
  if (Displaying()) return;
  const ERefusal refusal(SDocumentNotSaved, {"edtArpcode"}, TMsgDlgType::Error);
  TSalesdetSaveInput in;
  try {
    in = SaveInput();
  } catch (const std::exception&) {
    // Gathering the document reads other tables (its codes' records): what stops it there stops
    // the save, in the save's words (another workstation's lock: "... Please try again later.").
    ShowFailure(std::current_exception(), refusal, this);
    return;
  }
  TSalesdetSaveResult saved;
  // The callback fills saved inside the transaction. On a false result the form stays open with
  // its contents, and the slots and the change mark below are left untouched.
  if (!SaveInTransaction(SalesDocumentSaveTables(in), [&] { saved = SaveSalesDocument(in); }, refusal, this))
    return;
  SettingsBlock[slot::SelectedRecord] = Variant(saved.Record);
  SettingsBlock[slot::DataChanged] = Variant(true);
  SetFieldsChanged(false);
  if (saved.NumberAssigned) {
    edtInvno.SetText(saved.Number);
    ShowInformation(NumberAssignedText(in.Kind));
  }
  // Changing a document or adding from another one ends the form. Plain adding keeps it open and
  // prepares the next document.
  if (docMode_ != TDocMode::Add) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  StartNextDocument();
}

void TfrmSalesdet::StartNextDocument() {
  // These are copies, not references, because NewHeader clears header_. Pay type, salesman, area
  // and date carry over, which suits entering a run of similar documents.
  const Variant pay = header_["payrecno"], sp = header_["sprecno"], area = header_["arearecno"];
  const TDateTime date = datDate.Date();
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    NewHeader();
    header_["payrecno"] = pay;
    header_["sprecno"] = sp;
    header_["arearecno"] = area;
    header_["date"] = Variant::FromDate(date);
    ShowHeader();
    edtArpcode.SetText("");
    // Running the exit handling with an empty code resets what hung on the former party: its slot
    // becomes 0, its name goes, and a cash sale box locked by a cash debtor is enabled again.
    enteredParty_.clear();
    edtArpcodeExit();
    edtQuoteno.SetText("");
    OpenLines(-1);
    RecalcDocumentTotals();
    RunHeaderChecks();  // marks the new document's fields; no refusal the user caused yet
  }
  SetFieldsChanged(false);
  // The caption includes the number of documents added, so it is built after CountAddedEntry has
  // run.
  SetCaption(CaptionText());
  edtArpcode.SetFocus();
}

}  // namespace tb::documents
