// Reading single values from tables and query results, and one-shot statements.
//
// The look-ups leave a dataset as they found it: open or closed, on the same index and, when
// keep is set, on the same record (without keep the dataset stays on the record found). Every
// error passes on to the caller, after the index and position were put back.
//
// Key look-ups (FindKey on the named index with one key value) and their "not found" results:
//   FindKeyString ''   FindKeyInteger -1   FindKeyBoolean False   FindKeyFloat 0
//   FindKeyDate 01/01/1900
// Locate look-ups (whole values, case-sensitive) and theirs:
//   LookupString ''   LookupInteger 0   LookupBoolean False   LookupFloat 0
// A field name that does not exist raises the platform's "Field '%s' not found".
#pragma once

#include <cstdint>
#include <string>

#include "app/services/sqlrun.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb {

class TDataSet;
class TTabraTable;
class TTabraQuery;

std::string FindKeyString(const Variant& key, TTabraTable& table, const std::string& indexName,
                          const std::string& fieldName, bool keep);
int32_t FindKeyInteger(const Variant& key, TTabraTable& table, const std::string& indexName,
                       const std::string& fieldName, bool keep);
bool FindKeyBoolean(const Variant& key, TTabraTable& table, const std::string& indexName,
                    const std::string& fieldName, bool keep);
double FindKeyFloat(const Variant& key, TTabraTable& table, const std::string& indexName,
                    const std::string& fieldName, bool keep);
TDateTime FindKeyDate(const Variant& key, TTabraTable& table, const std::string& indexName,
                      const std::string& fieldName, bool keep);

// keyFields: "a;b" with an array of values, or one field with one value.
std::string LookupString(const Variant& keys, TDataSet& dataSet, const std::string& keyFields,
                         const std::string& fieldName, bool keep);
int32_t LookupInteger(const Variant& keys, TDataSet& dataSet, const std::string& keyFields,
                      const std::string& fieldName, bool keep);
bool LookupBoolean(const Variant& keys, TTabraQuery& query, const std::string& keyFields,
                   const std::string& fieldName, bool keep);
double LookupFloat(const Variant& keys, TTabraQuery& query, const std::string& keyFields,
                   const std::string& fieldName, bool keep);

// The named field of the first row of a SELECT run on a throw-away query; with no row, the
// value of the empty result's field (0 or '').
double SqlScalarFloat(const std::string& sql, const std::string& fieldName,
                      const std::string& sessionName, const std::string& databaseName,
                      const TSqlArgs& args = {});
int32_t SqlScalarInt(const std::string& sql, const std::string& fieldName,
                     const std::string& sessionName, const std::string& databaseName,
                     const TSqlArgs& args = {});
std::string SqlScalarString(const std::string& sql, const std::string& fieldName,
                            const std::string& sessionName, const std::string& databaseName,
                            const TSqlArgs& args = {});
// Runs a statement or a script of several on a throw-away query under the hourglass (the cursor
// is put back also when it fails).
void ExecSql(const std::string& sql, const std::string& sessionName,
             const std::string& databaseName, const TSqlArgs& args = {});

// Edit (when neither editing nor inserting) and Post; then, unless the company database is in a
// transaction, the buffers are flushed to disk.
void PostTable(TTabraTable& table);
void PostQuery(TTabraQuery& query);

// Drops this workstation's scratch table of that file name (the in-memory table, and the files
// with the name's base and the extensions .tmp, .dat, .idx, .blb in the data directory); an
// empty file-name part does nothing.
void DropMemoryTable(const std::string& fileName);

}  // namespace tb
