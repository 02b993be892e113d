// TfrmBankrec, "Prepare Bank Reconciliation Statement": extracts the general-ledger rows of one
// bank account into this workstation's working copy (bankrecrules.h), where the user marks which
// the bank has cleared and on which date, opens the GL transaction behind a row, and prints the
// reconciliation statement (TfrmPbankrec).
//
// Marks live in the working copy until a write-back: Extract, Transactions, Print and every way
// of closing the form (the title bar's close box too) first write the rows whose mark or date
// changed, in one transaction; the code and dates are remembered in the preferences on closing,
// and "BANKREC" is logged when something was written.
//
// Opened modally by the screen registry (the form does not read its Tag); user-interface thread
// only. The working copy is read through the query module's qryBankrec, whose own text is given
// back on closing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/bankrecrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
class TfrmRepcon;
}  // namespace tb

namespace tb::ledger {

class TfrmBankrec : public TEntryForm {
 public:
  TfrmBankrec();
  ~TfrmBankrec() override;

  TGroupBox grpCriteria{this, "grpCriteria"};
  TEdit edtBankcode{&grpCriteria, "edtBankcode"};
  TDateEdit datDate1{&grpCriteria, "datDate1"};
  TDateEdit datDate2{&grpCriteria, "datDate2"};
  TRadioGroup rdgStatus{&grpCriteria, "rdgStatus"};
  TGroupBox grpRows{this, "grpRows"};
  TDBGrid grdGrid{&grpRows, "grdGrid"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdTran{this, "cmdTran"};
  TButton cmdClear{this, "cmdClear"};
  TButton cmdUnClearAll{this, "cmdUnClearAll"};
  TButton cmdClearall{this, "cmdClearall"};
  TButton cmdPrint{this, "cmdPrint"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;

  // The working copy (open after an extraction with rows).
  TTabraQuery& WorkCopy() const { return *work_; }
  bool Extracted() const { return extracted_; }
  int32_t Glrecno() const { return glrecno_; }
  const std::string& Glname() const { return glname_; }

  void cmdOKClick();
  void cmdTranClick();
  // Toggle Clear (one row, date kept), Clear All (dates kept), Unclear All (dates emptied).
  void cmdClearClick(TButton& which);
  void cmdPrintClick();
  // The Cleared check box of the current row (an uncleared row loses its date).
  void ToggleCurrentCleared();
  std::string CheckBankcode();
  // Writes pending marks; false (after the message) when the write failed.
  bool WriteBack();

 protected:
  void FirstShow() override;

 private:
  void Reopen(int32_t tranrecno);
  void SetRowCleared(bool cleared, bool keepDate);

  TTabraQuery* work_ = nullptr;
  std::string workSql_;
  TDataSource dtsWork_{nullptr};
  std::unique_ptr<TfrmRepcon> ownContainer_;
  int32_t glrecno_ = -1;
  std::string glname_;
  bool extracted_ = false;
  bool written_ = false;     // something was written back while the form was open
  bool tranGranted_ = false;
  bool keepDate_ = false;    // Toggle Clear: an unticked row keeps its clear date
  bool ownsRepctrl_ = false;
};

}  // namespace tb::ledger
