/*
 * Loads a claim's header into the fields and its lines into the query lines_, and gathers both
 * into one TClaim to be stored together. FirstShow settles the mode, creates lines_ and calls
 * NewClaim or LoadClaim, which both end in OpenLines. The line form edits the rows of lines_
 * directly, and cmdOKClick reads them back through ClaimLinesOfCopy. record_ ties the parts
 * together: 0 stands for a claim not yet stored, and it must be set before LoadClaim or OpenLines
 * runs.
 */
#include "claims/excdet.h"

#include <map>
#include <stdexcept>

#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "claims/claimlayout.h"
#include "claims/excdet2.h"
#include "claims/exlimitrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* STitle = "Expense Claims";
inline constexpr const char* SDiscard = "Record appears to have been changed. Do you wish to discard changes?";
inline constexpr const char* SDeleteLine = "Are you sure you want to delete this expense claim detail?";

// A column that the data set lacks reads like a null one, here as empty text and as zero in the
// three readers below, so callers need no test of their own.
std::string TextOf(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? std::string() : f->AsString();
}
int32_t Int(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsInteger();
}
Currency Money(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? Currency{} : f->AsCurrency();
}
TDateTime Day(TDataSet& ds, const char* name) {
  const TField* f = ds.FindField(name);
  return f == nullptr || f->IsNull() ? 0 : f->AsDateTime();
}
void Set(TDataSet& ds, const char* name, const Variant& value) {
  if (TField* f = ds.FindField(name)) f->SetValue(value);
}
// Zero means no date in a TClaimLine and is written as null, which Day turns back into zero, so an
// unset verification date survives the round trip through the copy.
void SetDay(TDataSet& ds, const char* name, TDateTime d) {
  if (TField* f = ds.FindField(name)) {
    if (d == 0)
      f->Clear();
    else
      f->SetValue(Variant::FromDate(d));
  }
}

std::string Lookup1(const std::string& sql, int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

std::string TextOfValue(const Variant& v) { return v.IsNullOrEmpty() ? std::string() : Trim(v.AsString()); }

// The pay type's list shows "Bank" (PV, the default) or "Cash" (PC).
constexpr const char* kPayTypeItems[] = {"Bank", "Cash"};

}  // namespace

// Moves the copy's own cursor through the rows. An empty copy returns before the walk starts, and
// cmdOKClick takes the empty result as a claim without lines.
std::vector<TClaimLine> ClaimLinesOfCopy(TDataSet& copy) {
  std::vector<TClaimLine> lines;
  if (copy.IsEmpty()) return lines;
  TDataSetWalk walk(copy);
  for (copy.First(); !copy.Eof(); copy.Next()) {
    TClaimLine l;
    l.Record = Int(copy, "record");
    l.Glrecno = Int(copy, "glrecno");
    l.Trandate = Day(copy, "trandate");
    l.Desc = TextOf(copy, "desc");
    l.Amount = Money(copy, "amt");
    l.Taxamt = Money(copy, "taxamt");
    l.Taxrecno = Int(copy, "taxrecno");
    l.Verifiedrecno = Int(copy, "verifiedrecno");
    l.Verifieddate = Day(copy, "verifieddate");
    l.Approvedrecno = Int(copy, "approvedrecno");
    l.Approveddate = Day(copy, "approveddate");
    l.Epvrecno = Int(copy, "epvrecno");
    lines.push_back(std::move(l));
  }
  walk.Finish();
  return lines;
}

// Writes the columns that ClaimLinesOfCopy reads, so a new line column has to be added to both or
// its value is lost before the save. glname is passed in because the join ran when the copy was
// opened and cannot name an account chosen since.
void PutClaimLine(TDataSet& copy, const TClaimLine& l, const std::string& glname) {
  Set(copy, "record", Variant(l.Record));
  Set(copy, "glrecno", Variant(l.Glrecno));
  SetDay(copy, "trandate", l.Trandate);
  Set(copy, "desc", Variant(l.Desc));
  Set(copy, "amt", Variant(l.Amount));
  Set(copy, "taxamt", Variant(l.Taxamt));
  Set(copy, "taxrecno", Variant(l.Taxrecno));
  Set(copy, "verifiedrecno", Variant(l.Verifiedrecno));
  SetDay(copy, "verifieddate", l.Verifieddate);
  Set(copy, "approvedrecno", Variant(l.Approvedrecno));
  SetDay(copy, "approveddate", l.Approveddate);
  Set(copy, "epvrecno", Variant(l.Epvrecno));
  Set(copy, "glname", Variant(glname));
}

TfrmExcdet::TfrmExcdet() : TEntryForm("frmExcdet") {
  SetEnterAsTab(true);
  SetDiscardQuestion(SDiscard);
  grpHeader.SetCaption("Header");
  edtEmpcode.SetCharCase(TEditCharCase::UpperCase);
  edtEmpcode.SetMaxLength(15);
  edtTranno.SetMaxLength(20);
  edtSdesc.SetMaxLength(50);
  edtPayglcode.SetCharCase(TEditCharCase::UpperCase);
  edtPayglcode.SetMaxLength(10);
  cboPaytype.SetStyle(TComboStyle::DropDownList);
  cboPaytype.SetItems({kPayTypeItems[0], kPayTypeItems[1]});
  chkLocked.SetCaption("Loc&ked:");
  chkPosted.SetCaption("Posted:");
  chkPosted.SetEnabled(false);
  chkRemarks.SetCaption("Change &Remarks");
  lblAuto.SetVisible(false);

  // The employee and the paying account show their codes for the records their columns hold.
  ShowsCodeOf(fields.Add("&Emp. Code (F2):", edtEmpcode, "emprecno"), TCodeLookup{EmployeeCodeOf, EmployeeRecordOf}).Width(TFieldWidth::Code).Checked([this] { return CheckEmpcode(); });
  fields.Add("", staEmpname).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("Tran. N&o.:", edtTranno, "tranno").At(1, 0).Width(TFieldWidth::Code).Checked([this] { return CheckTranno(); });
  fields.Add("", lblAuto).Follows().Units(24).CaptionAt(TCaptionPlace::None);
  fields.Add("Da&te Entered:", datTrandate, "trandate").At(2, 0).Width(TFieldWidth::Date).Checked([this] {
    return CheckTrandate();
  });
  fields.Add("D&escription:", edtSdesc, "sdesc").At(3, 0, 2).Checked([this] { return CheckSdesc(); });
  ShowsCodeOf(fields.Add("&Pay. Code (F2):", edtPayglcode, "payglrecno"), TCodeLookup{AccountCodeOf, AccountRecordOf}).At(4, 0).Width(TFieldWidth::Code).Checked([this] {
    return CheckPayglcode();
  });
  fields.Add("", staPayglname).Follows().Units(30).CaptionAt(TCaptionPlace::None);
  // The first function turns the column into the shown text and the second turns it back. "PC"
  // shows as "Cash" and returns as "PC"; a null or other type shows as "Bank" and so returns as
  // "PV".
  fields.Add("Pay. T&ype:", cboPaytype, "paytype")
      .Maps([](const Variant& type) { return Variant(kPayTypeItems[TextOfValue(type) == "PC" ? 1 : 0]); },
            [](const Variant& shown) { return Variant(std::string(TextOfValue(shown) == kPayTypeItems[1] ? "PC" : "PV")); })
      .At(5, 0).Width(TFieldWidth::Short);
  fields.Add("", chkLocked, "locked").At(6, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkPosted, "posted").Follows().Units(10).CaptionAt(TCaptionPlace::Own);
  fields.Add("", chkRemarks).At(7, 0).CaptionAt(TCaptionPlace::Own);
  fields.Add("Remarks:", memRemarks, "remarks").At(8, 0, 2).Lines(3).KeepsBlanks();
  fields.Arrange();

  const TFieldGrid g;
  grdGrid.SetColumns({{.FieldName = "trandate", .Caption = "Date Incurred", .Width = g.DateWidth,
                       .DisplayFormat = "dd/mm/yyyy", .Alignment = taCenter},
                      {.FieldName = "glname", .Caption = "Expense Description", .Width = g.FieldWidth + g.CodeWidth},
                      {.FieldName = "amt", .Caption = "Amount", .Width = g.AmountWidth, .DisplayFormat = "#,0.00",
                       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "#,0.00"}});
  grdGrid.SetShowFooter(true);
  grdGrid.SetBounds(0, 0, grpHeader.Width(), 8 * g.RowHeight);
  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAdd, "&Add"}, {&cmdChange, "&Change"}, {&cmdDisplay, "&Display"}, {&cmdDelete, "De&lete"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, g, {&grpHeader, &grdGrid}, {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &dbNav, &cmdOK, &cmdCancel});

  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(code::ExpenseClaimLinesAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(code::ExpenseClaimLinesChange); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(code::ExpenseClaimLinesDisplay); };
  cmdDelete.OnClick = [this](TUiComponent&) { DeleteLine(); };
  grdGrid.OnDblClick = [this](TUiComponent&) {
    OpenLine(Displaying() ? code::ExpenseClaimLinesDisplay : code::ExpenseClaimLinesChange);
  };
  // The Delete key tests the button's visibility, so hiding cmdDelete in display mode also turns
  // off the key. Setting key to 0 marks it as handled.
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_DELETE && cmdDelete.Visible()) {
      key = 0;
      DeleteLine();
    } else if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  MemoBehindCheckBox(*this, chkRemarks, memRemarks);
  PickCodeOnF2(*this, edtEmpcode, lookup::Employees, [this] { return CheckEmpcode(); });
  PickCodeOnF2(*this, edtPayglcode, lookup::GlAccounts, [this] { return CheckPayglcode(); });
  // A new claim starts with the text "*Change Me*"; selecting it on entry lets the first typed
  // character replace it.
  edtSdesc.OnEnter = [this](TUiComponent&) {
    if (Adding()) edtSdesc.SelectAll();
  };
  SetSaveButton(cmdOK);
  AddFields(fields);
  WatchField(memRemarks);
  WatchField(chkLocked);
  WatchField(cboPaytype);
  SetUpRecordNavigator(dbNav, BrowseList, [this](int32_t record) {
    record_ = record;
    LoadClaim();
  });
  AddCloseHandler([this] {
    dbNav.SetDataSource(nullptr);
    grdGrid.SetDataSource(nullptr);
    if (lines_) lines_->Close();
  });
}

// Covers a form destroyed without being closed. The data sources and lines_ are declared after the
// controls and so are destroyed before them; a grid or navigator still attached would point at a
// destroyed source.
TfrmExcdet::~TfrmExcdet() {
  dbNav.SetDataSource(nullptr);
  grdGrid.SetDataSource(nullptr);
}

void TfrmExcdet::FirstShow() {
  ModeFromTag({.Add = code::ExpenseClaimsAdd, .Change = code::ExpenseClaimsChange,
               .Display = code::ExpenseClaimsDisplay});
  // NewClaim and LoadClaim reach OpenLines, which uses lines_ without a null test, so the query
  // has to exist before either is called.
  lines_ = NewQuery();
  dtsLines_.SetDataSet(lines_.get());
  grdGrid.SetDataSource(&dtsLines_);
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select autoassignonly from prefer");
    q->Open();
    autoOnly_ = !q->Eof() && q->Fields()[0]->AsBoolean();
  }
  if (Adding()) {
    // The disabled box stays blank, which CheckTranno accepts in add mode, and the save then
    // supplies the number.
    if (autoOnly_) {
      edtTranno.SetEnabled(false);
      edtTranno.SetFont({.Bold = true});
      edtTranno.SetColor(clInfoBk);
    }
    lblAuto.SetCaption(autoOnly_ ? "*AA*" : "(Leave blank for auto-assignment)");
    lblAuto.SetVisible(true);
    NewClaim();
  } else {
    record_ = ClaimRecord > 0 ? ClaimRecord : SettingsBlock[slot::SelectedRecord].AsInteger();
    LoadClaim();
  }
  SetEntryCaption(STitle);
  // Display mode returns before the field checks, since the header is disabled. cmdDisplay stays
  // usable for looking at lines and takes the place of the hidden Delete button.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsList_, BrowseList, cmdOK, cmdCancel, {});
    grpHeader.SetEnabled(false);
    for (TButton* b : {&cmdAdd, &cmdChange, &cmdDelete, &cmdOK}) b->SetVisible(false);
    cmdDisplay.SetBounds(cmdDelete.Left(), cmdDelete.Top(), cmdDelete.Width(), cmdDelete.Height());
    memRemarks.SetReadOnly(true);
    cmdCancel.SetCaption("Close");
    return;
  }
  // The checks mark what is missing as soon as the form opens, such as the employee of a new
  // claim. The changed flag is cleared after them, so that opening the form does not count as an
  // edit.
  CheckAllFields();
  SetFieldsChanged(false);
  if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
}

// Serves the first claim and the next one after a save, so it drops what the last claim left: its
// record, the kept copies of its stored rows, and its lines, which OpenLines replaces with an
// empty set.
void TfrmExcdet::NewClaim() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  const int32_t bank = [] {
    auto q = NewQuery();
    SetQuerySql(*q, "select defpaybank from prefer");
    q->Open();
    return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
  }();
  // The columns not named start empty (no employee, not locked, no remarks); paid by bank.
  fields.Load(std::map<std::string, Variant>{{"trandate", Variant::FromDate(Date())},
                                             {"sdesc", Variant(std::string("*Change Me*"))},
                                             {"payglrecno", Variant(bank)}});
  staEmpname.SetCaption("");
  staPayglname.SetCaption(Lookup1("select glname from glac where record=:nRecord", bank));
  OpenLines();
}

void TfrmExcdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "exclaim", record_, [this] { LoadClaim(); });
}

// Throws when the claim has been deleted meanwhile, before a field is touched. Reopening the lines
// at the end discards unsaved edits to them.
void TfrmExcdet::LoadClaim() {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select * from exclaim where record=:nRecord", {{"nRecord", Variant(record_)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("The expense claim no longer exists");
  // The claim as read, and its lines as stored before the form reads them.
  KeepLoadedRecord("exclaim", record_, *q);
  if (!LoadedRows().Empty()) LoadedRows().KeepStored("exclaim2", "exrecno", record_);
  fields.Load([&q](const std::string& column) { return q->FieldByName(column)->AsVariant(); });
  staEmpname.SetCaption(Lookup1("select ename from employee where record=:nRecord", q->FieldByName("emprecno")->AsInteger()));
  staPayglname.SetCaption(Lookup1("select glname from glac where record=:nRecord", q->FieldByName("payglrecno")->AsInteger()));
  q->Close();
  OpenLines();
}

// The left join keeps a line whose account record is gone, with no name to show. A stored claim 57
// selects its own lines, while record_ 0 is turned into -1, so that rows with a zero exrecno are
// not drawn into a new claim.
void TfrmExcdet::OpenLines() {
  lines_->Close();
  SetQuerySql(*lines_,
              "select a.*, b.glname from exclaim2 a left join glac b on (a.glrecno=b.record) "
              "where a.exrecno=:nExrecno order by a.record",
              {{"nExrecno", Variant(record_ > 0 ? record_ : -1)}});
  lines_->Open();
}

int32_t TfrmExcdet::Employee() const { return fields.Value(edtEmpcode).AsInteger(); }

// A claim number has to be unique within one employee, not overall. A blank number or unknown
// employee is left to the checks of those fields. Outside add mode record_ is passed, so that the
// claim is not taken for its own duplicate.
std::string TfrmExcdet::DuplicateMessage() {
  const std::string tranno = Trim(edtTranno.Text());
  const int32_t emp = Employee();
  if (tranno.empty() || emp <= 0) return "";
  return ClaimRecordOf(emp, tranno, Adding() ? 0 : record_) > 0 ? SDuplicateClaim : "";
}

std::string TfrmExcdet::CheckEmpcode() {
  const std::string code = Trim(edtEmpcode.Text());
  const int32_t emp = Employee();
  staEmpname.SetCaption(emp > 0 ? Lookup1("select ename from employee where record=:nRecord", emp) : "");
  if (code.empty()) return SFieldBlank;
  if (emp <= 0) return SCodeNotValid;
  // A duplicate concerns both fields, so a message left on the number may no longer hold for this
  // employee. A blank number keeps its mark, as that message does not depend on the employee.
  if (!Trim(edtTranno.Text()).empty()) MarkField(edtTranno, "");
  return DuplicateMessage();
}

// Blank passes when adding because the number is drawn on saving. The employee's mark is cleared
// only when the code is valid, since otherwise that field's own message would be lost.
std::string TfrmExcdet::CheckTranno() {
  if (Trim(edtTranno.Text()).empty()) return Adding() ? "" : SFieldBlank;
  if (Employee() > 0) MarkField(edtEmpcode, "");
  return DuplicateMessage();
}

std::string TfrmExcdet::CheckSdesc() { return Trim(edtSdesc.Text()).empty() ? SFieldBlank : ""; }

std::string TfrmExcdet::CheckTrandate() {
  if (datTrandate.IsBlank()) return SDateBlank;
  const TDateTime d = datTrandate.Date();
  if (const TDateCheck check = ValidateEntryDate(d); !check.Ok) return check.Message;
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    // The lock date itself is closed: with a lock of 31/03/2026, a claim dated 31/03/2026 is
    // refused here and 01/04/2026 passes.
    if (!(d > lock)) return GstLockedDateMessage(lock);
  }
  return "";
}

std::string TfrmExcdet::CheckPayglcode() {
  const int32_t gl = AccountRecordOf(Trim(edtPayglcode.Text()));
  staPayglname.SetCaption(gl > 0 ? Lookup1("select glname from glac where record=:nRecord", gl) : "");
  return PayAccountMessage(Trim(edtPayglcode.Text()), gl > 0, gl > 0 ? AccountTypeOf(gl) : "");
}

// Changing or showing a line needs a current row with an account, while adding does not. The tag
// has to be set before ShowModal because the line form takes its mode from it when first shown.
void TfrmExcdet::OpenLine(int32_t code) {
  if (code != code::ExpenseClaimLinesAdd && (lines_->IsEmpty() || lines_->FieldByName("glrecno")->AsInteger() <= 0))
    return;
  if (!CheckModuleAccess(code, false, "")) return;
  SettingsBlock[slot::CurrentEmployeeRecord] = Variant(Employee());
  auto line = TForm::Create<TfrmExcdet2>(*this);
  line->SetTag(code);
  line->ShowModal();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

void TfrmExcdet::DeleteLine() {
  if (lines_->IsEmpty() || lines_->FieldByName("glrecno")->AsInteger() <= 0) return;
  if (!CheckModuleAccess(code::ExpenseClaimLinesDelete, false, "")) return;
  if (!ConfirmNo(SDeleteLine)) return;
  lines_->Delete();
  // Deleting a row touches none of the header's fields, so the changed flag is set by hand;
  // otherwise the form could be closed without the discard question.
  SetFieldsChanged(true);
}

void TfrmExcdet::cmdOKClick() {
  if (Displaying()) return;
  TClaim claim;
  claim.Lines = ClaimLinesOfCopy(*lines_);
  if (claim.Lines.empty()) {
    ShowWarning(SClaimWithoutDetails);
    if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
    return;
  }
  if (!CheckAllFields()) return;
  const std::string empcode = Trim(edtEmpcode.Text());
  claim.Record = record_;
  claim.Emprecno = Employee();
  claim.Tranno = Trim(edtTranno.Text());
  claim.Trandate = datTrandate.Date();
  claim.Sdesc = Trim(edtSdesc.Text());
  claim.Remarks = memRemarks.Text();
  claim.Locked = chkLocked.Checked();
  claim.Payglrecno = fields.Value(edtPayglcode).AsInteger();
  claim.Paytype = fields.Value(cboPaytype).AsString();
  // Noted before the save, because the save fills in claim.Tranno; afterwards a drawn number could
  // not be told from a typed one.
  const bool drawn = claim.Tranno.empty();
  if (!SaveInTransaction(
          {"exclaim", "exclaim2", "prefer", "userlog"}, [&] { StoreClaim(claim, Caption(), empcode); },
          SClaimNotSaved, this)) {
    if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(claim.Record);
  SettingsBlock[slot::DataChanged] = Variant(true);
  if (drawn) {
    {
      TLoadScope loading(*this);
      edtTranno.SetText(claim.Tranno);
    }
    // The box is lime while the message is shown, then returns to the colour that fits its state:
    // clInfoBk if FirstShow disabled it, clWindow otherwise.
    edtTranno.SetColor(clLime);
    ShowInformation(SClaimNumberAssigned);
    edtTranno.SetColor(edtTranno.Enabled() ? clWindow : clInfoBk);
  }
  if (!ContinueAfterSave([this] { NewClaim(); }, STitle)) return;
  if (edtEmpcode.CanFocus()) edtEmpcode.SetFocus();
}

}  // namespace tb::claims
