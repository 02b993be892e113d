/*
 * Lets the user edit one account's 24 monthly budget amounts, typed in, filled by a rule or copied
 * from a second account shown beside it. Leaving the working code checks it and loads the account;
 * record_ then decides whether fills and saves do anything, and loadedCode_ which account they
 * concern. Leaving the query code fills the second set of boxes from the columns that mode_
 * selects. The rule buttons compute 24 values and pass them through one fill routine into the text
 * boxes, and the save reads those boxes back. Saving and resetting both end by dropping the loaded
 * account, except after a refused save that shows it again.
 */
#include "ledger/budget.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/ledgerqueries.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// A working amount as the field shows it: plain, so that it reads back as a number.
std::string WorkingText(double amount) { return FormatFloat("0.00", amount, DefaultFormatSettings()); }

}  // namespace

TfrmBudget::TfrmBudget() : TEntryForm("frmBudget") {
  SetTag(code::BudgetsManage);
  SetDialogFrame("Manage Budgets");
  grpWorking.SetCaption("Working Window");
  grpQuery.SetCaption("Query Window");
  for (TEdit* code : {&edtGlcode, &edtGlcode2}) {
    code->SetCharCase(TEditCharCase::UpperCase);
    code->SetMaxLength(10);
  }
  fields.Add("&GL Code (F2):", edtGlcode).Width(TFieldWidth::Code).Checked([this] { return CheckWorkingCode(); });
  fields.Add("", lblGlname).Follows().Units(24).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblWpage).At(1, 0, 2).CaptionAt(TCaptionPlace::Own);
  fields.Add("G&L Code (F2):", edtGlcode2).Width(TFieldWidth::Code).Checked([this] { return CheckQueryCode(); });
  fields.Add("", lblGlname2).Follows().Units(24).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblQpage).At(1, 0, 2).CaptionAt(TCaptionPlace::Own);
  for (int n = 0; n < kBudgetMonths; ++n) {
    // Each window has two columns of twelve months below its two heading rows: n = 0 lands at row
    // 2, column 0, n = 12 at row 2, column 1, and n = 23 at row 13, column 1. The rule fields
    // therefore start at row 14.
    const int row = 2 + n % 12, column = n / 12;
    edtWamt.push_back(std::make_unique<TEdit>(&grpWorking, "edtWamt" + std::to_string(n + 1)));
    edtQamt.push_back(std::make_unique<TEdit>(&grpQuery, "edtQamt" + std::to_string(n + 1)));
    // The references bind to the heap-held edits, not to the vector's slots, so the handlers
    // capturing them stay valid when a later push_back moves the pointers.
    TEdit& w = *edtWamt.back();
    TEdit& q = *edtQamt.back();
    fields.Add("Fiscal " + std::to_string(n + 1), w).At(row, column).Width(TFieldWidth::Amount).Checked([&w] {
      return WorkingAmountMessage(w.Text());
    });
    fields.Add("Fiscal " + std::to_string(n + 1), q).At(row, column).Width(TFieldWidth::Amount);
    // An emptied month becomes 0.00 on leaving.
    w.OnExit = [&w](TUiComponent&) {
      if (Trim(w.Text()).empty()) w.SetText("0.00");
    };
    // Without a query account the boxes are meant to stay blank, because EnableButtons takes a
    // blank first box as nothing to copy.
    q.OnExit = [this, &q](TUiComponent&) {
      if (!Trim(edtGlcode2.Text()).empty()) q.SetText(QueryAmountText(q.Text()));
    };
  }
  fields.Add("&Start:", edtWamtone).At(14, 0).Width(TFieldWidth::Amount).Checked([this] {
    return WorkingAmountMessage(edtWamtone.Text());
  });
  fields.Add("V/%:", edtWamtvar).At(14, 1).Width(TFieldWidth::Amount).Checked([this] {
    return WorkingAmountMessage(edtWamtvar.Text());
  });
  fields.Add("<&Const.", cmdConst).At(15, 0).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("<&Incr.", cmdIncr).Follows().CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("<%Gr&owth", cmdGrowth).Follows().CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("$/&Pr:", edtQamtvar).At(14, 0).Width(TFieldWidth::Amount);
  fields.Add("<Sh&own", cmdShown).At(15, 0).CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("<I&ncr.", cmdQincr).Follows().CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("<%Growt&h", cmdQgrowth).Follows().CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Add("S&witch", cmdSwitch).Follows().CaptionAt(TCaptionPlace::Own).Width(TFieldWidth::Short);
  fields.Arrange();
  // The two windows side by side in one block.
  const TFieldGrid& g = fields.Grid();
  // The groups keep the sizes they have after Arrange and are only moved; the panel is then made
  // as wide as both and as high as the taller one.
  grpWorking.SetBounds(0, 0, grpWorking.Width(), grpWorking.Height());
  grpQuery.SetBounds(grpWorking.Width() + g.BlockGap, 0, grpQuery.Width(), grpQuery.Height());
  pnlWindows.SetBounds(0, 0, grpQuery.Left() + grpQuery.Width(), std::max(grpWorking.Height(), grpQuery.Height()));
  cmdReset.SetCaption("&Reset");
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&pnlWindows}, {&cmdReset, &cmdOK, &cmdCancel});

  edtGlcode.OnExit = [this](TUiComponent&) { WorkingCodeExit(); };
  edtGlcode2.OnExit = [this](TUiComponent&) { QueryCodeExit(); };
  // Each handler captures its own edit pointer by value, as the loop variable is gone when the key
  // arrives. Zeroing the key marks F2 as handled, and a pick that returns nothing or a blank
  // leaves the typed code alone.
  for (TEdit* code : {&edtGlcode, &edtGlcode2})
    code->OnKeyDown = [code](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      key = 0;
      if (const auto chosen = PickCode(lookup::GlAccounts, Trim(code->Text())); chosen && !chosen->empty())
        code->SetText(*chosen);
    };
  const auto workingValue = [](TEdit& e) { return WorkingAmountOf(e.Text()); };
  cmdConst.OnClick = [this, workingValue](TUiComponent&) { FillWorking(ConstantFill(workingValue(edtWamtone))); };
  cmdIncr.OnClick = [this, workingValue](TUiComponent&) {
    FillWorking(IncrementFill(workingValue(edtWamtone), workingValue(edtWamtvar)));
  };
  cmdGrowth.OnClick = [this, workingValue](TUiComponent&) {
    FillWorking(GrowthFill(workingValue(edtWamtone), workingValue(edtWamtvar)));
  };
  // The three query buttons work from the texts in the boxes, not from the table, so an amount
  // typed over in the query window is what gets copied or grown.
  cmdShown.OnClick = [this](TUiComponent&) { FillWorking(ShownFill(ShownQueryAmounts())); };
  cmdQincr.OnClick = [this](TUiComponent&) {
    FillWorking(IncrementFromShown(ShownQueryAmounts(), SafeStrToFloat(edtQamtvar.Text())));
  };
  cmdQgrowth.OnClick = [this](TUiComponent&) {
    FillWorking(GrowthFromShown(ShownQueryAmounts(), SafeStrToFloat(edtQamtvar.Text())));
  };
  cmdSwitch.OnClick = [this](TUiComponent&) { cmdSwitchClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdReset.OnClick = [this](TUiComponent&) { cmdResetClick(); };
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SBudgetDiscardQuestion);
}

TfrmBudget::~TfrmBudget() = default;

void TfrmBudget::FirstShow() {
  ModeFromTag({.Change = code::BudgetsManage});
  const std::string month = Trim(FirstText("select fiscalmonth1 from prefer", {}, "fiscalmonth1"));
  const std::string year = Trim(FirstText("select currentyear from prefer", {}, "currentyear"));
  lblWpage.SetCaption(BudgetPageCaption(SafeStrToInt(month), SafeStrToInt(year)));
  mode_ = TBudgetQueryMode::CurrentYear;
  lblQpage.SetCaption(QueryModeCaption(mode_));
  SetCaption("Manage Budgets");
  Unload();
  SetFieldsChanged(false);
  edtGlcode.SetFocus();
}

std::array<std::string, kBudgetMonths> TfrmBudget::ShownQueryAmounts() const {
  std::array<std::string, kBudgetMonths> shown;
  for (int n = 0; n < kBudgetMonths; ++n) shown[n] = edtQamt[n]->Text();
  return shown;
}

// Returns the message for the field, or an empty text when the code is good, and shows the account
// name on the way. A blank code is an error here, unlike in CheckQueryCode.
std::string TfrmBudget::CheckWorkingCode() {
  const std::string code = Trim(edtGlcode.Text());
  if (code.empty()) return SBudgetBlank;
  const TSqlArgs args = {{"cGlcode", Variant(code)}};
  const std::string name = FirstText("select glname from glac where glcode=:cGlcode ", args, "glname");
  // Existence is judged by the record number and not by the name, so an account with an empty name
  // is still accepted.
  const bool found = !FirstText("select record from glac where glcode=:cGlcode ", args, "record").empty();
  lblGlname.SetCaption(found ? Trim(name) : "");
  return found ? "" : SBudgetCodeInvalid;
}

// The query account is optional: a blank code passes and only clears the name.
std::string TfrmBudget::CheckQueryCode() {
  const std::string code = Trim(edtGlcode2.Text());
  if (code.empty()) {
    lblGlname2.SetCaption("");
    return {};
  }
  const TSqlArgs args = {{"cGlcode", Variant(code)}};
  const std::string record = FirstText("select record from glac where glcode=:cGlcode ", args, "record");
  lblGlname2.SetCaption(
      record.empty() ? "" : Trim(FirstText("select glname from glac where glcode=:cGlcode ", args, "glname")));
  return record.empty() ? SBudgetCodeInvalid : "";
}

void TfrmBudget::WorkingCodeExit() {
  const std::string code = Trim(edtGlcode.Text());
  if (!CheckWorkingCode().empty()) {
    Unload();
    return;
  }
  // Passing through the field with the same code does not reload, which would overwrite amounts
  // typed since. After a save the code is still in the box but nothing is loaded, so leaving it
  // loads the account afresh.
  if (code != loadedCode_ || !Loaded()) Load(code);
}

// Replaces the working window with the stored budget. If the account is gone by the time it is
// read, the window is emptied instead of keeping the previous account's amounts.
void TfrmBudget::Load(const std::string& code) {
  TLoadScope loading(*this);
  auto q = NewQuery();
  SetQuerySql(*q, "select *, 0.00 as amtone, 0.00 as amtvar from glac where glcode=:cGlcode",
              {{"cGlcode", Variant(code)}});
  q->Open();
  if (q->Eof()) {
    q->Close();
    Unload();
    return;
  }
  // From here Loaded() is true, and this number is the key the save updates by.
  record_ = q->FieldByName("record")->AsInteger();
  loadedCode_ = code;
  // The save writes the 24 months alone: a change of the account's other columns is no conflict.
  LoadedRows().Clear();
  LoadedRows().Keep("glac", record_, *q, BudgetColumns());
  for (int n = 0; n < kBudgetMonths; ++n)
    edtWamt[n]->SetText(WorkingText(q->FieldByName("glb" + std::to_string(n + 1))->AsFloat()));
  edtWamtone.SetText("0.00");
  edtWamtvar.SetText("0.00");
  q->Close();
  // Marks left by bad amounts typed for the previous account do not apply to the values just read.
  for (const auto& w : edtWamt) MarkField(*w, "");
  EnableButtons();
}

// Drops the account and blanks its months but leaves the code, the rule fields and the query
// window as they are.
void TfrmBudget::Unload() {
  TLoadScope loading(*this);
  record_ = 0;
  loadedCode_.clear();
  LoadedRows().Clear();
  for (const auto& w : edtWamt) {
    w->SetText("");
    MarkField(*w, "");
  }
  EnableButtons();
}

void TfrmBudget::QueryCodeExit() {
  if (CheckQueryCode().empty()) FillQuery();
  // Runs for a rejected code too, since the buttons depend on what the boxes hold.
  EnableButtons();
}

// Empties all boxes for a blank code and shows 0.00 throughout for an account that is not found.
// The query increment returns to 0.00 on each fill, so switching the mode resets it as well.
void TfrmBudget::FillQuery() {
  const std::string code = Trim(edtGlcode2.Text());
  if (code.empty()) {
    for (const auto& q : edtQamt) q->SetText("");
    return;
  }
  auto q = NewQuery();
  SetQuerySql(*q, "select * from glac where glcode=:cGlcode ", {{"cGlcode", Variant(code)}});
  q->Open();
  edtQamtvar.SetText("0.00");
  for (int n = 0; n < kBudgetMonths; ++n)
    edtQamt[n]->SetText(q->Eof() ? "0.00" : BudgetAmountText(q->FieldByName(QueryModeColumn(mode_, n + 1))->AsFloat()));
  q->Close();
}

void TfrmBudget::EnableButtons() {
  for (TButton* b : {&cmdConst, &cmdIncr, &cmdGrowth, &cmdReset}) b->SetEnabled(Loaded());
  // The first box can speak for all 24 because FillQuery fills or empties them together.
  const bool query = !Trim(edtGlcode2.Text()).empty() && !Trim(edtQamt[0]->Text()).empty();
  for (TButton* b : {&cmdShown, &cmdQincr, &cmdQgrowth, &cmdSwitch}) b->SetEnabled(query);
}

// Common end of all the rule buttons. Amounts enter the boxes with two decimals, so a computed
// 110.256 becomes 110.26, and that text is what a save reads.
void TfrmBudget::FillWorking(const TBudgetMonths& months) {
  if (!Loaded()) return;
  for (int n = 0; n < kBudgetMonths; ++n) {
    edtWamt[n]->SetText(WorkingText(months[n]));
    MarkField(*edtWamt[n], "");
  }
  // A fill counts as unsaved work, like typing, until a successful save sets this back.
  SetFieldsChanged(true);
}

void TfrmBudget::cmdSwitchClick() {
  // The mode must advance before the refill, which picks its columns by it. It is kept when the
  // query account changes.
  mode_ = NextQueryMode(mode_);
  lblQpage.SetCaption(QueryModeCaption(mode_));
  FillQuery();
}

void TfrmBudget::cmdOKClick() {
  if (!Loaded() || !CheckAllFields()) return;
  TBudgetMonths months{};
  for (int n = 0; n < kBudgetMonths; ++n) months[n] = WorkingAmountOf(edtWamt[n]->Text());
  // The log entry names the account that was loaded, whatever the code box holds by now.
  const std::string code = loadedCode_;
  // Reset before each save, so that an earlier refusal does not keep this account loaded
  // afterwards.
  shownAgain_ = false;
  // The update and its log entry share one transaction, so neither is stored without the other.
  const bool saved = SaveInTransaction(
      {"glac", "userlog"},
      [&] {
        RunSql(BudgetUpdateSql(), BudgetUpdateArgs(months, record_));
        WriteUserLog("Manage Budget", "CHANGE", code);
      },
      SBudgetNotSaved, this);
  if (saved) SetFieldsChanged(false);
  // A budget another workstation changed stays loaded as stored, for the user to work on again.
  if (!shownAgain_) Unload();
  edtGlcode.SetFocus();
}

void TfrmBudget::ShowStoredAgain() {
  // Load takes the code by reference and may end in Unload, which clears loadedCode_; hence the
  // copy.
  const std::string code = loadedCode_;
  LoadStoredAgain(*this, "glac", record_, [this, code] {
    Load(code);
    // Stays false if the account no longer exists, and cmdOKClick then unloads as after an
    // ordinary save.
    shownAgain_ = Loaded();
  });
}

void TfrmBudget::cmdResetClick() {
  Unload();
  TLoadScope loading(*this);
  edtGlcode.SetText("");
  edtGlcode2.SetText("");
  lblGlname.SetCaption("");
  lblGlname2.SetCaption("");
  for (const auto& q : edtQamt) q->SetText("");
  MarkField(edtGlcode, "");
  MarkField(edtGlcode2, "");
  // Unload already set the buttons, but while the query boxes were still filled; this second call
  // turns the query buttons off.
  EnableButtons();
  edtGlcode.SetFocus();
}

}  // namespace tb::ledger
