// Imports of codes into the current company ("MyData"), without windows:
//
// * another accounting package's CSV exports (two dialects): general-ledger accounts into `glac`,
//   debtors into `ardata`, creditors into `apdata`, stock items into `stokdat`. A code that exists
//   is updated, a new one added; nothing is removed. Accounts the import creates get the balance-
//   sheet type, category "IN" and order 1; accounts that exist keep their type, category and
//   order (the retained-earnings, control and profit-and-loss accounts must stay what they are).
//   A code given twice in a file: the later row updates what the earlier one wrote.
// * the e-invoicing code lists (nine text files of the tax authority): classification, country,
//   currency, e-invoice type, industry (MSIC), payment mode, state, tax type and unit codes. A code
//   that exists keeps its record (and so every link to it) and gets the list's name; a new code is
//   added; codes the list no longer has stay. Within one file the first entry of a code wins.
//
// All or nothing. Every row of every file is checked before anything is written, and one refused
// row refuses the whole import: the files write master codes that other rows link to, a set half
// imported is hard to see and to undo, while importing the corrected files again is safe (codes
// that exist are updated). A row is refused when it cannot be stored as written: a value longer
// than its column holds (the table's own sizes, the key included: a code is never cut, so never
// matched to another record by its first characters nor stored under a cut key), a quote left
// open, a character the program's code page cannot hold, a zero byte, no code, or the wrong
// number of fields. The files that pass are then written in one transaction on the company
// database (the caller's, when one is open): a failure leaves every table as it was.
//
// Text: a file that starts with the UTF-8 byte order mark, or is valid UTF-8 holding letters
// beyond ASCII, is read as UTF-8 and stored in the program's code page (Windows-1252); any other
// file is taken as Windows-1252 already. Both need the company to themselves; the windows check
// that.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tb {

// A row the import refuses: where it stands in its file, which field and why.
struct TRefusedRow {
  std::string File;    // the file's name, without its folder
  int Line = 0;        // from 1, heading lines counted, as an editor numbers them
  std::string Field;   // "name (field 2)"; "" when the row as a whole is wrong
  std::string Reason;  // "is too long: 80 characters where 50 fit"
};
// "Line 500 of DR.CSV, name (field 2): is too long: 80 characters where 50 fit".
std::string RefusedRowText(const TRefusedRow& row);
// The rows one a line, at most `shown` of them, then "... and 7 more rows".
std::string RefusedRowsText(const std::vector<TRefusedRow>& rows, size_t shown);

// --- CSV exports ---

enum class TExportDialect { First, Second };
enum class TExportKind { Gl, Debtors, Creditors, Stock };

// One line of an export, split: a double quote is dropped and counted, a comma outside quotes
// ends the field, the character after a closing quote ends the field and is dropped. Every field
// is kept, an empty last one too ("a,b," has three), so a row's fields can be counted; an empty
// line has none.
struct TExportLine {
  std::vector<std::string> Fields;
  size_t OpenQuote = 0;  // the field (from 1) whose quote the line leaves open; 0: none
};
TExportLine ParseExportLine(const std::string& line);

struct TExportFile {
  TExportKind Kind;
  std::string Path;
};
// What the import did with one file: its rows (heading lines and empty lines not counted), and
// of them those that added a code and those that updated one.
struct TImportCounts {
  int Rows = 0, Added = 0, Updated = 0;
};
struct TCodeImportResult {
  std::vector<TImportCounts> Files;  // one a file, in the order given (zeros when refused)
  std::vector<TRefusedRow> Refused;  // not empty: nothing was written
  bool Imported() const { return Refused.empty(); }
};
// Progress of the writing: the file (index into the files given) and its row, from 0 (the file
// starts) to its row count.
using TImportProgress = std::function<void(size_t file, int row, int rows)>;

// Checks the files and, when no row is refused, imports them all in one transaction. A file that
// cannot be read, or a failed write, raises (nothing of any file stays).
TCodeImportResult ImportExportFiles(const std::vector<TExportFile>& files, TExportDialect dialect,
                                    const TImportProgress& progress = {});
// The same for one file.
TCodeImportResult ImportExportFile(TExportKind kind, TExportDialect dialect, const std::string& path,
                                   const TImportProgress& progress = {});

// "1,000 rows: 998 added, 2 updated".
std::string ImportCountsText(const TImportCounts& counts);

// --- e-invoice code lists ---

struct TEinvoiceList {
  const char* File;   // "classify.txt"
  const char* Table;  // "classify"
  const char* Label;  // "Classify.txt"
};
// The nine lists in processing order.
const std::vector<TEinvoiceList>& EinvoiceLists();

struct TCodeLine {
  std::string Code, Name, Description;
};
// "code name..." (the name starts at the first non-blank after the first blank). False for a line
// that gives no code or no name.
bool ParseCodeNameLine(const std::string& line, TCodeLine& out);
// "code|name|description" (further bars dropped).
bool ParseBarLine(const std::string& line, TCodeLine& out);

struct TEinvoiceFile {
  const TEinvoiceList* List;
  std::string Path;
};
struct TEinvoiceImportResult {
  std::vector<int> Counts;           // entries read a list, repeated codes counted (zeros when refused)
  std::vector<TRefusedRow> Refused;  // not empty: nothing was written
  bool Imported() const { return Refused.empty(); }
};
// Checks the lists and, when no entry is refused, imports them all in one transaction. Lines the
// list format skips (empty lines, headings of the industry list, a line without code or name)
// are skipped, not refused.
TEinvoiceImportResult ImportEinvoiceLists(const std::vector<TEinvoiceFile>& files);
// The same for one list.
TEinvoiceImportResult ImportEinvoiceList(const TEinvoiceList& list, const std::string& path);

// "1,234 records imported", "1 record imported".
std::string ImportedCountText(int count);

}  // namespace tb
