// The rules of the consignment screens that need no window: the kinds and their captions and
// module codes, the checks of a line's fields against the entry form's working copy, the amounts
// of a debtor sale line, "Get All", and the validation of the documents of a browse.
//
// User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/posting/consignpost.h"
#include "stock/csnsave.h"

namespace tb::stock {

inline constexpr const char* SQtyNotAboveZero = "Amount must be more than 0.00";
inline constexpr const char* SNotCreditorConsignmentItem = "Code is not a creditor consignment item";
inline constexpr const char* SConsignmentNumberInvalid = "Consignment number is not valid";

// The module codes of one kind (0 where the command does not exist for it).
struct TConsignCodes {
  int32_t Manage, Add, Change, Display, Cancel, Delete, Lock, List, Print;
  int32_t LineAdd, LineChange, LineDisplay, LineDelete;
};
const TConsignCodes& ConsignCodes(TConsignKind kind);
// The kind whose browse, entry or line code this is; nullopt for any other code.
std::optional<TConsignKind> ConsignKindOfCode(int32_t code);

// "Manage Debtor Consignment Sales" and its kin.
std::string ConsignBrowseCaption(TConsignKind kind);
// "Debtor Consignment Sales" and its kin: the entry form's title after its mode word.
std::string ConsignEntryTitle(TConsignKind kind);
// "Debtor Consignment Sale Details" and its kin: the line form's title.
std::string ConsignLineTitle(TConsignKind kind);
// "debtor" or "creditor".
std::string PartyWord(TConsignKind kind);

// The consignment line of the party's consignment numbered csnno holding the item; nullopt when
// none. The line's Csnrecno is the consignment header, Csnno the number; for debtor sales the
// price, tax, GL account and remarks come along.
std::optional<TConsignLine> FindConsignmentLine(TConsignKind kind, int32_t party, int32_t stkrecno,
                                                const std::string& csnno);
// Takes the consignment line into the line (FillLineFromConsignment) and recalculates a debtor
// sale's amounts.
void FillLineFromConsignment(TConsignKind kind, const TConsignLine& source, TConsignLine& line);
// gross = unitp x qty, GST = rate x gross x 0.01, net = gross + GST, rounded to 2 decimals.
void RecalcConsignmentLineAmounts(TConsignLine& line, Currency taxRate);
// The rate of a tax code (0 when none).
Currency TaxRateOf(int32_t taxrecno);

// The checks of the line form's fields; each gives "" when the field passes.
std::string ConsignQtyMessage(const std::string& text);
// Checks the stock code and, when given, the consignment number together; fills `line` from the
// consignment line found. lines: the entry form's working copy; index: the line being changed
// (npos when adding).
std::string ConsignCodeMessage(TConsignKind kind, int32_t party, const std::string& code, const std::string& csnno,
                               const std::vector<TConsignLine>& lines, size_t index, TConsignLine& line);
std::string ConsignNumberMessage(TConsignKind kind, int32_t party, const std::string& code,
                                 const std::string& csnno, const std::vector<TConsignLine>& lines, size_t index,
                                 TConsignLine& line);

// Appends a line for every open consignment line of the party (not locked, balance above 0)
// whose item and description are not on a line yet; the count added.
int GetAllConsignmentLines(TConsignKind kind, int32_t party, int32_t salerecno, std::vector<TConsignLine>& lines);
// "<n> stock item(s) added successfully" or, for none, "Open consignment quantities were not found
// for this debtor".
std::string GetAllMessage(TConsignKind kind, int count);

// Validates the documents of the kind dated on or after fromDate (cancelled ones skipped): the
// first error of each document and line is written to its valerror. The count of documents in
// error.
int ValidateConsignmentDocuments(TConsignKind kind, TDateTime fromDate);
// "Validation completed WITH n error(s)" or "Validation completed without errors".
std::string ValidationMessage(int count);

}  // namespace tb::stock
