// The e-invoice readiness check of the code-table browse: examines every row of ardata, apdata or
// stokdat (the whole table, not the rows listed) and writes its status, "Yes" when it holds
// everything an e-invoice needs and "Inc" otherwise (arpcoderules.h says what that is). Party
// codes beginning with "!" are skipped: they keep "No" and count only in the total.
//
// The statuses are first reset to "No", then written without a transaction in groups of rows, so
// an interrupted check leaves the rows not yet reached at "No"; the counts of the rows done are
// kept in the result either way. The codes of the state, country, currency and MSIC records are
// read once, not per row. Two busy windows tell the user what is going on.
//
// User-interface thread (the busy windows); engine errors pass on after the rows already done.
#pragma once

#include <cstdint>
#include <string>

namespace tb::documents {

struct TReadiness {
  int Complete = 0;
  int Incomplete = 0;
  int Total = 0;  // rows of the table
};

// table: "ardata", "apdata" or "stokdat". `done` receives the counts so far also when the check
// fails midway (the exception passes on).
TReadiness RunEinvoiceReadiness(const std::string& table, TReadiness* done = nullptr);

}  // namespace tb::documents
