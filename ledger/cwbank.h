// TfrmCwbank, "Bank Accounts For Cheque Writing": adds, changes or displays one cheque-writing
// bank (`cwbank`) with its stock of allocated cheque numbers (`cwchq`).
//
// Opened by the bank-account list (TfrmMaingl in bank mode) through the screen registry, with its
// mode in Tag (BankAccountsAdd, BankAccountsChange, BankAccountsDisplay; any other code
// displays); Change and Display edit the bank the data module's tblCwbank stands on. The GL code
// must name an account that is no control account and holds no other bank; name, address,
// account number (digits, blanks, dashes), prefix and format (not BANK) are required.
//
// The numbers are the form's copy until Save: Add opens the allocation dialog (TfrmAllochq),
// Delete removes one number, Del. Range every listed number of a range (used ones too). Save
// writes the bank, its user-log row and only the changes to its numbers in one transaction
// (cwbanksave.h): a number used on another workstation meanwhile stays used and linked to its
// cheque. A failure rolls everything back and tells the user. A bank another workstation changed
// or deleted since the form read it is not written over: the save is refused and the bank shown
// as stored. The saved record goes to the
// opener in SelectedRecord; Add mode stays open for the next bank, Change mode closes.
//
// User-interface thread only; the form owns its controls; the number list is shown through the
// query module's qryCwbank, which the form opens and closes.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/cwbanksave.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

inline constexpr const char* SCwbankDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

class TfrmCwbank : public TEntryForm {
 public:
  TfrmCwbank();
  ~TfrmCwbank() override;

  TGroupBox grpDetails{this, "grpDetails"};
  TEdit edtGlcode{&grpDetails, "edtGlcode"};
  TLabel staGlname{&grpDetails, "staGlname"};
  TEdit edtBankname{&grpDetails, "edtBankname"};
  TEdit edtBankaddress{&grpDetails, "edtBankaddress"};
  TEdit edtBankacno{&grpDetails, "edtBankacno"};
  TEdit edtChqprefix{&grpDetails, "edtChqprefix"};
  TEdit edtChqformat{&grpDetails, "edtChqformat"};
  TSpinEdit spnWord1width{&grpDetails, "spnWord1width"};
  TSpinEdit spnPayee1width{&grpDetails, "spnPayee1width"};
  TGroupBox grpNumbers{this, "grpNumbers"};
  TDBGrid tblView{&grpNumbers, "tblView"};
  TLabel lblTotalcap{&grpNumbers, "lblTotalcap"};
  TLabel lblTotal{&grpNumbers, "lblTotal"};
  TLabel lblUnusedcap{&grpNumbers, "lblUnusedcap"};
  TLabel lblUnused{&grpNumbers, "lblUnused"};
  TEdit edtStart{&grpNumbers, "edtStart"};
  TEdit edtEnd{&grpNumbers, "edtEnd"};
  TButton cmdGodele{&grpNumbers, "cmdGodele"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdDelerange{this, "cmdDelerange"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The numbers as the form holds them (in number order) and as they were read.
  const TChequeList& Numbers() const { return list_; }
  const TCwbank& Bank() const { return bank_; }
  bool RangeMode() const { return rangeMode_; }

  void cmdAddClick();
  void cmdDeleteClick();
  void cmdDelerangeClick();
  void cmdGodeleClick();
  void cmdOKClick();
  // F2 in the GL code: the account look-up; asset and control accounts are refused.
  void PickGlCode();

  std::string CheckGlcode();

 protected:
  void FirstShow() override;
  bool ExtraCloseQuery() override;
  void ShowStoredAgain() override;

 private:
  void LoadBank(int32_t record);
  void OpenNumbers();
  // Makes the shown list what list_ holds (appends the numbers added, removes those gone).
  void ShowNumbers();
  void ShowCounts();
  void EndRangeMode();
  std::string CurrentNumber() const;
  int32_t GlRecordOf(const std::string& glcode, std::string* gltype, std::string* glname) const;
  bool SaveBank();

  TCwbank bank_;
  TChequeList opened_;
  TChequeList list_;
  bool rangeMode_ = false;
  TTabraQuery* numbers_ = nullptr;
  TDataSource dtsNumbers_{nullptr};
  TDataSource dtsBanks_{nullptr};
};

}  // namespace tb::ledger
