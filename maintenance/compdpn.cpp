#include "maintenance/compdpn.h"

#include "app/checks/batchctx.h"
#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/forms/screens.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/entrydate.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "maintenance/compdpnrules.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/labels.h"

namespace tb::maintenance {

TfrmCompdepn::TfrmCompdepn() : TEntryForm("frmCompdepn") {
  SetCaption(SCompdepnCaption);
  SetKeyPreview(true);
  memMsg.SetReadOnly(true);
  memMsg.SetTabStop(false);
  memMsg.SetText(SCompdepnNote);
  grpCriteria.SetCaption("Criteria");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  chkRecompute.SetCaption("&Reset And Recompute:");
  cboBatch.SetCharCase(TEditCharCase::UpperCase);
  staBatchdesc.SetReadOnly(true);
  staBatchdesc.SetTabStop(false);
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);

  fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(4);
  fields.Add("Start &Date:", datStart).Width(TFieldWidth::Date).Checked([this] { return DateCheck(false); });
  fields.Add("&End Date:", datEnd).Width(TFieldWidth::Date).Checked([this] { return DateCheck(true); });
  fields.Add("&Reset And Recompute:", chkRecompute);
  fields.Add("Select &GL Batch:", cboBatch).Width(TFieldWidth::Code).Checked([this] {
    return SettingsBlock[slot::BatchesOn].AsBoolean() && Trim(cboBatch.Text()).empty()
               ? std::string(SBatchMustBeSelected)
               : std::string();
  });
  fields.Add("", staBatchdesc).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(14).Width(TFieldWidth::Short);
  fields.Arrange();

  cmdBackup.SetCaption("&Backup");
  LayoutRunDialog(*this, fields.Grid(), {&memMsg, &grpCriteria, &pnlConfirm}, {&cmdBackup, &cmdOK, &cmdCancel}, cmdOK,
                  cmdCancel, staMsg);
  AddFieldCheck(datStart, [this] { return DateCheck(false); });
  for (TControl* c : std::initializer_list<TControl*>{&datStart, &datEnd, &cboBatch}) WatchField(*c);
  edtYes.OnChange = [this](TUiComponent&) { UpdateStart(); };
  cboBatch.OnChange = [this](TUiComponent&) { BatchChanged(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  cmdBackup.OnClick = [this](TUiComponent&) {
    if (CheckModuleAccess(code::BackupDataFiles, false, "")) RunScreen("TfrmBackup", code::BackupDataFiles);
    edtYes.SetFocus();
  };
}

void TfrmCompdepn::FirstShow() {
  SetCaption(SCompdepnCaption);
  const bool batchesOn = SettingsBlock[slot::BatchesOn].AsBoolean();
  if (batchesOn) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "select record, batchid, description from batch where module=:cModule and left(batchid,2)<>'!!' "
                "and not hide order by batchid",
                {{"cModule", Variant("GT")}});
    q->Open();
    std::vector<std::string> ids;
    for (; !q->Eof(); q->Next()) {
      const std::string id = TrimRight(q->FieldByName("batchid")->AsString());
      batches_.push_back({id, {q->FieldByName("record")->AsInteger(), TrimRight(q->FieldByName("description")->AsString())}});
      ids.push_back(id);
    }
    cboBatch.SetItems(ids);
    if (!ids.empty()) cboBatch.SetItemIndex(0);
    BatchChanged();
  } else {
    for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &staBatchdesc}) c->SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(cboBatch); row != nullptr && row->Label != nullptr)
      row->Label->SetVisible(false);
  }
  datStart.SetDate(FirstOfMonth(ProgramDate));
  datEnd.SetDate(EndOfMonth(ProgramDate));
  SetFieldsChanged(false);
  CheckAllFields();
  UpdateStart();
  datStart.SetFocus();
}

std::string TfrmCompdepn::DateCheck(bool endDate) {
  const TDateTime previous = FirstOfMonth(FirstOfMonth(ProgramDate) - 1);
  if (datStart.IsBlank()) datStart.SetDate(previous);
  if (datEnd.IsBlank()) datEnd.SetDate(EndOfMonth(previous));
  if (datStart.Date() > datEnd.Date()) return endDate ? SEndBeforeStart : SStartAfterEnd;
  const TDateTime d = endDate ? datEnd.Date() : datStart.Date();
  if (const TDateCheck c = ValidateEntryDate(d); !c.Ok) return c.Message;
  if (SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    if (!(d > lock)) return GstLockedDateMessage(lock);
  }
  // Leaving one date clears the mark of the other (both are judged again together).
  MarkField(endDate ? static_cast<TControl&>(datStart) : static_cast<TControl&>(datEnd), "");
  return {};
}

void TfrmCompdepn::BatchChanged() {
  batchRecord_ = 0;
  staBatchdesc.SetText("");
  for (const auto& [id, rec] : batches_) {
    if (id == Trim(cboBatch.Text())) {
      batchRecord_ = rec.first;
      staBatchdesc.SetText(rec.second);
    }
  }
}

void TfrmCompdepn::UpdateStart() { cmdOK.SetEnabled(InvalidFieldCount() == 0 && edtYes.Text() == "YES"); }

void TfrmCompdepn::cmdOKClick() {
  if (!CheckAllFields() || edtYes.Text() != "YES") return;
  const TDepnRun run{.Start = datStart.Date(),
                     .End = datEnd.Date(),
                     .Reset = chkRecompute.Checked(),
                     .BatchId = SettingsBlock[slot::BatchesOn].AsBoolean() ? Trim(cboBatch.Text()) : std::string()};
  if (!run.Reset) {
    staMsg.SetPanelText(0, "Checking...");
    if (DepreciationComputedOn(run.End) && !ConfirmNo(RecomputeQuestion(run.End))) {
      edtYes.SetText("");
      staMsg.SetPanelText(0, "Ready");
      datStart.SetFocus();
      return;
    }
  }
  TDepnProgress progress;
  progress.Status = [this](const std::string& text) {
    staMsg.SetPanelText(0, text);
    ProcessMessages();
  };
  progress.Gauge = [this](int64_t position, int64_t max) { staMsg.SetGauge(position, max); };
  int32_t processed = -1;
  std::string refused;
  for (TButton* b : {&cmdOK, &cmdCancel, &cmdBackup}) b->SetEnabled(false);
  const bool ran = RunBusy([&] {
    try {
      processed = RunDepreciation(run, progress);
    } catch (const EDepreciationRefused& e) {
      refused = e.what();
    } catch (const std::exception& e) {
      refused = e.what();
    }
  });
  chkRecompute.SetChecked(false);
  for (TButton* b : {&cmdCancel, &cmdBackup}) b->SetEnabled(true);
  edtYes.SetText("");
  staMsg.SetPanelText(0, "Ready");
  staMsg.SetGauge(0, 100);
  if (!ran) return;
  if (!refused.empty()) {
    ShowWarning(refused);
  } else {
    ShowInformation(CompletedMessage(processed));
  }
  SetFieldsChanged(false);
  Close();
}

void RegisterCompdepnScreen() { RegisterForm<TfrmCompdepn>("TfrmCompdepn"); }

}  // namespace tb::maintenance
