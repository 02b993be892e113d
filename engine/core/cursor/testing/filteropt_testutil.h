// Test support for filters answered from indexes, finds and locates: a "parts" table with
// fields of several types, several secondary indexes and a full-text index, records appended
// through the record operations, and the record sets a filter gives through the indexes and
// through a record scan.
//
// The parts table (field number: name type, index):
//   1 Id     INTEGER        primary (slot 0), unique
//   2 Qty    INTEGER        "ByQty" (1), and first field of "ByQtyName" (8, Qty + Name)
//   3 Name   VARCHAR(20)    "ByName" (2, case-sensitive), "ByNameCI" (3, case-insensitive)
//   4 Price  FLOAT          "ByPrice" (4, descending)
//   5 Code   SMALLINT       none
//   6 Day    DATE           "ByDay" (5)
//   7 Notes  VARCHAR(60)    full-text (slot 31)
//   8 Flag   BOOLEAN        "ByFlag" (6)
//   9 Amount BCD(2)         "ByAmount" (7)
// Every secondary index is non-unique. Unset optional members are NULL.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/bcd.h"

namespace tb {
namespace filtertest {

enum : int32_t {
  F_ID = 1,
  F_QTY,
  F_NAME,
  F_PRICE,
  F_CODE,
  F_DAY,
  F_NOTES,
  F_FLAG,
  F_AMOUNT,
};

enum : int32_t {
  IX_QTY = 1,
  IX_NAME,
  IX_NAME_CI,
  IX_PRICE,
  IX_DAY,
  IX_FLAG,
  IX_AMOUNT,
  IX_QTY_NAME,
};

struct TPart {
  int32_t Id = 0;
  std::optional<int32_t> Qty;
  std::optional<std::string> Name;
  std::optional<double> Price;
  std::optional<int16_t> Code;
  std::optional<int32_t> Day;  // day number, 0001-01-01 = 1
  std::optional<std::string> Notes;
  std::optional<bool> Flag;
  std::optional<int64_t> Amount;  // ten-thousandths
};

// 2000-01-01 as a stored day number.
constexpr int32_t DAY_2000_01_01 = 730120;

// A field definition with its physical size and scale worked out (offsets still to assign).
inline TFieldDefinition TestField(int16_t number, const char* name, uint8_t type, uint16_t size,
                                  uint8_t scale = 0, uint8_t subType = 0) {
  TFieldDefinition d = coretest::Field(number, name, type, size, subType);
  d.Scale = scale;
  CopyFieldScale(d);
  return d;
}

// Deletes, through one cursor in primary order, the records whose integer field `idField` is
// a multiple of `every`.
inline void DeleteEveryNth(TDataDirectory& db, const std::string& table, int32_t idField,
                           int32_t every) {
  TDataCursor writer(db);
  writer.SetTableName(table);
  writer.Open();
  writer.SelectIndex(0);
  writer.UpdateFiltered();
  writer.UpdateRangeAndFilter();
  writer.SetToBegin();
  std::vector<uint8_t> buffer(size_t(writer.GetRecordSize()));
  int32_t id = 0;
  bool isNull = true;
  while (writer.GetNextRecord(buffer.data()) == 0) {
    writer.GetField(idField, buffer.data(), isNull, &id);
    if (!isNull && id % every == 0) writer.DeleteRecord(buffer.data(), false);
  }
}

inline std::vector<TFieldDefinition> PartsFields() {
  const auto field = [](int16_t number, const char* name, uint8_t type, uint16_t size,
                        uint8_t scale = 0) { return TestField(number, name, type, size, scale); };
  std::vector<TFieldDefinition> fields = {
      field(F_ID, "Id", FLD_INTEGER, 0),         field(F_QTY, "Qty", FLD_INTEGER, 0),
      field(F_NAME, "Name", FLD_STRING, 20),     field(F_PRICE, "Price", FLD_FLOAT, 0),
      field(F_CODE, "Code", FLD_SMALLINT, 0),    field(F_DAY, "Day", FLD_DATE, 0),
      field(F_NOTES, "Notes", FLD_STRING, 60),   field(F_FLAG, "Flag", FLD_BOOLEAN, 0),
      field(F_AMOUNT, "Amount", FLD_BCD, 0, 2)};
  AssignFieldOffsets(fields);
  return fields;
}

// Creates the parts table (files closed again). localeId 0 orders text bytewise.
inline void CreatePartsTable(TDataDirectory& db, const std::string& name = "parts",
                             uint32_t localeId = 0) {
  const std::vector<TFieldDefinition> fields = PartsFields();
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  auto index = [&](const char* indexName, std::vector<uint16_t> numbers, bool primary,
                   bool caseInsensitive = false, bool descending = false) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set(indexName);
    for (size_t i = 0; i < numbers.size(); ++i) {
      d.FieldNumbers[i] = numbers[i];
      d.DescendingFields[i] = descending ? 1 : 0;
    }
    d.Descending = descending ? 1 : 0;
    d.Unique = primary ? 1 : 0;
    d.CaseInsensitive = caseInsensitive ? 1 : 0;
    AssignIndexKeySize(d, primary, lookup, 4096, {.Table = name});
    return d;
  };
  std::vector<TIndexDefinition> indexes = {
      index("", {F_ID}, true),
      index("ByQty", {F_QTY}, false),
      index("ByName", {F_NAME}, false),
      index("ByNameCI", {F_NAME}, false, true),
      index("ByPrice", {F_PRICE}, false, false, true),
      index("ByDay", {F_DAY}, false),
      index("ByFlag", {F_FLAG}, false),
      index("ByAmount", {F_AMOUNT}, false),
      index("ByQtyName", {F_QTY, F_NAME}, false),
  };
  TIndexDefinition text = EmptyTextIndexDefinition();
  text.FieldCount = 1;
  text.FieldNumbers[0] = F_NOTES;
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  settings.TextIndex = text;
  settings.LocaleID = localeId;
  db.ReleaseTable(db.CreateTable(name, std::string(), settings));
}

// The record image of a part in the cursor's layout.
inline std::vector<uint8_t> PartRecord(TDataCursor& cursor, const TPart& part) {
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()), 0);
  cursor.InitRecord(record.data());
  cursor.SetField(F_ID, record.data(), false, false, &part.Id);
  auto set = [&](int32_t field, const void* value) {
    cursor.SetField(field, record.data(), false, false, value);
  };
  set(F_QTY, part.Qty ? &*part.Qty : nullptr);
  set(F_NAME, part.Name ? part.Name->c_str() : nullptr);
  set(F_PRICE, part.Price ? &*part.Price : nullptr);
  set(F_CODE, part.Code ? &*part.Code : nullptr);
  set(F_DAY, part.Day ? &*part.Day : nullptr);
  set(F_NOTES, part.Notes ? part.Notes->c_str() : nullptr);
  const uint16_t flag = part.Flag && *part.Flag ? 1 : 0;
  set(F_FLAG, part.Flag ? &flag : nullptr);
  TBcd bcd;
  if (part.Amount) CurrencyToBcd(2, bcd, Currency::FromRaw(*part.Amount));
  set(F_AMOUNT, part.Amount ? &bcd : nullptr);
  return record;
}

inline int32_t PartId(const TDataCursor& cursor, const uint8_t* record) {
  int32_t id = 0;
  bool isNull = true;
  cursor.GetField(F_ID, record, isNull, &id);
  return id;
}

// The Ids of the live records whose slots are set, ascending.
inline std::vector<int32_t> IdsOf(TDataCursor& cursor, const TRecordsBitmap& bitmap) {
  std::vector<int32_t> ids;
  uint32_t n = 0;
  while (bitmap.FindNext(n, 1)) {
    TRecord* record = nullptr;
    if (!cursor.FetchRecordBuffer(int32_t(n), 0, true, record) &&
        !cursor.FetchRecordBuffer(int32_t(n), 0, true, record))
      throw std::runtime_error("record unreadable");
    if (record->GetStatus() == 0) ids.push_back(PartId(cursor, record->Data()));
    cursor.ReleaseRecordBuffer(record);
  }
  cursor.ReadUnlock();
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The set slots, ascending.
inline std::vector<int32_t> SlotsOf(const TRecordsBitmap& bitmap) {
  std::vector<int32_t> slots;
  uint32_t n = 0;
  while (bitmap.FindNext(n, 1)) slots.push_back(int32_t(n));
  return slots;
}

// What one filter gives through the indexes (its record set after activation) and through a
// record scan of its whole tree: the Ids of the records, or their slots when asked.
struct TFilterAnswer {
  uint8_t Level = 0;
  std::vector<int32_t> Indexed;
  std::vector<int32_t> Scanned;
};

inline TFilterAnswer AnswerBothWays(TDataCursor& cursor, const std::string& text,
                                    bool caseInsensitive = false, bool noPartial = false,
                                    bool slots = false) {
  TFilter* filter =
      cursor.AddFilter(text,
                       {.NoPartialCompare = noPartial, .CaseInsensitive = caseInsensitive,
                        .EstimateCosts = true},
                       {}, nullptr);
  TFilterAnswer answer;
  try {
    answer.Level = filter->OptimizationLevel;
    cursor.ActivateFilter(filter);
    answer.Indexed = slots ? SlotsOf(filter->RecordBitmap) : IdsOf(cursor, filter->RecordBitmap);
    TRecordsBitmap scanned;
    cursor.ScanRecords(scanned, filter->ExpressionTree, nullptr, FILTER_SET_UNRESTRICTED);
    answer.Scanned = slots ? SlotsOf(scanned) : IdsOf(cursor, scanned);
  } catch (...) {
    cursor.DropFilter(filter);
    throw;
  }
  cursor.DropFilter(filter);
  return answer;
}

// Caches that hold a whole test table, so that record scans and index walks read memory, not
// the files (the engine's defaults keep about a hundred records); restored afterwards.
class TLargeCaches {
public:
  TLargeCaches()
      : data_(GetDataEngine().MaxTableDataBufferSize),
        index_(GetDataEngine().MaxTableIndexBufferSize) {
    GetDataEngine().MaxTableDataBufferSize = 16 << 20;
    GetDataEngine().MaxTableIndexBufferSize = 16 << 20;
  }
  ~TLargeCaches() {
    GetDataEngine().MaxTableDataBufferSize = data_;
    GetDataEngine().MaxTableIndexBufferSize = index_;
  }
  TLargeCaches(const TLargeCaches&) = delete;
  TLargeCaches& operator=(const TLargeCaches&) = delete;

private:
  int32_t data_, index_;
};

// A started engine, a fresh database with the parts table, records appended through an
// exclusive writer, and reader cursors opened on demand.
class TPartsTest : public ::testing::Test {
protected:
  virtual uint32_t LocaleId() const { return 0; }

  void SetUp() override {
    user_ = std::make_unique<coretest::TDbUser>(dir_.Path() + "/");
    CreatePartsTable(Db(), "parts", LocaleId());
  }
  void TearDown() override {
    cursors_.clear();
    user_.reset();
  }

  TDataDirectory& Db() { return user_->Db(); }

  // Appends the parts in order (slot n holds the n-th) through one exclusive cursor.
  void Fill(const std::vector<TPart>& parts) {
    TDataCursor writer(Db());
    writer.SetTableName("parts");
    writer.Exclusive = true;
    writer.Open();
    writer.SelectIndex(0);
    for (const TPart& part : parts) {
      std::vector<uint8_t> record = PartRecord(writer, part);
      writer.AppendRecord(record.data());
    }
    writer.Close();
  }

  // An open cursor on parts with that index active, before its first record.
  TDataCursor& Open(int32_t index = 0) {
    cursors_.push_back(std::make_unique<TDataCursor>(Db()));
    TDataCursor& cursor = *cursors_.back();
    cursor.SetTableName("parts");
    cursor.Open();
    cursor.SelectIndex(index);
    cursor.UpdateFiltered();
    cursor.UpdateRangeAndFilter();
    cursor.SetToBegin();
    return cursor;
  }

  coretest::TStartedEngine engine_{50};
  TLargeCaches caches_;
  TTestTempDir dir_;
  std::unique_ptr<coretest::TDbUser> user_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace filtertest
}  // namespace tb
