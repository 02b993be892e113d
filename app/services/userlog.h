// The user log: who did what, one `userlog` row per log-in, log-out and significant change.
//
// WriteUserLog writes a row when user logging is on (settings slot UserLogOn), and always for an
// action holding "LOGIN" (LOGIN, LOGINNEW) or "LOGOUT". A log-out also cuts the log back: when it
// holds more rows than the preference "Maximum Lines" (prefer.loglines), only the newest
// loglines - clearlog rows stay (at least the log-out row itself). The row and the cut are one
// transaction on "MyData" (the caller's when it has one open, else the routine's own), so a cut
// never removes rows without the row that caused it, nor the other way round.
//
// Texts are stored as given (cut to the columns: module 50, action 10, remarks 100), apostrophes
// included; the workstation's name is taken once per run (settings slot ComputerName).
#pragma once

#include <string>

namespace tb {

inline constexpr const char* SRemovingExcessLogs = "Removing Excess Logs...Please Wait";

void WriteUserLog(const std::string& module, const std::string& action,
                  const std::string& remarks);

}  // namespace tb
