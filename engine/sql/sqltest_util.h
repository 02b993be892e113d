// Test helpers of the SQL layer: a database and table resolver answering from field lists, and
// preparing a text into a statement or into the parts of its error. Included by *_test.cpp only.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/querystmt.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/strutils.h"

namespace tb::sqltest {

struct TFieldSpec {
  const char* Name;
  uint8_t DataType;
  uint16_t Size = 0;
  uint8_t SubType = 0;
  uint8_t Scale = 0;
};

inline TFieldDefinition MakeField(const TFieldSpec& spec, int16_t number) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(spec.Name);
  d.DataType = spec.DataType;
  d.SubType = spec.SubType;
  d.Size = spec.Size;
  d.Scale = spec.Scale;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  return d;
}

// A local database on `Directory` (or the in-memory one) whose tables are the field lists given
// to AddTable, looked up by bare name without regard to case.
class TFakeDatabase : public TStatementDatabase, public TSourceTableResolver {
public:
  std::string Directory = "c:\\data";
  bool Memory = false;
  std::set<TQueryStatement*> Statements;
  std::map<std::string, std::vector<TFieldDefinition>> Tables;  // key: upper-case name
  std::vector<std::string> Described;  // "database|table" of each DescribeTable

  void AddTable(const std::string& name, std::initializer_list<TFieldSpec> fields) {
    std::vector<TFieldDefinition>& list = Tables[UpperCase(name)];
    list.clear();
    int16_t number = 1;
    for (const TFieldSpec& spec : fields) list.push_back(MakeField(spec, number++));
  }

  std::string GetDatabaseName() const override { return Memory ? "Memory" : Directory; }
  std::string GetDirectory() const override { return Directory; }
  bool IsMemory() const override { return Memory; }
  void AddStatement(TQueryStatement& s) override { Statements.insert(&s); }
  void RemoveStatement(TQueryStatement& s) override { Statements.erase(&s); }

  void DescribeTable(const TSourceTable& table, TSourceTableInfo& info) override {
    Described.push_back(table.DatabaseName + "|" + table.TableName);
    auto found = Tables.find(UpperCase(table.TableName));
    if (found == Tables.end())
      GetDataEngine().RaiseError(TABRA_OSENOENT,
                                 {.Database = table.DatabaseName, .Table = table.TableName});
    info.Fields = found->second;
  }
};

// "code|message|line|column" of an engine error.
inline std::string ErrorParts(const ETabraEngineError& e) {
  return IntToStr(e.ErrorCode()) + "|" + e.Context().Items.Message + "|" +
         IntToStr(e.Context().Line) + "|" + IntToStr(e.Context().Column);
}

// Prepares `text` on a new statement; "" when it prepares, else "ERR " and the error's parts.
inline std::string PrepareError(TFakeDatabase& db, const std::string& text, bool withTables,
                                uint32_t line = 1, uint32_t column = 1) {
  TQueryStatement statement(&db);
  if (withTables) statement.SetTableResolver(&db);
  try {
    statement.Prepare(text, line, column);
    return "";
  } catch (const ETabraEngineError& e) {
    return "ERR " + ErrorParts(e);
  }
}

// A prepared statement (the test fails on an error).
inline std::unique_ptr<TQueryStatement> Prepared(TFakeDatabase& db, const std::string& text,
                                                 bool withTables = false) {
  auto statement = std::make_unique<TQueryStatement>(&db);
  if (withTables) statement->SetTableResolver(&db);
  try {
    statement->Prepare(text);
  } catch (const ETabraEngineError& e) {
    ADD_FAILURE() << text << " -> " << ErrorParts(e);
  }
  return statement;
}

}  // namespace tb::sqltest
