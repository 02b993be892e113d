#include "app/data/temptables.h"

#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "app/data/datasql.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/programs.h"
#include "engine/components/tabraquery.h"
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

// A new scratch name: "nc" + the unique part the operating system gives in the data directory
// + ".dat".
std::string NewScratchName() {
  std::string name = MakeTempFileName(DataPath, "nc", 1);
  if (name.empty()) throw std::runtime_error("No temporary file name in '" + DataPath + "'");
  const std::string upper = UpperCase(name);
  const size_t at = upper.find(".TMP");
  if (at != std::string::npos) name.replace(at, 4, ".dat");
  return name;
}

std::string DataFile(const std::string& name) {
  std::string dir = DataPath;
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += "/";
  return OSPath(dir + name);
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
  std::string base = name;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  {
    TTabraTable memory;
    memory.SetDatabaseName("Memory");
    memory.SetTableName(base);
    if (memory.Exists()) memory.DeleteTable();
  }
  for (const char* ext : {".tmp", ".dat", ".idx", ".blb"}) {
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
    for (; count < kScratchTables; ++count) {
      ExecDataSql("insert into tfilelst (ipadd, filename) values (:cIpadd, :cFilename) ",
                  {{"cIpadd", Variant(address)}, {"cFilename", Variant(NewScratchName())}});
    }
    TWorkstationRows rows(address);
    for (int i = 1; i <= kScratchTables && !rows.query->Eof(); ++i) {
      SettingsBlock[slot::TempTable(i)] = Variant(rows.query->FieldByName("filename")->AsString());
      rows.query->Next();
    }
    return true;
  }
  if (action == "end") {
    TWorkstationRows rows(address);
    for (; !rows.query->Eof(); rows.query->Next()) {
      DropScratchTable(rows.query->FieldByName("filename")->AsString());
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
