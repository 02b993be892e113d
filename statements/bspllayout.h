// The fixed layouts of the profit and loss account and the balance sheet: the statement rows,
// top to bottom as the report template prints them, with every amount already formatted as text,
// written from a computed statement source (bsplcalc.h).
//
// A row holds a caption (`col1`), the amount texts of `col2` to `col13` and `coltotal`, and the
// `required` flag: headings, underlines, subtotals and spacing rows are required (zero
// suppression keeps them); account rows are not.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "statements/bsplcalc.h"

namespace tb::statements {

inline constexpr int kAmountColumns = 13;  // col2..col13, coltotal
inline constexpr int kColTotal = 12;
// The index of column `colN` (2..13) among the amount columns.
constexpr int Col(int n) { return n - 2; }

struct TStatementRow {
  std::string Col1;
  std::array<std::string, kAmountColumns> Amounts{};
  bool Required = false;
};

struct TLayoutOptions {
  std::string Title = "PROFIT AND LOSS ACCOUNT";  // the profit and loss account's title
  bool CurrYearOnly = false;
  bool CumulateAmounts = false;
  bool CapsOnPlText = false;
  bool ToFile = false;  // the single underline is shorter in files
};

struct TStatementLayout {
  std::string Title, Subtitle;
  std::vector<TStatementRow> Rows;
  bool DepreciationColumns = false;  // a fixed asset with a depreciation link printed
};

// The amount text: thousands separators, 2 decimals (0 in the 12-month layouts), a negative
// value in brackets, padded on the left to 13 (11) characters.
std::string AmountText(Currency value, bool twelveMonths);
// The reverse for the totals of zero suppression: "(" reads as "-", ")" and separators are
// dropped; blank or unreadable text is 0.
Currency AmountOfText(const std::string& text);

// "31 MARCH 2024": the day without leading zero, the month's name in capitals and the year.
std::string LongDate(TDateTime d);

TStatementLayout LayoutProfitLoss(const TStatementSource& source, const TLayoutOptions& options);
TStatementLayout LayoutBalanceSheet(const TStatementSource& source, const TLayoutOptions& options);

}  // namespace tb::statements
