// The grid of the Qt front end over a table of 100,000 records in the engine, rendered
// off-screen: from making the form and opening the table to the first paint, one PgDn, End from
// the top, and the edit and post of one cell (a typed value and Enter). The grid reads rows by
// record number, so none of these walks the table.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabradefs.h"
#include "engine/components/tabratable.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/testing/qtprobe.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"
#include "platform/ui/uitypes.h"

namespace {

using namespace tb;

constexpr int kRecords = 100000;

const bool kOffscreen = [] {
  tb::testing::UseOffscreenPlatform();
  return true;
}();

// A directory holding the table "ledger": code (primary index), name, amount.
struct TTableDir {
  TTableDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tb-gridbench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary directory");
    path = pattern + "/";
    TTabraTable t;
    t.SetDatabaseName(path);
    t.SetTableName("ledger");
    t.FieldDefs().Add("code", ftString, {.Size = 10, .Required = true});
    t.FieldDefs().Add("name", ftString, {.Size = 40});
    t.FieldDefs().Add("amount", ftInteger);
    t.IndexDefs().Add("", "code", TIndexOptions{ixPrimary});
    t.CreateTable();
    t.Open();
    t.Database()->StartTransaction();
    for (int i = 0; i < kRecords; ++i) {
      t.Append();
      t.FieldByName("code")->SetAsString("C" + std::to_string(100000 + i));
      t.FieldByName("name")->SetAsString("Customer number " + std::to_string(i));
      t.FieldByName("amount")->SetAsInteger(i);
      t.Post();
      if (i % 10000 == 9999) {
        t.Database()->Commit();
        t.Database()->StartTransaction();
      }
    }
    t.Database()->Commit();
    t.Close();
  }
  ~TTableDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

TTableDir& Dir() {
  static TTableDir d;
  return d;
}

class TfrmLedger : public TForm {
 public:
  TfrmLedger() : TForm("frmLedger") {
    SetClientSize(640, 480);
    tblLedger.SetDatabaseName(Dir().path);
    tblLedger.SetTableName("ledger");
    dsLedger.SetDataSet(&tblLedger);
    grdLedger.SetAlign(TAlign::Client);
    grdLedger.SetColumns({{"code", "Code", 90},
                          {"name", "Name", 250},
                          {"amount", "Amount", 100, "#,0", taRightJustify, true,
                           TGridEditKind::Number}});
    grdLedger.SetEditable(true);
  }
  ~TfrmLedger() override {
    grdLedger.SetDataSource(nullptr);
    dsLedger.SetDataSet(nullptr);
  }
  // What opening the screen does: the table opens and the grid binds to it.
  void Open() {
    tblLedger.Open();
    grdLedger.SetDataSource(&dsLedger);
  }
  TTabraTable tblLedger;
  TDataSource dsLedger{nullptr};
  TDBGrid grdLedger{this, "grdLedger"};
};

TQtFrontEnd& FrontEnd() {
  static TQtFrontEnd fe;
  return fe;
}

void Key(TfrmLedger& form, uint16_t vk) { tb::testing::SendKey(FrontEnd(), form.grdLedger, vk); }

void FirstPaint(TfrmLedger& form) {
  tb::testing::PaintNow(FrontEnd(), form);
  benchmark::DoNotOptimize(tb::testing::GridModelRows(FrontEnd(), form.grdLedger));
}

// A shown form over the open table, painted once.
std::unique_ptr<TfrmLedger> ShownForm() {
  auto form = std::make_unique<TfrmLedger>();
  form->Open();
  form->Show();
  FirstPaint(*form);
  return form;
}

void BM_EngineGridOpenToFirstPaint(benchmark::State& state) {
  Dir();
  FrontEnd();
  for (auto _ : state) {
    auto form = std::make_unique<TfrmLedger>();
    form->Open();
    form->Show();
    FirstPaint(*form);
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
  state.counters["rows"] = kRecords;
}
BENCHMARK(BM_EngineGridOpenToFirstPaint)->Unit(benchmark::kMillisecond);

// PgDn: the record under the cursor moves a page and the view follows and paints.
void BM_EngineGridPageDown(benchmark::State& state) {
  auto form = ShownForm();
  for (auto _ : state) {
    if (form->grdLedger.FocusedRow() >= kRecords - 1) {
      state.PauseTiming();
      Key(*form, VK_HOME);
      state.ResumeTiming();
    }
    Key(*form, VK_NEXT);
    FirstPaint(*form);
  }
}
BENCHMARK(BM_EngineGridPageDown)->Unit(benchmark::kMillisecond);

// End from the top, and the paint of the last page.
void BM_EngineGridEnd(benchmark::State& state) {
  auto form = ShownForm();
  for (auto _ : state) {
    state.PauseTiming();
    Key(*form, VK_HOME);
    FirstPaint(*form);
    state.ResumeTiming();
    Key(*form, VK_END);
    FirstPaint(*form);
  }
  if (form->grdLedger.FocusedRow() != kRecords - 1) state.SkipWithError("End did not reach the end");
}
BENCHMARK(BM_EngineGridEnd)->Unit(benchmark::kMillisecond);

// A value typed into the focused row's amount cell and Enter: the record is written to the
// table and the grid shows it again.
void BM_EngineGridEditAndPost(benchmark::State& state) {
  auto form = ShownForm();
  Key(*form, VK_NEXT);
  int value = 0;
  for (auto _ : state) {
    tb::testing::TypeText(FrontEnd(), form->grdLedger, std::to_string(++value % 1000));
    Key(*form, VK_RETURN);
    FirstPaint(*form);
  }
  if (form->grdLedger.Walks() != 0) state.SkipWithError("the grid walked the table");
  if (form->tblLedger.FieldByName("amount")->AsInteger() != value % 1000)
    state.SkipWithError("the value was not posted");
}
BENCHMARK(BM_EngineGridEditAndPost)->Unit(benchmark::kMillisecond);

}  // namespace
