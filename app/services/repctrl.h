// Report control and remembered report dates.
//
// A report dialog calls ResetReportVariables, fills in its own values in ReportVariables
// (app/data/settings.h, one slot per `repctrl` column) and calls SaveReportControl, which keeps
// them in the one `repctrl` row of the report's name (shared by every user and workstation) and
// in the open shared query qryRepctrl, from which the report templates print their headings.
// The dialogs remember each user's last date range per report in `repdate`.
#pragma once

#include <string>
#include <utility>

#include "platform/rtl/datetime.h"

namespace tb {

// reportname, str1, str2, sstr0-sstr9 and sstr11-sstr24 empty; prgdate and repdate the
// program date; int1 0; bool1, bool2 and emailed False; sstr10 the current user's name; float1
// and float2 0; prgmodule the enabled modules (settings slot ModuleList); coname and conumber
// unchanged.
void ResetReportVariables();

// Updates the row of the report's name, or adds it when there is none, with the variables
// (coname and conumber upper-cased), in the table and in the open query qryRepctrl (which must
// be open). Engine errors pass on. coname is the name the reports print: the variable with the
// captions' doubled "&" shown once, or the preferences' company name while the variable is empty.
void SaveReportControl();

// Remembers the user's dates for the report (module code as text): one row per user and module.
void SaveReportDates(const std::string& user, const std::string& module, TDateTime first,
                     TDateTime last);
// The remembered dates; never saved: the first of the program date's month and the program date.
std::pair<TDateTime, TDateTime> LoadReportDates(const std::string& user,
                                                const std::string& module);

}  // namespace tb
