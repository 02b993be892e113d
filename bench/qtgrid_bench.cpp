// The grid of the Qt front end over 100,000 records, rendered off-screen: the time from making
// the form to its first paint, and the time per page while scrolling to the end (by the scroll
// bar, as the mouse does, and by PgDn, which moves the record under the cursor as well).
//
// Binding the grid component alone is measured too (over a dataset with record numbers it only
// counts the records), so the front end's share of opening is the difference.
#include <benchmark/benchmark.h>


#include <memory>
#include <string>

#include "platform/db/datasource.h"
#include "platform/db/testing/memdataset.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/testing/qtprobe.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace {

using namespace tb;

constexpr int kRecords = 100000;

const bool kOffscreen = [] {
  tb::testing::UseOffscreenPlatform();
  return true;
}();

struct TData {
  TData() {
    data.FieldDefs().Add("code", ftString, 10);
    data.FieldDefs().Add("name", ftString, 40);
    data.FieldDefs().Add("amount", ftFloat);
    data.Open();
    for (int i = 0; i < kRecords; ++i) {
      data.AppendRecord({Variant("C" + std::to_string(100000 + i)),
                         Variant("Customer number " + std::to_string(i)), Variant(i * 1.25)});
    }
    data.First();
    source.SetDataSet(&data);
  }
  ~TData() { source.SetDataSet(nullptr); }
  tb::testing::TMemDataSet data;
  TDataSource source{nullptr};
};

TData& Data() {
  static TData d;
  return d;
}

class TfrmGrid : public TForm {
 public:
  TfrmGrid() : TForm("frmGrid") {
    SetClientSize(640, 480);
    grdList.SetAlign(TAlign::Client);
    grdList.SetColumns({{"code", "Code", 90},
                        {"name", "Name", 250},
                        {"amount", "Amount", 100, "#,0.00", taRightJustify}});
  }
  ~TfrmGrid() override { grdList.SetDataSource(nullptr); }
  TDBGrid grdList{this, "grdList"};
};

TQtFrontEnd& FrontEnd() {
  static TQtFrontEnd fe;
  return fe;
}

// A key press and release on the grid's view, as the keyboard sends them.
void Key(TfrmGrid& form, uint16_t vk) { tb::testing::SendKey(FrontEnd(), form.grdList, vk); }

// The first paint of the form's window and the rows its grid's model then holds.
void FirstPaint(TfrmGrid& form) {
  tb::testing::PaintNow(FrontEnd(), form);
  benchmark::DoNotOptimize(tb::testing::GridModelRows(FrontEnd(), form.grdList));
}

void BM_GridSnapshotOnly(benchmark::State& state) {
  TData& d = Data();
  for (auto _ : state) {
    TfrmGrid form;
    form.grdList.SetDataSource(&d.source);
    benchmark::DoNotOptimize(form.grdList.RowCount());
  }
}
BENCHMARK(BM_GridSnapshotOnly)->Unit(benchmark::kMillisecond);

void BM_GridOpenToFirstPaint(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  for (auto _ : state) {
    TfrmGrid form;
    form.grdList.SetDataSource(&d.source);
    form.Show();
    FirstPaint(form);
    state.PauseTiming();
    form.Hide();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// The front end's share of opening: widgets, model and first paint of a grid already bound.
void BM_GridShowToFirstPaint(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  for (auto _ : state) {
    state.PauseTiming();
    auto form = std::make_unique<TfrmGrid>();
    form->grdList.SetDataSource(&d.source);
    state.ResumeTiming();
    form->Show();
    FirstPaint(*form);
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_GridShowToFirstPaint)->Unit(benchmark::kMillisecond);

// One page of the scroll bar and its paint; back to the top when the end is reached (not timed).
void BM_GridScrollBarPage(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  TfrmGrid form;
  form.grdList.SetDataSource(&d.source);
  form.Show();
  int64_t pages = 0;
  for (auto _ : state) {
    if (!tb::testing::GridScrollPage(FrontEnd(), form.grdList)) {
      state.PauseTiming();
      tb::testing::GridScrollTop(FrontEnd(), form.grdList);
      state.ResumeTiming();
      tb::testing::GridScrollPage(FrontEnd(), form.grdList);
    }
    ++pages;
  }
  state.counters["rows_per_page"] = tb::testing::GridRowsPerPage(FrontEnd(), form.grdList);
  state.SetItemsProcessed(pages);
}
BENCHMARK(BM_GridScrollBarPage)->Unit(benchmark::kMicrosecond);

// PgDn on the grid: the record under the cursor moves a page and the view follows.
void BM_GridPageDownKey(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  TfrmGrid form;
  form.grdList.SetDataSource(&d.source);
  form.Show();
  for (auto _ : state) {
    if (form.grdList.FocusedRow() >= form.grdList.RowCount() - 1) {
      state.PauseTiming();
      Key(form, VK_HOME);
      state.ResumeTiming();
    }
    Key(form, VK_NEXT);
    tb::testing::PaintNow(FrontEnd(), form.grdList);
  }
}
BENCHMARK(BM_GridPageDownKey)->Unit(benchmark::kMicrosecond);

// PgDn on the grid component alone, on a form that is not shown (no widgets).
void BM_GridPageDownHeadless(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  TfrmGrid form;
  form.grdList.SetDataSource(&d.source);
  for (auto _ : state) {
    if (form.grdList.FocusedRow() >= form.grdList.RowCount() - 1) {
      state.PauseTiming();
      form.grdList.SetFocusedRow(0);
      state.ResumeTiming();
    }
    form.grdList.DoKeyDown(VK_NEXT, 0);
  }
}
BENCHMARK(BM_GridPageDownHeadless)->Unit(benchmark::kMicrosecond);

// From the first record to the last with End, and the paint.
void BM_GridEndKey(benchmark::State& state) {
  TData& d = Data();
  FrontEnd();
  TfrmGrid form;
  form.grdList.SetDataSource(&d.source);
  form.Show();
  for (auto _ : state) {
    state.PauseTiming();
    Key(form, VK_HOME);
    tb::testing::PaintNow(FrontEnd(), form.grdList);
    state.ResumeTiming();
    Key(form, VK_END);
    tb::testing::PaintNow(FrontEnd(), form.grdList);
  }
  if (form.grdList.FocusedRow() != kRecords - 1) state.SkipWithError("End did not reach the last record");
}
BENCHMARK(BM_GridEndKey)->Unit(benchmark::kMillisecond);

}  // namespace
