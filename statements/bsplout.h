// The last stage of a statement run: the statement rows into this workstation's statement table
// (scratch table 1) on the shared query qryBspl, optional zero suppression over a copy of it
// (scratch table 3), the report-control row of the template, and the print itself through
// "repBspl.rtm" (two columns) or "repBspl2.rtm" (12 months).
//
// Scratch table names always go into SQL in double quotes; every value is bound.
// User-interface thread, session "Default", the query modules created.
#pragma once

#include <string>

#include "platform/report/report.h"
#include "reports/repout.h"
#include "statements/bspllayout.h"

namespace tb::statements {

inline constexpr const char* SNoDataAfterProcessing = "No data available after processing";

// Recreates the statement table empty, appends the rows in order and leaves qryBspl open on it.
// Returns the table's name.
std::string WriteStatementTable(const TStatementLayout& layout);

// With the rows in the statement table and qryBspl on it: copies the table, puts qryBspl on the
// copy's rows that are required or show an amount in a deciding column, and answers whether
// the kept rows add up to anything.
bool SuppressZeroRows(TStatementKind kind);

// "pl", "pl12", "plcyly", "bs" or "bs12".
std::string ReportName(TStatementKind kind);
// The template of the kind: "repBspl2.rtm" for 12 months, else "repBspl.rtm".
std::string TemplateName(TStatementKind kind);

// Resets the report variables, sets those of the statement and saves the report-control row.
void SaveStatementControl(const TStatementSource& source, const TStatementLayout& layout,
                          const TLayoutOptions& options);

// Loads the template from the data directory, points the report at the container's pipelines,
// chooses the device of the output and prints. False when the template is missing (its message
// shown) or the print did not finish.
bool PrintStatement(report::Report& report, report::PipelineRegistry& pipelines, TStatementKind kind,
                    const OutputChoice& choice);

}  // namespace tb::statements
