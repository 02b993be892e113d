/*
 * Sets up the four named databases with a spare table and its data source, and moves the databases
 * between directories. Both public methods go through Point, which disconnects a database before
 * changing its directory. SetDirectories moves the company databases first and the program one
 * after them.
 */
#include "app/data/dtatemp.h"

#include <stdexcept>

namespace tb {

TdtaTemp* dtaTemp = nullptr;

namespace {

void SetUpDatabase(TTabraDatabase& db, const char* componentName, const char* databaseName) {
  db.SetName(componentName);
  db.SetDatabaseName(databaseName);
  db.SetKeepTablesOpen(false);
}

// Points a database at a directory, closing it first when it is connected.
void Point(TTabraDatabase& db, const std::string& directory) {
  if (db.Connected()) db.Close();
  db.SetDirectory(directory);
}

}  // namespace

TdtaTemp::TdtaTemp(TComponent* owner)
    : TComponent(owner), dbaData(nullptr), dbaTempdata(nullptr), dbaMain(nullptr),
      dbaPrgdir(nullptr), tblTemp(nullptr), dtsTemp(nullptr) {
  if (dtaTemp != nullptr) throw std::logic_error("TdtaTemp exists already");
  SetName("dtaTemp");
  SetUpDatabase(dbaData, "dbaData", kDataDatabase);
  SetUpDatabase(dbaTempdata, "dbaTempdata", kTempDataDatabase);
  SetUpDatabase(dbaMain, "dbaMain", kMainDataDatabase);
  SetUpDatabase(dbaPrgdir, "dbaPrgdir", kProgramDatabase);
  tblTemp.SetName("tblTemp");
  tblTemp.SetDatabaseName(kDataDatabase);
  tblTemp.SetAutoDisplayLabels(false);
  tblTemp.SetCopyOnAppend(false);
  dtsTemp.SetName("dtsTemp");
  dtsTemp.SetDataSet(&tblTemp);
  dtaTemp = this;
}

TdtaTemp::~TdtaTemp() {
  // The pointer is cleared first, then the table is closed before the database it works on.
  if (dtaTemp == this) dtaTemp = nullptr;
  tblTemp.Close();
  dtsTemp.SetDataSet(nullptr);
  for (TTabraDatabase* db : {&dbaData, &dbaTempdata, &dbaMain, &dbaPrgdir}) {
    if (db->Connected()) db->Close();
  }
}

void TdtaTemp::SetDirectories(const std::string& dataDir, const std::string& programDir) {
  // Opens "MyData" as well, so a data directory that fails to open leaves "MyPrgdir" where it was.
  SetDataDirectory(dataDir);
  Point(dbaPrgdir, programDir);
}

void TdtaTemp::SetDataDirectory(const std::string& dataDir) {
  // The spare table is on "MyData" and must let go before that database is closed and moved.
  tblTemp.Close();
  Point(dbaData, dataDir);
  Point(dbaMain, dataDir);
  Point(dbaTempdata, dataDir);
  dbaData.Open();
}

}  // namespace tb
