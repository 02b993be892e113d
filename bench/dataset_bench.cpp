// Dataset framework speed: scrolling a million in-memory records of ten fields plus one
// calculated field, with and without reading every field through AsString.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/db/fieldkinds.h"
#include "platform/db/testing/memdataset.h"
#include "platform/rtl/datetime.h"

namespace {

using tb::testing::TMemDataSet;

// Times three passes over one dataset that Data() fills once and all the benchmarks share: a bare
// scroll, a scroll that reads every field as text, and one that reads a single integer. Each pass
// runs from First to Eof by Next and counts its records. Comparing the three separates the cost of
// moving from the cost of reading and of formatting. The dataset stays open at the position the
// last pass left, so every iteration has to begin with First.
constexpr int kRecords = 1000000;

// Built once: ten data fields of the common kinds and Total = Qty x Price.
TMemDataSet& Data() {
  // The lambda runs once, on the first call, and the static pointer keeps the dataset until the
  // program exits.
  static std::unique_ptr<TMemDataSet> ds = [] {
    auto d = std::make_unique<TMemDataSet>();
    auto& defs = d->FieldDefs();
    defs.Add("Code", tb::ftString, 10);
    defs.Add("Name", tb::ftString, 40);
    defs.Add("Qty", tb::ftInteger);
    defs.Add("Price", tb::ftFloat);
    defs.Add("Amount", tb::ftCurrency);
    defs.Add("Posted", tb::ftDate);
    defs.Add("Paid", tb::ftBoolean);
    defs.Add("Serial", tb::ftLargeint);
    defs.Add("Tax", tb::ftBCD, 2);
    defs.Add("Branch", tb::ftSmallint);
    // Total has no entry in the definitions, so the loop below would not make it; it is created by
    // hand.
    auto* total = new tb::TFloatField(d.get());
    total->SetFieldName("Total");
    total->SetCalculated(true);
    // Persistent fields replace the defaults: declare all of them from the definitions.
    for (int i = 0; i < defs.Count(); ++i) defs.Items(i)->CreateField(d.get());
    total->SetDataSet(d.get());
    tb::TField* qty = d->FindField("Qty");
    tb::TField* price = d->FindField("Price");
    // The field pointers are captured by value because the handler runs long after this lambda has
    // returned. For record 10, Qty is 10 and Price is 1.25 + 3, so Total is 42.5.
    d->OnCalcFields = [=](tb::TDataSet&) { total->SetAsFloat(qty->AsInteger() * price->AsFloat()); };
    d->Open();
    d->DisableControls();
    const double day = tb::EncodeDate(2024, 1, 1);
    for (int i = 0; i < kRecords; ++i) {
      // The ten values follow the order of the definitions; Total is calculated and gets none.
      // Serial reaches about 10^12, beyond 32 bits, so its product is taken in int64_t.
      d->AppendRecord({"C" + std::to_string(i % 5000), "Customer name " + std::to_string(i),
                       i % 100, 1.25 + i % 7, tb::Currency::FromRaw(int64_t(i) * 125),
                       tb::Variant::FromDate(day + i % 365), i % 2 == 0, int64_t(i) * 1000003,
                       tb::Currency::FromRaw(int64_t(i % 1000) * 600), int16_t(i % 20)});
    }
    d->EnableControls();
    return d;
  }();
  return *ds;
}

void BM_ScrollOnly(benchmark::State& state) {
  TMemDataSet& ds = Data();
  int64_t records = 0;
  for (auto _ : state) {
    ds.First();
    while (!ds.Eof()) {
      ds.Next();
      ++records;
    }
  }
  // kInvert turns records per second into seconds per record: 3,000,000 records in 0.3 s show as
  // 100 ns.
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollReadEveryFieldAsString(benchmark::State& state) {
  TMemDataSet& ds = Data();
  const int fieldCount = ds.FieldCount();
  int64_t records = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    ds.First();
    while (!ds.Eof()) {
      // Adding up the lengths gives each string a use, and DoNotOptimize after the loop keeps the
      // sum, so the reads cannot be dropped as dead code.
      for (int i = 0; i < fieldCount; ++i) bytes += ds.Fields()[i]->AsString().size();
      ds.Next();
      ++records;
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["fields"] = fieldCount;
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Divides the same time by single reads: with eleven fields, three passes make 33 million of
  // them.
  state.counters["per_field_read"] = benchmark::Counter(
      static_cast<double>(records * fieldCount), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollReadEveryFieldAsString)->Unit(benchmark::kMillisecond)->Iterations(3);

// The framework's own cost of one field read (no text formatting): an integer through AsInteger.
void BM_ScrollReadOneIntegerField(benchmark::State& state) {
  TMemDataSet& ds = Data();
  // The lookup by name happens once, before the loop, so the timing holds the read alone.
  tb::TField* qty = ds.FieldByName("Qty");
  int64_t records = 0, sum = 0;
  for (auto _ : state) {
    ds.First();
    while (!ds.Eof()) {
      sum += qty->AsInteger();
      ds.Next();
      ++records;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_record"] =
      benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScrollReadOneIntegerField)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
