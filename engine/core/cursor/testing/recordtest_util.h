// Test support of the record operations: a sample table with an auto-increment primary key and
// two secondary indexes, record images built through a cursor, a check of a table's indexes and
// free list against its records, and a child process that edits, posts, deletes and appends
// through its own session and cursor on command.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"

namespace tb {
namespace recordtest {

using coretest::Field;

// Field positions of the sample table.
enum : int32_t { kId = 1, kCode = 2, kQty = 3, kName = 4 };

// Id AUTOINC (primary index), Code VARCHAR(10) (unique index "ByCode"), Qty INTEGER
// (non-unique index "ByQty"), Name VARCHAR(20). Small index pages, so that trees split early.
// With `recordIDPrimary`, the primary index is the engine's own on the record ID (the one a
// table defined without a primary key gets), and Id has none.
inline void CreateItemsTable(TDataDirectory& db, const std::string& name,
                             int32_t pageSize = 1024, bool recordIDPrimary = false,
                             bool codeUnique = true) {
  std::vector<TFieldDefinition> fields = {
      Field(1, "Id", FLD_INTEGER, 0, FLDSUB_AUTOINC), Field(2, "Code", FLD_STRING, 10),
      Field(3, "Qty", FLD_INTEGER, 0), Field(4, "Name", FLD_STRING, 20)};
  AssignFieldOffsets(fields);
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  auto index = [&](const char* indexName, uint16_t field, bool unique, bool primary) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set(indexName);
    d.FieldNumbers[0] = field;
    d.Unique = unique ? 1 : 0;
    AssignIndexKeySize(d, primary, lookup, pageSize, {.Table = name});
    return d;
  };
  const std::vector<TIndexDefinition> indexes = {recordIDPrimary
                                                     ? DefaultPrimaryIndexDefinition()
                                                     : index("", kId, true, true),
                                                 index("ByCode", kCode, codeUnique, false),
                                                 index("ByQty", kQty, false, false)};
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  settings.IndexPageSize = pageSize;
  db.ReleaseTable(db.CreateTable(name, std::string(), settings));
}

inline std::unique_ptr<TDataCursor> OpenCursor(TDataDirectory& db, const std::string& table,
                                               bool exclusive = false) {
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName(table);
  cursor->Exclusive = exclusive;
  cursor->Open();
  return cursor;
}

// A record image of the cursor's size; starts as InitRecord leaves it.
class TRecordImage {
public:
  explicit TRecordImage(TDataCursor& cursor)
      : cursor_(&cursor), data_(size_t(cursor.GetRecordSize()), 0) {
    cursor.InitRecord(data_.data());
  }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  // A copy of the cursor's current record buffer.
  void LoadCurrent() {
    std::memcpy(data_.data(), cursor_->CurrentRecord()->Data(), data_.size());
  }

  void SetInt(int32_t field, int32_t value) { cursor_->SetField(field, Data(), false, false, &value); }
  void SetText(int32_t field, const std::string& text) {
    cursor_->SetField(field, Data(), false, false, text.c_str());
  }
  void SetNull(int32_t field) { cursor_->SetField(field, Data(), false, false, nullptr); }
  bool IsNull(int32_t field) const {
    bool isNull = true;
    cursor_->GetField(field, Data(), isNull, nullptr);
    return isNull;
  }
  int32_t Int(int32_t field) const {
    bool isNull = true;
    int32_t value = 0;
    cursor_->GetField(field, Data(), isNull, &value);
    return value;
  }
  std::string Text(int32_t field) const {
    bool isNull = true;
    std::vector<char> text(600, '\0');
    cursor_->GetField(field, Data(), isNull, text.data());
    return text.data();
  }
  int32_t Slot() const { return TDataCursor::GetBufferRecordNumber(Data()); }
  int32_t RecordID() const { return TDataCursor::GetBufferRecordID(Data()); }
  TDigest Hash() const { return TDataCursor::GetBufferRecordHash(Data()); }

private:
  TDataCursor* cursor_;
  std::vector<uint8_t> data_;
};

// A sample record: Code, Qty and Name set, Id left to the auto-increment.
inline void FillItem(TRecordImage& r, const std::string& code, int32_t qty,
                     const std::string& name = "item") {
  r.SetText(kCode, code);
  r.SetInt(kQty, qty);
  r.SetText(kName, name);
}

// Appends as the dataset's insert does (by default without repositioning, which leaves the
// cursor's view as it was); returns the slot.
inline int32_t AppendItem(TDataCursor& cursor, const std::string& code, int32_t qty,
                          const std::string& name = "item", bool reposition = false) {
  TRecordImage r(cursor);
  FillItem(r, code, qty, name);
  cursor.AppendRecord(r.Data(), {.Reposition = reposition, .ComputeHash = true});
  return r.Slot();
}

// The live records of a table: slot and image.
struct TLiveRecord {
  int32_t Slot = 0;
  std::vector<uint8_t> Image;
};

// Checks a table against its records under the table's write lock (a transaction's table as
// it stands in its caches): the header's record count, the free list (every free slot on it
// once, nothing else), and for every index the tree's shape and counts (VerifyIndexPage) and
// each live record's key with its slot (VerifyIndexKey). Returns what is wrong; empty when
// sound. The cursor's active index is selected back at the end.
inline std::string VerifyTable(TDataCursor& cursor, std::vector<TLiveRecord>* live = nullptr) {
  std::ostringstream problems;
  TDataTable& table = *cursor.Table();
  const bool lock = !table.InTransaction() && !cursor.Exclusive;
  if (lock) table.WriteLockAndCheck();
  const int32_t active = cursor.ActiveIndex();
  try {
    const int32_t last = table.DataFile().GetLastBufferNumber();
    std::vector<TLiveRecord> records;
    std::set<int32_t> freeSlots;
    for (int32_t slot = 1; slot <= last; ++slot) {
      TRecord* record = nullptr;
      if (!table.GetRecordBuffer(nullptr, slot, 1, true, record) || record == nullptr)
        throw std::runtime_error("record unreadable");
      if (record->GetStatus() == RECORD_FREE)
        freeSlots.insert(slot);
      else
        records.push_back(
            {slot, std::vector<uint8_t>(record->Data(), record->Data() + record->Size())});
      table.ReleaseRecordBuffer(record);
    }
    const int32_t count = static_cast<int32_t>(records.size());
    if (table.DataFile().GetRecordCount() != count)
      problems << "record count " << table.DataFile().GetRecordCount() << ", live " << count
               << "; ";
    std::set<int32_t> listed;
    for (int32_t slot = table.DataFile().GetFreeSlot(); slot >= 1 && slot <= last;) {
      if (!freeSlots.count(slot) || !listed.insert(slot).second) {
        problems << "free list passes slot " << slot << "; ";
        break;
      }
      TRecord* record = nullptr;
      table.GetRecordBuffer(nullptr, slot, 0, false, record);
      slot = record->GetNextFreeSlot();
      table.ReleaseRecordBuffer(record);
    }
    if (listed.size() != freeSlots.size())
      problems << "free list holds " << listed.size() << " of " << freeSlots.size() << "; ";
    const int32_t indexes = table.IndexFile().GetIndexCount();
    std::vector<uint8_t> key(MAX_KEY_SIZE);
    for (int32_t slot = 0; slot <= indexes; ++slot) {
      if (table.IndexFile().GetIndexDef(slot).FieldCount == 0) continue;
      cursor.SelectIndex(slot);
      TIndexTree tree(table, slot, cursor.KeyDesc());
      const int32_t root = tree.GetRootPage();
      if (root == 0) {
        if (count != 0) problems << "index " << slot << " empty; ";
        continue;
      }
      if (!tree.VerifyIndexPage(root, nullptr, count))
        problems << "index " << slot << " does not verify; ";
      for (const TLiveRecord& r : records) {
        cursor.BuildKey(r.Image.data(), key.data());
        if (!tree.VerifyIndexKey(key.data(), r.Slot))
          problems << "index " << slot << " lacks slot " << r.Slot << "; ";
      }
    }
    if (live != nullptr) *live = std::move(records);
  } catch (const std::exception& e) {
    problems << "failed: " << e.what();
  }
  cursor.SelectIndex(active);
  if (lock) table.WriteUnlock();
  return problems.str();
}

// A child process with its own session and a cursor on one table, driven by text commands:
//   open T | close | protocol 0/1 | lockretries n | retries n
//   | edit slot          (reads the slot, GetCurrentRecord for edit of it)
//   | post qty           (ModifyRecord of the edited record with a new Qty, unlock after)
//   | cancel | delete slot | append code qty (answers the slot)
//   | start | commit | rollback | count
// Each answer is the result (>= 0) or minus the engine error code (INT64_MIN + 1 for any
// other failure). Fork it before the test opens any file: it must share no file handle, nor
// any lock, with the parent.
class TCursorProcess : public coretest::TCommandProcess {
public:
  explicit TCursorProcess(std::string directory) : directory_(std::move(directory)) { Start(); }

private:
  int64_t Run(const std::string& text) override {
    std::istringstream in(text);
    std::string op, arg;
    int64_t number = 0;
    in >> op >> arg >> number;
    if (op == "open") {
      GetDataEngine().Start(GetDataEngine().LockFileName);
      user_ = std::make_unique<coretest::TDbUser>(directory_);
      cursor_ = OpenCursor(user_->Db(), arg);
      return 0;
    }
    if (op == "close") return Finish(), 0;
    TDataSession& session = user_->Session();
    TDataCursor& cursor = *cursor_;
    if (op == "protocol")
      return session.SetLockProtocol(static_cast<TLockProtocol>(std::stoi(arg))), 0;
    if (op == "lockretries") {
      session.SetLockRetryCount(static_cast<uint8_t>(std::stoi(arg)));
      session.SetLockWaitTime(1);
      return 0;
    }
    if (op == "retries") {
      TDataEngine& e = GetDataEngine();
      e.TableReadLockRetryCount = e.TableWriteLockRetryCount = e.TableTransLockRetryCount =
          static_cast<uint16_t>(std::stoi(arg));
      return 0;
    }
    if (op == "edit") {
      cursor.ReadPhysicalRecord(std::stoi(arg));
      edit_ = std::make_unique<TRecordImage>(cursor);
      edit_->LoadCurrent();
      return cursor.GetCurrentRecord(edit_->Data(), true);
    }
    if (op == "post") {
      edit_->SetInt(kQty, std::stoi(arg));
      cursor.ModifyRecord(edit_->Data(), {.UnlockAfter = true});
      return 0;
    }
    if (op == "cancel") return cursor.CancelRecord(), 0;
    if (op == "delete") {
      cursor.ReadPhysicalRecord(std::stoi(arg));
      TRecordImage r(cursor);
      r.LoadCurrent();
      cursor.DeleteRecord(r.Data(), false);
      return 0;
    }
    if (op == "append") return AppendItem(cursor, arg, static_cast<int32_t>(number));
    if (op == "start") return user_->Db().StartTransaction(false), 0;
    if (op == "commit") return user_->Db().Commit({.End = true}), 0;
    if (op == "rollback") return user_->Db().Rollback(), 0;
    if (op == "count") {
      cursor.Refresh();
      return cursor.GetTableRecordCount();
    }
    return INT64_MIN;
  }
  void Finish() override {
    edit_.reset();
    cursor_.reset();
    user_.reset();
  }

  std::string directory_;
  std::unique_ptr<coretest::TDbUser> user_;
  std::unique_ptr<TDataCursor> cursor_;
  std::unique_ptr<TRecordImage> edit_;
};

}  // namespace recordtest
}  // namespace tb
