// Tax codes and tax analysis codes without a window: the checks of the tax-code form in both of
// its modes, the lists it offers and what a GST type means for the claimable box.
//
// A check takes values and returns its message, "" when the value is right; uniqueness is judged
// on the records a look-up found (UniqueAmong, glcoderules.h).
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/savetx.h"
#include "app/helpers/fieldmessages.h"
#include "ledger/glcoderules.h"
#include "platform/rtl/currency.h"

namespace tb::ledger {

inline constexpr const char* STaxCodeBlank = "Code cannot be blank";
inline constexpr const char* STaxDescBlank = "Description cannot be blank";
inline constexpr const char* SRateNegative = "Rate cannot be negative";
inline constexpr const char* STaxGlCodeInvalid = "Code is not valid";
inline constexpr const char* SGst03MapInvalid =
    "Field can only contain numbers followed by letters or contain numbers only";
inline constexpr const char* STaxNotSaved = SRecordNotSaved;

// The eight GST types ("PS", "Purchase - Standard Rated" ...), purchases first.
std::span<const TCodeText> GstTypes();
// The analysis types: "I" Input Tax, "O" Output Tax, "A" Add. Info.
std::span<const TCodeText> AnalysisTypes();
// The report types of an analysis code: "OT" Others, "CD" Cr./Dr. Note, "BD" Bad Debts.
std::span<const TCodeText> AnalysisReportTypes();

std::string TaxCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                           int32_t editedRecord);
std::string TaxDescMessage(std::string_view desc);
std::string RateMessage(Currency rate);
// The account of the tax: blank, or a code that names no account, is refused.
std::string TaxGlCodeMessage(std::string_view glcode, bool found);
// Group and sort order of an analysis code.
std::string AnalysisFieldMessage(std::string_view text);
// A GST-03 box: empty, or digits followed by letters (5, 5a, 12b).
std::string Gst03MapMessage(std::string_view text);

// An empty type becomes "P" (tax codes) or "I" (analysis codes).
std::string TaxTypeOrDefault(std::string_view type, bool analysis);
// Tax codes: only a purchase type may be claimable; analysis codes: only input tax.
bool ClaimableAllowed(std::string_view type, bool analysis);
// What is saved: a supply type is never claimable, whatever the box showed.
bool ClaimableSaved(std::string_view type, bool analysis, bool boxChecked);

}  // namespace tb::ledger
