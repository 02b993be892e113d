// Posting expense claims: 2,000 verified and approved claims of 5 lines each, every claim
// written as its own GL transaction with its posted flag in one engine transaction.
//
//   BM_PostTwoThousandClaims   counter: post_s (seconds for the run)
//
// Goal: under 20 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/documentsbench.h"
#include "claims/expostrules.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

void BM_PostTwoThousandClaims(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  // The entry period has to cover both the claims' date, 1 March 2026, and the posting date, 31
  // March 2026.
  Exec("update prefer set entrydate1='2020-01-01', entrydate2='2030-12-31', pvprefix='PV', nextpvno=1, pvlpad=6");
  // Clears the types the company came with, so the Payment row inserted next is the only one.
  Exec("delete from gltype");
  Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Payment', 'PV', 'PV')");
  Exec("insert into employee (eno, ename) values ('E001', 'Bench')");
  Exec("insert into glac (glcode, glname, gltype) values ('3100', 'Bank', 'BS')");
  Exec("insert into glac (glcode, glname, gltype) values ('6000', 'Expenses', 'PL')");
  const int32_t emp = IntOf("select record from employee where eno='E001'");
  const int32_t bank = IntOf("select record from glac where glcode='3100'");
  const int32_t expenses = IntOf("select record from glac where glcode='6000'");
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Claims from an earlier pass are removed, untimed, so that each pass starts with exactly
    // 2,000 and the check on the posted count stays valid.
    Exec("delete from exclaim");
    Exec("delete from exclaim2");
    for (int c = 0; c < 2000; ++c) {
      // The claim's amount of 50 has to match its lines, 5 of 10 each.
      Exec("insert into exclaim (emprecno, tranno, trandate, sdesc, amt, payglrecno, paytype) values (:e, :t, "
           "'2026-03-01', 'Claim', 50, :b, 'PV')",
           {{"e", Variant(emp)}, {"t", Variant("EX" + std::to_string(c))}, {"b", Variant(bank)}});
      // Record numbers rise with each insert and nothing else is adding claims, so the highest one
      // belongs to the claim just written; its lines need it as their link.
      const int32_t rec = IntOf("select max(record) from exclaim");
      for (int l = 0; l < 5; ++l)
        Exec("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, taxamt, taxrecno, verifiedrecno, "
             "approvedrecno, epvrecno) values (:r, :g, '2026-03-01', 'Line', 10, 0, -1, 1, 1, 0)",
             {{"r", Variant(rec)}, {"g", Variant(expenses)}});
    }
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    TClaimPostOptions options;
    options.Date = EncodeDate(2026, 3, 31);
    options.User = 1;
    const TClaimPostOutcome out = PostExpenseClaims(options);
    // Assigned rather than added up, so the counter shows the last pass alone; the benchmark is
    // registered for a single iteration.
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A shortfall marks the run as failed with the posting's own message, so a partial run does
    // not pass for a fast one.
    if (out.Posted != 2000) state.SkipWithError(out.Message.c_str());
  }
  state.counters["post_s"] = seconds;
}
BENCHMARK(BM_PostTwoThousandClaims)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tb::claims
