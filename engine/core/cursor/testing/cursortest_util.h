// Test support for cursor tests: a started engine, a fresh database holding the "items" table,
// records added and removed through a writer cursor, and a child process that changes the table
// with its own session.
//
// The items table:
//   field 1 Id   INTEGER          primary index (slot 0), unique
//   field 2 Grp  INTEGER          secondary index "ByGrp" (slot 1), not unique
//   field 3 Name VARCHAR(n)       secondary index "ByName" (slot 2, only with NameIndex), not
//                                 unique; n is NameSize (20 by default)
//   optionally "ByGrpName" (Grp, Name), not unique, after the others (GrpNameIndexSlot)
// A small index page size with a wide Name index gives trees of several levels from a few
// dozen records.
//
// Records are added the way the record operations do it, under the writer cursor's write lock:
// a data slot, the record count, then the record's key in every index, then the flush. Other
// cursors of the session see the change through the change counters.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace cursortest {

constexpr int32_t FIELD_ID = 1;
constexpr int32_t FIELD_GRP = 2;
constexpr int32_t FIELD_NAME = 3;
constexpr int32_t INDEX_BY_GRP = 1;
constexpr int32_t INDEX_BY_NAME = 2;

struct TItemsOptions {
  int32_t IndexPageSize = 4096;  // 1024 is the smallest
  uint16_t NameSize = 20;
  bool NameIndex = false;     // adds "ByName" as slot 2
  bool GrpNameIndex = false;  // adds "ByGrpName" (Grp, Name), not unique, after the others
};

// Four keys fit a leaf of the ByName index, four entries a branch: a few dozen records give
// trees of several levels.
inline TItemsOptions DeepTreeOptions() {
  TItemsOptions options;
  options.IndexPageSize = 1024;
  options.NameSize = 200;
  options.NameIndex = true;
  return options;
}

// A name that sorts as its number does ("n0042").
inline std::string NameOf(int32_t i) {
  char text[16];
  std::snprintf(text, sizeof text, "n%04d", i);
  return text;
}

// The slot of "ByGrpName" in a table made with these options.
inline int32_t GrpNameIndexSlot(const TItemsOptions& options) {
  return options.NameIndex ? 3 : 2;
}

struct TItem {
  int32_t Id = 0;
  int32_t Grp = 0;
  std::string Name;
};

inline std::vector<TFieldDefinition> ItemsFields(uint16_t nameSize) {
  using coretest::Field;
  std::vector<TFieldDefinition> fields = {Field(FIELD_ID, "Id", FLD_INTEGER, 0),
                                          Field(FIELD_GRP, "Grp", FLD_INTEGER, 0),
                                          Field(FIELD_NAME, "Name", FLD_STRING, nameSize)};
  AssignFieldOffsets(fields);
  return fields;
}

// Creates the items table (files closed again).
inline void CreateItemsTable(TDataDirectory& db, const std::string& name = "items",
                             const TItemsOptions& options = {}) {
  const std::vector<TFieldDefinition> fields = ItemsFields(options.NameSize);
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  auto index = [&](const char* indexName, uint16_t field, bool unique, bool primary,
                   uint16_t second = 0) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set(indexName);
    d.FieldNumbers[0] = field;
    d.FieldNumbers[1] = second;
    d.Unique = unique ? 1 : 0;
    AssignIndexKeySize(d, primary, lookup, options.IndexPageSize, {.Table = name});
    return d;
  };
  std::vector<TIndexDefinition> indexes = {index("", FIELD_ID, true, true),
                                           index("ByGrp", FIELD_GRP, false, false)};
  if (options.NameIndex) indexes.push_back(index("ByName", FIELD_NAME, false, false));
  if (options.GrpNameIndex)
    indexes.push_back(index("ByGrpName", FIELD_GRP, false, false, FIELD_NAME));
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  settings.IndexPageSize = options.IndexPageSize;
  db.ReleaseTable(db.CreateTable(name, std::string(), settings));
}

// The record image of an item (RecordID 0) in the cursor's layout.
inline std::vector<uint8_t> ItemRecord(TDataCursor& cursor, const TItem& item) {
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()), 0);
  cursor.SetField(FIELD_ID, record.data(), false, false, &item.Id);
  cursor.SetField(FIELD_GRP, record.data(), false, false, &item.Grp);
  cursor.SetField(FIELD_NAME, record.data(), false, false,
                  item.Name.empty() ? nullptr : item.Name.c_str());
  return record;
}

inline TItem ReadItem(const TDataCursor& cursor, const uint8_t* record) {
  TItem item;
  bool isNull = true;
  cursor.GetField(FIELD_ID, record, isNull, &item.Id);
  cursor.GetField(FIELD_GRP, record, isNull, &item.Grp);
  std::vector<char> name(size_t(cursor.GetFieldDef(FIELD_NAME)->PhysicalSize) + 2, '\0');
  cursor.GetField(FIELD_NAME, record, isNull, name.data());
  if (!isNull) item.Name = name.data();
  return item;
}

inline int32_t ItemId(const TDataCursor& cursor, const uint8_t* record) {
  return ReadItem(cursor, record).Id;
}

// Runs f with every index of the writer's table active in turn; the active index is selected
// again afterwards.
inline void ForEachIndex(TDataCursor& writer, const std::function<void()>& f) {
  const int32_t active = writer.ActiveIndex();
  const int32_t count = writer.Table()->IndexFile().GetIndexCount();
  try {
    for (int32_t slot = 0; slot <= count; ++slot) {
      writer.SelectIndex(slot);
      f();
    }
  } catch (...) {
    writer.SelectIndex(active);
    throw;
  }
  writer.SelectIndex(active);
}

// The slot of the live record with that Id; 0 when none. Caller holds a lock of the table.
inline int32_t FindItemSlot(TDataCursor& cursor, int32_t id) {
  const int32_t last = cursor.Table()->DataFile().GetLastBufferNumber();
  for (int32_t slot = 1; slot <= last; ++slot) {
    TRecord* record = nullptr;
    if (!cursor.FetchRecordBuffer(slot, 0, true, record) &&
        !cursor.FetchRecordBuffer(slot, 0, true, record))
      throw std::runtime_error("record unreadable");
    const bool match = record->GetStatus() == 0 && ItemId(cursor, record->Data()) == id;
    cursor.ReleaseRecordBuffer(record);
    if (match) return slot;
  }
  return 0;
}

// Adds the item through the writer cursor (see the top of the file); returns its slot. A
// duplicate Id raises 9729 before anything is written.
inline int32_t AddItem(TDataCursor& writer, const TItem& item) {
  std::vector<uint8_t> record = ItemRecord(writer, item);
  writer.WriteLock();
  int32_t slot = 0;
  try {
    ForEachIndex(writer, [&] {
      std::vector<uint8_t> key(size_t(writer.KeyDesc().GetKeySize()));
      writer.BuildKey(record.data(), key.data());
      if (writer.IsIndexUnique() && writer.KeyExists(key.data())) writer.RaiseDuplicateKey();
    });
    TDataCursor::SetBufferRecordID(record.data(), writer.NextRecordID());
    TRecord* buffer = nullptr;
    if (!writer.AllocateRecordSlot(buffer) && !writer.AllocateRecordSlot(buffer))
      throw std::runtime_error("no record slot");
    slot = buffer->Number();
    std::memcpy(buffer->Data(), record.data(), size_t(writer.GetTableRecordSize()));
    buffer->SetStatus(0);
    buffer->SetSlotNumber(slot);
    buffer->Modified = true;
    writer.ReleaseRecordBuffer(buffer);
    writer.IncrementRecordCount();
    ForEachIndex(writer, [&] {
      std::vector<uint8_t> key(size_t(writer.KeyDesc().GetKeySize()));
      writer.BuildKey(record.data(), key.data());
      writer.InsertKey(key.data(), slot);
    });
    writer.FlushBuffers({.IndexWritten = true, .DataWritten = true});
  } catch (...) {
    writer.WriteUnlock();
    throw;
  }
  writer.WriteUnlock();
  return slot;
}

// Removes the live record with that Id (its keys, its slot, the record count); false when
// there is none.
inline bool RemoveItem(TDataCursor& writer, int32_t id) {
  writer.WriteLock();
  bool removed = false;
  try {
    const int32_t slot = FindItemSlot(writer, id);
    if (slot != 0) {
      TRecord* buffer = nullptr;
      if (!writer.FetchRecordBuffer(slot, 0, true, buffer) &&
          !writer.FetchRecordBuffer(slot, 0, true, buffer))
        throw std::runtime_error("record unreadable");
      std::vector<uint8_t> record(buffer->Data(), buffer->Data() + writer.GetTableRecordSize());
      try {
        ForEachIndex(writer, [&] {
          std::vector<uint8_t> key(size_t(writer.KeyDesc().GetKeySize()));
          writer.BuildKey(record.data(), key.data());
          writer.DeleteKey(key.data());
        });
        writer.FreeRecordSlot(buffer);
      } catch (...) {
        writer.ReleaseRecordBuffer(buffer);
        throw;
      }
      writer.ReleaseRecordBuffer(buffer);
      writer.DecrementRecordCount();
      writer.FlushBuffers({.IndexWritten = true, .DataWritten = true});
      removed = true;
    }
  } catch (...) {
    writer.WriteUnlock();
    throw;
  }
  writer.WriteUnlock();
  return removed;
}

// A child process with its own session on the database, driven by text commands, each
// answered with a number (>= 0, or minus the engine error code):
//   open | strict 0|1 | add id grp [name] | remove id | count (the table's record count)
//   | commit first last (items first..last, Grp and Name after the Id, appended through the
//   writer cursor inside one transaction that is then committed)
// The child is forked before the test opens any file, so that it shares no file handle (nor
// any lock) with the parent; it works through one writer cursor on the items table.
class TItemsProcess : public coretest::TCommandProcess {
public:
  explicit TItemsProcess(std::string directory, std::string table = "items")
      : directory_(std::move(directory)), table_(std::move(table)) {
    Start();
  }

private:
  int64_t Run(const std::string& text) override {
    std::istringstream in(text);
    std::string op;
    in >> op;
    if (op == "open") {
      GetDataEngine().Start(GetDataEngine().LockFileName);
      user_ = std::make_unique<coretest::TDbUser>(directory_);
      writer_ = std::make_unique<TDataCursor>(user_->Db());
      writer_->SetTableName(table_);
      writer_->Open();
      return 0;
    }
    if (op == "strict") {
      int value = 0;
      in >> value;
      user_->Session().SetStrictChangeDetection(value != 0);
      return 0;
    }
    if (op == "add") {
      TItem item;
      in >> item.Id >> item.Grp >> item.Name;
      return AddItem(*writer_, item);
    }
    if (op == "remove") {
      int32_t id = 0;
      in >> id;
      return RemoveItem(*writer_, id) ? 1 : 0;
    }
    if (op == "commit") {
      int32_t first = 0, last = 0;
      in >> first >> last;
      user_->Db().StartTransaction(false, {table_});
      for (int32_t id = first; id <= last; ++id) {
        std::vector<uint8_t> record = ItemRecord(*writer_, {id, id, NameOf(id)});
        writer_->AppendRecord(record.data());
      }
      user_->Db().Commit({.End = true});
      return 0;
    }
    if (op == "count") return coretest::ReadState(*writer_->Table()).Count;
    return INT64_MIN;
  }
  void Finish() override {
    writer_.reset();
    user_.reset();
  }

  std::string directory_;
  std::string table_;
  std::unique_ptr<coretest::TDbUser> user_;
  std::unique_ptr<TDataCursor> writer_;
};

// A started engine, a fresh directory with a database and the items table, a writer cursor
// for adding records, and reader cursors opened on demand. Override Options() for another
// table shape and WithChild() for a child process (forked first, opened at the end of SetUp).
class TCursorTest : public ::testing::Test {
protected:
  virtual TItemsOptions Options() const { return {}; }
  virtual bool WithChild() const { return false; }

  void SetUp() override {
    if (WithChild()) child_ = std::make_unique<TItemsProcess>(dir_.Path());
    user_ = std::make_unique<coretest::TDbUser>(dir_.Path());
    CreateItemsTable(Db(), "items", Options());
    writer_ = NewCursor();
    if (child_) {
      ASSERT_EQ(child_->Do("open"), 0);
    }
  }
  void TearDown() override {
    cursors_.clear();
    writer_.reset();
    child_.reset();
    user_.reset();
  }

  TDataDirectory& Db() { return user_->Db(); }
  TDataSession& Session() { return user_->Session(); }
  TDataCursor& Writer() { return *writer_; }
  TItemsProcess& Child() { return *child_; }

  // An open cursor on the items table with that index active (255 physical order) and
  // repositioned before its first record; owned by the fixture.
  TDataCursor& Open(int32_t index = 0) {
    cursors_.push_back(NewCursor());
    TDataCursor& cursor = *cursors_.back();
    if (index != cursor.ActiveIndex()) {
      cursor.SelectIndex(index);
      cursor.Filtered = index == PHYSICAL_ORDER_SLOT;  // a fresh cursor has no filters
      cursor.UpdateRangeAndFilter();
      cursor.SetToBegin();
    }
    return cursor;
  }

  int32_t Add(int32_t id, int32_t grp, const std::string& name = {}) {
    return AddItem(*writer_, {id, grp, name});
  }
  bool Remove(int32_t id) { return RemoveItem(*writer_, id); }

  // Writes shared between this session and, when there is a child process, the child, which
  // writes the even ids.
  void AddShared(int32_t id, int32_t grp, const std::string& name) {
    if (WithChild() && id % 2 == 0)
      ASSERT_GT(Child().Do("add " + std::to_string(id) + " " + std::to_string(grp) + " " + name),
                0);
    else
      Add(id, grp, name);
  }
  void RemoveShared(int32_t id) {
    if (WithChild() && id % 2 == 0)
      ASSERT_EQ(Child().Do("remove " + std::to_string(id)), 1);
    else
      ASSERT_TRUE(Remove(id));
  }

  // Ids of the records GetNextRecord returns from the current position to the end.
  static std::vector<int32_t> NextIds(TDataCursor& cursor) {
    std::vector<int32_t> ids;
    std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
    while (cursor.GetNextRecord(buffer.data()) == 0) ids.push_back(ItemId(cursor, buffer.data()));
    return ids;
  }
  static std::vector<int32_t> PriorIds(TDataCursor& cursor) {
    std::vector<int32_t> ids;
    std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
    while (cursor.GetPriorRecord(buffer.data()) == 0) ids.push_back(ItemId(cursor, buffer.data()));
    return ids;
  }
  // The Id of the cursor's current record buffer (0 when it is cleared).
  static int32_t CurrentId(const TDataCursor& cursor) {
    return ItemId(cursor, cursor.GetRecordBuffer());
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;

private:
  std::unique_ptr<TDataCursor> NewCursor() {
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName("items");
    cursor->Open();
    return cursor;
  }

  std::unique_ptr<TItemsProcess> child_;
  std::unique_ptr<coretest::TDbUser> user_;
  std::unique_ptr<TDataCursor> writer_;
  std::vector<std::unique_ptr<TDataCursor>> cursors_;
};

}  // namespace cursortest
}  // namespace tb
