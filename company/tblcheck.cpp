/*
 * Checks the table files of a company, repairs those that need it and brings the company up to the
 * program's version. CheckTablesAndUpgrade first goes through the .DAT files and then, unless the
 * version file already matches or an upgrade is forced, runs the upgrade actions in order.
 * VerifyCompanyTables points the main data connection at the directory of the given database,
 * creates missing tables, calls that check when the version differs, test-opens everything and
 * then restores the connection. Progress goes out through one shared set of callbacks, each of
 * which may be unset.
 */
#include "company/tblcheck.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/versionfile.h"
#include "company/upgradesteps.h"
#include "app/schema/codetables.h"
#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabradefs.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabratable.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// One set of callbacks serves the whole program and is created on first use. It is returned by
// reference, so SetTableCheckProgress replaces it for every later call.
TTableCheckProgress& Sinks() {
  static TTableCheckProgress sinks;
  return sinks;
}

void Splash(const std::string& text) {
  if (Sinks().SplashText) Sinks().SplashText(text);
}

// Progress of the upgrade part goes to every window that listens.
void Progress(const std::string& text) {
  // An action without a progress text leaves the previous message standing.
  if (text.empty()) return;
  Splash(text);
  if (Sinks().StatusText) Sinks().StatusText(text);
}

// Accepts either kind of separator at the end of the directory, so none is doubled. An empty
// directory gives the bare name.
std::string JoinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  const char last = directory.back();
  return last == '/' || last == '\\' ? directory + name : directory + "/" + name;
}

// The table files of a directory to check, upper-cased: scratch tables of the workstations
// ("NC…"), leftovers of other tools ("UNIN…", "BRAX…") and names over 12 characters are left out.
std::vector<std::string> TableFilesToCheck(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(OSPath(directory).c_str());
  // A directory that cannot be opened yields an empty list, the same as one without tables.
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = UpperCase(e->d_name);
    if (name.size() < 4 || name.substr(name.size() - 4) != ".DAT") continue;
    // Twelve characters are eight for the name and four for ".DAT": "CUSTOMER.DAT" is taken,
    // "CUSTOMER1.DAT" with 13 is not.
    if (name == ".DAT" || name.rfind("UNIN", 0) == 0 || name.rfind("BRAX", 0) == 0 || name.rfind("NC", 0) == 0 ||
        name.size() > 12)
      continue;
    names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order; sorting keeps the sequence and the "(n/total)" counts the same from
  // run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Cuts off the last four characters, so the name must end in a three-letter extension;
// TableFilesToCheck returns only such names. "GLTRAN.DAT" is looked up as "GLTRAN.IDX".
bool IndexFileExists(const std::string& directory, const std::string& dataFile) {
  const std::string idx = dataFile.substr(0, dataFile.size() - 4) + ".IDX";
  return OSFileExists(OSPath(JoinPath(directory, idx)));
}

// Repairs one table; a failure is reported and the check goes on.
void RepairTable(TTabraQuery& query, const std::string& name, int n, int total, bool showOnSplash) {
  if (showOnSplash)
    Splash("Repairing Table " + name + " ... (" + std::to_string(n) + "/" + std::to_string(total) + ")");
  try {
    query.SetSQLText("repair table if exists \"" + name + "\" forceindexrebuild ");
    query.ExecSQL();
  } catch (const std::exception&) {
    MessageDlg(name + " could not be repaired. This could be due to another user having the file opened.", TMsgDlgType::Error,
               mbOK);
  }
}

// Tells whether the table can be opened at all. Close also runs after a failure, so the shared
// component is ready for the next table name.
bool TestOpen(TTabraTable& table) {
  try {
    table.Open();
    table.Close();
    return true;
  } catch (const std::exception&) {
    table.Close();
    return false;
  }
}

// The open-item index of a ledger: rebuilt when no index covers party, reference and date.
void CheckLedgerIndex(TTabraQuery& query, TTabraTable& temp, const std::string& table) {
  temp.SetTableName(table + ".dat");
  temp.IndexDefs().Update();
  const bool covered = temp.IndexDefs().GetIndexForFields("arprecno;invref;trandate", false) != nullptr;
  // The component lets go of the table before the index is changed, so that it does not hold the
  // table open against the statement below.
  temp.Close();
  temp.SetTableName("");
  if (covered) return;
  Progress("Updating index structures for " + UpperCase(table) + ".DAT...");
  // The old index is dropped first: if one of that name existed on other fields, "create index if
  // not exists" would leave it as it is.
  query.SetSQLText("drop index if exists " + table + ".arpinvref; create index if not exists arpinvref on " + table +
                   " (arprecno, invref, trandate); ");
  query.ExecSQL();
}

// A table whose first index is still the engine's row number ("RecordId", spelt so) gets its
// primary index on `record`. The table keeps the encryption, password and description it was
// created with: the preferences row holds secrets.
void MovePrimaryIndex(const std::string& databaseName, const std::string& name) {
  auto table = std::make_unique<TTabraTable>();
  table->SetDatabaseName(databaseName);
  table->SetTableName(name);
  table->FieldDefs().Update();
  table->IndexDefs().Update();
  if (table->IndexDefs().Count() == 0) return;
  TTabraIndexDef* first = table->IndexDefs().Items(0);
  // Makes the step repeatable: once the first index is on Record, a later run returns here without
  // altering the table.
  if (first->Fields() != "RecordId") return;
  first->SetFields("Record");
  // The settings start from the defaults, so encryption, password and description have to be
  // filled in from the table's definition. A table without a definition is altered with the
  // defaults.
  TTabraTableSettings settings = TTabraTable::AlterDefaults();
  if (const company::TableDef* def = company::FindAnyTable(name)) {
    const company::CreationParams params = company::CreationParamsFor(*def);
    settings.Encrypted = params.Encrypted;
    settings.Password = params.Password;
    settings.Description = params.Description;
  }
  table->AlterTable(settings);
}

// Later actions may build on earlier ones, so they run strictly in list order. An exception leaves
// the loop at once; VerifyCompanyTables then does not reach the writing of the version file, and
// its next call starts the upgrade again from the first action.
void RunUpgrade(TTabraQuery& query, TTabraTable& temp, const std::string& databaseName) {
  for (const TUpgradeAction& step : UpgradeActions()) {
    switch (step.What) {
      case TUpgradeAction::Kind::Sql:
        Progress(step.Progress);
        for (const std::string& text : step.Executions) {
          query.SetSQLText(text);
          query.ExecSQL();
        }
        break;
      case TUpgradeAction::Kind::LedgerIndex:
        CheckLedgerIndex(query, temp, step.Table);
        break;
      case TUpgradeAction::Kind::PrimaryMove:
        MovePrimaryIndex(databaseName, step.Table);
        break;
    }
  }
}

}  // namespace

void SetTableCheckProgress(TTableCheckProgress progress) { Sinks() = std::move(progress); }

// Lists the Sql actions only. Ledger index and primary index steps decide what to do when they
// meet the table, so they have no fixed texts to show and this is not the whole upgrade.
std::vector<TUpgradeStep> UpgradeStatements() {
  std::vector<TUpgradeStep> steps;
  for (const TUpgradeAction& a : UpgradeActions())
    if (a.What == TUpgradeAction::Kind::Sql) steps.push_back({a.Progress, a.Executions});
  return steps;
}

void CheckTablesAndUpgrade(bool showOnSplash, bool forceRepair, bool forceUpgrade) {
  if (dtaTemp == nullptr) throw std::logic_error("The table check needs the database module");
  // The current transaction type, not a parameter, selects the database: "verifycompany" means the
  // temporary connection, anything else the main one. The query below has to name the same
  // database.
  const bool verifying = SettingsBlock[slot::CurrentTranType].AsString() == "verifycompany";
  TTabraDatabase& database = verifying ? dtaTemp->dbaTempdata : dtaTemp->dbaData;
  const std::string directory = database.Directory();

  if (showOnSplash) Splash("Checking Table Integrity ....");
  auto query = std::make_unique<TTabraQuery>();
  query->SetSessionName("Default");
  query->SetDatabaseName(verifying ? kTempDataDatabase : kDataDatabase);
  TTabraTable& temp = dtaTemp->tblTemp;
  // tblTemp belongs to the database module and may still be open from earlier use, so it is closed
  // before its session and table name are changed.
  temp.Close();
  temp.SetSessionName("Default");
  // The gauge shows only for a forced repair with the splash in use. RepairTable and TestOpen
  // catch standard exceptions themselves, so a table that fails does not keep the loop from
  // reaching the lines that hide the gauge again.
  const bool gauge = showOnSplash && forceRepair;
  if (gauge) {
    if (Sinks().SplashGaugeVisible) Sinks().SplashGaugeVisible(true);
    query->OnRepairProgress = [](TDataSet&, const std::string&, int percent) {
      if (Sinks().SplashGauge) Sinks().SplashGauge(percent);
    };
  }

  // Integrity: each table is test-opened; one whose index file is missing (or every one when
  // forced) is repaired first, and one that still does not open is repaired once more.
  const std::vector<std::string> names = TableFilesToCheck(directory);
  const int total = static_cast<int>(names.size());
  // n counts from 1 because it appears in the message, as in "(1/40)"; the list index is one less.
  for (int n = 1; n <= total; ++n) {
    const std::string& name = names[static_cast<size_t>(n - 1)];
    temp.SetTableName(name);
    if (showOnSplash) Splash("Checking Table Integrity for " + name + " ...");
    if (forceRepair || !IndexFileExists(directory, name)) RepairTable(*query, name, n, total, showOnSplash);
    if (!TestOpen(temp)) RepairTable(*query, name, n, total, showOnSplash);
  }
  temp.SetTableName("");
  if (gauge) {
    if (Sinks().SplashGaugeVisible) Sinks().SplashGaugeVisible(false);
    query->OnRepairProgress = nullptr;
  }

  // The version is read from the directory of dbaData even while verifying. That fits
  // VerifyCompanyTables, which has pointed dbaData at the checked company before it calls. The
  // file is only read here; writing the new version is left to the caller.
  const std::string version = ReadVersionFile(JoinPath(dtaTemp->dbaData.Directory(), VersionFileName));
  if (Trim(version) == Trim(ProgramVersion) && !forceUpgrade) return;
  // A company that lacks a shipped code table gets it from the program directory first: the
  // upgrade alters four of them and reads a fifth.
  if (!ProgramDir.empty()) company::CopyMissingCodeTables(ProgramDir, directory);
  RunUpgrade(*query, temp, verifying ? kTempDataDatabase : kDataDatabase);
}

bool VerifyCompanyTables(TTabraDatabase& database) {
  // Here the transaction type only decides whether status and gauge are reported; the work is the
  // same either way.
  const bool verifying = SettingsBlock[slot::CurrentTranType].AsString() == "verifycompany";
  auto status = [&](const std::string& text) {
    if (verifying && Sinks().StatusText) Sinks().StatusText(text);
  };
  auto gauge = [&](int percent) {
    if (verifying && Sinks().StatusGauge) Sinks().StatusGauge(percent);
  };
  const std::string directory = database.Directory();
  status("Checking For Missing Tables...");
  company::CreateMissingTables(directory);
  if (!ProgramDir.empty()) company::CopyMissingCodeTables(ProgramDir, directory);
  gauge(40);

  // The main connection is borrowed for the company under check. Its directory is remembered, and
  // the connection is closed before each change of directory, here and on the way back.
  const std::string remembered = dtaTemp->dbaData.Directory();
  dtaTemp->dbaData.Close();
  dtaTemp->dbaData.SetDirectory(directory);
  const std::string versionFile = JoinPath(directory, VersionFileName);
  // A missing version file counts as a different version. The last argument forces the upgrade, so
  // the trimmed comparison inside CheckTablesAndUpgrade cannot overrule the decision made here.
  // The new version is written only after the upgrade has returned.
  if (!OSFileExists(OSPath(versionFile)) || ReadVersionFile(versionFile) != ProgramVersion) {
    CheckTablesAndUpgrade(true, false, true);
    WriteVersionFile(versionFile, ProgramVersion);
  }
  gauge(55);
  status("Test Opening Tables...");
  OpenTables("all", true, false);
  OpenTables("all", false, false);
  gauge(65);
  dtaTemp->dbaData.Close();
  dtaTemp->dbaData.SetDirectory(remembered);
  database.Close();
  return true;
}

}  // namespace tb
