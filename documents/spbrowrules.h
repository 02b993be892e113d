// The code tables' rules that need no window: which list each module code of the code-table
// browse shows and which commands and forms it offers (one row per list), the salesman form's
// commission rate, the state and payment-mode form's table, and the stock search's statement
// and result text.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tb::documents {

inline constexpr const char* SCommissionNegative = "Commission rate cannot be negative";
inline constexpr const char* SCommissionOver100 = "Commission rate cannot be more than 100.00%";
inline constexpr const char* SNameBlank = "Name cannot be blank";

// The commission rate read as a number (blank: 0) lies from 0 to 100.
std::string CommissionRateMessage(std::string_view text);

// --- The lists of the browse

struct TBrowseColumn {
  std::string Field;
  std::string Caption;
  bool Centred = false;
  bool CheckBox = false;
  bool Filterable = false;  // the user filters the rows by it (the grid's column filter)
};

// One list of the browse. A command code of 0 means the list does not offer the command.
struct TCodeList {
  int32_t Code = 0;           // the module code the main window opens it with
  std::string Caption;
  std::string Query;          // the shared list
  std::string Table;          // its table
  std::vector<TBrowseColumn> Columns;
  int32_t Add = 0, Change = 0, Display = 0, Delete = 0;
  int32_t AddFrom = 0, Search = 0, Einvoice = 0;
  std::string EntryForm;      // the form class Add, Change and Display open
  std::string Kind;           // the word of the delete messages ("debtor")
  std::string CodeColumn;     // the column the delete's user-log row names
  bool ErrorBar = false;      // the validation-error bar under the grid
  bool AccessChecked = true;  // the commands check the user's right first
  bool ChangeInAddPlace = false;   // e-mail templates: Change where Add stands
  bool DisplayInAddPlace = false;  // classification codes: Display where Add stands
  std::vector<std::string> Companions;  // further lists opened with it
  std::string StatusColumn;   // the e-invoice status column ("" none)
  std::string BoldColumn;     // rows whose value here begins with "P" are bold ("" none)
};

// The list of a module code (the "Display ..." lists also under their code ending in 00);
// nullptr for a code the browse does not know.
const TCodeList* CodeListFor(int32_t code);
// Every list (tests).
const std::vector<TCodeList>& CodeLists();

// "Delete " + the kind word capitalised word by word ("Delete GL Transaction Type").
std::string DeleteLogModule(const std::string& kind);
// "This debtor code cannot be deleted currently because it is being used".
std::string InUseMessage(const std::string& kind);
// "Are you sure you want to delete this debtor's data?"
std::string DeleteQuestion(const std::string& kind);

// The grid style of a row: yellow on black for an incomplete e-invoice status ("Inc") or a
// validation error; "" for the list's own.
std::string CodeListRowStyle(std::string_view status, std::string_view valerror);
// Whether a row is drawn bold: tax codes whose type begins with "P" (the purchase codes).
bool CodeListRowBold(std::string_view type);

// --- The state and payment-mode form

struct TCodeTable {
  std::string Table;   // "area" or "paytype"
  std::string Query;   // "qryArea" or "qryPaytype"
  std::string Title;   // "State" or "Payment Mode"
};
// The table the form edits for the code it was opened with: the payment-mode codes give payment
// modes, every other code states.
TCodeTable CodeTableFor(int32_t tag);
// Whether the form adds under this code (the others show the current row).
bool CodeTableAdds(int32_t tag);

// --- The stock search

enum class TStockSearchKind : int32_t { Barcode = 1, StockCode = 2, Name = 3 };
// The kind of a stored search mode (anything else: barcode).
TStockSearchKind StockSearchKindOf(int32_t mode);
// The statement over stokdat for the kind; the text is the parameter :cSearch.
std::string StockSearchSql(TStockSearchKind kind);
// "%" + the upper-cased text + "%".
std::string StockSearchPattern(std::string_view text);
// "1 record found", "0 records found".
std::string RecordsFoundText(int count);

}  // namespace tb::documents
