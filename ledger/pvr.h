// TfrmPvr, "Print Vouchers/Receipts": prints the payment, petty-cash and journal vouchers and the
// official receipts of a range of GL transactions of the current batch through their templates
// (pvrrules.h: kinds, selection, amount in words), on the screen, the printer or a file, or
// e-mails the receipts to their debtors as one PDF each (reports/pdfqueue.h). The file name,
// device, overwrite question, user-log remark and template check are the output stage the
// report dialogs share (reports/repout.h).
//
// The claim billing manager's Print opens it with Tag ExpenseClaimPaymentVouchersPrint for the
// payment and petty-cash vouchers of expense-claim payments (`expay`, `expay2`; report "printexpay"),
// whose printer runs mark the payments printed.
//
// Opened by the GL transaction manager's Print button (Tag VouchersAndReceiptsPrint): the
// manager's current transaction (qryGltran) proposes its number and kind. A printer run marks
// printed the transactions it printed, and only those; the manager's list is read again.
// Cancelled transactions are never printed.
//
//   auto f = TForm::Create<TfrmPvr>();
//   f->SetTag(code::VouchersAndReceiptsPrint);
//   f->ShowModal();
//
// User-interface thread only; the form owns its report, borrows the query module's qryPvr
// (its design text is put back after every run).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "ledger/pvrrules.h"
#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "reports/repout.h"

namespace tb {
class TTabraQuery;
class TfrmRepcon;
}  // namespace tb

namespace tb::ledger {

class TfrmPvr : public TEntryForm {
 public:
  TfrmPvr();
  ~TfrmPvr() override;

  TGroupBox grpType{this, "grpType"};
  TRadioButton rdbPvvr{&grpType, "rdbPvvr"};
  TRadioButton rdbPcvr{&grpType, "rdbPcvr"};
  TRadioButton rdbJvvr{&grpType, "rdbJvvr"};
  TRadioButton rdbReceipt{&grpType, "rdbReceipt"};
  TLabel lblCancelled{&grpType, "lblCancelled"};
  TGroupBox grpNumbers{this, "grpNumbers"};
  TEdit edtStarting{&grpNumbers, "edtStarting"};
  TEdit edtEnding{&grpNumbers, "edtEnding"};
  TGroupBox grpDates{this, "grpDates"};
  TDateEdit datStarting{&grpDates, "datStarting"};
  TDateEdit datEnding{&grpDates, "datEnding"};
  TGroupBox grpOutput{this, "grpOutput"};
  TRadioButton rdbScreen{&grpOutput, "rdbScreen"};
  TRadioButton rdbPrinter{&grpOutput, "rdbPrinter"};
  TRadioButton rdbFile{&grpOutput, "rdbFile"};
  TFileNameEdit edtFilename{&grpOutput, "edtFilename"};
  TRadioButton rdbEmail{&grpOutput, "rdbEmail"};
  TCheckBox chkInclude{&grpOutput, "chkInclude"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdFormat{this, "cmdFormat"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;  // after the controls: its labels leave first

  // Opened for the vouchers of expense-claim payments (Tag ExpenseClaimPaymentVouchersPrint).
  bool ExpensePayments() const { return Tag() == code::ExpenseClaimPaymentVouchersPrint; }
  TVoucherKind VoucherKind() const { return kind_; }
  const std::string& TemplateName() const { return template_; }
  // Files queued for e-mail by the last run.
  int LastRunQueued() const { return lastQueued_; }

  void rdbPvvrClick(TVoucherKind kind);
  void rdbFileClick();
  void edtStartingKeyDown(TEdit& field);
  std::string CheckDate(bool starting);
  std::string CheckFilename();
  void edtFilenameClickBtn();
  void cmdOKClick();
  void cmdFormatClick();

 protected:
  void FirstShow() override;

 private:
  TRadioButton& KindButton(TVoucherKind kind);
  OutputChoice Choice() const;
  std::string ExportKey() const;
  void Preselect();
  void Run(TTabraQuery& rows, const OutputChoice& choice, const TVoucherRange& range);
  void ReloadManagerList();
  void FormClose();

  TVoucherKind kind_ = TVoucherKind::Payment;
  std::string template_ = "repPvr.rtm";
  std::unique_ptr<TfrmRepcon> ownContainer_;
  report::Report report_;
  std::string journalSql_;
  std::vector<std::string> opened_;  // shared look-ups this dialog opened
  bool closing_ = false;
  bool fileDialogUsed_ = false;
  int lastQueued_ = 0;
};

}  // namespace tb::ledger
