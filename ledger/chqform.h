// TfrmChqform, "Cheque Writing In-Progress...": the on-screen facsimile of one cheque of a
// writing run, for the user to confirm before it is printed.
//
// It shows the bank's name and address, the payee and amount-in-words lines, the amount, the six
// date digits in their boxes, the company name, the cheque number and the bank account number
// (both spaced out), and the printed words of a cheque leaf. Its modal result tells the run what
// happened: OK = the cheque was written, Retry = skipped (the next row is offered the same
// number), Cancel (also Esc) = stop the run.
//
// Write hands the cheque to the writer the run gave (WriteCheque with the print inside, see
// chqwrite.h): when the number was taken on another workstation meanwhile the next unused
// number is shown and Write may be pressed again; a payment written elsewhere is reported and
// skipped; any other failure (the print above all) is reported, nothing is written and the run
// stops.
//
// User-interface thread only; the form owns its controls; the cheque's texts are the caller's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/forms/screenform.h"
#include "ledger/chqwrite.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/labels.h"

namespace tb::ledger {

// What the facsimile shows.
struct TChequeFace {
  std::string BankName, BankAddress, BankAcno;
  std::string Payee1, Payee2, Words1, Words2;
  Currency Credit;
  TDateTime ChqDate = 0;
  std::string CompanyName;
};

class TfrmChqform : public TScreenForm {
 public:
  // write: writes the cheque with the number given (raises as WriteCheque does); next: the next
  // unused number after one taken elsewhere ("" when none is left).
  TfrmChqform(TChequeFace face, std::string chequeNo, std::function<TWrittenCheque(const std::string&)> write,
              std::function<std::string(const std::string&)> next);

  TPanel pnlCheque{this, "pnlCheque"};
  TLabel lblStampduty{&pnlCheque, "lblStampduty"};
  TLabel lblAcpayee{&pnlCheque, "lblAcpayee"};
  TLabel lblBankname{&pnlCheque, "lblBankname"};
  TLabel lblBankaddress{&pnlCheque, "lblBankaddress"};
  TLabel lblTarikh{&pnlCheque, "lblTarikh"};
  TLabel lblDate{&pnlCheque, "lblDate"};
  TLabel lblDatedigits{&pnlCheque, "lblDatedigits"};
  TLabel lblDatecaptions{&pnlCheque, "lblDatecaptions"};
  TLabel lblBayar{&pnlCheque, "lblBayar"};
  TLabel lblPayee1{&pnlCheque, "lblPayee1"};
  TLabel lblPayee2{&pnlCheque, "lblPayee2"};
  TLabel lblBearer{&pnlCheque, "lblBearer"};
  TLabel lblRinggit{&pnlCheque, "lblRinggit"};
  TLabel lblWords1{&pnlCheque, "lblWords1"};
  TLabel lblWords2{&pnlCheque, "lblWords2"};
  TLabel lblRm{&pnlCheque, "lblRm"};
  TLabel lblAmount{&pnlCheque, "lblAmount"};
  TLabel lblConame{&pnlCheque, "lblConame"};
  TLabel lblNosign{&pnlCheque, "lblNosign"};
  TLabel lblChequeno{&pnlCheque, "lblChequeno"};
  TLabel lblAcno{&pnlCheque, "lblAcno"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdSkip{this, "cmdSkip"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};

  const std::string& ChequeNo() const { return chequeNo_; }
  // The cheque written (after OK).
  const TWrittenCheque& Written() const { return written_; }

  void cmdOKClick();

 private:
  void ShowNumber();

  TChequeFace face_;
  std::string chequeNo_;
  std::function<TWrittenCheque(const std::string&)> write_;
  std::function<std::string(const std::string&)> next_;
  TWrittenCheque written_;
};

}  // namespace tb::ledger
