#include "claims/expost.h"

#include "app/checks/batchctx.h"
#include "app/checks/docchange.h"
#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "claims/expostrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::claims {

namespace {

inline constexpr const char* SPostCaption = "Post Expense Claims";
inline constexpr const char* SClearCaption = "Clear Posted Expense Claims";
inline constexpr const char* SPostBatchNote =
    "This module posts unposted expense claims which have been verified and approved to the specified GL batch "
    "specified below. It is recommended that a backup be carried out to prevent data loss should the posting "
    "process be interrupted before it is completed fully.";
inline constexpr const char* SPostNote =
    "This module posts unposted expense claims which have been verified and approved to the GL transaction "
    "table. It is recommended that a backup be carried out to prevent data loss should the posting process be "
    "interrupted before it is completed fully.";
inline constexpr const char* SClearNote =
    "This module clears posted expense claims up to and including the cut-off date below. Only expense claims "
    "that are not locked will be processed. It is recommended that a backup be carried out to prevent data loss "
    "should the clearing process be interrupted before it is completed fully.";

}  // namespace

TfrmExpost::TfrmExpost() : TEntryForm("frmExpost") {
  SetCaption(SPostCaption);
  SetKeyPreview(true);
  memMsg.SetReadOnly(true);
  memMsg.SetTabStop(false);
  grpCriteria.SetCaption("Criteria");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  cboBatch.SetCharCase(TEditCharCase::UpperCase);
  staBatchdesc.SetReadOnly(true);
  staBatchdesc.SetTabStop(false);
  chkPrnchq.SetCaption("Enable Ch&q. Printing:");
  lblPrnchq.SetCaption("(For Those Expense Claims Which Will Be Paid Via Bank)");
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);

  fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(4);
  fields.Add("Select &GL Batch:", cboBatch).Width(TFieldWidth::Code).Checked([this] {
    return !clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean() && Trim(cboBatch.Text()).empty()
               ? std::string(SBatchMustBeSelected)
               : std::string();
  });
  fields.Add("", staBatchdesc).Units(24).Width(TFieldWidth::Units).Follows(1);
  fields.Add("&Transaction Date:", datTrandate).Width(TFieldWidth::Date).Checked([this] { return CheckDate(); });
  fields.Add("", chkPrnchq).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblPrnchq).Follows().Units(34).CaptionAt(TCaptionPlace::None);
  fields.Add("Type &YES To Confirm:", edtYes).LabelUnits(14).Width(TFieldWidth::Short);
  fields.Arrange();

  cmdBackup.SetCaption("&Backup");
  LayoutRunDialog(*this, fields.Grid(), {&memMsg, &grpCriteria, &pnlConfirm}, {&cmdBackup, &cmdOK, &cmdCancel}, cmdOK,
                  cmdCancel, staMsg);
  AddFields(fields);
  edtYes.OnChange = [this](TUiComponent&) { UpdateStart(); };
  cboBatch.OnChange = [this](TUiComponent&) { BatchChanged(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  cmdBackup.OnClick = [this](TUiComponent&) {
    if (CheckModuleAccess(code::BackupDataFiles, false, "")) RunScreen("TfrmBackup", code::BackupDataFiles);
    if (!clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean()) {
      const std::string id = Trim(cboBatch.Text());
      LoadBatches();
      cboBatch.SetText(id);
      BatchChanged();
    }
    if (cboBatch.Visible() && cboBatch.CanFocus())
      cboBatch.SetFocus();
    else if (datTrandate.CanFocus())
      datTrandate.SetFocus();
  };
}

void TfrmExpost::LoadBatches() {
  batches_.clear();
  auto q = NewQuery();
  SetQuerySql(*q,
              "select record, batchid, description from batch where module=:cModule and left(batchid,2)<>'!!' "
              "and not hide order by batchid",
              {{"cModule", Variant("GT")}});
  q->Open();
  std::vector<std::string> ids;
  for (; !q->Eof(); q->Next()) {
    const std::string id = TrimRight(q->FieldByName("batchid")->AsString());
    batches_.push_back(
        {id, {q->FieldByName("record")->AsInteger(), TrimRight(q->FieldByName("description")->AsString())}});
    ids.push_back(id);
  }
  cboBatch.SetItems(ids);
}

void TfrmExpost::FirstShow() {
  clearing_ = Tag() == code::ClearExpenseClaims;
  SetCaption(clearing_ ? SClearCaption : SPostCaption);
  const bool batches = !clearing_ && SettingsBlock[slot::BatchesOn].AsBoolean();
  memMsg.SetText(clearing_ ? SClearNote : batches ? SPostBatchNote : SPostNote);
  if (batches) {
    LoadBatches();
    if (!batches_.empty()) cboBatch.SetItemIndex(0);
    BatchChanged();
  } else {
    for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &staBatchdesc}) c->SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(cboBatch); row != nullptr && row->Label != nullptr)
      row->Label->SetVisible(false);
  }
  if (clearing_) {
    chkPrnchq.SetVisible(false);
    lblPrnchq.SetVisible(false);
    if (const TFieldRow* row = fields.RowOf(datTrandate); row != nullptr && row->Label != nullptr)
      row->Label->SetCaption("Cu&t-Off Date:");
  }
  datTrandate.SetDate(ProgramDate);
  SetFieldsChanged(false);
  CheckAllFields();
  UpdateStart();
  if (batches && cboBatch.CanFocus())
    cboBatch.SetFocus();
  else if (datTrandate.CanFocus())
    datTrandate.SetFocus();
}

std::string TfrmExpost::CheckDate() {
  if (datTrandate.IsBlank()) datTrandate.SetDate(ProgramDate);
  std::string message;
  if (!clearing_ && SettingsBlock[slot::GstLockOn].AsBoolean()) {
    const TDateTime lock = SettingsBlock[slot::GstLockDate].AsDateTime();
    if (!(datTrandate.Date() > lock)) message = GstLockedDateMessage(lock);
  }
  // Start follows the mark at once.
  MarkField(datTrandate, message);
  UpdateStart();
  return message;
}

void TfrmExpost::BatchChanged() {
  batchRecord_ = 0;
  staBatchdesc.SetText("");
  for (const auto& [id, rec] : batches_) {
    if (id == Trim(cboBatch.Text())) {
      batchRecord_ = rec.first;
      staBatchdesc.SetText(rec.second);
    }
  }
}

void TfrmExpost::UpdateStart() { cmdOK.SetEnabled(InvalidFieldCount() == 0 && edtYes.Text() == "YES"); }

void TfrmExpost::cmdOKClick() {
  if (!CheckAllFields() || edtYes.Text() != "YES") return;
  staMsg.SetPanelText(0, "Preparing Files...");
  for (TButton* b : {&cmdOK, &cmdCancel, &cmdBackup}) b->SetEnabled(false);
  if (clearing_)
    Clear();
  else
    Post();
  staMsg.SetGauge(0, 100);
  staMsg.SetPanelText(0, "Ready");
  edtYes.SetText("");
  for (TButton* b : {&cmdCancel, &cmdBackup}) b->SetEnabled(true);
  SetFieldsChanged(false);
  Close();
}

void TfrmExpost::Post() {
  TClaimPostOptions options;
  options.Date = datTrandate.Date();
  options.Batch = SettingsBlock[slot::BatchesOn].AsBoolean() ? batchRecord_ : 0;
  options.PrintCheques = chkPrnchq.Checked();
  options.User = CurrentUserRecord;
  options.Module = Caption();
  int pass = 0;
  options.Progress = [this, &pass](int done, int all) {
    if (done == 1) {
      ++pass;
      staMsg.SetPanelText(0, pass == 1 ? "Verifying Integrity Of Expense Claims..." : "Posting Expense Claims...");
    }
    staMsg.SetGauge(done, all);
    ProcessMessages();
  };
  TClaimPostOutcome out;
  std::string failure;
  RunBusy([&] {
    try {
      out = PostExpenseClaims(options);
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (out.Posted > 0) SettingsBlock[slot::DataChanged] = Variant(true);
  staMsg.SetPanelText(0, out.Posted > 0 && failure.empty() ? "Completed" : "Error");
  if (!failure.empty())
    ShowWarning(failure);
  else if (out.Refused)
    ShowWarning(out.Message);
  else
    ShowInformation(out.Message);
}

void TfrmExpost::Clear() {
  staMsg.SetPanelText(0, "Clearing...");
  int cleared = -1;
  std::string failure;
  RunBusy([&] {
    try {
      cleared = ClearExpenseClaims(datTrandate.Date(), Caption());
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!failure.empty()) {
    staMsg.SetPanelText(0, "Error");
    ShowWarning(failure);
    return;
  }
  if (cleared > 0) SettingsBlock[slot::DataChanged] = Variant(true);
  staMsg.SetPanelText(0, "Completed");
  ShowInformation(ClaimsClearedText(cleared));
}

}  // namespace tb::claims
