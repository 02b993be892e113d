// The rules of the ad-hoc query window that need no window: the check of a command script's
// INTO targets (a script may create or fill tables only under names beginning with "zz", as the
// engine parses each statement), the export file name, the name proposed for a new query, and
// the run of a script, for real or as a test whose changes are always undone.
//
//   if (std::string m = KdvScriptCheck(script); !m.empty()) mark the field with m;
//   TTabraQuery result;  // on MyData
//   int rows = RunKdvScript(result, script, false);  // the result left open when rows > 0
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>

namespace tb {

class TTabraQuery;

inline constexpr const char* SKdvIntoNotZz = "INTO file name must start with \"zz\" (without quotes)";
inline constexpr const char* SKdvScriptValid = "The command script is valid";
inline constexpr const char* SKdvNoRecords = "No records found that match your criteria";
inline constexpr const char* SKdvRunFailed = "Unable to perform the run request. Please re-check your command script.";
inline constexpr const char* SKdvNoExportFile = "Export file name not specified";
inline constexpr const char* SKdvExportFailed = "The export could not be carried out";
inline constexpr const char* SKdvExported = "Results successfully exported to ";

// The script field's check: "Field cannot be blank", the INTO refusal, or empty when right. A
// script the engine cannot parse is left to the run to refuse.
std::string KdvScriptCheck(const std::string& script);
// True for a table name a script may write: a bare name beginning with "zz" in any case.
bool KdvTargetAllowed(const std::string& name);
// The export file as stored: the name in upper case (a folder typed with it keeps its case); a name
// not ending in ".XLS" becomes its bare name + ".XLS".
std::string KdvExportFileName(const std::string& typed);
// "New Query " + the first n of 1 to 10 no saved query uses, else "New Query 10".
std::string NewKdvQueryName();

// Runs the script on `query` (a closed query on MyData): the rows it produced (an open result) or
// affected. A test runs inside a transaction that is always rolled back, and a table its INTO
// made is dropped again, so the data is left as it was; its result is closed. A statement
// writing a table the INTO rule refuses stops the run (EDatabaseError with SKdvIntoNotZz).
int RunKdvScript(TTabraQuery& query, const std::string& script, bool test,
                 const std::function<void(int percent)>& progress = {});

}  // namespace tb
