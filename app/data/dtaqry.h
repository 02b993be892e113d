// TdtaQry: the report and support queries, made from the rows of ReportQueryDefs(). Report forms
// set their parameters and open them; line editors edit the result rows of qrySalesdet and
// qryGltran in memory; qryShopcart and qryTemp receive their text at run time.
//
// Master and detail during report runs: while the settings slot DetailSyncOn is True, moving
// through a master keeps its detail on the master's current row (the links are the table
// kDetailLinks in dtaqry.cpp):
//   qryDstmt, qryDageing  -> dtaQry3's qryStmtage located on qryDstmt's arprecno
//   qryGltranlst          -> qryArpgl re-opened with nGltranrecno = record
//   qryCustlist           -> dtaQry3's qryArship re-opened with nArprecno1/2 = record
//   qryDetsales           -> qryArcninv re-opened with nSalerecno = record
// With DetailSyncOn False, scrolling costs nothing and leaves the details alone.
//
// qryRemind declares its columns as fields with the calculated integer Daysleft (whole days
// from today to expdate). qrySalesdet keeps a line's ordrec across an edit (SavedOrderRecord);
// qryGltran refuses the print flag on a line without a credit.
//
// Start-up creates the module after TdtaTemp and before TdtaQry3; it lives until the program
// ends and reaches TdtaQry3 through `dtaQry3` when a handler runs. Only one instance exists at
// a time (std::logic_error otherwise). User-interface thread only.
#pragma once

#include "app/data/querymodule.h"

namespace tb {

// The warning of qryGltranBeforePost.
inline constexpr const char* SPrintOptionDebit =
    "The Print option cannot be used for a debit amount";

class TdtaQry : public TQueryModule {
 public:
  explicit TdtaQry(TComponent* owner = nullptr);
  ~TdtaQry() override;
  std::string ClassName() const override { return "TdtaQry"; }

  // --- handlers (attached by the constructor)
  void qryDstmtAfterScroll(TDataSet& dataSet);
  void qryGltranlstAfterScroll(TDataSet& dataSet);
  void qryCustlistAfterScroll(TDataSet& dataSet);
  void qryDetsalesAfterScroll(TDataSet& dataSet);
  void qryRemindCalcFields(TDataSet& dataSet);
  void qrySalesdetBeforeEdit(TDataSet& dataSet);
  void qrySalesdetBeforePost(TDataSet& dataSet);
  void qryGltranBeforePost(TDataSet& dataSet);

 private:
  // Keeps the detail of link row `link` on the current row of its source query.
  void FollowMaster(size_t link);
  void DeclareRemindFields();
};

// The instance while one exists, else null.
extern TdtaQry* dtaQry;

}  // namespace tb
