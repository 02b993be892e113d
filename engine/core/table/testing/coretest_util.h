// Test support of the core layer's tables: sample tables written and read without cursors, a
// fixture with a fresh database, and a child process that works on a database on command. The
// started engine, the engine error of a call and command processes are in coretest_base.h.
//
// Records are appended and read through the table object the way cursors do: under the table's
// write or read lock, with the change check, the data file's free slot and record count. Each
// sample record carries an integer Id, so a table's state is its record count and the sum of
// its Ids.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace coretest {

// A field definition with its physical size and scale worked out (offsets: AssignFieldOffsets).
inline TFieldDefinition Field(int16_t number, std::string_view name, uint8_t type,
                              uint16_t size = 0, uint8_t subType = 0, uint8_t charCase = 0) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(name);
  d.DataType = type;
  d.SubType = subType;
  d.Size = size;
  d.CharCase = charCase;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  return d;
}

// Id INTEGER at 25, Note VARCHAR(20) at 30.
inline std::vector<TFieldDefinition> SampleFields() {
  std::vector<TFieldDefinition> fields = {Field(1, "Id", FLD_INTEGER, 0),
                                          Field(2, "Note", FLD_STRING, 20)};
  AssignFieldOffsets(fields);
  return fields;
}

// Creates the sample table and releases it again (files closed).
inline void CreateSampleTable(TDataDirectory& db, const std::string& name) {
  const std::vector<TFieldDefinition> fields = SampleFields();
  TTableCreateSettings settings;
  settings.Fields = fields;
  TDataTable* table = db.CreateTable(name, std::string(), settings);
  db.ReleaseTable(table);
}

// Appends one record as a cursor does: under the table's write lock (with its transaction byte
// outside transactions), then the table's flush, which inside a transaction writes nothing.
inline void AppendRecord(TDataTable& table, int32_t id) {
  table.WriteLockAndCheck();
  try {
    TDataFile& file = table.DataFile();
    const int32_t slot = file.GetFreeSlot();
    TRecord* record = nullptr;
    if (!table.GetRecordBuffer(nullptr, slot, 0, false, record) || record == nullptr)
      throw std::runtime_error("no record buffer");
    record->SetStatus(0);
    record->SetSlotNumber(slot);
    record->SetRecordID(file.NextRecordID());
    uint8_t* data = record->Data();
    data[25] = 1;
    std::memcpy(data + 26, &id, 4);
    const std::string note = "record " + std::to_string(id);
    data[30] = 1;
    std::memcpy(data + 31, note.data(), note.size());
    record->Modified = true;
    table.ReleaseRecordBuffer(record);
    file.IncRecordCount();
    table.FlushBuffers();
  } catch (...) {
    table.WriteUnlock();
    throw;
  }
  table.WriteUnlock();
}

// What a table holds as a reader sees it (under its read lock, after the change check).
struct TTableState {
  int32_t Count = 0;    // the header's record count
  int32_t Records = 0;  // slots in use
  int64_t IdSum = 0;
  bool operator==(const TTableState&) const = default;
};

inline TTableState ReadStateLocked(TDataTable& table) {
  TTableState state;
  state.Count = table.DataFile().GetRecordCount();
  const int32_t last = table.DataFile().GetLastBufferNumber();
  for (int32_t slot = 1; slot <= last; ++slot) {
    TRecord* record = nullptr;
    if (!table.GetRecordBuffer(nullptr, slot, 1, true, record) || record == nullptr)
      throw std::runtime_error("record unreadable");
    if (record->GetStatus() == 0) {
      int32_t id = 0;
      std::memcpy(&id, record->Data() + 26, 4);
      ++state.Records;
      state.IdSum += id;
    }
    table.ReleaseRecordBuffer(record);
  }
  return state;
}

inline TTableState ReadState(TDataTable& table) {
  table.ReadLockAndCheck();
  try {
    TTableState state = ReadStateLocked(table);
    table.ReadUnlock();
    return state;
  } catch (...) {
    table.ReadUnlock();
    throw;
  }
}

// A session with one database, its table objects opened on first use.
class TDbUser {
public:
  explicit TDbUser(const std::string& directory, const std::string& name = "Data")
      : session_(static_cast<TDataSession*>(
            GetDataEngine().AddSession(std::make_unique<TDataSession>(GetDataEngine())))) {
    db_ = session_->OpenDatabase(name, directory, false, false, false);
  }
  ~TDbUser() { GetDataEngine().FreeSession(session_); }
  TDbUser(const TDbUser&) = delete;
  TDbUser& operator=(const TDbUser&) = delete;

  TDataSession& Session() { return *session_; }
  TDataDirectory& Db() { return *db_; }
  // The table object, opened (counted) the first time.
  TDataTable& Table(const std::string& name) {
    auto it = tables_.find(name);
    if (it != tables_.end()) return *it->second;
    TDataTable* table = db_->OpenTable(name, std::string(), {});
    tables_[name] = table;
    return *table;
  }
  void CloseTable(const std::string& name) {
    auto it = tables_.find(name);
    if (it == tables_.end()) return;
    db_->ReleaseTable(it->second);
    tables_.erase(it);
  }
  bool IsOpen(const std::string& name) const { return tables_.count(name) != 0; }

private:
  TDataSession* session_;
  TDataDirectory* db_ = nullptr;
  std::map<std::string, TDataTable*> tables_;
};

// A started engine (50 lock retries), a fresh directory and a session with its database there.
class TDatabaseTest : public ::testing::Test {
protected:
  TDataDirectory& Db() { return user_.Db(); }
  TDataSession& Session() { return user_.Session(); }

  TStartedEngine engine_{50};
  TTestTempDir dir_;
  TDbUser user_{dir_.Path() + "/"};
};

// Two tables as one reader sees them, holding both read locks at once.
struct TPairState {
  TTableState A, B;
  bool operator==(const TPairState&) const = default;
};

inline TPairState ReadPair(TDbUser& user, const std::string& first, const std::string& second) {
  TDataTable& a = user.Table(first);
  TDataTable& b = user.Table(second);
  a.ReadLockAndCheck();
  TPairState pair;
  try {
    b.ReadLockAndCheck();
    try {
      pair.A = ReadStateLocked(a);
      pair.B = ReadStateLocked(b);
    } catch (...) {
      b.ReadUnlock();
      throw;
    }
    b.ReadUnlock();
  } catch (...) {
    a.ReadUnlock();
    throw;
  }
  a.ReadUnlock();
  return pair;
}

// A child process with its own session on one database, driven by text commands:
//   open | close | append T id | count T | sum T | start [T,U,...] | commit [noend] | rollback
//   | release T | lock T n | unlock T n | retries n | pair T,U (IdSum of T << 32 | of U)
//   | lockretries n (record-lock attempts after the first, 1 ms apart)
// Answers as TCommandProcess says.
class TDbProcess : public TCommandProcess {
public:
  explicit TDbProcess(std::string directory) : directory_(std::move(directory)) { Start(); }

private:
  int64_t Run(const std::string& text) override {
    std::istringstream in(text);
    std::string op, arg;
    int64_t number = 0;
    in >> op >> arg >> number;
    if (op == "open") {
      // This process's own seed for the random read bytes.
      GetDataEngine().Start(GetDataEngine().LockFileName);
      user_ = std::make_unique<TDbUser>(directory_);
      return 0;
    }
    if (op == "close") return user_.reset(), 0;
    if (op == "retries") {
      TDataEngine& e = GetDataEngine();
      e.TableReadLockRetryCount = e.TableWriteLockRetryCount = e.TableTransLockRetryCount =
          static_cast<uint16_t>(std::stoi(arg));
      return 0;
    }
    if (op == "lockretries") {
      user_->Session().SetLockRetryCount(static_cast<uint8_t>(std::stoi(arg)));
      user_->Session().SetLockWaitTime(1);
      return 0;
    }
    if (op == "append") return AppendRecord(user_->Table(arg), static_cast<int32_t>(number)), 0;
    if (op == "count") return ReadState(user_->Table(arg)).Count;
    if (op == "sum") return ReadState(user_->Table(arg)).IdSum;
    if (op == "pair") {
      // Both tables read under both read locks at once: what one reader sees of a commit.
      const size_t comma = arg.find(',');
      const TPairState pair = ReadPair(*user_, arg.substr(0, comma), arg.substr(comma + 1));
      return (pair.A.IdSum << 32) | pair.B.IdSum;
    }
    if (op == "release") return user_->CloseTable(arg), 0;
    if (op == "lock") {
      TDataTable& table = user_->Table(arg);
      table.LockRecord(static_cast<int32_t>(number));
      table.ReadUnlock();
      return 0;
    }
    if (op == "unlock") return user_->Table(arg).UnlockRecord(static_cast<int32_t>(number)), 0;
    if (op == "start") {
      std::vector<std::string> names;
      std::istringstream list(arg);
      for (std::string name; std::getline(list, name, ',');)
        if (!name.empty()) names.push_back(name);
      user_->Db().StartTransaction(false, names);
      return 0;
    }
    if (op == "commit") return user_->Db().Commit({.End = arg != "noend"}), 0;
    if (op == "rollback") return user_->Db().Rollback(), 0;
    return INT64_MIN;
  }
  void Finish() override { user_.reset(); }

  std::string directory_;
  std::unique_ptr<TDbUser> user_;
};

}  // namespace coretest
}  // namespace tb
