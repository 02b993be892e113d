/*
 * Drives two jobs on creditors' consignment sales from one dialog class, with assign_ choosing the
 * captions, the fields and the job. cmdOKClick takes the date and clears the results, then hands
 * Execute to the worker. Execute shows no message itself: it leaves its outcome in message_,
 * error_ and lines_, and Executed presents that outcome and closes the form. These members carry
 * no lock; they rely on being reset before the worker starts and read after it has ended.
 */
#include "stock/getcsncsale.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/frontend.h"

namespace tb::stock {

TfrmGetcsncsale::TfrmGetcsncsale(bool assign)
    : TRunForm(assign ? "frmAssigncsnc" : "frmGetcsncsale", assign ? SAssigncsncCaption : SGetcsncsaleCaption,
               TRunBackup::None),
      assign_(assign) {
  // A job form: nothing of it is saved, so closing it asks nothing.
  ModeFromTag({.Add = -1, .Change = -1, .Display = -1});
  memMsg.SetText(assign ? "This module assigns numbers to the creditors' consignment sales extracted, adds their "
                          "quantities to the consignment receipts and marks their invoices as processed."
                        : "This module extracts the stock sold on invoices from consignments received into "
                          "creditors' consignment sales, one per creditor, replacing earlier unassigned ones.");
  grpCriteria.SetCaption(assign ? "Criteria (Change These In Preferences)" : "Criteria");
  NoteRow().Lines(3);
  if (assign) {
    datDate.SetVisible(false);
    for (TEdit* e : {&edtNextcsncsaleno, &edtCsncsaleprefix, &edtCsncsalesuffix, &edtCsncsalelpad}) {
      e->SetReadOnly(true);
      e->SetTabStop(false);
    }
    fields.Add("Next Number:", edtNextcsncsaleno).LabelUnits(24).Width(TFieldWidth::Code);
    fields.Add("Prefix:", edtCsncsaleprefix).LabelUnits(24).Width(TFieldWidth::Code);
    fields.Add("Suffix:", edtCsncsalesuffix).LabelUnits(24).Width(TFieldWidth::Code);
    fields.Add("Left Padding:", edtCsncsalelpad).LabelUnits(24).Width(TFieldWidth::Short);
    SetConfirmCaption("Type &YES To Confirm:", 24);
  } else {
    for (TEdit* e : {&edtNextcsncsaleno, &edtCsncsaleprefix, &edtCsncsalesuffix, &edtCsncsalelpad}) {
      e->SetVisible(false);
    }
    datDate.SetTabStop(false);
    fields.Add("&Doc. Date:", datDate).LabelUnits(24).Width(TFieldWidth::Date);
    SetConfirm(TRunConfirm::None);
  }
  // The numbering starts with OK disabled until its confirmation is typed; the extraction asks for
  // none and can run at once.
  cmdOK.SetEnabled(!assign);
  FinishLayout([this] { AddFields(fields); });
  datDate.OnExit = [this](TUiComponent&) {
    if (datDate.IsBlank()) datDate.SetDate(ProgramDate);
  };
}

TfrmGetcsncsale::~TfrmGetcsncsale() = default;

void TfrmGetcsncsale::FirstShow() {
  if (assign_) {
    auto q = NewQuery();
    SetQuerySql(*q, "select nextcsncsaleno, csncsaleprefix, csncsalesuffix, csncsalelpad from prefer");
    q->Open();
    if (!q->Eof()) {
      edtNextcsncsaleno.SetText(q->FieldByName("nextcsncsaleno")->AsString());
      edtCsncsaleprefix.SetText(q->FieldByName("csncsaleprefix")->AsString());
      edtCsncsalesuffix.SetText(q->FieldByName("csncsalesuffix")->AsString());
      edtCsncsalelpad.SetText(q->FieldByName("csncsalelpad")->AsString());
    }
    edtYes.SetFocus();
  } else {
    datDate.SetDate(ProgramDate);
    cmdCancel.SetFocus();
  }
  // Filling the fields above is not a change by the user.
  SetFieldsChanged(false);
}

void TfrmGetcsncsale::cmdOKClick() {
  if (!Confirmed()) return;
  // Covers a click that comes while the date is still blank. The numbering form passes here too
  // with its hidden date, which its job does not use.
  if (datDate.IsBlank()) datDate.SetDate(ProgramDate);
  date_ = datDate.Date();
  message_.clear();
  error_ = false;
  lines_.clear();
  RunOnWorker(
      "Preparing...", [this](const TProgressSink& p) { Execute(p); },
      [this](std::exception_ptr error) { Executed(error); });
}

// On the worker.
void TfrmGetcsncsale::Execute(const TProgressSink& progress) {
  TCsncRun run;
  run.Status = progress.Status;
  // Whole percent, rounded down: 3 of 8 shows 37. A total of 0 shows 0 instead of dividing by it.
  run.Progress = [&progress](int32_t done, int32_t total) { progress.Gauge(total > 0 ? done * 100 / total : 0); };
  // The destructor releases the prepared statements on the worker's own thread, whether the job
  // returns, is refused or throws.
  struct TRelease {
    ~TRelease() { ReleasePreparedSql(); }
  } release;
  if (assign_) {
    message_ = RecordsAssignedMessage(AssignCreditorSaleNumbers(run));
    return;
  }
  const TCsncExtraction x = ExtractCreditorConsignmentSales(date_, run);
  // A refusal is a normal result with its own text for the user, unlike an exception, which
  // Executed replaces with a fixed message.
  if (!x.Refusal.empty()) {
    message_ = x.Refusal;
    error_ = true;
    return;
  }
  message_ = RecordsAddedMessage(x.Added);
  // Shortages do not make the run an error: they are appended to the success message and kept in
  // lines_ for the memo.
  for (const TCsncShortage& s : x.Shortages) {
    lines_.push_back(ShortageText(s));
    message_ += "\r\n" + lines_.back();
  }
}

void TfrmGetcsncsale::Executed(std::exception_ptr error) {
  if (error) {
    message_ = assign_ ? SAssignFailed : SExtractionFailed;
    error_ = true;
  }
  staMsg.SetPanelText(0, "Completed");
  if (!lines_.empty()) memMsg.SetLines(lines_);
  if (error_) {
    ShowError(message_);
  } else {
    ShowInformation(message_);
    // Set after success alone; a refused or failed run does not report changed data.
    SettingsBlock[slot::DataChanged] = Variant(true);
  }
  Close();
}

void RegisterCreditorConsignmentSaleScreens() {
  for (const bool assign : {false, true}) {
    // assign is captured by value because the screen is opened long after this loop has ended.
    RegisterScreen(assign ? "TfrmAssigncsnc" : "TfrmGetcsncsale", [assign](int32_t tag) {
      auto form = TForm::Create<TfrmGetcsncsale>(assign);
      if (tag != 0) form->SetTag(tag);
      form->ShowModal();
    });
  }
}

}  // namespace tb::stock
