// TfrmMaingl: the browse of the chart of accounts ("Manage General Ledger Codes") and, opened
// with the bank-accounts code, of the bank accounts used for cheque writing ("Manage Bank
// Accounts"). The mode is chosen when the form is made (MainglModeOf(tag)); the registry entry
// "TfrmMaingl" does so from the Tag of the command that opens it.
//
//  - Chart: the accounts in code order; Add, Change and Display open TfrmGlcode, and the list
//    stands on the account it saved. Delete refuses an account any table still names (the
//    in-use check of kind "glac") or one with previous year's amounts, asks once and deletes
//    with its user-log row in one transaction. Sample (shown only while no general-ledger
//    posting exists) writes the sample chart over the list, all or nothing.
//  - Bank: the cheque-writing bank accounts; Add, Change and Display open the bank-account form
//    through the screen registry ("TfrmCwbank"); Delete refuses a bank with cheques or a
//    cheque log and otherwise deletes like the chart.
//
// Every Add, Change and Display first passes the access check of its module code.
//
// User-interface thread only; the form owns its list and buttons (TBrowseForm).
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"

namespace tb::ledger {

enum class TMainglMode : uint8_t { Chart, Bank };

// The bank-accounts code opens the bank mode; any other the chart.
TMainglMode MainglModeOf(int32_t tag);

// The name the bank-account form is registered under.
inline constexpr const char* kBankAccountForm = "TfrmCwbank";

class TfrmMaingl : public TBrowseForm {
 public:
  explicit TfrmMaingl(TMainglMode mode = TMainglMode::Chart);

  TButton cmdSample{this, "cmdSample"};

  TMainglMode Mode() const { return mode_; }
  void cmdSampleClick();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::string DeleteRefusal(int32_t key) override;
  void FirstShow() override;

 private:
  TMainglMode mode_;
  bool ownsGlacref_ = false;
};

}  // namespace tb::ledger
