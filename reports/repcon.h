// TfrmRepcon: the report container. One instance lives from start-up to the end of the program
// and is never shown. It holds the pipelines through which every template reads the query
// modules (the pipeline pDb<Name> reads the query qry<Name>, with the exceptions of
// kPipelineExceptions), and the trend report's chart handler.
//
// The pipelines never open their queries: the report dialogs do. A pipeline whose query the
// modules lack stays without a data source (binding a template to it fails with the template's
// line), so a missing query never stops the program from starting.
//
// The trend handler runs before each group header of the trend report; it fills the chart
// "ppTchart" from the trend query (the current row, or every row for the several-accounts kind
// "MC") and the month labels of the report control row (sstr1..sstr24).
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/classes.h"
#include "platform/report/chart.h"
#include "platform/report/pipeline.h"
#include "platform/report/report.h"

namespace tb {

class TQueryModule;

// The pipelines in the container's order (90, plus pDbTemp over qryTemp for the asset
// transaction list).
extern const std::vector<std::string_view> kPipelineNames;

struct PipelineSource {
  std::string_view Pipeline;
  bool Module3;  // true: dtaQry3, false: dtaQry
  std::string_view Query;
};
// The pipelines whose query is not qry + their name in dtaQry.
extern const std::vector<PipelineSource> kPipelineExceptions;

// Series colours of the several-accounts chart, Windows colour values (red in the low byte),
// series 1 to 25.
extern const std::array<uint32_t, 25> kTrendColours;

// One row of the trend query, as the chart needs it.
struct TrendRow {
  std::string Glname;
  std::string Fincategory;
  std::string Ttype;
  int Fiscal1 = 1, Fiscal2 = 0;
  std::map<int, double> Months;  // month number -> "c" + month
  double Cbalance = 0;
};

// What the trend handler did besides the chart.
struct TrendOutcome {
  bool HideAccountTexts = false;  // dbtGlcode, dbtGlname, varTotals
  bool MoveChart = false;         // first several-accounts chart: top of band, 7.2229 in high
  std::string Totals;             // varTotals' text (one-account kind)
};

// Credit categories whose balances print as positive amounts.
bool TrendNegates(const std::string& fincategory);
// Fills the chart for one group of the trend report. `labels(m)` gives the month label
// sstr<m>. `prepared` is the container's flag: a chart has been prepared before.
TrendOutcome FillTrendChart(report::Chart& chart, const TrendRow& current,
                            const std::vector<TrendRow>& all,
                            const std::function<std::string(int)>& labels, bool& prepared);

class TfrmRepcon : public TComponent {
 public:
  // Binds the pipelines to the modules' data sources (either may be null: its pipelines stay
  // without a source).
  TfrmRepcon(TComponent* owner, TQueryModule* qry, TQueryModule* qry3);
  ~TfrmRepcon() override;
  TfrmRepcon(const TfrmRepcon&) = delete;
  TfrmRepcon& operator=(const TfrmRepcon&) = delete;
  std::string ClassName() const override { return "TfrmRepcon"; }

  report::PipelineRegistry& Pipelines() { return pipelines_; }
  // The pipelines that found no query.
  const std::vector<std::string>& Unbound() const { return unbound_; }

  // The trend report's group-header handler: does nothing unless the report control row's
  // reportname is "reptrend". Reads the trend pipeline's dataset (every row for the "MC" kind,
  // coming back to the current one) and fills the report's chart and texts.
  void ppGroupHeaderBand1BeforeGenerate(report::Report& report);
  // Installs that handler on a trend report for its band named `bandName`.
  void AttachTrend(report::Report& report, const std::string& bandName);

 private:
  report::PipelineRegistry pipelines_;
  std::vector<std::string> unbound_;
  bool chartPrepared_ = false;
};

// The instance while one exists, else null.
extern TfrmRepcon* frmRepcon;

}  // namespace tb
