/*
 * Fetches single values from tables and queries, runs one-off SQL, and posts or drops records and
 * scratch tables. The typed look-ups are thin wrappers: each passes a reader and, for key and
 * locate searches, a not-found value to a shared template. Scope guards in those templates undo
 * what the search changed, in reverse order of their declaration, so the order of the locals there
 * is part of the logic. The one-off SQL uses a new query for each call and so disturbs no shared
 * dataset.
 */
#include "app/services/dslookup.h"

#include "app/data/dtatemp.h"
#include "app/data/temptables.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/filenames.h"
#include "platform/ui/application.h"

namespace tb {

namespace {

// Opens the dataset when closed and closes it again when the look-up is done (also on an error:
// the dataset is left as it was found).
class TOpenForCall {
 public:
  // Active is read before the body opens anything, so wasOpen_ records the state the caller left.
  explicit TOpenForCall(TDataSet& dataSet) : dataSet_(dataSet), wasOpen_(dataSet.Active()) {
    if (!wasOpen_) dataSet_.Open();
  }
  ~TOpenForCall() {
    // A failing close while another error is in flight: that error says what went wrong.
    if (!wasOpen_) SwallowError([this] { dataSet_.Close(); });
  }
  TOpenForCall(const TOpenForCall&) = delete;
  TOpenForCall& operator=(const TOpenForCall&) = delete;

 private:
  TDataSet& dataSet_;
  bool wasOpen_;
};

// Returns to the bookmark when the scope ends (keep set only).
class TKeepPosition {
 public:
  TKeepPosition(TDataSet& dataSet, bool keep) : dataSet_(dataSet) {
    // An empty dataset has no row to mark. The empty bookmark then tells the destructor that there
    // is nothing to go back to, just as when keep is false.
    if (keep && !dataSet.IsEmpty()) bookmark_ = dataSet.GetBookmark();
  }
  ~TKeepPosition() {
    // An exception that left a destructor would end the program, so a failed return to the row is
    // swallowed.
    if (!bookmark_.empty()) SwallowError([this] { dataSet_.GotoBookmark(bookmark_); });
  }
  TKeepPosition(const TKeepPosition&) = delete;
  TKeepPosition& operator=(const TKeepPosition&) = delete;

 private:
  TDataSet& dataSet_;
  TBookmark bookmark_;
};

// Opens the table if needed, switches to the index, searches and reads one field. The value is
// built before the guards run, so it survives the change of index and row and the closing of the
// table. With keep false, a table that was already open stays where the search left it.
template <class R, class Read>
R FindKeyValue(const Variant& key, TTabraTable& table, const std::string& indexName,
               const std::string& fieldName, bool keep, R notFound, Read read) {
  // Declared first and so undone last: restoring the index and the row needs the table to be still
  // open.
  TOpenForCall open(table);
  // The index goes back first, then the position (the bookmark is of the record, not the index).
  TKeepPosition position(table, keep);
  const std::string savedIndex = table.IndexName();
  // Set up before the switch, so the old index comes back even when SetIndexName or the search
  // throws.
  const auto restoreIndex = ScopeExit([&] { table.SetIndexName(savedIndex); });
  table.SetIndexName(indexName);
  if (!table.FindKey({key})) return notFound;
  return read(*table.FieldByName(fieldName));
}

// The counterpart of FindKeyValue for any dataset, queries included. Locate works from field names
// and no index is switched here, so only the row and the open state need guarding.
template <class R, class Read>
R LookupValue(const Variant& keys, TDataSet& dataSet, const std::string& keyFields,
              const std::string& fieldName, bool keep, R notFound, Read read) {
  TOpenForCall open(dataSet);
  TKeepPosition position(dataSet, keep);
  if (!dataSet.Locate(keyFields, keys, TLocateOptions())) return notFound;
  return read(*dataSet.FieldByName(fieldName));
}

// Reads the named column from the row the query opens on; further rows are ignored. The sql must
// therefore return a column called fieldName, through an alias if the value is computed.
template <class R, class Read>
R SqlScalar(const std::string& sql, const std::string& fieldName, const std::string& sessionName,
            const std::string& databaseName, const TSqlArgs& args, Read read) {
  auto query = NewQuery(sessionName, databaseName);
  SetQuerySql(*query, sql, args);
  query->Open();
  return read(*query->FieldByName(fieldName));
}

}  // namespace

// --- Key look-ups ----------------------------------------------------------------------------

std::string FindKeyString(const Variant& key, TTabraTable& table, const std::string& indexName,
                          const std::string& fieldName, bool keep) {
  return FindKeyValue(key, table, indexName, fieldName, keep, std::string(),
                      [](TField& f) { return f.AsString(); });
}

// A missing key gives -1 here, but LookupInteger gives 0 for a missing row. A caller that moves
// from one to the other has to change its test as well.
int32_t FindKeyInteger(const Variant& key, TTabraTable& table, const std::string& indexName,
                       const std::string& fieldName, bool keep) {
  return FindKeyValue(key, table, indexName, fieldName, keep, int32_t{-1},
                      [](TField& f) { return f.AsInteger(); });
}

// False means either that the key is missing or that the field is false; the caller cannot tell
// which.
bool FindKeyBoolean(const Variant& key, TTabraTable& table, const std::string& indexName,
                    const std::string& fieldName, bool keep) {
  return FindKeyValue(key, table, indexName, fieldName, keep, false,
                      [](TField& f) { return f.AsBoolean(); });
}

double FindKeyFloat(const Variant& key, TTabraTable& table, const std::string& indexName,
                    const std::string& fieldName, bool keep) {
  return FindKeyValue(key, table, indexName, fieldName, keep, 0.0,
                      [](TField& f) { return f.AsFloat(); });
}

// 1/1/1900 stands for a missing key, so a caller must compare with that date before using the
// result as a real one.
TDateTime FindKeyDate(const Variant& key, TTabraTable& table, const std::string& indexName,
                      const std::string& fieldName, bool keep) {
  return FindKeyValue(key, table, indexName, fieldName, keep, EncodeDate(1900, 1, 1),
                      [](TField& f) { return f.AsDateTime(); });
}

// --- Locate look-ups -------------------------------------------------------------------------

std::string LookupString(const Variant& keys, TDataSet& dataSet, const std::string& keyFields,
                         const std::string& fieldName, bool keep) {
  return LookupValue(keys, dataSet, keyFields, fieldName, keep, std::string(),
                     [](TField& f) { return f.AsString(); });
}

// Returns 0 when no row matches, which looks the same as a field that holds 0.
int32_t LookupInteger(const Variant& keys, TDataSet& dataSet, const std::string& keyFields,
                      const std::string& fieldName, bool keep) {
  return LookupValue(keys, dataSet, keyFields, fieldName, keep, int32_t{0},
                     [](TField& f) { return f.AsInteger(); });
}

bool LookupBoolean(const Variant& keys, TTabraQuery& query, const std::string& keyFields,
                   const std::string& fieldName, bool keep) {
  return LookupValue(keys, query, keyFields, fieldName, keep, false,
                     [](TField& f) { return f.AsBoolean(); });
}

double LookupFloat(const Variant& keys, TTabraQuery& query, const std::string& keyFields,
                   const std::string& fieldName, bool keep) {
  return LookupValue(keys, query, keyFields, fieldName, keep, 0.0,
                     [](TField& f) { return f.AsFloat(); });
}

// --- One-shot SQL ----------------------------------------------------------------------------

double SqlScalarFloat(const std::string& sql, const std::string& fieldName,
                      const std::string& sessionName, const std::string& databaseName,
                      const TSqlArgs& args) {
  // The result type is spelled out because SqlScalar takes no not-found value from which it could
  // be deduced.
  return SqlScalar<double>(sql, fieldName, sessionName, databaseName, args,
                           [](TField& f) { return f.AsFloat(); });
}

int32_t SqlScalarInt(const std::string& sql, const std::string& fieldName,
                     const std::string& sessionName, const std::string& databaseName,
                     const TSqlArgs& args) {
  return SqlScalar<int32_t>(sql, fieldName, sessionName, databaseName, args,
                            [](TField& f) { return f.AsInteger(); });
}

std::string SqlScalarString(const std::string& sql, const std::string& fieldName,
                            const std::string& sessionName, const std::string& databaseName,
                            const TSqlArgs& args) {
  return SqlScalar<std::string>(sql, fieldName, sessionName, databaseName, args,
                                [](TField& f) { return f.AsString(); });
}

void ExecSql(const std::string& sql, const std::string& sessionName,
             const std::string& databaseName, const TSqlArgs& args) {
  TCursorGuard hourglass(TCursor::HourGlass);
  auto query = NewQuery(sessionName, databaseName);
  SetQuerySql(*query, sql, args);
  query->ExecSQL();
}

// --- Records ---------------------------------------------------------------------------------

namespace {

void PostAndFlush(TTabraDataSet& dataSet) {
  // Post needs a dataset in edit or insert state. One that is only browsing is put into edit
  // first, while an insert or edit already under way is posted as it stands.
  if (dataSet.State() != dsEdit && dataSet.State() != dsInsert) dataSet.Edit();
  dataSet.Post();
  // Inside a transaction on dbaData the flush is left out. Without the dtaTemp module there is no
  // transaction to ask about, so the null test comes first and the buffers are flushed.
  if (dtaTemp == nullptr || !dtaTemp->dbaData.InTransaction()) dataSet.FlushBuffers();
}

}  // namespace

void PostTable(TTabraTable& table) { PostAndFlush(table); }
void PostQuery(TTabraQuery& query) { PostAndFlush(query); }

void DropMemoryTable(const std::string& fileName) {
  // Callers may pass the full in-memory path: "\memory\abc" becomes "abc", the bare name that
  // DropScratchTable is given.
  const std::string name = ExtractFileName(fileName);
  // A path that ends in a backslash leaves no name, and then nothing is dropped.
  if (name.empty()) return;
  DropScratchTable(name);
}

}  // namespace tb
