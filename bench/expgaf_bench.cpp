// The GST Audit File of a quarter: 100,000 postings of 500 accounts and 50,000 invoice lines
// (25,000 purchase and 25,000 supply lines of 5,000 invoices each side), written and renamed.
// Reports the file's size and MB/s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/schema/shippedtables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "reports/expgaf.h"

namespace tb {
namespace {

constexpr int kAccounts = 500;
constexpr int kPostings = 100000;
// With kLines this gives 5,000 * 5 = 25,000 lines on each side, the figure the benchmark checks
// after every export.
constexpr int kInvoices = 5000;  // per side
constexpr int kLines = 5;        // per invoice

// The constructor body runs once the tables member exists, so the data directory can be set before
// the data modules are created. Members are destroyed in reverse order, so the modules go before
// the tables they were created over.
struct TGafCompany {
  TGafCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    const TDateTime start = EncodeDate(2024, 1, 1);
    // All rows are loaded in one transaction over the listed tables, instead of one commit for
    // each of the more than 160,000 inserts.
    InCompanyTransaction({"glac", "gledger", "taxcode", "apdata", "ardata", "apinv", "apinv2", "sales", "salesdet"}, [&] {
      RunSql("insert into taxcode (code, type, rate) values ('BTX', 'PS', 6)");
      RunSql("insert into taxcode (code, type, rate) values ('BSR', 'SS', 6)");
      // Looks up the record number the engine gave a tax code, so the invoice lines below can
      // refer to it. It must run after the two inserts above, as it reads the first field without
      // checking that a row was found.
      const auto codeOf = [](const char* code) {
        auto q = NewQuery();
        SetQuerySql(*q, "select record from taxcode where code=:c", {{"c", Variant(std::string(code))}});
        q->Open();
        return q->Fields()[0]->AsInteger();
      };
      const int32_t purchaseCode = codeOf("BTX"), supplyCode = codeOf("BSR");
      RunSql("insert into apdata (arpcode, arpname, arpbrnno, arpgstno) values ('C001', 'CAHAYA SUPPLIES SDN BHD', "
             "'123456-A', '001234567890')");
      RunSql("insert into ardata (arpcode, arpname, arpbrnno, arpgstno) values ('D001', 'AH CHONG TRADING', "
             "'654321-X', '009876543210')");
      auto account = NewQuery();
      account->SetSQLText("insert into glac (glcode, glname, gltype) values (:c, :n, :t)");
      account->Prepare();
      for (int a = 1; a <= kAccounts; ++a) {
        account->ParamByName("c")->SetAsString(std::to_string(10000 + a));
        account->ParamByName("n")->SetAsString("ACCOUNT " + std::to_string(a));
        // Odd numbers become PL accounts and even ones BS, 250 of each.
        account->ParamByName("t")->SetAsString(a % 2 ? "PL" : "BS");
        account->ExecSQL();
      }
      account->UnPrepare();
      auto row = NewQuery();
      row->SetSQLText("insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit, trantype) values "
                      "(:g, :d, :n, :s, :dr, :cr, 'GLTRAN')");
      row->Prepare();
      // A tenth of the postings before the quarter: the opening balances.
      for (int i = 0; i < kPostings + kPostings / 10; ++i) {
        const bool debit = i % 2 == 0;
        const bool before = i >= kPostings;
        // 7919 shares no factor with 500, so each run of 500 consecutive postings touches every
        // account once: i = 0 gives record 1, i = 1 gives 420. This relies on the accounts having
        // records 1 to 500, in insertion order. The largest product, 109,999 * 7919, still fits a
        // 32-bit int.
        row->ParamByName("g")->SetAsInteger(1 + (i * 7919) % kAccounts);
        // Dividing by 2 gives both halves of a journal the same date and number. Offsets 0 to 90
        // cover 1 January to 31 March 2024, a leap year; the earlier postings fall 1 to 300 days
        // before the quarter.
        row->ParamByName("d")->SetAsDate(before ? start - 1 - (i / 2) % 300 : start + (i / 2) % 91);
        row->ParamByName("n")->SetAsString("JV" + std::to_string(i / 2));
        row->ParamByName("s")->SetAsString("JOURNAL ENTRY " + std::to_string(i / 2));
        row->ParamByName("dr")->SetAsFloat(debit ? 10.0 + i % 100 : 0.0);
        // The credit uses i - 1 to repeat the amount of the debit before it, so each journal
        // balances: i = 42 debits 52 and i = 43 credits 52.
        row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : 10.0 + (i - 1) % 100);
        row->ExecSQL();
      }
      row->UnPrepare();
      for (const char* side : {"purchases", "supplies"}) {
        const bool supplies = std::string(side) == "supplies";
        auto head = NewQuery();
        // The header amounts are the sums of the five lines below: 5 * 6 = 30 tax and 5 * 106 =
        // 530 net. Changing kLines means changing these constants too.
        head->SetSQLText(std::string("insert into ") + (supplies ? "sales" : "apinv") +
                         " (invno, date, arprecno, taxamt, htaxamt, netamt) values (:n, :d, 1, 30, 0, 530)");
        head->Prepare();
        auto line = NewQuery();
        line->SetSQLText(std::string("insert into ") + (supplies ? "salesdet" : "apinv2") +
                         " (salerecno, taxrecno, taxamt, \"total\", maindesc) values (:s, :t, 6, 106, :m)");
        line->Prepare();
        for (int i = 1; i <= kInvoices; ++i) {
          head->ParamByName("n")->SetAsString((supplies ? "INV" : "PI") + std::to_string(100000 + i));
          head->ParamByName("d")->SetAsDate(start + i % 91);
          head->ExecSQL();
          for (int l = 0; l < kLines; ++l) {
            // Links the line to its header by assuming that header i received record i, which
            // holds while the table starts empty and headers are inserted in order.
            line->ParamByName("s")->SetAsInteger(i);
            line->ParamByName("t")->SetAsInteger(supplies ? supplyCode : purchaseCode);
            line->ParamByName("m")->SetAsString("STOCK ITEM DESCRIPTION " + std::to_string(l));
            line->ExecSQL();
          }
        }
        head->UnPrepare();
        line->UnPrepare();
      }
    });
  }
  bench::TBenchTables tables{[](const std::string& dir) { company::CreateShippedTables(dir); }};
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

// The company is built on the first call and kept until the program ends. The benchmark calls this
// before its loop, so loading the data is not timed.
TGafCompany& Company() {
  static TGafCompany company;
  return company;
}

void BM_GafQuarter(benchmark::State& state) {
  TGafCompany& c = Company();
  const std::string path = c.tables.Dir() + "/GAFNAME.TXT";
  TGafRun run{EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 31), path};
  int64_t bytes = 0;
  for (auto _ : state) {
    const TGafTotals t = ExportGaf(run);
    if (t.P != kInvoices * kLines || t.S != kInvoices * kLines) state.SkipWithError("wrong record count");
    bytes = int64_t(std::filesystem::file_size(path));
  }
  // The size of the last file stands for every pass, since each one exports the same unchanged
  // data to the same path.
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_GafQuarter)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tb
