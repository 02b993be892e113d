// Test support of the table-maintenance tests (repair, transfer, streams): a sample table with
// an integer key, a name, a memo and a date, rows written through a cursor, the table's files
// patched byte by byte, and a repair run that collects its log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace mainttest {

// Sample rows make a round trip as TSampleRow values: SampleRows computes them, AddRows stores
// them through WriteRow, and ReadRows brings them back through ReadRow for comparison with ==. To
// damage a table, a test takes offsets from LayoutOf and hands them to PatchFile or PatchInt32,
// which rewrite the file outside the engine. Repair and Verify then run on the table and return
// the outcome with its log lines. AddRows, ReadRows and LayoutOf close their cursors before
// returning, so that the files can be patched between calls.
constexpr int32_t F_ID = 1, F_NAME = 2, F_NOTE = 3, F_DAY = 4, F_AMOUNT = 5;

// A field as a CREATE TABLE statement states it: number, name, type, size and subtype only
// (the physical size is left for table creation to work out).
inline TFieldDefinition PlainField(int16_t n, const char* name, uint8_t type, uint16_t size = 0,
                                   uint8_t sub = 0) {
  TFieldDefinition f = EmptyFieldDefinition();
  f.FieldNo = n;
  f.Name.Set(name);
  f.DataType = type;
  f.Size = size;
  f.SubType = sub;
  return f;
}

// t: Id INTEGER (primary), Name VARCHAR(40) ("ByName", not unique), Note MEMO, Day DATE,
// Amount FLOAT.
inline TTableDefinition SampleDefinition() {
  TTableDefinition d;
  d.Fields = {PlainField(F_ID, "Id", FLD_INTEGER), PlainField(F_NAME, "Name", FLD_STRING, 40),
              PlainField(F_NOTE, "Note", FLD_BLOB, 0, FLDSUB_MEMO),
              PlainField(F_DAY, "Day", FLD_DATE), PlainField(F_AMOUNT, "Amount", FLD_FLOAT)};
  d.Indexes[0].FieldNumbers[0] = F_ID;
  d.Indexes[1].Name.Set("ByName");
  d.Indexes[1].FieldNumbers[0] = F_NAME;
  // Counts Indexes[1] alone; the primary index in slot 0 is not included.
  d.SecondaryIndexCount = 1;
  return d;
}

// The cursor is returned unopened, so a caller can still set it up, as Repair does with OnLog.
inline std::unique_ptr<TDataCursor> MakeCursor(TDataDirectory& db, const std::string& name,
                                               bool exclusive = true) {
  auto c = std::make_unique<TDataCursor>(db);
  c->SetTableName(name);
  c->Exclusive = exclusive;
  return c;
}

// The text depends only on id and size and is exactly size bytes long: NoteOf(7, 20) is "note of 7
// klmnopqrst", each filler letter following from its position. A size below the prefix length cuts
// the prefix, and size 0 gives the empty note that WriteRow leaves out.
inline std::string NoteOf(int32_t id, size_t size) {
  std::string note = "note of " + std::to_string(id) + " ";
  while (note.size() < size) note += static_cast<char>('a' + note.size() % 26);
  note.resize(size);
  return note;
}

struct TSampleRow {
  int32_t Id = 0;
  std::string Name;
  std::string Note;  // empty: null
  int32_t Day = 0;   // day number; 0: null
  double Amount = 0;
  bool operator==(const TSampleRow&) const = default;
};

// Id 3 gives the name "997", x with the quotes and comma in it, day 730003 and amount 3.75.
// Multiples of 1.25 are exact in binary, so == on Amount is reliable. For ids 1 to 900 the number
// in the name has three digits and falls as the id rises, so name order is the reverse of id
// order.
inline TSampleRow SampleRow(int32_t id, size_t noteSize = 20) {
  return {id, "name \"" + std::to_string(1000 - id) + "\", x", NoteOf(id, noteSize),
          730000 + id, id * 1.25};
}

// Fills only the record buffer; the caller appends it. An empty Note or a zero Day is skipped,
// leaving the field as InitRecord made it.
inline void WriteRow(TDataCursor& c, uint8_t* rec, const TSampleRow& row) {
  c.InitRecord(rec);
  c.SetField(F_ID, rec, false, false, &row.Id);
  c.SetField(F_NAME, rec, false, false, row.Name.c_str());
  if (!row.Note.empty()) {
    c.OpenBlob(F_NOTE, rec, BlobModeReadWrite, false, false, false);
    c.PutBlob(F_NOTE, rec, false, 0, int32_t(row.Note.size()), row.Note.data());
  }
  if (row.Day != 0) c.SetField(F_DAY, rec, false, false, &row.Day);
  c.SetField(F_AMOUNT, rec, false, false, &row.Amount);
}

inline void AddRows(TDataDirectory& db, const std::string& table,
                    const std::vector<TSampleRow>& rows) {
  auto c = MakeCursor(db, table);
  c->Open();
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  for (const TSampleRow& row : rows) {
    WriteRow(*c, rec.data(), row);
    c->AppendRecord(rec.data(), {.ComputeHash = true});
    // WriteRow leaves the memo open for the append, so it is released only afterwards, before the
    // buffer is reused for the next row.
    c->FreeAllBlobs(true, true);
  }
  c->Close();
}

inline TSampleRow ReadRow(TDataCursor& c, uint8_t* rec) {
  TSampleRow row;
  bool isNull = true;
  c.GetField(F_ID, rec, isNull, &row.Id);
  // Holds the 40 characters of Name and a terminator.
  char name[64] = {};
  c.GetField(F_NAME, rec, isNull, name);
  if (!isNull) row.Name = name;
  const int32_t size = c.OpenBlob(F_NOTE, rec, BlobModeRead, false, false, false);
  row.Note.resize(size_t(size));
  if (size > 0) c.GetBlob(F_NOTE, rec, false, 0, size, row.Note.data());
  c.FreeAllBlobs(true, true);
  c.GetField(F_DAY, rec, isNull, &row.Day);
  // Turns a null back into the 0 that WriteRow skips, so a row without a day compares equal after
  // the round trip.
  if (isNull) row.Day = 0;
  c.GetField(F_AMOUNT, rec, isNull, &row.Amount);
  return row;
}

// The rows in primary-index order.
inline std::vector<TSampleRow> ReadRows(TDataDirectory& db, const std::string& table) {
  auto c = MakeCursor(db, table, false);
  c->Open();
  std::vector<TSampleRow> rows;
  std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
  c->SetToBegin();
  while (c->GetNextRecord(rec.data()) == TABRA_NONE) rows.push_back(ReadRow(*c, rec.data()));
  c->Close();
  return rows;
}

// Both ends are included; from greater than to gives no rows.
inline std::vector<TSampleRow> SampleRows(int32_t from, int32_t to, size_t noteSize = 20) {
  std::vector<TSampleRow> rows;
  for (int32_t i = from; i <= to; ++i) rows.push_back(SampleRow(i, noteSize));
  return rows;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Overwrites bytes of a closed table's file.
inline void PatchFile(const std::string& path, int64_t offset, const void* bytes, size_t count) {
  std::string image = ReadFile(path);
  // A patch must lie within the existing bytes, so the file never grows. On failure this returns
  // before writing, but only from this function: the calling test goes on.
  ASSERT_LE(size_t(offset) + count, image.size()) << path;
  std::memcpy(image.data() + offset, bytes, count);
  WriteFile(path, image);
}

inline void PatchInt32(const std::string& path, int64_t offset, int32_t value) {
  PatchFile(path, offset, &value, 4);
}

// Returns 0 when the four bytes would pass the end of the file, the same as for a stored 0.
inline int32_t ReadInt32At(const std::string& path, int64_t offset) {
  const std::string image = ReadFile(path);
  int32_t v = 0;
  if (size_t(offset) + 4 <= image.size()) std::memcpy(&v, image.data() + offset, 4);
  return v;
}

// Where a closed table's records and fields lie in its data file.
struct TDataLayout {
  int32_t RecordSize = 0;
  int32_t FieldCount = 0;
  // Slots count from 1. With five fields the records begin at 512 + 768 * 5 = 4352, so slot 3 of
  // 100-byte records is at 4552. Add an entry of FieldOffsets to reach a field.
  int64_t SlotOffset(int32_t n) const {
    return 512 + int64_t(768) * FieldCount + int64_t(n - 1) * RecordSize;
  }
  std::vector<int32_t> FieldOffsets;  // by field number
};

inline TDataLayout LayoutOf(TDataDirectory& db, const std::string& table) {
  auto c = MakeCursor(db, table);
  c->Open();
  TDataLayout layout;
  layout.RecordSize = c->GetRecordSize();
  layout.FieldCount = c->GetFieldCount();
  // One element more than there are fields, so that field numbers index it directly; element 0 is
  // unused.
  layout.FieldOffsets.resize(size_t(layout.FieldCount) + 1);
  // Walks by position but stores by FieldNo, as the two need not agree.
  for (int32_t p = 1; p <= layout.FieldCount; ++p)
    layout.FieldOffsets[size_t(c->GetFieldDefByPosition(p)->FieldNo)] =
        c->GetFieldDefByPosition(p)->Offset;
  c->Close();
  return layout;
}

struct TRepairRun {
  bool Result = false;
  std::vector<std::string> Lines;  // without the start and completion lines
  // Matches a whole line exactly, not a part of one.
  bool Has(const std::string& line) const {
    return std::find(Lines.begin(), Lines.end(), line) != Lines.end();
  }
  std::string Text() const {
    std::string all;
    for (const std::string& l : Lines) all += l + "\n";
    return all;
  }
};

inline TRepairRun Repair(TDataDirectory& db, const std::string& table, TRepairOptions options) {
  auto c = MakeCursor(db, table);
  TRepairRun run;
  c->OnLog = [&](const std::string& line) {
    // The two phrases are looked for anywhere in a line, so any other message containing one is
    // dropped too.
    if (line.find(" started at ") == std::string::npos &&
        line.find(" completed at ") == std::string::npos)
      run.Lines.push_back(line);
  };
  run.Result = RepairTable(*c, options);
  return run;
}

// Shares Repair's exclusive cursor and line filter.
inline TRepairRun Verify(TDataDirectory& db, const std::string& table) {
  return Repair(db, table, {.VerifyOnly = true});
}

inline uint16_t CodeOf(const std::function<void()>& f) { return testing_support::RaisedCode(f); }

}  // namespace mainttest
}  // namespace tb
