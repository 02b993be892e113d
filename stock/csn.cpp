/*
 * Runs the browse of consignment documents for one kind, which is fixed by the tag when the form
 * is built and then selects the SQL, captions, buttons and access codes. The list query has one
 * parameter, the filter date: the constructor binds today, FirstShow loads the remembered date and
 * ApplyFilter rebinds it and reloads. Delete, Cancel and Lock go through RunCommand, which checks,
 * asks and then works in a transaction. Jobs that live in other screens are started by name. After
 * a change the list is reloaded at a remembered key and the error text below it is refreshed.
 */
#include "stock/csn.h"

#include <stdexcept>

#include "app/data/settings.h"
#include "app/forms/busy.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/frontend.h"
#include "stock/csndet.h"
#include "stock/csnrules.h"

namespace tb::stock {

namespace {

// These strings are the only link to the screens concerned, so each must equal the name under
// which its screen is registered.
constexpr const char* kReportsScreen = "TfrmReports";
constexpr const char* kGencsnScreen = "TfrmGencsn";
constexpr const char* kGetcsncsaleScreen = "TfrmGetcsncsale";
constexpr const char* kAssigncsncScreen = "TfrmAssigncsnc";

// Throws for a tag that is no consignment code. The constructor calls it while preparing the base
// class arguments, so a wrong tag stops the form before any part of it is built.
TConsignKind KindOfTag(int32_t tag) {
  const auto kind = ConsignKindOfCode(tag);
  if (!kind) throw std::invalid_argument("Not a consignment code: " + std::to_string(tag));
  return *kind;
}

TBrowseCodes BrowseCodes(TConsignKind kind) {
  const TConsignCodes& c = ConsignCodes(kind);
  return {.Add = c.Add, .Change = c.Change, .Display = c.Display, .Delete = c.Delete};
}

// Table names cannot be query parameters, so they are joined into the text from the kind's own
// entry; the date stays a parameter so that the filter can change without a new statement. The
// left join keeps documents whose debtor or creditor record is gone, with an empty name. Creditor
// sales of the same date are also ordered by number, which puts those still without one first.
std::string ListSql(TConsignKind kind) {
  const TConsignKindInfo& info = ConsignKindInfo(kind);
  return std::string("select a.*, b.arpcode, b.arpname from ") + info.Header + " a left join " + info.PartyTable +
         " b on (a.arprecno=b.record) where a.date>=:dDate order by a.date" +
         (kind == TConsignKind::CreditorSale ? ", a.tranno" : "");
}

// Returns the first column of the first row, or 0 when the query gives no row.
int32_t Count(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

}  // namespace

const char* FilterDateColumn(TConsignKind kind) {
  // Indexed by the numeric value of the kind, so the order must follow TConsignKind. A new kind
  // needs its column at the matching position, or the index runs past the end.
  static constexpr const char* kColumns[] = {"csnsaledate", "csnretndate", "csncrctdate", "csncsaledate",
                                             "csncretndate"};
  return kColumns[static_cast<int>(kind)];
}

TDateTime LoadFilterDate(TConsignKind kind, TDateTime today) {
  auto q = NewQuery();
  SetQuerySql(*q, std::string("select ") + FilterDateColumn(kind) + " from prefer");
  q->Open();
  // A missing row, a null and a zero date all count as nothing stored. Opened for the first time
  // on 5 March 2024, the list then starts at 1 January 2024.
  if (!q->Eof() && !q->Fields()[0]->IsNull() && q->Fields()[0]->AsDateTime() > 0) return q->Fields()[0]->AsDateTime();
  int year = 0, month = 0, day = 0;
  DecodeDate(today, year, month, day);
  return EncodeDate(year, 1, 1);
}

void SaveFilterDate(TConsignKind kind, TDateTime date) {
  // Has no where clause, so it writes whatever rows prefer holds, and stores nothing if the table
  // is empty.
  RunSql(std::string("update prefer set ") + FilterDateColumn(kind) + "=:dDate", {{"dDate", Variant::FromDate(date)}});
}

// The tag is converted anew for each base argument because kind_ is a member and is not yet
// initialised while the base class is being constructed.
TfrmCsn::TfrmCsn(int32_t tag)
    : TBrowseForm("frmCsn", ConsignBrowseCaption(KindOfTag(tag)), BrowseCodes(KindOfTag(tag)),
                  TBrowseList::Own(ListSql(KindOfTag(tag)), {{"dDate", Variant::FromDate(Date())}})),
      kind_(KindOfTag(tag)) {
  SetTag(tag);
  const TConsignCodes& c = ConsignCodes(kind_);
  const bool creditorSale = kind_ == TConsignKind::CreditorSale;
  if (creditorSale) cmdAdd.SetCaption("&Extract");
  lblDate.SetCaption("&Filter From");
  lblDate.SetFocusControl(&datDate);
  datDate.SetAllowBlank(true);
  AddListButton(cmdCantran, "Ca&ncel");
  AddListButton(cmdLock, "Loc&k");
  AddListButton(cmdValidate, creditorSale ? "A&ssign" : "&Validate");
  if (kind_ == TConsignKind::DebtorSale) AddListButton(cmdGeninv, "&Gen. Inv.");
  AddListButton(cmdList, "Li&st");
  if (c.Print != 0) AddListButton(cmdPrint, "&Print");
  // Both buttons are members and exist for each kind, so leaving them out of the button list is
  // not enough; they are hidden as well.
  cmdGeninv.SetVisible(kind_ == TConsignKind::DebtorSale);
  cmdPrint.SetVisible(c.Print != 0);

  const TFieldGrid g;
  const bool debtor = ConsignKindInfo(kind_).Debtor;
  // Controls the P column, which debtor returns and creditor receipts do not show.
  const bool printed = kind_ == TConsignKind::DebtorSale || creditorSale || kind_ == TConsignKind::CreditorReturn;
  std::vector<TGridColumn> columns = {
      {.FieldName = "date", .Caption = "Date", .Width = g.DateWidth, .DisplayFormat = "dd/mm/yyyy",
       .Alignment = taCenter},
      {.FieldName = "tranno", .Caption = "Tran. No.", .Width = g.CodeWidth},
      {.FieldName = "arpname", .Caption = debtor ? "Debtor" : "Creditor", .Width = g.FieldWidth + g.ShortWidth}};
  for (auto [field, caption, shown] :
       {std::tuple{"locked", "L", true}, {"cancelled", "C", true}, {"printed", "P", printed}}) {
    columns.push_back({.FieldName = field, .Caption = caption, .Width = g.ShortWidth / 2, .Alignment = taCenter,
                       .Visible = shown, .EditKind = TGridEditKind::CheckBox});
  }
  if (kind_ == TConsignKind::DebtorSale)
    columns.push_back({.FieldName = "invno", .Caption = "Invoice No.", .Width = g.CodeWidth});
  // Hidden, but it has to be among the columns: the row style below reads valerror from the grid
  // record, not from the query.
  columns.push_back({.FieldName = "valerror", .Caption = "Error", .Visible = false});
  SetListColumns(std::move(columns));
  PlaceControls();

  grdList.OnGetRowStyle = [this](TDBGrid&, int record) {
    return Trim(grdList.RecordValue(record, "valerror")).empty() ? std::string() : std::string("YellowOnBlack");
  };
  grdList.OnFocusedRowChanged = [this](TUiComponent&) { ShowValerror(); };
  datDate.OnExit = [this](TUiComponent&) { ApplyFilter(); };
  cmdDelete.OnClick = [this](TUiComponent&) { RunCommand(TConsignCommand::Delete); };
  cmdCantran.OnClick = [this](TUiComponent&) { RunCommand(TConsignCommand::Cancel); };
  cmdLock.OnClick = [this](TUiComponent&) { RunCommand(TConsignCommand::Lock); };
  grdList.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // A kind without a Change code passes a null function, so the key has nothing to open. Delete
    // from the keyboard takes the same path as the button and gets the same checks and question.
    HandleListKey(
        key, Codes().Change != 0 ? std::function<void()>([this] { OpenDetail(TEntryMode::Change); }) : nullptr,
        [this] { Close(); }, [this] { RunCommand(TConsignCommand::Delete); });
  };
  // One button with two jobs: creditor sales assign transaction numbers in another screen, the
  // other kinds validate. For the assignment, the search for unassigned sales comes before the
  // access check, so with nothing to do the user gets the warning and no access check is made.
  cmdValidate.OnClick = [this](TUiComponent&) {
    if (kind_ != TConsignKind::CreditorSale) {
      if (CurrentKey() <= 0) return;
      WriteUserLog(Caption() + ": Validate Transactions", "VALIDATE", "");
      Validate(true);
      return;
    }
    if (CurrentKey() <= 0) return;
    if (Count("select count(record) from csncsal where tranno=''") == 0) {
      ShowWarning("There are no unassigned creditors' consignment sales available");
      return;
    }
    if (!CheckModuleAccess(code::AssignNumbersToCreditorsConsignmentSales, false, "")) return;
    RunScreen(kAssigncsncScreen, code::AssignNumbersToCreditorsConsignmentSales);
    ReloadAndLocate(CurrentKey());
  };
  cmdGeninv.OnClick = [this](TUiComponent&) {
    const int32_t current = CurrentKey();
    if (current <= 0) return;
    // Counts over the whole table, regardless of the filter date, so the job can start even when
    // the uninvoiced sales lie before the first listed document.
    if (Count("select count(record) from csnsale where record>0 and not locked and not cancelled and invrecno=0") == 0) {
      ShowWarning("There are no uninvoiced consignment sales available");
      return;
    }
    if (!CheckModuleAccess(code::GenerateInvoicesFromDebtorsConsignmentSales, false, "")) return;
    RunScreen(kGencsnScreen, code::GenerateInvoicesFromDebtorsConsignmentSales);
    ReloadAndLocate(current);
  };
  cmdList.OnClick = [this](TUiComponent&) { OpenReport(ConsignCodes(kind_).List); };
  cmdPrint.OnClick = [this](TUiComponent&) { OpenReport(ConsignCodes(kind_).Print); };
  // A blank date is stored as ProgramDate, so that the next LoadFilterDate finds a date instead of
  // falling back to 1 January.
  AddCloseHandler([this] { SwallowError([this] { SaveFilterDate(kind_, datDate.IsBlank() ? ProgramDate : datDate.Date()); }); });
}

TfrmCsn::~TfrmCsn() = default;

// Must run after the buttons have been added, and starts from the positions LayOutList gives. With
// a row height of 24 and a block gap of 8, for example, dy is 32, and a list at top 10 moves to
// 42.
void TfrmCsn::PlaceControls() {
  LayOutList();
  const TFieldGrid g;
  // The filter row above the list, the error text and the status bar below it: the list and its
  // buttons move down by the filter row, the form grows by the three rows.
  const int dy = g.RowHeight + g.BlockGap;
  // The new bounds are worked out before the form is resized and applied afterwards, so a shift
  // caused by the resize cannot be added to them.
  std::vector<std::pair<TControl*, TBounds>> placed;
  for (TControl* c : std::vector<TControl*>{&grdList, &cmdAdd, &cmdChange, &cmdDisplay, &cmdDelete, &cmdCantran,
                                            &cmdLock, &cmdValidate, &cmdGeninv, &cmdList, &cmdPrint, &cmdClose})
    placed.push_back({c, {c->Left(), c->Top() + dy, c->Width(), c->Height()}});
  // The list has not moved yet at this point, which is why dy is added by hand.
  const int listBottom = grdList.Top() + grdList.Height() + dy;
  const int below = listBottom + g.FollowGap;
  const int barTop = below + g.RowHeight;
  SetClientSize(ClientWidth(), barTop + g.ControlHeight);
  for (const auto& [c, b] : placed) c->SetBounds(b.Left, b.Top, b.Width, b.Height);
  lblDate.SetBounds(grdList.Left(), g.Top + g.LabelDrop, g.LabelWidth, g.LabelHeight);
  datDate.SetBounds(grdList.Left() + g.LabelWidth + g.LabelGap, g.Top, g.DateWidth, g.ControlHeight);
  dbtValerror.SetBounds(grdList.Left(), below, grdList.Width(), g.LabelHeight);
  dbtValerror.SetFont({.Bold = true, .Color = clRed});
  staBar.SetBounds(0, barTop, ClientWidth(), g.ControlHeight);
  staBar.SetPanels({{.Width = ClientWidth() / 2}, {.Width = ClientWidth() / 2}});
  staBar.SetGaugePanel(1);
  staBar.SetGauge(0, 100);
}

void TfrmCsn::FirstShow() {
  // The date must be in the edit before ApplyFilter reads it, and ApplyFilter must follow the base
  // call because it does nothing to a list that is not open.
  datDate.SetDate(LoadFilterDate(kind_, Date()));
  TBrowseForm::FirstShow();
  ApplyFilter();
}

void TfrmCsn::ApplyFilter() {
  // A blank date becomes the first of ProgramDate's month: 17 May 2024 gives 1 May 2024. This
  // differs from the 1 January used when a kind has no stored date.
  if (datDate.IsBlank()) {
    int year = 0, month = 0, day = 0;
    DecodeDate(ProgramDate, year, month, day);
    datDate.SetDate(EncodeDate(year, month, 1));
  }
  if (!ListOpen()) return;
  ListQuery().ParamByName("dDate")->SetValue(Variant::FromDate(datDate.Date()));
  ReloadAndLocate(CurrentKey());
  ShowValerror();
}

void TfrmCsn::ShowValerror() {
  const int32_t key = CurrentKey();
  // Without a current document the caption is cleared and the query's field is not touched.
  dbtValerror.SetCaption(key > 0 ? Trim(ListQuery().FieldByName("valerror")->AsString()) : std::string());
}

std::unique_ptr<TForm> TfrmCsn::NewDetailForm(TEntryMode, int32_t key) {
  // The detail form receives a pointer to this form's list query, so it must not outlive the
  // browse.
  return TForm::Create<TfrmCsndet>(kind_, key, &ListQuery());
}

bool TfrmCsn::MayOpenDetail(TEntryMode mode, int64_t code) {
  if (mode == TEntryMode::Change) {
    // The state is read by key at this moment instead of from the list's check boxes, which may be
    // older. A document both cancelled and locked gets the cancelled warning.
    const TConsignState s = ReadConsignmentState(kind_, CurrentKey());
    if (s.Cancelled) {
      ShowWarning("Cancelled transactions cannot be changed");
      return false;
    }
    if (s.Locked) {
      ShowWarning("Locked transactions cannot be changed");
      return false;
    }
  }
  if (!CheckModuleAccess(static_cast<int32_t>(code), false, "")) return false;
  // Adding a creditor sale means running the extraction screen. Returning false afterwards keeps
  // the caller from also opening an empty detail form.
  if (mode == TEntryMode::Add && kind_ == TConsignKind::CreditorSale) {
    RunScreen(kGetcsncsaleScreen, static_cast<int32_t>(code));
    ReloadAndLocate(0);
    return false;
  }
  return true;
}

// The order matters: refusal by the rules, access, question, then the work.
void TfrmCsn::RunCommand(TConsignCommand command) {
  const int32_t key = CurrentKey();
  if (key <= 0) return;
  const TConsignCodes& c = ConsignCodes(kind_);
  const std::string refusal = ConsignmentCommandRefusal(kind_, command, key);
  if (!refusal.empty()) {
    ShowWarning(refusal);
    return;
  }
  const int32_t code = command == TConsignCommand::Delete ? c.Delete : command == TConsignCommand::Cancel ? c.Cancel : c.Lock;
  if (!CheckModuleAccess(code, false, "")) return;
  // The state is read once before the question and handed on to the command and the failure text,
  // so all three speak of the same action, for instance cancelling as against un-cancelling.
  const TConsignState state = ReadConsignmentState(kind_, key);
  if (!ConfirmNo(ConsignmentCommandQuestion(kind_, command, state))) return;
  SaveInTransaction(
      ConsignmentTables(), [&] { RunConsignmentCommand(kind_, command, key, Caption(), &state); },
      ConsignmentCommandFailure(command, state), this);
  ReloadAndLocate(key);
  ShowValerror();
}

// Returns true when there is no document to check. Errors are shown in any case, while a run
// without errors stays silent unless reportSuccess is set.
bool TfrmCsn::Validate(bool reportSuccess) {
  const int32_t current = CurrentKey();
  if (current <= 0) return true;
  int errors = 0;
  {
    // The inner block ends the busy state before a message box waits for the user.
    TBusyScope busy(this);
    staBar.SetPanelText(0, "Validating...");
    errors = ValidateConsignmentDocuments(kind_, datDate.Date());
    staBar.SetPanelText(0, "Completed");
    staBar.SetGauge(100, 100);
  }
  if (errors > 0)
    ShowError(ValidationMessage(errors));
  else if (reportSuccess)
    ShowInformation(ValidationMessage(0));
  ReloadAndLocate(current);
  ShowValerror();
  return errors == 0;
}

void TfrmCsn::OpenReport(int32_t code) {
  const int32_t current = CurrentKey();
  if (current <= 0 || code == 0) return;
  if (!CheckModuleAccess(code, false, "")) return;
  // The report dialog is given the transaction type through this shared slot. It is filled just
  // before the screen runs and emptied after it, so later screens do not find a leftover value.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string(
      kind_ == TConsignKind::DebtorSale ? "CSNS" : kind_ == TConsignKind::CreditorSale ? "CSNCS" : "CSNCR"));
  RunScreen(kReportsScreen, code);
  SettingsBlock[slot::CurrentTranType] = Variant(std::string());
  // The reload after Print fetches the rows again, including their P mark.
  if (code == ConsignCodes(kind_).Print) ReloadAndLocate(current);
}

void RegisterConsignmentScreens() {
  RegisterScreen("TfrmCsn", [](int32_t tag) {
    // The form is modal and owned by this local variable, so it is destroyed as soon as the user
    // closes it.
    auto form = TForm::Create<TfrmCsn>(tag);
    form->ShowModal();
  });
}

}  // namespace tb::stock
