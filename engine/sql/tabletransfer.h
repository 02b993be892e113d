// Import and export of delimited text: the lines of a text file appended to a table as records,
// and the records a cursor sees written to a text file.
//
// Text format. Lines end with CR LF (a bare LF is taken as a line end too). Fields are separated
// by the delimiter. A value may be quoted with '...' or "..." with the quote character doubled
// inside; blanks around values are skipped. Export quotes string fields only, always with double
// quotes, doubling every double quote inside; header names, numbers, dates, times and all other
// values are written bare; a null value and any BLOB field are written as an empty value.
// Dates, times and timestamps are read and written with the settings' date and time formats,
// floats and BCD values with its decimal separator.
//
// The file is read and written in 64 KB blocks; a line of an import must fit in 64 KB.
//
// Errors: the import's are engine error 11309 "An error occurred during the import into the
// table '%s' - %s", whose text names what was wrong, " in import data", and the line and column
// (an unknown name in the header line is 9985); the export's are 11310. An import that fails
// keeps the records appended before the failing line.
//
// An import outside a transaction of its own database commits its records in transactions of
// the table (1,000 records, then twice as many as the batch before, up to 64,000, fewer where
// the table's caches fill), so that a process killed part-way leaves the table sound with every
// batch committed before the kill; inside the caller's transaction the records join it.
//
// Progress goes to the cursor's progress callback in the session's steps, ending with 100.
//
// A cursor of a remote session transfers the same way, the file being one of this computer: an
// import sends its records to the server in blocks (plain table streams of up to 256 KB, each
// added there in one exchange, inside the batches' transactions), and an export reads them 500
// at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"

namespace tb {

class TDataCursor;

struct TTransferSettings {
  std::string FileName;
  char Delimiter = ',';
  // The columns, by the definitions' names (matched without regard to case among the cursor's
  // fields). An import slot with an empty name skips that column of the file. An import with
  // Headers takes its columns from the header line instead.
  std::vector<TFieldDefinition> Fields;
  std::string DateFormat = "yyyy-mm-dd";
  std::string TimeFormat = "hh:mm:ss.zzz ampm";
  char DecimalSeparator = '.';
  bool Headers = false;  // import: the first line names the columns; export: write such a line
};

// Appends the file's lines to the open cursor's table (as any writer appends: locks, checks,
// triggers); the cursor's view is refreshed afterwards, also on failure. Returns the number of
// records appended.
int32_t ImportTable(TDataCursor& cursor, const TTransferSettings& settings);
// The bytes an import's caches may hold before its batch ends with its transaction (64 MB);
// 0 or less sets that default again. For tests, which make it small.
void SetImportHeldBytesForTest(int64_t bytes);

// Writes the records the open cursor sees (its index order, range and filters) to a new file.
// Returns the number of records written (the header line not counted).
int32_t ExportTable(TDataCursor& cursor, const TTransferSettings& settings);

}  // namespace tb
