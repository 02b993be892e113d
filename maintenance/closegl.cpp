/*
 * Runs three period-end jobs from one dialog: closing the general ledger, bringing stock forward
 * and removing old cheque log entries. The form's Tag picks the job. The constructor lays out the
 * closing form, and FirstShow hides and relabels what the other two do not use. UpdateStart
 * decides whether OK is enabled, from the date, the typed confirmation, the backup flag and, for a
 * closing, the validation box. OK then repeats the checks, runs the job with its progress on the
 * status bar, reports the outcome and closes the dialog.
 */
#include "maintenance/closegl.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "company/backup.h"
#include "maintenance/closeglrules.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/frontend.h"

namespace tb::maintenance {
namespace {

const std::vector<std::string> kClosingText = {
    "This module closes the general ledger by bringing forward summed PL transactions up to and including ",
    "the date specified below and transferring it to the RE account. Transactions for BS accounts are summed ",
    "up and brought forward. Transactions up to and including the date below are then cleared IF you choose ",
    "not to keep closed transaction data.",
    "",
    "You can only start the year-end closing if you have carried out the backup and there are no errors ",
    "encountered."};
constexpr const char* kBringForwardText =
    "This module consolidates the transactions in the stock movement file, up to the date specified below, and "
    "creates a single opening balance transaction. Expiry dates are blank after the process and you will need to "
    "enter them via the Manage Opening Balances module.\r\n\r\nWARNING:-\r\n\r\nPlease perform a backup of the "
    "data files by clicking the Backup button below to avoid data integrity problems if the process is not "
    "completed successfully.";
constexpr const char* kChequeLogText =
    "This module removes data in the cheque writing history log up to and including the date specified below for "
    "all banks.\r\n\r\nWARNING:-\r\n\r\nPlease perform a backup of the data files by clicking the Backup button "
    "below to avoid data integrity problems in the event the process is interrupted.";

// The run's reports on the run dialog's status bar: its text, and the gauge in percent of the
// maximum the run announces.
class TStatusLog : public TRunLog {
 public:
  // Keeps a reference to the sink, so the log must not outlive the run callback that receives it.
  explicit TStatusLog(const TProgressSink& sink) : sink_(sink) {}
  void Status(const std::string& text) override { sink_.Status(text); }
  void AddLine(const std::string&) override {}
  void FinishLine(const std::string&) override {}
  // "max" sets the scale and empties the gauge, "prg" reports a position on it, and any other
  // command fills the gauge. With a maximum of 200, a position of 50 shows 50 * 100 / 200 = 25
  // percent; fractions are dropped.
  void Gauge(const std::string& command, int64_t value) override {
    if (command == "max") {
      // A maximum of zero or less becomes 1, so the division below can never be by zero.
      max_ = value > 0 ? value : 1;
      sink_.Gauge(0);
    } else if (command == "prg") {
      sink_.Gauge(static_cast<int>(value * 100 / max_));
    } else {
      sink_.Gauge(100);
    }
  }
  void QueryProgress(bool) override {}
  void StatementProgress(int) override {}
  void ErrorListChanged(bool) override {}

 private:
  const TProgressSink& sink_;
  // Until a maximum is announced, positions are taken as percentages.
  int64_t max_ = 100;
};

}  // namespace

// Builds the closing layout whatever the job; the Tag is first consulted in FirstShow, so a
// control added here for closings must also be hidden there for the other jobs.
TfrmClosegl::TfrmClosegl() : TRunForm("frmClosegl", SCloseglCaption) {
  memMsg.SetColor(clInfoBk);
  memMsg.SetWordWrap(true);
  memMsg.SetLines(kClosingText);
  // The explanation is for reading only, so focus landing on it is passed on to the date.
  memMsg.OnEnter = [this](TUiComponent&) { datClosedate.SetFocus(); };
  NoteRow().Units(60).Lines(5);
  chkKeepdata.SetChecked(true);
  lblKeepdata.SetCaption("(If you want to view details of previous transactions)");
  lblValidated.SetCaption("(Required before closing can be carried out)");
  edtYes.SetOverwriteTyping(true);

  fields.Add("Close &Up To And Including Date:", datClosedate).Width(TFieldWidth::Date).LabelUnits(22).Checked([this] {
    return DateCheck();
  });
  fields.Add("", lblPeriod).Units(30).Width(TFieldWidth::Units).Follows(1);
  fields.Add("Remove Unused &GL Codes:", chkRemglcode).LabelUnits(22);
  fields.Add("Remove Unused &Debtor Codes:", chkRemarcode).LabelUnits(22);
  fields.Add("Remove Unused &Creditor Codes:", chkRemapcode).LabelUnits(22);
  fields.Add("Remove Unused S&tock Codes:", chkRemstkcode).LabelUnits(22);
  fields.Add("&Keep Closed Tran. Data:", chkKeepdata).LabelUnits(22);
  fields.Add("", lblKeepdata).Units(36).Width(TFieldWidth::Units).Follows(1);
  fields.Add("&Data Validated Without Errors", chkValidated).LabelUnits(22);
  fields.Add("", lblValidated).Units(36).Width(TFieldWidth::Units).Follows(1);
  SetConfirmCaption("Type &YES To Confirm Closing:", 22);
  cmdOK.SetEnabled(false);
  FinishLayout([this] {
    AddFieldCheck(datClosedate, [this] {
      // DateCheck comes first because it may fill in a blank date, and UpdateStart must judge the
      // date that results.
      std::string message = DateCheck();
      UpdateStart();
      return message;
    });
  });
  chkValidated.OnClick = [this](TUiComponent&) { UpdateStart(); };
}

// Closing is the default: a Tag other than the two named here runs a year-end closing. A new job
// sharing this dialog must therefore be excluded here as well.
bool TfrmClosegl::Closing() const { return Tag() != code::BringForwardStockLedger && Tag() != code::RemoveChequeWritingHistoryLog; }
bool TfrmClosegl::BringingForward() const { return Tag() == code::BringForwardStockLedger; }

// The cheque log starts from the program date; the other jobs propose the end of the company's
// closing period.
TDateTime TfrmClosegl::DefaultDate() const {
  return Tag() == code::RemoveChequeWritingHistoryLog ? ProgramDate : CompanyClosingPeriod().End;
}

void TfrmClosegl::FirstShow() {
  // The backup flag is reset when the dialog first shows, so a backup made before then does not
  // count. In developer mode it starts as done.
  SettingsBlock[slot::BackupDone] = Variant(DeveloperMode);
  // Hides a control along with its row's label; a control without a row or label is simply hidden
  // itself.
  auto hideRow = [this](TControl& c) {
    c.SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(c); row != nullptr && row->Label != nullptr) row->Label->SetVisible(false);
  };
  if (BringingForward()) {
    SetCaption(SBringForwardCaption);
    memMsg.SetText(kBringForwardText);
    for (TControl* c : std::initializer_list<TControl*>{&chkKeepdata, &lblKeepdata, &chkValidated, &lblValidated}) hideRow(*c);
    chkRemglcode.SetCaption("Remove &Unused Stock Codes:");
  } else if (!Closing()) {
    SetCaption(SRemoveChequeLogCaption);
    memMsg.SetText(kChequeLogText);
    if (const TFieldRow* row = fields.RowOf(datClosedate); row != nullptr && row->Label != nullptr)
      row->Label->SetCaption("&Remove Data Until This Date:");
    for (TControl* c : std::initializer_list<TControl*>{&lblPeriod, &chkRemglcode, &chkRemarcode, &chkRemapcode,
                                                        &chkRemstkcode, &chkKeepdata, &lblKeepdata, &chkValidated,
                                                        &lblValidated}) {
      hideRow(*c);
    }
  }
  if (!Closing()) {
    if (const TFieldRow* row = fields.RowOf(edtYes); row != nullptr && row->Label != nullptr)
      row->Label->SetCaption("Type &YES To Confirm:");
  }
  const TClosingPeriod period = CompanyClosingPeriod();
  lblPeriod.SetCaption("Current First Fiscal Period: <b>" +
                       FormatDateTime("mm/yyyy", period.First, DefaultFormatSettings()) + "</b>");
  datClosedate.SetDate(DefaultDate());
  // Filling in the default date is not an edit by the user, so the changed mark is cleared after
  // it.
  SetFieldsChanged(false);
  UpdateStart();
  datClosedate.SetFocus();
}

// A blank date is replaced with the default instead of being refused. The period rule holds for
// closings alone; the other two jobs accept whatever date is entered.
std::string TfrmClosegl::DateCheck() {
  if (datClosedate.IsBlank()) datClosedate.SetDate(DefaultDate());
  if (Closing() && !IsValidClosingDate(datClosedate.Date(), CompanyClosingPeriod())) return SClosingDateHint;
  return {};
}

// Must be called after a change to anything it reads. The confirmation has to be exactly YES in
// capitals, and the validation box counts only for a closing.
void TfrmClosegl::UpdateStart() {
  // A blank date passes here because DateCheck fills in the default before a run can start.
  const bool dateRight =
      !Closing() || datClosedate.IsBlank() || IsValidClosingDate(datClosedate.Date(), CompanyClosingPeriod());
  cmdOK.SetEnabled(edtYes.Text() == "YES" && dateRight && SettingsBlock[slot::BackupDone].AsBoolean() &&
                   (!Closing() || chkValidated.Checked()));
}

// The backup flag may have changed, so the OK button is judged again, and focus moves to the
// confirmation as the next thing to type.
void TfrmClosegl::AfterBackup() {
  UpdateStart();
  edtYes.SetFocus();
}

void TfrmClosegl::cmdOKClick() {
  if (!CheckAllFields()) return;
  // The field checks may just have filled in the date, so the button's state is worked out afresh
  // and then used as the final gate.
  UpdateStart();
  if (!cmdOK.Enabled()) return;
  if (!BringingForward()) {
    try {
      // Called for its exception, not its result: if the account cannot be determined, the user is
      // told and the dialog stays open before anything has been taken or changed.
      RetainedEarningsAccount();
    } catch (const std::exception& e) {
      ShowRefusal(RefusalOf(e, SProcessNotCarriedOut));
      datClosedate.SetFocus();
      return;
    }
  }
  // Closing and bringing forward rewrite the ledgers: a document another workstation saves
  // meanwhile would be lost or counted twice.
  if (Closing() || BringingForward()) {
    // If exclusive use is not obtained, nothing has been run yet and the dialog stays open for
    // another try. Removing cheque log entries does not ask for it.
    if (!TakeCompanyForExclusiveUse()) {
      datClosedate.SetFocus();
      return;
    }
  }
  const TDateTime date = datClosedate.Date();
  // FirstShow has set the caption to suit the job, so it also serves as the module name passed to
  // the job and to the refusal text.
  const std::string module = Caption();
  int32_t removed = 0;
  // An exception from the job is stored here instead of passing through Run, and is reported once
  // the run has ended.
  std::exception_ptr failure;
  Run("Preparing Files...", [&](const TProgressSink& sink) {
    TStatusLog log(sink);
    try {
      if (BringingForward()) {
        BringForwardStock(date, module, log);
      } else if (Closing()) {
        TClosingOptions o;
        o.Date = date;
        o.KeepData = chkKeepdata.Checked();
        o.RemoveGlCodes = chkRemglcode.Checked();
        o.RemoveDebtorCodes = chkRemarcode.Checked();
        o.RemoveCreditorCodes = chkRemapcode.Checked();
        o.RemoveStockCodes = chkRemstkcode.Checked();
        o.Module = module;
        CloseYear(o, log);
      } else {
        // The cheque log is the one job that returns a count, which the message after the run
        // needs.
        removed = RemoveChequeLog(date, module, log);
      }
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  });
  if (failure) {
    // A refusal's reason follows; the engine's text does not.
    const std::string why = RefusalText(failure, module);
    // With no refusal reason, the general message stands alone; otherwise the reason follows on a
    // new line.
    ShowWarning(std::string(SClosingNotCompleted) + (why.empty() ? "" : "\r\n" + why));
  } else {
    if (!Closing() && !BringingForward()) ShowInformation(ChequeLogMessage(removed));
    staMsg.SetPanelText(0, "Completed");
    // Set on success only, so after a failure this method leaves the dialog result as it was.
    SettingsBlock[slot::DialogResult] = Variant(1);
  }
  // Reached after success and failure alike: a failed run also closes the dialog, and another
  // attempt means opening it again.
  SetFieldsChanged(false);
  Close();
}

void RegisterCloseglScreen() { RegisterForm<TfrmClosegl>("TfrmClosegl"); }

}  // namespace tb::maintenance
