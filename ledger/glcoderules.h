// The chart of accounts without a window: the checks of the account form, the lists it offers,
// the messages of the chart browse, and the sample chart a company may start from.
//
// A check takes values (what the user typed, what a look-up found) and returns its message, ""
// when the value is right. Uniqueness checks are judged on the records a look-up found: adding,
// any record is a conflict; changing, only a record other than the account being edited.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/savetx.h"

namespace tb::ledger {

// --- Messages
inline constexpr const char* SGlCodeBlank = "Code cannot be blank";
inline constexpr const char* SGlNameBlank = "Name cannot be blank";
inline constexpr const char* SDuplicateCode = "Duplicate code found";
inline constexpr const char* SGlNotSaved = SDataNotSaved;
inline constexpr const char* SGlInUse = "This general ledger code cannot be deleted currently because it is being used";
inline constexpr const char* SGlPreviousYear =
    "This general ledger code cannot be deleted because it has previous year's amounts";
inline constexpr const char* SGlCodeDeleteQuestion = "Are you sure you want to delete this general ledger code?";
inline constexpr const char* SGlDeleteFailed = "Unable to delete the code at this time. Please try again later.";
inline constexpr const char* SBankInUse = "This bank account cannot be deleted currently because it is being used";
inline constexpr const char* SBankDeleteQuestion = "Are you sure you want to delete this bank code for cheque writing?";
inline constexpr const char* SSampleReplaceQuestion =
    "Are you sure you want to replace existing general ledger codes with sample codes?";
inline constexpr const char* SSampleCreateQuestion = "Are you sure you want to create sample general ledger codes?";

// --- Uniqueness on the records a look-up found (the rule every code form shares)
bool UniqueAmong(bool adding, const std::vector<int32_t>& found, int32_t editedRecord);

// --- Account form checks
std::string GlCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                          int32_t editedRecord);
std::string GlNameMessage(std::string_view name);
// RE, DL and CL are held by one account each.
bool GlTypeHeldOnce(std::string_view type);
// "Duplicate RE type found" when another account holds a once-only type; "" otherwise.
std::string GlTypeMessage(std::string_view type, bool adding, const std::vector<int32_t>& found,
                          int32_t editedRecord);
// The type of a list entry: its first two characters; "BS" for an empty entry.
std::string GlTypeOfEntry(std::string_view entry);
// The category of a list entry: its first two characters when one of the eleven, else "IN".
std::string FinCategoryOfEntry(std::string_view entry);
// Only a fixed-asset account carries an accumulated-depreciation link.
bool CarriesDepreciationLink(std::string_view category);
// The statement order typed: empty (or not a number) is 1, kept within 1 to 999.
int32_t FinOrderOfText(std::string_view text);

// --- The lists of the account form, each entry "code - text"
struct TCodeText {
  const char* Code;
  const char* Text;
};
std::span<const TCodeText> GlTypes();        // 5 entries, "BS - Balance Sheet" ...
std::span<const TCodeText> FinCategories();  // 11 entries, "IN  - Income" ...
// The list entry of a code ("" when none).
std::string GlTypeEntry(std::string_view code);
std::string FinCategoryEntry(std::string_view code);

// --- Sample chart
struct TSampleAccount {
  const char* Glcode;
  const char* Glname;
  const char* Gltype;
  const char* Fincategory;
  int32_t Finorder;
};
// The 116 accounts, names as they end (apostrophes included).
std::span<const TSampleAccount> SampleChart();
// The preferences' default accounts the sample sets: an account code and the columns of
// `prefer` that receive its record (one statement per code).
struct TSampleDefault {
  const char* Glcode;
  std::vector<const char*> PreferColumns;
};
const std::vector<TSampleDefault>& SampleDefaults();
// The fixed-asset accounts and their accumulated-depreciation accounts (14 pairs).
struct TDepreciationLink {
  const char* AssetCode;
  const char* DepreciationCode;
};
std::span<const TDepreciationLink> SampleDepreciationLinks();

}  // namespace tb::ledger
