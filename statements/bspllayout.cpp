/*
 * Turns a computed TStatementSource into the rows of a profit and loss account or a balance sheet.
 * Each layout picks its columns, walks its categories in a fixed order, writes account rows
 * through TWriter and keeps a total per section, from which later subtotals are added up. Section
 * totals stay debit minus credit, and the sign is turned as an amount is written into a row, so
 * that income and liabilities print as positive figures. AmountText makes the text of an amount,
 * and AmountOfText reads such text back.
 */
#include "statements/bspllayout.h"

#include <cstdint>
#include <cstdio>

#include "app/helpers/datearith.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb::statements {

namespace {

const char* const kMonthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                   "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

using TTotals = std::array<Currency, kAmountColumns>;

// Sign is -1 for a section whose accounts normally hold credits; it affects the printed text, not
// the totals.
struct TSection {
  const char* Category;
  int Sign;
};

// Appends rows to the caller's layout, which it holds by reference and which must outlive it. The
// two line strings need the parenthesised constructor: count first, then character.
class TWriter {
 public:
  TWriter(TStatementLayout& layout, bool twelve, bool toFile)
      : layout_(layout), twelve_(twelve), single_(toFile ? 13 : 24, '-'), double_(13, '=') {}

  // Finish with the returned row before calling Add or Underline again, since growing Rows can
  // move its elements.
  TStatementRow& Add(const std::string& caption, bool required) {
    TStatementRow row;
    row.Col1 = caption;
    row.Required = required;
    layout_.Rows.push_back(std::move(row));
    return layout_.Rows.back();
  }
  void Amount(TStatementRow& row, int index, Currency value) { row.Amounts[index] = AmountText(value, twelve_); }
  void Underline(const std::vector<int>& columns, bool isDouble = false) {
    TStatementRow& row = Add("", true);
    for (int c : columns) row.Amounts[c] = isDouble ? double_ : single_;
  }

 private:
  TStatementLayout& layout_;
  bool twelve_;
  std::string single_, double_;
};

// Both ends are included and must lie within 0 to 24.
Currency SumOf(const TBuckets& b, int from, int to) {
  Currency s;
  for (int k = from; k <= to; ++k) s += b[k];
  return s;
}

// The empty check is needed because find succeeds at position 0 for an empty string. "RE" is not
// matched, so callers that want it test for it separately.
bool IsBsType(const std::string& gltype) {
  return !gltype.empty() && std::string("BS_DL_CL").find(gltype) != std::string::npos;
}

std::string ShortDate(TDateTime d) {
  const TYmd y = SplitDate(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", y.Day, y.Month, y.Year);
  return buf;
}

bool IsProfitCategory(const std::string& c) { return c == "IN" || c == "CG" || c == "SM" || c == "OI"; }

}  // namespace

// Negative amounts print in brackets: with a decimal point, -12.5 in a two-column statement
// becomes "-12.50", then "(12.50)", then is padded on the left to 13 characters. Text longer than
// the width is kept whole, so a large amount can push its column out of line but loses no digits.
std::string AmountText(Currency value, bool twelveMonths) {
  const int width = twelveMonths ? 11 : 13;
  std::string text = FloatToStrF(value.ToExtended(), TFloatFormat::ffNumber, width,
                                 twelveMonths ? 0 : 2, DefaultFormatSettings());
  if (text.find('-') != std::string::npos) {
    std::string bare;
    for (char c : text)
      if (c != '-') bare += c;
    text = "(" + bare + ")";
  }
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// Accepts a bracket or a minus as the negative sign and skips commas and blanks. A second point or
// a foreign character makes the whole text zero, as does text without digits, so underline rows
// read as zero too. Decimals after the fourth are dropped, not rounded.
Currency AmountOfText(const std::string& text) {
  bool negative = false, point = false, any = false;
  int64_t units = 0, frac = 0;
  int fracDigits = 0;
  for (char c : text) {
    if (c == '(' || c == '-') negative = true;
    else if (c == ')' || c == ',' || c == ' ') continue;
    else if (c == '.') {
      if (point) return Currency{};
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (!point) {
        if (units > INT64_MAX / 100000) return Currency{};
        units = units * 10 + (c - '0');
      } else if (fracDigits < 4) {
        frac = frac * 10 + (c - '0');
        ++fracDigits;
      }
    } else {
      return Currency{};
    }
  }
  if (!any) return Currency{};
  // Brings the fraction to four places to match Currency::Scale: "(1,234.50)" has units 1234 and
  // fraction 50, which becomes 5000, so raw is 12345000 before the sign.
  while (fracDigits < 4) {
    frac *= 10;
    ++fracDigits;
  }
  const int64_t raw = units * Currency::Scale + frac;
  return Currency::FromRaw(negative ? -raw : raw);
}

std::string LongDate(TDateTime d) {
  const TYmd y = SplitDate(d);
  return std::to_string(y.Day) + " " + kMonthNames[y.Month - 1] + " " + std::to_string(y.Year);
}

// Builds the rows in the order income, cost of goods sold, selling and administrative expenses,
// other income. A section without accounts or amounts is left out and its totals stay zero, so the
// sums below can include it regardless.
TStatementLayout LayoutProfitLoss(const TStatementSource& source, const TLayoutOptions& options) {
  const TStatementKind kind = source.Options.Kind;
  const bool twelve = kind == TStatementKind::ProfitLoss12;
  const bool compare = kind == TStatementKind::ProfitLossCompare;
  const bool twoCol = kind == TStatementKind::ProfitLoss;
  const TStatementWindows& w = source.Windows;
  TStatementLayout layout;
  layout.Title = options.Title;
  if (twoCol)
    layout.Subtitle = std::string("FOR THE ") +
                      (options.CurrYearOnly ? std::to_string(w.N) + " MONTHS" : std::string("MONTH")) +
                      " ENDED " + LongDate(w.E);
  else if (compare)
    layout.Subtitle = "FOR " + std::to_string(source.Options.CompareMonths) + " MONTHS COMPARED FROM " +
                      ShortDate(w.F) + " TO " + ShortDate(w.E);
  else
    layout.Subtitle = "FOR 12 MONTHS FROM " + LongDate(w.F) + " TO " + LongDate(w.E);

  TWriter out(layout, twelve, options.ToFile);
  std::vector<int> columns;
  if (twelve)
    for (int c = 0; c < kAmountColumns; ++c) columns.push_back(c);
  else
    columns = {Col(4), Col(5)};
  const bool earlier = twoCol || compare;
  // Needed before the loop: the net row after the SM section must already know whether other
  // income follows or whether it closes the statement.
  const bool otherIncome = source.FirstOf("OI") >= 0 && CategoryHasAmounts(source, "OI", 12, earlier);

  TTotals income{}, cogs{}, selling{}, other{};
  // In the comparison layout every column first gets a zero text, then the real columns overwrite
  // theirs; the order matters.
  auto writeTotals = [&](TStatementRow& row, const TTotals& values, int sign) {
    if (compare)
      for (int c = 0; c < kAmountColumns; ++c) out.Amount(row, c, Currency{});
    for (int c : columns) out.Amount(row, c, sign < 0 ? -values[c] : values[c]);
  };
  auto sumOf = [&](std::initializer_list<const TTotals*> parts) {
    TTotals t{};
    for (const TTotals* p : parts)
      for (int c = 0; c < kAmountColumns; ++c) t[c] += (*p)[c];
    return t;
  };
  // The running sum is negated for print: monthly nets of -100 and 40 show as 100 and 60. The
  // total column stays empty, since a total of running balances has no meaning.
  auto accumulated = [&](const TTotals& net) {
    TStatementRow& row = out.Add("ACCUMULATED PROFIT/(LOSS)", true);
    Currency running;
    for (int c = 0; c < kColTotal; ++c) {
      running += net[c];
      out.Amount(row, c, -running);
    }
    std::vector<int> months;
    for (int c = 0; c < kColTotal; ++c) months.push_back(c);
    out.Underline(months, true);
  };
  // The net profit (or loss) of the sections so far: the statement's last when `closing` (with
  // the running total of the 12-month layout and a double underline), else followed by an
  // empty row and the other income.
  bool netPrinted = false;
  auto netRow = [&](const std::string& caption, const TTotals& net, bool closing) {
    out.Underline(columns);
    writeTotals(out.Add(caption, true), net, -1);
    netPrinted = true;
    if (!closing) {
      out.Add("", true);
      return;
    }
    if (twelve) accumulated(net);
    out.Underline(columns, true);
  };
  const std::string netCaption =
      twoCol ? (options.CurrYearOnly ? "NET PROFIT/(LOSS) FOR THE PERIOD" : "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD")
             : "NET PROFIT/(LOSS)";

  // The order carries meaning: gross profit is written after CG from the first two totals, and the
  // net row after SM from the first three.
  const struct {
    const char* Category;
    std::string Heading;
    int Sign;
    TTotals* Totals;
  } sections[] = {
      {"IN", "INCOME", -1, &income},
      {"CG", "COST OF GOODS SOLD", 1, &cogs},
      {"SM", std::string("LESS: SELLING & ") + (twelve ? "ADMIN." : "ADMINISTRATIVE") + " EXPENSES", 1, &selling},
      {"OI", "OTHER INCOME/EXPENSES", -1, &other},
  };
  bool anySection = false;
  for (const auto& s : sections) {
    if (source.FirstOf(s.Category) < 0 || !CategoryHasAmounts(source, s.Category, 12, earlier)) continue;
    anySection = true;
    out.Add(s.Heading, true);
    TTotals& totals = *s.Totals;
    for (const auto& a : source.Accounts) {
      if (a.Fincategory != s.Category) continue;
      TStatementRow& row = out.Add("   " + a.Glname, false);
      TTotals values{};
      if (twelve) {
        // Bucket 0 is left out; months 1 to 12 move down to columns 0 to 11.
        for (int m = 1; m <= 12; ++m) values[m - 1] = a.Curr[m];
        values[kColTotal] = SumOf(a.Curr, 1, 12);
      } else {
        values[Col(4)] = a.Col1;
        values[Col(5)] = a.Col2;
      }
      for (int c : columns) {
        out.Amount(row, c, s.Sign < 0 ? -values[c] : values[c]);
        // The total takes the unturned value, so income of -1000 and cost of 600 simply add to
        // -400, printed as a gross profit of 400.
        totals[c] += values[c];
      }
    }
    out.Underline(columns);
    writeTotals(out.Add("", true), totals, s.Sign);
    const std::string category = s.Category;
    if (category == "CG") {
      out.Underline(columns);
      writeTotals(out.Add("GROSS PROFIT/(LOSS)", true), sumOf({&income, &cogs}), -1);
      out.Add("", true);
    } else if (category == "SM") {
      // With other income to come this is only an interim result under its own caption; otherwise
      // it closes the statement.
      netRow(otherIncome ? "NET TRADING PROFIT/(LOSS)" : netCaption, sumOf({&income, &cogs, &selling}),
             !otherIncome);
    } else if (category == "OI" && otherIncome) {
      netRow(twoCol ? "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD" : "NET PROFIT/(LOSS)",
             sumOf({&income, &cogs, &selling, &other}), true);
    }
  }
  // Without selling and administrative expenses and other income the statement still closes
  // with its net profit (or loss), as the balance sheet shows it.
  if (anySection && !netPrinted) netRow(netCaption, sumOf({&income, &cogs, &selling, &other}), true);
  return layout;
}

// Prints net assets first, from FA to IA, then the funds that represent them. The two-column form
// shows each asset net of its depreciation in one row, while the 12-month form gives the
// depreciation account a row of its own.
TStatementLayout LayoutBalanceSheet(const TStatementSource& source, const TLayoutOptions& options) {
  const bool twelve = source.Options.Kind == TStatementKind::BalanceSheet12;
  const TStatementWindows& w = source.Windows;
  TStatementLayout layout;
  layout.Title = "BALANCE SHEET";
  layout.Subtitle = twelve ? "FOR 12 MONTHS FROM " + LongDate(w.F) + " TO " + LongDate(w.E)
                           : "AS AT " + LongDate(w.E);
  TWriter out(layout, twelve, options.ToFile);
  std::vector<int> columns;
  if (twelve)
    for (int c = 0; c < kAmountColumns; ++c) columns.push_back(c);
  else
    columns = {Col(4), Col(5)};
  const bool earlier = !twelve;
  // Looked up ahead of the loop because the rows after CL and LL depend on whether a later section
  // will carry on the subtotals and draw the closing double line.
  const bool intangibles = CategoryHasAmounts(source, "IA", 12, earlier);
  const bool longTerm = CategoryHasAmounts(source, "LL", 12, earlier);
  int longTermPrinted = 0;

  // Profit from before the current window is missing from the net profit line, which takes current
  // buckets for Col(4). It is collected here and added to the RE account instead.
  Currency profitToComparative;
  for (const auto& a : source.Accounts)
    if (a.Gltype == "PL") profitToComparative += SumOf(a.Last, 0, 12);

  const TSection sections[] = {{"FA", 1}, {"CA", 1}, {"CL", -1}, {"LL", -1}, {"IA", 1}, {"SF", -1}};
  const char* headings[] = {"FIXED ASSETS",          "CURRENT ASSETS",    "LESS: CURRENT LIABILITIES",
                            "LONG TERM LIABILITIES", "INTANGIBLE ASSETS", "REPRESENTED BY:-"};
  TTotals fa{}, ca{}, cl{}, ll{}, ia{};
  const std::string profitCaption =
      options.CapsOnPlText ? (twelve ? "NET PROFIT / (LOSS)" : "NET PROFIT / (LOSS) FOR THE PERIOD")
                           : (twelve ? "Net Profit / (Loss)" : "Net Profit / (Loss) For The Period");

  // Plain addition gives the net figure because liabilities are held negative: current assets of
  // 500 and liabilities of -200 give 300.
  auto sumRow = [&](const std::string& caption, std::initializer_list<const TTotals*> parts) {
    TStatementRow& row = out.Add(caption, true);
    for (int c : columns) {
      Currency v;
      for (const TTotals* p : parts) v += (*p)[c];
      out.Amount(row, c, v);
    }
  };
  // 13 values of an account in the 12-month layout.
  auto twelveValues = [&](const TStatementAccount& a) {
    TTotals v{};
    // For the RE account the opening is its Col2 plus the profit of the comparative window, for
    // example -70 and -9 giving -79. Other accounts open with their Last buckets.
    Currency opening = a.Gltype == "RE" ? a.Col2 + source.ComparativeProfit : SumOf(a.Last, 0, 24);
    v[0] = opening + a.Curr[0];
    // With an opening of 100 and movements of 10 and -5, cumulated columns read 100, 110, 105;
    // otherwise they read 100, 10, -5.
    for (int k = 1; k <= 12; ++k) v[k] = (options.CumulateAmounts ? v[k - 1] : Currency{}) + a.Curr[k];
    return v;
  };

  // The bound must match both `sections` and `headings`, which are paired by index. CL and later
  // sections add up totals stored by earlier passes, so the order cannot be changed freely.
  for (int i = 0; i < 6; ++i) {
    const std::string category = sections[i].Category;
    const int sign = sections[i].Sign;
    if (source.FirstOf(category) < 0 || !CategoryHasAmounts(source, category, 12, earlier)) continue;
    TTotals totals{};
    Currency costTotal, depreciationTotal;
    out.Add(headings[i], true);
    auto accountRow = [&](const TStatementAccount& a, const TTotals& values) {
      TStatementRow& row = out.Add("   " + a.Glname, false);
      for (int c : columns) {
        out.Amount(row, c, sign < 0 ? -values[c] : values[c]);
        totals[c] += values[c];
      }
      return &row;
    };
    for (const auto& a : source.Accounts) {
      if (a.Fincategory != category) continue;
      if (category == "LL") ++longTermPrinted;
      const int dep = a.Fadepnrecno > 0 ? source.IndexOf(a.Fadepnrecno) : -1;
      if (twelve) {
        accountRow(a, twelveValues(a));
        // accountRow adds both rows to the section total, so a cost of 1000 and depreciation of
        // -300 leave 700.
        if (category == "FA" && dep >= 0) accountRow(source.Accounts[dep], twelveValues(source.Accounts[dep]));
        continue;
      }
      const bool balanceType = IsBsType(a.Gltype) || a.Gltype == "RE";
      // Balance accounts carry their earlier amounts forward; for other types the current column
      // holds the movements of the current window alone.
      Currency current = SumOf(a.Curr, 0, 12) + (balanceType ? SumOf(a.Last, 0, 12) : Currency{});
      Currency comparative = a.Gltype == "RE" ? a.Col2 : SumOf(a.Last, 0, 12);
      if (a.Gltype == "RE") current += profitToComparative;
      TTotals values{};
      Currency cost, depreciation;
      if (category == "FA") {
        // Cost must be taken before depreciation is netted into `current` below. With cost 1000,
        // all of it from the earlier window, and depreciation of -200 earlier and -100 now, the
        // row shows cost 1000, depreciation 300, current 700 and comparative 800.
        cost = current;
        costTotal += cost;
        Currency depCurrent, depEarlier;
        if (a.Fadepnrecno > 0) {
          layout.DepreciationColumns = true;
          if (dep >= 0) {
            depCurrent = SumOf(source.Accounts[dep].Curr, 0, 12);
            depEarlier = SumOf(source.Accounts[dep].Last, 0, 12);
          }
        }
        depreciationTotal += depCurrent + depEarlier;
        depreciation = -(depCurrent + depEarlier);
        current += depCurrent;
        // Earlier depreciation is deducted only where the earlier cost was included above;
        // otherwise the net figure would set old depreciation against new cost alone.
        if (IsBsType(a.Gltype)) current += depEarlier;
        comparative += depEarlier;
      }
      values[Col(4)] = current;
      values[Col(5)] = comparative;
      TStatementRow* row = accountRow(a, values);
      // These two columns bypass accountRow's totals and have their own, costTotal and
      // depreciationTotal.
      if (category == "FA") {
        out.Amount(*row, Col(2), cost);
        out.Amount(*row, Col(3), depreciation);
      }
    }
    if (category == "SF") {
      // The profit is picked by category, not by account type, and joins the totals of this
      // section because it belongs to the funds even though it has no account here.
      TTotals profit{};
      for (const auto& a : source.Accounts) {
        if (!IsProfitCategory(a.Fincategory)) continue;
        if (twelve) {
          profit[0] += a.Curr[0];
          Currency running = a.Curr[0];
          for (int k = 1; k <= 12; ++k) {
            // Cumulated months of -10 and -20 give -10 and -30, otherwise -10 and -20; the row
            // prints them with the sign turned.
            running = (options.CumulateAmounts ? running : Currency{}) + a.Curr[k];
            profit[k] += running;
          }
        } else {
          profit[Col(4)] += SumOf(a.Curr, 0, 12);
          profit[Col(5)] += a.Col2;
        }
      }
      Currency sum;
      bool any = false;
      for (int c : columns) {
        sum += profit[c];
        any = any || profit[c] != Currency{};
      }
      if (twelve ? sum != Currency{} : any) {
        TStatementRow& row = out.Add("   " + profitCaption, true);
        for (int c : columns) {
          out.Amount(row, c, -profit[c]);
          totals[c] += profit[c];
        }
      }
    }
    std::vector<int> lineColumns = columns;
    if (category == "FA" && !twelve) lineColumns = {Col(2), Col(3), Col(4), Col(5)};
    out.Underline(lineColumns);
    TStatementRow& total = out.Add("", false);
    for (int c : columns) out.Amount(total, c, sign < 0 ? -totals[c] : totals[c]);
    if (category == "FA" && !twelve) {
      out.Amount(total, Col(2), costTotal);
      out.Amount(total, Col(3), -depreciationTotal);
    }
    if (category == "FA") fa = totals;
    else if (category == "CA") {
      ca = totals;
      out.Underline(columns);
    } else if (category == "CL") {
      cl = totals;
      out.Underline(columns);
      sumRow(twelve ? "NET CURR. ASSETS/(LIABILITIES)" : "NET CURRENT ASSETS / (LIABILITIES)", {&ca, &cl});
      out.Underline(columns);
      sumRow("", {&fa, &ca, &cl});
      // Without intangibles or long-term liabilities the net assets end here, so this subtotal
      // gets the double line.
      if (!intangibles && !longTerm) out.Underline(columns, true);
    } else if (category == "LL") {
      ll = totals;
      // A single long-term account followed by intangibles gets no subtotal of its own; the one
      // after IA already includes it.
      if (longTermPrinted > 1 || !intangibles) {
        out.Underline(columns);
        sumRow("", {&fa, &ca, &cl, &ll});
        if (!intangibles) out.Underline(columns, true);
      }
    } else if (category == "IA") {
      ia = totals;
      out.Underline(columns);
      sumRow("", {&fa, &ca, &cl, &ll, &ia});
      out.Underline(columns, true);
    } else if (category == "SF") {
      out.Underline(columns, true);
    }
  }
  return layout;
}

}  // namespace tb::statements
