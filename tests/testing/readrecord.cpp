// A second process for the scenario tests: opens a table of a company directory through the
// table component, as any program would, finds one record and prints the named fields.
//
//   readrecord <directory> <table> <key field> <key value> <field>...
//
// Prints "<field>=<value>" per field (AsString), one a line; exit code 0. A record that is not
// there prints "not found" and exits with 2; an error prints its message and exits with 1.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/components/tabratable.h"
#include "platform/db/field.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: readrecord <directory> <table> <key field> <key value> <field>...\n");
    return 1;
  }
  try {
    tb::TTabraTable table;
    table.SetDatabaseName(argv[1]);
    table.SetTableName(argv[2]);
    table.SetReadOnly(true);
    table.Open();
    if (!table.Locate(argv[3], tb::Variant(std::string(argv[4])), {})) {
      std::printf("not found\n");
      return 2;
    }
    for (int i = 5; i < argc; ++i)
      std::printf("%s=%s\n", argv[i], table.FieldByName(argv[i])->AsString().c_str());
    table.Close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
