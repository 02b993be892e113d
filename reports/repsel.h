// What the report selection dialog shows for a module code, as data: the selection groups and
// their captions, the criteria boxes with their starting states, the output options, the code
// look-up each selection field opens on F2, and the template switch of the Summary box. Pure
// rules over the code and the program's switches; TfrmReports applies them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tb {

// One box of the criteria group. A hidden box keeps its state: templates still read it.
struct TCriterionBox {
  std::string Caption;
  bool Checked = false;
  bool Shown = false;
};

// The program state the layout follows.
struct TSelectionState {
  bool GstOn = false;        // settings slot GstOn
  bool GstModuleOn = false;  // the GST module is in the company's module list
  std::string TranType;      // CurrentTranType ("CSNS": invoices called from consignment sales)
};

struct TSelectionLayout {
  bool Selection = true;  // grpRange at all
  std::string RangeGroup = "Selection Range";
  std::optional<std::string> Numbers = "Invoice Numbers (Press F2 To Select)";  // grpInvoice
  std::optional<std::string> OrderBox;  // chkByinv's caption (with chkBydate); none: hidden
  std::optional<std::string> Dates = "Invoice Dates";  // grpDate
  bool OneDate = false;                  // only the ending date
  std::string Date2Label = "En&ding:";
  bool Stock2 = false;                   // grpStock2 (second stock range)
  bool Range2 = false;                   // grpRange2
  bool Range2Stock = false, Range2Order = false;  // its stock range and order radio group
  std::string Range2Caption = "Selection Ranges";
  bool Arpcode = false;                  // grpArpcode (ten debtor codes)
  bool Atrail = false;                   // grpAtrail (action type, contains)
  bool FileGroup = false;                // grpFile (upload file, folder, MSIC code)
  std::string ButtonCaption;             // cmdGstsub: empty hidden, "Upd. Sub." or "Clear"
  bool Criteria = false;                 // grpCriteria
  std::array<TCriterionBox, 3> Boxes = {{{"Summar&y Report", true, true},
                                         {"Ta&x Format", false, false},
                                         {"Simplified Tax Invoice", false, false}}};
                                         // chkSummary, chkTaxformat, chkSimple
  bool Email = false;                    // rdbEmail and chkInclude
  std::string IncludeCaption = "Include Emailed Debtors";
  std::string PrinterCaption = "P&rinter ";
  bool UpperCaseRange = true;            // the range edits force upper case
};

TSelectionLayout SelectionLayoutFor(int code, const TSelectionState& state);

// The selection fields that open a code look-up on F2.
enum class TSelectionField : uint8_t { Number, Stock2, Stock, Salesman, Arpcode, Msic };
// The look-up kind (app/forms/lookupkinds.h) a field of a code opens.
int32_t LookupKindFor(int code, TSelectionField field);
// The tax-code type handed to the tax-code look-up while it is open ("P", "S"), else empty.
std::string LookupFilterFor(int code);

// The template switch of the Summary box: what a code takes with the box ticked or not.
struct TSummaryChoice {
  std::string Template, DefaultFile;
  std::string Pipeline;        // empty: unchanged
  std::string PrinterCaption;  // empty: unchanged
};
std::optional<TSummaryChoice> SummaryChoiceFor(int code, bool summary);
// The sales analyses whose Summary box enables the two order boxes.
bool IsSalesAnalysisSummaryCode(int code);

}  // namespace tb
