// The small steps the report dialogs' data steps share: titles, this workstation's scratch
// tables (settings slots TempTable1..8, names in double quotes in SQL), statements run on a
// private query, and the result opened on the report query.
#pragma once

#include <string>

#include "app/services/sqlrun.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"

namespace tb {

class TTabraQuery;

// The selection of a run as the dialog reads it: code, code range ("!!" and "zz" for empty
// fields), dates and the code's chkZero.
struct TReportRun {
  int Code = 0;
  std::string Code1 = "!!", Code2 = "zz";
  TDateTime Date1 = 0, Date2 = 0;
  bool Zero = false;
};

// dd/mm/yyyy, as titles write dates.
std::string TitleDate(TDateTime d);
// yyyy-mm-dd, as SQL texts write dates.
std::string SqlDate(TDateTime d);
// A range's codes in titles: "!!" is "Beginning", "zz" is "End".
std::string TitleCode1(const std::string& code);
std::string TitleCode2(const std::string& code);
// The scratch table n's name in double quotes.
std::string ScratchTable(int n);
// Runs a statement without a result on a private query.
void ExecReportSql(const std::string& sql, const TSqlArgs& args = {});
// The query's current result into scratch table n (the query stays open).
void SaveToScratch(TTabraQuery& query, int n);
// Opens `sql` on the report query: Ready with rows, else NoData (and the query closed).
TLedgerOutcome OpenReportResult(TTabraQuery& query, const std::string& sql, const TSqlArgs& args = {});
// Opens `sql` on the report query and, when it has rows, saves them to scratch table n; the
// query is closed either way. False when there were no rows.
bool OpenIntoScratch(TTabraQuery& query, const std::string& sql, const TSqlArgs& args, int n);
// Opens `sql` on the report query as an editable result; NoData (closed) without rows.
TLedgerOutcome OpenEditableResult(TTabraQuery& query, const std::string& sql, const TSqlArgs& args = {});
// A report variable's text.
void SetReportText(int slotNo, const std::string& text);

// This workstation's scratch table n opened exclusively, for writing its rows one by one: the
// table is its own, which nothing else opens, and a statement per row would cost a statement's
// set-up and a commit each. Rows are appended or changed in place through Table(); the table
// closes with this object.
class TScratchRows {
 public:
  explicit TScratchRows(int n);
  ~TScratchRows() { table_.Close(); }
  TScratchRows(const TScratchRows&) = delete;
  TScratchRows& operator=(const TScratchRows&) = delete;
  TTabraTable& Table() { return table_; }
  TField* Field(const std::string& name) { return table_.FieldByName(name); }
  void Append() { table_.Append(); }
  void Post() { table_.Post(); }

 private:
  TTabraTable table_;
};

}  // namespace tb
