// TfrmPrnchq, "Write Cheques": writes the cheques of one cheque-writing bank account.
//
// The work list (the query module's qryCwchq, also the cheque template's pipeline pDbwchq) holds
// the GL payments that credit the bank, are flagged for a cheque and carry no cheque number yet,
// plus the manual items added for this run (TfrmManchq). The user marks rows ("Write"), picks the
// output and presses Write:
//   - Screen (test) previews every marked row through the bank's cheque template and consumes
//     nothing;
//   - Printer offers each marked row in turn on the facsimile (TfrmChqform) with the lowest
//     unused number at or above the next-number field; Write prints the cheque and, in the same
//     transaction, claims the number, stamps the payment and logs the cheque (chqwrite.h); Skip
//     offers the same number to the next row; Cancel ends the run.
// A row that carries a cheque number is never marked or offered again. The template of a bank
// is "chq" + its format + ".rtm" in the data directory, made from "chqbank.rtm" when missing.
//
// Marks and manual items survive a change of the bank code. The figures: the bank's balance in
// the general ledger, the marked count, what the marked manual items will pay and the excess or
// shortfall.
//
// User-interface thread only; the form owns its controls and its report; the work list is the
// query module's, opened and closed here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/chqwrite.h"
#include "platform/db/datasource.h"
#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
class TfrmRepcon;
}  // namespace tb

namespace tb::ledger {

class TfrmPrnchq : public TEntryForm {
 public:
  TfrmPrnchq();
  ~TfrmPrnchq() override;

  TGroupBox grpBank{this, "grpBank"};
  TEdit edtGlcode{&grpBank, "edtGlcode"};
  TLabel staGlname{&grpBank, "staGlname"};
  TEdit edtNextchqno{&grpBank, "edtNextchqno"};
  TLabel lblBankbal{&grpBank, "lblBankbal"};
  TLabel staBankbal{&grpBank, "staBankbal"};
  TCheckBox chkUsechqdate{&grpBank, "chkUsechqdate"};
  TDateEdit datChqdate{&grpBank, "datChqdate"};
  TGroupBox grpOutput{&grpBank, "grpOutput"};
  TRadioButton rdbScreen{&grpOutput, "rdbScreen"};
  TRadioButton rdbPrinter{&grpOutput, "rdbPrinter"};
  TGroupBox grpList{this, "grpList"};
  TDBGrid tblView{&grpList, "tblView"};
  TLabel lblCountcap{&grpList, "lblCountcap"};
  TLabel lblCount{&grpList, "lblCount"};
  TLabel lblTopaycap{&grpList, "lblTopaycap"};
  TLabel lblTopay{&grpList, "lblTopay"};
  TLabel lblExshortcap{&grpList, "lblExshortcap"};
  TLabel lblExshort{&grpList, "lblExshort"};
  TButton cmdAll{this, "cmdAll"};
  TButton cmdNone{this, "cmdNone"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdFormat{this, "cmdFormat"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;

  // The work list (open after the first showing).
  TTabraQuery& List() const { return *list_; }
  // The bank of the code typed (Record 0 when the code is not valid) and its template file.
  const TChequeBank& Bank() const { return bank_; }
  const std::string& TemplateName() const { return templateName_; }

  void cmdAllClick(bool mark);
  void cmdAddClick(bool change);
  void cmdDeleteClick();
  void cmdOKClick();
  // The report designer on the bank's cheque template (the format lock must be open).
  void cmdFormatClick();
  // Marks or clears the current row ("Write"); a row with a cheque number stays unmarked.
  void SetCurrentMark(bool mark);
  std::string CheckGlcode();
  std::string CheckNextchqno();
  void ShowFigures();

 protected:
  void FirstShow() override;

 private:
  void OpenList(int32_t glrecno);
  bool PrepareTemplate();
  void PrepareRows();
  void PreviewMarked();
  void WriteMarked();
  bool RunCheque(const std::string& chequeNo, TModalResult& result);
  TChequeItem ItemOfCurrent() const;
  void PrintCurrent();
  bool CurrentMarkable() const;

  TTabraQuery* list_ = nullptr;
  std::string listSql_;
  TDataSource dtsList_{nullptr};
  std::unique_ptr<TfrmRepcon> ownContainer_;
  report::Report report_;
  TChequeBank bank_;
  int32_t glrecno_ = -1;
  std::string bankName_, bankAddress_, bankAcno_;
  int32_t payeeWidth_ = 50, wordWidth_ = 70;
  std::string templateName_ = "chqBank.rtm";
  bool closing_ = false;
  bool ownsRepctrl_ = false;
};

}  // namespace tb::ledger
