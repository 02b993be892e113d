// Imports of codes into the current company ("MyData"), without windows:
//
// * another accounting package's CSV exports (two dialects): general-ledger accounts into `glac`,
//   debtors into `ardata`, creditors into `apdata`, stock items into `stokdat`. A code that exists
//   is updated, a new one added; nothing is removed. Accounts the import creates get the balance-
//   sheet type, category "IN" and order 1; accounts that exist keep their type, category and
//   order (the retained-earnings, control and profit-and-loss accounts must stay what they are).
// * the e-invoicing code lists (nine text files of the tax authority): classification, country,
//   currency, e-invoice type, industry (MSIC), payment mode, state, tax type and unit codes. A code
//   that exists keeps its record (and so every link to it) and gets the list's name; a new code is
//   added; codes the list no longer has stay. Within one file the first entry of a code wins.
//
// Each file is imported in one transaction on the company database (the caller's, when one is
// open): a failed file leaves its table as it was, the files imported before it stay. Both need
// the company to themselves; the windows check that. Texts are stored as the program's code page.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tb {

// --- CSV exports ---

enum class TExportDialect { First, Second };
enum class TExportKind { Gl, Debtors, Creditors, Stock };

// One line into its fields (at most 13): a double quote is dropped and counted, a comma outside
// quotes ends the field, the character after a closing quote ends the field and is dropped.
std::vector<std::string> ParseExportLine(const std::string& line);

// Imports one exported file; progress gets each line number read and the file's line count.
// Returns the number of lines read (header lines included).
int ImportExportFile(TExportKind kind, TExportDialect dialect, const std::string& path,
                     const std::function<void(int line, int lines)>& progress = {});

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

// Imports one list file into its table; returns the entries read (repeated codes counted).
int ImportEinvoiceList(const TEinvoiceList& list, const std::string& path);

// "1,234 records imported", "1 record imported".
std::string ImportedCountText(int count);

}  // namespace tb
