// Test support of the core layer: a started engine, sample tables written and read without
// cursors, and a child process that works on a database on command.
//
// Records are appended and read through the table object the way cursors do: under the table's
// write or read lock, with the change check, the data file's free slot and record count. Each
// sample record carries an integer Id, so a table's state is its record count and the sum of
// its Ids.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/datadirectory.h"
#include "engine/core/datasession.h"
#include "engine/core/datatable.h"
#include "engine/storage/dataengine.h"
#include "engine/storage/fieldtypes.h"

namespace tb {
namespace coretest {

// Engine settings the tests change, restored by the destructor. The engine is started (lock
// layout) and lock waits are short.
class TStartedEngine {
public:
  explicit TStartedEngine(uint16_t retries = 32768)
      : e_(GetDataEngine()),
        saved_{e_.TableReadLockWaitTime,    e_.TableReadLockRetryCount,
               e_.TableWriteLockWaitTime,   e_.TableWriteLockRetryCount,
               e_.TableTransLockWaitTime,   e_.TableTransLockRetryCount} {
    e_.LargeFileSupport = false;
    e_.Start("tabra.lck");
    SetRetries(retries);
  }
  ~TStartedEngine() {
    e_.FreeSessions();
    e_.Stop();
    e_.TableReadLockWaitTime = saved_[0];
    e_.TableReadLockRetryCount = saved_[1];
    e_.TableWriteLockWaitTime = saved_[2];
    e_.TableWriteLockRetryCount = saved_[3];
    e_.TableTransLockWaitTime = saved_[4];
    e_.TableTransLockRetryCount = saved_[5];
  }
  TStartedEngine(const TStartedEngine&) = delete;
  TStartedEngine& operator=(const TStartedEngine&) = delete;

  // Every table lock waits 1 ms between attempts and gives up after `retries` more.
  void SetRetries(uint16_t retries) {
    e_.TableReadLockWaitTime = e_.TableWriteLockWaitTime = e_.TableTransLockWaitTime = 1;
    e_.TableReadLockRetryCount = e_.TableWriteLockRetryCount = e_.TableTransLockRetryCount =
        retries;
  }

private:
  TDataEngine& e_;
  uint16_t saved_[6];
};

// Id INTEGER at 25, Note VARCHAR(20) at 30.
inline std::vector<TFieldDefinition> SampleFields() {
  auto field = [](int16_t number, const char* name, uint8_t type, uint16_t size) {
    TFieldDefinition d = EmptyFieldDefinition();
    d.FieldNo = number;
    d.Name.Set(name);
    d.DataType = type;
    d.Size = size;
    CalcFieldPhysicalSize(d);
    CopyFieldScale(d);
    return d;
  };
  std::vector<TFieldDefinition> fields = {field(1, "Id", FLD_INTEGER, 0),
                                          field(2, "Note", FLD_STRING, 20)};
  AssignFieldOffsets(fields);
  return fields;
}

// Creates the sample table and releases it again (files closed).
inline void CreateSampleTable(TDataDirectory& db, const std::string& name) {
  const std::vector<TFieldDefinition> fields = SampleFields();
  TTableCreateSettings settings;
  settings.Fields = fields;
  TDataTable* table = db.CreateTable(name, std::string(), settings);
  db.ReleaseTable(table, false, false, false, false);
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
    table.FlushBuffers(false, false, false, false, false);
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
    db_->ReleaseTable(it->second, false, false, false, false);
    tables_.erase(it);
  }
  bool IsOpen(const std::string& name) const { return tables_.count(name) != 0; }

private:
  TDataSession* session_;
  TDataDirectory* db_ = nullptr;
  std::map<std::string, TDataTable*> tables_;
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

// Engine error code of a call as a negative number, 0 when it succeeds.
template <class F>
int32_t ErrorOf(F&& f) {
  try {
    f();
  } catch (const ETabraEngineError& e) {
    return -static_cast<int32_t>(e.ErrorCode());
  }
  return 0;
}

// A child process with its own session on one database, driven by text commands:
//   open | close | append T id | count T | sum T | start [T,U,...] | commit [noend] | rollback
//   | release T | lock T n | unlock T n | retries n | pair T,U (IdSum of T << 32 | of U)
//   | lockretries n (record-lock attempts after the first, 1 ms apart)
// Each answer is a result >= 0 or minus the engine error code. The child is forked before the
// test opens any file, so that it shares no file handle (nor any lock) with the parent.
class TDbProcess {
public:
  explicit TDbProcess(std::string directory) : directory_(std::move(directory)) {
    int command[2], answer[2];
    if (pipe(command) != 0 || pipe(answer) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(command[1]);
      close(answer[0]);
      Serve(command[0], answer[1]);
    }
    close(command[0]);
    close(answer[1]);
    command_ = command[1];
    answer_ = answer[0];
  }
  ~TDbProcess() {
    close(command_);
    close(answer_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  TDbProcess(const TDbProcess&) = delete;
  TDbProcess& operator=(const TDbProcess&) = delete;

  void Send(const std::string& text) {
    const uint32_t n = static_cast<uint32_t>(text.size());
    if (write(command_, &n, 4) != 4 || write(command_, text.data(), n) != static_cast<ssize_t>(n))
      throw std::runtime_error("command lost");
  }
  int64_t Answer() {
    int64_t result = INT64_MIN;
    if (read(answer_, &result, sizeof result) != sizeof result) return INT64_MIN;
    return result;
  }
  int64_t Do(const std::string& text) {
    Send(text);
    return Answer();
  }

private:
  int64_t Run(std::unique_ptr<TDbUser>& user, const std::string& text) {
    std::istringstream in(text);
    std::string op, arg;
    int64_t number = 0;
    in >> op >> arg >> number;
    try {
      if (op == "open") {
        // This process's own seed for the random read bytes.
        GetDataEngine().Start(GetDataEngine().LockFileName);
        user = std::make_unique<TDbUser>(directory_);
        return 0;
      }
      if (op == "close") return user.reset(), 0;
      if (op == "retries") {
        TDataEngine& e = GetDataEngine();
        e.TableReadLockRetryCount = e.TableWriteLockRetryCount = e.TableTransLockRetryCount =
            static_cast<uint16_t>(std::stoi(arg));
        return 0;
      }
      if (op == "lockretries") {
        user->Session().SetLockRetryCount(static_cast<uint8_t>(std::stoi(arg)));
        user->Session().SetLockWaitTime(1);
        return 0;
      }
      if (op == "append") return AppendRecord(user->Table(arg), static_cast<int32_t>(number)), 0;
      if (op == "count") return ReadState(user->Table(arg)).Count;
      if (op == "sum") return ReadState(user->Table(arg)).IdSum;
      if (op == "pair") {
        // Both tables read under both read locks at once: what one reader sees of a commit.
        const size_t comma = arg.find(',');
        const TPairState pair = ReadPair(*user, arg.substr(0, comma), arg.substr(comma + 1));
        return (pair.A.IdSum << 32) | pair.B.IdSum;
      }
      if (op == "release") return user->CloseTable(arg), 0;
      if (op == "lock") {
        TDataTable& table = user->Table(arg);
        table.LockRecord(static_cast<int32_t>(number));
        table.ReadUnlock();
        return 0;
      }
      if (op == "unlock") return user->Table(arg).UnlockRecord(static_cast<int32_t>(number)), 0;
      if (op == "start") {
        std::vector<std::string> names;
        std::istringstream list(arg);
        for (std::string name; std::getline(list, name, ',');)
          if (!name.empty()) names.push_back(name);
        user->Db().StartTransaction(false, names);
        return 0;
      }
      if (op == "commit") return user->Db().Commit(false, arg != "noend"), 0;
      if (op == "rollback") return user->Db().Rollback(), 0;
      return INT64_MIN;
    } catch (const ETabraEngineError& e) {
      return -static_cast<int64_t>(e.ErrorCode());
    } catch (...) {
      return INT64_MIN + 1;
    }
  }

  [[noreturn]] void Serve(int in, int out) {
    std::unique_ptr<TDbUser> user;
    for (;;) {
      uint32_t n = 0;
      if (read(in, &n, 4) != 4) break;
      std::string text(n, '\0');
      if (n > 0 && read(in, text.data(), n) != static_cast<ssize_t>(n)) _exit(1);
      const int64_t result = Run(user, text);
      if (write(out, &result, sizeof result) != sizeof result) _exit(1);
    }
    user.reset();
    _exit(0);
  }

  std::string directory_;
  pid_t pid_ = -1;
  int command_ = -1;
  int answer_ = -1;
};

}  // namespace coretest
}  // namespace tb
