// The kinds of the code look-up dialog, as data: for each 7-digit kind (named in namespace
// `lookup` of app/helpers/modulecodes.h) the title, the shared query that lists the rows and the
// statement it runs while the dialog is open (values bound as parameters, never spliced), the
// columns shown, the field handed back, what else Select hands back and the module code of its
// Add button.
//
// A spec is built when the dialog opens, from the program-wide state it reads (current batch,
// party, employee, stock item, filter letter ...), so the title and statement follow that state.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "platform/db/dbtypes.h"

namespace tb {

class TDataSet;

struct TLookupKindColumn {
  std::string Field;     // empty: the column is hidden
  std::string Caption;   // empty: the column's default ("Code", "Name", "UMS")
  int Width = 0;         // 0: the column's default
  TAlignment Alignment = taLeftJustify;
  std::string Format;    // display format of numbers
};

struct TLookupSpec {
  int32_t Kind = 0;
  std::string Title;
  std::string Query;     // the shared query (query modules) that lists the rows
  std::string Sql;       // the statement it runs while the dialog is open; '' keeps its own
  TSqlArgs Args;         // values of the statement's parameters
  std::string Filter;    // a filter of the list while the dialog is open; '' none
  std::string KeyField;  // the field handed back
  TLookupKindColumn Code, Name, Third;
  int32_t AddCode = -1;  // module code of the Add button; -1 none
  bool SortByCode = false;
  bool SortByName = false;
  // What Select hands back besides the key field, read from the selected row into the settings
  // block; empty for most kinds.
  std::function<void(const TDataSet& row)> OnSelect;
};

// Every kind the dialog knows, ascending.
const std::vector<int32_t>& LookupKinds();
// The look-up of a kind under the current program state; std::invalid_argument for a kind the
// dialog does not know.
TLookupSpec LookupSpecFor(int32_t kind);
// What Select hands back for the tax-code kind: the shown "CODE (T)" up to the first "(" (the
// blank before it stays); other kinds hand back the key field as it is.
std::string LookupResultText(int32_t kind, const std::string& keyValue);

}  // namespace tb
