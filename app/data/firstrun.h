// The first-run rows and data fix-ups written while the shared tables and queries are opened:
// an empty company table receives its default rows, and known gaps of older data are repaired.
// Every check runs at each opening and reads the data afresh, so after the first run nothing
// matches any more and nothing is written again.
//
// The table steps write through the components of dtaMod (the component is open on its index
// when the step runs); the query steps (OpenQueries) write through SQL. A step that gives an
// empty table several rows (the batches, the GL types, the layouts, the e-mail templates, ...)
// writes them in one transaction over that table. Errors propagate to the opening routine, which
// reports them; such a step's rows go with its failure, rows of the steps before it stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tb {

class TdtaMod;
class TTabraQuery;

// What one OpenTables call remembers for the debtor-reference fix-up at its end.
struct TFirstRunState {
  bool DebtorRefsDue = false;
  int32_t AreaRecord = 0, TypeRecord = 0, SalesmanRecord = 0;
  int32_t CountryRecord = 0, CurrencyRecord = 0, IndustryRecord = 0;
};

// The table steps, by the OpenTables key they follow ("prefer", "ardata", ...); keys without a
// step do nothing. mnmodcod's step runs before its component is made active
// (SynchroniseModuleCodes), the others after.
void RunTableFirstRun(const std::string& key, TdtaMod& mod, TFirstRunState& state);
// The module-code table follows the program directory's catalogue (mdaccess.dat): rows of
// modules in use that it lacks are added, rows of modules the catalogue no longer has go.
void SynchroniseModuleCodes();
// The debtor-reference fix-up when it is due: debtors without an area, type, salesman,
// country, currency or industry point to the defaults that exist.
void FixDebtorReferences(const TFirstRunState& state);

// The query steps after `query` (the browse query of `key`) was opened.
void RunQueryFirstRun(const std::string& key, TTabraQuery& query);

// The company list keeps a company's folder in a column of ListedFolderWidth() characters (its
// "dirname", 150): a longer folder is refused for the list, never stored cut, since the cut path
// would name another folder. ListedFolderRefusal gives the words ("" when the folder fits).
size_t ListedFolderWidth();
std::string ListedFolderRefusal(const std::string& folder);

// The one-letter name and password of the supervisor a new company gets (the log-in dialog
// offers it). A program setting: TALLOBREMO_SUPERVISOR overrides the built-in letter.
std::string DefaultSupervisorName();

// Texts of the first-run rows.
std::string ReminderText1();
std::string ReminderText2();
std::string StatementEmailText();

}  // namespace tb
