// TfrmGencsn, "Generate Invoices From Consignment Sales": the criteria of the invoice generation
// (sale dates, debtor codes, the DI batch and the invoice date) and its run on the worker trdSub
// (gencsnrules.h). Start is enabled only while every field is valid and "YES" is typed; the form
// cannot be closed while the run lasts, closes itself after a successful run and otherwise stays
// open with the confirmation emptied.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/busy.h"
#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"
#include "platform/ui/worker.h"
#include "stock/gencsnrules.h"

namespace tb::stock {

class TfrmGencsn : public TEntryForm {
 public:
  TfrmGencsn();
  ~TfrmGencsn() override;

  TMemo memMsg{this, "memMsg"};
  TGroupBox grpCriteria{this, "grpCriteria"};
  TDateEdit datDate1{&grpCriteria, "datDate1"};
  TDateEdit datDate2{&grpCriteria, "datDate2"};
  TEdit edtArpcode1{&grpCriteria, "edtArpcode1"};
  TEdit edtArpcode2{&grpCriteria, "edtArpcode2"};
  TComboBox cboBatch{&grpCriteria, "cboBatch"};
  TDateEdit datInvdate{&grpCriteria, "datInvdate"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};
  TWorkerThread trdSub{this, "trdSub"};
  TFieldSet fields;

  void cmdOKClick();
  // The record of the batch chosen (0 when none).
  int32_t BatchRecord() const;
  // Tests only: handed to the run (called after each invoice, on the worker).
  std::function<void(int32_t n)> AfterInvoice;
  // The number of invoices the last run generated (-1 before a run or after a failure).
  int32_t LastCount() const { return count_; }

 protected:
  void FirstShow() override;

 private:
  std::string CheckDate(bool starting);
  std::string CheckInvoiceDate();
  void UpdateStart();
  void PickDebtor(TEdit& field);
  void trdSubStart();
  void trdSubExecute();
  void trdSubUpdate();
  void trdSubTerminate();

  std::vector<int32_t> batches_;
  TGencsnCriteria criteria_;  // read on the user-interface thread before the run
  std::atomic<int> percent_{0};
  std::atomic<bool> running_{false};
  int32_t count_ = -1;
  std::string status_;
  std::unique_ptr<TBusyScope> busy_;
};

void RegisterGencsnScreen();

}  // namespace tb::stock
