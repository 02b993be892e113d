// The code tables a company receives from the program directory: their rows.
//
// Thirteen tables are not made by the creation routine but shipped with the program, filled:
// taxcode, taxanly, area, country, currency, indcode, mdaccess, replist, payeinv, classify,
// einvtype, taxtype and umstype (their layouts: shippedtables.h). The build makes them in the program directory from the CSV
// files of company/data (BuildCodeTables); a new or damaged company gets copies of the ones it
// lacks (CopyMissingCodeTables), so the structure upgrade never meets a missing one.
//
// CSV files: UTF-8, comma separated, a header row naming the columns, double quotes where a field
// holds a comma, a quote or a line break. Text is stored as the program's Windows-1252 bytes.
// Columns the table does not have are ignored, except taxcode's `anlycode` and `glcode`, which
// name a taxanly code and a glac account of the same directory and are stored as the record
// numbers `anlyrecno` and `glrecno` (0 when the code is not there).
//
// Failures propagate as ETabraEngineError (tables) or std::runtime_error (files, CSV syntax).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"

namespace tb::company {

// One CSV record per vector; the header row is the first. Throws std::runtime_error naming the
// line of an unterminated quote.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text);

// Appends the CSV's rows to the table `def` of `directory`, which must exist. Returns the number
// of rows loaded.
int LoadCodeTableCsv(const std::string& directory, const TableDef& def, const std::string& csvPath);
// Every shipped table (shippedtables.h) made anew in `directory`, filled from
// <csvFolder>/<name>.csv where that file exists (the others stay empty).
void BuildCodeTables(const std::string& directory, const std::string& csvFolder);

// Copies each shipped table that companyDir lacks (no data file) from programDir, its data file
// last, so that an interrupted copy never leaves a table that seems present. Returns the names
// copied. A table missing in programDir too is skipped (the caller's check reports it).
std::vector<std::string> CopyMissingCodeTables(const std::string& programDir, const std::string& companyDir);

}  // namespace tb::company
