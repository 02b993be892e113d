// TfrmLastyear, "Manage Last Year's Balances": one GL account at a time, its last year's balances
// (brought forward and the 24 fiscal periods, glast0 .. glast24) beside this year's work values
// (glcurr0 .. glcurr24, read-only), and Change / Save / Cancel for last year's figures
// (lastyearrules.h).
//
// Browse: the code field (F2 looks a code up; Enter or leaving moves to its account, or to the
// first account) and the navigator move; Change enters the edit state, Save writes the 25 values
// and logs it, Cancel (or Esc in a balance) discards them.
//
// Ownership: owns its controls and its query. User-interface thread only.
#pragma once

#include <memory>
#include <vector>

#include "app/forms/entryform.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "maintenance/lastyearrules.h"

namespace tb::maintenance {

inline constexpr const char* SLastyearCaption = "Manage Last Year's Balances";

class TfrmLastyear : public TEntryForm {
 public:
  TfrmLastyear();
  ~TfrmLastyear() override;

  TGroupBox grpAccount{this, "grpAccount"};
  TEdit edtGlcode{&grpAccount, "edtGlcode"};
  TEdit edtGlname{&grpAccount, "edtGlname"};
  TGroupBox grpBalances{this, "grpBalances"};
  TLabel lblLast{&grpBalances, "lblLast"};
  TLabel lblCurrent{&grpBalances, "lblCurrent"};
  std::vector<std::unique_ptr<TMoneyEdit>> edtGlast;  // 0 .. 24
  std::vector<std::unique_ptr<TMoneyEdit>> edtGlcurr;
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  // Moves to the account of the typed code (the first when none has it) and shows it.
  void LookupCode();
  void cmdChangeClick();
  void cmdOKClick();
  void cmdCancelClick();
  bool Editing() const { return editing_; }
  int32_t Record() const;

 protected:
  void FirstShow() override;

 private:
  void ShowRow();
  void SetEditing(bool on);

  std::unique_ptr<TTabraQuery> qry_;
  TDataSource dts_{nullptr};
  bool editing_ = false;
};

void RegisterLastyearScreen();

}  // namespace tb::maintenance
