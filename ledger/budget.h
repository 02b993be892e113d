// TfrmBudget, "Manage Budgets": the 24 monthly budget amounts of one GL account at a time
// (`glac.glb1` .. `glb24`, month 1 being the first month of the current fiscal year), opened
// from the main window with BudgetsManage.
//
// The working window loads an account when its code is left and fills its 24 months by rule
// (a constant, an increment or a compound growth from "&Start:" and "V/%:"); the query window
// beside it shows another account's (or the same one's) current-year amounts, last-year amounts
// or budget ("S&witch" cycles them), from which the budget can be copied as shown, incremented or
// grown. Save writes the 24 months in one statement of bound values, logs "Manage Budget" and
// unloads the account (an account whose budget another workstation changed since it was loaded is
// not written over: the save is refused and the account shown as stored); a working amount that is not a plain number marks its field and keeps
// Save disabled.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "ledger/budgetrules.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::ledger {

class TfrmBudget : public TEntryForm {
 public:
  TfrmBudget();
  ~TfrmBudget() override;

  TPanel pnlWindows{this, "pnlWindows"};
  TGroupBox grpWorking{&pnlWindows, "grpWorking"};
  TEdit edtGlcode{&grpWorking, "edtGlcode"};
  TLabel lblGlname{&grpWorking, "lblGlname"};
  TLabel lblWpage{&grpWorking, "lblWpage"};
  std::vector<std::unique_ptr<TEdit>> edtWamt;  // "Fiscal" 1 .. 24
  TEdit edtWamtone{&grpWorking, "edtWamtone"};
  TEdit edtWamtvar{&grpWorking, "edtWamtvar"};
  TButton cmdConst{&grpWorking, "cmdConst"};
  TButton cmdIncr{&grpWorking, "cmdIncr"};
  TButton cmdGrowth{&grpWorking, "cmdGrowth"};
  TGroupBox grpQuery{&pnlWindows, "grpQuery"};
  TEdit edtGlcode2{&grpQuery, "edtGlcode2"};
  TLabel lblGlname2{&grpQuery, "lblGlname2"};
  TLabel lblQpage{&grpQuery, "lblQpage"};
  std::vector<std::unique_ptr<TEdit>> edtQamt;
  TEdit edtQamtvar{&grpQuery, "edtQamtvar"};
  TButton cmdShown{&grpQuery, "cmdShown"};
  TButton cmdQincr{&grpQuery, "cmdQincr"};
  TButton cmdQgrowth{&grpQuery, "cmdQgrowth"};
  TButton cmdSwitch{&grpQuery, "cmdSwitch"};
  TButton cmdReset{this, "cmdReset"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The buttons.
  void FillWorking(const TBudgetMonths& months);
  void cmdSwitchClick();
  void cmdOKClick();
  void cmdResetClick();

  bool Loaded() const { return record_ > 0; }
  TBudgetQueryMode QueryMode() const { return mode_; }
  std::array<std::string, kBudgetMonths> ShownQueryAmounts() const;

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  std::string CheckWorkingCode();
  std::string CheckQueryCode();
  void WorkingCodeExit();
  void QueryCodeExit();
  void Load(const std::string& code);
  void Unload();
  void FillQuery();
  void EnableButtons();

  int32_t record_ = 0;
  std::string loadedCode_;
  bool shownAgain_ = false;  // the last save was refused and the account shown as stored
  TBudgetQueryMode mode_ = TBudgetQueryMode::CurrentYear;
};

}  // namespace tb::ledger
