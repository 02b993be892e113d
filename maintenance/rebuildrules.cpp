/*
 * Builds the wording of a validation or rebuild run and the SQL and matching rule behind it, as
 * functions that keep no state and run no query themselves. SummaryText takes its duration as
 * finished text, so whatever DurationText returns, blanks included, lands in the sentence
 * unchanged. VerdictTables is the single list ClearValidationSql works from, so a table added
 * there is cleared as well.
 */
#include "maintenance/rebuildrules.h"

#include <iterator>

#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {

std::string DurationText(int64_t minutes) {
  const int64_t hours = minutes / 60;
  minutes -= 60 * hours;
  std::string text;
  if (hours >= 1) text = std::to_string(hours) + " hour" + (hours == 1 ? "" : "s") + " ";
  if (minutes >= 1) {
    // Trim drops the leading blank when there are no hours. With hours, their own trailing blank
    // and this one both stay: 125 minutes give 2 and 5, hence "2 hours  5 minutes".
    text = Trim(text + " " + std::to_string(minutes) + " minute" + (minutes == 1 ? "" : "s"));
  }
  if (hours == 0 && minutes == 0) text = "less than 1 minute";
  return text;
}

std::string SummaryText(bool rebuilt, bool errors, const std::string& duration) {
  std::string text = std::string(rebuilt ? "Rebuild and validation" : "Validation") + " process" +
                     (rebuilt ? "es" : "") + " completed " + (errors ? "WITH" : "without") +
                     " errors in " + duration + ".";
  if (errors && !rebuilt) text += std::string("\r\n") + SRebuildAdvised;
  return text;
}

std::string AmountText(long double value) {
  return FloatToStrF(value, TFloatFormat::ffNumber, 12, 2, DefaultFormatSettings());
}

std::string ErrorSuffix(int32_t errors) { return errors > 0 ? " (Errors encountered)" : ""; }

std::string CountedErrorSuffix(int32_t errors) {
  if (errors <= 0) return {};
  return " (" + std::to_string(errors) + " error" + (errors == 1 ? "" : "s") + " encountered)";
}

std::vector<std::string> VerdictTables(bool consignmentsOn) {
  static constexpr const char* kTables[] = {
      "apdn",   "apdn2",   "apcn",    "apcn2",    "apinv",   "apinv2",   "arcn",     "arcn2",
      "ardn",   "ardn2",   "arinv",   "arinv2",   "asset",   "expay",    "expay2",   "gltran",
      "gltran2", "payment", "payment2", "receipt", "receipt2", "sales",   "salesdet", "stokadj",
      "stokadj2", "stokrct", "stokrct2", "wcbill", "wcbill2", "taxcode"};
  static constexpr const char* kConsignmentTables[] = {"consign", "consign2", "csnsale",
                                                       "csnsale2", "csnretn",  "csnretn2"};
  std::vector<std::string> tables(std::begin(kTables), std::end(kTables));
  // Appended last, so the statement without consignments stays an exact prefix of the one with
  // them.
  if (consignmentsOn) tables.insert(tables.end(), std::begin(kConsignmentTables), std::end(kConsignmentTables));
  return tables;
}

std::string ClearValidationSql(bool consignmentsOn) {
  // Only the rows that carry a verdict are written: a sound company's tables are read, not
  // rewritten row by row.
  std::string sql = "delete from valerror; ";
  for (const std::string& table : VerdictTables(consignmentsOn)) {
    // A null verdict is left alone too, since its comparison with '' is not true. The closing "; "
    // lets the next statement follow directly.
    sql += "update " + table + " set valerror='' where valerror<>''; ";
  }
  return sql;
}

std::string OrphanCondition(const std::string& /*module*/) {
  // The text is the same for every module; the caller has to bind :cModule.
  return "not batchrecno in (select record from batch where module=:cModule)";
}

std::optional<int32_t> MatchClearedRow(const TSavedClearedRow& saved,
                                       const std::vector<TClearCandidate>& candidates) {
  for (const TClearCandidate& c : candidates) {
    // Type, source and account are not compared here, so the caller must pass only candidates that
    // share them. It must also set Taken on the row returned: with two saved debits of 100.00 and
    // candidates 7 and 8, the second call would otherwise return 7 again.
    if (!c.Taken && c.Debit == saved.Debit && c.Credit == saved.Credit) return c.Record;
  }
  return std::nullopt;
}

}  // namespace tb::maintenance
