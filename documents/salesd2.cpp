/*
 * Runs the dialog that adds, changes or shows one line of a sales or purchase document, or one
 * item to invoice. The form's tag gives the document kind, which decides the fields, defaults and
 * checks. FirstShow lays out the fields, then loads a row from the buffer: the shared
 * "qrySalesdet", or for an item a query of the dialog's own. Checks also fill in names, prices and
 * tax. Save checks all fields and posts the row to the buffer; an item is then written to its
 * table too. SettingsBlock carries values to and from the lookups and other dialogs.
 */
#include "documents/salesd2.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/checks/docchange.h"
#include "app/forms/handoff.h"
#include "app/forms/memotyping.h"
#include "app/forms/rowvalues.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/entrydate.h"
#include "app/services/numbering.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/forms/savetx.h"
#include "documents/forex.h"
#include "documents/pricechk.h"
#include "documents/salesdetsave.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::documents {

namespace {

using K = TSalesKindId;

std::string Amount(double x) { return FormatFloat("#,##0.00", x, DefaultFormatSettings()); }
Currency Money(double x) { return Currency::FromExtended(static_cast<Extended>(x)); }

// The first row of a select as a dataset (empty when there is none); the query stays alive.
// The readers below take the current row (the last one too, where Eof is already set), and give
// nothing for a dataset with no row.
std::unique_ptr<TTabraQuery> QueryRow(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}
// A missing column, a null and a missing row all give an empty text, so callers can use the result
// without testing for a row first. The three readers below do the same with 0 and false.
std::string FieldText(TTabraQuery& q, const char* name) {
  const TField* f = q.FindField(name);
  return q.IsEmpty() || f == nullptr || f->IsNull() ? std::string() : Trim(f->AsString());
}
double Number(TTabraQuery& q, const char* name) {
  const TField* f = q.FindField(name);
  return q.IsEmpty() || f == nullptr || f->IsNull() ? 0.0 : f->AsFloat();
}
int32_t Integer(TTabraQuery& q, const char* name) {
  const TField* f = q.FindField(name);
  return q.IsEmpty() || f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
bool Boolean(TTabraQuery& q, const char* name) {
  const TField* f = q.FindField(name);
  return !q.IsEmpty() && f != nullptr && !f->IsNull() && f->AsBoolean();
}

// The column name becomes part of the SQL text, so it has to come from the program's own tables of
// kinds, never from input. An empty name means the kind has no such default and gives 0.
int32_t PreferInt(const std::string& column) {
  if (column.empty()) return 0;
  auto q = QueryRow("select " + column + " from prefer", {});
  return q->Eof() || q->Fields()[0]->IsNull() ? 0 : q->Fields()[0]->AsInteger();
}

// An item changed or shown that another workstation removed meanwhile.
constexpr const char* kItemGone = "This item to invoice no longer exists.";
// The columns of an item the dialog writes (and compares with the item as stored before it does).
constexpr const char* kItemColumns[] = {
    "arprecno", "date",     "ref",      "glrecno", "stkrecno", "maindesc", "adddesc",
    "qty",      "unitp",    "grossamt", "discamt", "discprct", "cdiscamt", "taxrecno",
    "taxamt",   "total",    "valerror", "invoiced", "recurring", "dnote",   "consol"};

// A column the open buffer lacks is passed over, so one list of names can serve buffers with
// different columns.
void SetNumber(TTabraQuery& q, const char* name, double v) {
  if (TField* f = q.FindField(name)) f->SetAsFloat(v);
}

int32_t RecordOf(const Variant& v) { return v.IsNullOrEmpty() ? 0 : v.AsInteger(); }

// A column of the buffer's current row as the rows load it: texts trimmed (a description's as it
// is), an expiry before 01/01/1900 none; Empty for a column the buffer lacks.
Variant LoadedValue(TTabraQuery& q, const std::string& column) {
  const TField* f = q.FindField(column);
  const bool row = !q.IsEmpty() || q.State() == dsInsert;  // a line just appended is a row too
  if (!row || f == nullptr || f->IsNull()) return Variant();
  if (column == "expdate") return f->AsDateTime() < EncodeDate(1900, 1, 1) ? Variant::Null() : f->AsVariant();
  const Variant v = f->AsVariant();
  return v.VarType() == varString && column != "adddesc" ? Variant(Trim(v.AsString())) : v;
}

// The discount in force on a line: the amount typed, else the one its percentage gives.
double LineDiscount(const TSalesLine& line) {
  // A typed amount wins over the percentage: with 5.00 typed, the result is 5.00 whatever the
  // percentage says. The percentage counts only while the amount is 0.
  TLineInput in;
  in.Qty = line.Qty.ToDouble();
  in.UnitPrice = line.UnitPrice.ToDouble();
  in.DiscAmt = line.TypedDiscount.ToDouble();
  in.DiscPrct = line.DiscountPercent.ToDouble();
  return in.DiscAmt > 0 ? in.DiscAmt : RecalcLineAmounts(in).ComputedDiscount;
}

// The tax code fields' look-ups: the code of a record (the shared list first) and the record of
// a code.
TCodeLookup TaxCodeLookups() {
  // The table is asked only when the shared list gives no code. In the other direction an unknown
  // code gives record 0.
  return {[](int32_t record) {
            std::string code = GetCodeOfRecord(record, "taxcode");
            if (code.empty()) {
              auto t = QueryRow("select code from taxcode where record=:n", {{"n", Variant(record)}});
              code = FieldText(*t, "code");
            }
            return code;
          },
          [](const std::string& code) {
            auto t = QueryRow("select record from taxcode where code=:c", {{"c", Variant(code)}});
            return Integer(*t, "record");
          }};
}

}  // namespace

// Sets up what does not depend on the document kind: lengths, captions and handlers. The kind is
// read from the tag in FirstShow, so anything that varies with it is left to LayOut.
TfrmSalesd2::TfrmSalesd2() : TEntryForm("frmSalesd2") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  for (TEdit* e : {&edtCode, &edtTaxcode, &edtGlcode, &edtInvno}) {
    e->SetCharCase(TEditCharCase::UpperCase);
    e->SetOverwriteTyping(true);
    e->SetMaxLength(20);
  }
  for (TEdit* e : {&edtName, &edtUms, &edtTotal}) {
    e->SetReadOnly(true);
    e->SetTabStop(false);
    e->SetColor(clInfoBk);
  }
  edtMaindesc.SetMaxLength(50);
  edtRemarks.SetMaxLength(50);
  // Unit prices take four decimals and quantities two.
  edtQty.SetDecimals(2);
  edtUnitp.SetDecimals(4);
  spdCheck.SetCaption("$");
  spdCheck.SetHint("Perform price check for stock item");
  spdCheck.OnClick = [this](TUiComponent&) { spdCheckClick(); };
  cmdInv.SetCaption("L&ookup Invoice");
  cmdInv.OnClick = [this](TUiComponent&) { cmdInvClick(); };
  chkEditdesc.SetCaption("&Edit Desc.");
  memAdddesc.SetEnabled(false);
  memAdddesc.SetWantReturns(true);
  chkEditdesc.OnClick = [this](TUiComponent&) {
    memAdddesc.SetEnabled(chkEditdesc.Checked());
    if (chkEditdesc.Checked()) {
      memAdddesc.SetHint("Tab to exit");
      SetEnterAsTab(false);  // Enter starts a new line of the description until Tab leaves it
      FocusAfterText(memAdddesc);
    }
  };
  // Leaving the memo undoes what the check box did: Enter moves between fields again and the memo
  // is locked until the box is ticked once more.
  memAdddesc.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    chkEditdesc.SetChecked(false);
    memAdddesc.SetEnabled(false);
    // The blank description is marked here because the memo's row in LayOut has no check of its
    // own.
    MarkField(memAdddesc, Trim(memAdddesc.Text()).empty() ? SDocFieldBlank : "");
  };
  chkMancalc.SetCaption("Man. Calc.");
  // The fields are unlocked or locked first. When the box is cleared, the recalculation then
  // replaces a typed gross and GST amount with the computed ones.
  chkMancalc.OnClick = [this](TUiComponent&) {
    ApplyManCalc();
    RecalcLineAmounts();
  };
  chkRefresh.SetCaption("&Refresh even if invoice already printed and given out");
  chkRefresh.SetVisible(false);
  chkRefresh.OnClick = [this](TUiComponent&) { edtCode.SetFocus(); };
  datInvdate.SetAllowBlank(true);
  datExpdate.SetAllowBlank(true);
  lblCdiscamt.SetCaption("0.00");
  // The amounts recalculate on leaving them.
  for (TMoneyEdit* e : {&edtQty, &edtUnitp, &edtGrossamt, &edtDiscprct, &edtDiscamt, &edtTaxamt}) {
    // The edit's existing exit handler is kept and called first, so the value read afterwards is
    // the one that handler leaves.
    TNotifyEvent own = e->OnExit;
    e->OnExit = [this, own, e](TUiComponent& sender) {
      if (own) own(sender);
      // Percentage and amount exclude each other: entering 5.00 as the amount clears a percentage
      // of 10, and the reverse. Leaving a field at 0 clears nothing, so tabbing through an empty
      // one does not lose the other.
      if ((e == &edtDiscprct || e == &edtDiscamt) && e->Value().ToDouble() > 0) {
        (e == &edtDiscamt ? edtDiscprct : edtDiscamt).SetValue(Currency());
      }
      RecalcLineAmounts();
    };
  }
  // The items-to-invoice header.
  edtArpcode.SetCharCase(TEditCharCase::UpperCase);
  edtArpcode.SetOverwriteTyping(true);
  edtArpcode.SetMaxLength(20);
  edtArpname.SetReadOnly(true);
  edtArpname.SetTabStop(false);
  edtArpname.SetColor(clInfoBk);
  edtRef.SetMaxLength(20);
  chkRecurring.SetCaption("&Recurring:");
  chkDnote.SetCaption("Issue Deliver&y Note");
  chkConsol.SetCaption("C&onsolidate For Inv.");
  // Stays hidden unless LayOut finds that the kind is an item to invoice.
  grpHeader.SetVisible(false);
  cmdForex.SetCaption("Fore&x Amts");
  cmdForex.OnClick = [this](TUiComponent&) { cmdForexClick(); };
  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  SetSaveButton(cmdOK);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { ShowNavigatedRow(); };
  // Runs on closing by Save as well as by Cancel. The navigator is detached first so that it does
  // not follow the cancelled row. A row still being edited or inserted is dropped; a row that Save
  // has posted is no longer in those states and stays. In add mode this also removes the next
  // line, which NextLine had already appended. The shared slots are put back for the calling form.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    if (TTabraQuery* q = Buffer(); q != nullptr && (q->State() == dsEdit || q->State() == dsInsert)) {
      q->Cancel();
    }
    LookupFilter.clear();
    SettingsBlock[slot::CurrentTranType] = Variant(savedTranType_);
    SettingsBlock[slot::RefInvoiceDate] = Variant(std::string());
  });
}

// Covers a form that is destroyed without its close handler having run; detaching twice does no
// harm.
TfrmSalesd2::~TfrmSalesd2() { dbNav.SetDataSource(nullptr); }

// Called when the navigator moves in display mode. A document line is read from the shared buffer,
// which has moved itself; an item has to be fetched by its record. If that item is gone, the
// fields keep showing the previous one.
void TfrmSalesd2::ShowNavigatedRow() {
  TLoadScope loading(*this);
  if (Items()) {
    // The list moved: the item it stands on is read again into the dialog's own buffer.
    if (!OpenItemBuffer()) return;
    LoadLine();
    LoadItemHeader();
  } else {
    LoadLine();
  }
  RecalcLineAmounts();
}

// May return null, or a query that is not open; Lines is the variant for code that cannot work
// without a row set.
TTabraQuery* TfrmSalesd2::Buffer() const {
  if (Items()) return itemBuffer_.get();
  return FindSharedQuery("qrySalesdet");
}

TTabraQuery& TfrmSalesd2::Lines() const {
  TTabraQuery* q = Buffer();
  if (q == nullptr || !q->Active()) throw std::logic_error("the document's lines are not open");
  return *q;
}

// The item's own buffer: the item with its stock code and name, and the line columns the dialog
// keeps beside it; empty when adding.
bool TfrmSalesd2::OpenItemBuffer() {
  // When adding, the item is looked for under record -999, which gives the buffer its columns but
  // no row. Otherwise the record is the one the list stands on, or 0 when the list is closed or
  // empty.
  if (!Adding()) {
    TTabraQuery* list = FindSharedQuery(kind_->HeaderQuery);
    itemRecord_ = list != nullptr && list->Active() && !list->IsEmpty() ? Integer(*list, "record") : 0;
  }
  itemBuffer_ = NewQuery();
  SetQuerySql(*itemBuffer_,
              "select a.*, b.code, b.name, 0 as ordrec, cast(0.00 as decimal(12,2)) as xdiscamt, "
              "False as mancalc from item2inv a left join stokdat b on (a.stkrecno=b.record) "
              "where a.record=:nRecord",
              {{"nRecord", Variant(Adding() ? -999 : itemRecord_)}});
  itemBuffer_->Open();
  // What a change writes over: the item as read here.
  LoadedRows().Clear();
  if (EntryMode() == TEntryMode::Change && !itemBuffer_->IsEmpty()) {
    LoadedRows().Keep("item2inv", itemRecord_, *itemBuffer_,
                      std::vector<std::string>(std::begin(kItemColumns), std::end(kItemColumns)));
  }
  // False tells the caller that the item can no longer be found; an empty buffer is normal when
  // adding.
  return Adding() || !itemBuffer_->IsEmpty();
}

// A change refused because another workstation changed the item: the item as stored now.
void TfrmSalesd2::ShowStoredAgain() {
  // Document lines are left to the base form. For an item, reading it again replaces what the user
  // typed with the stored values; if it has been deleted meanwhile, the caller's usual message for
  // missing rows is used.
  if (!Items()) return TEntryForm::ShowStoredAgain();
  TLoadScope loading(*this);
  if (!OpenItemBuffer()) return StoredRowsChanged(true);
  LoadLine();
  LoadItemHeader();
  RecalcLineAmounts();
}

// The item's header fields (loaded with the line, a new item's from its defaults), checked.
void TfrmSalesd2::LoadItemHeader() {
  // The values themselves were loaded by LoadLine through the field rows. The checks run for their
  // side effects too: the debtor's name and record, and the program date for an empty date.
  MarkField(edtArpcode, CheckDebtor());
  MarkField(datDate, CheckItemDate());
}

std::string TfrmSalesd2::CheckDebtor() {
  const std::string code = Trim(edtArpcode.Text());
  // The query runs for a blank code as well, so that the name of an earlier debtor is cleared
  // before the message is returned.
  auto d = QueryRow("select record, arpname from ardata where arpcode=:c", {{"c", Variant(code)}});
  edtArpname.SetText(d->Eof() ? std::string() : FieldText(*d, "arpname"));
  if (code.empty()) return SDocFieldBlank;
  if (d->Eof()) return SDocCodeInvalid;
  // The price lookup and the invoice search read the party from this slot, so a valid debtor has
  // to be checked before they run.
  SettingsBlock[slot::DocPartyRecord] = Variant(Integer(*d, "record"));
  return "";
}

std::string TfrmSalesd2::CheckItemDate() {
  // An empty date is the program date.
  if (datDate.Date() == 0) datDate.SetDate(ProgramDate);
  // The entry range is tested before the GST lock, so a date that breaks both gets the range
  // message.
  const TDateCheck range = ValidateEntryDate(datDate.Date());
  if (!range.Ok) return range.Message;
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    // Whole days are compared, since the fraction of a date is its time: an entry on the lock day
    // at 14:30 is still refused, and the next day is the first one accepted.
    if (!(std::floor(static_cast<double>(datDate.Date())) > std::floor(static_cast<double>(lock)))) {
      return GstLockedDateMessage(lock);
    }
  }
  return "";
}

// A document without header values and a name the header lacks both give an empty value, which the
// callers read as a number or a flag.
Variant TfrmSalesd2::HeaderValue(const char* name) const {
  if (header_ == nullptr) return Variant();
  auto it = header_->find(name);
  return it == header_->end() ? Variant() : it->second;
}

// --- Show --------------------------------------------------------------------------------------

void TfrmSalesd2::FirstShow() {
  // The order matters: the kind is needed by all that follows, the item buffer has to be open
  // before a load, and LayOut must have created the field rows before values can be loaded into
  // them or checked.
  const TLineTag tag = LineTagOf(static_cast<int32_t>(Tag()));
  // A tag that names no kind is treated as a debtor invoice line, so kind_ is never null after
  // this.
  kind_ = tag.Kind != nullptr ? tag.Kind : &SalesKind(K::DebtorInvoice);
  ModeFromTag({.Add = kind_->LineAdd, .Change = kind_->LineChange, .Display = kind_->LineDisplay});
  LookupFilter = std::string(1, kind_->Side());
  // Saved before a note overwrites the slot. The close handler writes it back, also when the
  // dialog closes at once because the item is gone.
  savedTranType_ = SettingsBlock[slot::CurrentTranType].AsString();
  if (kind_->Note) SettingsBlock[slot::CurrentTranType] = Variant(std::string(kind_->HeaderTable));
  if (Items() && !OpenItemBuffer()) {
    ShowWarning(kItemGone);
    SetModalResult(TModalResult::Cancel);
    Close();
    return;
  }
  LayOut();
  if (kind_->Is(K::Consignment)) {
    // The delivery's lines by stock item: a second line of one item is refused.
    TTabraQuery& q = Lines();
    // The scan walks the buffer the document form shows, so controls are held still meanwhile. The
    // scope guard releases them even if reading throws, and the bookmark returns the form to the
    // line it stood on.
    q.DisableControls();
    auto enable = ScopeExit([&] { q.EnableControls(); });
    const TBookmark here = q.GetBookmark();
    for (q.First(); !q.Eof(); q.Next()) csnLines_.emplace_back(Integer(q, "record"), Integer(q, "stkrecno"));
    if (!csnLines_.empty() && q.BookmarkValid(here)) q.GotoBookmark(here);
  }
  {
    TLoadScope loading(*this);
    // The checks run after loading, so that faults of the line show from the start. In display
    // mode they are left out, as nothing can be corrected there.
    if (Adding()) LoadLineDefaults();
    else LoadLine();
    if (Items()) LoadItemHeader();
    if (!Displaying()) CheckAllFields();
    RecalcLineAmounts();
  }
  SetCaption(LineCaption(*kind_, EntryMode(), AddedCount()));
  if (Displaying()) {
    // The lines of the document, or the items-to-invoice list the item was shown from.
    TTabraQuery* walked = Items() ? FindSharedQuery(kind_->HeaderQuery) : Buffer();
    // A null data set is passed when the list is missing or closed, so the navigator is never tied
    // to a query that cannot move.
    ShowDisplayNavigator(dbNav, dtsNav_, walked != nullptr && walked->Active() ? walked : nullptr, cmdOK, cmdCancel,
                         {&grpHeader, &grpData, &grpAmounts});
    cmdCancel.SetFocus();
    return;
  }
  if (EntryMode() == TEntryMode::Change && kind_->Is(K::DebtorInvoice)) chkRefresh.SetVisible(true);
  if (Items()) edtArpcode.SetFocus();
  else edtCode.SetFocus();
}

// Creates the field rows, each tying an edit to its column, its check and its place. Fields a kind
// does not use are hidden. Those whose values must still be stored go into hidden_, which is
// loaded and saved like the visible rows.
void TfrmSalesd2::LayOut() {
  const TSalesKind& k = *kind_;
  const bool gstOn = SettingsBlock[slot::GstOn].AsBoolean();
  if (Items()) {
    grpHeader.SetVisible(true);
    ShowsCodeOf(fields.Add("&Debtor (F2):", edtArpcode, "arprecno"), "ardata")
        .Width(TFieldWidth::Code)
        .Checked([this] { return CheckDebtor(); });
    fields.Add("", edtArpname).Follows().Units(36);
    fields.Add("Da&te:", datDate, "date").Width(TFieldWidth::Date).Checked([this] { return CheckItemDate(); });
    fields.Add("Re&ference:", edtRef, "ref").Width(TFieldWidth::Code);
    fields.Add("", chkRecurring, "recurring").CaptionAt(TCaptionPlace::None);
    fields.Add("", chkDnote, "dnote").Follows().CaptionAt(TCaptionPlace::None);
    fields.Add("", chkConsol, "consol").Follows().CaptionAt(TCaptionPlace::None);
  }
  fields.Add("&Stock Code (F2):", edtCode, "code").Width(TFieldWidth::Code).Checked([this] { return CheckCode(); });
  // These four kinds get the price check button; the on-hand quantity further down is offered to
  // the same ones except the purchase order.
  const bool priceCheck = k.Is(K::DebtorInvoice) || k.Is(K::Quotation) || k.Is(K::PurchaseOrder) ||
                          k.Is(K::Consignment);
  if (priceCheck) fields.Add("", spdCheck).Follows().Units(3).CaptionAt(TCaptionPlace::None);
  else spdCheck.SetVisible(false);
  fields.Add("Stock Name:", edtName).Units(36);
  fields.Add("", edtUms).Follows().Units(6);
  const bool available = k.Is(K::DebtorInvoice) || k.Is(K::Quotation) || k.Is(K::Consignment);
  if (available) fields.Add("", lblQtyonhand).Follows().CaptionAt(TCaptionPlace::Own);
  else lblQtyonhand.SetVisible(false);
  // A credit or debit note line refers to an invoice, so its number, date and remark are all
  // required here. For other kinds the controls are hidden and have no row, so their columns are
  // not written.
  if (k.Note) {
    fields.Add("Invoice No. (F2):", edtInvno, "invno").Width(TFieldWidth::Code).Checked([this] { return CheckInvno(); });
    fields.Add("", cmdInv).Follows().Width(TFieldWidth::Code).CaptionAt(TCaptionPlace::None);
    fields.Add("Invoice Date:", datInvdate, "invdate").Width(TFieldWidth::Date).Checked([this] {
      return datInvdate.Date() == 0 ? std::string(SLineDateBlank) : std::string();
    });
    fields.Add("Remar&k:", edtRemarks, "remarks").Units(36).Checked([this] {
      return Trim(edtRemarks.Text()).empty() ? std::string(SDocFieldBlank) : std::string();
    });
  } else {
    for (TControl* c : std::initializer_list<TControl*>{&edtInvno, &cmdInv, &datInvdate, &edtRemarks}) c->SetVisible(false);
  }
  fields.Add("&Main Description:", edtMaindesc, "maindesc").Units(36).Checked([this] {
    return Trim(edtMaindesc.Text()).empty() ? std::string(SDocFieldBlank) : std::string();
  });
  fields.Add("Doc. Desc.:", memAdddesc, "adddesc").Units(36).Lines(3).KeepsBlanks();
  fields.Add("", chkEditdesc).Follows().CaptionAt(TCaptionPlace::None);

  fields.Add("&Quantity:", edtQty, "qty").Width(TFieldWidth::Amount).Checked([this] { return CheckQty(); });
  fields.Add("&Unit Price:", edtUnitp, "unitp").Width(TFieldWidth::Amount).Checked([this] { return CheckUnitp(); });
  // A gross amount needs checking only when typed by hand; otherwise it follows from quantity and
  // price, which have their own checks.
  fields.Add("Gross Amount:", edtGrossamt, "grossamt").Width(TFieldWidth::Amount).Checked([this] {
    return chkMancalc.Checked() && !(edtGrossamt.Value().ToDouble() > 0) ? std::string(SLineValuePositive)
                                                                         : std::string();
  });
  // Consignment lines show no discount fields.
  if (!k.Is(K::Consignment)) {
    fields.Add("&Disc. %:", edtDiscprct, "discprct").Width(TFieldWidth::Amount).Checked([this] { return CheckDiscount(edtDiscprct); });
    fields.Add("", lblCdiscamt).Follows().CaptionAt(TCaptionPlace::Own);
    fields.Add("Disc. &Amt.:", edtDiscamt, "discamt").Width(TFieldWidth::Amount).Checked([this] { return CheckDiscount(edtDiscamt); });
  } else {
    edtDiscprct.SetVisible(false);
    lblCdiscamt.SetVisible(false);
    edtDiscamt.SetVisible(false);
    // The price's discount still counts in the amounts.
    hidden_.Add("", edtDiscprct, "discprct");
    hidden_.Add("", edtDiscamt, "discamt");
  }
  // The GST setting decides whether the tax fields show. With GST off they still go into hidden_,
  // so saving an old line does not wipe its tax code and amount.
  if (gstOn) {
    ShowsCodeOf(fields.Add("&Tax Code (F2):", edtTaxcode, "taxrecno"), TaxCodeLookups())
        .Width(TFieldWidth::Code)
        .Checked([this] { return CheckTaxcode(); });
    fields.Add("", lblTaxdesc).Follows().CaptionAt(TCaptionPlace::Own);
    fields.Add("GST Amount:", edtTaxamt, "taxamt").Width(TFieldWidth::Amount).Checked([this] { return CheckTaxamt(); });
  } else {
    edtTaxcode.SetVisible(false);
    lblTaxdesc.SetVisible(false);
    edtTaxamt.SetVisible(false);
    // The line keeps its tax code and amount.
    ShowsCodeOf(hidden_.Add("", edtTaxcode, "taxrecno"), TaxCodeLookups());
    hidden_.Add("", edtTaxamt, "taxamt");
  }
  // The row names no column, so loading and saving by column pass over it; the net amount is shown
  // by RecalcLineAmounts and stored by WriteLine.
  fields.Add("Net Amount:", edtTotal).Width(TFieldWidth::Amount);
  ShowsCodeOf(fields.Add("&G/L Code (F2):", edtGlcode, "glrecno"), "glac")
      .Width(TFieldWidth::Code)
      .Checked([this] { return CheckGlcode(); });
  fields.Add("", lblGlname).Follows().CaptionAt(TCaptionPlace::Own);
  if (k.Is(K::CreditorInvoice) || k.Is(K::DebtorCredit) || k.Is(K::CreditorCredit)) {
    fields.Add("E&xpiry Date:", datExpdate, "expdate").Width(TFieldWidth::Date);
  } else {
    datExpdate.SetVisible(false);
  }
  // Manual calculation is offered for the three creditor kinds alone. Elsewhere the box stays
  // hidden and unticked, so gross and GST are computed.
  if (k.Is(K::CreditorInvoice) || k.Is(K::CreditorCredit) || k.Is(K::CreditorDebit)) {
    fields.Add("", chkMancalc, "mancalc").CaptionAt(TCaptionPlace::None);
  } else {
    chkMancalc.SetVisible(false);
  }
  fields.Add("", chkRefresh).Units(40).CaptionAt(TCaptionPlace::None);
  fields.Arrange();
  const bool forex = gstOn && (k.Is(K::DebtorInvoice) || k.Is(K::CreditorInvoice) || k.Is(K::Consignment));
  cmdForex.SetVisible(forex);
  std::vector<TControl*> blocks{&grpData, &grpAmounts};
  if (Items()) blocks.insert(blocks.begin(), &grpHeader);
  // The GST test above also covers this button: foreign amounts are offered for two invoice kinds
  // and consignments, and only with GST on.
  if (forex) LayoutDialog(*this, fields.Grid(), blocks, {&dbNav, &cmdForex, &cmdOK, &cmdCancel});
  else LayoutDialog(*this, fields.Grid(), blocks, {&dbNav, &cmdOK, &cmdCancel});
  AddFields(fields);
  WatchField(memAdddesc);
  for (TEdit* e : {&edtCode, &edtTaxcode, &edtGlcode, &edtArpcode, &edtInvno}) {
    // One handler serves the five code fields and captures its own edit. F2 does nothing in
    // display mode.
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2 || Displaying()) return;
      // Clearing the key marks it as handled, so nothing after this acts on the F2.
      key = 0;
      // The chain ends with G/L accounts, so a further edit added to the loop needs its own case
      // or it would open that list.
      const int32_t kind = e == &edtCode      ? lookup::StockItems
                           : e == &edtTaxcode ? lookup::TaxCodes
                           : e == &edtArpcode ? lookup::Debtors
                           : e == &edtInvno   ? (kind_->DebtorSide ? lookup::DebtorOpenInvoices
                                                                   : lookup::CreditorOpenInvoices)
                                              : lookup::GlAccounts;
      if (auto chosen = PickCode(kind, e->Text())) {
        e->SetText(Trim(*chosen));
        // The row's check runs at once, so the name, price or date belonging to the chosen code
        // appears without leaving the field. An edit this kind does not show has no row, hence the
        // test for null.
        if (const TFieldRow* row = fields.RowOf(*e); row != nullptr && row->Check) MarkField(*e, row->Check());
      }
    };
  }
  // Has to follow the creation of the rows, because it also changes their labels.
  ApplyManCalc();
}

// A new line: appended at once, with the kind's defaults.
void TfrmSalesd2::LoadLineDefaults() {
  // The row is inserted into the buffer before the user has typed anything; the close handler
  // cancels it if it is never saved. Defaults are written to the buffer first and then loaded into
  // the fields, so both agree.
  TTabraQuery& q = Lines();
  const int32_t order = SettingsBlock[slot::NextLineOrder].AsInteger();
  q.Append();
  // A placeholder for a line that has no record of its own yet.
  q.FieldByName("record")->SetAsInteger(-999);
  q.FieldByName("ordrec")->SetAsInteger(order);
  // ShowStockDetails recognises this text as a placeholder and replaces it once a known stock code
  // is entered. A description the user typed would be left alone.
  q.FieldByName("adddesc")->SetAsString("Unknown Code");
  SetNumber(q, "qty", 1);
  for (const char* n : {"unitp", "discamt", "discprct", "taxamt", "cdiscamt", "grossamt", "total"}) SetNumber(q, n, 0);
  const int32_t tax = PreferInt(kind_->DefaultTax);
  q.FieldByName("taxrecno")->SetAsInteger(tax);
  // These columns exist for the three kinds that can hold foreign amounts; they start at 0,
  // meaning none entered.
  if (kind_->Is(K::DebtorInvoice) || kind_->Is(K::CreditorInvoice) || kind_->Is(K::Consignment)) {
    for (const char* n : {"cntryrecno", "currecno", "fxamtexgst", "fxamtgst"}) SetNumber(q, n, 0);
  }
  q.FieldByName("glrecno")->SetAsInteger(PreferInt(kind_->DefaultGl));
  if (kind_->Note) {
    // The last text is for the one note kind not named in the chain, the creditor credit.
    const char* remark = kind_->Is(K::DebtorCredit)   ? "Sales Return"
                         : kind_->Is(K::DebtorDebit)  ? "Sales Adjustment"
                         : kind_->Is(K::CreditorDebit) ? "Purchase Return"
                                                       : "Purchase Adjustment";
    q.FieldByName("remarks")->SetAsString(remark);
  }
  // A new item starts with the delivery note and consolidation boxes ticked, no debtor, and the
  // program date.
  if (Items()) {
    q.FieldByName("arprecno")->SetAsInteger(0);
    q.FieldByName("date")->SetAsDateTime(ProgramDate);
    q.FieldByName("invoiced")->SetAsBoolean(false);
    q.FieldByName("recurring")->SetAsBoolean(false);
    q.FieldByName("dnote")->SetAsBoolean(true);
    q.FieldByName("consol")->SetAsBoolean(true);
  }
  // Orders advance by 5, so a line numbered 10 is followed by 15, which leaves room to place lines
  // between them.
  SettingsBlock[slot::NextLineOrder] = Variant(order + 5);
  // The fields of the defaults show them; the stock code, the invoice of a note line, the manual
  // calculation and an item's debtor stay as they stand for the next line.
  const auto get = [&q](const std::string& column) {
    // The main description is loaded blank, so that the check of the stock code below fills in the
    // item's name.
    return column == "maindesc" ? Variant(std::string()) : LoadedValue(q, column);
  };
  for (TFieldSet* set : {&fields, &hidden_}) {
    // Only the listed columns are loaded; the stock code is not among them, which is why a kept
    // code survives from one line to the next.
    set->Load({"maindesc", "adddesc", "qty", "unitp", "discprct", "discamt", "taxamt", "grossamt", "taxrecno",
               "glrecno", "remarks", "expdate", "date", "ref", "recurring", "dnote", "consol"},
              get);
  }
  ShowTaxCode();
  ShowGlCode();
  // Comes last because for a newly entered code it overwrites defaults loaded above: the tax code,
  // the descriptions and, for some kinds, the price.
  MarkField(edtCode, CheckCode());
}

void TfrmSalesd2::LoadLine() {
  TTabraQuery& q = Lines();
  // Besides permitting the save, the edit state lets ShowStockDetails fill blank descriptions. In
  // display mode the buffer is only read.
  if (EntryMode() == TEntryMode::Change) q.Edit();
  for (TFieldSet* set : {&fields, &hidden_}) set->Load([&q](const std::string& column) { return LoadedValue(q, column); });
  // Remembering the loaded code makes CheckCode see it as unchanged, so opening a line does not
  // replace descriptions the user once typed. The invoice number is remembered for the same
  // reason: its date is then kept.
  prevCode_ = Trim(edtCode.Text());
  if (kind_->Note) prevInvno_ = Trim(edtInvno.Text());
  ShowStockDetails(false);
  ApplyManCalc();
  ShowTaxCode();
  ShowGlCode();
}

// --- Stock code --------------------------------------------------------------------------------

void TfrmSalesd2::ShowStockDetails(bool replace) {
  // Shows the item's name, unit and quantity on hand, and fills the two descriptions. These are
  // replaced when blank, when still "Unknown Code", or when the caller asks for it because the
  // code has changed.
  auto s = QueryRow("select name, ums, qtyonhand, fulldesc from stokdat where code=:c", {{"c", Variant(Trim(edtCode.Text()))}});
  const bool found = !s->Eof();
  edtName.SetText(found ? FieldText(*s, "name") : std::string("Unknown Code"));
  edtUms.SetText(FieldText(*s, "ums"));
  lblQtyonhand.SetCaption(Amount(Number(*s, "qtyonhand")));
  TTabraQuery* q = Buffer();
  // A row that is not being edited keeps the descriptions it was stored with, so displaying an old
  // line never shows the item's present texts instead.
  if (q == nullptr || (q->State() != dsEdit && q->State() != dsInsert)) return;
  const std::string main = Trim(edtMaindesc.Text());
  if (main.empty() || main == "Unknown Code" || replace) edtMaindesc.SetText(found ? FieldText(*s, "name") : "Unknown Code");
  const std::string add = Trim(memAdddesc.Text());
  if (add.empty() || add == "Unknown Code" || replace) {
    // "Unknown Code" stands only for a code that is not found: an item without a full
    // description leaves the document description empty for the user to fill.
    const TField* f = s->FindField("fulldesc");
    memAdddesc.SetText(!found ? std::string("Unknown Code") : f != nullptr && !f->IsNull() ? f->AsString() : std::string());
  }
}

// Checks the stock code and brings the line up to date with it: descriptions, shared stock record,
// price and tax. It runs on leaving the field, after a lookup and again on Save, so its effects
// depend on whether the code differs from prevCode_.
std::string TfrmSalesd2::CheckCode() {
  const TSalesKind& k = *kind_;
  std::string code = Trim(edtCode.Text());
  if (code.empty()) {
    // Without the "_SL_" module a blank code becomes "!NS" and is then looked up like any other;
    // with the module a blank code is refused.
    const std::string modules = SettingsBlock[slot::ModuleList].AsString();
    if (modules.find("_SL_") == std::string::npos) {
      code = "!NS";
      edtCode.SetText(code);
    }
  }
  // The item's descriptions replace the line's only when another code was entered: leaving the
  // field unchanged, and the checks Save runs again, keep what the user typed.
  const bool changed = code != prevCode_;
  // Descriptions copied from a chosen invoice are kept too: fromInvoice_ blocks the replacement
  // until the next line.
  const bool replace = !fromInvoice_ && !Displaying() && changed;
  ShowStockDetails(replace);
  // Reset before the search, so that a refused code does not leave the previous item's record for
  // the invoice lookup, which works only with a record above 0.
  SettingsBlock[slot::CurrentStockRecord] = Variant(0);
  if (code.empty()) {
    prevCode_ = code;
    return SDocFieldBlank;
  }
  int32_t record = FindRecordByCode(code, "stokdat", 0);
  if (record <= 0) {
    // A barcode gives way to its item's code.
    auto b = QueryRow("select record, code from stokdat where barcode=:cBarcode", {{"cBarcode", Variant(code)}});
    if (!b->Eof()) {
      record = Integer(*b, "record");
      code = FieldText(*b, "code");
      edtCode.SetText(code);
      // The first call searched for the barcode as a code and found nothing, so the details are
      // shown again under the item's real code, replacing the "Unknown Code" texts.
      ShowStockDetails(true);
    }
  }
  SettingsBlock[slot::CurrentStockRecord] = Variant(record);
  if (record <= 0) {
    // A refused code is remembered as well, so that checking it again does not count as another
    // change.
    prevCode_ = code;
    return SDocCodeInvalid;
  }
  auto s = QueryRow("select iscsnc, taxrecno, purtaxrecno from stokdat where record=:n", {{"n", Variant(record)}});
  // Such an item is refused on a debtor invoice whose header is marked as coming from a
  // consignment.
  if (k.Is(K::DebtorInvoice) && Boolean(*s, "iscsnc") && HeaderValue("fromcsn").AsBoolean()) {
    prevCode_ = code;
    return SLineCsnStock;
  }
  // Price and tax are taken from the item only while adding, and not for purchase orders. Changing
  // a line leaves its agreed price and tax alone.
  const bool addNotOrder = Adding() && !k.Is(K::PurchaseOrder);
  if (addNotOrder && (code != prevCode_ || chkRefresh.Checked())) {
    if (k.Is(K::DebtorInvoice) || k.Is(K::WarrantyBill) || k.Is(K::Quotation) || k.Is(K::Consignment)) LookupPrice();
    std::string tax;
    if (SettingsBlock[slot::GstOn].AsBoolean()) {
      const bool purchase = k.Is(K::CreditorInvoice) || k.Is(K::CreditorCredit) || k.Is(K::CreditorDebit);
      // The item has one tax code for buying and one for selling; the three creditor kinds use the
      // former.
      const int32_t taxRecord = Integer(*s, purchase ? "purtaxrecno" : "taxrecno");
      if (taxRecord >= 1) {
        auto t = QueryRow("select code from taxcode where record=:n", {{"n", Variant(taxRecord)}});
        tax = FieldText(*t, "code");
      }
    }
    // Set even when empty: an item without a tax code, or GST being off, clears the default that
    // was loaded for the line.
    edtTaxcode.SetText(tax);
    MarkField(edtTaxcode, CheckTaxcode());
  }
  // Updated after the comparison above, which needs the former code to tell whether price and tax
  // are due.
  prevCode_ = code;
  if (k.Is(K::Consignment)) {
    TTabraQuery& q = Lines();
    // While changing, the line's own record is handed over so that the line is not taken for a
    // second one with the same item; 0 stands for a line not yet stored.
    const int32_t own = Adding() ? 0 : Integer(q, "record");
    for (const auto& [line, stock] : csnLines_) {
      if (stock != record) continue;
      if (const std::string m = ConsignmentStockMessage(Adding(), line, own); !m.empty()) return m;
    }
  }
  RecalcLineAmounts();
  return "";
}

// Gathers what decides the price, namely the party's level, the item's six base prices, the
// salesman and the date, and leaves the choice to the function LookupUnitPrice. The party,
// salesman and date come from shared slots, which must be set before.
void TfrmSalesd2::LookupPrice() {
  TPriceFacts f;
  const int32_t party = SettingsBlock[slot::DocPartyRecord].AsInteger();
  auto p = QueryRow(std::string("select arppriceno from ") + (kind_->DebtorSide ? "ardata" : "apdata") + " where record=:n",
               {{"n", Variant(party)}});
  f.PartyFound = !p->Eof();
  f.Level = Integer(*p, "arppriceno");
  auto s = QueryRow("select record, baseprice, baseprice1, baseprice2, baseprice3, baseprice4, baseprice5 from stokdat "
               "where code=:c",
               {{"c", Variant(Trim(edtCode.Text()))}});
  f.StockFound = !s->Eof();
  const char* base[] = {"baseprice", "baseprice1", "baseprice2", "baseprice3", "baseprice4", "baseprice5"};
  for (int i = 0; i < 6; ++i) f.BasePrice[i] = Number(*s, base[i]);
  f.Salesman = SettingsBlock[slot::DocSalesmanRecord].AsInteger();
  f.DocDate = SettingsBlock[slot::DocDate].AsDateTime();
  // A special price is looked for only when the party is on level 0 and both item and salesman are
  // known. It has to match party, item and salesman; the dates are passed on for the price
  // function to judge.
  if (f.Level == 0 && f.StockFound && f.Salesman > 0) {
    auto r = QueryRow("select startdate, enddate, price, discamt, discprct from price where arprecno=:p and stkrecno=:s "
                 "and arpsprecno=:sp",
                 {{"p", Variant(party)}, {"s", Variant(Integer(*s, "record"))}, {"sp", Variant(f.Salesman)}});
    if (!r->Eof()) {
      const TField* start = r->FieldByName("startdate");
      const TField* end = r->FieldByName("enddate");
      // A missing start or end date is handed over as 0.
      f.Row = TSpecialPrice{start->IsNull() ? 0.0 : start->AsDateTime(), end->IsNull() ? 0.0 : end->AsDateTime(),
                            Number(*r, "price"), Number(*r, "discamt"), Number(*r, "discprct")};
    }
  }
  const TLinePrice price = documents::LookupUnitPrice(f);
  // All three are set together, zeros included, so a discount of the previously entered item does
  // not remain with the new price.
  edtUnitp.SetValue(Money(price.UnitPrice));
  edtDiscamt.SetValue(Money(price.DiscAmt));
  edtDiscprct.SetValue(Money(price.DiscPrct));
  RecalcLineAmounts();
}

// --- Amounts -----------------------------------------------------------------------------------

void TfrmSalesd2::ApplyManCalc() {
  const bool on = chkMancalc.Checked();
  for (TMoneyEdit* e : {&edtGrossamt, &edtTaxamt}) {
    e->SetReadOnly(!on);
    e->SetTabStop(on);
    e->SetColor(on ? clWindow : clInfoBk);
  }
  // The accelerator letter is given to the caption only while the field can be typed in. The GST
  // amount has no row when GST is off, so each row is tested before use.
  if (const TFieldRow* row = fields.RowOf(edtGrossamt); row != nullptr && row->Label != nullptr) {
    row->Label->SetCaption(on ? "Gross &Amount:" : "Gross Amount:");
  }
  if (const TFieldRow* row = fields.RowOf(edtTaxamt); row != nullptr && row->Label != nullptr) {
    row->Label->SetCaption(on ? "&GST Amount:" : "GST Amount:");
  }
}

// Works out the amounts from what the fields hold now, not from the buffer, and shows them. The
// arithmetic is in the function of the same name in the namespace; this method supplies its input,
// including the tax rate read afresh by code.
void TfrmSalesd2::RecalcLineAmounts() {
  TLineInput in;
  in.Qty = edtQty.Value().ToDouble();
  in.UnitPrice = edtUnitp.Value().ToDouble();
  in.TypedGross = edtGrossamt.Value().ToDouble();
  in.TypedGst = edtTaxamt.Value().ToDouble();
  in.DiscAmt = edtDiscamt.Value().ToDouble();
  in.DiscPrct = edtDiscprct.Value().ToDouble();
  // A line on display shows its stored amounts, whatever its tax code would give now.
  in.ManCalc = chkMancalc.Checked() || Displaying();
  in.GstOn = SettingsBlock[slot::GstOn].AsBoolean();
  // With a blank tax code no rate is set and the input keeps its initial one; an unknown code
  // gives rate 0.
  const std::string tax = Trim(edtTaxcode.Text());
  if (!tax.empty()) {
    auto t = QueryRow("select rate from taxcode where code=:c", {{"c", Variant(tax)}});
    in.Rate = Number(*t, "rate");
  }
  const TLineAmounts a = documents::RecalcLineAmounts(in);
  // Amounts typed by hand, or stored amounts on display, must not be overwritten; the discount and
  // net amount are shown in either case.
  if (!in.ManCalc) {
    edtGrossamt.SetValue(Money(a.Gross));
    edtTaxamt.SetValue(Money(a.Gst));
  }
  lblCdiscamt.SetCaption(Amount(a.ComputedDiscount));
  // The total is read back from this text when the line is stored, so it has to stay a number that
  // SafeStrToFloat understands.
  edtTotal.SetText(Amount(a.Net));
}

std::string TfrmSalesd2::CheckQty() { return edtQty.Value().ToDouble() > 0 ? "" : SLineValuePositive; }

std::string TfrmSalesd2::CheckUnitp() {
  auto s = QueryRow("select nonstock from stokdat where code=:c", {{"c", Variant(Trim(edtCode.Text()))}});
  const TSalesKind& k = *kind_;
  // The exemption for non-stock items is passed on only for these five kinds; for notes and
  // warranty bills a non-stock item is judged like a stock item.
  const bool anyKind = k.Is(K::DebtorInvoice) || k.Is(K::CreditorInvoice) || k.Is(K::Quotation) ||
                       k.Is(K::PurchaseOrder) || k.Is(K::Consignment);
  return LineUnitPriceMessage(edtUnitp.Value().ToDouble(), anyKind && Boolean(*s, "nonstock"));
}

std::string TfrmSalesd2::CheckDiscount(TMoneyEdit& edit) {
  // Zero is accepted, meaning no discount.
  return edit.Value().ToDouble() >= 0 ? "" : SLineValueNotNegative;
}

std::string TfrmSalesd2::CheckTaxcode() {
  const std::string code = Trim(edtTaxcode.Text());
  ShowTaxCode();
  if (code.empty()) {
    // A blank tax code is valid and means no GST, so the amount is cleared, except where it was
    // typed by hand or is shown as stored.
    if (!chkMancalc.Checked() && !Displaying()) edtTaxamt.SetValue(Currency());
    RecalcLineAmounts();
    return "";
  }
  auto t = QueryRow("select type, glrecno from taxcode where code=:c", {{"c", Variant(code)}});
  TTaxCodeFacts f;
  f.Exists = !t->Eof();
  // A warranty bill never counts as having a tax code in its header.
  f.HeaderHasTaxCode = !kind_->Is(K::WarrantyBill) && HeaderValue("taxrecno").AsInteger() >= 1;
  // The tax code's G/L account has to be set and also still exist: its record is turned into a
  // code and that code is searched for again.
  f.GlValid = Integer(*t, "glrecno") > 0 && FindRecordByCode(GetCodeOfRecord(Integer(*t, "glrecno"), "glac"), "glac", 0) > 0;
  const std::string type = FieldText(*t, "type");
  // A space stands for a missing type, so the first character is not read from an empty text.
  f.TypeLetter = type.empty() ? ' ' : type[0];
  RecalcLineAmounts();
  return LineTaxCodeMessage(code, kind_->Side(), f);
}

std::string TfrmSalesd2::CheckTaxamt() {
  // A computed GST amount needs no check; the rest applies to an amount typed by hand.
  if (!chkMancalc.Checked()) return "";
  auto s = QueryRow("select nonstock from stokdat where code=:c", {{"c", Variant(Trim(edtCode.Text()))}});
  TLineGstFacts f;
  f.Gst = edtTaxamt.Value().ToDouble();
  f.Gross = edtGrossamt.Value().ToDouble();
  f.NonStock = Boolean(*s, "nonstock");
  f.AnyValueForNonStock = kind_->Is(K::CreditorInvoice);
  f.TaxCodeBlank = Trim(edtTaxcode.Text()).empty();
  f.HeaderGst = HeaderValue("htaxamt").AsDouble();
  return LineGstMessage(f);
}

std::string TfrmSalesd2::CheckGlcode() {
  const std::string code = Trim(edtGlcode.Text());
  ShowGlCode();
  if (code.empty()) return SDocFieldBlank;
  auto g = QueryRow("select gltype from glac where glcode=:c", {{"c", Variant(code)}});
  if (g->Eof()) return SDocCodeInvalid;
  const std::string type = FieldText(*g, "gltype");
  // Accounts of these two types are refused for a line although the code itself exists.
  if (type == "DL" || type == "CL") return SLineControlGl;
  return "";
}

void TfrmSalesd2::ShowTaxCode() {
  auto t = QueryRow("select desc from taxcode where code=:c", {{"c", Variant(Trim(edtTaxcode.Text()))}});
  lblTaxdesc.SetCaption(FieldText(*t, "desc"));
}

void TfrmSalesd2::ShowGlCode() {
  // An unknown or blank code gives an empty name, which clears the name of the account entered
  // before.
  auto g = QueryRow("select glname from glac where glcode=:c", {{"c", Variant(Trim(edtGlcode.Text()))}});
  lblGlname.SetCaption(FieldText(*g, "glname"));
}

// --- Notes -------------------------------------------------------------------------------------

// The invoice a note line applies to. A number typed (or chosen with F2) that names an invoice of
// the document's party gives the line that invoice's date; the date is taken again only when the
// number changes, so a date the user typed over stays.
std::string TfrmSalesd2::CheckInvno() {
  const std::string number = Trim(edtInvno.Text());
  if (number.empty()) {
    // Forgetting the number means that the same one typed again after a blank fetches its date
    // again.
    prevInvno_.clear();
    return SDocFieldBlank;
  }
  // Ends here for the repeated check on Save, which would otherwise overwrite a date the user had
  // corrected.
  if (number == prevInvno_) return "";
  prevInvno_ = number;
  // Letter case is ignored, and the party has to match because two suppliers may use the same
  // invoice number. A number that is not found is no error: the date then stays as it is for the
  // user to enter.
  auto inv = QueryRow(std::string("select date from ") + (kind_->DebtorSide ? "sales" : "apinv") +
                          " where upper(invno)=:cInvno and arprecno=:nParty and record>0",
                      {{"cInvno", Variant(UpperCase(number))},
                       {"nParty", Variant(SettingsBlock[slot::DocPartyRecord].AsInteger())}});
  const TField* d = inv->FindField("date");
  if (!inv->Eof() && d != nullptr && !d->IsNull()) {
    datInvdate.SetDate(d->AsDateTime());
    MarkField(datInvdate, "");
  }
  return "";
}

void TfrmSalesd2::cmdInvClick() {
  // The lookup lists invoices holding this item, so a checked stock code and a known party are
  // needed first; without them the button does nothing.
  if (Trim(edtCode.Text()).empty()) return;
  if (SettingsBlock[slot::CurrentStockRecord].AsInteger() <= 0 || SettingsBlock[slot::DocPartyRecord].AsInteger() <= 0) {
    return;
  }
  SettingsBlock[slot::CurrentItemCode] = Variant(Trim(edtCode.Text()));
  auto chosen = PickCode(lookup::InvoicesWithStock, edtInvno.Text());
  if (!chosen) return;
  edtInvno.SetText(Trim(*chosen));
  // Taking over the number here stops CheckInvno from fetching the date a second time.
  prevInvno_ = Trim(edtInvno.Text());  // the lookup hands its own date back
  MarkField(edtInvno, Trim(edtInvno.Text()).empty() ? SDocFieldBlank : "");
  const std::string date = SettingsBlock[slot::RefInvoiceDate].AsString();
  // An empty slot means the lookup gave no date, and the one in the field stays.
  if (!date.empty()) datInvdate.SetDate(SettingsBlock[slot::RefInvoiceDate].AsDateTime());
  MarkField(datInvdate, datInvdate.Date() == 0 ? SLineDateBlank : "");
  CopyInvoiceLineToNote(edtInvno.Text());
  // Set after copying, so that a later check of the stock code leaves the invoice's texts in
  // place. NextLine clears it.
  fromInvoice_ = true;
}

// Fills the note line from the invoice's line for the same item: the debtor tables for a debtor
// note, the creditor ones otherwise. Table names are fixed texts and may be joined into the SQL;
// the invoice number is not.
void TfrmSalesd2::CopyInvoiceLineToNote(const std::string& invoiceNumber) {
  const bool debtor = kind_->DebtorSide;
  const std::string lines = debtor ? "salesdet" : "apinv2";
  const std::string headers = debtor ? "sales" : "apinv";
  // The number is the supplier's or customer's own text: bound, never spliced.
  auto found = QueryRow("select record from " + lines + " where stkrecno=:nStkrecno and salerecno in (select record from " +
                       headers + " where invno=:cInvno)",
                   {{"nStkrecno", Variant(SettingsBlock[slot::CurrentStockRecord].AsInteger())},
                    {"cInvno", Variant(Trim(invoiceNumber))}});
  // If the invoice holds the item more than once, the first line found is used.
  if (!found->Eof()) {
    auto l = QueryRow("select * from " + lines + " where record=:nRecord ", {{"nRecord", Variant(Integer(*found, "record"))}});
    // The invoice's texts replace the item's own, never texts the user typed into the line.
    auto item = QueryRow("select name, fulldesc from stokdat where record=:n",
                         {{"n", Variant(SettingsBlock[slot::CurrentStockRecord].AsInteger())}});
    // A text counts as replaceable when it is blank, the placeholder, or equal to the item's own.
    // For an item named "Apple", "Apple" gives way to the invoice's text while "Apple, bruised"
    // stays.
    const auto own = [](const std::string& text, const std::string& itemText) {
      const std::string t = Trim(text);
      return t.empty() || t == "Unknown Code" || t == Trim(itemText);
    };
    if (own(edtMaindesc.Text(), FieldText(*item, "name"))) edtMaindesc.SetText(FieldText(*l, "maindesc"));
    const TField* add = l->FindField("adddesc");
    if (own(memAdddesc.Text(), FieldText(*item, "fulldesc"))) {
      memAdddesc.SetText(add != nullptr && !add->IsNull() ? add->AsString() : std::string());
    }
    // Unlike the texts, quantity, price and amounts are taken over whatever the fields held
    // before.
    edtQty.SetValue(Money(Number(*l, "qty")));
    edtUnitp.SetValue(Money(Number(*l, "unitp")));
    edtGrossamt.SetValue(Money(Number(*l, "grossamt")));
    edtDiscprct.SetValue(Money(Number(*l, "discprct")));
    edtDiscamt.SetValue(Money(Number(*l, "discamt")));
    edtTaxamt.SetValue(Money(Number(*l, "taxamt")));
    auto t = QueryRow("select code from taxcode where record=:n", {{"n", Variant(Integer(*l, "taxrecno"))}});
    edtTaxcode.SetText(FieldText(*t, "code"));
    // Checking the tax code also recalculates, so without manual calculation the copied gross and
    // GST are replaced by amounts computed from the copied quantity, price and discount.
    MarkField(edtTaxcode, CheckTaxcode());
  } else {
    // The invoice has no line for this item, so quantity and price stay as they are. Only the G/L
    // account is set: the item's own for sales or purchases, else the default of the document
    // kind.
    auto s = QueryRow("select salerecno, purrecno from stokdat where record=:n",
                 {{"n", Variant(SettingsBlock[slot::CurrentStockRecord].AsInteger())}});
    int32_t gl = Integer(*s, debtor ? "salerecno" : "purrecno");
    if (gl < 1) gl = PreferInt(kind_->DefaultGl);
    edtGlcode.SetText(GetCodeOfRecord(gl, "glac"));
  }
  ShowGlCode();
  MarkField(edtGlcode, CheckGlcode());
  RecalcLineAmounts();
}

// --- Dialogs -----------------------------------------------------------------------------------

void TfrmSalesd2::spdCheckClick() {
  // The price dialog is told the item through this slot and answers through others, which are read
  // after it has closed.
  SettingsBlock[slot::CurrentItemCode] = Variant(Trim(edtCode.Text()));
  {
    auto dialog = TForm::Create<TfrmPricechk>();
    dialog->ShowModal();
  }
  // Choosing all takes quantity and discounts besides the price; choosing the price takes that
  // alone; choosing neither leaves the line untouched.
  const bool all = SettingsBlock[slot::PriceCheckAllChosen].AsBoolean();
  if (!all && !SettingsBlock[slot::PriceCheckPriceChosen].AsBoolean()) return;
  edtUnitp.SetValue(SettingsBlock[slot::PriceCheckUnitPrice].AsCurrency());
  if (all) {
    edtQty.SetValue(SettingsBlock[slot::PriceCheckQty].AsCurrency());
    edtDiscprct.SetValue(SettingsBlock[slot::PriceCheckDiscPct].AsCurrency());
    edtDiscamt.SetValue(SettingsBlock[slot::PriceCheckDiscAmt].AsCurrency());
  }
  // Setting the values from code does not run the checks made on leaving a field, so they are run
  // here and old marks are renewed.
  MarkField(edtQty, CheckQty());
  MarkField(edtUnitp, CheckUnitp());
  MarkField(edtDiscprct, CheckDiscount(edtDiscprct));
  MarkField(edtDiscamt, CheckDiscount(edtDiscamt));
  RecalcLineAmounts();
  SetFieldsChanged(true);
}

void TfrmSalesd2::cmdForexClick() {
  // Cleared before the dialog opens, so that a true value afterwards means this very visit changed
  // something.
  LineModified = false;
  {
    auto dialog = TForm::Create<TfrmForex>();
    // The dialog gets the same tag and can tell from it the document kind and mode.
    dialog->SetTag(Tag());
    dialog->ShowModal();
  }
  if (LineModified) SetFieldsChanged(true);
  if (Displaying()) return;
  // Focus goes to the tax code, or to the G/L code when GST is off and the tax field is hidden and
  // cannot take it.
  if (SettingsBlock[slot::GstOn].AsBoolean() && edtTaxcode.Visible() && edtTaxcode.Enabled()) edtTaxcode.SetFocus();
  else edtGlcode.SetFocus();
}

// --- Save --------------------------------------------------------------------------------------

bool TfrmSalesd2::WriteLine() {
  // Puts the fields into the buffer row and posts it; the fields must have passed their checks.
  // The amounts are worked out first, so that the stored total matches the fields as they are now.
  RecalcLineAmounts();
  TTabraQuery& q = Lines();
  // A posted row is no longer open for editing, so the edit state is restored when needed.
  if (q.State() != dsEdit && q.State() != dsInsert) q.Edit();
  const std::string code = Trim(edtCode.Text());
  q.FieldByName("code")->SetAsString(code);
  q.FieldByName("name")->SetAsString(edtName.Text());
  // The line the rows give: the columns of the rows and the stock record are written, every other
  // column of the line stays; the discount and net amount as worked out, unrounded.
  const TSalesLine line = LineToStore();
  std::vector<std::string> columns = {"stkrecno"};
  for (const TFieldSet* set : {&fields, &hidden_}) {
    for (const auto& [column, value] : set->Values()) {
      // The stock code was written directly above, and the item's own columns are not part of a
      // sales line; they are written further down.
      if (!IsItemColumn(column) && column != "code") columns.push_back(column);
    }
  }
  PutSalesLine(q, line, columns);
  const double discamt = line.TypedDiscount.ToDouble();
  const double cdisc = LineDiscount(line);
  SetNumber(q, "cdiscamt", cdisc);
  // Takes the typed amount when there is one, else the amount the percentage gives. With 10%
  // giving 8.00 and nothing typed, both columns hold 8.00.
  SetNumber(q, "xdiscamt", discamt != 0 ? discamt : cdisc);
  SetNumber(q, "total", SafeStrToFloat(edtTotal.Text()));
  // A line reaching this point has passed its checks, so its earlier validation error is removed
  // and the document's error count goes down by one, though never below 0.
  if (!Trim(q.FieldByName("valerror")->AsString()).empty()) {
    LineErrorCount = std::max(0, LineErrorCount - 1);
    q.FieldByName("valerror")->SetAsString("");
  }
  if (Items()) {
    // The item's own columns (a blank date is the program date).
    q.FieldByName("arprecno")->SetAsInteger(RecordOf(fields.Value(edtArpcode)));
    const Variant date = fields.Value(datDate);
    q.FieldByName("date")->SetAsDateTime(date.IsNullOrEmpty() ? ProgramDate : date.AsDateTime());
    q.FieldByName("ref")->SetAsString(Trim(fields.Value(edtRef).AsString()));
    for (TCheckBox* box : {&chkRecurring, &chkDnote, &chkConsol})
      q.FieldByName(fields.RowOf(*box)->Column)->SetAsBoolean(fields.Value(*box).AsBoolean());
  }
  // Stands just before the post, so a test can make the store fail while the row is still being
  // edited.
  if (FailLineStoreForTest) FailLineStoreForTest();
  q.Post();
  return true;
}

// Names the columns that only an item to invoice has. It has to agree with the header rows in
// LayOut and with the block in WriteLine that stores them; a column left out here would be handed
// to PutSalesLine.
bool TfrmSalesd2::IsItemColumn(const std::string& column) {
  return column == "arprecno" || column == "date" || column == "ref" || column == "recurring" || column == "dnote" ||
         column == "consol";
}

TSalesLine TfrmSalesd2::LineToStore() {
  TTabraQuery& q = Lines();
  // What the rows show, texts trimmed (the description as typed); the line's other columns as
  // the buffer holds them.
  TSalesLine line = SalesLineOf([&](const std::string& column) {
    // Visible rows come first, then the hidden ones; a column in neither is taken from the buffer,
    // which is how values the dialog does not show survive a change.
    const TFieldSet* set = fields.RowOf(column) != nullptr ? &fields : hidden_.RowOf(column) != nullptr ? &hidden_ : nullptr;
    if (set == nullptr) return LoadedValue(q, column);
    const Variant v = set->Value(column);
    return v.VarType() == varString && column != "adddesc" ? Variant(Trim(v.AsString())) : v;
  });
  // The item is found again by the code in the field, so the stored record matches the code even
  // after a barcode was replaced.
  line.Item = FindRecordByCode(Trim(edtCode.Text()), "stokdat", 0);
  line.Discount = Money(LineDiscount(line));
  line.Total = Money(SafeStrToFloat(edtTotal.Text()));
  return line;
}

// The item as the buffer holds it, appended (adding) or written over the item shown (changing),
// with its user-log row, inside the save's transaction. Returns the item's record.
int32_t TfrmSalesd2::WriteItem() {
  TTabraQuery& q = Lines();
  TSqlArgs args;
  std::string names, values, assignments;
  // One pass builds the lists for both statements, so insert and update cannot differ in their
  // columns. For "qty" it adds "qty", ":pqty" and "qty=:pqty".
  for (const char* column : kItemColumns) {
    const TField* f = q.FieldByName(column);
    // Parameters named by type as the program names them ("d..." a date, which keeps its type
    // when null); a text or number left empty is written as '' or 0.
    const TFieldType type = f->DataType();
    const bool date = type == TFieldType::ftDate || type == TFieldType::ftDateTime;
    const std::string parameter = (date ? "d" : "p") + std::string(column);
    Variant value = f->IsNull() ? Variant() : f->AsVariant();
    // Nulls in texts, flags and numbers are stored as empty text, false and 0; a date stays null,
    // since a zero date would be a real day.
    if (f->IsNull() && !date) {
      if (type == TFieldType::ftString || type == TFieldType::ftMemo || type == TFieldType::ftFixedChar) {
        value = Variant(std::string());
      } else if (type == TFieldType::ftBoolean) {
        value = Variant(false);
      } else {
        value = Variant(int32_t{0});
      }
    }
    args.push_back(type == TFieldType::ftMemo ? SqlMemo(parameter, value) : TSqlArg(parameter, value));
    // The column name is a reserved word in SQL and needs the quotes; the parameter name does not.
    const std::string quoted = std::string(column) == "date" ? "\"date\"" : column;
    names += (names.empty() ? "" : ", ") + quoted;
    values += (values.empty() ? ":" : ", :") + parameter;
    assignments += (assignments.empty() ? "" : ", ") + quoted + "=:" + parameter;
  }
  const bool adding = Adding();
  int32_t record = itemRecord_;
  auto write = NewQuery();
  if (adding) {
    SetQuerySqlWithNullDates(*write, "insert into item2inv (" + names + ") values (" + values + ")", args);
    write->ExecSQL();
    // Read straight after the insert and before the log row is written, inside the same
    // transaction.
    record = LastAutoIncRecord("item2inv");
  } else {
    args.emplace_back("nRecord", Variant(record));
    SetQuerySqlWithNullDates(*write, "update item2inv set " + assignments + " where record=:nRecord", args);
    write->ExecSQL();
    // No row changed means the item was deleted in the meantime; throwing makes the transaction
    // roll back, so no log entry claims a change.
    if (write->RowsAffected() != 1) throw std::runtime_error(kItemGone);
  }
  WriteUserLog(adding ? "Add Items To Invoice" : "Change Items To Invoice", adding ? "ADD" : "CHANGE",
               Trim(edtRef.Text()));
  return record;
}

// Saves in two steps: the row is posted to the buffer, then an item to invoice is also written to
// its table. A document line stops at the buffer here. Any refusal leaves the dialog open with
// what was typed.
void TfrmSalesd2::cmdOKClick() {
  if (Displaying()) return;
  if (!CheckAllFields()) return;
  try {
    WriteLine();
  } catch (const std::exception&) {
    // The line stays as typed; saying nothing would make a lost line look kept.
    ShowError(SLineNotSaved);
    edtCode.SetFocus();
    return;
  }
  if (Items()) {
    int32_t item = 0;
    // The transaction names the two tables WriteItem writes; one more written there has to be
    // added here.
    if (!SaveInTransaction({"item2inv", "userlog"}, [&] { item = WriteItem(); },
                           ERefusal(SRecordNotSaved, {"edtArpcode"}, TMsgDlgType::Error), this)) {
      // Nothing of the item was written: the dialog keeps what was typed for another try.
      Lines().Edit();
      return;
    }
    // Hands the record of the stored item to the calling form.
    SettingsBlock[slot::SelectedRecord] = Variant(item);
  }
  ++kept_;
  if (kind_->Is(K::Consignment)) {
    TTabraQuery& q = Lines();
    const int32_t stock = Integer(q, "stkrecno");
    // The item is remembered so that a second line with it is refused while the dialog stays open
    // for more lines.
    const bool listed = std::any_of(csnLines_.begin(), csnLines_.end(),
                                    [&](const auto& p) { return p.second == stock; });
    if (!listed) csnLines_.emplace_back(Integer(q, "record"), stock);
  }
  DetailModified = true;
  SetFieldsChanged(false);
  // Tested after the line has been stored, so the line that reaches the limit is kept and the
  // dialog closes instead of offering another.
  if (Adding() && Lines().RecordCount() >= kMaxDocumentLines) {
    ShowWarning(SDocLinesFull);
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  NextLine();
}

// Prepares the dialog for a further line after one was saved in add mode.
void TfrmSalesd2::NextLine() {
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    // A note line starts with neither item nor invoice; other kinds keep the stock code, so that
    // several lines of one item can follow quickly.
    if (kind_->Note) {
      edtInvno.SetText("");
      prevInvno_.clear();
      edtCode.SetText("");
      edtName.SetText("");
    }
    // The code is put aside because loading the defaults runs CheckCode, which may write another
    // text into the field.
    const std::string keep = Trim(edtCode.Text());
    edtTaxcode.SetText("");
    lblTaxdesc.SetCaption("");
    LoadLineDefaults();
    fromInvoice_ = false;
    edtCode.SetText(keep);
    // With the kept code remembered as the previous one, CheckCode treats it as unchanged. The
    // descriptions are filled all the same, because the defaults left them blank or as "Unknown
    // Code".
    prevCode_ = keep;
    MarkField(edtCode, CheckCode());
    if (kind_->Note) {
      MarkField(edtInvno, SDocFieldBlank);
      // The invoice date is emptied along with the number, and both are marked, so that a note
      // line cannot be saved with the previous line's reference.
      datInvdate.SetBlank();
      MarkField(datInvdate, SLineDateBlank);
    }
    RecalcLineAmounts();
  }
  SetCaption(LineCaption(*kind_, EntryMode(), AddedCount()));
  if (Items()) edtArpcode.SetFocus();
  else edtCode.SetFocus();
}

}  // namespace tb::documents
