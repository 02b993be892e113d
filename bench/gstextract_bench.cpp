// The GST extraction of a quarter (April to June 2018): 100,000 document lines of the six priced
// document kinds (5 lines a document, debtors of ten industry codes, ZRL lines moving in June)
// and 20,000 taxed GL lines (10,000 journals of two lines). Reports rows per second; the goal
// is the whole extraction under 5 s.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/schema/shippedtables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "reports/gstextract.h"

namespace tb {
namespace {

constexpr int kDocLines = 100000;
constexpr int kLinesEach = 5;
// Journals have two lines each, so the loop that writes them runs to half this number.
constexpr int kGlLines = 20000;
constexpr int kDebtors = 500;
constexpr int kIndustries = 10;

// Share of the document lines per kind, in tenths: invoices dominate.
struct TKind {
  const char* Header;
  const char* Lines;
  bool Debtor;
  int Tenths;
};
// The tenths add up to 10, so the kinds together give exactly kDocLines. A kind with 0 tenths gets
// no documents. Debtor decides whether a kind's lines take supply or purchase tax codes.
constexpr TKind kKinds[] = {
    {"sales", "salesdet", true, 4}, {"apinv", "apinv2", false, 3}, {"arcn", "arcn2", true, 1},
    {"ardn", "ardn2", true, 1},     {"apcn", "apcn2", false, 0},   {"apdn", "apdn2", false, 1},
};

// Returns the first column of the first row, or 0 when the query finds nothing, so a mistyped tax
// code would show up as record 0 on the lines and not as an error.
int32_t RecordOf(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

struct TGstCompany {
  TGstCompany() {
    // The setting must hold the new directory before the data modules are made, which is why they
    // start as empty pointers and are filled here in the body.
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    // An exception here leaves the static in Company() unconstructed, so the next call would try
    // the whole construction again.
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    const TDateTime start = EncodeDate(2018, 4, 1);
    InCompanyTransaction({}, [&] {
      struct TCode {
        const char* Code;
        const char* Type;
        const char* MapTax;
      };
      const TCode codes[] = {{"SR", "SS", "5b"},  {"SR-0", "SS", "5b"}, {"DS", "SS", "5b"}, {"ZRL", "SZ", ""},
                             {"ZRE", "SZ", ""},   {"ES", "SE", ""},     {"OS", "SZ", ""},   {"TX", "PS", "6b"},
                             {"TX-0", "PS", "6b"}, {"TX-CG", "PS", "6b"}, {"IM", "PS", "6b"}, {"TX-N43", "PS", "6b"},
                             {"ZP", "PZ", ""},    {"BL", "PB", ""}};
      // Incremented before use, so the codes are numbered in array order from 1 for SR to 14 for
      // BL.
      int order = 0;
      for (const TCode& c : codes)
        RunSql("insert into taxcode (code, type, rate, gst03maptax, suppexporder) values (:c, :t, 6, :m, :o)",
               {{"c", Variant(std::string(c.Code))}, {"t", Variant(std::string(c.Type))},
                {"m", Variant(std::string(c.MapTax))}, {"o", Variant(++order)}});
      const auto code = [](const char* c) {
        return RecordOf(std::string("select record from taxcode where code='") + c + "'");
      };
      // The position in this array matters: the lines below charge tax on the first four supply
      // entries and the first five purchase entries. Repeating SR gives it three lines in seven. A
      // reordering must be matched in the test that computes gst.
      const int32_t supply[] = {code("SR"), code("SR"), code("SR"), code("DS"), code("ZRL"), code("ES"), code("OS")};
      const int32_t purchase[] = {code("TX"), code("TX"), code("TX-CG"), code("IM"), code("TX-N43"), code("ZP"), code("BL")};
      for (int i = 1; i <= kIndustries; ++i)
        RunSql("insert into indcode (code, name) values (:c, :c)", {{"c", Variant(std::to_string(46200 + i))}});
      RunSql("update indcode set indcoderecno=record");
      // Debtors get this record plus 1 to 9, which relies on the industry records being
      // consecutive.
      const int32_t firstIndustry = RecordOf("select min(record) from indcode");
      for (int p = 1; p <= kDebtors; ++p) {
        const std::string c = "D" + std::to_string(10000 + p);
        // Every tenth debtor has no industry code and reports under the default.
        RunSql("insert into ardata (arpcode, arpname, arpmsicrecno) values (:c, :c, :i)",
               {{"c", Variant(c)}, {"i", Variant(p % 10 == 0 ? 0 : firstIndustry + p % kIndustries)}});
        RunSql("insert into apdata (arpcode, arpname) values (:c, :c)", {{"c", Variant("C" + std::to_string(10000 + p))}});
      }
      // Never reset between documents or kinds, so the cycles of tax codes and amounts run on
      // through all the lines.
      int line = 0;
      for (const TKind& k : kKinds) {
        // Sales get 100000 / 10 * 4 / 5 = 8,000 documents, apinv 6,000, and a kind with one tenth
        // 2,000. Multiplying before the last division keeps the integer arithmetic exact for these
        // constants.
        const int docs = kDocLines / 10 * k.Tenths / kLinesEach;
        auto head = NewQuery();
        head->SetSQLText(std::string("insert into ") + k.Header +
                         " (invno, date, arprecno, taxrecno, htaxamt, taxamt, netamt) values (:n, :d, :p, 0, 0, 30, 530)");
        head->Prepare();
        auto row = NewQuery();
        row->SetSQLText(std::string("insert into ") + k.Lines +
                        " (salerecno, taxrecno, taxamt, \"total\", qty, unitp) values (:s, :t, :g, :a, 1, :u)");
        row->Prepare();
        for (int i = 1; i <= docs; ++i) {
          head->ParamByName("n")->SetAsString(std::string(k.Header) + std::to_string(100000 + i));
          // As 91 is a multiple of 7, the offsets are 0, 7 and so on to 84: thirteen dates a week
          // apart, from 1 April to 24 June.
          head->ParamByName("d")->SetAsDate(start + (i * 7) % 91);
          head->ParamByName("p")->SetAsInteger(1 + i % kDebtors);
          head->ExecSQL();
          for (int l = 0; l < kLinesEach; ++l, ++line) {
            const int32_t tax = k.Debtor ? supply[line % 7] : purchase[line % 7];
            const double value = 10.0 + line % 1000;
            const double gst = (k.Debtor ? line % 7 < 4 : line % 7 < 5) ? value * 0.06 : 0.0;
            // Takes the i-th header to have record number i, which holds only if the header table
            // was empty and numbers from 1.
            row->ParamByName("s")->SetAsInteger(i);
            row->ParamByName("t")->SetAsInteger(tax);
            row->ParamByName("g")->SetAsFloat(gst);
            row->ParamByName("a")->SetAsFloat(value + gst);
            row->ParamByName("u")->SetAsFloat(value);
            row->ExecSQL();
          }
        }
        head->UnPrepare();
        row->UnPrepare();
      }
      auto head = NewQuery();
      head->SetSQLText("insert into gltran (tranno, trandate, trantype) values (:n, :d, '3')");
      head->Prepare();
      auto row = NewQuery();
      row->SetSQLText("insert into gltran2 (gltranrecno, glrecno, taxrecno, taxdebit, debit, credit, isdebit) "
                      "values (:h, 1, :t, :g, :dr, :cr, :i)");
      row->Prepare();
      for (int j = 1; j <= kGlLines / 2; ++j) {
        head->ParamByName("n")->SetAsString("JV" + std::to_string(100000 + j));
        // Unlike the documents, the journals reach each day of the quarter, offset 0 being 1 April
        // and 90 being 30 June.
        head->ParamByName("d")->SetAsDate(start + j % 91);
        head->ExecSQL();
        for (int l = 0; l < 2; ++l) {
          const bool sale = l == 0;
          const double value = 50.0 + j % 500;
          row->ParamByName("h")->SetAsInteger(j);
          // The modulo 4 stays within the taxed entries of both arrays, so 6% is right for each
          // journal line.
          row->ParamByName("t")->SetAsInteger(sale ? supply[j % 4] : purchase[j % 4]);
          row->ParamByName("g")->SetAsFloat(value * 0.06);
          row->ParamByName("dr")->SetAsFloat(sale ? 0.0 : value);
          row->ParamByName("cr")->SetAsFloat(sale ? value : 0.0);
          row->ParamByName("i")->SetAsBoolean(!sale);
          row->ExecSQL();
        }
      }
      head->UnPrepare();
      row->UnPrepare();
    });
  }
  // Declared before the data modules and therefore destroyed after them, so the tables outlive the
  // objects that work on them.
  bench::TBenchTables tables{[](const std::string& dir) { company::CreateShippedTables(dir); }};
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

// The company is filled on the first call and kept until the process ends; later calls get the
// same rows.
TGstCompany& Company() {
  static TGstCompany company;
  return company;
}

void BM_GstExtractQuarter(benchmark::State& state) {
  // Called for its effect: the filling happens here, ahead of the timed loop.
  Company();
  TTabraQuery* work = FindSharedQuery("qrySuppexp");
  if (work == nullptr) {
    state.SkipWithError("no work set");
    return;
  }
  const TGstPeriod period{EncodeDate(2018, 4, 1), EncodeDate(2018, 6, 30), "46201", {}, {}};
  for (auto _ : state) {
    // The result of the previous extraction is closed first, so each iteration starts from a
    // closed work set.
    work->Close();
    if (!ExtractGstTaxes(*work, period)) state.SkipWithError("nothing extracted");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * (kDocLines + kGlLines));
  // The rate flag multiplies by the iterations itself, so this takes the 120,000 rows of one pass,
  // while SetItemsProcessed above needs the total.
  state.counters["rows_per_s"] =
      benchmark::Counter(double(kDocLines + kGlLines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GstExtractQuarter)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tb
