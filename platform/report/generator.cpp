/*
 * Turns a report template and an open dataset into pages of positioned items. A Generator first
 * binds the template's expressions to numbered slots, then evaluates them through those slots
 * while it walks the records. A band takes two steps: LayoutBand evaluates and measures it into a
 * Laid, and Emit writes that to the current page, often by way of Place, which breaks the page
 * when needed. Page position, open groups and variable totals are shared by these steps, so order
 * matters: bind before layout, and print the last footer before page counts are filled in.
 */
#include "platform/report/generator.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/report/elementkind.h"
#include "platform/report/memofill.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportfonts.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

constexpr double kEps = 0.01;  // points: below this, positions count as equal

// These two kinds become TextRuns inside this class; an element of another kind is drawn by its
// own Emit, found through FindElementKind.
bool IsTextKind(const Element& e) { return e.Kind == "text" || e.Kind == "memo"; }

// One element of a laid-out band instance.
struct Placed {
  const Element* E = nullptr;
  double Y = 0, H = 0;  // within the band, after stretching
  std::string Text;
  // The typed value goes to the band stream beside the formatted text. Deferred items leave both
  // unset here, and FinishDeferred fills them in from Captured.
  Variant Value;
  bool Deferred = false;
  std::vector<Variant> Captured;
};

// An invisible band keeps zero height and no items, so callers must test Visible before they use
// the rest.
struct Laid {
  bool Visible = false;
  double Height = 0;
  std::vector<Placed> Items;
};

// A text waiting for the page numbers and counts.
struct DeferredText {
  // Page and item are kept as indexes, not pointers, because both vectors still grow after the
  // entry is made.
  size_t Page = 0;
  size_t Item = 0;
  long Band = -1, Cell = -1;  // its place in the band stream, when recorded
  const Element* E = nullptr;
  std::vector<Variant> Captured;
};

// Sum and Running use Acc, Count uses Count, Min and Max use Best, which stays empty until the
// first value that is not null.
struct VarState {
  long double Acc = 0;
  int64_t Count = 0;
  Variant Best;
};

struct FieldSlot {
  const Pipeline* Pipe = nullptr;
  std::string Name;  // upper case
  // Stays null when the pipeline was closed at binding time; FieldValue then yields null.
  TField* Field = nullptr;
};

long double NumberOf(const Variant& v, const TFormatSettings& fs) {
  if (v.IsNullOrEmpty()) return 0;
  // Currency is held as a whole number of ten-thousandths, so 125000 becomes 12.5. Dividing as
  // long double avoids going through double. Null and empty values count as 0.
  if (v.VarType() == varCurrency) return static_cast<long double>(v.AsCurrency().Value) / 10000.0L;
  return v.AsDouble(fs);
}

bool IsNumber(const Variant& v) {
  auto t = v.VarType();
  return t != varString && t != varNull && t != varEmpty && t != varArray;
}

// Acts as binder and as evaluation scope at once: the slots returned by the Bind methods index the
// same vectors that FieldValue, NameValue and CallHost read. Those vectors are not cleared between
// runs, so each run gets its own instance.
class Generator final : public IExprBinder, public IExprScope, public IElementScope {
 public:
  Generator(Template& t, const GenerateContext& c, PageSet& out) : t_(t), c_(c), out_(out) {}

  // Clears the output and binds before laying out, so an unknown name throws before the first page
  // exists.
  bool Run() {
    out_ = PageSet();
    BindAll();
    return Lay();
  }

  void BindAll() {
    for (auto& g : t_.Groups) {
      g.Key.Bind(*this);
      g.NewPage.Bind(*this);
    }
    for (auto& v : t_.Variables) {
      v.Value.Bind(*this);
      v.Start.Bind(*this);
    }
    for (Band* b : t_.AllBands()) {
      b->Visible.Bind(*this);
      for (auto& e : b->Elements) {
        e.Value.Bind(*this);
        e.Visible.Bind(*this);
        for (auto& [name, ex] : e.KindExprs) ex.Bind(*this);
      }
    }
  }

 private:
  bool Lay() {
    // The states must exist before ResetVar runs, since a start expression may itself read a
    // variable through NameValue.
    vars_.assign(t_.Variables.size(), VarState());
    for (size_t i = 0; i < vars_.size(); ++i) ResetVar(i);
    TDataSet* ds = c_.Main->DataSet();
    if (!ds || !ds->Active())
      throw EReportError("The data of pipeline " + c_.Main->Name() + " is not open");
    NewPage(false);
    // For a single-record report the dataset stays where the caller put it; First would print the
    // wrong record.
    bool current = c_.Main->Range() == PipelineRange::CurrentRecord;
    if (!current) ds->First();
    if (!ds->IsEmpty()) {
      if (!Walk(*ds, current)) return false;
    } else if (!Tick()) {
      // Empty data still asks the progress handler once, then goes on to the summary and the page
      // footer.
      return false;
    }
    if (t_.Summary) {
      Laid l = LayoutBand(*t_.Summary);
      Place(*t_.Summary, l);
    }
    // The last footer may add deferred texts of its own, so it has to be printed before
    // FinishDeferred runs.
    FinishPage();
    FinishDeferred();
    return true;
  }

  // ---- the walk ----
  bool Walk(TDataSet& ds, bool current) {
    // Prints the records in order and handles group breaks. The keys of the previous record are
    // kept, because a break shows only once the dataset already stands on the next one.
    std::vector<std::string> keys = GroupKeys();
    OpenGroups(0);
    for (;;) {
      PrintDetail();
      if (!Tick()) return false;
      if (current) break;
      ds.Next();
      if (ds.Eof()) break;
      std::vector<std::string> next = GroupKeys();
      // Finds the outermost group whose key changed. Keys (A,1) then (A,2) give level 1; (A,1)
      // then (B,1) give level 0, so the inner group closes too although its own key is equal. With
      // no change the level equals the number of groups.
      int level = static_cast<int>(std::mismatch(keys.begin(), keys.end(), next.begin()).first -
                                   keys.begin());
      keys = std::move(next);
      if (level == static_cast<int>(keys.size())) continue;
      // Footers see the group's last record, with the look-ups the scroll handlers set for it.
      ds.Prior();
      CloseGroups(level);
      // Back to the record that caused the break, so that the new headers and the next detail read
      // its fields.
      ds.Next();
      OpenGroups(level);
    }
    CloseGroups(0);
    return true;
  }

  // Called after a record has printed, so the handler sees a count that includes it. A false
  // answer stops the walk and makes Run return false.
  bool Tick() {
    ++records_;
    return !c_.Progress || c_.Progress(records_, out_.PageCount());
  }

  // Keys are compared as formatted text. There is one per group, outer to inner, so two key lists
  // have equal length, which the mismatch in Walk relies on.
  std::vector<std::string> GroupKeys() {
    std::vector<std::string> keys;
    keys.reserve(t_.Groups.size());
    for (const auto& g : t_.Groups) keys.push_back(FormatValue(Eval(g.Key), "", Settings()));
    return keys;
  }

  void OpenGroups(int level) {
    int n = static_cast<int>(t_.Groups.size());
    // Variables of all groups about to open are reset first, so that the headers laid out below
    // already see fresh values.
    for (int g = level; g < n; ++g)
      for (size_t i = 0; i < vars_.size(); ++i)
        if (t_.Variables[i].ResetGroup == g) ResetVar(i);
    // Only the groups outside this level are still open; a page break from here on must not
    // reprint headers that are yet to print.
    openLevel_ = level;
    for (int g = level; g < n; ++g) {
      const Group& group = t_.Groups[static_cast<size_t>(g)];
      // A group that resets page numbers goes through StartDocument, which breaks the page itself,
      // so its NewPage expression is not looked at.
      if (group.ResetPageNo) StartDocument();
      else if (!group.NewPage.Empty() && EvalBool(group.NewPage) && BodyHasContent()) NewPage(false);
    }
    // Headers keep with the first detail: lay them out first, then move them all when the lot
    // does not fit.
    std::vector<Laid> headers;
    double need = 0;
    bool keep = false;
    for (int g = level; g < n; ++g) {
      const Group& group = t_.Groups[static_cast<size_t>(g)];
      headers.push_back(group.Header ? LayoutBand(*group.Header) : Laid());
      need += headers.back().Visible ? headers.back().Height : 0;
      keep = keep || group.KeepWithDetail;
    }
    if (keep && t_.Detail) {
      // Laid out only to learn its height. The handler is held back because PrintDetail lays the
      // same record out again and calls it then.
      Laid first = LayoutBand(*t_.Detail, false);
      if (first.Visible) need += first.Height;
    }
    // With an empty body a new page would gain nothing, so a lot taller than the page prints where
    // it is instead of leaving a blank page.
    if (y_ + need > bodyBottom_ + kEps && BodyHasContent()) NewPage(false);
    for (int g = level; g < n; ++g) {
      // If placing this header breaks the page, NewPage reprints only the groups outside it;
      // counting this one as open already would print its header twice.
      openLevel_ = g;
      const Group& group = t_.Groups[static_cast<size_t>(g)];
      if (group.Header) Place(*group.Header, headers[static_cast<size_t>(g - level)]);
      openLevel_ = g + 1;
    }
  }

  void CloseGroups(int level) {
    for (int g = static_cast<int>(t_.Groups.size()) - 1; g >= level; --g) {
      const Group& group = t_.Groups[static_cast<size_t>(g)];
      // While its footer prints the group still counts as open, so a footer pushed to a new page
      // gets the group's reprinted header above it.
      openLevel_ = g + 1;
      if (group.Footer) {
        Laid l = LayoutBand(*group.Footer);
        Place(*group.Footer, l);
      }
      openLevel_ = g;
    }
  }

  void PrintDetail() {
    // Variables take in the record before the band is laid out, so a running total in the detail
    // includes its own line. This also happens when the detail is missing or hidden.
    UpdateVars();
    if (!t_.Detail) return;
    Laid l = LayoutBand(*t_.Detail);
    if (!l.Visible) return;
    const Band& b = *t_.Detail;
    if (b.Columns <= 1) {
      Place(b, l);
      return;
    }
    double width = b.ColumnWidth > 0 ? b.ColumnWidth : width_ / b.Columns;
    if (col_ == 0) {
      // The page break is decided at the first cell of a row, by that cell's height; the later
      // cells stay on the same line.
      if (y_ + l.Height > bodyBottom_ + kEps && BodyHasContent()) NewPage(false);
      rowTop_ = y_;
      rowHeight_ = 0;
    }
    Emit(b, l, left_ + col_ * width, rowTop_);
    // y_ stays at the row's top until the row closes; then FlushColumns moves it down by the
    // tallest cell.
    rowHeight_ = std::max(rowHeight_, l.Height);
    if (++col_ >= b.Columns) FlushColumns();
  }

  // ---- variables ----
  void ResetVar(size_t i) {
    const Variable& v = t_.Variables[i];
    vars_[i] = VarState();
    // The start value goes into Acc, so it affects Sum and Running but not Count, Min or Max.
    if (!v.Start.Empty()) vars_[i].Acc = NumberOf(Eval(v.Start), Settings());
  }

  void UpdateVars() {
    for (size_t i = 0; i < vars_.size(); ++i) {
      const Variable& v = t_.Variables[i];
      VarState& s = vars_[i];
      // Without a value expression each record counts as 1, so a plain count variable counts
      // records. Variables update in template order, so an expression naming an earlier one sees
      // its new value.
      Variant value = v.Value.Empty() ? Variant(1) : Eval(v.Value);
      switch (v.Kind) {
        case VarKind::Count:
          if (!value.IsNullOrEmpty()) ++s.Count;
          break;
        case VarKind::Sum:
        case VarKind::Running:
          s.Acc += NumberOf(value, Settings());
          break;
        case VarKind::Min:
        case VarKind::Max: {
          if (value.IsNullOrEmpty()) break;
          if (s.Best.IsNullOrEmpty()) {
            s.Best = value;
            break;
          }
          // Two numbers compare by value, so 9 is below 10; in other cases both are compared as
          // formatted text, where "10" sorts before "9".
          int cmp = IsNumber(value) && IsNumber(s.Best)
                        ? (NumberOf(value, Settings()) < NumberOf(s.Best, Settings())   ? -1
                           : NumberOf(value, Settings()) > NumberOf(s.Best, Settings()) ? 1 : 0)
                        : CompareStr(FormatValue(value, "", Settings()), FormatValue(s.Best, "", Settings()));
          if ((v.Kind == VarKind::Min && cmp < 0) || (v.Kind == VarKind::Max && cmp > 0)) s.Best = value;
          break;
        }
      }
    }
  }

  // ---- pages ----
  Page& CurrentPage() { return out_.Pages.back(); }

  // bodyTop_ lies below the page header and reprinted group headers, so a page holding only those
  // counts as empty. An open column row counts as content although y_ has not moved yet.
  bool BodyHasContent() const { return y_ > bodyTop_ + kEps || col_ > 0; }

  void FlushColumns() {
    if (col_ == 0) return;
    y_ = rowTop_ + rowHeight_;
    col_ = 0;
  }

  void StartDocument() {
    if (BodyHasContent()) {
      NewPage(true);
      return;
    }
    Page& p = CurrentPage();
    // The body is still empty, so this page is relabelled as the first of a new document. If it is
    // already a first page nothing changes, so two groups that reset on the same record start just
    // one document.
    if (p.PageInDocument > 1) {
      p.Document = ++doc_;
      p.PageInDocument = 1;
    }
  }

  // Closes the current page with its footer, then opens the next one and prints what belongs at
  // its top. Bands here go straight to Emit, because Place could call NewPage again.
  void NewPage(bool newDocument) {
    FlushColumns();
    bool first = out_.Pages.empty();
    if (!first) FinishPage();
    Page p;
    p.Width = t_.Page.Width;
    p.Height = t_.Page.Height;
    if (first || newDocument) {
      if (!first) ++doc_;
      p.PageInDocument = 1;
    } else {
      // The new page is not in the set yet, so CurrentPage is still the one just finished.
      p.PageInDocument = CurrentPage().PageInDocument + 1;
    }
    p.Document = doc_;
    out_.Pages.push_back(std::move(p));
    for (size_t i = 0; i < vars_.size(); ++i)
      if (t_.Variables[i].ResetPage) ResetVar(i);
    left_ = t_.Page.Left;
    width_ = t_.Page.Width - t_.Page.Left - t_.Page.Right;
    // The footer's space is reserved from its template boxes, so the body's end is known before
    // the footer is laid out. A 297 mm page with a 10 mm bottom margin and a 10 mm footer has its
    // body end at 277 mm.
    footerHeight_ = t_.PageFooter ? FixedHeight(*t_.PageFooter) : 0;
    bodyBottom_ = t_.Page.Height - t_.Page.Bottom - footerHeight_;
    y_ = t_.Page.Top;
    // The title opens the report, above the first page's header.
    if (first && t_.Title) {
      Laid l = LayoutBand(*t_.Title);
      if (l.Visible) {
        Emit(*t_.Title, l, left_, y_);
        y_ += l.Height;
      }
    }
    if (t_.PageHeader) {
      Laid l = LayoutBand(*t_.PageHeader);
      if (l.Visible) {
        Emit(*t_.PageHeader, l, left_, y_);
        y_ += l.Height;
      }
    }
    for (int g = 0; g < openLevel_; ++g) {
      const Group& group = t_.Groups[static_cast<size_t>(g)];
      if (!group.Header || !group.Header->Reprint) continue;
      Laid l = LayoutBand(*group.Header);
      if (!l.Visible) continue;
      Emit(*group.Header, l, left_, y_);
      // Marks the copy in the band stream, so a reader can tell it from the group's first header.
      if (c_.RecordBands) CurrentPage().Bands.back().Repeated = true;
      y_ += l.Height;
    }
    bodyTop_ = y_;
  }

  void FinishPage() {
    FlushColumns();
    if (!t_.PageFooter) return;
    Laid l = LayoutBand(*t_.PageFooter);
    if (l.Visible) Emit(*t_.PageFooter, l, left_, t_.Page.Height - t_.Page.Bottom - footerHeight_);
  }

  static double FixedHeight(const Band& b) {
    double h = b.Height;
    // An element reaching below the band's height enlarges it: height 6 with an element at 4 and 5
    // high gives 9.
    for (const auto& e : b.Elements) h = std::max(h, e.Y + e.H);
    return h;
  }

  // ---- bands ----
  // Puts a laid-out band below what the page holds, or on a new page when it does not fit;
  // an anchored one at the bottom of the body.
  void Place(const Band& b, Laid& l) {
    if (!l.Visible) return;
    FlushColumns();
    if (b.AtBottom) {
      if (y_ > bodyBottom_ - l.Height + kEps) NewPage(false);
      Emit(b, l, left_, bodyBottom_ - l.Height);
      // Marks the body as full, so the next band with any height moves to a new page.
      y_ = bodyBottom_;
      return;
    }
    if (y_ + l.Height > bodyBottom_ + kEps && BodyHasContent()) NewPage(false);
    Emit(b, l, left_, y_);
    y_ += l.Height;
  }

  const ElementOverride* OverrideOf(const Element& e) const {
    // Overrides go by name, so an unnamed element cannot have one.
    if (e.Name.empty() || !c_.Overrides || c_.Overrides->empty()) return nullptr;
    auto it = c_.Overrides->find(UpperCase(e.Name));
    return it == c_.Overrides->end() ? nullptr : &it->second;
  }

  // Evaluates one instance of a band at the current record and measures it, without touching the
  // page. Positions are relative to the band's top.
  Laid LayoutBand(const Band& b, bool callHandler = true) {
    if (callHandler && c_.Handlers && !c_.Handlers->empty()) {
      auto it = c_.Handlers->find(UpperCase(b.Name));
      // Runs before anything is evaluated, so overrides set by the handler apply to this same
      // instance.
      if (it != c_.Handlers->end()) it->second(b);
    }
    Laid l;
    l.Visible = b.Visible.Empty() || EvalBool(b.Visible);
    if (!l.Visible) return l;
    std::vector<const Element*> order;
    order.reserve(b.Elements.size());
    for (const auto& e : b.Elements) order.push_back(&e);
    // Memos must be measured before the elements below them are placed. The stable sort keeps
    // template order among elements with the same top.
    std::stable_sort(order.begin(), order.end(),
                     [](const Element* a, const Element* c) { return a->Y < c->Y; });
    // Stretched memos: their bottom as in the template, and how far everything below them
    // moves down.
    std::vector<std::pair<double, double>> pushes;
    // Takes the largest push among memos ending at or above y. A memo with its bottom at 5 that
    // grows by 12 moves an element at 6 to 18, while one at 4 stays.
    auto shiftAt = [&](double y) {
      double s = 0;
      for (auto [bottom, shift] : pushes)
        if (bottom <= y + kEps) s = std::max(s, shift);
      return s;
    };
    for (const Element* e : order) {
      const ElementOverride* o = OverrideOf(*e);
      bool visible = o && o->Visible ? *o->Visible : (e->Visible.Empty() || EvalBool(e->Visible));
      if (!visible) continue;
      double shift = shiftAt(e->Y);
      Placed p;
      p.E = e;
      p.Y = e->Y + shift;
      p.H = e->H;
      if (IsTextKind(*e)) {
        if (o && o->Text) {
          p.Text = *o->Text;
          p.Value = Variant(p.Text);
        } else if (e->Value.NeedsPageCounts()) {
          p.Deferred = true;
          // Field and variable values are taken now, while the dataset stands on this record; only
          // the page numbers and counts are added later.
          p.Captured = Capture(e->Value);
        } else {
          p.Value = Eval(e->Value);
          p.Text = FormatValue(p.Value, e->Format, Settings());
        }
        if (!p.Deferred && e->Wrap && HasMemoFills(*e)) {
          p.Text = FillMemoPlaceholders(std::move(p.Text), *e, *this);
          p.Value = Variant(p.Text);
        }
        // A deferred text has no final wording yet, so it keeps its template height.
        if (e->Stretch && !p.Deferred) {
          double measured = MeasureWrappedText(p.Text, e->Font, e->W);
          if (measured > e->H) {
            p.H = measured;
            // The memo's own shift is added to its growth, so pushes add up: a memo moved down by
            // 12 that grows by 3 pushes what follows by 15.
            pushes.emplace_back(e->Y + e->H, shift + measured - e->H);
          }
        }
      }
      l.Height = std::max(l.Height, p.Y + p.H);
      l.Items.push_back(std::move(p));
    }
    // The band's lower edge moves like an element, which keeps the blank space under a grown memo.
    l.Height = std::max(l.Height, b.Height + shiftAt(b.Height));
    return l;
  }

  int FontOf(const Element& e) {
    auto [it, added] = fontOf_.try_emplace(&e, 0);
    if (added) it->second = out_.FontIndex(e.Font);
    return it->second;
  }

  // The element's font for this text: its own, or for a shrinking text too wide for its box the
  // largest size in tenths of a point that fits, not below the minimum.
  int FontFor(const Element& e, const std::string& text) {
    if (!e.Shrink || e.Font.Size <= kShrinkMinimumSize || text.empty()) return FontOf(e);
    const double width = MeasureTextWidth(text, e.Font);
    if (width <= e.W) return FontOf(e);
    // For size 14, a box of 100 and a text 130 wide, the ratio gives 10.76, cut to 10.7.
    FontSpec f = e.Font;
    // Unhinted widths grow with the size, so the ratio is close; step down to make sure.
    f.Size = std::max(kShrinkMinimumSize, std::floor(e.Font.Size * e.W / width * 10) / 10);
    while (f.Size > kShrinkMinimumSize && MeasureTextWidth(text, f) > e.W)
      f.Size = std::max(kShrinkMinimumSize, f.Size - 0.1);
    return out_.FontIndex(f);
  }

  void Emit(const Band& b, Laid& l, double x, double y) {
    Page& page = CurrentPage();
    BandRecord* rec = nullptr;
    if (c_.RecordBands) {
      // Group headers and footers are recorded under their group's name, other bands under their
      // own.
      const std::string& name =
          b.Group >= 0 ? t_.Groups[static_cast<size_t>(b.Group)].Name : b.Name;
      // The pointer holds only until the next band is added to this page; the loop below adds
      // cells and items but no bands.
      rec = &page.Bands.emplace_back(BandRecord{b.Kind, name, {}});
    }
    for (auto& p : l.Items) {
      const Element& e = *p.E;
      if (!IsTextKind(e)) {
        FindElementKind(e.Kind)->Emit(e, x + e.X, y + p.Y, *this, page.Items);
        continue;
      }
      page.Items.emplace_back(
          TextRun{x + e.X, y + p.Y, e.W, p.H, FontFor(e, p.Text), e.Alignment, e.Wrap, e.Color, p.Text});
      if (rec)
        rec->Cells.push_back(BandCell{e.Name, p.Value, p.Text, e.Format, x + e.X, y + p.Y, e.W,
                                      e.XlsCol, e.XlsNumber, e.Font.Bold});
      // Recorded after the run and its cell were appended, so both are the last ones. Captured is
      // moved out, so a Laid can be emitted only once.
      if (p.Deferred)
        deferred_.push_back(DeferredText{
            out_.Pages.size() - 1, page.Items.size() - 1,
            rec ? static_cast<long>(page.Bands.size()) - 1 : -1,
            rec ? static_cast<long>(rec->Cells.size()) - 1 : -1, &e, std::move(p.Captured)});
    }
  }

  void FinishDeferred() {
    // Documents are numbered from 0 to doc_. The highest page number found in each one is its page
    // count.
    docPages_.assign(static_cast<size_t>(doc_) + 1, 0);
    for (const auto& p : out_.Pages)
      docPages_[static_cast<size_t>(p.Document)] =
          std::max(docPages_[static_cast<size_t>(p.Document)], p.PageInDocument);
    // From here PageValue answers for curPage_ instead of the last page, and with final counts.
    finishing_ = true;
    for (auto& d : deferred_) {
      curPage_ = d.Page;
      Variant v;
      try {
        v = d.E->Value.Finish(d.Captured, *this);
      } catch (const ETemplateError&) {
        throw;
      } catch (const std::exception& e) {
        throw ETemplateError(d.E->Line, e.what());
      }
      std::string text = FormatValue(v, d.E->Format, Settings());
      Page& page = out_.Pages[d.Page];
      TextRun& run = std::get<TextRun>(page.Items[d.Item]);
      run.Text = text;
      // At layout the text was empty and got the element's own font, so a shrinking one is fitted
      // only now.
      run.Font = FontFor(*d.E, text);
      if (d.Band >= 0) {
        BandCell& cell = page.Bands[static_cast<size_t>(d.Band)].Cells[static_cast<size_t>(d.Cell)];
        cell.Value = v;
        cell.Text = text;
      }
    }
    finishing_ = false;
  }

  // ---- expressions ----
  template <typename F>
  auto Guard(const Expr& e, F f) {
    // Gives any failure the template line of the expression. An ETemplateError passes unchanged,
    // so the line it already carries is kept.
    try {
      return f();
    } catch (const ETemplateError&) {
      throw;
    } catch (const std::exception& ex) {
      throw ETemplateError(e.Line(), ex.what());
    }
  }
  Variant Eval(const Expr& e) {
    return Guard(e, [&] { return e.Evaluate(*this); });
  }
  std::vector<Variant> Capture(const Expr& e) {
    return Guard(e, [&] { return e.Capture(*this); });
  }
  bool EvalBool(const Expr& e) {
    Variant v = Eval(e);
    // Null and empty count as false.
    return Guard(e, [&] { return !v.IsNullOrEmpty() && v.AsBoolean(Settings()); });
  }

  int BindField(std::string_view pipeline, std::string_view field) override {
    const Pipeline* pipe = c_.Pipelines ? c_.Pipelines->Find(pipeline) : nullptr;
    if (!pipe) throw EReportError("unknown pipeline '" + std::string(pipeline) + "'");
    std::string name = UpperCase(field);
    // Uses of the same field share one slot.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i].Pipe == pipe && fields_[i].Name == name) return static_cast<int>(i);
    TField* f = pipe->FindField(field);
    // A pipeline whose dataset is closed reads as empty; an open one must have the field.
    if (!f && pipe->Active())
      throw EReportError("field '" + std::string(field) + "' not found in pipeline '" +
                         pipe->Name() + "'");
    fields_.push_back(FieldSlot{pipe, name, f});
    return static_cast<int>(fields_.size()) - 1;
  }
  int BindName(std::string_view name) override {
    // The slot is the variable's index in the template, which is also its index in vars_. Names
    // match without regard to case.
    for (size_t i = 0; i < t_.Variables.size(); ++i)
      if (SameText(t_.Variables[i].Name, name)) return static_cast<int>(i);
    return -1;
  }
  int BindHostFunction(std::string_view name) override {
    if (!c_.Hosts) return -1;
    auto it = c_.Hosts->find(UpperCase(name));
    if (it == c_.Hosts->end()) return -1;
    // Points into the caller's map, which must stay unchanged until the run ends.
    hosts_.push_back(&it->second);
    return static_cast<int>(hosts_.size()) - 1;
  }

  Variant FieldValue(int slot) override {
    TField* f = fields_[static_cast<size_t>(slot)].Field;
    if (!f || f->IsNull()) return Variant::Null();
    return f->Value();
  }
  Variant NameValue(int slot) override {
    const VarState& s = vars_[static_cast<size_t>(slot)];
    switch (t_.Variables[static_cast<size_t>(slot)].Kind) {
      case VarKind::Count: return Variant(s.Count);
      case VarKind::Min:
      // Before the first value there is no minimum or maximum, so the result is null, not 0.
      case VarKind::Max: return s.Best.IsEmpty() ? Variant::Null() : s.Best;
      default: return Variant(static_cast<double>(s.Acc));
    }
  }
  Variant PageValue(PageFunction fn) override {
    // Start expressions are evaluated before the first page exists and read 0 here.
    if (out_.Pages.empty()) return Variant(0);
    size_t index = finishing_ ? curPage_ : out_.Pages.size() - 1;
    const Page& p = out_.Pages[index];
    switch (fn) {
      case PageFunction::PageNo: return Variant(static_cast<int64_t>(index + 1));
      case PageFunction::PageCount: return Variant(static_cast<int64_t>(out_.Pages.size()));
      case PageFunction::GroupPageNo: return Variant(static_cast<int64_t>(p.PageInDocument));
      case PageFunction::GroupPageCount:
        // During layout this is only the number of pages so far; the document's total is known
        // once finishing_ is set.
        return Variant(static_cast<int64_t>(
            finishing_ ? docPages_[static_cast<size_t>(p.Document)] : p.PageInDocument));
    }
    return Variant();
  }
  Variant CallHost(int slot, std::span<const Variant> args) override {
    return (*hosts_[static_cast<size_t>(slot)])(args);
  }
  const TFormatSettings& Settings() const override { return *c_.Settings; }
  Variant Evaluate(const Expr& e) override { return Eval(e); }
  int FontIndex(const FontSpec& font) override { return out_.FontIndex(font); }

  Template& t_;
  const GenerateContext& c_;
  PageSet& out_;
  std::vector<FieldSlot> fields_;
  std::vector<const std::function<Variant(std::span<const Variant>)>*> hosts_;
  std::vector<VarState> vars_;
  std::vector<DeferredText> deferred_;
  std::map<const Element*, int> fontOf_;
  std::vector<int> docPages_;
  int records_ = 0;
  int doc_ = 0;
  int openLevel_ = 0;  // groups whose headers have printed (reprinted on a new page)
  int col_ = 0;        // next detail column; 0 when no row is open
  double rowTop_ = 0, rowHeight_ = 0;
  double y_ = 0, bodyTop_ = 0, bodyBottom_ = 0, left_ = 0, width_ = 0, footerHeight_ = 0;
  bool finishing_ = false;
  size_t curPage_ = 0;
};

}  // namespace

bool GeneratePages(Template& t, const GenerateContext& context, PageSet& out) {
  return Generator(t, context, out).Run();
}

void BindTemplate(Template& t, const GenerateContext& context) {
  // Only there to satisfy the constructor; BindAll does not write to it.
  PageSet unused;
  Generator(t, context, unused).BindAll();
}

}  // namespace tb::report
