// The GL transaction save and the invoice applications on a company with a debtor's open invoices:
//
//   BM_GlReceiptSave             a receipt of 50 lines (10 bank debits, 40 debtors'-control credits
//                                each applied to one invoice): checks, numbering, writing, posting
//                                and the recompute of the 40 invoices, one engine transaction.
//                                Goal: at most 150 ms.
//   BM_AutoApplyFiveThousand     the open-invoice selection of a debtor with 5,000 open invoices:
//                                opening it (its scratch tables filled) and Auto Apply over all of
//                                them. Goal: at most 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "bench/documentsbench.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltrandsave.h"
#include "ledger/seleinv.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

// Record numbers that Seed reads back once its rows are stored. They hold only for the company
// Seed was given, so each benchmark seeds its own and passes them on.
struct TAccounts {
  int32_t Bank = 0, Control = 0, Debtor = 0, Batch = 0;
};

// Gives the company one debtor with the asked number of open invoices of 100.00 each. Both
// benchmarks derive their amounts from that 100.00, so a change here must be carried into them.
TAccounts Seed(bench_documents::TBenchCompany& company, int invoices) {
  TAccounts a;
  a.Batch = company.UseBatch("GT", "B1");
  SettingsBlock[slot::GstOn] = Variant(false);
  SettingsBlock[slot::GstLockOn] = Variant(false);
  Exec("insert into glac (glcode, glname, gltype) values ('3100', 'Bank', 'BS')");
  Exec("insert into glac (glcode, glname, gltype) values ('3000', 'Debtors Control', 'DL')");
  a.Bank = IntOf("select record from glac where glcode='3100'");
  a.Control = IntOf("select record from glac where glcode='3000'");
  Exec("update prefer set defdrctrl=:c, rctprefix='OR', nextrctno=1, rctlpad=6", {{"c", Variant(a.Control)}});
  // The insert runs only when type 5 is absent, so a company that already has it does not get a
  // second row.
  if (IntOf("select count(*) from gltype where typeno='5'") == 0)
    Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('5', 'Receipt', 'OR', 'OR')");
  Exec("insert into ardata (arpcode, arpname) values ('DBENCH', 'Bench Debtor')");
  a.Debtor = IntOf("select record from ardata where arpcode='DBENCH'");
  auto insert = NewQuery();
  SetQuerySql(*insert,
              "insert into arledger (arprecno, trandate, invref, ref, debit, \"left\", trantype, tranrecno, batchrecno) "
              "values (:p, '2026-02-10', :i, :i, 100.00, 100.00, 'INV', 1, 0)");
  insert->Prepare();
  // One transaction spans the whole loop, so 5,000 invoices cost one commit instead of one each.
  CompanyDatabase().StartTransaction({"arledger"});
  for (int i = 0; i < invoices; ++i) {
    insert->ParamByName("p")->SetAsInteger(a.Debtor);
    // The offset keeps the references at one length: 0 gives INV100000 and 4999 gives INV104999.
    // The receipt benchmark builds the same strings to name the invoices it pays.
    insert->ParamByName("i")->SetAsString("INV" + std::to_string(100000 + i));
    insert->ExecSQL();
  }
  CompanyDatabase().Commit(true);
  return a;
}

// The form's application working table of the debtors' side, empty, in memory.
void MakeApplications(const std::string& name) {
  // Each iteration makes the table under the same name again, so the previous one has to go first.
  Exec("drop table if exists \"\\memory\\" + name + "\"");
  Exec("select a.record, a.gltranrecno, a.gltranrecno2, a.arprecno, b.arpname, a.invref, a.invdate, a.invamt, a.amt "
       "into \"\\memory\\" + name + "\" from arpgl a left join ardata b on (a.arprecno=b.record) where a.gltranrecno=-1");
}

void BM_GlReceiptSave(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  const TAccounts a = Seed(company, 400);
  const Currency hundred = Currency::FromInt(100);
  auto line = [](int32_t id, int32_t account, Currency debit, Currency credit) {
    return TGlTrandLine{.Id = id, .Line = {.Account = account, .Debit = debit, .Credit = credit}};
  };
  // Runs on across the iterations: the first pays INV100000 to INV100039, the second starts at
  // INV100040, and the modulo 400 brings the eleventh back to INV100000.
  int next = 0;
  double ms = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MakeApplications("benchdr");
    MakeApplications("benchcr");
    TGlTrandSaveInput in;
    in.Tag = code::GlTransactionsAdd;
    in.Header = {.Trantype = "5", .Date = EncodeDate(2026, 3, 10), .Desc = "Receipt", .Batch = a.Batch, .BatchNo = 1};
    // Ten debits of 400.00 make 4,000.00, which the forty credits of 100.00 below match, so the
    // receipt balances.
    for (int i = 0; i < 10; ++i) in.Lines.push_back(line(-1 - i, a.Bank, hundred * 4, Currency{}));
    for (int i = 0; i < 40; ++i) {
      // Bank lines hold ids -1 to -10 and control lines -11 to -50. The id also goes into
      // gltranrecno2, which ties each application to its line.
      const int32_t id = -11 - i;
      in.Lines.push_back(line(id, a.Control, Currency{}, hundred));
      Exec("insert into \"\\memory\\benchdr\" (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt) "
           "values (-1, :l, :p, :i, '2026-02-10', 100.00, -100.00)",
           {{"l", Variant(id)}, {"p", Variant(a.Debtor)}, {"i", Variant("INV" + std::to_string(100000 + next++ % 400))}});
    }
    in.DebtorApplicationsTable = "benchdr";
    in.CreditorApplicationsTable = "benchcr";
    state.ResumeTiming();
    // This clock encloses the save alone, so save_ms leaves out the building of the input just as
    // the paused timer does.
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(SaveGlTransaction(in).Record);
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["save_ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GlReceiptSave)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_AutoApplyFiveThousand(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  const TAccounts a = Seed(company, 5000);
  double ms = 0;
  for (auto _ : state) {
    AllocationSource = "debtor";
    // The line is worth 250,000.00 against 5,000 invoices of 100.00, 500,000.00 in all, so it
    // equals half of what is open. The amount and the remainder are shared variables, set anew in
    // each iteration so that none starts from what the last one left.
    ApplicationLineAmount = Currency::FromInt(-250000);
    ApplicationRemaining = ApplicationLineAmount;
    const auto start = std::chrono::steady_clock::now();
    {
      // The form's handle ends with this inner block, before the clock is read, so closing the
      // form and letting it go count in open_and_apply_ms.
      auto form = TForm::Create<TfrmSeleinv>();
      form->SetTag(a.Debtor);
      form->Show();
      form->cmdAutoApplyClick();
      benchmark::DoNotOptimize(form->Rows().size());
      form->Close();
    }
    ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["open_and_apply_ms"] = ms / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AutoApplyFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tb::ledger
