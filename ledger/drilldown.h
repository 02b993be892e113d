// TfrmDrilldown, "Audit Posted Transactions": what has been posted to one account of one ledger
// (general, debtors', creditors' or stock) within a date range, with the row count and sums, the
// period's net movement for the general and stock ledgers, and Change and Display opening the GL
// transaction, document or stock adjustment behind a posted row (drilldownrules.h says which).
//
// The source form is opened by name through the screen registry (the documents' forms live in
// another business area), on the source's browse query of the query module given a statement
// that selects the one record, with the row's batch as the current batch and "DRILLDOWN" as the
// current transaction type for the run. Change is refused, with the message, before the fiscal
// year start (unless updates of the previous year are allowed), in a locked batch, for a locked
// record, in a batch the user may not use, and by the change checks of the source's own manager
// (docchange.h, gltranbrules.h), so a document refused there is refused here. After a change the
// rows are reloaded and the grid stands on the changed transaction's row.
//
// The rows are the query module's row queries and account list (qryDrilldown, qryDdar, qryDdap,
// qryDdst, qryDrillglac), borrowed and given back with their own statements on closing; the
// footer's count and sums come from one aggregate over the same rows, so a long account shows
// its first page without the grid reading every row. DrilldownOpen is set while the form is open.
// Nothing is written by the form itself. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/screenform.h"
#include "ledger/drilldownrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}  // namespace tb

namespace tb::ledger {

class TfrmDrilldown : public TScreenForm {
 public:
  TfrmDrilldown();
  ~TfrmDrilldown() override;

  TGroupBox grpCriteria{this, "grpCriteria"};
  TRadioButton rdbGl{&grpCriteria, "rdbGl"};
  TRadioButton rdbDl{&grpCriteria, "rdbDl"};
  TRadioButton rdbCl{&grpCriteria, "rdbCl"};
  TRadioButton rdbSl{&grpCriteria, "rdbSl"};
  TEdit edtGlcode{&grpCriteria, "edtGlcode"};
  TLabel lblGlname{&grpCriteria, "lblGlname"};
  TDateEdit datDate1{&grpCriteria, "datDate1"};
  TDateEdit datDate2{&grpCriteria, "datDate2"};
  TLabel lblOpening{&grpCriteria, "lblOpening"};
  TGroupBox grpRows{this, "grpRows"};
  TDBGrid grdGrid{&grpRows, "grdGrid"};
  TLabel lblRecs{&grpRows, "lblRecs"};
  TLabel lblDebit{&grpRows, "lblDebit"};
  TLabel lblCredit{&grpRows, "lblCredit"};
  TLabel lblBalcap{&grpRows, "lblBalcap"};
  TLabel lblBalance{&grpRows, "lblBalance"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  TDrillLedger Ledger() const { return ledger_; }
  // The rows on display (the ledger's row query); null before the first showing.
  TTabraQuery* Rows() const { return rows_; }
  TTabraQuery* Accounts() const { return list_; }
  Currency Balance() const { return balance_; }

  // The ledger's radio button was chosen: its rows, columns and first account.
  void SelectLedger(TDrillLedger ledger);
  // The code field was left (a new code is looked up and its rows loaded).
  void CodeExit();
  // Opens the current row's source for change (true) or display.
  void cmdDisplayClick(bool change);

 protected:
  void FirstShow() override;

 private:
  void LoadRows(bool firstAccount);
  void ShowTotals();
  void RowChanged();
  void ShowAccount();
  bool FindCode(const std::string& code);
  void PickAccount();
  void DateExit(TDateEdit& date, TDateTime empty);
  void ApplyColumns();
  void PlaceFooter();
  void PlaceRadios();

  TDrillLedger ledger_ = TDrillLedger::General;
  TTabraQuery* rows_ = nullptr;
  TTabraQuery* list_ = nullptr;
  std::vector<std::pair<TTabraQuery*, std::string>> statements_;  // borrowed queries' own texts
  TDataSource dtsRows_{nullptr};
  TDataSource dtsList_{nullptr};
  std::string enteredCode_;
  TDateTime defaultStart_ = 0;
  TDateTime date1_ = 0, date2_ = 0;
  Currency balance_{};
  std::vector<int> radioLefts_;
  std::vector<const char*> openedLookups_;  // shared look-ups this form opened (closed again)
};

}  // namespace tb::ledger
