/*
 * Connects report pipelines to the queries of two modules and draws the trend report's chart. The
 * constructor fills the pipeline registry once; AttachTrend then hooks the group-header handler to
 * a band. For each group the handler reads rows through pDbtrend and labels through pDbrepctrl,
 * and passes them to FillTrendChart. That function touches only the chart and the prepared flag,
 * and returns the text and layout changes for the handler to apply to the report. The flag lives
 * in the container, so it carries over from one group or report to the next.
 */
#include "reports/repcon.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/querymodule.h"
#include "platform/db/dataset.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb {

TfrmRepcon* frmRepcon = nullptr;

// The constructor cuts the first three characters off each name to form the query name, whatever
// their case: "pdbGAF" reads qryGAF.
const std::vector<std::string_view> kPipelineNames = {
    "pDbOPR",       "pDbsumsales",  "pDbprefer",     "pDbrepctrl",   "pDbSanaly",
    "pDbcustlist",  "pDbstocklst",  "pDbprtbl",      "pDbsumrct",    "pDbdlgr",
    "pDbsumarcn",   "pDbsumarinv",  "pDbgltranlst",  "pDbtb",        "pDbchartac",
    "pDbglgr",      "pDbbspl",      "pDbstkrctlst",  "pDbstkadjlst", "pDbstkmv",
    "pDbAssetlst",  "pDbdstmt",     "pDbstmtage",    "pDbdageing",   "pDbbankrec",
    "pDbwlist",     "pDbwclist",    "pDbWcinvlst",   "pDbexlimit",   "pDbexclaimlst",
    "pDbexpaylst",  "pDbpvr",       "pDbglacsum",    "pDbdracsum",   "pDbsumglb",
    "pDbgrprep",    "pDbcostdepn",  "pDbgainloss",   "pDboutdrinv",  "pDbvalerror",
    "pDbRctsupp",   "pDbarpgl",     "pDbdetsales",   "pDbarship",    "pDbarcninv",
    "pDbstexpiry",  "pDbsumacq",    "pDbWorkcdn",    "pDbWorkbd",    "pDbWork",
    "pDbrmd",       "pDblbl",       "pDbfastpay",    "pDbwchq",      "pDbchqpay",
    "pDballochq",   "pDbimpgi",     "pDbitem2inv",   "pDbtrend",     "pDbformat",
    "pDbfinstmt",   "pDbemp",       "pDbexanly",     "pDbasscat",    "pDbwarexp",
    "pDbasslbl",    "pDbassdepn",   "pDb12ass",      "pDbatrail",    "pDbsuppexp",
    "pDbsuppexp2",  "pDbanadj",     "pDbGst03",      "pDbcga",       "pDbsbi",
    "pDbGstsum",    "pDbpurlist",   "pDbGstvstat",   "pDbgst03ret",  "pDbstkv",
    "pDbgltrantax", "pdbGAF",       "pDbsabydrstk",  "pDbcsnstat",   "pDbCsnslst",
    "pDbCsncsr",    "pDbGlnon",     "pDbbarcode",    "pDbprofit",    "pDbpayhist",
    "pDbTemp"};

// Matched by exact spelling, case included, so a name here must be written as in kPipelineNames.
const std::vector<PipelineSource> kPipelineExceptions = {
    {"pDbOPR", false, "qrySales"},        {"pDbprefer", true, "qryPrefer"},
    {"pDbrepctrl", true, "qryRepctrl"},   {"pDbstmtage", true, "qryStmtage"},
    {"pDbbankrec", false, "qryPbankrec"}, {"pDbarship", true, "qryArship"},
    {"pDbwchq", false, "qryCwchq"},       {"pDbCsnslst", true, "qryCsnslst"},
    {"pDbGlnon", true, "qryGlnon"}};

const std::array<uint32_t, 25> kTrendColours = {
    0x000080, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF0000, 0x008000, 0x000000, 0x808080, 0xFFFF00,
    0x00FF00, 0x00FFFF, 0x008080, 0x800000, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF0000, 0x008000,
    0x000000, 0x808080, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x008080, 0x800000};

namespace {

constexpr int kTrendSeries = 10;
constexpr double kPointsPerInch = 72.0;

// A whole number, halves to the even one.
double WholeEven(double v) {
  // nearbyint follows the thread's current rounding mode, so the mode is set for the call and then
  // put back. 2.5 gives 2 and 3.5 gives 4.
  const int old = std::fegetround();
  std::fesetround(FE_TONEAREST);
  const double r = std::nearbyint(v);
  std::fesetround(old);
  return r;
}

double TrendValue(const TrendRow& row, int month) {
  auto it = row.Months.find(month);
  // A month without a value counts as 0. Rounding comes before the sign change: -1234.5 in
  // category "IN" becomes -1234, then 1234.
  double v = WholeEven(it == row.Months.end() ? 0.0 : it->second);
  if (TrendNegates(row.Fincategory)) v = -v;
  return v == 0.0 ? 0.0 : v;  // no "-0"
}

TrendRow ReadTrendRow(TDataSet& ds) {
  TrendRow row;
  auto text = [&](const char* name) {
    TField* f = ds.FindField(name);
    return f ? f->AsString() : std::string();
  };
  auto number = [&](const std::string& name) {
    TField* f = ds.FindField(name);
    return f && !f->IsNull() ? f->AsFloat() : 0.0;
  };
  row.Glname = text("glname");
  row.Fincategory = text("fincategory");
  row.Ttype = text("ttype");
  row.Fiscal1 = static_cast<int>(number("fiscal1"));
  row.Fiscal2 = static_cast<int>(number("fiscal2"));
  // Fiscal1 = 1 and Fiscal2 = 12 read c1 to c12; a first month after the last reads none.
  // TrendValue takes months past 99 as 0.
  for (int m = row.Fiscal1; m <= row.Fiscal2 && m <= 99; ++m)
    row.Months[m] = number("c" + std::to_string(m));
  row.Cbalance = number("cbalance");
  return row;
}

}  // namespace

bool TrendNegates(const std::string& fincategory) {
  const std::string cat = Trim(fincategory);
  // The underscores on both sides make only a whole code match: "IN" is found as "_IN_", while "N"
  // is not.
  return !cat.empty() && std::string_view("_OI_IN_AD_CL_SF_").find("_" + cat + "_") !=
                             std::string_view::npos;
}

TrendOutcome FillTrendChart(report::Chart& chart, const TrendRow& current,
                            const std::vector<TrendRow>& all,
                            const std::function<std::string(int)>& labels, bool& prepared) {
  TrendOutcome out;
  const int available = std::min<int>(kTrendSeries, static_cast<int>(chart.Series.size()));
  // A chart without series leaves the flag alone and returns an empty Totals, which the handler
  // still writes to varTotals.
  if (available == 0) return out;
  if (Trim(current.Ttype) != "MC") {
    // The series still holds the previous group's points, so it is emptied before the new ones are
    // added.
    chart.At(1).Clear();
    prepared = true;
    for (int m = current.Fiscal1; m <= current.Fiscal2; ++m)
      chart.At(1).Add(TrendValue(current, m), labels(m));
    chart.At(1).Color = report::RgbFromWindowsColor(0x0000FF);
    // Unlike the chart's points, the total keeps its cents: -1234.5 in category "IN" prints as
    // 1,234.50.
    double balance = current.Cbalance;
    if (TrendNegates(current.Fincategory)) balance = -balance;
    TFormatSettings fs;
    out.Totals = "Total For Period: " + FormatFloat("#,0.00", balance, fs);
    return out;
  }
  out.HideAccountTexts = true;
  // Both kinds set the flag, so the chart moves only when the first one filled is of the
  // several-accounts kind.
  if (!prepared) {
    out.MoveChart = true;
    prepared = true;
  }
  const int n = static_cast<int>(all.size());
  for (int s = 1; s <= std::min(available, n); ++s) chart.At(s).Clear();
  // Three rows on ten series clear series 1 to 3 and switch off 4 to 10; with ten rows or more
  // none is switched off.
  for (int s = n + 1; s <= available; ++s) chart.At(s).Active = false;
  int e = 1;
  for (const TrendRow& row : all) {
    if (e > available) break;
    report::ChartSeries& series = chart.At(e);
    // An earlier group with fewer rows may have switched this series off.
    series.Active = true;
    for (int m = row.Fiscal1; m <= row.Fiscal2; ++m) series.Add(TrendValue(row, m), labels(m));
    series.Title = row.Glname;
    series.Color = report::RgbFromWindowsColor(kTrendColours.at(static_cast<size_t>(e - 1)));
    // The last row leaves e at n. With 12 rows and ten series, the tenth row raises it to 11 and
    // the break above drops the other two.
    if (e < n) ++e;
  }
  return out;
}

TfrmRepcon::TfrmRepcon(TComponent* owner, TQueryModule* qry, TQueryModule* qry3)
    : TComponent(owner) {
  for (std::string_view name : kPipelineNames) {
    TQueryModule* module = qry;
    std::string query = "qry" + std::string(name.substr(3));
    for (const PipelineSource& ex : kPipelineExceptions)
      if (ex.Pipeline == name) {
        module = ex.Module3 ? qry3 : qry;
        query = std::string(ex.Query);
      }
    TDataSource* source = nullptr;
    if (module && module->FindQuery(query)) source = &module->Source(query);
    if (!source) unbound_.emplace_back(name);
    pipelines_.Add(std::string(name), source);
  }
  frmRepcon = this;
}

TfrmRepcon::~TfrmRepcon() {
  // Destroying an older instance must not clear the pointer to a newer one.
  if (frmRepcon == this) frmRepcon = nullptr;
}

void TfrmRepcon::ppGroupHeaderBand1BeforeGenerate(report::Report& report) {
  report::Pipeline* ctrl = pipelines_.Find("pDbrepctrl");
  TField* reportname = ctrl ? ctrl->FindField("reportname") : nullptr;
  if (!reportname || Trim(reportname->AsString()) != "reptrend") return;
  report::Pipeline* trend = pipelines_.Find("pDbtrend");
  TDataSet* ds = trend ? trend->DataSet() : nullptr;
  report::Chart* chart = report::FindChart(report.GetTemplate(), "ppTchart");
  if (!ds || !ds->Active() || !chart) return;

  const TrendRow current = ReadTrendRow(*ds);
  std::vector<TrendRow> all;
  if (Trim(current.Ttype) == "MC") {
    // Every row of the chart; the walk comes back to the row the report stands on.
    const TBookmark mark = ds->GetBookmark();
    // The cursor is put back before the controls are enabled again, so that whatever follows this
    // dataset does not see the walk.
    ds->DisableControls();
    ds->First();
    while (!ds->Eof()) {
      all.push_back(ReadTrendRow(*ds));
      ds->Next();
    }
    ds->GotoBookmark(mark);
    ds->EnableControls();
  }
  // ctrl cannot be null here, because the reportname check above has already returned in that
  // case.
  auto labels = [&](int m) {
    TField* f = ctrl->FindField("sstr" + std::to_string(m));
    return f ? f->AsString() : std::string();
  };
  const TrendOutcome out = FillTrendChart(*chart, current, all, labels, chartPrepared_);
  if (out.HideAccountTexts) {
    for (const char* name : {"dbtGlcode", "dbtGlname", "varTotals"})
      report.SetElementVisible(name, false);
  } else {
    report.SetElementText("varTotals", out.Totals);
  }
  if (out.MoveChart) {
    if (report::Element* el = report.GetTemplate().FindElement("ppTchart")) {
      // Positions are in points: 0.3333 inch is about 24 and 7.2229 inches about 520.
      el->Y = 0.3333 * kPointsPerInch;
      el->H = 7.2229 * kPointsPerInch;
    }
  }
}

void TfrmRepcon::AttachTrend(report::Report& report, const std::string& bandName) {
  // The handler keeps this container and the report by address, so both must live for as long as
  // it can be called.
  report.SetBeforeGenerate(bandName,
                           [this, &report](const report::Band&) {
                             ppGroupHeaderBand1BeforeGenerate(report);
                           });
}

}  // namespace tb
