/*
 * Builds the text of a query plan and appends it to the owning statement's PlanLines while the
 * query runs. Text goes through WritePlanLine, which wraps it and stores each piece as its own
 * entry, so titles, rules and sentences share one path. The section writers read decisions already
 * stored in the query (its flags, cursors and index definitions) and change none of them, so they
 * must be called once those are settled. They return at once when no plan is wanted, before any
 * text is built. Nested queries write into the same list, so the order of calls is the order of
 * the plan.
 */
#include "engine/sql/sqlplan.h"

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/expparser.h"
#include "engine/expr/exptree.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/convert/planwords.h"
#include "engine/storage/convert/textformat.h"
#include "platform/rtl/floatfmt.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// WrapPlanText inserts this mark, WritePlanLine splits on it and PlanText joins with it; if they
// differed, a wrapped line would end up as a single entry.
constexpr std::string_view kLineBreak = "\r\n";

// LF matters only to the loop that skips characters after a break, because the main scan handles
// it before asking here.
bool IsBreakChar(char c) { return c == ' ' || c == ',' || c == '-' || c == '\r' || c == '\n'; }

}  // namespace

// Scans once, remembering the last usable break, and goes back to it when the line grows too long.
// With "aaa bbb ccc" and width 7, the blank at index 7 makes 8 characters, so the line ends there
// as "aaa bbb " and the scan resumes at "ccc". The kept break character can therefore stand one
// column past the width. The width must not be zero, since the reserve divides by it.
std::string WrapPlanText(std::string_view text, size_t width) {
  std::string out;
  out.reserve(text.size() + text.size() / width * 2 + 2);
  const size_t n = text.size();
  size_t lineStart = 0;
  size_t i = 0;
  size_t lastBreak = std::string_view::npos;  // outside quotes, after lineStart
  char quote = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      // A line break of the text itself: the line ends here, whatever its length.
      size_t end = i;
      // The test against lineStart keeps an empty line from looking at a character of the line
      // before, or before the start of the text.
      if (end > lineStart && text[end - 1] == '\r') --end;
      out.append(text.substr(lineStart, end - lineStart));
      out.append(kLineBreak);
      // The quote state is left as it is, so a quoted string that spans a line break stays
      // unbreakable on its next line.
      lineStart = ++i;
      lastBreak = std::string_view::npos;
      continue;
    }
    if (quote != 0) {
      // Only the same kind of quote closes the string, so an apostrophe between double quotes is
      // plain text. A doubled quote closes and reopens at once, which leaves the state right.
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (IsBreakChar(c) && i > lineStart) {
      // A break character in the first column is not recorded, as breaking there would give a line
      // holding nothing else.
      lastBreak = i;
    }
    ++i;
    // Inside quotes the check is put off until the closing quote; the line then breaks at the last
    // break before the string, which moves to the next line whole.
    if (quote != 0 || i - lineStart <= width || lastBreak == std::string_view::npos) continue;
    // The broken line keeps its break character (a blank too); what follows it goes.
    out.append(text.substr(lineStart, lastBreak - lineStart + 1));
    out.append(kLineBreak);
    size_t next = lastBreak + 1;
    while (next < n && IsBreakChar(text[next])) ++next;
    // Scanning resumes after the break: the characters between it and i are read again as
    // the start of the new line (the break lay outside quotes, so the quote state is clear).
    lineStart = i = next;
    lastBreak = std::string_view::npos;
  }
  // After a trailing line break lineStart equals the text's size; substr accepts that and yields
  // an empty last line.
  out.append(text.substr(lineStart));
  return out;
}

std::string PlanText(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text.append(kLineBreak);
    text.append(lines[i]);
  }
  return text;
}

std::string PlanSecondsText(double seconds) {
  return FloatToStr(seconds, EngineFormatSettings());
}

// --- The plan members of a query ---------------------------------------------------------------

bool TDataQuery::PlanWanted() const { return Statement->GeneratePlan; }

// An empty line still adds one empty entry, which is how the sections get their blank separators.
void TDataQuery::WritePlanLine(const std::string& line) {
  if (!PlanWanted()) return;
  // A long line wraps into several: each is an entry of its own.
  const std::string wrapped = WrapPlanText(line);
  const std::string_view breakText(kLineBreak);
  size_t start = 0;
  // Looking for CR LF is enough, because WrapPlanText has already turned a lone LF into CR LF.
  for (size_t end; (end = wrapped.find(breakText, start)) != std::string::npos;
       start = end + breakText.size())
    Statement->PlanLines.push_back(wrapped.substr(start, end - start));
  Statement->PlanLines.push_back(wrapped.substr(start));
}

namespace {

void WriteLines(TDataQuery& query, std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) query.WritePlanLine(line);
}

// The underline is as long as the title: "Tables Involved" gets 15 hyphens.
void WriteTitle(TDataQuery& query, const std::string& title) {
  WriteLines(query, {title, std::string(title.size(), '-'), ""});
}

// "... the primary index for the table t" or "... the secondary index ix for the table t".
std::string IndexOrderLine(const TSourceTable& driver, int32_t index) {
  // Index 0 is the primary index and needs no cursor; any other number is looked up through the
  // driver's cursor, which must then be set.
  if (index == 0)
    return "Result set will be ordered by the primary index for the table " + driver.TableName;
  return "Result set will be ordered by the secondary index " +
         std::string(driver.Cursor->GetIndexDef(index).Name.Get()) + " for the table " +
         driver.TableName;
}

// Turns a field number from one of the result cursor's index definitions into the column name
// shown to the reader; an unmatched number gives an empty string.
std::string ResultColumnName(const TDataQuery& query, uint16_t fieldNo) {
  for (const auto& field : query.ResultFields)
    if (field->ResultFieldNumber == int16_t(fieldNo)) return field->ResultName;
  return std::string();
}

}  // namespace

void TDataQuery::WritePlanHeader() {
  if (!PlanWanted()) return;
  const bool nested = ParentQuery != nullptr;
  // A hyphen is a break character, so a longer rule of hyphens would be wrapped; exactly
  // PLAN_WIDTH of them still fits.
  const std::string rule(PLAN_WIDTH, nested ? '-' : '=');
  std::string title = "Sub-query";
  // The plan tests compare this title letter for letter, so both must change together.
  if (!nested) title = "SQL statement (Executed with 4.26 Build 3)";
  else if (SetOperation != TSetOperation::None)
    title = SetOperationText(int(SetOperation)) + " query";
  // The outermost query shows the parser's whole text, set operands included, while a nested one
  // shows just its own part.
  WriteLines(*this, {rule, title, rule, "",
                     TrimRight(nested ? StatementText : Statement->Parser->GetText()), ""});
}

// RowsAffected and ExecutionSeconds are read here, so both must be final before the outermost
// query calls this. A nested query closes with a rule and a blank entry, without count or time.
void TDataQuery::WritePlanFooter() {
  if (!PlanWanted()) return;
  if (ParentQuery != nullptr) {
    WriteLines(*this, {std::string(PLAN_WIDTH, '-'), ""});
    return;
  }
  const std::string rule(PLAN_WIDTH, '=');
  WriteLines(*this, {rule,
                     ">>>>> " + IntToStr(RowsAffected) + " rows affected in " +
                         PlanSecondsText(ExecutionSeconds) + " seconds",
                     rule});
}

void TDataQuery::WriteTablesInvolvedPlan(TDataCursor* target) {
  if (!PlanWanted()) return;
  WriteTitle(*this, "Tables Involved");
  for (const auto& table : SourceTables) {
    TDataCursor* cursor = table->Cursor;
    // A driver table without a cursor of its own is described through the target cursor passed in;
    // other tables without a cursor are left out.
    if (cursor == nullptr && table.get() == DriverTable()) cursor = target;
    if (cursor == nullptr) continue;
    // The row count is read at this moment, so a statement that changes rows must write this
    // section first to show the count it started with.
    WritePlanLine(table->TableName + " (" + table->CorrelationName + ") table opened " +
                  (cursor->Exclusive ? "exclusive" : "shared") + ", has " +
                  IntToStr(cursor->GetTableRecordCount()) + " rows");
  }
  WritePlanLine("");
}

void TDataQuery::WriteResultSetPlan() {
  if (!PlanWanted()) return;
  WriteTitle(*this, "Result Set Generation");
  const TSourceTable* driver = DriverTable();
  if (ResultLive) {
    WriteLines(*this, {"Result set will be live", "",
                       "Result set will consist of one or more rows", ""});
    // An IN sub-query or a set operand reports physical order, as its rows are not read through an
    // ordering index.
    const bool physical =
        SubQueryRole == TSubQueryRole::In || SetOperation != TSetOperation::None;
    if (driver != nullptr)
      WritePlanLine(physical ? "Result set will be in physical record order for the table " +
                                   driver->TableName
                             : IndexOrderLine(*driver, OrderByIndex));
    WritePlanLine("");
    return;
  }
  WriteLines(*this, {"Result set will be canned", ""});
  // Reached for canned results alone, where ResultCursor must already exist with its indexes,
  // since the grouping and ordering columns are read back from them.
  TDataCursor& result = *ResultCursor;
  // The first case that holds wins: a single group comes before GROUP BY, and a grouped query is
  // not also described as distinct.
  if (SingleGroup) {
    WriteLines(*this, {"Result set will consist of one grouped row", ""});
  } else if (HasGroupBy) {
    WriteLines(*this, {"Result set will consist of one or more grouped rows", "",
                       "Result set will be grouped by the following column(s) using a "
                       "temporary index:",
                       ""});
    // Slots start at 1 because slot 0 is the primary index, which carries the ORDER BY columns
    // below; the grouping index is recognised by its name.
    for (int32_t slot = 1; slot <= result.GetIndexCount(); ++slot) {
      const TIndexDefinition& index = result.GetIndexDef(slot);
      if (CompareTextShort(index.Name.Get(), "GroupBy") != 0) continue;
      for (int32_t k = 0; k < index.FieldCount; ++k)
        WritePlanLine(ResultColumnName(*this, index.FieldNumbers[size_t(k)]));
    }
    WritePlanLine("");
    if (HavingExpression)
      WriteLines(*this, {"The expression:", "", HavingText, "",
                         "will be applied to each grouped row in the result set after the "
                         "result set is generated",
                         ""});
  } else if (Distinct) {
    WriteLines(*this, {"Result set will consist of one or more distinct rows", "",
                       "Duplicate result set rows will be removed using a temporary index on "
                       "all of the result set columns",
                       ""});
  } else {
    WriteLines(*this, {"Result set will consist of one or more rows", ""});
  }
  // Rows that already come in order through an index of the driver table need no sorting index;
  // otherwise the order is read from the result's own primary index.
  if (HasOrderBy && OrderByIndexed && driver != nullptr) {
    WriteLines(*this, {IndexOrderLine(*driver, OrderByIndex), ""});
  } else if (HasOrderBy) {
    const TIndexDefinition& primary = result.GetIndexDef(0);
    WriteLines(*this, {std::string("Result set will be ordered by the following column(s) using "
                                   "a ") +
                           (OrderByNoCase ? "case-insensitive" : "case-sensitive") +
                           " temporary index:",
                       ""});
    for (int32_t k = 0; k < primary.FieldCount; ++k) {
      const uint16_t fieldNo = primary.FieldNumbers[size_t(k)];
      // These entries stand for the record itself and not for a result column, so they have no
      // name to show.
      if (fieldNo == INDEX_FIELD_RECORDID || fieldNo == INDEX_FIELD_RECORDHASH) continue;
      // A column is descending when either the whole index or that one field is marked so.
      const bool descending = primary.Descending != 0 || primary.DescendingFields[size_t(k)] != 0;
      WritePlanLine(ResultColumnName(*this, fieldNo) + (descending ? " DESC" : " ASC"));
    }
    WritePlanLine("");
  } else if (HasGroupBy && !SingleGroup) {
    // Without ORDER BY the rows keep the order of the grouping index; a single group has nothing
    // to order.
    WriteLines(*this, {"Result set will be ordered by the temporary index created for the "
                       "grouping",
                       ""});
  }
  if (!SetQueries.empty())
    WriteLines(*this, {"Result set will be merged with another result set by the UNION, "
                       "INTERSECT, or EXCEPT operations, and any distinct merging will use a "
                       "temporary index",
                       ""});
}

void TDataQuery::WriteRowGenerationPlan() {
  // A live result is not built row by row, so it has neither a scan nor a join to describe.
  if (!PlanWanted() || ResultLive) return;
  if (ScanCondition) {
    WriteTitle(*this, "Scan Expression Execution");
    WriteLines(*this, {"The expression:", "", ExpressionToText(ScanCondition.get()), "",
                       "is UN-OPTIMIZED and will be applied to each candidate row in the result "
                       "set as the result set is generated",
                       ""});
  }
  if (HasJoins && SourceTables.size() > 1) {
    WriteTitle(*this, "Join Execution");
    if (JoinOptimizeCosts)
      WriteLines(*this, {"Costs ARE being taken into account when executing this join",
                         "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to "
                         "force the optimizer to stop considering costs when optimizing this "
                         "join"});
    else
      WriteLines(*this, {"Costs ARE NOT being taken into account when executing this join",
                         "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to "
                         "force the optimizer to consider costs when optimizing this join"});
    WritePlanLine("");
  }
}

}  // namespace tb
