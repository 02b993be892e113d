// What the engine benchmarks share: a scratch directory, a started engine with a session and a
// database in that directory, and field and index definitions built the way CREATE TABLE does.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"

namespace tb::bench {

// A fresh directory, removed with the object.
class TScratchDir {
public:
  TScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tbbenchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& Path() const { return path_; }

private:
  std::string path_;
};

// A session of the started engine with a database in a scratch directory. The engine starts
// with its default buffer limits, or with the ones the program sets at start-up (131,072 bytes
// and 32,768 buffers per table and file kind) when TB_BENCH_PROGRAM_BUFFERS is set.
class TBenchDatabase {
public:
  TBenchDatabase() : dir_(std::make_unique<TScratchDir>()), path_(dir_->Path()) { Open(); }
  // The database of another process's scratch directory, left in place.
  explicit TBenchDatabase(std::string path) : path_(std::move(path)) { Open(); }
  ~TBenchDatabase() { GetDataEngine().FreeSession(session_); }
  TBenchDatabase(const TBenchDatabase&) = delete;
  TBenchDatabase& operator=(const TBenchDatabase&) = delete;

  TDataDirectory& Db() { return *db_; }
  const std::string& Path() const { return path_; }

private:
  void Open() {
    TDataEngine& engine = GetDataEngine();
    if (!engine.Active) {
      if (std::getenv("TB_BENCH_PROGRAM_BUFFERS") != nullptr) {
        engine.MaxTableDataBufferSize = engine.MaxTableIndexBufferSize =
            engine.MaxTableBlobBufferSize = 131072;
        engine.MaxTableDataBufferCount = engine.MaxTableIndexBufferCount =
            engine.MaxTableBlobBufferCount = 32768;
      }
      engine.Start("tabra.lck");
    }
    session_ = static_cast<TDataSession*>(
        engine.AddSession(std::make_unique<TDataSession>(engine)));
    db_ = session_->OpenDatabase("Bench", path_ + "/", false, false, false);
  }

  std::unique_ptr<TScratchDir> dir_;
  std::string path_;
  TDataSession* session_ = nullptr;
  TDataDirectory* db_ = nullptr;
};

inline TFieldDefinition BenchField(int16_t number, const char* name, uint8_t type,
                                   uint16_t size) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(name);
  d.DataType = type;
  d.Size = size;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  return d;
}

// An index over one field.
inline TIndexDefinition BenchIndex(const TFieldLookup& lookup, const char* name, uint16_t field,
                                   bool unique, bool primary) {
  TIndexDefinition d = EmptyIndexDefinition();
  d.Name.Set(name);
  d.FieldNumbers[0] = field;
  d.Unique = unique ? 1 : 0;
  AssignIndexKeySize(d, primary, lookup, 4096, {.Table = "bench"});
  return d;
}

}  // namespace tb::bench
