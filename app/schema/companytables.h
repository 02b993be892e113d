// Creating the tables of a company directory.
//
// CreateMissingTables makes sure a directory holds every table of the company schema: each
// missing table is created empty, with its fields, indexes and creation parameters, in the
// catalogue's order. A table whose files are present is skipped whatever its layout or state:
// it is never opened, altered or repaired (that is the structure upgrade's job).
//
// What must hold:
//   - no row is written and no existing file is touched;
//   - an engine error while creating a table ends the run with that error (the tables created
//     before it remain, the rest are not created).
#pragma once

#include <string>

namespace tb::company {

// `directory` is a directory path (absolute, or relative such as ".\"), used as the table
// component's database name. Failures propagate as ETabraEngineError.
void CreateMissingTables(const std::string& directory);

struct TableDef;
// Creates the one table `def` in directory unless its files are present (as above).
void CreateTableIfMissing(const std::string& directory, const TableDef& def);

}  // namespace tb::company
