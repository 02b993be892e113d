/*
 * Lets the user edit opening balances in shared in-memory sets and hands them to a single save.
 * FirstShow loads the sets and runs the checks; each button handler changes the sets, or opens a
 * screen that may, and repeats the checks its change can affect. A check ends in PaintPanel or
 * CheckObDate, and both call UpdateSave, so the Save button follows the latest results. Amounts,
 * the saved code and change flags pass to and from the other screens through SettingsBlock slots
 * and the globals LineModified and DetailModified, which must be reset before a screen opens or
 * after a load.
 */
#include "ledger/glob.h"

#include <memory>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/browseform.h"
#include "app/forms/runlayout.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "engine/components/tabraquery.h"
#include "ledger/globdet.h"
#include "ledger/globsave.h"
#include "ledger/ledgerqueries.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {

namespace {

// Throws instead of returning null, so once LoadBooks has run the three set pointers can be used
// without a check.
TTabraQuery* WorkingSet(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("No shared query ") + name);
  return q;
}

Currency SumOf(TDataSet& ds, const char* field) {
  Currency sum;
  TDataSetWalk walk(ds);
  for (ds.First(); !ds.Eof(); ds.Next()) sum += ds.FieldByName(field)->AsCurrency();
  walk.Finish();
  return sum;
}

// Delete leaves the cursor on a neighbouring row, so the loop needs no Next and ends when the set
// is empty. Bound controls are held off meanwhile, to avoid a refresh for each row.
void RemoveAll(TDataSet& ds) {
  ds.DisableControls();
  ds.First();
  while (!ds.IsEmpty()) ds.Delete();
  ds.EnableControls();
}

// Copies the party items out of the set, so the save works on plain values. Creditors' items use
// the same debit field with a negative sign: an invoice of 300 is held as -300.
std::vector<TPartyOpeningLine> PartyLines(TDataSet& ds) {
  std::vector<TPartyOpeningLine> lines;
  TDataSetWalk walk(ds);
  for (ds.First(); !ds.Eof(); ds.Next())
    lines.push_back({.Party = ds.FieldByName("arprecno")->AsInteger(),
                     .Date = ds.FieldByName("trandate")->AsDateTime(),
                     .InvoiceRef = Trim(ds.FieldByName("invref")->AsString()),
                     .Ref = Trim(ds.FieldByName("ref")->AsString()),
                     .CheckOffRef = Trim(ds.FieldByName("ckoref")->AsString()),
                     .Debit = ds.FieldByName("debit")->AsCurrency(),
                     .TaxDebit = ds.FieldByName("taxdebit")->AsCurrency()});
  walk.Finish();
  return lines;
}

TColor ShadeColor(TPanelShade shade) {
  switch (shade) {
    case TPanelShade::Green: return clLime;
    case TPanelShade::Yellow: return clYellow;
    case TPanelShade::Grey: break;
  }
  // Reached for Grey, and for a value outside the enumeration; the switch has no default, so a
  // compiler can warn when a new shade is not handled.
  return clSilver;
}

}  // namespace

// Builds the layout and wires the events but reads no data: the set pointers stay null until
// FirstShow calls LoadBooks.
TfrmGlob::TfrmGlob() : TEntryForm("frmGlob") {
  SetTag(code::GlOpeningBalancesManage);
  SetDialogFrame(GlobCaption(DebtorsModuleOn, CreditorsModuleOn));
  const TFieldGrid& g = fields.Grid();
  fields.Add("&OB Date", datObdate).Width(TFieldWidth::Date);
  fields.Add("", gauPrg).Follows().Width(TFieldWidth::Fill);
  fields.Arrange();

  grdGrid.SetColumns({{.FieldName = "glcode", .Caption = "GL Code", .Width = g.CodeWidth},
                      {.FieldName = "glname", .Caption = "GL Name", .Width = 2 * g.FieldWidth},
                      {.FieldName = "debit", .Caption = "Debit", .Width = g.CodeWidth, .DisplayFormat = "#,###,##0.00",
                       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "#,###,##0.00"},
                      {.FieldName = "credit", .Caption = "Credit", .Width = g.CodeWidth, .DisplayFormat = "#,###,##0.00",
                       .Alignment = taRightJustify, .Footer = TFooterKind::Sum, .FooterFormat = "#,###,##0.00"}});
  grdGrid.SetShowFooter(true);
  // The columns take three code widths (code, debit, credit) and two field widths (name); the two
  // extra units are room beside them.
  grdGrid.SetBounds(0, 0, g.CodeWidth * 3 + 2 * g.FieldWidth + 2 * g.Unit, 15 * g.RowHeight);
  const std::pair<TButton*, const char*> captions[] = {
      {&cmdAdd, "&Add"},     {&cmdChange, "C&hange"}, {&cmdDisplay, "Displa&y"}, {&cmdDelete, "De&lete"},
      {&cmdArob, "&DLOB"},   {&cmdApob, "&CLOB"},     {&cmdFaob, "&FAOB"},       {&cmdOK, "Sa&ve"},
      {&cmdCancel, "Cancel"}};
  for (const auto& [button, caption] : captions) button->SetCaption(caption);
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  LayoutDialog(*this, g, {&pnlTop, &grdGrid},
               {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdArob, &cmdApob, &cmdFaob, &cmdOK, &cmdCancel});
  // The status bar under the button row, as wide as the form (the row keeps its place).
  PlaceStatusBarUnder(*this, g,
                      {&cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdArob, &cmdApob, &cmdFaob, &cmdOK, &cmdCancel},
                      staBar);
  // Measured after the layout calls above, which settle the form's width. Panel 0 shows progress
  // text, panels 1 to 3 the results of the checks.
  const int quarter = ClientWidth() / 4;
  staBar.SetPanels({{.Width = quarter}, {.Width = quarter, .Alignment = taCenter},
                    {.Width = quarter, .Alignment = taCenter}, {.Width = quarter, .Alignment = taCenter}});

  cmdAdd.OnClick = [this](TUiComponent&) { OpenLine(code::GlOpeningBalancesAdd); };
  cmdChange.OnClick = [this](TUiComponent&) { OpenLine(code::GlOpeningBalancesChange); };
  cmdDisplay.OnClick = [this](TUiComponent&) { OpenLine(code::GlOpeningBalancesDisplay); };
  cmdDelete.OnClick = [this](TUiComponent&) { cmdDeleteClick(); };
  cmdArob.OnClick = [this](TUiComponent&) { OpenParties(true); };
  cmdApob.OnClick = [this](TUiComponent&) { OpenParties(false); };
  cmdFaob.OnClick = [this](TUiComponent&) { cmdFaobClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  datObdate.OnExit = [this](TUiComponent&) { CheckObDate(); };
  grdGrid.OnDblClick = [this](TUiComponent&) { OpenLine(code::GlOpeningBalancesChange); };
  grdGrid.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    HandleListKey(
        key, [this] { OpenLine(code::GlOpeningBalancesChange); }, [this] { Close(); }, [this] { cmdDeleteClick(); });
  };
  AddCloseQuery([this] { return CloseQuery(); });
  // The shared queries outlive the form, and their progress handler captures this, so it has to be
  // cleared here. The null test covers a form closed before its sets were loaded.
  AddCloseHandler([this] {
    grdGrid.SetDataSource(nullptr);
    for (TTabraQuery* q : {glob_, arob_, apob_})
      if (q != nullptr) {
        q->Close();
        q->OnQueryProgress = nullptr;
      }
  });
}

// dtsGlob_ is declared after grdGrid and so is destroyed before it; detaching first keeps the grid
// from pointing at a data source that is gone.
TfrmGlob::~TfrmGlob() { grdGrid.SetDataSource(nullptr); }

void TfrmGlob::LoadBooks() {
  // Kept before the sets are read: a change between the two refuses the save rather than being
  // missed. The GL rows go whole; of a party's rows, what the save writes (receipts applied to an
  // opening invoice meanwhile change only its outstanding amount, which the save recomputes).
  LoadedRows().Clear();
  LoadedRows().KeepTable("gledger", {}, "ob");
  LoadedRows().KeepTable("arledger", PartyOpeningColumns(), "ob");
  LoadedRows().KeepTable("apledger", PartyOpeningColumns(), "ob");
  glob_ = WorkingSet("qryGlob");
  arob_ = WorkingSet("qryArob");
  apob_ = WorkingSet("qryApob");
  for (TTabraQuery* q : {glob_, arob_, apob_}) {
    // Closed first because the set may still be open from an earlier load; opening it again then
    // reads the stored rows and drops unsaved edits.
    q->Close();
    q->OnQueryProgress = [this](TDataSet&, int percent, bool&) { gauPrg.SetPosition(percent); };
    q->Open();
  }
  dtsGlob_.SetDataSet(glob_);
  grdGrid.SetDataSource(&dtsGlob_);
}

// Starts again from the stored rows: lines added or changed in the working sets are lost, so
// DetailModified is cleared. The date typed by the user is kept, and its last verdict still counts
// in UpdateSave.
void TfrmGlob::ShowStoredAgain() {
  LoadBooks();
  EnablePartyButtons();
  CheckGlBalance();
  CheckControls(true, true);
  DetailModified = false;
}

void TfrmGlob::FirstShow() {
  LoadBooks();
  // The leading zero lets an empty setting read as 0, where stoi would throw; a month of 4 becomes
  // "04" and still reads as 4.
  const int32_t month = std::stoi("0" + Trim(FirstText("select fiscalmonth1 from prefer", {}, "fiscalmonth1")));
  const int32_t year = std::stoi("0" + Trim(FirstText("select currentyear from prefer", {}, "currentyear")));
  datObdate.SetDate(ObDefaultDate(month, year));
  // Must be taken before CheckObDate below, which may turn the field yellow; otherwise yellow
  // would be restored as the normal colour.
  dateColor_ = datObdate.Color();
  EnablePartyButtons();
  CheckGlBalance();
  CheckControls(true, true);
  cmdArob.SetVisible(DebtorsModuleOn);
  cmdApob.SetVisible(CreditorsModuleOn);
  SetCaption(GlobCaption(DebtorsModuleOn, CreditorsModuleOn));
  CheckObDate();
  DetailModified = false;
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

// index is the status bar's panel number, 1 to 3, stored at 0 to 2 in panels_. Index 0 is the
// progress text and must not be passed here.
void TfrmGlob::PaintPanel(int index, const TObPanel& panel) {
  panels_[index - 1] = panel;
  staBar.SetPanelText(index, panel.Text);
  staBar.SetPanelColors(index, ShadeColor(panel.Shade), clBlack);
  UpdateSave();
}

void TfrmGlob::UpdateSave() {
  cmdOK.SetEnabled(ObSaveAllowed(panels_[0], panels_[1], panels_[2], dateMessage_.empty()));
}

// The imbalance is also left in the AmountToAllocate slot, so this must run after each change of
// the lines to keep the slot current. Debits of 1,000.00 against credits of 900.00 show "GL DR>:
// 100.00".
void TfrmGlob::CheckGlBalance() {
  const Currency imbalance = GlImbalance(SumOf(*glob_, "debit"), SumOf(*glob_, "credit"));
  SettingsBlock[slot::AmountToAllocate] = Variant(imbalance);
  PaintPanel(1, GlBalancePanel(imbalance));
}

Currency TfrmGlob::ControlAmount(const char* type) {
  Currency amount;
  TDataSetWalk walk(*glob_);
  for (glob_->First(); !glob_->Eof(); glob_->Next())
    if (Trim(glob_->FieldByName("gltype")->AsString()) == type) {
      // The first line of the type decides. Leaving by break rather than return lets walk.Finish
      // run in this case too.
      amount = glob_->FieldByName("amt")->AsCurrency();
      break;
    }
  walk.Finish();
  return amount;
}

// Compares each control line's signed amount with the sum of its party items. A DL line of
// 5,000.00 against items of 3,000.00 and 1,800.00 shows "DL Diff: 200.00". IsEmpty is passed as
// well, since items can add up to zero without being absent.
void TfrmGlob::CheckControls(bool debtors, bool creditors) {
  staBar.SetPanelText(0, debtors && creditors ? "Checking DR/CR Opening Balances..."
                         : debtors            ? "Checking DR Opening Balances..."
                                              : "Checking CR Opening Balances...");
  if (debtors) PaintPanel(2, ControlPanel("DL", ControlAmount("DL"), SumOf(*arob_, "debit"), !arob_->IsEmpty()));
  if (creditors) PaintPanel(3, ControlPanel("CL", ControlAmount("CL"), SumOf(*apob_, "debit"), !apob_->IsEmpty()));
  staBar.SetPanelText(0, "");
}

// An empty message means the date is accepted. With a fiscal year starting on 1 April 2026, that
// day passes and 2 April is refused, which marks the field and turns Save off.
void TfrmGlob::CheckObDate() {
  dateMessage_ = ObDateMessage(datObdate.IsBlank(), datObdate.Date(),
                               SettingsBlock[slot::FiscalYearStart].AsDateTime());
  datObdate.SetColor(dateMessage_.empty() ? dateColor_ : clYellow);
  datObdate.SetHint(dateMessage_);
  datObdate.SetShowHint(!dateMessage_.empty());
  UpdateSave();
}

// A party button works only while the lines hold its control account, so this is repeated after
// each line change. Whether the button is visible depends on the module and is set in FirstShow.
void TfrmGlob::EnablePartyButtons() {
  bool dl = false, cl = false;
  TDataSetWalk walk(*glob_);
  for (glob_->First(); !glob_->Eof(); glob_->Next()) {
    const std::string type = Trim(glob_->FieldByName("gltype")->AsString());
    dl = dl || type == "DL";
    cl = cl || type == "CL";
  }
  walk.Finish();
  cmdArob.SetEnabled(dl);
  cmdApob.SetEnabled(cl);
}

void TfrmGlob::OpenLine(int32_t code) {
  const bool adding = code == code::GlOpeningBalancesAdd;
  if (!adding && (glob_->IsEmpty() || glob_->FieldByName("glrecno")->AsInteger() <= 0)) return;
  if (!CheckModuleAccess(code, false, "")) return;
  // Cleared before the line form opens, so that a flag left from earlier use is not taken for a
  // change made now.
  SettingsBlock[slot::DataChanged] = Variant(false);
  {
    auto line = TForm::Create<TfrmGlobdet>();
    line->SetTag(code);
    line->ShowModal();
  }
  if (code != code::GlOpeningBalancesDisplay && SettingsBlock[slot::DataChanged].AsBoolean()) {
    DetailModified = true;
    // Puts the grid on the line just saved, using the code left in the SavedGlCode slot.
    glob_->Locate("glcode", SettingsBlock[slot::SavedGlCode], {});
  }
  CheckGlBalance();
  CheckControls(true, true);
  EnablePartyButtons();
  if (grdGrid.CanFocus()) grdGrid.SetFocus();
}

void TfrmGlob::cmdDeleteClick() {
  if (glob_->IsEmpty() || glob_->FieldByName("glrecno")->AsInteger() <= 0) return;
  if (!CheckModuleAccess(code::GlOpeningBalancesDelete, false, "")) return;
  // Read before Delete, which moves the cursor to another line; the type is still needed to decide
  // which party items go too.
  const std::string type = Trim(glob_->FieldByName("gltype")->AsString());
  if (!ConfirmNo(ObDeleteQuestion(type))) return;
  glob_->Delete();
  if (type == "DL") RemoveAll(*arob_);
  if (type == "CL") RemoveAll(*apob_);
  DetailModified = true;
  CheckGlBalance();
  CheckControls(true, true);
  EnablePartyButtons();
}

void TfrmGlob::OpenParties(bool debtors) {
  const int32_t code = debtors ? code::DebtorsOpeningBalancesManage : code::CreditorsOpeningBalancesManage;
  if (!CheckModuleAccess(code, false, "")) return;
  // LineModified tells whether the party screen changed anything, so it must be false beforehand.
  // The control amount goes into its slot before the screen runs, and afterwards only that side's
  // panel is checked again.
  LineModified = false;
  SettingsBlock[slot::ControlOpeningBalance] = Variant(ControlAmount(debtors ? "DL" : "CL"));
  RunScreen(kPartyOpeningForm, code);
  if (LineModified) {
    DetailModified = true;
    CheckControls(debtors, !debtors);
  }
  UpdateSave();
}

// The assets' opening balances are rows of the asset register and its ledger, written by the
// asset form itself: nothing of them waits for this form's Save.
void TfrmGlob::cmdFaobClick() {
  if (!CheckModuleAccess(code::FixedAssetOpeningBalancesManage, false, "")) return;
  RunScreen(kAssetOpeningForm, code::FixedAssetOpeningBalancesManage);
}

void TfrmGlob::cmdOKClick() {
  // The method is public and can be called without the button, so the result of the checks is
  // tested here as well.
  if (!cmdOK.Enabled()) return;
  TOpeningBalances books;
  books.Date = datObdate.Date();
  books.Caption = Caption();
  {
    TDataSetWalk walk(*glob_);
    for (glob_->First(); !glob_->Eof(); glob_->Next())
      books.Gl.push_back({.Account = glob_->FieldByName("glrecno")->AsInteger(),
                          .Tranno = Trim(glob_->FieldByName("tranno")->AsString()),
                          .AddRef = Trim(glob_->FieldByName("addref")->AsString()),
                          .ShortDesc = Trim(glob_->FieldByName("sdesc")->AsString()),
                          .Desc = glob_->FieldByName("desc")->AsString(),
                          .Debit = glob_->FieldByName("debit")->AsCurrency(),
                          .Credit = glob_->FieldByName("credit")->AsCurrency()});
    walk.Finish();
  }
  books.Debtors = PartyLines(*arob_);
  books.Creditors = PartyLines(*apob_);
  const TOpeningProgress progress{
      .Status = [this](const std::string& text) { staBar.SetPanelText(0, text); },
      .Gauge = [this](int64_t done, int64_t total) {
        // The form is disabled while it saves: pumping the queue only repaints the gauge.
        const int before = gauPrg.Percent();
        // A total of zero would give the gauge an empty range, so 1 is used instead.
        gauPrg.SetRange(0, total > 0 ? total : 1);
        gauPrg.SetPosition(done);
        // Messages are pumped only when the shown percentage moves, so a long save does not
        // repaint for each row.
        if (gauPrg.Percent() != before) Application().FrontEnd().ProcessMessages();
      }};
  grdGrid.BeginUpdate();
  const bool saved = SaveInTransaction(OpeningBalanceTables(), [&] { WriteOpeningBalances(books, progress); },
                                       SObNotSaved, this);
  grdGrid.EndUpdate();
  // After a refused or failed save the form stays open and the success steps are skipped.
  if (!saved) return;
  // Cleared before Close, because CloseQuery would otherwise ask whether to discard changes that
  // are already stored.
  DetailModified = false;
  staBar.SetPanelText(0, "Completed");
  ShowInformation(SObSaved);
  SetModalResult(TModalResult::OK);
  Close();
}

bool TfrmGlob::FieldsChanged() const { return DetailModified; }

bool TfrmGlob::CloseQuery() {
  if (!DetailModified || !dateMessage_.empty()) return true;
  return ConfirmNo(SObDiscardQuestion);
}

}  // namespace tb::ledger
