/*
 * Draws line and bar charts as report primitives. Compile turns the attributes into a Chart with
 * its series, colours and titles but no values; FindChart hands out that same object so that its
 * series can be filled before Emit. Draw then takes room for titles, legend and labels off the
 * edges of the box, gets a round scale from MakeNiceAxis and plots the active series in what
 * remains.
 */
#include "platform/report/chart.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/os/cp1252.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportfonts.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

// The trend report's series colours (Windows values, red in the low byte) serve every chart
// whose template names fewer colours than series.
constexpr std::array<uint32_t, 13> kWindowsPalette = {
    0x000080, 0x00FF00, 0x00FFFF, 0x0000FF, 0xFF0000, 0x008000, 0x000000,
    0x808080, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x008080, 0x800000};

constexpr Rgb kGrid = 0xC8C8C8;
constexpr Rgb kAxis = 0x404040;

// Widths of texts in the chart's font, measured like the renderer lays them out.
class TextMeasure {
 public:
  explicit TextMeasure(const FontSpec& font)
      : ctx_(NewReportPangoContext()), layout_(pango_layout_new(ctx_)), desc_(NewFontDescription(font)) {
    pango_layout_set_font_description(layout_, desc_);
  }
  ~TextMeasure() {
    pango_font_description_free(desc_);
    g_object_unref(layout_);
    g_object_unref(ctx_);
  }
  // The object owns three raw Pango pointers; a copy would release them a second time.
  TextMeasure(const TextMeasure&) = delete;
  TextMeasure& operator=(const TextMeasure&) = delete;

  double Width(const std::string& text) {
    // Pango takes UTF-8 while the report's texts are Windows-1252; the length passed on is that of
    // the converted bytes.
    std::string utf8 = Cp1252ToUtf8(text);
    pango_layout_set_text(layout_, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    // Pango measures in units of 1/PANGO_SCALE, so with its 1024 units a width of 5120 is 5.0.
    return static_cast<double>(logical.width) / PANGO_SCALE;
  }

 private:
  // Members are initialised in the order declared here, and the layout is made from the context,
  // so the context must stay first.
  PangoContext* ctx_;
  PangoLayout* layout_;
  PangoFontDescription* desc_;
};

// Empty parts are kept: "a||b" gives three parts and an empty text gives one. The loop runs one
// past the end so that the last part needs no separator after it.
std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == sep) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

class ChartKind final : public IElementKind {
 public:
  std::string_view Name() const override { return "chart"; }
  bool Accepts(std::string_view a) const override {
    // Compile passes over keys it does not know, so a new attribute has to be added both here and
    // there.
    for (std::string_view k : {"style", "series", "title", "xtitle", "ytitle", "legend", "colors", "titles"})
      if (SameText(a, k)) return true;
    return false;
  }

  void Compile(Element& e) const override {
    auto chart = std::make_shared<Chart>();
    int count = 1;
    // Held back until the loop is done, since the series count they are checked against may come
    // later in the line.
    std::string colors, titles;
    for (const auto& a : e.Attrs) {
      auto needValue = [&] {
        if (a.Form == AttrForm::Flag) throw ETemplateError(e.Line, "'" + a.Key + "' needs a value");
      };
      if (SameText(a.Key, "style")) {
        if (SameText(a.Value, "line")) chart->Style = ChartStyle::Line;
        else if (SameText(a.Value, "bar")) chart->Style = ChartStyle::Bar;
        else throw ETemplateError(e.Line, "'style' must be one of line, bar, not '" + a.Value + "'");
      } else if (SameText(a.Key, "series")) {
        double n = 0;
        // Only whole numbers in range pass, so the cast below loses nothing; 2.5 is refused, and
        // so is NaN, which differs from its own floor.
        if (!TryStrToFloat(a.Value, n, DefaultFormatSettings()) || n != std::floor(n) || n < 1 ||
            n > kMaxChartSeries)
          throw ETemplateError(e.Line, "'series' must be a number from 1 to 25, not '" + a.Value + "'");
        count = static_cast<int>(n);
      } else if (SameText(a.Key, "legend")) {
        if (a.Form == AttrForm::Flag || SameText(a.Value, "yes")) chart->Legend = true;
        else if (SameText(a.Value, "no")) chart->Legend = false;
        else throw ETemplateError(e.Line, "'legend' must be yes or no, not '" + a.Value + "'");
      } else {
        needValue();
        if (SameText(a.Key, "title")) chart->Title = a.Value;
        else if (SameText(a.Key, "xtitle")) chart->XTitle = a.Value;
        else if (SameText(a.Key, "ytitle")) chart->YTitle = a.Value;
        else if (SameText(a.Key, "colors")) colors = a.Value;
        else if (SameText(a.Key, "titles")) titles = a.Value;
      }
    }
    if (e.W <= 0 || e.H <= 0) throw ETemplateError(e.Line, "a chart needs a width and a height");
    chart->Series.resize(static_cast<size_t>(count));
    // Every series gets a palette colour first, so a shorter colour list leaves the rest with
    // theirs. The palette repeats after 13: the 14th series looks like the first.
    for (size_t i = 0; i < chart->Series.size(); ++i)
      chart->Series[i].Color = RgbFromWindowsColor(kWindowsPalette[i % kWindowsPalette.size()]);
    if (!colors.empty()) {
      size_t i = 0;
      for (const auto& c : SplitList(colors, ' ')) {
        // Repeated blanks between colours do not use up a series.
        if (c.empty()) continue;
        if (i >= chart->Series.size()) throw ETemplateError(e.Line, "more colours than series");
        if (!ParseColor(c, chart->Series[i].Color))
          throw ETemplateError(e.Line, "'colors' must be colours #RRGGBB, not '" + c + "'");
        ++i;
      }
    }
    if (!titles.empty()) {
      auto list = SplitList(titles, '|');
      if (list.size() > chart->Series.size()) throw ETemplateError(e.Line, "more titles than series");
      // Titles go by position, and an empty part leaves its series untitled: "A||B" names the
      // first and third, and the second stays out of the legend.
      for (size_t i = 0; i < list.size(); ++i) chart->Series[i].Title = list[i];
    }
    e.Data = std::move(chart);
  }

  void Emit(const Element& e, double x, double y, IElementScope& scope,
            std::vector<Primitive>& out) const override {
    // The cast relies on Compile having stored a Chart in the element.
    Draw(static_cast<const Chart&>(*e.Data), e, x, y, scope, out);
  }

 private:
  static void Draw(const Chart& chart, const Element& e, double x, double y, IElementScope& scope,
                   std::vector<Primitive>& out);
};

std::string AxisLabel(double v, double step, const TFormatSettings& fs) {
  int decimals = step >= 1 ? 0 : std::min(6, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
  // One more decimal when the step is not whole at the first guess: 0.5 keeps one, but 0.25 gives
  // 2.5 tenths and so gets two.
  if (step < 1 && std::fabs(step * std::pow(10, decimals) - std::round(step * std::pow(10, decimals))) > 1e-9)
    ++decimals;  // 0.25
  std::string mask = decimals ? "#,0." + std::string(static_cast<size_t>(decimals), '0') : "#,0";
  // Ticks are computed by multiplying and adding, so the one at zero can be a tiny remainder; it
  // is labelled as exactly 0.
  if (std::fabs(v) < step * 1e-9) v = 0;
  return FormatFloat(mask, v, fs);
}

void ChartKind::Draw(const Chart& chart, const Element& e, double x, double y, IElementScope& scope,
                     std::vector<Primitive>& out) {
  const FontSpec& font = e.Font;
  FontSpec titleFont = font;
  titleFont.Bold = true;
  titleFont.Size = font.Size + 2;
  int labelFont = scope.FontIndex(font);
  TextMeasure measure(font);
  const double lineH = font.Size * 1.3;
  const double pad = 3;
  auto text = [&](double tx, double ty, double w, Align align, const std::string& s, int f) {
    out.emplace_back(TextRun{tx, ty, w, lineH, f, align, false, e.Color, s});
  };

  // These four edges move inward as each part is placed, so the order of the blocks below decides
  // the layout. y grows downwards.
  double top = y, bottom = y + e.H, left = x, right = x + e.W;
  if (!chart.Title.empty()) {
    text(left, top, e.W, Align::Center, chart.Title, scope.FontIndex(titleFont));
    top += titleFont.Size * 1.4;
  }
  std::vector<const ChartSeries*> active;
  size_t points = 0;
  const ChartSeries* labelled = nullptr;
  for (const auto& s : chart.Series)
    if (s.Active) {
      active.push_back(&s);
      // The first of the longest active series supplies the category labels and the number of
      // slots: with 3, 5 and 5 values it is the second.
      if (!labelled || s.Values.size() > points) labelled = &s, points = s.Values.size();
    }
  // Legend at the right: a swatch and the title of each active series that has one.
  std::vector<const ChartSeries*> legend;
  double legendW = 0;
  if (chart.Legend)
    for (const auto* s : active)
      if (!s->Title.empty()) {
        legend.push_back(s);
        legendW = std::max(legendW, measure.Width(s->Title));
      }
  if (!legend.empty()) {
    // The 12 covers the swatch of 8 and a gap. A title 40 wide asks for 58, but a chart 150 wide
    // allows only 50, which leaves the text 32.
    legendW = std::min(legendW + 12 + 2 * pad, e.W / 3);
    double ly = top + pad;
    for (const auto* s : legend) {
      double lx = right - legendW + pad;
      out.emplace_back(RectRun{lx, ly + lineH * 0.2, 8, lineH * 0.6, 0, 0, true, s->Color});
      text(lx + 12, ly, legendW - 12 - 2 * pad, Align::Left, s->Title, labelFont);
      ly += lineH;
    }
    right -= legendW + pad;
  }
  if (!chart.YTitle.empty()) {
    text(left, top, right - left, Align::Left, chart.YTitle, labelFont);
    top += lineH;
  }
  if (!chart.XTitle.empty()) {
    bottom -= lineH;
    text(left, bottom, right - left, Align::Center, chart.XTitle, labelFont);
  }
  bottom -= lineH + pad;  // category labels
  top += lineH / 2;       // room for the top value label

  // Both limits start at 0, so zero is on the axis even when the values run from 40 to 90; bars
  // need it as their base.
  double lo = 0, hi = 0;
  for (const auto* s : active)
    for (double v : s->Values)
      if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
  NiceAxis axis = MakeNiceAxis(lo, hi, 8);
  std::vector<std::pair<double, std::string>> ticks;
  double labelW = 0;
  // Rounded, not truncated, so that a quotient just under a whole number does not lose the top
  // tick. An axis from 0 to 100 by 20 has 5 steps and 6 ticks.
  int steps = static_cast<int>(std::llround((axis.Max - axis.Min) / axis.Step));
  for (int i = 0; i <= steps; ++i) {
    double v = axis.Min + i * axis.Step;
    ticks.emplace_back(v, AxisLabel(v, axis.Step, scope.Settings()));
    labelW = std::max(labelW, measure.Width(ticks.back().second));
  }
  // The plot can start only after the widest tick label is known, hence the separate loop that
  // collects the ticks first.
  double plotL = left + labelW + pad;
  // The titles and legend already emitted stay. Past this point the plot has a positive width and
  // height, which the divisions below need.
  if (right - plotL < 10 || bottom - top < 10) return;  // no room to draw
  // Maps axis.Min to the bottom edge and axis.Max to the top: on an axis from 0 to 100 between top
  // 20 and bottom 120, the value 25 lands at 95.
  auto yOf = [&](double v) { return bottom - (v - axis.Min) / (axis.Max - axis.Min) * (bottom - top); };
  for (const auto& [v, label] : ticks) {
    double ty = yOf(v);
    out.emplace_back(LineRun{plotL, ty, right, ty, v == 0 && axis.Min < 0 ? 0.6 : 0.3,
                             v == 0 && axis.Min < 0 ? kAxis : kGrid});
    text(left, ty - font.Size * 0.6, labelW, Align::Right, label, labelFont);
  }
  out.emplace_back(RectRun{plotL, top, right - plotL, bottom - top, 0.5, kAxis, false, 0xFFFFFF});

  // Without points an empty frame remains, with an axis from 0 to 1. Returning here also keeps the
  // slot width from dividing by zero and labelled from being used while null.
  if (points == 0) return;
  double slot = (right - plotL) / static_cast<double>(points);
  // Category labels, every k-th when they would overlap.
  double widest = 0;
  for (const auto& l : labelled->Labels) widest = std::max(widest, measure.Width(l));
  // With labels up to 40 wide, a pad of 3 and slots of 10, this is 4.3 rounded up to 5, so labels
  // 0, 5, 10 and so on are drawn.
  size_t every = std::max<size_t>(1, static_cast<size_t>(std::ceil((widest + pad) / slot)));
  for (size_t i = 0; i < labelled->Labels.size(); i += every) {
    double cx = plotL + (static_cast<double>(i) + 0.5) * slot;
    double w = slot * static_cast<double>(every);
    text(cx - w / 2, bottom + pad, w, Align::Center, labelled->Labels[i], labelFont);
  }
  if (chart.Style == ChartStyle::Bar) {
    // The bars of one point share 80% of its slot, with a tenth free on either side. For two
    // series and a slot of 50 each bar is 20 wide, and they start 5 and 25 into the slot.
    double group = slot * 0.8;
    double barW = group / static_cast<double>(active.size());
    double base = yOf(std::clamp(0.0, axis.Min, axis.Max));
    for (size_t s = 0; s < active.size(); ++s)
      for (size_t i = 0; i < active[s]->Values.size(); ++i) {
        double v = active[s]->Values[i];
        if (!std::isfinite(v)) continue;
        double bx = plotL + static_cast<double>(i) * slot + slot * 0.1 + static_cast<double>(s) * barW;
        double vy = yOf(v);
        // Taking the smaller y and the absolute height makes a proper rectangle for values on
        // either side of zero.
        out.emplace_back(RectRun{bx, std::min(vy, base), barW, std::fabs(base - vy), 0, 0, true,
                                 active[s]->Color});
      }
    return;
  }
  for (const auto* s : active) {
    PathRun path;
    path.Width = 1.5;
    path.Color = s->Color;
    for (size_t i = 0; i < s->Values.size(); ++i) {
      // A missing value gets no marker, and the line joins its neighbours directly; the others
      // keep their places because x comes from the index.
      if (!std::isfinite(s->Values[i])) continue;
      double px = plotL + (static_cast<double>(i) + 0.5) * slot, py = yOf(s->Values[i]);
      path.Points.push_back(px);
      path.Points.push_back(py);
      out.emplace_back(RectRun{px - 1.5, py - 1.5, 3, 3, 0, 0, true, s->Color});
    }
    // Points holds x and y in turn, so 4 numbers are two points; a single point shows as its
    // marker alone.
    if (path.Points.size() >= 4) out.emplace_back(std::move(path));
  }
}

}  // namespace

// Null when the name is unknown or belongs to another kind of element. The chart stays owned by
// the template's element, so the pointer must not be deleted or outlive it.
Chart* FindChart(const Template& t, std::string_view name) {
  Element* e = t.FindElement(name);
  if (!e || e->Kind != "chart") return nullptr;
  return dynamic_cast<Chart*>(e->Data.get());
}

// Swaps the low and high colour bytes and drops anything above them: 0x000080, a dark red in
// Windows order, becomes 0x800000.
Rgb RgbFromWindowsColor(uint32_t c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Finds the smallest round step that covers lo to hi in at most maxTicks intervals, with both ends
// moved out to multiples of it. From 0 to 90 in 8, the rough step is 11.25, 10 is too small, and
// 20 gives an axis from 0 to 100.
NiceAxis MakeNiceAxis(double lo, double hi, int maxTicks) {
  // An empty or reversed range becomes one unit wide; a width of zero would have no logarithm
  // below.
  if (!(hi > lo)) hi = lo + 1;
  maxTicks = std::max(1, maxTicks);
  double rough = (hi - lo) / maxTicks;
  double mag = std::pow(10.0, std::floor(std::log10(rough)));
  static constexpr double kSteps[] = {1, 2, 2.5, 5, 10, 20};
  for (double m : kSteps) {
    double step = m * mag;
    if (step < rough * (1 - 1e-9)) continue;
    // The small tolerance keeps a limit that already lies on a step from being pushed out by
    // another: a quotient of 3.0000000001 still ends at 3.
    double min = std::floor(lo / step + 1e-9) * step;
    double max = std::ceil(hi / step - 1e-9) * step;
    // Moving the ends out can cost an interval: -5 to 75 by 10 becomes -10 to 80, which is 9, so
    // with a limit of 8 the next step, 20, is taken.
    if ((max - min) / step <= maxTicks + 1e-9) return NiceAxis{min, max, step};
  }
  // Reached when no step fits, as for -1 to 1 in a single interval, which zero splits at any step;
  // the result then has more intervals than maxTicks.
  double step = 20 * mag;
  return NiceAxis{std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

std::unique_ptr<IElementKind> NewChartKind() { return std::make_unique<ChartKind>(); }

}  // namespace tb::report
