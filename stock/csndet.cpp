/*
 * Edits one consignment document, a header with its lines, for adding, changing or display, with
 * the kind deciding tables, captions and visible fields. FirstShow sets the mode and loads the
 * header into the fields and the lines into lines_, a working copy shown in the grid. Line edits,
 * deletions and Get All act on that copy. cmdOKClick reads it back as plain structs, checks the
 * balances, and saves header and lines in one transaction. header_.Record and party_ carry the
 * document's and the party's keys between these steps, so both must be current before lines are
 * fetched or saved.
 */
#include "stock/csndet.h"

#include <map>
#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/handoff.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"
#include "stock/csndet2.h"
#include "stock/csnrules.h"
#include "stock/stkobrules.h"

namespace tb::stock {

namespace {

inline constexpr const char* SDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

// The kind's line query: every line column, the stock code and the consignment number.
std::string LineSql(TConsignKind kind) {
  // The left joins keep a line in the list even when its stock item or consignment is not found.
  // Aliasing invno or tranno to csnno lets the grid and LinesOfCopy read one column name for both
  // debtor and creditor kinds.
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  return std::string("select l.*, s.code, c.") + (info.Debtor ? "invno" : "tranno") + " as csnno from " + info.Lines +
         " l left join stokdat s on (l.stkrecno=s.record) left join " + info.ConsHeader +
         " c on (l.csnrecno=c.record) where l.salerecno=:nSalerecno order by s.code";
}

// A missing column and a null both read as empty text, so LinesOfCopy can ask for the same columns
// whatever the kind.
std::string TextOf(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}
// Missing or null keys become 0, which OpenLine and DeleteLine take as a row without a stock item.
int32_t Int(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
Currency Money(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency();
}
// Passes over a column the dataset lacks. The callers here put the row into append or edit state
// first and post it afterwards.
void Set(TDataSet& ds, const char* name, const Variant& value) {
  if (TField* f = ds.FindField(name)) f->SetValue(value);
}

}  // namespace

// Returns the rows in dataset order, which cmdOKClick relies on when it writes messages back by
// index. If current is given, it receives the index of the row the cursor was on, or npos for an
// empty copy.
std::vector<TConsignLine> LinesOfCopy(TDataSet& copy, size_t* current) {
  std::vector<TConsignLine> lines;
  if (current != nullptr) *current = std::string::npos;
  if (copy.IsEmpty()) return lines;
  // Taken before First moves the cursor, as the current row could not be recognised afterwards.
  const TBookmark here = copy.GetBookmark();
  TDataSetWalk walk(copy);
  for (copy.First(); !copy.Eof(); copy.Next()) {
    // The line is not yet pushed, so the size is this row's zero-based index: 2 while the third
    // row is read.
    if (current != nullptr && copy.CompareBookmarks(copy.GetBookmark(), here) == 0) *current = lines.size();
    TConsignLine l;
    l.Record = Int(copy, "record");
    l.Salerecno = Int(copy, "salerecno");
    l.Stkrecno = Int(copy, "stkrecno");
    l.Csnrecno = Int(copy, "csnrecno");
    l.Taxrecno = Int(copy, "taxrecno");
    l.Glrecno = Int(copy, "glrecno");
    l.Code = TextOf(copy, "code");
    l.Maindesc = TextOf(copy, "maindesc");
    l.Adddesc = TextOf(copy, "adddesc");
    l.Remarks = TextOf(copy, "remarks");
    l.Csnno = TextOf(copy, "csnno");
    l.Invno = TextOf(copy, "invno");
    l.Valerror = TextOf(copy, "valerror");
    l.Qty = Money(copy, "qty");
    l.Unitp = Money(copy, "unitp");
    l.Grossamt = Money(copy, "grossamt");
    l.Discamt = Money(copy, "discamt");
    l.Discprct = Money(copy, "discprct");
    l.Cdiscamt = Money(copy, "cdiscamt");
    l.Taxamt = Money(copy, "taxamt");
    l.Total = Money(copy, "total");
    lines.push_back(std::move(l));
  }
  walk.Finish();
  return lines;
}

// Fills the row that the caller has opened for append or edit. Posting is left to the caller, so
// all the columns go in as one change.
void PutLine(TDataSet& copy, const TConsignLine& l) {
  Set(copy, "record", Variant(l.Record));
  Set(copy, "salerecno", Variant(l.Salerecno));
  Set(copy, "stkrecno", Variant(l.Stkrecno));
  Set(copy, "csnrecno", Variant(l.Csnrecno));
  Set(copy, "taxrecno", Variant(l.Taxrecno));
  Set(copy, "glrecno", Variant(l.Glrecno));
  Set(copy, "code", Variant(l.Code));
  Set(copy, "maindesc", Variant(l.Maindesc));
  Set(copy, "adddesc", Variant(l.Adddesc));
  Set(copy, "remarks", Variant(l.Remarks));
  Set(copy, "csnno", Variant(l.Csnno));
  Set(copy, "valerror", Variant(l.Valerror));
  Set(copy, "qty", Variant(l.Qty));
  Set(copy, "unitp", Variant(l.Unitp));
  Set(copy, "grossamt", Variant(l.Grossamt));
  Set(copy, "discamt", Variant(l.Discamt));
  Set(copy, "discprct", Variant(l.Discprct));
  Set(copy, "cdiscamt", Variant(l.Cdiscamt));
  Set(copy, "taxamt", Variant(l.Taxamt));
  Set(copy, "total", Variant(l.Total));
}

// Only builds and wires the controls; data is read in FirstShow, once the tag has told the mode.
// rows may be null and is kept as a plain pointer, so a dataset passed here must outlive the form.
TfrmCsndet::TfrmCsndet(TConsignKind kind, int32_t record, TDataSet* rows)
    : TEntryForm("frmCsndet"), kind_(kind), rows_(rows) {
  header_.Record = record;
  const TConsignKindInfo& info = ConsignKindInfo(kind_);
  const bool receipt = kind_ == TConsignKind::CreditorReceipt;
  SetEnterAsTab(true);
  SetDiscardQuestion(SDiscardQuestion);
  grpHeader.SetCaption("Header");
  edtArpcode.SetCharCase(TEditCharCase::UpperCase);
  edtArpcode.SetMaxLength(20);
  edtTranno.SetMaxLength(20);
  dbtInvno.SetReadOnly(true);
  dbtInvno.SetTabStop(false);
  memRemarks.SetEnabled(false);
  chkRemarks.SetCaption("Change Re&marks");
  lblAuto.SetCaption("*AA*");
  lblAuto.SetVisible(false);

  fields.Add(info.Debtor ? "De&btor (F2):" : "&Creditor (F2):", edtArpcode, "arpcode").Width(TFieldWidth::Code).Checked([this] {
    return CheckParty();
  });
  fields.Add("", dbtArpname).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("Da&te:", datDate, "date").At(1, 0).Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("T&ran. No.:", edtTranno, "tranno").At(2, 0).Width(TFieldWidth::Code).Checked([this] { return CheckTranno(); });
  fields.Add("", lblAuto).Follows().Units(6).CaptionAt(TCaptionPlace::None);
  // The row counter closes the gap left by absent fields. A debtor sale has the invoice number in
  // row 3, the check box in row 4 and the remarks in row 5; receipts and returns start the check
  // box in row 3.
  int row = 3;
  if (kind_ == TConsignKind::DebtorSale)
    fields.Add("Invoice No.:", dbtInvno, "invno").At(row++, 0).Width(TFieldWidth::Code);
  else
    dbtInvno.SetVisible(false);
  if (kind_ != TConsignKind::CreditorSale) {
    fields.Add("", chkRemarks).At(row++, 0).CaptionAt(TCaptionPlace::Own);
    fields.Add("Remarks:", memRemarks, "remarks").At(row, 0, 2).Lines(3).KeepsBlanks();
  } else {
    chkRemarks.SetVisible(false);
    memRemarks.SetVisible(false);
  }
  fields.Arrange();

  const TFieldGrid g;
  const std::string qtyCaption = info.Sale ? "Qty Sold" : info.Return ? "Qty Retn." : "Qty Rct.";
  grdGrid.SetColumns({{.FieldName = "code", .Caption = "Stock Code", .Width = g.CodeWidth},
                      {.FieldName = "maindesc", .Caption = "Main Description", .Width = g.FieldWidth + g.CodeWidth},
                      {.FieldName = "qty", .Caption = qtyCaption, .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                       .Alignment = taRightJustify, .Footer = TFooterKind::Count, .FooterFormat = "Count: #,0"},
                      {.FieldName = "csnno", .Caption = "CSN No.", .Width = g.CodeWidth, .Visible = !receipt},
                      {.FieldName = "valerror", .Caption = "Valerror", .Visible = false}});
  grdGrid.SetShowFooter(true);
  grdGrid.SetBounds(0, 0, grpHeader.Width(), 10 * g.RowHeight);
  // Highlights the rows that carry a message from the balance check; a message of blanks counts as
  // none.
  grdGrid.OnGetRowStyle = [this](TDBGrid&, int rec) {
    return Trim(grdGrid.RecordValue(rec, "valerror")).empty() ? std::string() : std::string("YellowOnBlack");
  };
  grdGrid.OnFocusedRowChanged = [this](TUiComponent&) { ShowValerror(); };
  dbtValerror.SetBounds(0, 0, grpHeader.Width(), g.LabelHeight);
  dbtValerror.SetFont({.Bold = true, .Color = clRed});
  const std::pair<TButton*, const char*> captions[] = {{&cmdAdd, "&Add"},       {&cmdChange, "&Change"},
                                                        {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"},
                                                        {&cmdGetall, "&Get All"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdGetall.SetVisible(!receipt);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  // Loads the document of the row that the navigator has moved to. rows_ is used without a null
  // test because FirstShow makes the navigator visible only when there are rows.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    header_.Record = Int(*rows_, "record");
    LoadDocument();
  };
  std::vector<TControl*> buttons = {&dbNav, &cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete};
  if (!receipt) buttons.push_back(&cmdGetall);
  buttons.push_back(&cmdOK);
  buttons.push_back(&cmdCancel);
  LayoutDialog(*this, g, {&grpHeader, &grdGrid, &dbtValerror}, buttons);
  // The status bar under the button row (the row keeps its place).
  PlaceStatusBarUnder(*this, g, buttons, staBar);
  staBar.SetSimplePanel(true);

  // The click handlers capture this by reference and run long after the constructor has returned,
  // so ConsignCodes must return an object that outlives the form.
  const TConsignCodes& codes = ConsignCodes(kind_);
  cmdAdd.OnClick = [this, &codes](TUiComponent&) { OpenLine(codes.LineAdd); };
  cmdChange.OnClick = [this, &codes](TUiComponent&) { OpenLine(codes.LineChange); };
  cmdDisplay.OnClick = [this, &codes](TUiComponent&) { OpenLine(codes.LineDisplay); };
  cmdDelete.OnClick = [this](TUiComponent&) { DeleteLine(); };
  cmdGetall.OnClick = [this](TUiComponent&) { GetAll(); };
  // The button's visibility stands for the mode: display hides Change, so a double click then does
  // nothing.
  grdGrid.OnDblClick = [this, &codes](TUiComponent&) {
    if (cmdChange.Visible()) OpenLine(codes.LineChange);
  };
  // Setting key to 0 stops the key from being handled further. Enter and Delete follow the
  // visibility of their buttons, while Escape closes the form in every mode.
  grdGrid.OnKeyDown = [this, &codes](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_RETURN && cmdChange.Visible()) {
      key = 0;
      OpenLine(codes.LineChange);
    } else if (key == VK_DELETE && cmdDelete.Visible()) {
      key = 0;
      DeleteLine();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  // While the remarks are open, Enter has to start a new line in the memo, so its use as Tab is
  // switched off.
  chkRemarks.OnClick = [this](TUiComponent&) {
    memRemarks.SetEnabled(chkRemarks.Checked());
    SetEnterAsTab(!chkRemarks.Checked());
  };
  // Leaving the memo locks it and gives Enter its Tab role back; another change needs the check
  // box again.
  memRemarks.OnExit = [this](TUiComponent&) {
    chkRemarks.SetChecked(false);
    memRemarks.SetEnabled(false);
    SetEnterAsTab(true);
  };
  edtArpcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    const bool debtor = ConsignKindInfo(kind_).Debtor;
    // A cancelled pick leaves the typed code as it is. The check below runs either way, because it
    // also refreshes party_ and the name shown.
    if (auto chosen = PickCode(debtor ? lookup::Debtors : lookup::Creditors, edtArpcode.Text()))
      edtArpcode.SetText(*chosen);
    MarkField(edtArpcode, CheckParty());
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  WatchField(memRemarks);
  // The controls let go of their sources before the query closes, so they are not left attached to
  // a closed dataset.
  AddCloseHandler([this] {
    grdGrid.SetDataSource(nullptr);
    dbNav.SetDataSource(nullptr);
    if (lines_) lines_->Close();
  });
}

TfrmCsndet::~TfrmCsndet() {
  grdGrid.SetDataSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

// The order matters: Adding and Displaying depend on the mode set from the tag, and lines_ must
// exist before NewDocument or LoadDocument opens the lines.
void TfrmCsndet::FirstShow() {
  const TConsignCodes& codes = ConsignCodes(kind_);
  ModeFromTag({.Add = codes.Add, .Change = codes.Change, .Display = codes.Display});
  lines_ = NewQuery();
  dtsLines_.SetDataSet(lines_.get());
  grdGrid.SetDataSource(&dtsLines_);
  // A prefer table without rows counts as false, which leaves the number open for typing.
  const bool autoOnly = [] {
    auto q = NewQuery();
    SetQuerySql(*q, "select autoassignonly from prefer");
    q->Open();
    return !q->Eof() && q->Fields()[0]->AsBoolean();
  }();
  // Receipts are exempt: their number is typed even when the other kinds may only have theirs
  // assigned.
  if (kind_ != TConsignKind::CreditorReceipt && autoOnly) {
    edtTranno.SetEnabled(false);
    edtTranno.SetFont({.Bold = true});
    edtTranno.SetColor(clInfoBk);
  }
  if (Adding()) {
    NewDocument();
    lblAuto.SetVisible(kind_ != TConsignKind::CreditorReceipt && autoOnly);
  } else {
    LoadDocument();
  }
  if (Displaying()) {
    grpHeader.SetEnabled(false);
    for (TButton* b : {&cmdGetall, &cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    // Display moves into the place of the Delete button, which has just been hidden.
    cmdDisplay.SetBounds(cmdDelete.Left(), cmdDelete.Top(), cmdDelete.Width(), cmdDelete.Height());
    chkRemarks.SetEnabled(false);
    memRemarks.SetReadOnly(true);
    cmdCancel.SetCaption("Close");
    if (rows_ != nullptr) {
      dtsRows_.SetDataSet(rows_);
      dbNav.SetDataSource(&dtsRows_);
      dbNav.SetVisible(true);
    }
  }
  // Checked at once, so a new receipt shows from the start that its number is required.
  if (kind_ == TConsignKind::CreditorReceipt && !Displaying()) MarkField(edtTranno, CheckTranno());
  SetEntryCaption(ConsignEntryTitle(kind_));
  // Comes after the loading and marking above, so a form the user has not touched counts as
  // unchanged.
  SetFieldsChanged(false);
  if (!Displaying() && edtArpcode.CanFocus()) edtArpcode.SetFocus();
}

void TfrmCsndet::ShowStoredAgain() {
  LoadStoredAgain(*this, ConsignKindInfo(kind_).Header, header_.Record, [this] { LoadDocument(); });
}

// Also called after each save in add mode, so it has to drop everything kept from the previous
// document: the rows as read, the header and the party. Record -1 marks a document not yet stored,
// for which OpenLines keeps no rows as read.
void TfrmCsndet::NewDocument() {
  TLoadScope loading(*this);
  LoadedRows().Clear();
  header_ = {};
  header_.Record = -1;
  party_ = 0;
  // Every field starts empty but the date.
  fields.Load(std::map<std::string, Variant>{{"date", Variant::FromDate(ProgramDate)}});
  dbtArpname.SetCaption("");
  OpenLines();
}

void TfrmCsndet::LoadDocument() {
  TLoadScope loading(*this);
  const TConsignKindInfo& info = ConsignKindInfo(kind_);
  auto q = NewQuery();
  // The left join lets a document open even if its party is gone; the name is then empty.
  SetQuerySql(*q,
              std::string("select a.*, b.arpcode, b.arpname from ") + info.Header + " a left join " + info.PartyTable +
                  " b on (a.arprecno=b.record) where a.record=:nRecord",
              {{"nRecord", Variant(header_.Record)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The document is no longer there");
  // Has to come before OpenLines, which keeps the line rows only when LoadedRows already holds
  // something.
  KeepLoadedRecord(info.Header, header_.Record, *q);
  party_ = q->FieldByName("arprecno")->AsInteger();
  // A kind without a remarks field keeps the remarks it read for the save.
  header_.Remarks = q->FieldByName("remarks")->AsString();
  fields.Load([&](const std::string& column) {
    const TField* f = q->FindField(column);
    return f == nullptr ? Variant() : f->AsVariant();
  });
  dbtArpname.SetCaption(Trim(q->FieldByName("arpname")->AsString()));
  OpenLines();
}

void TfrmCsndet::OpenLines() {
  SetQuerySql(*lines_, LineSql(kind_), {{"nSalerecno", Variant(header_.Record)}});
  lines_->Open();
  // The document's own lines as read: another workstation's change of any of them since refuses
  // this form's save.
  if (header_.Record > 0 && !LoadedRows().Empty())
    LoadedRows().KeepRows(ConsignKindInfo(kind_).Lines, "salerecno", header_.Record, *lines_);
  ShowValerror();
}

// Runs on each change of the focused row. lines_ is null until FirstShow, so that is tested before
// the dataset is touched.
void TfrmCsndet::ShowValerror() {
  dbtValerror.SetCaption(lines_ && lines_->Active() && !lines_->IsEmpty() ? Trim(TextOf(*lines_, "valerror")) : "");
}

// Returns the message to show, or "" when the code is good. party_ and the name are cleared first,
// so a failed lookup cannot leave the previous party in place for GetAll or the save.
std::string TfrmCsndet::CheckParty() {
  const std::string code = Trim(edtArpcode.Text());
  party_ = 0;
  dbtArpname.SetCaption("");
  if (code.empty()) return SFieldBlank;
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select record, arpname from ") + ConsignKindInfo(kind_).PartyTable + " where arpcode=:cCode",
              {{"cCode", Variant(code)}});
  q->Open();
  if (q->Eof()) return SStkobCodeInvalid;
  party_ = q->FieldByName("record")->AsInteger();
  dbtArpname.SetCaption(Trim(q->FieldByName("arpname")->AsString()));
  return "";
}

std::string TfrmCsndet::CheckDate() {
  // A blank date is replaced by the program date rather than refused, and then has to pass the
  // same validation as a typed one.
  if (datDate.IsBlank()) datDate.SetDate(ProgramDate);
  return ValidateEntryDate(datDate.Date()).Message;
}

std::string TfrmCsndet::CheckTranno() {
  const std::string tranno = Trim(edtTranno.Text());
  // Blank is accepted only when adding something other than a receipt; the save can then draw the
  // number.
  if (tranno.empty()) return Adding() && kind_ != TConsignKind::CreditorReceipt ? "" : SFieldBlank;
  auto q = NewQuery();
  SetQuerySql(*q,
              std::string("select record from ") + ConsignKindInfo(kind_).Header +
                  " where upper(tranno)=:cTranno and record>0",
              {{"cTranno", Variant(UpperCase(tranno))}});
  q->Open();
  int count = 0;
  bool other = false;
  for (; !q->Eof(); q->Next()) {
    ++count;
    other = other || q->Fields()[0]->AsInteger() != header_.Record;
  }
  // A new document may not meet the number at all. When record 7 is changed, a match on 7 alone
  // passes, while matches on 7 and 9, or on 9 alone, are duplicates.
  return (Adding() ? count > 0 : (count > 1 || other)) ? SDuplicateTranno : "";
}

// The code serves twice, as the access right to check and as the tag that is handed to the line
// form.
void TfrmCsndet::OpenLine(int32_t code) {
  const TConsignCodes& codes = ConsignCodes(kind_);
  // Adding works on an empty list, but changing or displaying needs a current row with a stock
  // item.
  if (code != codes.LineAdd && (lines_->IsEmpty() || Int(*lines_, "stkrecno") <= 0)) return;
  if (!CheckModuleAccess(code, false, "")) return;
  auto line = TForm::Create<TfrmCsndet2>(*this);
  line->SetTag(code);
  line->ShowModal();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

void TfrmCsndet::DeleteLine() {
  if (lines_->IsEmpty() || Int(*lines_, "stkrecno") <= 0) return;
  if (!CheckModuleAccess(ConsignCodes(kind_).LineDelete, false, "")) return;
  if (!ConfirmNo("Are you sure you want to delete this body item?")) return;
  // Takes the row out of the working copy, so the deletion becomes part of the document's save;
  // the changed flag records that there is something to save.
  lines_->Delete();
  SetFieldsChanged(true);
}

void TfrmCsndet::GetAll() {
  std::vector<TConsignLine> lines = LinesOfCopy(*lines_);
  const size_t before = lines.size();
  int added = 0;
  {
    TBusyScope busy(this);
    added = GetAllConsignmentLines(kind_, party_, header_.Record, lines);
    // The new lines are expected at the end of the vector. With 3 lines before and 5 after,
    // indexes 3 and 4 are appended, and alterations to the first three would not reach the grid.
    for (size_t i = before; i < lines.size(); ++i) {
      lines_->Append();
      PutLine(*lines_, lines[i]);
      lines_->Post();
    }
  }
  // By now the block above has ended the busy scope, so it does not last while the message is
  // open.
  if (added == 0) {
    ShowWarning(GetAllMessage(kind_, 0));
  } else {
    SetFieldsChanged(true);
    ShowInformation(GetAllMessage(kind_, added));
  }
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// Each step can stop the save and leave the form open with its data: the field checks, an empty
// list, the balance check and the transaction itself.
void TfrmCsndet::cmdOKClick() {
  if (!CheckAllFields()) return;
  staBar.SetSimpleText("Validating Details...");
  std::vector<TConsignLine> lines = LinesOfCopy(*lines_);
  if (lines.empty()) {
    staBar.SetSimpleText("");
    ShowWarning(SNoBodyDetails);
    if (grdGrid.CanFocus()) grdGrid.SetFocus();
    return;
  }
  const int errors = CheckConsignmentBalances(kind_, header_.Record, lines);
  {
    // The messages go to the working copy's lines, shown in the grid.
    grdGrid.BeginUpdate();
    size_t i = 0;
    // lines[i] belongs to this row because both walks run from first to last over the same copy. A
    // row added, removed or reordered between them would put messages on the wrong lines.
    for (lines_->First(); !lines_->Eof(); lines_->Next(), ++i) {
      lines_->Edit();
      Set(*lines_, "valerror", Variant(lines[i].Valerror));
      lines_->Post();
    }
    // The cursor ends on the first row, so ShowValerror shows that row's message, which is empty
    // if the failing line is further down.
    lines_->First();
    grdGrid.EndUpdate();
  }
  if (errors > 0) {
    staBar.SetSimpleText("");
    ShowWarning(BalanceErrorsMessage(errors));
    ShowValerror();
    if (grdGrid.CanFocus()) grdGrid.SetFocus();
    return;
  }
  // The save gets a copy, so header_ stays as loaded if the transaction fails and the user tries
  // again. A drawn number is read from this copy below.
  TConsignHeader header = header_;
  header.Arprecno = party_;
  header.Date = fields.Value("date").AsDateTime();
  header.Tranno = Trim(fields.Value("tranno").AsString());
  // Without a remarks field on the form, the text read by LoadDocument stays in the header and is
  // not overwritten with a blank.
  if (fields.RowOf("remarks") != nullptr) header.Remarks = fields.Value("remarks").AsString();
  TConsignSaveResult result;
  staBar.SetSimpleText("Saving Details...");
  const bool saved = SaveInTransaction(
      ConsignmentTables(), [&] { result = SaveConsignmentDocument(kind_, header, lines); },
      ERefusal(SRecordNotSaved, {"edtArpcode"}), this);
  staBar.SetSimpleText(saved ? "Save Completed" : "Error Encountered");
  if (!saved) return;
  // Taken from the result because a new document's own header_ still holds -1.
  SettingsBlock[slot::SelectedRecord] = Variant(result.Record);
  if (result.NumberDrawn) {
    edtTranno.SetText(header.Tranno);
    ShowInformation(NumberAssignedMessage(kind_));
  }
  SetFieldsChanged(false);
  // A change ends the form with OK, while adding goes on below with an empty document for the next
  // entry.
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  CountAddedEntry();
  NewDocument();
  // The steps from here repeat the end of FirstShow, since NewDocument resets the data but not the
  // number's mark, the caption, the changed flag or the focus.
  if (kind_ == TConsignKind::CreditorReceipt) MarkField(edtTranno, CheckTranno());
  SetEntryCaption(ConsignEntryTitle(kind_));
  SetFieldsChanged(false);
  if (edtArpcode.CanFocus()) edtArpcode.SetFocus();
}

}  // namespace tb::stock
