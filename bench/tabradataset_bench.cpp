// The dataset core against SQLite in the same run, on one five-field table of 100,000 records
// (Id INTEGER indexed and unique, Code VARCHAR(20), Qty INTEGER, Price FLOAT, Note VARCHAR(40)):
//   Scroll: every record in Id order through the dataset, reading all five fields through the
//           field objects; SQLite steps "SELECT Id, Code, Qty, Price, Note ... ORDER BY Id",
//           reading all five columns (the texts copied, as the fields copy them).
//   CursorScroll: the same walk on a bare cursor, for what the dataset adds to it.
//   Locate: 10,000 random Ids found through the dataset's Locate (the Id index serves it), the
//           Qty read; SQLite looks each up through its unique index on Id.
// Goal: the dataset at or below 1.5 times SQLite's time.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/components/tabradataset.h"
#include "engine/core/cursor/datacursor.h"

namespace {

using namespace tb;
using namespace tb::bench;

// Builds the same 100,000 rows in an engine table and in a SQLite table and walks or searches both
// with equal work. TEngineSide and TSqliteSide offer Scroll and Locate under the same names, so
// the benchmark templates run on either. Both add up the same terms from the columns they read,
// and the sum goes to DoNotOptimize so that the reads cannot be dropped. Instance holds one object
// of each side, and its methods leave it ready for another call, since the library repeats them as
// often as it needs.
constexpr int32_t kRecords = 100000;
constexpr int32_t kLookups = 10000;

// Repeats after 5003 ids, so codes are shared by about 20 records each; id 1 gives 7919 - 5003 =
// 2916, "C2916". The product stays within 32 bits up to the last id, where it is 791,900,000.
std::string CodeOf(int32_t id) { return "C" + std::to_string((id * 7919) % 5003); }
std::string NoteOf(int32_t id) { return "note of record " + std::to_string(id); }
int32_t QtyOf(int32_t id) { return (id * 31) % 977; }

// Shuffles all ids from 1 to 100,000 and keeps the first 10,000, so no id occurs twice and each
// has a record. The fixed seed gives both sides the same ids in the same order.
std::vector<int32_t> RandomIds() {
  std::vector<int32_t> ids(size_t(kRecords), 0);
  std::iota(ids.begin(), ids.end(), 1);
  std::mt19937 random(20261214);
  std::shuffle(ids.begin(), ids.end(), random);
  ids.resize(size_t(kLookups));
  return ids;
}

// An engine dataset over the items table of a core database.
class TBenchDataSet : public TTabraDataSet {
public:
  // Keeps a reference to the directory, which must outlive the dataset.
  TBenchDataSet(TDataDirectory& db) : TTabraDataSet(nullptr), db_(db) {}
  // Called here, while this class's part of the object and its overrides still exist; in the base
  // destructor, virtual calls would no longer reach them.
  ~TBenchDataSet() override { Destroying(); }
  // The transfer and stream methods do nothing, as the benchmarks only read through this dataset.
  void ImportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {}
  void ExportTable(const std::string&, char, bool, const std::vector<std::string>&,
                   const std::string&, const std::string&, char) override {}
  void LoadFromStream(TStream&) override {}
  void SaveToStream(TStream&) override {}

protected:
  // Supplies the open cursor that the dataset works on. The unique_ptr frees it if Open throws;
  // after release() it belongs to the caller.
  TDataCursor* CreateHandle() override {
    auto c = std::make_unique<TDataCursor>(db_);
    c->SetTableName("items");
    c->Open();
    return c.release();
  }

private:
  TDataDirectory& db_;
};

// Owns the database, the open dataset and pointers to its five fields. The constructor depends on
// its order: the table is created and filled before the dataset opens on it, and the fields are
// looked up once the dataset is open.
class TEngineSide {
public:
  TEngineSide() {
    Create();
    Fill();
    dataSet_ = std::make_unique<TBenchDataSet>(database_.Db());
    dataSet_->Open();
    id_ = dataSet_->FieldByName("Id");
    code_ = dataSet_->FieldByName("Code");
    qty_ = dataSet_->FieldByName("Qty");
    price_ = dataSet_->FieldByName("Price");
    note_ = dataSet_->FieldByName("Note");
  }

  int64_t Scroll() {
    int64_t sum = 0;
    // Goes back to the first record, so the walk is complete wherever an earlier Scroll or Locate
    // left the dataset.
    dataSet_->First();
    while (!dataSet_->Eof()) {
      sum += id_->AsInteger();
      sum += static_cast<int64_t>(code_->AsString().size());
      sum += qty_->AsInteger();
      // The fraction is cut off, as on the SQLite side: id 7 has price 1.75 and adds 1.
      sum += static_cast<int64_t>(price_->AsFloat());
      sum += static_cast<int64_t>(note_->AsString().size());
      dataSet_->Next();
    }
    return sum;
  }

  // The same walk on a bare cursor: what the dataset adds is the difference.
  int64_t CursorScroll() {
    // The cursor is opened anew in each call, so opening it is part of this time, whereas Scroll
    // uses a dataset that is already open.
    TDataCursor cursor(database_.Db());
    cursor.SetTableName("items");
    cursor.Open();
    std::vector<uint8_t> r(size_t(cursor.GetRecordSize()), 0);
    // Holds either text column with its terminator; the longest is Note, declared with 40
    // characters.
    char text[64];
    int32_t n = 0;
    double price = 0;
    bool isNull = false;
    int64_t sum = 0;
    cursor.SetToBegin();
    // Zero means that a record was read; any other result ends the walk.
    while (cursor.GetNextRecord(r.data()) == 0) {
      cursor.GetField(1, r.data(), isNull, &n);
      sum += n;
      cursor.GetField(2, r.data(), isNull, text);
      // Makes a string only to copy the text, as the field objects and the SQLite side do.
      sum += static_cast<int64_t>(std::string(text).size());
      cursor.GetField(3, r.data(), isNull, &n);
      sum += n;
      cursor.GetField(4, r.data(), isNull, &price);
      sum += static_cast<int64_t>(price);
      cursor.GetField(5, r.data(), isNull, text);
      sum += static_cast<int64_t>(std::string(text).size());
    }
    return sum;
  }

  int64_t Locate(const std::vector<int32_t>& ids) {
    int64_t sum = 0;
    for (int32_t id : ids) {
      if (!dataSet_->Locate("Id", Variant(id), {})) throw std::runtime_error("missing record");
      // Locate has made the found record the current one, so the field object now reads that
      // record's quantity.
      sum += qty_->AsInteger();
    }
    return sum;
  }

private:
  void Create() {
    std::vector<TFieldDefinition> fields = {
        BenchField(1, "Id", FLD_INTEGER, 0), BenchField(2, "Code", FLD_STRING, 20),
        BenchField(3, "Qty", FLD_INTEGER, 0), BenchField(4, "Price", FLD_FLOAT, 0),
        BenchField(5, "Note", FLD_STRING, 40)};
    // Done before the index is built, so that the definitions handed out by lookup already carry
    // their offsets.
    AssignFieldOffsets(fields);
    // Field numbers start at 1 and the vector at 0: number 2 returns fields[1], Code. Numbers
    // outside 1 to 5 return null.
    TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
    };
    TTableCreateSettings settings;
    settings.Fields = fields;
    const std::vector<TIndexDefinition> indexes = {BenchIndex(lookup, "", 1, true, true)};
    settings.Indexes = indexes;
    // The table that CreateTable returns is released at once; Fill and the dataset open it again
    // by name.
    database_.Db().ReleaseTable(database_.Db().CreateTable("items", std::string(), settings));
  }

  void Fill() {
    TDataCursor cursor(database_.Db());
    cursor.SetTableName("items");
    cursor.Open();
    std::vector<uint8_t> record(size_t(cursor.GetRecordSize()), 0);
    // The 100,000 appends form one transaction, committed and flushed at the end, before the
    // dataset opens.
    database_.Db().StartTransaction(false);
    for (int32_t id = 1; id <= kRecords; ++id) {
      uint8_t* r = record.data();
      // The buffer is reused, so the previous row's values are cleared first.
      cursor.ClearRecord(r);
      const std::string code = CodeOf(id), note = NoteOf(id);
      const int32_t qty = QtyOf(id);
      const double price = id * 0.25;
      cursor.SetField(1, r, false, false, &id);
      cursor.SetField(2, r, false, false, code.c_str());
      cursor.SetField(3, r, false, false, &qty);
      cursor.SetField(4, r, false, false, &price);
      cursor.SetField(5, r, false, false, note.c_str());
      cursor.AppendRecord(r, {.ComputeHash = true});
    }
    database_.Db().Commit({.ForceFlush = true, .End = true});
  }

  // Declared before dataSet_, so the dataset is destroyed while the database it refers to still
  // exists.
  TBenchDatabase database_;
  std::unique_ptr<TBenchDataSet> dataSet_;
  // These point to fields obtained from the dataset; they are not freed here and are not used
  // after it is gone.
  TField* id_ = nullptr;
  TField* code_ = nullptr;
  TField* qty_ = nullptr;
  TField* price_ = nullptr;
  TField* note_ = nullptr;
};

class TSqliteSide {
public:
  TSqliteSide() {
    peer_.Exec("CREATE TABLE items(Id INTEGER NOT NULL, Code VARCHAR(20), Qty INTEGER, "
               "Price REAL, Note VARCHAR(40))");
    // Id is declared NOT NULL but not as primary key, so it is an ordinary column beside SQLite's
    // own row key. A lookup goes through this index and then to the table row, instead of straight
    // to the row.
    peer_.Exec("CREATE UNIQUE INDEX ById ON items(Id)");
    peer_.InsertRows("INSERT INTO items VALUES(?, ?, ?, ?, ?)", kRecords,
                     [](sqlite3_stmt* s, int32_t row) {
                       // The row number counts from 0 and ids from 1, as in the engine's fill.
                       const int32_t id = row + 1;
                       const std::string code = CodeOf(id), note = NoteOf(id);
                       sqlite3_bind_int(s, 1, id);
                       sqlite3_bind_text(s, 2, code.c_str(), -1, SQLITE_TRANSIENT);
                       sqlite3_bind_int(s, 3, QtyOf(id));
                       sqlite3_bind_double(s, 4, id * 0.25);
                       sqlite3_bind_text(s, 5, note.c_str(), -1, SQLITE_TRANSIENT);
                     });
    scroll_ = peer_.Prepare("SELECT Id, Code, Qty, Price, Note FROM items ORDER BY Id");
    lookup_ = peer_.Prepare("SELECT Id, Code, Qty, Price, Note FROM items WHERE Id = ?");
  }
  ~TSqliteSide() {
    // Runs before peer_ is destroyed, as statements must be finalised before their connection
    // closes.
    sqlite3_finalize(scroll_);
    sqlite3_finalize(lookup_);
  }
  // A copy would finalise the same two statements a second time.
  TSqliteSide(const TSqliteSide&) = delete;
  TSqliteSide& operator=(const TSqliteSide&) = delete;

  int64_t Scroll() {
    int64_t sum = 0;
    while (sqlite3_step(scroll_) == SQLITE_ROW) {
      sum += sqlite3_column_int(scroll_, 0);
      // Result columns count from 0, while the parameters bound above count from 1.
      sum += static_cast<int64_t>(Text(scroll_, 1).size());
      sum += sqlite3_column_int(scroll_, 2);
      sum += static_cast<int64_t>(sqlite3_column_double(scroll_, 3));
      sum += static_cast<int64_t>(Text(scroll_, 4).size());
    }
    // Rewinds the statement so that the next call starts again at the first row.
    sqlite3_reset(scroll_);
    return sum;
  }

  int64_t Locate(const std::vector<int32_t>& ids) {
    int64_t sum = 0;
    for (int32_t id : ids) {
      sqlite3_bind_int(lookup_, 1, id);
      if (sqlite3_step(lookup_) != SQLITE_ROW) throw std::runtime_error("missing row");
      sum += sqlite3_column_int(lookup_, 2);
      // Comes after the column is read, because a reset ends access to the row, and before the
      // next bind, which needs a statement that is not in the middle of a run.
      sqlite3_reset(lookup_);
    }
    return sum;
  }

private:
  static std::string Text(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    // SQLite returns a null pointer for a NULL value, from which a std::string must not be built;
    // it becomes an empty string.
    return text != nullptr ? std::string(text) : std::string();
  }
  // Declared before peer_, whose file path is taken from it, and destroyed after it.
  TScratchDir dir_;
  TSqlitePeer peer_{dir_.Path() + "/items.db"};
  sqlite3_stmt* scroll_ = nullptr;
  sqlite3_stmt* lookup_ = nullptr;
};

// Each side is built once per run, before its first measurement.
template <class Side>
Side& Instance() {
  // Each Side type has its own static object, so the scroll and locate benchmarks of one side
  // share the same table.
  static Side side;
  return side;
}

template <class Side>
void BM_Scroll(benchmark::State& state) {
  Side& side = Instance<Side>();
  for (auto _ : state) benchmark::DoNotOptimize(side.Scroll());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_CursorScroll(benchmark::State& state) {
  TEngineSide& side = Instance<TEngineSide>();
  for (auto _ : state) benchmark::DoNotOptimize(side.CursorScroll());
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Side>
void BM_Locate(benchmark::State& state) {
  Side& side = Instance<Side>();
  // The ids are drawn before the timed loop, so the shuffle does not count.
  const std::vector<int32_t> ids = RandomIds();
  for (auto _ : state) benchmark::DoNotOptimize(side.Locate(ids));
  state.SetItemsProcessed(state.iterations() * kLookups);
}

// No iteration count is fixed, so the library repeats each benchmark until the time is long enough
// to measure.
BENCHMARK_TEMPLATE(BM_Scroll, TEngineSide)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Scroll, TSqliteSide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CursorScroll)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Locate, TEngineSide)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Locate, TSqliteSide)->Unit(benchmark::kMillisecond);

}  // namespace
