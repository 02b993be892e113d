/*
 * Gives the company list windows one way to run a statement on the program directory's database
 * and one way to group several into a transaction.
 */
#include "company/colistsql.h"

#include <stdexcept>

#include "app/data/dtatemp.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/rtl/cleanup.h"

namespace tb {

void ExecPrg(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}

void InCompanyListTransaction(const std::function<void()>& fn) {
  TTabraDatabase* db =
      dtaTemp != nullptr ? &dtaTemp->dbaPrgdir : DefaultSession().FindDatabase(kProgramDatabase);
  if (db == nullptr) throw std::logic_error("no database component of the program directory exists");
  if (!db->Connected()) db->Open();
  if (db->InTransaction()) {
    fn();
    return;
  }
  // The rollback is armed only once the transaction has started, and dismissed only after Commit
  // returns, so an error from fn or from Commit undoes the work.
  db->StartTransaction({"colist", "cosele"});
  auto undo = ScopeFail([&] { db->Rollback(); });
  fn();
  db->Commit(true);
  undo.Dismiss();
}

}  // namespace tb
