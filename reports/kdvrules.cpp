#include "reports/kdvrules.h"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/data/settings.h"
#include "app/helpers/fieldmessages.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/db/dberror.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr const char* kFieldBlank = SFieldBlank;

// The data files of the data directory, in lower case.
std::set<std::string> DataFiles() {
  std::set<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(OSPath(SettingsBlock[slot::DataDir].AsString()), ec))
    files.insert(LowerCase(e.path().filename().string()));
  return files;
}

std::string DataFileOf(const std::string& table) {
  std::string file = LowerCase(table);
  if (file.size() < 4 || file.substr(file.size() - 4) != ".dat") file += ".dat";
  return file;
}

// Drops the tables named whose data file is not among `before`.
void DropMade(const std::vector<std::string>& names, const std::set<std::string>& before) {
  const std::set<std::string> now = DataFiles();
  for (const std::string& name : names) {
    const std::string file = DataFileOf(name);
    if (!before.count(file) && now.count(file)) RunSql("drop table if exists \"" + name + "\"");
  }
}

// The INTO targets of the script as the engine parses them. Preparing a SELECT ... INTO makes
// its table: the ones the parse made are dropped again.
std::vector<std::string> Targets(const std::string& script) {
  const std::set<std::string> before = DataFiles();
  std::vector<std::string> names;
  {
    auto q = NewQuery();
    q->SetSQLText(script);
    names = q->ScriptTargetTables();
  }
  DropMade(names, before);
  return names;
}

}  // namespace

bool KdvTargetAllowed(const std::string& name) {
  if (name.find_first_of("/\\:\"") != std::string::npos || name.find("..") != std::string::npos) return false;
  return name.size() >= 2 && SameText(name.substr(0, 2), "zz");
}

std::string KdvScriptCheck(const std::string& script) {
  if (Trim(script).empty()) return kFieldBlank;
  for (const std::string& name : Targets(script))
    if (!KdvTargetAllowed(name)) return SKdvIntoNotZz;
  return {};
}

std::string KdvExportFileName(const std::string& typed) {
  const std::string text = Trim(typed);
  // The name in capitals; a folder typed with it keeps its case (names are case-sensitive here).
  const size_t slash = text.find_last_of("\\/:");
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  std::string name = UpperCase(text.substr(folder.size()));
  if (name.size() >= 4 && name.substr(name.size() - 4) == ".XLS") return folder + name;
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + ".XLS";
}

std::string NewKdvQueryName() {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from kdvcmd where name=:cName and record>0 ", {{"cName", Variant(std::string())}});
  for (int n = 1; n <= 10; ++n) {
    const std::string name = "New Query " + std::to_string(n);
    q->Close();
    q->ParamByName("cName")->SetAsString(name);
    q->Open();
    const bool used = !q->Eof();
    q->Close();
    if (!used) return name;
  }
  return "New Query 10";
}

int RunKdvScript(TTabraQuery& query, const std::string& script, bool test, const std::function<void(int)>& progress) {
  query.Close();
  query.SetSQLText(script);
  if (progress) query.OnQueryProgress = [&progress](TDataSet&, int percent, bool&) { progress(percent); };
  // Whatever the field check saw, no statement writes a table outside the "zz" names.
  query.BeforeExecute = [](TDataSet& sender) {
    const std::string target = static_cast<TTabraQuery&>(sender).StatementTargetTable();
    if (!target.empty() && !KdvTargetAllowed(target)) DatabaseError(SKdvIntoNotZz);
  };
  auto detach = ScopeExit([&] {
    query.OnQueryProgress = nullptr;
    query.BeforeExecute = nullptr;
  });
  // A script ending in a SELECT leaves its result open; any other gives the rows it affected.
  auto rows = [&query] { return query.Active() ? query.RecordCount() : query.RowsAffected(); };
  if (!test) {
    query.ExecSQL();
    return rows();
  }
  // The tables its INTO makes are dropped again after the rollback.
  const std::vector<std::string> targets = Targets(script);
  const std::set<std::string> before = DataFiles();
  TTabraDatabase& db = CompanyDatabase();
  db.StartTransaction();
  auto undo = ScopeExit([&] {
    query.Close();
    query.UnPrepare();
    if (db.InTransaction()) db.Rollback();
    DropMade(targets, before);
  });
  query.ExecSQL();
  return rows();
}

}  // namespace tb
