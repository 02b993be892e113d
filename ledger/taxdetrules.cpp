/*
 * Supplies the choice lists and field checks of the tax-code form as functions that keep no state.
 * A check hands back a fixed message, or an empty string when the value passes. For tax codes the
 * claimable rules read only the first letter of the type, which makes the P and S prefixes of the
 * GST table part of the logic.
 */
#include "ledger/taxdetrules.h"

#include <array>

namespace tb::ledger {

namespace {

constexpr std::array<TCodeText, 8> kGstTypes = {{
    {"PU", "Purchase - Unknown Type"},
    {"PS", "Purchase - Standard Rated"},
    {"PZ", "Purchase - Zero Rated"},
    {"PE", "Purchase - Exempt"},
    {"SS", "Supply - Standard Rated"},
    {"SZ", "Supply - Zero Rated"},
    {"SE", "Supply - Exempt"},
    {"SU", "Supply - Unknown Type"},
}};

constexpr std::array<TCodeText, 3> kAnalysisTypes = {{
    {"I", "Input Tax"},
    {"O", "Output Tax"},
    {"A", "Add. Info."},
}};

constexpr std::array<TCodeText, 3> kReportTypes = {{
    {"OT", "Others"},
    {"CD", "Cr./Dr. Note"},
    {"BD", "Bad Debts"},
}};

// Spaces and the control characters below them count as blank, and so does empty text. The
// unsigned cast keeps bytes above 127 from turning negative and passing for blank.
bool Blank(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::span<const TCodeText> GstTypes() { return kGstTypes; }
std::span<const TCodeText> AnalysisTypes() { return kAnalysisTypes; }
std::span<const TCodeText> AnalysisReportTypes() { return kReportTypes; }

std::string TaxCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                           int32_t editedRecord) {
  if (Blank(code)) return STaxCodeBlank;
  return UniqueAmong(adding, found, editedRecord) ? "" : SDuplicateCode;
}

std::string TaxDescMessage(std::string_view desc) { return Blank(desc) ? STaxDescBlank : ""; }

std::string RateMessage(Currency rate) { return rate < Currency() ? SRateNegative : ""; }

std::string TaxGlCodeMessage(std::string_view glcode, bool found) {
  if (Blank(glcode)) return STaxCodeBlank;
  return found ? "" : STaxGlCodeInvalid;
}

std::string AnalysisFieldMessage(std::string_view text) { return Blank(text) ? SFieldBlank : ""; }

std::string Gst03MapMessage(std::string_view text) {
  if (text.empty()) return "";
  // Refuses text such as "a", which the loop below would let through because it never demands a
  // digit.
  if (!IsDigit(text.front())) return SGst03MapInvalid;
  bool letterSeen = false;
  for (char c : text) {
    // Once a letter has been seen a digit fails too: "5a1" is refused at the 1.
    if (IsLetter(c)) {
      letterSeen = true;
    } else if (!IsDigit(c) || letterSeen) {
      return SGst03MapInvalid;
    }
  }
  return "";
}

std::string TaxTypeOrDefault(std::string_view type, bool analysis) {
  // Only empty text gets the default; a single space is returned unchanged.
  if (!type.empty()) return std::string(type);
  return analysis ? "I" : "P";
}

bool ClaimableAllowed(std::string_view type, bool analysis) {
  if (analysis) return type == "I";
  return !type.empty() && type.front() == 'P';
}

bool ClaimableSaved(std::string_view type, bool analysis, bool boxChecked) {
  if (!analysis && !type.empty() && type.front() == 'S') return false;
  return boxChecked;
}

}  // namespace tb::ledger
