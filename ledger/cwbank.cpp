/*
 * Edits one bank account set up for cheque writing together with its allocated cheque numbers.
 * LoadBank fills bank_, the fields and two copies of the number list: opened_ keeps what was read,
 * list_ takes the additions and deletions. The grid shows the query numbers_, which OpenNumbers
 * opens for bank_.Record and ShowNumbers brings into line with list_, so LoadBank has to run
 * before OpenNumbers. SaveBank hands both lists to WriteCwbank inside one transaction. Deleting a
 * range is a mode of its own, held in rangeMode_, that blocks saving and closing until it ends.
 */
#include "ledger/cwbank.h"

#include <stdexcept>
#include <unordered_set>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "ledger/allochq.h"
#include "ledger/taxdetrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

inline constexpr const char* kTitle = "Bank Accounts For Cheque Writing";

// Null when the data module does not exist; CurrentBankRecord checks for that before using the
// table.
TTabraTable* BankTable() { return dtaMod != nullptr ? dtaMod->FindTable("tblCwbank") : nullptr; }

// Answers 0 when there is no current bank, which LoadBank takes as a request for an empty one.
int32_t CurrentBankRecord() {
  TTabraTable* t = BankTable();
  if (t == nullptr || !t->Active() || t->IsEmpty()) return 0;
  return t->FieldByName("record")->AsInteger();
}

}  // namespace

TfrmCwbank::TfrmCwbank() : TEntryForm("frmCwbank") {
  grpDetails.SetCaption("Bank Details");
  grpNumbers.SetCaption("Allocated Cheque &Numbers:");
  edtGlcode.SetCharCase(TEditCharCase::UpperCase);
  edtGlcode.SetMaxLength(10);
  edtBankname.SetMaxLength(30);
  edtBankaddress.SetMaxLength(30);
  edtBankacno.SetMaxLength(20);
  edtChqprefix.SetMaxLength(4);
  edtChqprefix.SetCharCase(TEditCharCase::UpperCase);
  edtChqformat.SetMaxLength(5);
  edtChqformat.SetCharCase(TEditCharCase::UpperCase);
  for (TSpinEdit* s : {&spnWord1width, &spnPayee1width}) {
    s->SetRange(50, 80);
    s->SetIncrement(1);
  }
  // The range fields and the Go button stay hidden until cmdDelerangeClick shows them.
  for (TEdit* e : {&edtStart, &edtEnd}) {
    e->SetMaxLength(6);
    e->SetVisible(false);
  }
  cmdGodele.SetCaption("Go!");
  cmdGodele.SetVisible(false);

  fields.Add("&GL Code (F2):", edtGlcode).Width(TFieldWidth::Code).Checked([this] { return CheckGlcode(); });
  fields.Add("", staGlname).Follows().Width(TFieldWidth::Fill);
  fields.Add("&Bank Name:", edtBankname).Checked([this] { return BankFieldMessage(edtBankname.Text()); });
  fields.Add("Ban&k Address:", edtBankaddress).Checked([this] { return BankFieldMessage(edtBankaddress.Text()); });
  fields.Add("Bank A/&C No.:", edtBankacno).Checked([this] { return BankAcnoMessage(edtBankacno.Text()); });
  fields.Add("C&heque Preifx:", edtChqprefix).Width(TFieldWidth::Short).Checked([this] {
    return BankFieldMessage(edtChqprefix.Text());
  });
  fields.Add("Cheque &Format:", edtChqformat).Width(TFieldWidth::Short).Checked([this] {
    return ChequeFormatMessage(edtChqformat.Text());
  });
  fields.Add("&Word 1 Width:", spnWord1width).Width(TFieldWidth::Short);
  fields.Add("Pa&yee 1 Width:", spnPayee1width).Width(TFieldWidth::Short);
  fields.Add("", tblView).Lines(8).Units(30).CaptionAt(TCaptionPlace::None);
  fields.Add("Total:", lblTotalcap).Width(TFieldWidth::Short);
  fields.Add("", lblTotal).Follows().Width(TFieldWidth::Short);
  fields.Add("Unused:", lblUnusedcap).Follows().Width(TFieldWidth::Short);
  fields.Add("", lblUnused).Follows().Width(TFieldWidth::Short);
  fields.Add("", edtStart).Width(TFieldWidth::Short);
  fields.Add("To", edtEnd).Follows(2).Width(TFieldWidth::Short);
  fields.Add("", cmdGodele).Follows().Width(TFieldWidth::Short).CaptionAt(TCaptionPlace::None);
  fields.Arrange();
  // The "To" label belongs to the field row and not to the edit, so it is hidden and shown
  // separately wherever edtEnd is.
  if (const TFieldRow* row = fields.RowOf(edtEnd); row != nullptr && row->Label != nullptr) row->Label->SetVisible(false);

  const TFieldGrid& g = fields.Grid();
  tblView.SetColumns({{.FieldName = "chequeno", .Caption = "Cheque No.", .Width = g.CodeWidth},
                      {.FieldName = "used", .Caption = "Used", .Width = g.ShortWidth}});
  tblView.SetSort(0, false);

  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAdd, "&Add"}, {&cmdDelete, "De&lete"}, {&cmdDelerange, "Del. &Range"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  LayoutDialog(*this, g, {&grpDetails, &grpNumbers}, {&dbNav, &cmdAdd, &cmdDelete, &cmdDelerange, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SCwbankDiscardQuestion);

  cmdAdd.OnClick = [this](TUiComponent&) { cmdAddClick(); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdDelerange.OnClick = [this](TUiComponent&) { cmdDelerangeClick(); };
  cmdGodele.OnClick = [this](TUiComponent&) { cmdGodeleClick(); };
  edtGlcode.OnEnter = [this](TUiComponent&) {
    if (Adding()) edtGlcode.SelectAll();
  };
  // F2 is consumed by setting key to 0, so nothing after this handler acts on it as well.
  edtGlcode.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key != VK_F2) return;
    key = 0;
    PickGlCode();
  };
  for (TEdit* e : {&edtStart, &edtEnd}) {
    // The pointer e is captured by value because the handler runs long after this loop has ended.
    e->OnExit = [e](TUiComponent&) { e->SetText(RangeFieldValue(e->Text())); };
    e->OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_ESCAPE) return;
      // Consuming Escape makes it end the range mode without also reaching the form as a cancel.
      key = 0;
      EndRangeMode();
    };
  }
  tblView.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // The Delete key obeys the button: hidden in display mode or disabled in range mode, it does
    // nothing.
    if (key != VK_DELETE || !cmdDelete.Visible() || !cmdDelete.Enabled()) return;
    key = 0;
    cmdDeleteClick();
  };
  // The navigator has already moved the bank table, so the form rereads from its current record;
  // the bank comes first because OpenNumbers filters on bank_.Record.
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    LoadBank(CurrentBankRecord());
    OpenNumbers();
  };
  AddCloseHandler([this] {
    // The grid lets go before the query closes. numbers_ belongs to the shared query module and
    // outlives this form, so it is closed here and not destroyed.
    tblView.SetDataSource(nullptr);
    if (numbers_ != nullptr) numbers_->Close();
  });
}

// Grid and navigator drop their data sources before the members are destroyed, so the order in
// which those are declared does not matter.
TfrmCwbank::~TfrmCwbank() {
  tblView.SetDataSource(nullptr);
  dbNav.SetDataSource(nullptr);
}

void TfrmCwbank::FirstShow() {
  ModeFromTag({.Add = code::BankAccountsAdd, .Change = code::BankAccountsChange, .Display = code::BankAccountsDisplay});
  numbers_ = dtaQry != nullptr ? dtaQry->FindQuery("qryCwbank") : nullptr;
  // Stops here if the query is missing, since OpenNumbers uses numbers_ without a null check.
  if (numbers_ == nullptr) throw std::logic_error("The cheque numbers need the query module's qryCwbank");
  // A new entry starts from record 0, an empty bank; changing and displaying start from the
  // table's current row.
  LoadBank(Adding() ? 0 : CurrentBankRecord());
  OpenNumbers();
  SetEntryCaption(kTitle);
  // Display mode ends here: it needs no field check or starting focus, and the buttons that alter
  // the number list are hidden.
  if (Displaying()) {
    ShowDisplayNavigator(dbNav, dtsBanks_, BankTable(), cmdOK, cmdCancel, {&grpDetails});
    for (TButton* b : {&cmdAdd, &cmdDelete, &cmdDelerange}) b->SetVisible(false);
    return;
  }
  // Checks the loaded code at once, so the field's mark is right before the user types anything.
  MarkField(edtGlcode, CheckGlcode());
  edtGlcode.SetFocus();
}

void TfrmCwbank::LoadBank(int32_t record) {
  TLoadScope loading(*this);
  bank_ = record > 0 ? ReadCwbank(record) : TCwbank{};
  LoadedRows().Clear();
  LoadedRows().Keep("cwbank", bank_.Record, CwbankColumns(bank_));
  std::string glcode, glname;
  // The bank stores the account's record and not its code, so code and name are looked up. If the
  // account is not found, both stay empty and the fields are cleared.
  if (bank_.GlRecno > 0) {
    auto q = NewQuery();
    SetQuerySql(*q, "select glcode, glname from glac where record=:nRecord", {{"nRecord", Variant(bank_.GlRecno)}});
    q->Open();
    if (!q->Eof()) {
      glcode = Trim(q->Fields()[0]->AsString());
      glname = Trim(q->Fields()[1]->AsString());
    }
  }
  edtGlcode.SetText(glcode);
  staGlname.SetCaption(glname);
  edtBankname.SetText(bank_.BankName);
  edtBankaddress.SetText(bank_.BankAddress);
  edtBankacno.SetText(bank_.BankAcno);
  edtChqprefix.SetText(bank_.ChqPrefix);
  edtChqformat.SetText(bank_.ChqFormat);
  spnWord1width.SetValue(bank_.Word1Width);
  spnPayee1width.SetValue(bank_.Payee1Width);
  opened_ = bank_.Record > 0 ? ReadChequeNumbers(bank_.Record) : TChequeList{};
  // From here the two lists may differ: list_ is edited, opened_ stays as read until the next load
  // or save.
  list_ = opened_;
}

// The order matters: the grid is detached while the query restarts, and the parameter is set while
// it is closed, because an open query keeps the rows of its old parameter. A new bank has record 0
// and so asks for the numbers of record 0.
void TfrmCwbank::OpenNumbers() {
  tblView.SetDataSource(nullptr);
  numbers_->Close();
  numbers_->ParamByName("nCwbankrecno")->SetAsInteger(bank_.Record);
  numbers_->Open();
  dtsNumbers_.SetDataSet(numbers_);
  tblView.SetDataSource(&dtsNumbers_);
  ShowCounts();
}

// Brings the rows of numbers_ into line with list_ in two passes: the first deletes rows whose
// number has left the list, the second appends numbers without a row. With rows 1, 2, 3 and a list
// of 1, 2, 4, row 3 goes and 4 is added. Matching is by number, so rows found in both are left as
// they are.
void TfrmCwbank::ShowNumbers() {
  std::unordered_set<std::string> wanted, shown;
  for (const TChequeNo& c : list_) wanted.insert(c.ChequeNo);
  // Grid and dataset are both held still during the passes, so the user doesn't see the cursor run
  // through the rows; the matching calls at the end release them.
  tblView.BeginUpdate();
  numbers_->DisableControls();
  numbers_->First();
  while (!numbers_->Eof()) {
    const std::string no = numbers_->FieldByName("chequeno")->AsString();
    if (!wanted.contains(no)) {
      numbers_->Delete();
      // Deleting already puts the cursor on another row; calling Next as well would skip that one
      // unchecked.
      continue;
    }
    shown.insert(no);
    numbers_->Next();
  }
  for (const TChequeNo& c : list_) {
    if (shown.contains(c.ChequeNo)) continue;
    numbers_->Append();
    numbers_->FieldByName("cwbankrecno")->SetAsInteger(bank_.Record);
    numbers_->FieldByName("chequeno")->SetAsString(c.ChequeNo);
    numbers_->FieldByName("used")->SetAsBoolean(c.Used);
    numbers_->FieldByName("cwlogrecno")->SetAsInteger(c.CwlogRecno);
    numbers_->Post();
  }
  numbers_->First();
  numbers_->EnableControls();
  tblView.EndUpdate();
  ShowCounts();
}

// Counts come from list_ and not from the query, so they include changes that are not saved yet.
void TfrmCwbank::ShowCounts() {
  lblTotal.SetCaption(std::to_string(list_.size()));
  lblUnused.SetCaption(std::to_string(UnusedCount(list_)));
}

// An empty answer means there is no current row; the delete handlers take it as nothing to do.
std::string TfrmCwbank::CurrentNumber() const {
  if (numbers_ == nullptr || !numbers_->Active() || numbers_->IsEmpty()) return {};
  return Trim(numbers_->FieldByName("chequeno")->AsString());
}

// Returns 0 for an unknown code and then leaves gltype and glname untouched. Either pointer may be
// null when the caller does not need that value.
int32_t TfrmCwbank::GlRecordOf(const std::string& glcode, std::string* gltype, std::string* glname) const {
  auto q = NewQuery();
  SetQuerySql(*q, "select record, gltype, glname from glac where glcode=:cGlcode", {{"cGlcode", Variant(glcode)}});
  q->Open();
  if (q->Eof()) return 0;
  if (gltype != nullptr) *gltype = Trim(q->Fields()[1]->AsString());
  if (glname != nullptr) *glname = Trim(q->Fields()[2]->AsString());
  return q->Fields()[0]->AsInteger();
}

// Also sets the account name beside the field, so an unknown or blank code clears the name left
// from the previous one. The banks already on the account are looked up just for a code that was
// found.
std::string TfrmCwbank::CheckGlcode() {
  const std::string glcode = Trim(edtGlcode.Text());
  std::string gltype, glname;
  const int32_t glrecno = glcode.empty() ? 0 : GlRecordOf(glcode, &gltype, &glname);
  staGlname.SetCaption(glname);
  return BankGlCodeMessage(glcode, glrecno > 0, gltype, Adding(),
                           glrecno > 0 ? BanksOnAccount(glrecno) : std::vector<int32_t>{}, bank_.Record);
}

void TfrmCwbank::PickGlCode() {
  if (Displaying()) return;
  const auto chosen = PickCode(lookup::GlAccounts, Trim(edtGlcode.Text()));
  if (!chosen || chosen->empty()) return;
  std::string gltype;
  GlRecordOf(*chosen, &gltype, nullptr);
  // The type is judged before the code reaches the field: a refused choice leaves the old text in
  // place and marks the field with the reason.
  if (const std::string refused = BankGlChoiceMessage(gltype); !refused.empty()) {
    MarkField(edtGlcode, refused);
    return;
  }
  edtGlcode.SetText(*chosen);
  MarkField(edtGlcode, CheckGlcode());
}

void TfrmCwbank::cmdAddClick() {
  // cmdOK is disabled while a field is invalid or range mode is on, so numbers cannot be allocated
  // then.
  if (!cmdOK.Enabled() || Displaying()) return;
  if (!CheckModuleAccess(code::AllocateChequeNumbers, false, "")) return;
  const size_t before = list_.size();
  {
    auto dialog = TForm::Create<TfrmAllochq>(list_);
    dialog->ShowModal();
  }
  // The dialog works on list_ itself, so a different size shows that numbers were allocated. With
  // the same size the form is not marked as changed and the grid is not rebuilt.
  if (list_.size() != before) {
    SetFieldsChanged(true);
    RunBusy([this] { ShowNumbers(); });
  }
}

void TfrmCwbank::cmdDeleteClick() {
  const std::string number = CurrentNumber();
  if (number.empty() || Displaying()) return;
  if (!CheckModuleAccess(code::AllocatedChequeNumbersDelete, false, "")) return;
  if (!ConfirmNo(SDeleteChequeQuestion)) return;
  WriteUserLog("Delete Cheque", "DELETE", Trim(edtGlcode.Text()) + ": " + number);
  // Removes the number from list_ alone; the stored numbers stay until SaveBank writes the lists.
  DeleteChequeNo(list_, number);
  SetFieldsChanged(true);
  ShowNumbers();
}

void TfrmCwbank::cmdDelerangeClick() {
  if (CurrentNumber().empty() || Displaying()) return;
  if (!CheckModuleAccess(code::RangeOfAllocatedChequeNumbersDelete, false, "")) return;
  // While this is set, cmdOKClick does nothing and ExtraCloseQuery refuses to close.
  rangeMode_ = true;
  for (TEdit* e : {&edtStart, &edtEnd}) {
    e->SetText(SNoChequeNo);
    e->SetVisible(true);
  }
  cmdGodele.SetVisible(true);
  if (const TFieldRow* row = fields.RowOf(edtEnd); row != nullptr && row->Label != nullptr) row->Label->SetVisible(true);
  // With the details and the other buttons disabled, the user leaves range mode through Go or
  // Escape.
  for (TControl* c : std::initializer_list<TControl*>{&grpDetails, &cmdAdd, &cmdDelete, &cmdDelerange, &cmdOK,
                                                      &cmdCancel})
    c->SetEnabled(false);
  edtStart.SetFocus();
}

void TfrmCwbank::EndRangeMode() {
  rangeMode_ = false;
  for (TEdit* e : {&edtStart, &edtEnd}) e->SetVisible(false);
  cmdGodele.SetVisible(false);
  if (const TFieldRow* row = fields.RowOf(edtEnd); row != nullptr && row->Label != nullptr) row->Label->SetVisible(false);
  for (TControl* c : std::initializer_list<TControl*>{&grpDetails, &cmdAdd, &cmdDelete, &cmdDelerange, &cmdCancel})
    c->SetEnabled(true);
  // OK is missing from the list above because it may not simply be enabled: a field that was
  // invalid before range mode still is.
  cmdOK.SetEnabled(InvalidFieldCount() == 0);
  // The focus was in a field that is now hidden, so it moves to the grid if the grid can take it.
  if (tblView.CanFocus()) tblView.SetFocus();
}

void TfrmCwbank::cmdGodeleClick() {
  if (!rangeMode_) return;
  // Both ends are normalised again, so the check, the log and the deletion work with the text
  // shown even if a field's OnExit has not run.
  const std::string start = RangeFieldValue(edtStart.Text()), end = RangeFieldValue(edtEnd.Text());
  edtStart.SetText(start);
  edtEnd.SetText(end);
  // After a refusal or a No to the question the form stays in range mode, so the two numbers can
  // be corrected.
  if (const std::string message = DeleteRangeMessage(start, end); !message.empty()) {
    ShowWarning(message);
    return;
  }
  if (!ConfirmNo(SDeleteChequeRangeQuestion)) return;
  WriteUserLog("Delete Cheque Range", "DELERANGE", start + " To " + end);
  DeleteChequeRange(list_, start, end);
  SetFieldsChanged(true);
  ShowNumbers();
  EndRangeMode();
}

void TfrmCwbank::cmdOKClick() {
  if (Displaying() || rangeMode_ || !CheckAllFields()) return;
  if (!SaveBank()) {
    edtGlcode.SetFocus();
    return;
  }
  // Cleared before Close, so a form that has just been saved does not count as having changes to
  // discard.
  SetFieldsChanged(false);
  if (!Adding()) {
    SetModalResult(TModalResult::OK);
    Close();
    return;
  }
  // In add mode the form stays open: it is emptied to record 0 and the focus returns to the GL
  // code for the next bank.
  StartNextEntry(
      [this] {
        LoadBank(0);
        OpenNumbers();
        MarkField(edtGlcode, CheckGlcode());
      },
      edtGlcode);
  SetEntryCaption(kTitle);
}

// Collects the fields into a copy of bank_ and replaces bank_ after the transaction has succeeded.
// A failed save therefore leaves bank_, opened_ and list_ as they were, and the user can try
// again.
bool TfrmCwbank::SaveBank() {
  TCwbank bank = bank_;
  bank.GlRecno = GlRecordOf(Trim(edtGlcode.Text()), nullptr, nullptr);
  bank.BankName = Trim(edtBankname.Text());
  bank.BankAddress = Trim(edtBankaddress.Text());
  bank.BankAcno = Trim(edtBankacno.Text());
  bank.ChqPrefix = UpperCase(Trim(edtChqprefix.Text()));
  bank.ChqFormat = UpperCase(Trim(edtChqformat.Text()));
  bank.Word1Width = WidthOfText(spnWord1width.Text());
  bank.Payee1Width = WidthOfText(spnPayee1width.Text());
  if (!SaveInTransaction(CwbankTables(), [&] { WriteCwbank(bank, opened_, list_); }, SCwbankNotSaved, this))
    return false;
  // bank_ is replaced first because the reread uses its Record. The reread makes opened_ match
  // what is stored, so the next save compares against that and not against the list from before.
  bank_ = bank;
  opened_ = ReadChequeNumbers(bank_.Record);
  list_ = opened_;
  // Leaves the saved record and the changed flag in the shared settings block, where code outside
  // this form can find them.
  SettingsBlock[slot::SelectedRecord] = Variant(bank_.Record);
  SettingsBlock[slot::DataChanged] = Variant(true);
  return true;
}

void TfrmCwbank::ShowStoredAgain() {
  // The record is copied first because LoadBank replaces bank_, and the same bank has to be
  // reloaded with its numbers.
  const int32_t record = bank_.Record;
  LoadStoredAgain(*this, "cwbank", record, [this, record] {
    LoadBank(record);
    OpenNumbers();
  });
}

// Refuses to close during range mode; Escape in a range field or a completed Go has to end it
// first.
bool TfrmCwbank::ExtraCloseQuery() { return !rangeMode_; }

}  // namespace tb::ledger
