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

#include "engine/components/tabradatabase.h"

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
  void End() { scope_.End(); }

 private:
  TTabraWorkScope scope_;
};

}  // namespace tb
