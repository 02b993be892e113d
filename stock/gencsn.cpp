/*
 * Drives the dialog that turns consignment sales into invoices. The constructor lays out the
 * criteria and ties each date to a check, and FirstShow fills in the defaults. A confirmed click
 * copies the fields into criteria_ and starts Generate on the worker, which leaves the number of
 * invoices in count_. Generated then reads count_ and either closes the form or keeps it open with
 * a warning.
 */
#include "stock/gencsn.h"

#include <exception>

#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/preparedsql.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "app/helpers/datehelp.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb::stock {

TfrmGencsn::TfrmGencsn() : TRunForm("frmGencsn", SGencsnCaption, TRunBackup::None) {
  // A job form: its criteria are never saved, so closing it asks nothing.
  ModeFromTag({.Add = -1, .Change = -1, .Display = -1});
  memMsg.SetText(
      "This module generates an invoice for every consignment sale within the criteria below which has not been "
      "invoiced yet, and locks the consignment sale.");
  // Passes the focus on, so the read-only style notice is not a stop on the way to the criteria.
  memMsg.OnEnter = [this](TUiComponent&) { edtArpcode1.SetFocus(); };
  for (TEdit* e : {&edtArpcode1, &edtArpcode2}) e->SetCharCase(TEditCharCase::UpperCase);
  cboInvbatch.SetStyle(TComboStyle::DropDownList);

  NoteRow().Lines(3);
  fields.Add("&Starting Date:", datDate1).LabelUnits(24).Width(TFieldWidth::Date).Checked([this] {
    return CheckDate(true);
  });
  fields.Add("&Ending Date:", datDate2).LabelUnits(24).Width(TFieldWidth::Date).Checked([this] {
    return CheckDate(false);
  });
  fields.Add("Starting &Debtor Code:", edtArpcode1).LabelUnits(24).Width(TFieldWidth::Code);
  fields.Add("Ending De&btor Code:", edtArpcode2).LabelUnits(24).Width(TFieldWidth::Code);
  fields.Add("Ba&tch ID:", cboInvbatch).LabelUnits(24).Units(30).Width(TFieldWidth::Units);
  fields.Add("&Invoice Date:", datInvdate).LabelUnits(24).Width(TFieldWidth::Date).Checked([this] {
    return CheckInvoiceDate();
  });
  SetConfirmCaption("Type &YES To Confirm:", 24);
  // Stays off until UpdateStart, called from FirstShow and from the date checks, decides
  // otherwise.
  cmdOK.SetEnabled(false);
  FinishLayout([this] { AddFields(fields); });

  for (TEdit* e : {&edtArpcode1, &edtArpcode2}) {
    // The pointer e is captured by copy, so each handler keeps its own field after the loop has
    // ended.
    e->OnKeyDown = [this, e](TUiComponent&, uint16_t& key, TShiftState) {
      if (key != VK_F2) return;
      // The key is passed by reference; zero marks F2 as used up.
      key = 0;
      PickDebtor(*e);
    };
  }
  // The allowed dates come from the batch, so another batch means judging the same invoice date
  // again.
  cboInvbatch.OnChange = [this](TUiComponent&) { CheckInvoiceDate(); };
}

TfrmGencsn::~TfrmGencsn() = default;

void TfrmGencsn::FirstShow() {
  datDate1.SetDate(FirstOfMonth(ProgramDate));
  datDate2.SetDate(ProgramDate);
  datInvdate.SetDate(ProgramDate);
  std::vector<std::string> ids;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, batchid, description from batch where module='DI' order by batchid");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    // batches_ and ids grow in the same pass, so list row i belongs to batches_[i]. Sorting or
    // filtering only one of them would send invoices to the wrong batch.
    batches_.push_back(q->FieldByName("record")->AsInteger());
    ids.push_back(Trim(q->FieldByName("batchid")->AsString()));
  }
  cboInvbatch.SetItems(ids);
  if (!ids.empty()) cboInvbatch.SetItemIndex(0);
  // Has to follow SetItemIndex, because the check reads the selected batch.
  CheckInvoiceDate();
  UpdateStart();
  SetFieldsChanged(false);
  edtArpcode1.SetFocus();
}

int32_t TfrmGencsn::InvoiceBatchRecord() const {
  const int i = cboInvbatch.ItemIndex();
  // Without a selection the index is negative, and the result is 0 instead of a read outside the
  // vector.
  return i >= 0 && i < static_cast<int>(batches_.size()) ? batches_[static_cast<size_t>(i)] : 0;
}

// Compares the same two dates whichever field is checked; the flag only picks the field to mark
// and the wording. Equal dates pass. With a start on the 10th and an end on the 2nd, checking the
// start marks the start.
std::string TfrmGencsn::CheckDate(bool starting) {
  TDateEdit& field = starting ? datDate1 : datDate2;
  if (field.IsBlank()) field.SetDate(ProgramDate);
  std::string message;
  if (datDate2.Date() < datDate1.Date()) {
    message = starting ? "Starting date must be earlier than or equal to the ending date"
                       : "Ending date must be later than or equal to the starting date";
  }
  MarkField(field, message);
  UpdateStart();
  return message;
}

std::string TfrmGencsn::CheckInvoiceDate() {
  if (datInvdate.IsBlank()) datInvdate.SetDate(ProgramDate);
  const std::string message = CheckGencsnInvoiceDate(InvoiceBatchRecord(), datInvdate.Date());
  MarkField(datInvdate, message);
  UpdateStart();
  return message;
}

void TfrmGencsn::PickDebtor(TEdit& field) {
  // Without a choice the typed code stays as it was.
  if (const auto chosen = PickCode(lookup::Debtors, Trim(field.Text()))) field.SetText(*chosen);
}

void TfrmGencsn::cmdOKClick() {
  if (!Confirmed()) return;
  // The controls are read here, on the user-interface thread, so that Generate needs only the
  // copy.
  criteria_.Date1 = datDate1.Date();
  criteria_.Date2 = datDate2.Date();
  criteria_.Debtor1 = Trim(edtArpcode1.Text());
  criteria_.Debtor2 = Trim(edtArpcode2.Text());
  criteria_.InvoiceDate = datInvdate.Date();
  criteria_.Batch = InvoiceBatchRecord();
  count_ = -1;
  RunOnWorker(
      "Preparing Files...", [this](const TProgressSink& p) { Generate(p); },
      [this](std::exception_ptr error) { Generated(error); });
}

// On the worker.
void TfrmGencsn::Generate(const TProgressSink& progress) {
  TGencsnRun run;
  run.Progress = [&progress](int32_t n, int32_t total) {
    // n is the sale about to be written, so the gauge runs slightly ahead: the third of four shows
    // 75 before it is done. The test on total avoids a division by zero.
    progress.Gauge(total > 0 ? n * 100 / total : 0);
    progress.Status("Generating Invoice " + std::to_string(n) + " Of " + std::to_string(total));
  };
  run.AfterInvoice = AfterInvoice;
  // The destructor releases the prepared statements on the worker both after a normal return and
  // when the run throws.
  struct TRelease {
    ~TRelease() { ReleasePreparedSql(); }
  } release;
  count_ = GenerateConsignmentInvoices(criteria_, run);
}

void TfrmGencsn::Generated(std::exception_ptr error) {
  std::string warning;
  if (error) {
    count_ = -1;
    warning = RefusalOf(error, SInvoicesNotGenerated).what();
  } else if (count_ == 0) {
    warning = SNoMatchingCsnSales;
  }
  staMsg.SetPanelText(0, "Ready");
  if (warning.empty()) {
    staMsg.SetGauge(100, 100);
    ShowInformation(InvoicesGeneratedMessage(count_));
    // Set only after a success, since an empty selection or a failed run leaves no new invoices.
    SettingsBlock[slot::DataChanged] = Variant(true);
    Close();
    return;
  }
  staMsg.SetGauge(0, 100);
  ShowWarning(warning);
  edtArpcode1.SetFocus();
}

void RegisterGencsnScreen() {
  RegisterScreen("TfrmGencsn", [](int32_t tag) {
    auto form = TForm::Create<TfrmGencsn>();
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
  });
}

}  // namespace tb::stock
