// Test support of SQL execution: real tables in a fresh directory made from a compact
// description, and statements run on them with their result rows as text. Included by
// *_test.cpp files only (engine/sql and tests/).
//
// Typical use (a fixture per test file):
//
//   class TMyTest : public sqlexectest::TSqlTest {};
//   TEST_F(TMyTest, ...) {
//     MakeTable("t", "id INTEGER PK, name VARCHAR(20) IDX, amt FLOAT", {"1|ab|2.5", "2|NULL|3"});
//     EXPECT_EQ(Rows("SELECT id, name FROM t WHERE amt > 2"), Lines({"1|ab", "2|NULL"}));
//     EXPECT_EQ(Error("SELECT NULL FROM t"), "11949 Invalid column expression");
//   }
//
// Column description: "name TYPE [PK] [IDX] [NOCASE]" separated by commas. TYPE is one of
// INTEGER, SMALLINT, WORD, LARGEINT, AUTOINC, FLOAT, MONEY, BOOLEAN, DATE, VARCHAR(n),
// CHAR(n), MEMO, BCD(s) (s decimals). PK puts the column into the primary index (in column
// order); IDX gives it a secondary index "ix_<name>" (NOCASE: case-insensitive). Rows are "|"-separated values, NULL
// for a NULL; dates are yyyy-mm-dd, Booleans True/False.
//
// Result text: each visible column of a row as text (NULL, integers in decimal, floats in the
// general format, Booleans True/False, dates yyyy-mm-dd, strings and memos as stored), joined
// by "|"; rows in the result cursor's order. Sorted() sorts them for order-free comparisons.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/lock/testing/coretest_base.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/strutils.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/floatfmt.h"

namespace tb::sqlexectest {

using TLines = std::vector<std::string>;
inline TLines Lines(std::initializer_list<const char*> lines) {
  return TLines(lines.begin(), lines.end());
}
// One row of values joined with "|". The values of a braced list are computed left to right, so
// rows drawn from a random generator come out the same under every compiler (the operands of a
// + chain have no fixed order).
inline std::string JoinRow(std::initializer_list<std::string> values) {
  std::string row;
  for (const std::string& value : values) {
    if (&value != values.begin()) row += '|';
    row += value;
  }
  return row;
}
inline TLines Sorted(TLines lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The field definition of one column description item; PK/IDX/NOCASE returned in flags.
struct TColumnSpec {
  TFieldDefinition Field = EmptyFieldDefinition();
  bool Primary = false;
  bool Indexed = false;
  bool NoCase = false;
};

inline std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == separator) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

inline TColumnSpec ParseColumnSpec(const std::string& item, int16_t number) {
  TColumnSpec spec;
  std::vector<std::string> words;
  for (const std::string& w : SplitText(Trim(item), ' '))
    if (!w.empty()) words.push_back(w);
  if (words.size() < 2) throw std::invalid_argument("bad column: " + item);
  TFieldDefinition& f = spec.Field;
  f.FieldNo = number;
  f.Name.Set(words[0]);
  const std::string type = UpperCase(words[1]);
  auto sized = [&](const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (type.compare(0, n, prefix) != 0 || type.size() <= n + 1 || type[n] != '(') return false;
    f.Size = uint16_t(StrToInt(type.substr(n + 1, type.size() - n - 2)));
    return true;
  };
  if (type == "INTEGER") f.DataType = FLD_INTEGER;
  else if (type == "SMALLINT") f.DataType = FLD_SMALLINT;
  else if (type == "WORD") f.DataType = FLD_WORD;
  else if (type == "LARGEINT") f.DataType = FLD_LARGEINT;
  else if (type == "AUTOINC") { f.DataType = FLD_INTEGER; f.SubType = FLDSUB_AUTOINC; }
  else if (type == "FLOAT") f.DataType = FLD_FLOAT;
  else if (type == "MONEY") { f.DataType = FLD_FLOAT; f.SubType = FLDSUB_MONEY; }
  else if (type == "BOOLEAN") f.DataType = FLD_BOOLEAN;
  else if (type == "DATE") f.DataType = FLD_DATE;
  else if (type == "MEMO") { f.DataType = FLD_BLOB; f.SubType = FLDSUB_MEMO; }
  else if (sized("BCD")) { f.DataType = FLD_BCD; f.Scale = uint8_t(f.Size); f.Size = 0; }
  else if (sized("VARCHAR")) f.DataType = FLD_STRING;
  else if (sized("CHAR")) { f.DataType = FLD_STRING; f.SubType = FLDSUB_FIXED; }
  else throw std::invalid_argument("bad type: " + item);
  for (size_t i = 2; i < words.size(); ++i) {
    const std::string flag = UpperCase(words[i]);
    if (flag == "PK") spec.Primary = true;
    else if (flag == "IDX") spec.Indexed = true;
    else if (flag == "NOCASE") spec.NoCase = true;
    else throw std::invalid_argument("bad flag: " + item);
  }
  return spec;
}

// Text of one field of a record, read through `cursor` (a definition of that cursor).
inline std::string FieldText(TDataCursor& cursor, const TFieldDefinition& def, uint8_t* record) {
  bool isNull = true;
  if (def.DataType == FLD_BLOB) {
    cursor.ReadFieldValue(def, record, isNull, nullptr);
    if (isNull) return "NULL";
    const int32_t field = cursor.FieldNumberMode ? def.FieldNo : def.Position;
    const int32_t size = cursor.OpenBlob(field, record, 1, false, false, false);
    std::string text(size_t(std::max(size, 0)), '\0');
    if (size > 0) cursor.GetBlob(field, record, false, 0, size, text.data());
    cursor.FreeBlob(field, record, false, false);
    return text;
  }
  std::vector<uint8_t> value(size_t(std::max<int32_t>(def.PhysicalSize, 8)) + 8, 0);
  cursor.ReadFieldValue(def, record, isNull, value.data());
  if (isNull) return "NULL";
  auto as = [&](auto zero) {
    decltype(zero) v{};
    std::memcpy(&v, value.data(), sizeof v);
    return v;
  };
  switch (def.DataType) {
    case FLD_STRING: return std::string(reinterpret_cast<const char*>(value.data()));
    case FLD_SMALLINT: return IntToStr(as(int16_t{}));
    case FLD_WORD: return IntToStr(as(uint16_t{}));
    case FLD_INTEGER: return IntToStr(as(int32_t{}));
    case FLD_LARGEINT: return IntToStr(as(int64_t{}));
    case FLD_BOOLEAN: return as(uint16_t{}) != 0 ? "True" : "False";
    case FLD_FLOAT: return FloatToStr(as(double{}), DefaultFormatSettings());
    case FLD_DATE: {
      const int32_t day = as(int32_t{});
      return FormatDateTime("yyyy-mm-dd", double(day) - 693594.0, DefaultFormatSettings());
    }
    case FLD_BCD: {
      TBcd bcd;
      std::memcpy(&bcd, value.data(), sizeof bcd);
      return BcdToStr(bcd, DefaultFormatSettings());
    }
    default: return "?type" + IntToStr(def.DataType);
  }
}

// Every record the cursor shows, in its order, as text (hidden columns left out).
inline TLines CursorRows(TDataCursor& cursor) {
  TLines rows;
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record.data()) == 0) {
    std::string line;
    bool first = true;
    for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
      const TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
      if (def.Hidden) continue;
      if (!first) line += "|";
      first = false;
      line += FieldText(cursor, def, record.data());
    }
    rows.push_back(line);
  }
  return rows;
}

// A started engine, a fresh directory, a session and its database, and a statement database on
// it. Statements made by Run live until the next Run or the fixture's end.
class TSqlTest : public ::testing::Test {
protected:
  TSqlTest() {
    session_ = static_cast<TDataSession*>(
        GetDataEngine().AddSession(std::make_unique<TDataSession>(GetDataEngine())));
    std::filesystem::create_directories(dir_.Path() + "/private");
    session_->SetPrivateDir(dir_.Path() + "/private/");
    db_ = session_->OpenDatabase("Data", dir_.Path() + "/", false, false, false);
    statementDb_ = std::make_unique<TDirectoryStatementDatabase>(*db_);
  }
  ~TSqlTest() override {
    statement_.reset();
    statementDb_.reset();
    GetDataEngine().FreeSession(session_);
  }

  TDataSession& Session() { return *session_; }
  TDataDirectory& Db() { return *db_; }
  TDirectoryStatementDatabase& StatementDb() { return *statementDb_; }
  const std::string& Dir() const { return dir_.Path(); }

  // The table's rows in physical order, read through a cursor of its own.
  TLines TableRows(const std::string& name) {
    TDataCursor cursor(*db_);
    cursor.SetTableName(name);
    cursor.FieldNumberMode = true;
    cursor.Open();
    TLines rows = CursorRows(cursor);
    cursor.Close();
    return rows;
  }

  // Creates (replacing) table `name` with the columns described and appends the rows.
  void MakeTable(const std::string& name, const std::string& columns, const TLines& rows) {
    TTableDefinition definition;
    int16_t number = 1;
    uint8_t secondary = 0;
    int primaryFields = 0;
    std::vector<TColumnSpec> specs;
    for (const std::string& item : SplitText(columns, ',')) {
      TColumnSpec spec = ParseColumnSpec(item, number++);
      definition.Fields.push_back(spec.Field);
      if (spec.Primary) definition.Indexes[0].FieldNumbers[size_t(primaryFields++)] =
          uint16_t(spec.Field.FieldNo);
      if (spec.Indexed) {
        TIndexDefinition& index = definition.Indexes[size_t(++secondary)];
        index.Name.Set("ix_" + std::string(spec.Field.Name.Get()));
        index.FieldNumbers[0] = uint16_t(spec.Field.FieldNo);
        index.CaseInsensitive = spec.NoCase;
      }
      specs.push_back(spec);
    }
    definition.SecondaryIndexCount = secondary;
    {
      TDataCursor cursor(*db_);
      cursor.SetTableName(name);
      cursor.Exclusive = true;
      CreateTable(cursor, definition, true);
    }
    AppendRows(name, rows);
  }

  // Appends rows ("|"-separated texts) to an existing table.
  void AppendRows(const std::string& name, const TLines& rows) {
    TDataCursor cursor(*db_);
    cursor.SetTableName(name);
    cursor.FieldNumberMode = true;
    cursor.Open();
    std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
    for (const std::string& row : rows) {
      cursor.InitRecord(record.data());
      const std::vector<std::string> values = SplitText(row, '|');
      for (size_t i = 0; i < values.size(); ++i) SetText(cursor, int32_t(i + 1), record, values[i]);
      cursor.AppendRecord(record.data());
      cursor.FreeAllBlobs(true, true);
    }
    cursor.Close();
  }

  // Prepares and executes `sql`; the result rows (none for statements without a result).
  TLines Rows(const std::string& sql, bool live = false, int32_t maxRows = -1) {
    TDataCursor* result = Run(sql, live, maxRows);
    return result != nullptr ? CursorRows(*result) : TLines();
  }
  // "code message" of the engine error that preparing or executing `sql` raises ("" for none).
  std::string Error(const std::string& sql, bool live = false) {
    try {
      Run(sql, live, -1);
    } catch (const ETabraEngineError& e) {
      return IntToStr(e.ErrorCode()) + " " + e.Context().Items.Message;
    }
    return "";
  }
  // `sql` run on a statement of its own that shows its plan (PlanLines filled; a join then
  // reads its target through the join's filter); the statement holds its result.
  std::unique_ptr<TQueryStatement> RunWithPlan(const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(statementDb_.get());
    statement->SetTableResolver(statementDb_.get());
    statement->Prepare(sql);
    statement->GeneratePlan = true;
    statement->Execute();
    return statement;
  }
  // The result rows of `sql` run showing its plan.
  TLines PlannedRows(const std::string& sql) {
    return CursorRows(*RunWithPlan(sql)->GetResultCursor());
  }
  // The statement of the last Run (its RowsAffected, ResultLive, plan lines).
  TQueryStatement& Statement() { return *statement_; }

  TDataCursor* Run(const std::string& sql, bool live, int32_t maxRows) {
    statement_.reset();
    statement_ = std::make_unique<TQueryStatement>(statementDb_.get());
    statement_->SetTableResolver(statementDb_.get());
    statement_->RequestLive = live;
    statement_->SetMaxRowCount(maxRows);
    statement_->Prepare(sql);
    return statement_->Execute();
  }

private:
  static void SetText(TDataCursor& cursor, int32_t fieldNo, std::vector<uint8_t>& record,
                      const std::string& text) {
    const TFieldDefinition& def = *cursor.FindFieldDefByNumber(fieldNo);
    if (text == "NULL") {
      cursor.SetField(fieldNo, record.data(), false, false, nullptr);
      return;
    }
    uint8_t value[sizeof(TBcd)] = {};
    auto put = [&](auto v) { std::memcpy(value, &v, sizeof v); };
    switch (def.DataType) {
      case FLD_STRING:
        cursor.SetField(fieldNo, record.data(), false, false, text.c_str());
        return;
      case FLD_BLOB: {
        cursor.OpenBlob(fieldNo, record.data(), 2, false, false, false);
        cursor.PutBlob(fieldNo, record.data(), false, 0, int32_t(text.size()), text.data());
        return;
      }
      case FLD_SMALLINT: put(int16_t(StrToInt(text))); break;
      case FLD_WORD: put(uint16_t(StrToInt(text))); break;
      case FLD_INTEGER: put(int32_t(StrToInt(text))); break;
      case FLD_LARGEINT: put(int64_t(StrToInt64(text))); break;
      case FLD_BOOLEAN: put(uint16_t(UpperCase(text) == "TRUE" ? 1 : 0)); break;
      case FLD_FLOAT: put(double(StrToFloat(text, DefaultFormatSettings()))); break;
      case FLD_DATE: {
        const double days = EncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(5, 2)),
                                       StrToInt(text.substr(8, 2)));
        put(int32_t(days + 693594.0));
        break;
      }
      case FLD_BCD: {
        TBcd bcd;
        CurrencyToBcd(def.Scale, bcd, StrToCurr(text, DefaultFormatSettings()));
        std::memcpy(value, &bcd, sizeof bcd);
        break;
      }
      default: throw std::invalid_argument("unsupported type");
    }
    cursor.SetField(fieldNo, record.data(), false, false, value);
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
  TDataSession* session_ = nullptr;
  TDataDirectory* db_ = nullptr;
  std::unique_ptr<TDirectoryStatementDatabase> statementDb_;
  std::unique_ptr<TQueryStatement> statement_;
};

}  // namespace tb::sqlexectest
