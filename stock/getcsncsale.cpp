#include "stock/getcsncsale.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/forms/screens.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/frontend.h"

namespace tb::stock {

TfrmGetcsncsale::TfrmGetcsncsale(bool assign)
    : TEntryForm(assign ? "frmAssigncsnc" : "frmGetcsncsale"), assign_(assign) {
  SetCaption(assign ? SAssigncsncCaption : SGetcsncsaleCaption);
  SetKeyPreview(true);
  // A job form: nothing of it is saved, so closing it asks nothing.
  ModeFromTag({.Add = -1, .Change = -1, .Display = -1});
  memMsg.SetReadOnly(true);
  memMsg.SetTabStop(false);
  memMsg.SetText(assign ? "This module assigns numbers to the creditors' consignment sales extracted, adds their "
                          "quantities to the consignment receipts and marks their invoices as processed."
                        : "This module extracts the stock sold on invoices from consignments received into "
                          "creditors' consignment sales, one per creditor, replacing earlier unassigned ones.");
  grpCriteria.SetCaption(assign ? "Criteria (Change These In Preferences)" : "Criteria");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);
  fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(3);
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
    fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(24).Width(TFieldWidth::Short);
  } else {
    for (TEdit* e : {&edtNextcsncsaleno, &edtCsncsaleprefix, &edtCsncsalesuffix, &edtCsncsalelpad, &edtYes}) {
      e->SetVisible(false);
    }
    datDate.SetTabStop(false);
    fields.Add("&Doc. Date:", datDate).LabelUnits(24).Width(TFieldWidth::Date);
  }
  fields.Arrange();
  cmdOK.SetCaption("&Start");
  cmdOK.SetEnabled(!assign);
  cmdCancel.SetCaption("Cancel");
  LayoutRunDialog(*this, fields.Grid(), {&memMsg, &grpCriteria, &pnlConfirm}, {&cmdOK, &cmdCancel}, cmdOK, cmdCancel,
                  staBar);
  AddFields(fields);
  edtYes.OnChange = [this](TUiComponent&) { UpdateStart(); };
  datDate.OnExit = [this](TUiComponent&) {
    if (datDate.IsBlank()) datDate.SetDate(ProgramDate);
  };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  trdSub.OnStart = [this](TUiComponent&) { trdSubStart(); };
  trdSub.OnExecute = [this](TUiComponent&) { trdSubExecute(); };
  trdSub.OnFinish = [this](TUiComponent&) { trdSubTerminate(); };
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
  SetFieldsChanged(false);
}

void TfrmGetcsncsale::UpdateStart() {
  cmdOK.SetEnabled(!trdSub.Running() && (!assign_ || edtYes.Text() == "YES"));
}

void TfrmGetcsncsale::cmdOKClick() {
  if (trdSub.Running() || (assign_ && edtYes.Text() != "YES")) return;
  if (datDate.IsBlank()) datDate.SetDate(ProgramDate);
  date_ = datDate.Date();
  trdSub.Start();
}

void TfrmGetcsncsale::trdSubStart() {
  busy_ = std::make_unique<TBusyScope>(nullptr);
  grpCriteria.SetEnabled(false);
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  staBar.SetPanelText(0, "Preparing...");
  message_.clear();
  error_ = false;
  lines_.clear();
}

void TfrmGetcsncsale::trdSubExecute() {
  TCsncRun run;
  run.Status = [this](const std::string& s) { trdSub.Synchronize([&] { staBar.SetPanelText(0, s); }); };
  run.Progress = [this](int32_t done, int32_t total) {
    trdSub.Synchronize([&] { staBar.SetGauge(done, total > 0 ? total : 1); });
  };
  struct TRelease {
    ~TRelease() { ReleasePreparedSql(); }
  } release;
  if (assign_) {
    message_ = RecordsAssignedMessage(AssignCreditorSaleNumbers(run));
    return;
  }
  const TCsncExtraction x = ExtractCreditorConsignmentSales(date_, run);
  if (!x.Refusal.empty()) {
    message_ = x.Refusal;
    error_ = true;
    return;
  }
  message_ = RecordsAddedMessage(x.Added);
  for (const TCsncShortage& s : x.Shortages) {
    lines_.push_back(ShortageText(s));
    message_ += "\r\n" + lines_.back();
  }
}

void TfrmGetcsncsale::trdSubTerminate() {
  busy_.reset();
  if (trdSub.Error()) {
    message_ = assign_ ? SAssignFailed : SExtractionFailed;
    error_ = true;
  }
  staBar.SetPanelText(0, "Completed");
  if (!lines_.empty()) memMsg.SetLines(lines_);
  if (error_) {
    ShowError(message_);
  } else {
    ShowInformation(message_);
    SettingsBlock[slot::DataChanged] = Variant(true);
  }
  staBar.SetGauge(0, 100);
  staBar.SetPanelText(0, "Ready");
  grpCriteria.SetEnabled(true);
  cmdCancel.SetEnabled(true);
  edtYes.SetText("");
  Close();
}

void RegisterCreditorConsignmentSaleScreens() {
  for (const bool assign : {false, true}) {
    RegisterScreen(assign ? "TfrmAssigncsnc" : "TfrmGetcsncsale", [assign](int32_t tag) {
      auto form = TForm::Create<TfrmGetcsncsale>(assign);
      if (tag != 0) form->SetTag(tag);
      form->ShowModal();
    });
  }
}

}  // namespace tb::stock
