// TfrmGencsn, "Generate Invoices From Consignment Sales": the criteria of the invoice generation
// (sale dates, debtor codes, the DI batch and the invoice date) and its run on the worker trdSub
// (gencsnrules.h), a run dialog without backup or GL batch pick whose job runs on the dialog's
// worker. Start is enabled only while every field is valid and "YES" is typed; the form cannot be
// closed while the run lasts, closes itself after a successful run and otherwise stays open with
// the confirmation emptied.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/runform.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/lists.h"
#include "stock/gencsnrules.h"

namespace tb::stock {

class TfrmGencsn : public TRunForm {
 public:
  TfrmGencsn();
  ~TfrmGencsn() override;

  TDateEdit datDate1{&grpCriteria, "datDate1"};
  TDateEdit datDate2{&grpCriteria, "datDate2"};
  TEdit edtArpcode1{&grpCriteria, "edtArpcode1"};
  TEdit edtArpcode2{&grpCriteria, "edtArpcode2"};
  // The invoices' batch (the DI batches, not the GL batch pick of the run dialog).
  TComboBox cboInvbatch{&grpCriteria, "cboInvbatch"};
  TDateEdit datInvdate{&grpCriteria, "datInvdate"};

  void cmdOKClick() override;
  // The record of the invoices' batch chosen (0 when none).
  int32_t InvoiceBatchRecord() const;
  // Tests only: handed to the run (called after each invoice, on the worker).
  std::function<void(int32_t n)> AfterInvoice;
  // The number of invoices the last run generated (-1 before a run or after a failure).
  int32_t LastCount() const { return count_; }

 protected:
  void FirstShow() override;

 private:
  std::string CheckDate(bool starting);
  std::string CheckInvoiceDate();
  void PickDebtor(TEdit& field);
  void Generate(const TProgressSink& progress);
  void Generated(std::exception_ptr error);

  std::vector<int32_t> batches_;
  TGencsnCriteria criteria_;  // read on the user-interface thread before the run
  int32_t count_ = -1;
};

void RegisterGencsnScreen();

}  // namespace tb::stock
