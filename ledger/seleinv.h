// TfrmSeleinv, "Select Unpaid Invoices For " + the party's name: the open invoices of one debtor
// or creditor (every invoice reference of the party whose balance has the party's own sign, in
// reference order) to pick and pay, one by one ("Pay This", "Selected"), all at once, or
// automatically (Auto Apply settles them in order until what remains to apply runs out). Add
// (TfrmSeleinvadd) puts invoice references the ledger does not hold yet into the selection. Save
// appends one application per ticked row to the GL line's application list and closes; the list
// form checks the total.
//
// The party's record is the Tag; the side is AllocationSource. The selection lives in two of this
// workstation's in-memory scratch tables (settings TempTable8 and TempTable9; the GL form keeps
// its lines in TempTable7), dropped when the form closes. Nothing here writes a company table.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/screenform.h"
#include "ledger/arpglbrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

class TfrmSeleinv : public TScreenForm {
 public:
  TfrmSeleinv();
  ~TfrmSeleinv() override;

  TPanel pnlTop{this, "pnlTop"};
  TLabel lblUnapplied{&pnlTop, "lblUnapplied"};
  TLabel lblSelected{&pnlTop, "lblSelected"};
  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdSelectAll{this, "cmdSelectAll"};
  TButton cmdUnselectAll{this, "cmdUnselectAll"};
  TButton cmdAutoApply{this, "cmdAutoApply"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};

  void cmdSelectAllClick() { SelectAllRows(true); }
  void cmdUnselectAllClick() { SelectAllRows(false); }
  void cmdAutoApplyClick();
  void cmdAddClick();
  void cmdOKClick();
  // Ticks or unticks the current row, or types a pay into it, as the grid's cells do.
  void TickCurrent(bool tick);
  void TypeCurrentPay(Currency pay);

  // The selection as it stands (for the screen and its tests).
  std::vector<TSeleRow> Rows();
  Currency Total() const { return total_; }
  TTabraQuery* Selection() const { return selection_.get(); }
  const std::string& SelectionTable() const { return table2_; }
  int32_t Party() const { return party_; }

 protected:
  void FirstShow() override;

 private:
  void BuildList();
  void WriteRows(const std::vector<TSeleRow>& rows);
  void SelectAllRows(bool tick);
  void ShowTotals();
  void DropTables();
  void HookFields();

  std::unique_ptr<TTabraQuery> selection_;
  TDataSource dtsSelection_{nullptr};
  std::string table1_, table2_;  // the scratch tables' quoted paths
  int32_t party_ = 0;
  std::string partyName_;
  Currency total_;
  bool writing_ = false;  // the form itself writes the rows: the field hooks stand aside
};

}  // namespace tb::ledger
