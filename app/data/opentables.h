// Opening and closing the shared table components (TdtaMod) and browse queries (TdtaQry3) by
// table name, with the first-run rows and data fix-ups written on the way (firstrun.h).
//
// Name lists: OpenTables takes table names separated by commas ("prefer, glac") or the single
// word "all"; blanks are ignored and names are matched as whole words, case-sensitively, in
// lower case ("sales" never selects "salesdet"; "ALL" and "all,sales" are not "all"). A name
// without an entry selects nothing. OpenQueries takes one table name.
//
//   if (!OpenTables("sales, salesdet", true, false)) return;   // message already shown
//   ...
//   OpenTables("sales, salesdet", false, false);
//   OpenQueries("stokdat", true);
//
// Both run on the user-interface thread; they move shared cursors, so forms call them in their
// show and close handlers. They need dtaTemp and dtaMod (and, for OpenQueries, the query
// modules registered in queryregistry.h).
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tb {

class TTabraTable;

// The message OpenTables shows once when anything fails (worded so on purpose).
inline constexpr const char* STablesNotOpened =
    "One or more tables could not opened. Please contact technical support.";

// Opens (open) or closes the selected table entries, in the fixed order of the entries, each on
// its index. With showStatus the entries write "Opening SALES.DAT..." (or "Opening
// tblArship...") into status panel 0, whose text is restored afterwards. Any error ends the run:
// STablesNotOpened is shown (error icon, OK), the entries already done keep their state, and the
// result is False.
bool OpenTables(const std::string& list, bool open, bool showStatus);

// One component entry: open (when not yet active: status text, activate, set indexName; an
// active component keeps its index and position) or close. Raises what the component raises.
void OpenOneTable(bool open, bool showStatus, TTabraTable& table, const std::string& indexName);

// Opens or closes the browse query of one table name ("sales" -> qrySales; "emaillog" ->
// qryEmloghdr; "userlist" -> qryUserlist for CurrentUserRecord), with the first-run rows of a
// few. False on any error, silently.
bool OpenQueries(const std::string& name, bool open);

// Holds the browse queries of the named tables open while it lives: those not open yet are
// opened (as OpenQueries opens them, errors raised) and closed again when it goes; those already
// open are left as they are. A print holds the preferences and the report control row its
// template reads so.
class TQueriesHeld {
 public:
  explicit TQueriesHeld(std::initializer_list<const char*> tables);
  ~TQueriesHeld();
  TQueriesHeld(const TQueriesHeld&) = delete;
  TQueriesHeld& operator=(const TQueriesHeld&) = delete;

 private:
  std::vector<std::string> opened_;
};

// The same for an array of names, elements 0 to lastIndex, joined with ",".
bool OpenTableList(const std::vector<std::string>& names, int lastIndex, bool open);

// Status panel 0 of the main window. The main window installs its panel; without one (tests,
// before the main window exists) the status texts are skipped.
struct TStatusPanelAccess {
  std::function<std::string()> GetText;
  std::function<void(const std::string&)> SetText;
};
void SetStatusPanel(TStatusPanelAccess access);  // empty functions: none
const TStatusPanelAccess& StatusPanel();

}  // namespace tb
