// Small shared look-ups of the application core: the GST lock date, the retained-earnings
// account, a missing signature file, a document's status text, the consignment quantities sold
// and returned, and two hooks of the report dialogs and the main window.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace tb {

class TDataSet;

inline constexpr const char* SNoRetainedEarningsCode =
    "There is no RE type code in the list of general ledger codes";

// The end date of the latest GST period submitted (taxdate2 of the last gstsub row in taxdate1
// order); 31/12/1980 when nothing was submitted. Documents dated on or before it are GST-locked.
TDateTime LastGstSubmissionDate();

// Stores the record of the first GL account of type RE in settings slot RetainedEarningsRecord
// (0 when none); without one warns SNoRetainedEarningsCode and returns False.
bool CheckRetainedEarningsCode();

// The first user whose signature file is named but missing, as the file name + " for user " +
// the user's name; empty when every named file exists. qryMnpsmain is refreshed and left on its
// row and in its open or closed state.
std::string FindMissingSignatureFile();

// "Lck ", "Can " and "Prn " for the current row's locked, cancelled and printed flags, each
// later piece after " | " when text came before it ("Lck  | Prn ").
std::string DocumentStatusText(TDataSet& document);

// Adds to the delivery lines of one debtors' consignment (consign2 of salerecno n) the
// quantities of the invoiced sales drawn from it and of the returns, per stock item.
void UpdateConsignmentQty(int32_t consignRecord);

// Fills the program-wide arrays of GL transaction type numbers and short codes (GlTypeNumbers,
// GlTypeShortCodes), in type-number order, when the first is empty.
void EnsureGlTypeCodes();

// Hooks: a report dialog closing with its report (nothing to release: the report components
// live for the whole run), and the text the main window appends to the program's title (none).
template <class TReport>
void ReleaseReport(TReport& /*report*/) {}
std::string TitleSuffix();

}  // namespace tb
