// The rules of the employee payroll mapping without a window: a processing period's end month
// and total, the refusal of periods that overlap, the refusal of a second mapping of one
// employee and code, and the save of a mapping with its periods in one engine transaction.
//
// User-interface thread; data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

inline constexpr const char* SNoProcessingDates =
    "Mapping data cannot be saved if there are no processing dates present";
inline constexpr const char* SDuplicateMapping = "Duplicate employee and payroll code combination found";

struct TPayPeriod {
  TDateTime Start = 0;
  int32_t Months = 12;
  Currency UnitAmt = Currency::FromInt(1);
  Currency LastAmt = Currency::FromInt(1);
  bool Forever = false;
  bool ComputeOnly = false;
  int32_t BasedOn = 0;  // maprecno2: the income/deduction code the amounts are based on
  bool Hourly = false, Daily = false;
};

// The last processing month: the start moved on by months - 1 months (a day the month lacks
// becomes its last day).
TDateTime PeriodEndDate(TDateTime start, int32_t months);
// unit amount x (months - 1) + last amount.
Currency PeriodTotal(Currency unitAmt, int32_t months, Currency lastAmt);
// "" when the periods may be saved, else the warning of the first period that starts within
// another one ("Processing date 01/01/2025 is entered twice or is within other processing date
// ranges") or of an empty list.
std::string PeriodsMessage(const std::vector<TPayPeriod>& periods);
// SDuplicateMapping when another mapping joins the employee and code (own: this mapping, 0 when
// adding).
std::string MappingMessage(int32_t employee, int32_t code, int32_t own);

// Writes the mapping and replaces its periods by those with an amount, in one transaction; the
// mapping's record.
int32_t SaveMapping(int32_t record, int32_t employee, int32_t code, const std::vector<TPayPeriod>& periods);

}  // namespace tb::claims
