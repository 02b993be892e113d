/*
 * Each helper takes SQL or a slot number from a report's data step and leaves the result either
 * open on the caller's query or stored in a scratch table. The slot number n selects the table
 * name in SettingsBlock for ScratchTable, SaveToScratch and TScratchRows alike, so SQL text, saved
 * results and single-row writes meet in one table. Eof right after Open is the test for an empty
 * result.
 */
#include "reports/repsteps.h"

#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datefmt.h"

namespace tb {

std::string TitleDate(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '/';
  return FormatDateTime("dd/mm/yyyy", d, fs);
}

std::string SqlDate(TDateTime d) {
  TFormatSettings fs;
  fs.DateSeparator = '-';
  return FormatDateTime("yyyy-mm-dd", d, fs);
}

std::string TitleCode1(const std::string& code) { return code == "!!" ? "Beginning" : code; }
std::string TitleCode2(const std::string& code) { return code == "zz" ? "End" : code; }

// Quoted for SQL text only; SaveToScratch and TScratchRows pass the same slot's name bare.
std::string ScratchTable(int n) { return "\"" + SettingsBlock[slot::TempTable(n)].AsString() + "\""; }

void ExecReportSql(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
  q->Close();
}

void SaveToScratch(TTabraQuery& query, int n) {
  query.First();
  query.SaveToTable(SettingsBlock[slot::DataDir].AsString(), SettingsBlock[slot::TempTable(n)].AsString());
}

TLedgerOutcome OpenReportResult(TTabraQuery& query, const std::string& sql, const TSqlArgs& args) {
  SetQuerySql(query, sql, args);
  query.Open();
  if (query.Eof()) {
    query.Close();
    return TLedgerOutcome::NoData;
  }
  return TLedgerOutcome::Ready;
}

bool OpenIntoScratch(TTabraQuery& query, const std::string& sql, const TSqlArgs& args, int n) {
  SetQuerySql(query, sql, args);
  query.Open();
  // Read before the save and the Close move or end the cursor. Without rows the save is skipped,
  // so table n keeps its earlier contents.
  const bool rows = !query.Eof();
  if (rows) SaveToScratch(query, n);
  query.Close();
  return rows;
}

TLedgerOutcome OpenEditableResult(TTabraQuery& query, const std::string& sql, const TSqlArgs& args) {
  SetQuerySql(query, sql, args);
  query.SetRequestLive(true);
  query.Open();
  // Dropped straight after Open, so that a later OpenReportResult on this query does not request
  // an editable result too.
  query.SetRequestLive(false);
  if (query.Eof()) {
    query.Close();
    return TLedgerOutcome::NoData;
  }
  return TLedgerOutcome::Ready;
}

void SetReportText(int slotNo, const std::string& text) { ReportVariables[slotNo] = Variant(text); }

TScratchRows::TScratchRows(int n) {
  table_.SetDatabaseName(SettingsBlock[slot::DataDir].AsString());
  table_.SetTableName(SettingsBlock[slot::TempTable(n)].AsString());
  table_.SetExclusive(true);
  table_.Open();
}

}  // namespace tb
