// The GL transaction line dialog's rules that need no window: the GST transaction types of a line
// (one button, one boolean column each), the checks of amounts and tax code, the GST type rules
// that Save applies, and the running net of the entry methods with its contra amounts. Pure
// functions, tested as tables (gltrand2rules_test.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tb::ledger {

// The GST transaction type of a line. Normal sets no column; every other type sets its own.
enum class TGstLineType : uint8_t {
  Normal, Bdrlf, Bdrcv, Payos2cr, Otinadj, Oscrinvmt6, Otoutadj, Dep4supply, Impgoods, Cga, Ntadj, Mt6
};

struct TGstTypeRow {
  TGstLineType Type;
  std::string_view Button;   // the radio button's component name
  std::string_view Caption;
  std::string_view Column;   // "" for Normal
  bool Offered;              // the user can pick it (the last five are kept, never offered)
};
// Every type in the order of the group, Normal first.
const std::array<TGstTypeRow, 12>& GstTypeRows();
const TGstTypeRow& GstTypeRow(TGstLineType type);

inline constexpr const char* SValueNegative = "Value cannot be negative";
inline constexpr const char* SBlankGlCode = "Blank GL code not allowed";
inline constexpr const char* SGlCodeNotValid = "GL code is not valid";
inline constexpr const char* SLineLimitReached =
    "The maximum number of 200 body lines has been reached. This addition module will now close.";
inline constexpr const char* SLineDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

// An adjustment tax code is exactly "AJP" or "AJS".
bool IsAdjustmentTaxCode(std::string_view code);

// What the tax-code check knows of the typed code.
struct TTaxCodeFacts {
  std::string Code;            // as typed (trimmed)
  bool Found = false;          // the code exists
  bool AccountFound = false;   // its glrecno is an account of the chart
  double Rate = 0;
};
// The tax-code check: "" when right.
std::string TaxCodeMessage(double gst, const TTaxCodeFacts& tax);
// An amount field: "" or SValueNegative.
std::string AmountMessage(double value);

// The GST type rules Save applies to a line with a tax code (1 to 7 in order); "" when none is
// broken. A line without a tax code is not checked.
std::string GstTypeRuleMessage(std::string_view taxCode, TGstLineType type, double debit, double credit, double gst);

// The running net of a line: its debit, plus its GST when the debit is above 0, minus its credit,
// minus its GST when the credit is above 0.
double LineNet(double debit, double credit, double gst);
// The contra amounts of a running net: a negative net is balanced by a debit, a positive by a
// credit.
struct TContra {
  double Debit = 0;
  double Credit = 0;
  bool operator==(const TContra&) const = default;
};
TContra ContraOf(double net);

// The dialog's caption: "Adding GL Transaction Details (Count: 3)".
std::string LineCaption(std::string_view modeWord, bool expensePayment, bool assetTransaction, bool addingGl,
                        int count);

}  // namespace tb::ledger
