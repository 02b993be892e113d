// TdtaQry3: the browse queries, one per list the forms show and edit (documents of a batch
// range and their lines, code tables, the preferences row, the company list), made from the
// rows of BrowseQueryDefs(). OpenQueries (opentables.h) opens and closes them by table name
// through the shared-query registry; forms reach them through `dtaQry3`.
//
//   dtaQry3->Query("qrySales").ParamByName("nBatchrecno1")->SetAsInteger(batch);
//
// Every query but qryGlnon, qryOrder, qryEmailcnt, qryEmlogdet and qryEmloghdr shows the
// hourglass while it opens: the pointer becomes the hourglass before the open and returns to
// the default after it; an open that fails leaves the hourglass until the next successful open
// or until the caller resets it.
//
// Start-up creates the module after TdtaQry and before TdtaMod; it lives until the program
// ends. Only one instance exists at a time (std::logic_error otherwise). No query is open until
// OpenQueries or a form opens it. User-interface thread only.
#pragma once

#include "app/data/querymodule.h"

namespace tb {

class TdtaQry3 : public TQueryModule {
 public:
  explicit TdtaQry3(TComponent* owner = nullptr);
  ~TdtaQry3() override;
  std::string ClassName() const override { return "TdtaQry3"; }

  // The hourglass handlers (before open, after open) of the browse queries.
  static void qryGltranBeforeOpen(TDataSet& dataSet);
  static void qryGltranAfterOpen(TDataSet& dataSet);
  // True for the queries that carry the hourglass handlers.
  static bool ShowsHourglass(std::string_view queryName);
};

// The instance while one exists, else null.
extern TdtaQry3* dtaQry3;

}  // namespace tb
