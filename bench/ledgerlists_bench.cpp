// The fastest-paying debtors' list over 20,000 payments (2,000 debtors, 10 invoices each, each
// paid by a GL receipt), and an ad-hoc query result of 100,000 rows exported to a workbook.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "platform/report/datasetxlsx.h"
#include "reports/kdvrules.h"
#include "reports/ledgerlists.h"

namespace tb {
namespace {

// One company, built on first use and shared by both benchmarks, holds the debtors' ledger for the
// payers' list and the stock movements for the export. Its constructor sets the data directory,
// creates the data modules and scratch tables, and then fills the tables in one transaction. Each
// benchmark asks for the company before its loop, so the filling stays out of the measured time.
constexpr int kDebtors = 2000;
constexpr int kInvoicesEach = 10;
constexpr int kQueryRows = 100000;

struct TListsCompany {
  TListsCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    InCompanyTransaction({"ardata", "arledger", "stokmove"}, [] {
      auto party = NewQuery();
      // The statements are prepared once and run for each row with new parameter values.
      party->SetSQLText("insert into ardata (arpcode, arpname) values (:c, :n)");
      party->Prepare();
      auto row = NewQuery();
      row->SetSQLText("insert into arledger (arprecno, trandate, trantype, invref, ref, debit) values (:p, :d, :t, "
                      ":i, :i, :a)");
      row->Prepare();
      const TDateTime start = EncodeDate(2024, 1, 1);
      for (int p = 1; p <= kDebtors; ++p) {
        const std::string code = "D" + std::to_string(10000 + p);
        party->ParamByName("c")->SetAsString(code);
        party->ParamByName("n")->SetAsString("DEBTOR " + code);
        party->ExecSQL();
        for (int i = 0; i < kInvoicesEach; ++i) {
          const std::string inv = "I" + std::to_string(p) + "-" + std::to_string(i);
          // Invoices spread over the first 300 days of 2024: for p = 1 and i = 2 the offset is 35
          // days, which gives 5 February.
          const TDateTime date = start + (p + i * 17) % 300;
          // The loop number stands in for the debtor's record number, which is not read back, so
          // the ledger rows belong to the right debtor only if the records count up from 1.
          row->ParamByName("p")->SetAsInteger(p);
          row->ParamByName("d")->SetAsDate(date);
          row->ParamByName("t")->SetAsString("INV");
          row->ParamByName("i")->SetAsString(inv);
          row->ParamByName("a")->SetAsFloat(100.0 + i);
          row->ExecSQL();
          // The receipt reuses the debtor and invoice parameters still set from the row above. It
          // comes 5 to 44 days after the invoice, depending on the debtor alone, so debtors differ
          // in how fast they pay. Its negative debit cancels the invoice: 103 and -103 for i = 3.
          row->ParamByName("d")->SetAsDate(date + 5 + (p % 40));
          row->ParamByName("t")->SetAsString("GLTRAN");
          row->ParamByName("a")->SetAsFloat(-100.0 - i);
          row->ExecSQL();
        }
      }
      party->UnPrepare();
      row->UnPrepare();
      auto move = NewQuery();
      move->SetSQLText("insert into stokmove (ref, trandate, qty, unitamt, isin) values (:r, :d, :q, :u, :b)");
      move->Prepare();
      for (int i = 0; i < kQueryRows; ++i) {
        // Text, date, number and boolean columns give the export a mix of types. Row 99 has
        // quantity 49, unit amount 10 and isin false.
        move->ParamByName("r")->SetAsString("M" + std::to_string(i));
        move->ParamByName("d")->SetAsDate(start + i % 365);
        move->ParamByName("q")->SetAsFloat(i % 50);
        move->ParamByName("u")->SetAsFloat(1.25 * (i % 13));
        move->ParamByName("b")->SetAsBoolean(i % 2 == 0);
        move->ExecSQL();
      }
      move->UnPrepare();
    });
  }
  // Declared first, so the tables are destroyed after the data modules below.
  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

TListsCompany& Company() {
  static TListsCompany company;
  return company;
}

void BM_FastestPayers(benchmark::State& state) {
  // Must come before dtaQry is used, since the company's constructor creates the TdtaQry.
  Company();
  TTabraQuery& q = dtaQry->Query("qryFastpay");
  // The query belongs to the shared data module, so its SQL text is kept here and put back after
  // the loop, whatever the run leaves in it.
  const std::string design = q.SQLText();
  TLedgerListRun run;
  run.Code = code::FastestPayingDebtorsListPrint;
  run.Date1 = EncodeDate(2024, 1, 1);
  run.Date2 = EncodeDate(2025, 12, 31);
  for (auto _ : state) {
    if (ProduceLedgerListData(run, q) != TLedgerOutcome::Ready) state.SkipWithError("no payers");
    q.Close();
  }
  q.SetSQLText(design);
}
BENCHMARK(BM_FastestPayers)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AdHocExport(benchmark::State& state) {
  TListsCompany& co = Company();
  auto q = NewQuery();
  for (auto _ : state) {
    // The script must report every movement inserted, so a short result is flagged as an error.
    // The measured time covers both this query and the workbook.
    if (RunKdvScript(*q, "select ref, trandate, qty, unitamt, isin from stokmove", false) != kQueryRows)
      state.SkipWithError("rows missing");
    ExportDataSetToXlsx(*q, co.tables.Dir() + "/KDVEXP.XLS");
    q->Close();
  }
}
BENCHMARK(BM_AdHocExport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
