// libFuzzer target over table repair: a valid table (integer key, indexed name, memo) is
// written, its three files are damaged at the places the input names, and the table is
// repaired, then verified.
//
// Input: byte 0 the number of records (3 + low three bits) and, with bit 3, a unique index on
// the name; byte 1 the memo size (x 16); then 6-byte damages: file (data, index, BLOB: byte % 3),
// offset (4 bytes, little-endian, modulo the file size), the byte written there.
//
// Every outcome must be a repair followed by a clean verify, or an engine error of the repair
// (a header damaged beyond what the table can open with). A verify that still finds something
// after a repair that reported nothing it could not fix, any other exception, a crash, a hang or
// an out-of-bounds access is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace {

// One engine, session and database on a private directory for the whole run.
struct TFuzzWorld {
  TFuzzWorld() {
    tb::TDataEngine& engine = tb::GetDataEngine();
    engine.LargeFileSupport = false;
    engine.Start("tabra.lck");
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/tablerepair_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) abort();
    Directory = pattern + "/";
    Session = static_cast<tb::TDataSession*>(
        engine.AddSession(std::make_unique<tb::TDataSession>(engine)));
  }
  std::string Directory;
  tb::TDataSession* Session = nullptr;
};

// The database of one input: opened for it and closed after it, so that a table object a
// failed close left behind does not reach the next input.
class TInputDatabase {
public:
  explicit TInputDatabase(tb::TDataSession& session, const std::string& directory)
      : session_(session), db_(session.OpenDatabase("Fuzz", directory, false, false, false)) {}
  ~TInputDatabase() { session_.CloseDatabase(db_); }
  TInputDatabase(const TInputDatabase&) = delete;
  TInputDatabase& operator=(const TInputDatabase&) = delete;
  tb::TDataDirectory& Get() const { return *db_; }

private:
  tb::TDataSession& session_;
  tb::TDataDirectory* db_;
};

TFuzzWorld& World() {
  static TFuzzWorld world;
  return world;
}

tb::TFieldDefinition Field(int16_t n, const char* name, uint8_t type, uint16_t size, uint8_t sub) {
  tb::TFieldDefinition f = tb::EmptyFieldDefinition();
  f.FieldNo = n;
  f.Name.Set(name);
  f.DataType = type;
  f.Size = size;
  f.SubType = sub;
  return f;
}

void CreateSample(tb::TDataDirectory& db, int32_t rows, bool uniqueName, size_t noteSize) {
  tb::TTableDefinition d;
  d.Fields = {Field(1, "Id", tb::FLD_INTEGER, 0, 0), Field(2, "Name", tb::FLD_STRING, 20, 0),
              Field(3, "Note", tb::FLD_BLOB, 0, tb::FLDSUB_MEMO)};
  d.Indexes[0].FieldNumbers[0] = 1;
  d.Indexes[1].Name.Set("ByName");
  d.Indexes[1].FieldNumbers[0] = 2;
  d.Indexes[1].Unique = uniqueName ? 1 : 0;
  d.SecondaryIndexCount = 1;
  tb::TDataCursor c(db);
  c.SetTableName("t");
  c.Exclusive = true;
  tb::CreateTable(c, d, true);
  c.Open();
  std::vector<uint8_t> rec(static_cast<size_t>(c.GetRecordSize()));
  for (int32_t i = 1; i <= rows; ++i) {
    c.InitRecord(rec.data());
    const std::string name = "n" + std::to_string(100 - i);
    const std::string note(noteSize + static_cast<size_t>(i), static_cast<char>('a' + i % 26));
    c.SetField(1, rec.data(), false, false, &i);
    c.SetField(2, rec.data(), false, false, name.c_str());
    if (!note.empty()) {
      c.OpenBlob(3, rec.data(), tb::BlobModeReadWrite, false, false, false);
      c.PutBlob(3, rec.data(), false, 0, static_cast<int32_t>(note.size()), note.data());
    }
    c.AppendRecord(rec.data(), {.ComputeHash = true});
    c.FreeAllBlobs(true, true);
  }
  if (rows > 2) {  // a freed slot and freed BLOB blocks for the free lists
    c.SetToBegin();
    c.GetNextRecord(rec.data());
    c.GetNextRecord(rec.data());
    c.DeleteRecord(rec.data(), false);
  }
  c.Close();
}

void Damage(const std::string& directory, const uint8_t* data, size_t size) {
  static const char* const kFiles[] = {"t.dat", "t.idx", "t.blb"};
  std::string images[3];
  for (int f = 0; f < 3; ++f) {
    std::ifstream in(directory + kFiles[f], std::ios::binary);
    images[f] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  for (size_t at = 0; at + 6 <= size; at += 6) {
    std::string& image = images[data[at] % 3];
    if (image.empty()) continue;
    uint32_t offset = 0;
    std::memcpy(&offset, data + at + 1, 4);
    image[offset % image.size()] = static_cast<char>(data[at + 5]);
  }
  for (int f = 0; f < 3; ++f) {
    std::ofstream out(directory + kFiles[f], std::ios::binary | std::ios::trunc);
    out.write(images[f].data(), static_cast<std::streamsize>(images[f].size()));
  }
}

struct TRun {
  bool Result = false;
  bool Unfixable = false;  // a line said the error cannot be fixed
  std::vector<std::string> Lines;
};

TRun Repair(tb::TDataDirectory& db, bool verifyOnly) {
  tb::TDataCursor c(db);
  c.SetTableName("t");
  c.Exclusive = true;
  TRun run;
  c.OnLog = [&run](const std::string& line) {
    run.Lines.push_back(line);
    if (line.find("cannot be fixed") != std::string::npos) run.Unfixable = true;
  };
  run.Result = tb::RepairTable(c, {.VerifyOnly = verifyOnly});
  return run;
}

void RemoveTables(const std::string& directory) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ec))
    if (entry.path().filename() != "tabra.lck") std::filesystem::remove(entry.path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  TFuzzWorld& world = World();
  RemoveTables(world.Directory);
  TInputDatabase database(*world.Session, world.Directory);
  tb::TDataDirectory& db = database.Get();
  CreateSample(db, 3 + (data[0] & 7), (data[0] & 8) != 0, static_cast<size_t>(data[1]) * 16);
  Damage(world.Directory, data + 2, size - 2);
  try {
    const TRun repair = Repair(db, false);
    const TRun verify = Repair(db, true);
    if (!verify.Result && !repair.Unfixable) {
      for (const std::string& line : repair.Lines) fprintf(stderr, "repair: %s\n", line.c_str());
      for (const std::string& line : verify.Lines) fprintf(stderr, "verify: %s\n", line.c_str());
      __builtin_trap();  // repair left something a second verify still finds
    }
  } catch (const tb::ETabraEngineError& e) {
    // The damage stopped the table from opening at all: refused, never crashed.
    if (getenv("TABLEREPAIR_FUZZ_VERBOSE") != nullptr) fprintf(stderr, "refused: %s\n", e.what());
  }
  return 0;
}
