// A second workstation for the tests of the data layer: a separate process on the same company
// directory.
//   tb_app_data_probe <data dir> <program dir> sql <statement>
//       runs the statement on "MyData"
//   tb_app_data_probe <data dir> <program dir> prgsql <statement>
//       runs the statement on the program directory's database (the company list)
//   tb_app_data_probe <data dir> <program dir> hold <table>
//       takes the table's write lock in the company's lock file (as a workstation holds it while
//       it commits), prints "held" and keeps it until its standard input ends
//   tb_app_data_probe <data dir> <program dir> alloc <address>
//       allocates the scratch tables of the workstation <address> and prints the eleven names,
//       one a line
// Exit status 0 on success, 1 with the error on stderr.
#include <exception>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "app/data/datasql.h"
#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/core/lock/tablelocks.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: tb_app_data_probe <data dir> <program dir> sql|prgsql|hold|alloc <argument>\n";
    return 2;
  }
  try {
    using namespace tb;
    DataPath = argv[1];
    ProgramDir = argv[2];
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    TdtaTemp temp;
    temp.SetDirectories(DataPath, ProgramDir);
    const std::string command = argv[3];
    if (command == "sql") {
      ExecDataSql(argv[4]);
    } else if (command == "prgsql") {
      TTabraQuery q;
      q.SetSessionName("Default");
      q.SetDatabaseName(kProgramDatabase);
      q.SetSQLText(argv[4]);
      q.ExecSQL();
    } else if (command == "hold") {
      TDataDirectoryLocks locks(DataPath, false, DataPath, [](std::vector<std::string>&) {});
      locks.Open();
      TDataTableLocks* table = locks.GetTableLocks(argv[4]);
      table->WriteLock(false);
      if (!table->HasWriteLock()) throw std::runtime_error("no write lock");
      std::cout << "held" << std::endl;
      std::cin.ignore(std::numeric_limits<std::streamsize>::max());  // to the end of the input
      table->WriteUnlock(false);
    } else if (command == "alloc") {
      SetWorkstationAddress(argv[4]);
      if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
      for (int i = 1; i <= 11; ++i) {
        std::cout << SettingsBlock[slot::TempTable(i)].AsString() << "\n";
      }
    } else {
      throw std::runtime_error("unknown command " + command);
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
