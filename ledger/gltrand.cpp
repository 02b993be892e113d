/*
 * Runs the entry screen for one general ledger transaction or one expense claim payment: header,
 * entry method, lines, debtor and creditor applications, and save. FirstShow derives the mode from
 * the tag and loads the header; OpenWorkingTables then fills the working tables, and ComputeTotals
 * judges the balance again after each line command. The header must be loaded first, because it
 * sets the record number that keys the lines. Entry method, default account and line difference
 * are shared with other screens through globals and SettingsBlock slots. Saving gathers the
 * fields, lines and application table names into one input; when adding, the form then stays open
 * for the next transaction.
 */
#include "ledger/gltrand.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/glpost.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpglb.h"
#include "ledger/gltrand2.h"
#include "ledger/gltrandsave.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb::ledger {

namespace {

// A column of a stored header row; Null when the row has no such column (a payment's row has no
// cheque mark, default account, batch or import id).
Variant StoredColumn(const TDataSet& q, const char* column) {
  const TField* f = q.FindField(column);
  return f == nullptr ? Variant::Null() : f->AsVariant();
}
// The batch a new transaction goes into (0 when none is open).
int32_t OpenBatchRecord() {
  const Variant batch = SettingsBlock[slot::CurrentBatchRecord];
  return batch.IsNullOrEmpty() ? 0 : batch.AsInteger();
}
// Counts by walking the rows, so the query must return one row per match. A "select count(*)"
// would give 1 here whatever the total.
int CountOf(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  int n = 0;
  for (q->Open(); !q->Eof(); q->Next()) ++n;
  return n;
}

// The position in this list is the meaning: ShowEntryControl and cboEntrytypeChange map index 0 to
// "N", 1 to "C" and 2 to "M". Reordering the captions without changing both would store the wrong
// method.
const char* const kEntryItems[] = {"Normal", "Corresponding", "Multi-Journal"};

}  // namespace

// Captions, handlers, field rows and layout are set up here, with no database access; whatever
// depends on the mode or the stored data waits for FirstShow.
TfrmGltrand::TfrmGltrand() : TEntryForm("frmGltrand") {
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpHeader.SetCaption("");
  for (TEdit* e : {&edtTranno, &edtAddref}) {
    e->SetMaxLength(20);
    e->SetOverwriteTyping(true);
  }
  for (TEdit* e : {&edtPayee, &edtDesc}) {
    e->SetMaxLength(50);
    e->SetOverwriteTyping(true);
  }
  cboTrantype.SetStyle(TComboStyle::DropDownList);
  lblAutoassign.SetCaption("*AA*");
  lblAutoassign.SetVisible(false);
  lblStatus.SetVisible(false);
  chkPrnchq.SetCaption("Print Che&que");
  chkPrnchq.SetVisible(false);
  grpEntry.SetCaption("Entry Control");
  cboEntrytype.SetStyle(TComboStyle::DropDownList);
  cboEntrytype.SetItems({kEntryItems[0], kEntryItems[1], kEntryItems[2]});
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(20);
  edtGlname.SetReadOnly(true);
  edtGlname.SetTabStop(false);
  edtGlname.SetColor(clInfoBk);
  edtGlname.SetText("(Press F2 For List)");
  grpLines.SetCaption("");
  SetUpGrid();
  cmdAdd.SetCaption("&Add");
  cmdChange.SetCaption("&Change");
  cmdDisplay.SetCaption("Dis&play");
  cmdDelete.SetCaption("&Delete");
  cmdApply.SetCaption("App&ly");
  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Add); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Change); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(TEntryMode::Display); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdApply.OnClick = [this](TUiComponent&) { cmdApplyClick(); };
  TFont bold = staDiff.Font();
  bold.Bold = true;
  staDiff.SetFont(bold);
  staDiff.SetColor(clYellow);
  staDiff.SetVisible(false);
  TFont red = staDuptaxrecno.Font();
  red.Bold = true;
  red.Color = clRed;
  staDuptaxrecno.SetFont(red);
  staDuptaxrecno.SetCaption(SDuplicateTaxCodes);
  staDuptaxrecno.SetVisible(false);

  cboEntrytype.OnChange = [this](TUiComponent&) { cboEntrytypeChange(); };
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    // Zeroing the key marks it as handled, so F2 is not processed further by the edit.
    key = 0;
    if (auto chosen = PickCode(lookup::GlAccounts, edtGlcode.Text())) edtGlcode.SetText(*chosen);
    MarkField(edtGlcode, CheckDefaultGl());
  };
  edtGlcode.OnExit = [this](TUiComponent&) {
    // CheckDefaultGl runs for its side effects too: it refreshes the account name and the shared
    // default account. The list opens only for a code that is filled in but unknown; a blank one
    // does not force the user into the list.
    if (Displaying() || !CheckDefaultGl().empty()) {
      if (!Displaying() && !Trim(edtGlcode.Text()).empty()) {
        if (auto chosen = PickCode(lookup::GlAccounts, edtGlcode.Text())) edtGlcode.SetText(*chosen);
        MarkField(edtGlcode, CheckDefaultGl());
      }
    }
  };
  // Whether the PVC column applies depends on the type's source document, so a new type can show
  // or hide it.
  cboTrantype.OnChange = [this](TUiComponent&) { ShowPvcColumn(); };

  // Rows given a column name are filled by fields.Load. The type, entry method and default GL code
  // have none, because each needs a translation: ShowStoredHeader and NewHeader set the type,
  // ShowEntryControl the other two.
  fields.Add("Da&te:", datTrandate, "trandate").Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("T&ype:", cboTrantype).Checked([this] { return CheckTrantype(); });
  fields.Add("&Reference:", edtTranno, "tranno").Width(TFieldWidth::Code).Checked([this] { return CheckTranno(); });
  fields.Add("", lblAutoassign).Follows().CaptionAt(TCaptionPlace::Own);
  fields.Add("Add. Re&f.:", edtAddref, "addref").Width(TFieldWidth::Code).Checked([this] { return CheckAddref(); });
  fields.Add("Pa&yee:", edtPayee, "payee").At(4, 0, 2);
  fields.Add("D&escription:", edtDesc, "desc").At(5, 0, 2).Checked([this] { return CheckDesc(); });
  fields.Add("", lblStatus).At(0, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkPrnchq, "prnchq").At(1, 1).CaptionAt(TCaptionPlace::Own);
  fields.Add("E&ntry Method:", cboEntrytype).Width(TFieldWidth::Code);
  fields.Add("Default &GL Code:", edtGlcode).At(0, 1).Width(TFieldWidth::Code).Checked([this] {
    return CheckDefaultGl();
  });
  fields.Add("", edtGlname).At(1, 1).CaptionAt(TCaptionPlace::None);
  // The grid takes nine rows from row 0, that is rows 0 to 8, which is why the buttons sit at row
  // 9 and the difference at row 10. Changing the height means moving those too.
  fields.Add("", grdGridGltran2).At(0, 0, 3).Lines(9).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdAdd).At(9, 0).Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdChange).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdDisplay).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdDelete).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", cmdApply).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staDiff).At(10, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staDuptaxrecno).At(10, 1, 2).CaptionAt(TCaptionPlace::Own);
  fields.Add("", dbtValerror).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();

  cmdOK.SetCaption("Sa&ve");
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { ShowNavigatedHeader(); };
  LayoutDialog(*this, fields.Grid(), {&grpHeader, &grpEntry, &grpLines, &dbtValerror}, {&dbNav, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  for (TControl* c : std::initializer_list<TControl*>{&datTrandate, &cboTrantype, &edtTranno, &edtAddref, &edtDesc,
                                                      &edtGlcode}) {
    // Takes the check already given to the field row, so that each rule is written once; a control
    // without a row or a check is passed over.
    if (const TFieldRow* row = fields.RowOf(*c); row != nullptr && row->Check) AddFieldCheck(*c, row->Check);
  }
  // The payee is left out: a new payee alone does not ask before closing.
  for (TControl* c : std::initializer_list<TControl*>{&datTrandate, &cboTrantype, &edtTranno, &edtAddref, &edtDesc}) {
    WatchField(*c);
  }
  // The grid and navigator let go of their data before the lines are released, so neither is left
  // showing a table that is gone. The two application queries belong to the shared data module and
  // outlive this form, so their filters are cleared as well as the queries closed.
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    grdGridGltran2.SetDataSource(nullptr);
    ReleaseGlLines();
    for (const char* name : {"qryArpgldr", "qryArpglcr"}) {
      // The shared data module can already be gone when the form closes, for instance at shutdown;
      // there is then nothing to reset.
      if (dtaQry == nullptr) break;
      TTabraQuery& q = dtaQry->Query(name);
      q.SetFiltered(false);
      q.SetFilter("");
      q.Close();
    }
  });
}

// Repeats the detaching and the release of the close handler, which also covers a form destroyed
// without having been closed.
TfrmGltrand::~TfrmGltrand() {
  dbNav.SetDataSource(nullptr);
  grdGridGltran2.SetDataSource(nullptr);
  SwallowError([] { ReleaseGlLines(); });  // a destructor cannot report; closing is best effort
}

// Column positions matter: FirstShow hides the GST column by index 5 and ShowPvcColumn the PVC
// column by index 0. Inserting a column before either means changing those numbers.
void TfrmGltrand::SetUpGrid() {
  const TFieldGrid g;
  grdGridGltran2.SetColumns({
      {.FieldName = "pvcprint", .Caption = "PVC", .Width = g.ShortWidth / 2, .Alignment = taCenter,
       .EditKind = TGridEditKind::CheckBox},
      {.FieldName = "glcode", .Caption = "GL Code", .Width = g.CodeWidth, .Footer = TFooterKind::Count,
       .FooterFormat = "##0 lines"},
      {.FieldName = "glname", .Caption = "GL Name", .Width = g.FieldWidth},
      {.FieldName = "debit", .Caption = "Debit", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "###,###,##0.00"},
      {.FieldName = "credit", .Caption = "Credit", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "###,###,##0.00"},
      {.FieldName = "taxdebit", .Caption = "GST", .Width = g.AmountWidth, .DisplayFormat = "#,0.00;-#,0.00",
       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "#,0.00;-#,0.00"},
      {.FieldName = "valerror", .Visible = false},
  });
  grdGridGltran2.SetShowFooter(true);
  // The hidden valerror column feeds this: a line whose error text is not blank is drawn in the
  // warning style, the others keep the normal one.
  grdGridGltran2.OnGetRowStyle = [this](TDBGrid&, int record) -> std::string {
    return Trim(grdGridGltran2.RecordValue(record, "valerror")).empty() ? "" : "YellowOnBlack";
  };
  grdGridGltran2.OnDblClick = [this](TUiComponent&) {
    if (!Displaying()) OpenLine(TEntryMode::Change);
  };
  grdGridGltran2.OnFocusedRowChanged = [this](TUiComponent&) { UpdateApply(); };
  grdGridGltran2.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    } else if (key == VK_DELETE && !Displaying()) {
      key = 0;
      cmdDeleteClick();
    } else if (key == VK_RETURN && !Displaying()) {
      key = 0;
      OpenLine(TEntryMode::Change);
    }
  };
}

// --- Opening -----------------------------------------------------------------------------------

void TfrmGltrand::FirstShow() {
  TCursorGuard hourglass;
  const int64_t tag = Tag();
  // Every tag from the change code through the display code counts as a payment, so no unrelated
  // screen code may be numbered between the two.
  expensePayment_ = tag >= code::ExpenseClaimPaymentsChange && tag <= code::ExpenseClaimPaymentsDisplay;
  // A payment is made by the claims' payment run, never added here.
  if (expensePayment_) {
    ModeFromTag({.Add = -1, .Change = code::ExpenseClaimPaymentsChange, .Display = code::ExpenseClaimPaymentsDisplay});
  } else {
    ModeFromTag({.Add = code::GlTransactionsAdd, .Change = code::GlTransactionsChange,
                 .Display = code::GlTransactionsDisplay});
  }
  SetDiscardQuestion(TransactionDiscardQuestion(expensePayment_));
  // A transaction not yet saved has no record number, so its working lines are keyed by this
  // provisional id until the save gives a real one.
  provisional_ = TakeNewGlLineId();
  LoadTypes();
  EntryMethod = "N";
  DefaultGlCode.clear();
  DefaultGlName.clear();
  const TControlAccounts controls = ReadControlAccounts();
  drctrl_ = controls.Debtors;
  crctrl_ = controls.Creditors;
  // The configured default account is only a starting value for the entry control. A setting of 0,
  // or one whose account is not found, leaves code and name blank, and cboEntrytypeChange then
  // falls back to the first account in the chart.
  if (controls.DefaultGl > 0) {
    if (const std::optional<TGlAccount> account = GlAccountByRecord(controls.DefaultGl)) {
      DefaultGlCode = account->Code;
      DefaultGlName = account->Name;
      DefaultGlRecord = account->Record;
    }
  }
  // A payment's lines carry no GST (nor voucher marks or invoice applications).
  grdGridGltran2.SetColumnVisible(5, SettingsBlock[slot::GstOn].AsBoolean() && !expensePayment_);
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select autoassignonly from prefer");
    q->Open();
    // An empty prefer table counts as the option being off.
    autoAssignOnly_ = !q->Eof() && FieldFlag(*q, "autoassignonly");
  }
  if (autoAssignOnly_) {
    // Disabling the box does more than block typing: CheckTranno and MarkHeader both skip a
    // disabled reference, so a blank number raises no complaint when the number is to be assigned
    // on saving.
    edtTranno.SetEnabled(false);
    edtTranno.SetColor(clInfoBk);
    TFont bold = edtTranno.Font();
    bold.Bold = true;
    edtTranno.SetFont(bold);
    lblAutoassign.SetVisible(Adding());
  }
  carried_.Date = ProgramDate;
  // These values stand for a new transaction; a loaded one replaces them with what
  // ShowStoredHeader kept in stored_.
  std::string entryType = "N";
  int32_t defaultAccount = 0;
  {
    TLoadScope loading(*this);
    if (Adding()) {
      NewHeader();
    } else {
      LoadHeader();
      entryType = stored_.EntryType;
      defaultAccount = stored_.DefaultAccount;
    }
    ShowEntryControl(entryType, defaultAccount);
  }
  if (Displaying()) {
    grpHeader.SetEnabled(false);
    grpEntry.SetEnabled(false);
    chkPrnchq.SetReadOnly(true);
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    // The place of Display is copied before the button moves, because Apply takes it over. Display
    // goes where the hidden Delete was, leaving the two remaining buttons side by side.
    const TBounds displayPlace{cmdDisplay.Left(), cmdDisplay.Top(), cmdDisplay.Width(), cmdDisplay.Height()};
    cmdDisplay.SetBounds(cmdDelete.Left(), cmdDelete.Top(), cmdDelete.Width(), cmdDelete.Height());
    cmdApply.SetBounds(displayPlace.Left, displayPlace.Top, displayPlace.Width, displayPlace.Height);
    cmdApply.SetCaption("&Invoices");
    // From the audit, and for a payment, there is no list to walk.
    ShowDisplayNavigator(dbNav, dtsList_,
                         SettingsBlock[slot::DrilldownOpen].AsBoolean() || expensePayment_ ? nullptr : HeaderList(),
                         cmdOK, cmdCancel, {});
  }
  SetCaption(GltrandCaption(ModeWord(EntryMode()), expensePayment_, SettingsBlock[slot::CurrentTranType].AsString(),
                            SettingsBlock[slot::CurrentBatchId].AsString(), Adding(), AddedCount()));
  // A new transaction starts from its provisional id, a stored one from its record number;
  // cmdApplyClick picks its key by the same rule.
  OpenWorkingTables(Adding() ? provisional_ : record_);
  ShowPvcColumn();
  MarkHeader();
  ShowStatus();
  // Cleared only now because the steps above write to the fields; CheckDate, for one, fills in a
  // missing date. Cleared earlier, an untouched form could count as changed.
  SetFieldsChanged(false);
  DetailModified = false;
  if (Displaying()) {
    cmdCancel.SetFocus();
    return;
  }
  datTrandate.SetFocus();
  if (Adding()) edtTranno.SelectAll();
}

// types_ and the combo are filled in the same pass and stay parallel, so a combo index can be used
// directly in types_. Duplicated or skipped rows in one of them would shift the types.
void TfrmGltrand::LoadTypes() {
  types_.clear();
  auto q = NewQuery();
  SetQuerySql(*q, "select * from gltype order by typeno");
  std::vector<std::string> items;
  for (q->Open(); !q->Eof(); q->Next()) {
    types_.push_back({FieldText(*q, "typeno"), FieldText(*q, "desc"), FieldText(*q, "srcdoc")});
    items.push_back(types_.back().Desc);
  }
  cboTrantype.SetItems(items);
}

// With nothing selected, as after loading a header whose type is no longer in gltype, the answer
// is type "1". Callers therefore always get a number, including SourceDocument and the save.
std::string TfrmGltrand::TypeNumber() const {
  const int index = cboTrantype.ItemIndex();
  if (index < 0 || index >= static_cast<int>(types_.size())) return "1";
  return types_[static_cast<size_t>(index)].No;
}

std::string TfrmGltrand::SourceDocument() const { return GetGlTypeSourceDoc(TypeNumber()); }

// Resetting stored_ matters as much as clearing the record: with no batch kept, the next save
// takes the open batch instead of the one of an earlier transaction.
void TfrmGltrand::NewHeader() {
  record_ = 0;
  LoadedRows().Clear();
  stored_ = {};
  // A carried type that is no longer in the list falls back to the first one; with no types at all
  // nothing is selected.
  int index = 0;
  for (size_t i = 0; i < types_.size(); ++i) {
    if (types_[i].No == carried_.Type) index = static_cast<int>(i);
  }
  cboTrantype.SetItemIndex(types_.empty() ? -1 : index);
  // The payee and the cheque mark start empty.
  fields.Load(std::map<std::string, Variant>{{"trandate", Variant::FromDate(carried_.Date)},
                                             {"tranno", Variant(carried_.Ref)},
                                             {"addref", Variant(carried_.Addref)},
                                             {"desc", Variant(carried_.Desc)}});
  dbtValerror.SetCaption("");
}

// The header the opener stands on in the shared browse, read whole from the table.
TTabraQuery* TfrmGltrand::HeaderList() {
  // Opened from the asset transactions, the form follows that browse, provided it is open and has
  // rows. In all other cases the general GL browse is used, and it may be null or closed, so
  // callers test it.
  if (SettingsBlock[slot::CurrentTranType].AsString() == "ASSTRAN") {
    TTabraQuery* assets = FindSharedQuery("qryAsstran");
    if (assets != nullptr && assets->Active() && !assets->IsEmpty()) return assets;
  }
  return FindSharedQuery("qryGltran");
}

// Sets the combo and the shared EntryMethod together so they cannot disagree. Anything other than
// "N" or "C" is taken as multi-journal: a stored "M" gives index 2, and so does an empty value.
void TfrmGltrand::ShowEntryControl(const std::string& entryType, int32_t defaultAccount) {
  const int entryIndex = entryType == "N" ? 0 : entryType == "C" ? 1 : 2;
  cboEntrytype.SetItemIndex(entryIndex);
  EntryMethod = entryIndex == 0 ? "N" : entryIndex == 1 ? "C" : "M";
  std::optional<TGlAccount> account;
  // Method "N" uses no default account, so one stored with it is not looked up. When no account is
  // found the shared defaults keep the values set earlier.
  if (entryIndex > 0 && defaultAccount > 0) account = GlAccountByRecord(defaultAccount);
  if (account) {
    edtGlcode.SetText(account->Code);
    edtGlname.SetText(account->Name);
    DefaultGlCode = account->Code;
    DefaultGlName = account->Name;
    DefaultGlRecord = account->Record;
  } else if (Displaying()) {
    // A transaction reached by the navigator shows no account of the one before it.
    edtGlcode.SetText("");
    edtGlname.SetText("");
  }
  edtGlcode.SetEnabled(entryIndex > 0 && !Displaying());
}

// The navigator moves the shared browse itself; this handler only reloads from wherever it now
// stands. It does nothing outside display mode, where a reload would discard the user's entries.
void TfrmGltrand::ShowNavigatedHeader() {
  TTabraQuery* list = HeaderList();
  if (!Displaying() || list == nullptr || !list->Active() || list->IsEmpty()) return;
  TCursorGuard hourglass;
  ShowTransaction([this] { LoadHeader(); });
}

// The header `load` shows, with its entry control, lines, marks and status; nothing changed.
void TfrmGltrand::ShowTransaction(const std::function<void()>& load) {
  {
    TLoadScope loading(*this);
    // The loader must set record_ and stored_, since the entry control and the working tables
    // below are built from them.
    load();
    ShowEntryControl(stored_.EntryType, stored_.DefaultAccount);
  }
  OpenWorkingTables(record_);
  ShowPvcColumn();
  MarkHeader();
  ShowStatus();
  SetFieldsChanged(false);
  DetailModified = false;
}

void TfrmGltrand::LoadHeader() {
  if (expensePayment_) {
    LoadPaymentHeader();
    return;
  }
  TTabraQuery* browse = HeaderList();
  if (browse == nullptr || !browse->Active() || browse->IsEmpty()) {
    throw std::logic_error("the GL transaction form needs the browse standing on a transaction");
  }
  // The browse supplies nothing but the record number. The row itself is read again from gltran,
  // so columns missing or out of date in the browse do no harm.
  record_ = browse->FieldByName("record")->AsInteger();
  auto q = NewQuery();
  SetQuerySql(*q, "select * from gltran where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The transaction is no longer there");
  KeepLoadedTransaction(*q);
  ShowStoredHeader(*q);
}

// The header as read, and the lines and (of a GL transaction) the invoice applications as stored:
// read before the form loads its working copies of them, so that a change made between the two
// refuses the save rather than being missed.
void TfrmGltrand::KeepLoadedTransaction(const TTabraQuery& header) {
  KeepLoadedRecord(expensePayment_ ? "expay" : "gltran", record_, header);
  // With no header kept there is nothing for the later comparison to refer to, so the lines and
  // applications are not read either.
  if (LoadedRows().Empty()) return;
  LoadedRows().KeepStored(expensePayment_ ? "expay2" : "gltran2", "gltranrecno", record_);
  if (!expensePayment_) LoadedRows().KeepStored("arpgl", "gltranrecno", record_);
}

// Reads the row again by record_ and not through the browse, which may have moved or be closed. If
// the row has been deleted, the form keeps what it shows and StoredRowsChanged is told so.
void TfrmGltrand::ShowStoredAgain() {
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select * from ") + (expensePayment_ ? "expay" : "gltran") + " where record=:nRecord",
              {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) {
    StoredRowsChanged(true);
    return;
  }
  ShowTransaction([&] {
    KeepLoadedTransaction(*q);
    ShowStoredHeader(*q);
  });
}

// The header row read (a `gltran` or `expay` row) shown in the fields, the rest of it kept.
void TfrmGltrand::ShowStoredHeader(TTabraQuery& q) {
  fields.Load([&q](const std::string& column) { return StoredColumn(q, column.c_str()); });
  const std::string type = FieldText(q, "trantype");
  // Unlike NewHeader, an unknown type is left unselected here, not replaced by the first, so the
  // display does not claim a type the row does not have. CheckTrantype selects the first one when
  // it runs.
  int index = -1;
  for (size_t i = 0; i < types_.size(); ++i) {
    if (types_[i].No == type) index = static_cast<int>(i);
  }
  cboTrantype.SetItemIndex(index);
  dbtValerror.SetCaption(FieldText(q, "valerror"));
  const auto flag = [&q](const char* column) {
    const Variant v = StoredColumn(q, column);
    return !v.IsNullOrEmpty() && v.AsBoolean();
  };
  const auto number = [&q](const char* column, int32_t fallback) {
    const Variant v = StoredColumn(q, column);
    return v.IsNullOrEmpty() ? fallback : v.AsInteger();
  };
  // Starts from defaults so that nothing of the header shown before survives when the navigator
  // moves on or when the row lacks a column.
  stored_ = {};
  if (const TField* f = q.FindField("entrytype")) stored_.EntryType = f->AsVariant().AsString();
  stored_.DefaultAccount = number("defglrecno", 0);
  stored_.Locked = flag("locked");
  stored_.Cancelled = flag("cancelled");
  stored_.Printed = flag("printed");
  // A missing column and an empty value differ. Without the column Batch stays unset and the save
  // uses the open batch; a null in an existing column becomes 0, which keeps a transaction without
  // a batch out of the open one.
  if (q.FindField("batchrecno") != nullptr) stored_.Batch = number("batchrecno", 0);
  stored_.BatchNo = number("batchno", 1);
  const Variant impgid = StoredColumn(q, "impgid");
  stored_.ImpGid = impgid.IsNullOrEmpty() ? std::string() : impgid.AsString();
  stored_.CompDepn = flag("compdepn");
}

// The payment the billing manager stands on (SelectedRecord), read whole from `expay`. Its number
// is typed only once assigned (the manager's Assign gives it).
void TfrmGltrand::LoadPaymentHeader() {
  record_ = SettingsBlock[slot::SelectedRecord].AsInteger();
  auto q = NewQuery();
  SetQuerySql(*q, "select * from expay where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The payment is no longer there");
  KeepLoadedTransaction(*q);
  ShowStoredHeader(*q);
  if (!FieldFlag(*q, "trannoassigned")) {
    // Besides blocking entry, this makes CheckTranno pass over the number that has not been
    // assigned yet.
    edtTranno.SetEnabled(false);
    edtTranno.SetColor(clInfoBk);
  }
}

// The order is detach, release, load, attach: the grid must not look at the lines while they are
// replaced, and the totals need the finished tables. The key is a record number or a provisional
// id.
void TfrmGltrand::OpenWorkingTables(int32_t key) {
  grdGridGltran2.SetDataSource(nullptr);
  // The application lists of the transaction before (Apply opened them on the working tables)
  // let the tables go before they are loaded again.
  if (dtaQry != nullptr) {
    for (const char* name : {"qryArpgldr", "qryArpglcr"}) {
      TTabraQuery& q = dtaQry->Query(name);
      q.SetFiltered(false);
      q.SetFilter("");
      q.Close();
    }
  }
  if (expensePayment_) {
    LoadExpensePaymentLines(key);
  } else {
    LoadGlLines(key);
  }
  dtsLines_.SetDataSet(&GlLines());
  grdGridGltran2.SetDataSource(&dtsLines_);
  // Each load returns the name of the in-memory table it filled; the names are kept for Apply and
  // for the save. A payment has no applications, hence the empty names.
  debtorApps_ = expensePayment_ ? std::string() : LoadGlApplications(key, true);
  creditorApps_ = expensePayment_ ? std::string() : LoadGlApplications(key, false);
  ComputeTotals();
}

void TfrmGltrand::ShowPvcColumn() {
  grdGridGltran2.SetColumnVisible(0, !expensePayment_ && PvcColumnShown(SourceDocument()));
}

void TfrmGltrand::ShowStatus() {
  std::string text;
  if (!Adding()) {
    // Joins the marks that are set: a locked and printed transaction reads "Lck  | Prn ", and with
    // none set the label is hidden.
    for (auto [marked, piece] : {std::pair{stored_.Locked, "Lck "}, {stored_.Cancelled, "Can "}, {stored_.Printed, "Prn "}}) {
      if (!marked) continue;
      if (!text.empty()) text += " | ";
      text += piece;
    }
  }
  lblStatus.SetCaption(text.empty() ? "" : " Status: " + text);
  lblStatus.SetVisible(!text.empty());
}

// Marks wrong values at once, before the user has visited the fields. Display mode is skipped,
// since nothing there can be corrected.
void TfrmGltrand::MarkHeader() {
  if (Displaying()) return;
  MarkField(datTrandate, CheckDate());
  if (edtTranno.Enabled()) MarkField(edtTranno, CheckTranno());
}

// --- Checks ------------------------------------------------------------------------------------

std::string TfrmGltrand::CheckDate() {
  if (Displaying()) return {};
  // A cleared date is replaced by the program date before it is judged, so this check can change
  // the field it is checking.
  if (datTrandate.Date() == 0) datTrandate.SetDate(ProgramDate);
  TEntryDateFacts r = CurrentEntryDateFacts();
  r.BatchesOn = r.BatchesOn && !expensePayment_;  // payments have no batch
  return GlDateMessage(datTrandate.Date(), r);
}

// Has no message to give; it repairs an empty selection and brings the PVC column in line with the
// type.
std::string TfrmGltrand::CheckTrantype() {
  if (cboTrantype.ItemIndex() < 0 && !types_.empty()) cboTrantype.SetItemIndex(0);
  ShowPvcColumn();
  return {};
}

// A reference must be unique across both GL transactions and expense payments, so both tables are
// counted and GlReferenceMessage turns the two counts into a verdict.
std::string TfrmGltrand::CheckTranno() {
  if (Displaying() || !edtTranno.Enabled()) return {};
  const std::string ref = Trim(edtTranno.Text());
  const bool changing = EntryMode() == TEntryMode::Change;
  int gl = 0, expay = 0;
  // A payment's own number stands in `expay`, not among the GL transactions.
  const int32_t ownGl = changing && !expensePayment_ ? record_ : 0;
  const int32_t ownPayment = changing && expensePayment_ ? record_ : 0;
  // Clearing the number of an existing transaction skips both counts. When adding, a blank
  // reference is still counted in gltran but not in expay.
  if (!(changing && ref.empty())) {
    gl = CountOf("select record from gltran where tranno=:cTranno and record>0 and record<>:nRecord",
                 {{"cTranno", Variant(ref)}, {"nRecord", Variant(ownGl)}});
    if (!ref.empty()) {
      expay = CountOf("select record from expay where tranno=:cTranno and record>0 and record<>:nRecord ",
                      {{"cTranno", Variant(ref)}, {"nRecord", Variant(ownPayment)}});
    }
  }
  return GlReferenceMessage(changing, ref, gl, expay);
}

std::string TfrmGltrand::CheckDesc() {
  if (Displaying()) return {};
  return Trim(edtDesc.Text()).empty() ? SDescBlank : "";
}

// An additional reference and a cheque to print exclude each other; either alone passes.
std::string TfrmGltrand::CheckAddref() {
  if (Displaying()) return {};
  return chkPrnchq.Checked() && !Trim(edtAddref.Text()).empty() ? SAddrefWithCheque : "";
}

// More than a test: a valid code also becomes the shared default account. An invalid or blank code
// changes only the name box, so the shared values remain those of the last valid account.
std::string TfrmGltrand::CheckDefaultGl() {
  if (Displaying() || EntryMethod == "N") return {};
  const std::string code = Trim(edtGlcode.Text());
  const std::optional<TGlAccount> account = code.empty() ? std::nullopt : GlAccountByCode(code);
  if (!account) {
    edtGlname.SetText("GL code is not valid");
    return "GL code is not valid";
  }
  edtGlname.SetText(account->Name);
  DefaultGlCode = account->Code;
  DefaultGlName = account->Name;
  DefaultGlRecord = account->Record;
  return {};
}

void TfrmGltrand::cboEntrytypeChange() {
  const int index = cboEntrytype.ItemIndex() < 0 ? 0 : cboEntrytype.ItemIndex();
  if (cboEntrytype.ItemIndex() < 0) cboEntrytype.SetItemIndex(0);
  // EntryMethod must be set before the check at the end, because CheckDefaultGl accepts anything
  // under "N". That is how switching back to Normal removes the mark from a wrong code.
  EntryMethod = index == 0 ? "N" : index == 1 ? "C" : "M";
  const bool needsDefault = index > 0 && !Displaying();
  edtGlcode.SetEnabled(needsDefault);
  // A code already typed is kept. Otherwise the shared default is offered, and failing that the
  // lowest code in glac; with an empty chart the box stays blank and the check reports it.
  if (needsDefault && Trim(edtGlcode.Text()).empty()) {
    edtGlcode.SetText(DefaultGlCode);
    if (Trim(edtGlcode.Text()).empty()) {
      auto q = NewQuery();
      SetQuerySql(*q, "select glcode from glac order by glcode");
      q->Open();
      if (!q->Eof()) edtGlcode.SetText(FieldText(*q, "glcode"));
    }
  }
  MarkField(edtGlcode, CheckDefaultGl());
}

// Works from all the lines each time instead of adjusting running sums, so it must be called after
// anything that adds, changes or deletes a line. cmdOKClick relies on totals_ being current.
void TfrmGltrand::ComputeTotals() {
  totals_ = GlTotals(GlLineAmountsOf(GlLines()));
  GlDifference = Currency::FromExtended(static_cast<Extended>(totals_.Difference));
  const std::string diff = DifferenceText(totals_.Difference);
  staDiff.SetCaption(diff);
  staDiff.SetVisible(!diff.empty());
  staDuptaxrecno.SetVisible(totals_.DuplicateTax);
  // The difference and the tax-code clash count as wrong fields: Save stays disabled meanwhile.
  if (!Displaying()) {
    MarkField(staDiff, diff);
    MarkField(staDuptaxrecno, totals_.DuplicateTax ? SDuplicateTaxCodes : "");
  }
  UpdateApply();
}

// Apply is for a line on a debtors' or creditors' control account (GL type DL or CL).
void TfrmGltrand::UpdateApply() {
  TTabraQuery& lines = GlLines();
  if (lines.State() == dsInsert || lines.State() == dsEdit) return;  // a line being written
  bool apply = false;
  if (HasCurrentLine() && !expensePayment_) {
    if (const std::optional<TGlAccount> a = GlAccountByRecord(GlLines().FieldByName("glrecno")->AsInteger())) {
      apply = a->Type == "DL" || a->Type == "CL";
    }
  }
  cmdApply.SetEnabled(apply);
}

// --- Line commands -----------------------------------------------------------------------------

bool TfrmGltrand::HasCurrentLine() {
  TTabraQuery& lines = GlLines();
  return lines.Active() && !lines.IsEmpty();
}

void TfrmGltrand::OpenLine(TEntryMode mode) {
  if (mode == TEntryMode::Add) {
    // Outside Normal entry a new line depends on the default account, so a marked code stops the
    // dialog before it opens. Changing or displaying an existing line is not held up by it.
    if (EntryMethod != "N" && IsMarked(edtGlcode)) {
      ShowWarning(SDefaultGlNotValid);
      return;
    }
    if (GlLines().RecordCount() >= kMaxGlLines) {
      ShowWarning(SMaxBodyLines);
      return;
    }
  } else if (!HasCurrentLine()) {
    return;
  }
  const int32_t code = mode == TEntryMode::Add      ? code::GlTransactionLinesAdd
                       : mode == TEntryMode::Change ? code::GlTransactionLinesChange
                                                    : code::GlTransactionLinesDisplay;
  // The right to the line command is checked separately from the right to this form, and before
  // the dialog is created.
  if (!CheckModuleAccess(code, false, "")) return;
  {
    auto dialog = TForm::Create<TfrmGltrand2>();
    // The tag and header facts have to be in place before ShowModal.
    dialog->SetTag(code);
    dialog->SetHeaderFacts(SourceDocument(), Trim(edtDesc.Text()), expensePayment_);
    dialog->ShowModal();
  }
  // The flag is only raised here, never cleared, so cancelling one line dialog does not undo the
  // changed state left by an earlier line.
  if (DetailModified) SetFieldsChanged(true);
  ComputeTotals();
  if (grdGridGltran2.CanFocus()) grdGridGltran2.SetFocus();
}

void TfrmGltrand::cmdDeleteClick() {
  if (Displaying() || !HasCurrentLine()) return;
  if (!CheckModuleAccess(code::GlTransactionLinesDelete, false, "")) return;
  if (!ConfirmNo(LineDeleteQuestion(expensePayment_))) return;
  GlLines().Delete();
  SetFieldsChanged(true);
  ComputeTotals();
}

void TfrmGltrand::cmdApplyClick() {
  if (!HasCurrentLine() || dtaQry == nullptr) return;
  TTabraQuery& line = GlLines();
  const int32_t account = line.FieldByName("glrecno")->AsInteger();
  if (account <= 0) return;
  // The side is decided by comparing the line's account with the debtors' control account read in
  // FirstShow; it selects the query, the table name and the label used below.
  const bool debtors = account == drctrl_;
  AllocationSource = debtors ? "debtor" : "creditor";
  // Signed as debit minus credit: a line with credit 250 and no debit passes -250, so the
  // application screen can tell the direction.
  ApplicationLineAmount = Currency::FromExtended(static_cast<Extended>(FieldNumber(line, "debit") - FieldNumber(line, "credit")));
  const int32_t key = record_ > 0 ? record_ : provisional_;
  const char* queryName = debtors ? "qryArpgldr" : "qryArpglcr";
  TTabraQuery& apps = dtaQry->Query(queryName);
  std::string& table = debtors ? debtorApps_ : creditorApps_;
  const bool reload = table.empty() || !apps.Active() || apps.IsEmpty() || Displaying();
  if (reload) {
    apps.Close();
    table = LoadGlApplications(key, debtors);
    apps.SetSQLText("select * from \"\\memory\\" + table + "\" ");
    apps.Open();
  }
  // One table holds the applications of all lines on this side; the filter narrows it to the
  // current line.
  apps.SetFilter("gltranrecno2=" + std::to_string(line.FieldByName("gltranrecno2")->AsInteger()));
  apps.SetFiltered(true);
  SettingsBlock[slot::ApplicationsDisplayOnly] = Variant(Displaying());
  ApplicationPayee = Trim(edtPayee.Text());
  // Both values are shared, so they are reset however the method is left, even by an exception
  // from the screen. Otherwise a later opening could inherit display mode or this payee.
  auto clear = ScopeExit([] {
    SettingsBlock[slot::ApplicationsDisplayOnly] = Variant(false);
    ApplicationPayee.clear();
  });
  RunScreen(kArpglbScreen, record_);
  if (!Displaying() && apps.Active()) {
    // The payee follows the name on the application row the query stands on; when the line has no
    // applications left, the payee is emptied.
    const std::string name = apps.IsEmpty() ? std::string() : FieldText(apps, "arpname");
    if (Trim(edtPayee.Text()) != name) edtPayee.SetText(name);
  }
}

// --- Save --------------------------------------------------------------------------------------

void TfrmGltrand::cmdOKClick() {
  // The field checks run before the balance test so that wrong fields are reported first. An
  // unbalanced transaction is never handed to the save.
  if (Displaying() || !CheckAllFields() || !totals_.Balanced()) return;
  TGlTrandSaveInput in;
  in.Tag = static_cast<int32_t>(Tag());
  in.Header = {.Record = record_,
               .Trantype = TypeNumber(),
               .Date = datTrandate.Date(),
               .Number = Trim(edtTranno.Text()),
               .AddRef = Trim(edtAddref.Text()),
               .Payee = Trim(edtPayee.Text()),
               .Desc = Trim(edtDesc.Text()),
               .Batch = stored_.Batch.value_or(OpenBatchRecord()),
               .BatchNo = stored_.BatchNo,
               .PrnChq = chkPrnchq.Checked(),
               .ImpGid = stored_.ImpGid,
               .CompDepn = stored_.CompDepn};
  in.EntryMethod = EntryMethod.empty() ? "N" : EntryMethod;
  in.DefaultGlCode = EntryMethod == "N" ? std::string() : Trim(edtGlcode.Text());
  TTabraQuery& lines = GlLines();
  {
    // Reading the lines walks the data set, so the grid is detached from the movement meanwhile;
    // the guard connects it again even if reading fails.
    lines.DisableControls();
    auto enable = ScopeExit([&] { lines.EnableControls(); });
    in.Lines = GlTrandLinesOf(lines);
  }
  in.DebtorApplicationsTable = debtorApps_;
  in.CreditorApplicationsTable = creditorApps_;
  in.CurrentTranType = SettingsBlock[slot::CurrentTranType].AsString();
  TGlTrandSaveResult saved;
  // The tables named must match the save routine chosen, so both depend on the same flag. On
  // failure the form stays open with its entries and working tables as they were.
  if (!SaveInTransaction(
          expensePayment_ ? ExpensePaymentSaveTables() : GlTrandSaveTables(),
          [&] { saved = expensePayment_ ? SaveExpensePayment(in) : SaveGlTransaction(in); },
          ERefusal(SGlTransactionNotSaved, kGlDateField, TMsgDlgType::Error), this))
    return;
  // Tells the opener which record was written and that its list is out of date; both exits below
  // need this, so it comes before them.
  SettingsBlock[slot::SelectedRecord] = Variant(saved.Record);
  SettingsBlock[slot::AllocTranRecord] = Variant(saved.Record);
  SettingsBlock[slot::DataChanged] = Variant(true);
  SetFieldsChanged(false);
  DetailModified = false;
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  if (saved.NumberAssigned) ShowInformation(SGlNumberAssigned);
  // Date, type, references and description are carried into the next entry. A number assigned by
  // the save is not, since repeating it would clash with the transaction just stored; a typed one
  // is carried and selected for overwriting.
  carried_ = {TypeNumber(), datTrandate.Date(), saved.NumberAssigned ? std::string() : Trim(edtTranno.Text()),
              Trim(edtAddref.Text()), Trim(edtDesc.Text())};
  // The next transaction needs its own key, or its lines would be loaded under the id of the one
  // just saved.
  provisional_ = TakeNewGlLineId();
  CountAddedEntry();
  {
    TLoadScope loading(*this);
    NewHeader();
    OpenWorkingTables(provisional_);
    // An empty name makes cmdApplyClick load the applications again on its next use, under the new
    // key.
    debtorApps_.clear();
    creditorApps_.clear();
  }
  SetCaption(GltrandCaption(ModeWord(EntryMode()), expensePayment_, SettingsBlock[slot::CurrentTranType].AsString(),
                            SettingsBlock[slot::CurrentBatchId].AsString(), true, AddedCount()));
  MarkHeader();
  datTrandate.SetFocus();
  edtTranno.SelectAll();
}

}  // namespace tb::ledger
