/*
 * Grades the rows of one table for e-invoicing and writes the grades back in groups.
 * RunEinvoiceReadiness resets the status column, loads the code tables, then walks the rows and
 * hands each one's values to the stock or the party rule. The record numbers collect in two lists,
 * and WriteStatus turns a list into a single update and empties it. The complete and incomplete
 * counts grow only by what WriteStatus returns, so they describe rows already written even when a
 * later statement fails.
 */
#include "documents/einvready.h"

#include <map>
#include <stdexcept>
#include <vector>

#include "app/services/sqlrun.h"
#include "documents/arpcoderules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb::documents {

namespace {

// Rows written per statement: the record lists are the program's own integers.
constexpr size_t kGroup = 500;

// Maps record numbers to trimmed codes, so a code of blanks only ends up as an empty string, just
// like a record that is not found.
std::map<int32_t, std::string> CodesOf(const std::string& table) {
  std::map<int32_t, std::string> codes;
  auto q = NewQuery();
  SetQuerySql(*q, "select record, code from " + table);
  q->Open();
  for (q->First(); !q->Eof(); q->Next())
    codes[q->FieldByName("record")->AsInteger()] = Trim(q->FieldByName("code")->AsString());
  return codes;
}

// Writes the status of the records and gives their number (counted only once written).
int WriteStatus(const std::string& table, const std::string& column, const std::string& status,
                std::vector<int32_t>& records) {
  // An empty list would produce "in ()", which is not valid SQL. Returning 0 also lets the caller
  // flush both lists at the end without testing them.
  if (records.empty()) return 0;
  std::string list;
  // Records 4, 9 and 12 become "4,9,12"; the comma goes before every number but the first.
  for (int32_t r : records) list += (list.empty() ? "" : ",") + std::to_string(r);
  auto q = NewQuery();
  SetQuerySql(*q, "update " + table + " set " + column + "=:cStatus where record in (" + list + ")",
              {{"cStatus", Variant(status)}});
  q->ExecSQL();
  // The size is taken before the list is cleared. If the update throws, neither line is reached
  // and the count does not rise.
  const int written = static_cast<int>(records.size());
  records.clear();
  return written;
}

}  // namespace

TReadiness RunEinvoiceReadiness(const std::string& table, TReadiness* done) {
  // Any name but "stokdat" takes the party route, and the name becomes part of the SQL text, so it
  // has to be one of the tables named in the header.
  const bool stock = table == "stokdat";
  const std::string column = stock ? "valstkeinv" : "arpvaleinv";
  TReadiness result;
  {
    // The guard has a block of its own so that it ends before the second busy window begins.
    TBusyWindowGuard busy("Resetting E-invoice Validation Statuses...Please Wait");
    auto q = NewQuery();
    SetQuerySql(*q, "update " + table + " set " + column + "='No' ");
    q->ExecSQL();
  }
  TBusyWindowGuard busy("Validating E-invoice Fields...Please Wait");
  std::map<int32_t, std::string> states, countries, currencies, msics;
  // The stock rule works on two record numbers alone, so the maps stay empty for stock.
  if (!stock) {
    states = CodesOf("area");
    countries = CodesOf("country");
    currencies = CodesOf("currency");
    msics = CodesOf("indcode");
  }
  // A record number without a code row gives an empty code instead of an error, and the party rule
  // then judges it as such.
  const auto codeOf = [](const std::map<int32_t, std::string>& codes, int32_t record) {
    const auto it = codes.find(record);
    return it == codes.end() ? std::string() : it->second;
  };
  auto rows = NewQuery();
  SetQuerySql(*rows, stock ? "select record, classifyrecno, umstyperecno from stokdat"
                           : "select record, arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp, arptel1, arptel2, "
                             "arpfax, arphp, arppostcode, arpemail, arpeinv, arptin, arpicno, arppassportno, "
                             "arparearecno, arpcountryrecno, arpcurrencyrecno, arpmsicrecno from " + table);
  rows->Open();
  // Skipped party codes are included here: with 10 rows, 2 of them beginning with "!", the other
  // two counts add up to 8.
  result.Total = rows->RecordCount();
  std::vector<int32_t> complete, incomplete;
  // The fields once, not by name for every row.
  std::map<std::string, TField*> fields;
  // The field objects belong to the query and give the values of its current row, so one map
  // serves the whole loop.
  for (int i = 0; i < rows->FieldCount(); ++i) fields[rows->Fields()[i]->FieldName()] = rows->Fields()[i];
  const auto field = [&](const char* name) {
    const auto it = fields.find(name);
    if (it == fields.end()) throw std::logic_error(std::string("no column ") + name);
    return it->second;
  };
  TField* const record = field("record");
  try {
    for (rows->First(); !rows->Eof(); rows->Next()) {
      auto text = [&](const char* name) { return TrimRight(field(name)->AsString()); };
      auto number = [&](const char* name) { return field(name)->AsInteger(); };
      bool ok = false;
      if (stock) {
        ok = StockEinvoiceComplete(number("classifyrecno"), number("umstyperecno"));
      } else {
        const std::string code = text("arpcode");
        if (!code.empty() && code.front() == '!') continue;
        TPartyEinvoiceData p;
        p.Name = text("arpname"), p.Add1 = text("arpadd1"), p.Add2 = text("arpadd2"), p.Add3 = text("arpadd3");
        p.Contact = text("arpcp"), p.Tel1 = text("arptel1"), p.Tel2 = text("arptel2"), p.Fax = text("arpfax");
        p.HandPhone = text("arphp"), p.Postcode = text("arppostcode"), p.Email = text("arpemail");
        p.Einvoice = field("arpeinv")->AsBoolean();
        p.Tin = text("arptin"), p.IcNo = text("arpicno"), p.Passport = text("arppassportno");
        p.StateCode = codeOf(states, number("arparearecno"));
        p.CountryCode = codeOf(countries, number("arpcountryrecno"));
        p.CurrencyCode = codeOf(currencies, number("arpcurrencyrecno"));
        p.MsicCode = codeOf(msics, number("arpmsicrecno"));
        ok = PartyEinvoiceComplete(p);
      }
      (ok ? complete : incomplete).push_back(record->AsInteger());
      // With 1200 complete rows, two groups of 500 are written inside the loop and the last 200 by
      // the flush after it.
      if (complete.size() >= kGroup) result.Complete += WriteStatus(table, column, "Yes", complete);
      if (incomplete.size() >= kGroup) result.Incomplete += WriteStatus(table, column, "Inc", incomplete);
    }
    result.Complete += WriteStatus(table, column, "Yes", complete);
    result.Incomplete += WriteStatus(table, column, "Inc", incomplete);
  } catch (...) {
    // Hands over the counts of the groups written so far, as the return value is lost when the
    // exception passes on.
    if (done != nullptr) *done = result;
    throw;
  }
  if (done != nullptr) *done = result;
  return result;
}

}  // namespace tb::documents
