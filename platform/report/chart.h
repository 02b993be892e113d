// The chart element: line or bar charts of up to 25 series, drawn as vectors (paths, rectangles,
// texts) into the page model, so that PDF, preview and print show the same chart.
//
//   chart name=ppTchart x=0 y=20 w=270 h=150 style=line series=10 xtitle='Fiscal Periods'
//         ytitle='Amounts' title='…' legend=yes colors='#FF0000 #00FF00 …' titles='A|B|…'
//
// The template sets the look and the series (their number, colours and titles); the data comes
// from C++: a band's before-generate handler (Report::SetBeforeGenerate) finds the chart by the
// element's name and fills its series, and the chart draws what they hold when its band prints.
//
//   rep.SetBeforeGenerate("glcode", [&](const Band&) {
//     Chart& chart = *FindChart(rep.GetTemplate(), "ppTchart");
//     chart.At(1).Clear();
//     chart.At(1).Add(1200, "Jan");
//   });
//
// Drawing: a nice-number value axis (1, 2, 2.5 or 5 times a power of ten) with gridlines and
// labels; category labels of the series with the most points, thinned to every k-th when they
// would overlap; a legend of the active series with titles at the right; the axis titles below
// the categories and above the value labels; the title on top. Only active series are drawn.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/elementkind.h"
#include "platform/report/template.h"

namespace tb::report {

enum class ChartStyle : uint8_t { Line, Bar };

inline constexpr int kMaxChartSeries = 25;

struct ChartSeries {
  std::string Title;
  Rgb Color = 0;
  bool Active = true;
  std::vector<std::string> Labels;  // one per value (Windows-1252)
  std::vector<double> Values;

  void Clear() {
    Labels.clear();
    Values.clear();
  }
  void Add(double value, std::string label) {
    Values.push_back(value);
    Labels.push_back(std::move(label));
  }
};

class Chart final : public ElementData {
 public:
  ChartStyle Style = ChartStyle::Line;
  std::string Title, XTitle, YTitle;
  bool Legend = true;
  std::vector<ChartSeries> Series;  // as many as the template's series=

  // Series n, counted from 1; std::out_of_range beyond the template's series.
  ChartSeries& At(int n) { return Series.at(static_cast<size_t>(n - 1)); }
};

// The chart of the element of that name (case-insensitive); null when there is no such element
// or it is not a chart.
Chart* FindChart(const Template& t, std::string_view name);

// A Windows colour value (red in the lowest byte) as 0xRRGGBB.
Rgb RgbFromWindowsColor(uint32_t color);

// A value axis: from Min to Max by Step, covering lo..hi with at most maxTicks steps of 1, 2,
// 2.5 or 5 times a power of ten.
struct NiceAxis {
  double Min = 0, Max = 1, Step = 1;
};
NiceAxis MakeNiceAxis(double lo, double hi, int maxTicks);

std::unique_ptr<IElementKind> NewChartKind();

}  // namespace tb::report
