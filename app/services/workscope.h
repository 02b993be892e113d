// TCompanyWorkScope: one user action's unit of work on the company database ("MyData").
//
// From construction to End or destruction, the company tables the action opens stay open between
// its statements and its transactions (TTabraWorkScope, engine/components/tabradatabase.h): the
// next statement on a table re-validates it by its header's change check instead of opening its
// files again, and every table is given back when the scope ends, by an exception too. While a
// scope is open, another workstation's exclusive work on a table it kept (a restructure, a repair,
// an index, a drop) waits for its end, as it waits for a transaction: open one around one action
// (a save, a posting run, a rebuild), never around a screen's lifetime or an idle wait for the
// user. Scopes nest: an action's scope inside another's ends with the outer one.
//
//   TCompanyWorkScope scope;
//   for (const TClaim& c : claims) InCompanyTransaction(tables, [&] { Post(c); });
//
// One thread at a time: the user-interface thread, or the modal job's worker running the action.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"

namespace tb {

class TCompanyWorkScope {
 public:
  // Opens the company database when it is closed (CompanyDatabase, app/services/sqlrun.h);
  // std::logic_error when there is none.
  TCompanyWorkScope();
  TCompanyWorkScope(const TCompanyWorkScope&) = delete;
  TCompanyWorkScope& operator=(const TCompanyWorkScope&) = delete;

  // Ends the scope before its destruction (nothing once ended); a failure to give a table back
  // passes on here, where the destructor can only drop it.
  void End();
  ~TCompanyWorkScope();

 private:
  TTabraWorkScope scope_;
  bool ended_ = false;
};

// The query of a statement text that an action runs again and again (a number drawn per
// document, a check per row): inside a work scope of this thread it is prepared once and kept
// until the outermost scope ends, so that later runs only bind their values; outside a scope,
// or while another handle of the same text is still in use, the handle holds a query of its own.
// The query comes closed, with the values of its last use still bound, and is closed again when
// the handle goes. The text is the program's own, never built from data.
//
//   TScopeStatement q("select typeno from gltype where srcdoc=:cSrcdoc", {{"cSrcdoc", Variant(kind)}});
//   q->Open();
class TScopeStatement {
 public:
  explicit TScopeStatement(const std::string& sql);
  // The same with the values bound by name.
  TScopeStatement(const std::string& sql, const TSqlArgs& args);
  ~TScopeStatement();
  TScopeStatement(TScopeStatement&&) noexcept = default;
  TScopeStatement& operator=(TScopeStatement&&) = delete;
  TScopeStatement(const TScopeStatement&) = delete;
  TScopeStatement& operator=(const TScopeStatement&) = delete;

  TTabraQuery& operator*() const { return *query_; }
  TTabraQuery* operator->() const { return query_; }

  struct TKept;  // a statement a scope keeps

 private:
  std::unique_ptr<TTabraQuery> own_;
  std::shared_ptr<TKept> kept_;
  TTabraQuery* query_ = nullptr;
};

// The statement opened (a select), through the handle of its text: for checks and runs that
// read one row per row they walk.
TScopeStatement ScopeSelect(const std::string& sql, const TSqlArgs& args = {});

// Many small pieces of one action's work (a charge per asset-month, a claim each) written in a
// few transactions instead of one commit each: Run joins a piece to the open transaction,
// starting one over the tables when none is open, and commits once perCommit pieces have run;
// Commit writes the rest. A piece that raises rolls back the pieces since the last commit, and
// the exception passes on; so does the destructor for pieces never committed. Inside a caller's
// transaction every piece is simply the caller's, committed by the caller. With heldAtMost, a
// transaction of our own is also committed once it has been open that long: after a piece, or at
// Tick, which a walk that reads many rows between its pieces calls at each row, so that other
// workstations' writers of the tables wait for it about that long at most.
//
//   TCompanyBatchedTransaction batch(tables, 50);
//   for (const TClaim& c : claims) batch.Run([&] { Post(c); });
//   batch.Commit();
class TCompanyBatchedTransaction {
 public:
  TCompanyBatchedTransaction(std::vector<std::string> tables, int perCommit,
                             std::chrono::milliseconds heldAtMost = std::chrono::milliseconds::zero());
  ~TCompanyBatchedTransaction();
  TCompanyBatchedTransaction(const TCompanyBatchedTransaction&) = delete;
  TCompanyBatchedTransaction& operator=(const TCompanyBatchedTransaction&) = delete;

  void Run(const std::function<void()>& piece);
  void Commit();
  // Commits a transaction of our own that has been open heldAtMost or longer.
  void Tick();

 private:
  void Rollback() noexcept;
  bool HeldTooLong() const;

  TTabraDatabase& database_;
  std::vector<std::string> tables_;
  int perCommit_;
  int pending_ = 0;    // pieces run in the open transaction of our own
  bool own_ = false;   // a transaction of our own is open
  std::chrono::milliseconds heldAtMost_;
  std::chrono::steady_clock::time_point started_;  // of the transaction of our own
};

}  // namespace tb
