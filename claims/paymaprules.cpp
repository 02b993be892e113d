/*
 * Works out, checks and stores an employee's payroll mapping. PeriodsMessage and MappingMessage
 * each answer with a warning, or with an empty text when they find nothing to refuse. SaveMapping
 * calls neither of them, so a caller has to ask both first. The save writes the paymap row before
 * its paymap2 rows, because those carry its record.
 */
#include "claims/paymaprules.h"

#include "app/helpers/datearith.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb::claims {

namespace {

int64_t Day(TDateTime d) { return static_cast<int64_t>(d); }

}  // namespace

// Twelve months from 01/01/2025 give 01/12/2025; a single month gives the start itself.
TDateTime PeriodEndDate(TDateTime start, int32_t months) { return AddMonths(start, months - 1); }

// With 100 a month, 12 months and a last amount of 50 the total is 100 x 11 + 50 = 1150. For one
// month only the last amount counts.
Currency PeriodTotal(Currency unitAmt, int32_t months, Currency lastAmt) { return unitAmt * (months - 1) + lastAmt; }

std::string PeriodsMessage(const std::vector<TPayPeriod>& periods) {
  if (periods.empty()) return SNoProcessingDates;
  for (size_t p = 0; p < periods.size(); ++p) {
    // Only the start of p is tested against the range of q, so each pair has to come up in both
    // orders. A period is not compared with itself, since its start lies within its own range.
    for (size_t q = 0; q < periods.size(); ++q) {
      if (p == q) continue;
      const TDateTime from = periods[q].Start;
      const TDateTime to = AddMonths(from, periods[q].Months);
      if (Day(periods[p].Start) >= Day(from) && Day(periods[p].Start) <= Day(to)) {
        return "Processing date " + FormatDateTime("dd/mm/yyyy", periods[p].Start, DefaultFormatSettings()) +
               " is entered twice or is within other processing date ranges";
      }
    }
  }
  return "";
}

std::string MappingMessage(int32_t employee, int32_t code, int32_t own) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from paymap where emprecno=:nEmprecno and idrecno=:nIdrecno and record>0 ",
              {{"nEmprecno", Variant(employee)}, {"nIdrecno", Variant(code)}});
  q->Open();
  for (; !q->Eof(); q->Next()) {
    // The mapping being edited finds its own row here, so the loop goes on past it. When adding,
    // own is 0 and the query returns records above 0, so the first row found refuses.
    if (q->Fields()[0]->AsInteger() != own) return SDuplicateMapping;
  }
  return "";
}

int32_t SaveMapping(int32_t record, int32_t employee, int32_t code, const std::vector<TPayPeriod>& periods) {
  InCompanyTransaction({"paymap", "paymap2"}, [&] {
    const TSqlArgs args = {{"nEmprecno", Variant(employee)}, {"nIdrecno", Variant(code)}};
    if (record <= 0) {
      RunSql("insert into paymap (emprecno, idrecno) values (:nEmprecno, :nIdrecno)", args);
      // The lambda holds record by reference: the new key set here links the periods below and is
      // what the method returns.
      record = LastAutoIncRecord("paymap");
    } else {
      TSqlArgs update = args;
      update.emplace_back("nRecord", Variant(record));
      RunSql("update paymap set emprecno=:nEmprecno, idrecno=:nIdrecno where record=:nRecord", update);
    }
    RunSql("delete from paymap2 where maprecno=:nMaprecno", {{"nMaprecno", Variant(record)}});
    for (const TPayPeriod& p : periods) {
      // A period whose unit amount is zero or less is dropped, even if it has a last amount. As
      // the old rows are already deleted, it disappears from the mapping.
      if (!(p.UnitAmt > Currency{})) continue;
      RunSql("insert into paymap2 (maprecno, startdate, enddate, unitamt, nomonth, lastunitamt, dateforever, "
             "computeonly, hourly, daily, maprecno2) values (:nMaprecno, :dStartdate, :dEnddate, :nUnitamt, "
             ":nNomonth, :nLastunitamt, :lDateforever, :lComputeonly, :lHourly, :lDaily, :nMaprecno2)",
             {{"nMaprecno", Variant(record)},
              {"dStartdate", Variant::FromDate(p.Start)},
              {"dEnddate", Variant::FromDate(PeriodEndDate(p.Start, p.Months))},
              {"nUnitamt", Variant(p.UnitAmt)},
              {"nNomonth", Variant(p.Months)},
              {"nLastunitamt", Variant(p.LastAmt)},
              {"lDateforever", Variant(p.Forever)},
              {"lComputeonly", Variant(p.ComputeOnly)},
              {"lHourly", Variant(p.Hourly)},
              {"lDaily", Variant(p.Daily)},
              {"nMaprecno2", Variant(p.BasedOn)}});
    }
  });
  return record;
}

}  // namespace tb::claims
