// The query plan: a readable account, written while a statement executes, of how it ran.
//
// The plan is the statement's PlanLines; each WritePlanLine appends one entry, wrapped at 80
// columns first (WrapPlanText), and each wrapped piece is an entry of its own. Nothing is
// written unless the statement's GeneratePlan is set. The plan text handed to the caller is the
// entries joined by CR LF (PlanText).
//
// For every statement, its sub-queries and its set operands the text runs: the header (by role:
// "=" separators and "SQL statement (...)" for the statement itself, "-" separators with
// "Sub-query" or "<operation> query" for nested ones), the complete plans of the sub-queries
// and of the set operands (they execute first), the statement's own sections, and the footer
// (the ">>>>> n rows affected in s seconds" line for the statement itself).
//
// Sections are written by the steps that make the decisions; this unit holds the text of the
// ones that belong to grouping, ordering and the result shape, and the common pieces (titles
// with their underline, the separators, header and footer).
//
// Used on the statement's thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tb {

constexpr size_t PLAN_WIDTH = 80;

// One entry wrapped at `width` columns: whenever a line would grow past the width, a CR LF is
// inserted after the last break character (space, comma, hyphen, CR or LF) met on that line and
// the break characters and CR LF pairs that follow it are dropped (so is the trailing blank of
// the line broken). A CR LF (or a lone LF) already in the text starts a new line. Text between
// single or double quotes is never broken; a line without a break character outside quotes is
// not broken either, however long.
std::string WrapPlanText(std::string_view text, size_t width = PLAN_WIDTH);

// The plan entries joined by CR LF.
std::string PlanText(const std::vector<std::string>& lines);

// The members that write the plan (TDataQuery::WritePlanLine, WritePlanHeader, WritePlanFooter
// and the SELECT sections) are defined in sqlplan.cpp.

// The seconds as the footer writes them: the shortest general form of up to 15 digits.
std::string PlanSecondsText(double seconds);

}  // namespace tb
