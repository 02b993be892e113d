// What the ledger report dialog (TfrmRepdlgr) shows and uses for each of its 49 module codes:
// caption, data query and pipeline, template, default output file, the code range's caption and
// look-up kind, the dates shown, the criteria boxes with their captions, and whether the
// document may go out by e-mail. Pure data; the dialog applies it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

// The date controls of a code.
enum class TLedgerDates : uint8_t {
  None,  // grpDate hidden
  Both,  // Starting and Ending
  AsAt,  // the starting picker only, labelled "&As At:"
};

// A criteria box shown by a code, with its caption.
struct TLedgerBox {
  bool Shown = false;
  std::string Caption;
};

struct TLedgerCodeLayout {
  int Code = 0;
  std::string Caption;
  std::string Query;     // the shared report query (Part of the query modules)
  std::string Pipeline;  // the report's pipeline
  std::string Template;
  std::string DefaultFile;
  std::string RangeCaption;  // grpCode's caption; empty: the range is hidden
  int32_t LookupKind = 0;    // F2 in the range fields
  TLedgerDates Dates = TLedgerDates::Both;
  std::string DateCaption = "Dates";
  // chkZero, chkUnpaid, chkOrderbyinv, chkSummary, chkBydays.
  TLedgerBox Zero, Unpaid, Orderbyinv, Summary, Bydays;
  bool Remarks = false;   // cmdRemarks (statement)
  bool Remind = false;    // grpRemind in place of the dates and criteria (reminder letters)
  bool Email = false;     // rdbEmail and chkInclude
  std::string PrinterCaption = "P&rinter";
  bool Creditors = false; // the creditors' side of a shared query
  bool Gltype = false;    // cboGltype, the GL type filter
  bool Lines = false;     // spnLines, labels per item (barcodes)
};

// The layout of a code; nullopt for a code the dialog does not serve. `firstFiscalDate` is
// printed into the group report's caption.
std::optional<TLedgerCodeLayout> LedgerCodeLayout(int code, TDateTime firstFiscalDate);
// Every code the dialog serves, in the order of the code tables.
const std::vector<int>& LedgerReportCodes();

// The e-mailed debtor documents of the dialog: kind of the PDF queue, question word, opt-in flag.
struct TLedgerEmailKind {
  const char* Kind;      // "stmt", "rmd", "payh"
  const char* Question;  // "Are you sure you want to EMAIL the <...>(s)?"
  const char* Flag;      // ardata's opt-in column
};
const TLedgerEmailKind* LedgerEmailKind(int code);

// The codes whose two dates are not checked for order (ageing, "As At" lists).
bool LedgerDatesUnordered(int code);

}  // namespace tb
