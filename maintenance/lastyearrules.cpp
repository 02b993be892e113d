/*
 * Resolves a typed account code to a glac record, falling back to the lowest code, and writes that
 * account's last-year balances together with a log entry. The save finds its row by record; the
 * code it receives goes only into the log.
 */
#include "maintenance/lastyearrules.h"

#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::maintenance {

int32_t AccountOrFirst(const std::string& code) {
  auto q = NewQuery();
  if (!Trim(code).empty()) {
    SetQuerySql(*q, "select record from glac where glcode=:cCode", {{"cCode", Variant(Trim(code))}});
    q->Open();
    if (!q->Eof()) return q->Fields()[0]->AsInteger();
  }
  SetQuerySql(*q, "select record, glcode from glac order by glcode");
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

void SaveLastYearBalances(int32_t record, const TLastYearBalances& values, const std::string& code,
                          const std::string& module) {
  std::string sql = "update glac set ";
  TSqlArgs args;
  // Column, parameter and array index share one number: n=2 adds "glast2=:nglast2" and binds
  // values[2] to it, so the array's order decides which period an amount lands in.
  for (int n = 0; n < kLastYearColumns; ++n) {
    const std::string name = "glast" + std::to_string(n);
    sql += (n == 0 ? "" : ", ") + name + "=:n" + name;
    args.emplace_back("n" + name, Variant(values[static_cast<size_t>(n)]));
  }
  sql += " where record=:nRecord";
  args.emplace_back("nRecord", Variant(record));
  InCompanyTransaction({"glac", "userlog"}, [&] {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
    WriteUserLog(module, "CHANGE", code);
  });
}

}  // namespace tb::maintenance
