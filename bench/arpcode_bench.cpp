// The e-invoice readiness check of the debtors' list over a company of 20,000 debtors: every
// status reset to "No", each debtor examined (address, telephones, e-mail, identity, the state,
// country, currency and MSIC codes) and its status written "Yes" or "Inc".
//
//   BM_EinvoiceReadiness/20000  one whole check; counter debtors_per_second
//
// Half the debtors are complete, a quarter miss their e-mail, the rest turned e-invoicing on
// without an identity number; one in a hundred is a "!" code, skipped.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "app/schema/codetables.h"
#include "documents/einvready.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb {
namespace {

int32_t RecordOf(const std::string& table, const std::string& code) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from " + table + " where code=:cCode", {{"cCode", Variant(code)}});
  q->Open();
  if (q->IsEmpty()) throw std::runtime_error("no code " + code + " in " + table);
  return q->FieldByName("record")->AsInteger();
}

// A fresh company directory with the code rows a debtor names and `debtors` debtors.
class TDebtorsCompany : public bench::TBenchTables {
 public:
  explicit TDebtorsCompany(int debtors)
      : TBenchTables([](const std::string& dir) {
          company::BuildCodeTables(dir, TB_CODE_DATA_DIR);  // states, countries, currencies, MSIC
        }) {
    const int32_t area = RecordOf("area", "14"), country = RecordOf("country", "MYS"),
                  currency = RecordOf("currency", "MYR"), msic = RecordOf("indcode", "46510");
    TTabraDatabase& db = CompanyDatabase();
    db.StartTransaction({"ardata"});
    auto insert = NewQuery();
    SetQuerySql(*insert,
                "insert into ardata (arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp, arptel1, arppostcode, "
                "arpemail, arpeinv, arptin, arpicno, arparearecno, arpcountryrecno, arpcurrencyrecno, arpmsicrecno) "
                "values (:cCode, :cName, '1 Jalan Ampang', 'Taman Ampang', 'Kuala Lumpur', 'Ali', '+603-2345 6789', "
                "'50450', :cEmail, :lEinv, :cTin, :cIcno, :nArea, :nCountry, :nCurrency, :nMsic)",
                {{"cCode", Variant("")}, {"cName", Variant("")}, {"cEmail", Variant("")}, {"lEinv", Variant(false)},
                 {"cTin", Variant("")}, {"cIcno", Variant("")}, {"nArea", Variant(area)},
                 {"nCountry", Variant(country)}, {"nCurrency", Variant(currency)}, {"nMsic", Variant(msic)}});
    insert->Prepare();
    for (int i = 0; i < debtors; ++i) {
      const int kind = i % 4;  // 0, 1 complete; 2 no e-mail; 3 e-invoicing without identity
      insert->ParamByName("cCode")->SetAsString((i % 100 == 99 ? "!" : "D") + std::to_string(100000 + i));
      insert->ParamByName("cName")->SetAsString("Syarikat " + std::to_string(i));
      insert->ParamByName("cEmail")->SetAsString(kind == 2 ? "" : "ali" + std::to_string(i) + "@maju.com.my");
      insert->ParamByName("lEinv")->SetAsBoolean(kind != 2);
      insert->ParamByName("cTin")->SetAsString(kind != 2 ? "C2584563200" : "");
      insert->ParamByName("cIcno")->SetAsString(kind < 2 ? "800101-14-5555" : "");
      insert->ExecSQL();
    }
    db.Commit();
  }
};

void BM_EinvoiceReadiness(benchmark::State& state) {
  const int debtors = static_cast<int>(state.range(0));
  TDebtorsCompany company(debtors);
  documents::TReadiness done;
  for (auto _ : state) done = documents::RunEinvoiceReadiness("ardata");
  state.counters["complete"] = done.Complete;
  state.counters["incomplete"] = done.Incomplete;
  state.counters["debtors_per_second"] =
      benchmark::Counter(static_cast<double>(debtors) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  if (done.Total != debtors) state.SkipWithError("not every debtor was counted");
}
BENCHMARK(BM_EinvoiceReadiness)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
