/*
 * Inserts one row into userlog and, on a log-out, trims that table in the same transaction.
 * WriteUserLog decides whether the action is logged, builds the row's values, then opens the
 * transaction and hands its query on to TrimUserLog, which reuses it for its own statements one
 * after another. The table shown on the data module is reread last, after the transaction's body
 * has run.
 */
#include "app/services/userlog.h"

#include <algorithm>
#include <optional>

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/helpers/programs.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// Cuts the log back to its newest loglines - clearlog rows (at least one: the log-out row) when
// it holds more than loglines rows.
void TrimUserLog(TTabraQuery& query) {
  SetQuerySql(query, "select loglines, clearlog from prefer");
  query.Open();
  // An empty prefer table falls back to 2000 lines with 10 to clear.
  const int32_t maxLines = query.IsEmpty() ? 2000 : query.FieldByName("loglines")->AsInteger();
  const int32_t toClear = query.IsEmpty() ? 10 : query.FieldByName("clearlog")->AsInteger();
  query.Close();
  SetQuerySql(query, "select count(record) as nCount from userlog ");
  query.Open();
  const int32_t count = query.FieldByName("nCount")->AsInteger();
  query.Close();
  if (count <= maxLines) return;
  std::optional<TBusyWindowGuard> busy;
  if (Application().HasFrontEnd()) busy.emplace(SRemovingExcessLogs);
  // With loglines 2000 and clearlog 10, 1990 rows are kept, so a count of 2001 loses 11 rows, not
  // 10. A clearlog as large as loglines would give zero or less, which the max raises to 1.
  const int32_t keep = std::max(1, maxLines - toClear);
  // The smallest record number among the newest `keep` rows (a count, never user text).
  SetQuerySql(query, "select record from userlog order by record desc top " +
                         std::to_string(keep));
  query.Open();
  // In descending order the last row carries the smallest record number to keep; the delete
  // compares with a strict "<", so that row itself stays.
  query.Last();
  const int32_t oldestKept = query.FieldByName("record")->AsInteger();
  query.Close();
  SetQuerySql(query, "delete from userlog where record<:nRecord",
              {{"nRecord", Variant(oldestKept)}});
  query.ExecSQL();
}

}  // namespace

void WriteUserLog(const std::string& module, const std::string& action,
                  const std::string& remarks) {
  const bool logout = action.find("LOGOUT") != std::string::npos;
  if (!SettingsBlock[slot::UserLogOn].AsBoolean() && action.find("LOGIN") == std::string::npos &&
      !logout) {
    return;
  }
  TCursorGuard hourglass(TCursor::HourGlass);
  if (SettingsBlock[slot::ComputerName].AsString().empty()) {
    SettingsBlock[slot::ComputerName] = Variant(ComputerNameText());
  }
  // The columns' widths: longer texts are cut as the engine cuts them on insert.
  const TSqlArgs row = {
      {"cComputer", Variant(SettingsBlock[slot::ComputerName].AsString().substr(0, 50))},
      {"nUser", Variant(CurrentUserRecord)},
      {"tWhen", Variant::FromDate(Now())},
      {"cModule", Variant(module.substr(0, 50))},
      {"cAction", Variant(action.substr(0, 10))},
      {"cRemarks", Variant(remarks.substr(0, 100))}};
  InCompanyTransaction({"userlog"}, [&] {
    auto query = NewQuery();
    SetQuerySql(*query,
                "insert into userlog (computername, userrecno, datetime, module, action, "
                "remarks) values (:cComputer, :nUser, :tWhen, :cModule, :cAction, :cRemarks) ",
                row);
    query->ExecSQL();
    // Runs after the insert, so the count already includes the log-out row.
    if (logout) TrimUserLog(*query);
  });
  if (dtaMod != nullptr) {
    if (TTabraTable* shown = dtaMod->FindTable("tblUserlog"); shown != nullptr && shown->Active()) {
      shown->Refresh();
    }
  }
}

}  // namespace tb
