#include "app/data/temptables.h"

#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/data/datasql.h"
#include "app/data/dtatemp.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/programs.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrascratch.h"
#include "engine/components/tabratable.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {
namespace {

constexpr int kScratchTables = 11;
constexpr const char* kWorkstationRows = "select * from tfilelst where ipadd=:cIpadd";

std::string& AddressOverride() {
  static std::string address;
  return address;
}

// This workstation's rows of tfilelst, in the table's row order: the shared browse query when
// the query modules are there, else one of our own with the same text.
struct TWorkstationRows {
  explicit TWorkstationRows(const std::string& address) {
    query = FindSharedQuery("qryTfilelst");
    if (query == nullptr) {
      own = DataQuery(kWorkstationRows);
      query = own.get();
    }
    query->Close();
    query->ParamByName("cIpadd")->SetValue(Variant(address));
    query->Open();
  }
  ~TWorkstationRows() { query->Close(); }
  TWorkstationRows(const TWorkstationRows&) = delete;
  TWorkstationRows& operator=(const TWorkstationRows&) = delete;

  std::unique_ptr<TTabraQuery> own;
  TTabraQuery* query = nullptr;
};

// The extensions under which a table's files lie in the data directory.
constexpr const char* kTableExtensions[] = {".tmp", ".dat", ".idx", ".blb"};
// Candidates tried for one name before the start gives up: each refusal means another process
// or workstation holds that name, which a handful of tries gets past.
constexpr int kNameTries = 1000;

std::string DataFile(const std::string& name) {
  std::string dir = DataPath;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += "/";
  return OSPath(dir + name);
}

std::string BaseName(std::string name) {
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

// A candidate scratch name: "nc" + the unique part the operating system gives in the data
// directory + ".dat".
std::string CandidateScratchName() {
  std::string name = MakeTempFileName(DataPath, "nc", 1);
  if (name.empty()) throw std::runtime_error("No temporary file name in '" + DataPath + "'");
  const std::string upper = UpperCase(name);
  const size_t at = upper.find(".TMP");
  if (at != std::string::npos) name.replace(at, 4, ".dat");
  return name;
}

// Holds a candidate name from its check until its row is in tfilelst: the name's ".dat" file in
// the data directory, created exclusively (so no other process or workstation can hold or
// create the same name meanwhile) and removed when the hold ends. Not held when a file of that
// name is already there.
class TNameHold {
 public:
  explicit TNameHold(const std::string& name) : path_(DataFile(name)) {
    handle_ = OSCreateNewFile(path_);
    if (handle_ == INVALID_OS_HANDLE && GetOSError() != ERROR_ALREADY_EXISTS) {
      throw std::runtime_error("Cannot create '" + path_ + "'");
    }
  }
  ~TNameHold() {
    if (handle_ == INVALID_OS_HANDLE) return;
    OSDeleteOpenFile(handle_, path_);
    OSCloseFile(handle_);
  }
  TNameHold(const TNameHold&) = delete;
  TNameHold& operator=(const TNameHold&) = delete;
  bool Held() const { return handle_ != INVALID_OS_HANDLE; }

 private:
  std::string path_;
  TOSHandle handle_ = INVALID_OS_HANDLE;
};

// True when the name is free: no row of tfilelst holds it, for any workstation, and no file of
// the data directory has its base name under any of a table's extensions (the ".dat" is the
// caller's hold, which the exclusive creation has already found free).
bool ScratchNameIsFree(const std::string& name) {
  const std::string base = BaseName(name);
  for (const char* ext : kTableExtensions) {
    if (std::string(ext) != ".dat" && OSFileExists(DataFile(base + ext))) return false;
  }
  return DataScalarInt("select count(filename) as nCount from tfilelst "
                       "where upper(filename)=:cFilename",
                       "nCount", {{"cFilename", Variant(UpperCase(name))}}) == 0;
}

// Registers one new scratch name for the workstation. The name is held from before its check
// until its row is in (holds gets the hold: the caller keeps it until the row is committed), so
// two starts, here or on another workstation, never register one name between them.
void RegisterNewScratchName(const std::string& address, std::vector<std::unique_ptr<TNameHold>>& holds) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = CandidateScratchName();
    auto hold = std::make_unique<TNameHold>(name);
    if (!hold->Held() || !ScratchNameIsFree(name)) continue;
    ExecDataSql("insert into tfilelst (ipadd, filename) values (:cIpadd, :cFilename) ",
                {{"cIpadd", Variant(address)}, {"cFilename", Variant(name)}});
    holds.push_back(std::move(hold));
    return;
  }
  throw std::runtime_error("No free scratch table name in '" + DataPath + "'");
}

}  // namespace

std::string WorkstationAddress() {
  return AddressOverride().empty() ? GetLocalIPAddress() : AddressOverride();
}

void SetWorkstationAddress(const std::string& address) { AddressOverride() = address; }

void DropScratchTable(const std::string& name) {
  if (name.empty()) return;
  if (name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
    throw std::invalid_argument("Not a scratch table name: '" + name + "'");
  }
  const std::string base = BaseName(name);
  {
    TTabraTable memory;
    memory.SetDatabaseName("Memory");
    memory.SetTableName(base);
    if (memory.Exists()) memory.DeleteTable();
  }
  for (const char* ext : kTableExtensions) {
    const std::string path = DataFile(base + ext);
    if (OSFileExists(path)) ::unlink(path.c_str());
  }
}

namespace {

bool AllocateUnderHourglass(const std::string& action) {
  const std::string address = WorkstationAddress();
  if (address.empty()) return false;
  int count = DataScalarInt("select count(filename) as nCount from tfilelst where ipadd=:cIpadd",
                            "nCount", {{"cIpadd", Variant(address)}});
  if (action == "start") {
    if (count < kScratchTables) {
      // The new rows are one transaction; their names stay held until it is committed.
      std::vector<std::unique_ptr<TNameHold>> holds;
      const auto add = [&] {
        for (; count < kScratchTables; ++count) RegisterNewScratchName(address, holds);
      };
      if (dtaTemp != nullptr) {
        InDataTransaction(dtaTemp->dbaData, {"tfilelst"}, add);
      } else {
        add();
      }
    }
    TWorkstationRows rows(address);
    for (int i = 1; i <= kScratchTables && !rows.query->Eof(); ++i) {
      const std::string name = rows.query->FieldByName("filename")->AsString();
      SettingsBlock[slot::TempTable(i)] = Variant(name);
      // Only this workstation uses them, and every report fills them anew: nothing of them
      // is synced to the disk.
      MarkScratchTable(name, true);
      rows.query->Next();
    }
    return true;
  }
  if (action == "end") {
    TWorkstationRows rows(address);
    for (; !rows.query->Eof(); rows.query->Next()) {
      const std::string name = rows.query->FieldByName("filename")->AsString();
      DropScratchTable(name);
      MarkScratchTable(name, false);
    }
    return true;
  }
  return false;
}

}  // namespace

bool AllocateTempTables(const std::string& action) {
  // The hourglass while the rows are read and written; the normal cursor afterwards (an error
  // leaves the hourglass for the caller's report).
  Application().SetCursor(TCursor::HourGlass);
  const bool done = AllocateUnderHourglass(action);
  Application().SetCursor(TCursor::Default);
  return done;
}

}  // namespace tb
