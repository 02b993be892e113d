/*
 * Turns the text of a statement format into rows of descriptions, amounts and printed texts, and
 * stores them in finstmt. GenerateStatement refuses a date outside the 24 fiscal months, then
 * TGenerator reads the format line by line: definitions set headings, column codes and the
 * reference amount, and content lines after them become rows. Amounts come through TAmountSource,
 * which TCompanyAmounts answers from the ledger, the chart and the stock balances. Definitions
 * must come before the contents that use them, because a row's amounts are worked out as its line
 * is read. Percentages, column shift and zero rows wait until all rows exist.
 */
#include "statements/finstmtgen.h"

#include <algorithm>
#include <cmath>

#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/rounding.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"
#include "statements/bsplcalc.h"
#include "statements/formedrules.h"

namespace tb::statements {

namespace {

TDateTime FirstFiscal(const TStatementDates& dates) { return EncodeDate(dates.CurrentYear, dates.FiscalMonth1, 1); }
// First and last day of fiscal period k (1..24).
TDateTime PeriodStart(const TStatementDates& dates, int k) { return IncMonth(FirstFiscal(dates), k - 1); }
// The day before the next period starts, which gives the right month end whatever the month's
// length.
TDateTime PeriodEnd(const TStatementDates& dates, int k) { return IncMonth(FirstFiscal(dates), k) - 1; }

// Both ends are included: "glb" from 13 to 15 gives glb13, glb14 and glb15.
std::vector<std::string> ColumnRun(const std::string& prefix, int from, int to) {
  std::vector<std::string> columns;
  for (int k = from; k <= to; ++k) columns.push_back(prefix + std::to_string(k));
  return columns;
}

// The comparison is exact, so a code in lower case is not valid.
bool ValidColumnCode(const std::string& code) {
  static const char* const kCodes[] = {"CCM", "CYM", "CLM", "LCM", "CCB", "CYB", "CPR", "LYM"};
  return std::find(std::begin(kCodes), std::end(kCodes), code) != std::end(kCodes);
}

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// The state of one run over a format.
class TGenerator {
 public:
  TGenerator(TAmountSource& source, const TStatementDates& dates, TPageGroups& pages)
      : source_(source), dates_(dates), pages_(pages) {}

  TStatement Run(const std::string& text) {
    // The first three rows are kept for the column headings, which Finish fills in once the
    // definitions are known.
    statement_.Rows.resize(3);
    bool contents = false;
    for (const auto& raw : FormatLines(text)) {
      if (IsCommentLine(raw)) continue;
      const std::string line = LineWithoutComment(raw);
      // Blank and header lines give rows on either side of the contents line, so they are tested
      // before the split into definitions and contents.
      if (Trim(raw).empty()) {
        Write(WriteKind::Blank, raw, {}, {}, "");
      } else if (IsHeaderLine(raw, true)) {
        Write(WriteKind::Heading, raw, {}, {}, raw.substr(7));
      } else if (!contents && IsContentsLine(raw, true)) {
        // Only the first contents line switches over; from then on no line is read as a
        // definition.
        contents = true;
      } else if (!contents) {
        Definition(line);
      } else if (IsUnderlineLine(line)) {
        Write(WriteKind::Underline, line, {}, {}, "");
      } else if (line.size() == 2 && line[0] == '.') {
        if (SameText(line, ".P") || SameText(line, ".T")) Eject(line);
      } else if (!line.empty() && line[0] == '.') {
        // other commands of the contents are no rows
      } else {
        Content(raw, line);
      }
    }
    Finish();
    // The statement is moved out, so a generator serves for one run.
    return std::move(statement_);
  }

 private:
  enum class WriteKind { Blank, Heading, Underline, Amounts };
  using Amounts = std::array<Currency, 6>;
  using Texts = std::array<std::string, 6>;

  std::string Format(Currency amount) const {
    return FormatFloat(statement_.NumberFormat, amount.ToExtended(), DefaultFormatSettings());
  }

  void Definition(const std::string& line) {
    if (line.size() == 2 && line[0] == '.') {
      const char c = char(std::toupper(static_cast<unsigned char>(line[1])));
      if (c == 'Z') zeroRows_ = true;
      if (c == 'B') statement_.NumberFormat = "#,0.00 ;(#,0.00)";
      if (c == '#') statement_.Flag = true;
      return;
    }
    // The first valid .RH fills Heading1 and later ones Heading2, the last one winning. A line
    // with bad date tokens is passed over without taking a place.
    if (StartsWithText(line, ".RH")) {
      const std::string text = line.substr(3);
      if (!DateTokensValid(text)) return;
      (rhSeen_ ? statement_.Heading2 : statement_.Heading1) =
          ReplaceDateTokens(text, dates_.Date, dates_.Second, dates_.FiscalMonth1, dates_.CurrentYear);
      rhSeen_ = true;
      return;
    }
    if (StartsWithText(line, ".DW")) return;
    // Each column takes up to three heading lines, from the top down: the second .2 line goes to
    // headings_[1][1]. A fourth is dropped, but still sets the last heading column.
    if (line[0] == '.' && line.size() >= 2 && line[1] >= '1' && line[1] <= '6') {
      const int column = line[1] - '0';
      int& used = headingLines_[size_t(column - 1)];
      if (used < 3) headings_[size_t(used++)][size_t(column - 1)] = line.substr(2);
      statement_.LastHeadingColumn = column;
      return;
    }
    if (StartsWithText(line, "@REF")) {
      // Only the first @REF counts. Its CYM amount is the base of the CPR percentages and stays
      // zero when the format has none.
      if (!refDone_) {
        const std::string code = Trim(line.substr(4));
        reference_ = StatementAmount(source_, code, code, "CYM", dates_);
        refDone_ = true;
      }
      return;
    }
    if (line.find("1:") != std::string::npos) {
      const auto found = ColumnCodesOf(line);
      for (size_t i = 0; i < 6; ++i) {
        if (found[i].empty()) continue;
        // The first unknown code ends the reading: codes to its left are kept, those to its right
        // ignored.
        if (!ValidColumnCode(found[i])) break;
        codes_[i] = found[i];
      }
    }
  }

  // The amount of one term in one column (stock terms count in the first pass only).
  Currency TermAmount(const std::string& term, size_t col) {
    // A CPR column holds the reference for the time being; Finish puts the percentage in its place
    // when a column stands to its left.
    if (codes_[col] == "CPR") return reference_;
    if (IsStockTerm(term)) return {};
    // The number needs no check here, as the first pass of Content has already dropped lines with
    // a bad total.
    if (IsTotalTerm(term)) return totals_[size_t(std::stoi(term.substr(2)))][col];
    return StatementAmount(source_, term, term, codes_[col], dates_);
  }

  // At most two digits after the two-character prefix, from 1 to 99, so the number always fits the
  // 100 places of totals_.
  static bool ValidTotal(const std::string& term) {
    if (!IsTotalTerm(term) || !AllDigits(term.substr(2)) || term.size() > 4) return false;
    const int n = std::stoi(term.substr(2));
    return n >= 1 && n <= 99;
  }

  // Works in two passes: the first checks the terms, finds the description and fills lines without
  // operators; the second works out lines with operators. A return before the end drops the line
  // whole, with no row and no change to the totals.
  void Content(const std::string& raw, const std::string& line) {
    const TContentLine c = SplitContentLine(line);
    const std::string caps = UpperCase(Trim(raw));
    Amounts amounts{};
    Texts texts;
    std::string desc;
    // The sign is turned in the printed text only. The amounts keep theirs, so totals and
    // percentages are not affected by it.
    const auto shown = [&](Currency a) { return Format(c.Negate ? -a : a); };
    for (const auto& term : c.Terms) {
      if (IsStockTerm(term)) {
        for (size_t i = 0; i < 6; ++i) {
          if (codes_[i].empty()) continue;
          // Several stock terms on a line without operators add up.
          amounts[i] += StockAmount(source_, term, codes_[i], dates_);
          texts[i] = Format(amounts[i]);
        }
      } else if (IsTotalTerm(term)) {
        if (!ValidTotal(term)) return;
        const auto& total = totals_[size_t(std::stoi(term.substr(2)))];
        for (size_t i = 0; i < 6; ++i) {
          // A total replaces what the line had so far, and is copied for columns without a code
          // too, though these print nothing.
          amounts[i] = total[i];
          if (!codes_[i].empty()) texts[i] = shown(total[i]);
        }
        // A total has no account name, so the line's own text, less the term, describes it.
        desc = StringReplace(caps, UpperCase(term), " ", rfNone);
      } else {
        std::string name;
        // An account missing from the chart drops the line, even if its other terms are good.
        if (!source_.Account(term, name)) return;
        if (c.Desc) desc = name;
        // With operators the amounts wait for the second pass, since an account may be just one
        // end of a range.
        if (c.Operators.empty()) {
          for (size_t i = 0; i < 6; ++i) {
            if (codes_[i].empty()) continue;
            amounts[i] = TermAmount(term, i);
            texts[i] = shown(amounts[i]);
          }
        }
      }
    }
    for (size_t k = 0; k < c.Operators.size(); ++k) {
      const std::string& op = c.Operators[k];
      if (op != "+" && op != "-" && op != "~") return;
      // A range may only open the line: A ~ B + C is accepted, A + B ~ C is not.
      if (op == "~" && k > 0) return;
    }
    if (!c.Operators.empty()) {
      for (size_t i = 0; i < 6; ++i) {
        if (codes_[i].empty()) continue;
        Currency a;
        for (const auto& term : c.Terms) {
          // Stock terms are all added, whatever operator stands before them, because StockAmount
          // applies the minus in the term itself.
          if (IsStockTerm(term)) a += StockAmount(source_, term, codes_[i], dates_);
        }
        // With ~ the first term is the start of a range and must not be counted on its own as
        // well.
        if (c.Operators[0] != "~" && !c.Terms.empty()) a += TermAmount(c.Terms[0], i);
        // Operator k stands between terms k and k+1. For A ~ B + C, k=0 adds the range A to B and
        // k=1 adds C; for A - B, A is already in and k=0 takes B off.
        for (size_t k = 0; k < c.Operators.size() && k + 1 < c.Terms.size(); ++k) {
          const std::string& after = c.Terms[k + 1];
          if (IsStockTerm(after)) continue;
          if (c.Operators[k] == "+") a += TermAmount(after, i);
          if (c.Operators[k] == "-") a -= TermAmount(after, i);
          if (c.Operators[k] == "~") {
            a += codes_[i] == "CPR" ? reference_
                                    : StatementAmount(source_, c.Terms[k], after, codes_[i], dates_);
          }
        }
        amounts[i] = a;
        texts[i] = shown(a);
      }
    }
    if (c.HasTarget) {
      if (!ValidTotal(c.Target)) return;
      desc = StringReplace(desc, ">" + UpperCase(c.Target), " ", rfNone);
      auto& total = totals_[size_t(std::stoi(c.Target.substr(2)))];
      // Totals build up over the lines that name them, so a line printing a total shows only what
      // the lines above it have added.
      for (size_t i = 0; i < 6; ++i) total[i] += amounts[i];
    }
    if (c.HasQuote) {
      const std::string left = Trim(desc);
      // The quoted text steps in only when there is no other description, or when that is itself
      // just a quotation; an account's name goes before it.
      if (left.empty() || (left.size() >= 2 && left.front() == '"' && left.back() == '"')) desc = c.Quoted;
    }
    Write(WriteKind::Amounts, UpperCase(Trim(StringReplace(raw, "@-", "", rfNone))), amounts, texts, desc);
  }

  void Eject(const std::string& line) {
    auto& rows = statement_.Rows;
    // The mark goes on the last row written. With only the three heading rows there, an empty row
    // is added to carry it.
    if (rows.size() < 4) rows.emplace_back();
    rows.back().Eject = line;
    // The row takes the old group number; the counter moves on after it, for .P only.
    rows.back().Subgroup = pages_.Counter;
    if (SameText(line, ".P")) {
      ++pages_.Counter;
      pages_.PendingHeadings = true;
    }
  }

  void Write(WriteKind kind, const std::string& name, const Amounts& amounts, const Texts& texts,
             const std::string& desc) {
    auto& rows = statement_.Rows;
    // The headings are repeated when the next row arrives and not at the .P itself, so a .P at the
    // end adds no headings without rows.
    if (pages_.PendingHeadings) {
      pages_.PendingHeadings = false;
      for (const auto& heading : headings_) {
        TFinstmtRow row;
        row.Subgroup = pages_.Counter;
        row.Col = heading;
        rows.push_back(row);
      }
    }
    TFinstmtRow row;
    row.Subgroup = pages_.Counter;
    if (kind == WriteKind::Underline) {
      row.Col.fill(SameText(Trim(name), "V2") ? std::string(12, '=') : std::string(12, '-'));
    } else if (kind == WriteKind::Heading) {
      row.Linedesc = desc;
      row.Cols = 8;
    } else if (kind == WriteKind::Amounts) {
      row.Linedesc = desc.empty() ? name : desc;
      row.Col = texts;
      row.Amt = amounts;
      std::string joined;
      for (const auto& t : texts) joined += t;
      // A row counts as an amount row when at least one column has text, even "0.00"; Finish gives
      // percentages to these rows only.
      row.Amtrow = !Trim(joined).empty();
    }
    rows.push_back(std::move(row));
  }

  // The order matters: percentages use the columns where the format put them, the shift then moves
  // headings and amounts together, and the zero test looks at the final texts.
  void Finish() {
    auto& rows = statement_.Rows;
    int n = 0;
    size_t p = 0;
    for (size_t i = 0; i < 6; ++i) {
      if (!codes_[i].empty()) ++n;
      // Counted from 1, so that 0 means there is no CPR column.
      if (codes_[i] == "CPR") p = i + 1;
    }
    statement_.Columns = n;
    for (size_t r = 0; r < 3; ++r) rows[r].Col = headings_[r];
    rows[0].Cols = n;
    rows[0].Cpramt = reference_.ToDouble();
    // The percentage is taken of the column to the left, so CPR in the first column has nothing to
    // work on.
    if (p >= 2) {
      for (auto& row : rows) {
        if (!row.Amtrow) continue;
        const double base = reference_.ToDouble();
        // An amount of 250 against a reference of 1,000 gives 25; a zero reference gives 0 and
        // avoids the division.
        const double pct = base == 0 ? 0 : RoundAmount(2, false, row.Amt[p - 2].ToDouble() / base * 100);
        row.Amt[p - 1] = Currency::FromExtended(pct);
        row.Col[p - 1] = Format(row.Amt[p - 1]);
      }
    }
    if (n >= 3 && n <= 5) {
      // Three to five columns are moved to the right edge: four columns shift by two, from places
      // 1-4 to 3-6.
      const size_t shift = size_t(6 - n);
      for (auto& row : rows) {
        // Goes from right to left, so each column is read before it is overwritten.
        for (size_t i = 6; i-- > 0;) {
          row.Col[i] = i >= shift ? row.Col[i - shift] : std::string();
          row.Amt[i] = i >= shift ? row.Amt[i - shift] : Currency{};
        }
      }
    }
    if (zeroRows_) {
      // The three heading rows are kept without being tested.
      std::vector<TFinstmtRow> kept(rows.begin(), rows.begin() + 3);
      for (size_t r = 3; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const bool zero = std::all_of(row.Col.begin(), row.Col.end(), [](const std::string& t) { return t.empty() || t == "0.00"; });
        const bool last = r + 1 == rows.size();
        const bool beforeUnderline = !last && rows[r + 1].Col[0].rfind("------", 0) == 0;
        // Rows without a description, heading rows (Cols 8) and the last row stay, whatever their
        // amounts.
        if (!row.Linedesc.empty() && zero && row.Cols != 8 && !last && !beforeUnderline) continue;
        kept.push_back(row);
      }
      rows = std::move(kept);
    }
  }

  TAmountSource& source_;
  // Held by reference, like the source and the page groups: all three must outlive the run.
  const TStatementDates& dates_;
  // Belongs to the caller, so the group number carries on when the same object is passed for
  // another statement.
  TPageGroups& pages_;
  TStatement statement_;
  std::array<std::string, 6> codes_;
  // First index the heading line, second the column.
  std::array<std::array<std::string, 6>, 3> headings_;
  std::array<int, 6> headingLines_{};
  // Indexed by the total's own number, so place 0 is not used.
  std::array<Amounts, 100> totals_{};
  Currency reference_;
  bool refDone_ = false, rhSeen_ = false, zeroRows_ = false;
};

}  // namespace

// Gives 1 to 24 within the two fiscal years, 0 before them and 25 after. With a start in April
// 2024, 31/01/2025 is (1 x 12) + (1 - 4) + 1 = period 10.
int StatementPeriod(const TStatementDates& dates) {
  const TDateTime first = FirstFiscal(dates);
  if (dates.Date < first) return 0;
  if (dates.Date >= IncMonth(first, 24)) return 25;
  const int months = (YearOfDate(dates.Date) - dates.CurrentYear) * 12 + (MonthOfDate(dates.Date) - dates.FiscalMonth1);
  return months + 1;
}

std::string StatementDateMessage(const TStatementDates& dates) {
  const int p = StatementPeriod(dates);
  if (p >= 1 && p <= 24) return "";
  return SStatementDateOutsidePrefix + DmyText(FirstFiscal(dates)) + " to " + DmyText(PeriodEnd(dates, 24));
}

// Expects a period from 1 to 24, because the number goes into column names; GenerateStatement
// checks this first. The ledger is summed by dates, the chart by its monthly columns.
Currency StatementAmount(TAmountSource& source, const std::string& from, const std::string& to,
                         const std::string& code, const TStatementDates& dates) {
  const int p = StatementPeriod(dates);
  const TDateTime d = std::floor(dates.Date);
  if (code == "CCM") return source.Ledger(from, to, FirstOfMonth(d), d);
  // In the first fiscal year the sum starts in 1980 and so takes in earlier years' entries; in the
  // second it starts at period 13.
  if (code == "CYM") return source.Ledger(from, to, p <= 12 ? EncodeDate(1980, 1, 1) : PeriodStart(dates, 13), d);
  if (code == "CLM") {
    const TDateTime month = IncMonth(FirstOfMonth(d), -1);
    return source.Ledger(from, to, month, EndOfMonth(month));
  }
  if (code == "LCM") {
    // For the first fiscal year last year's months are columns of the chart; for the second they
    // are the ledger's entries of twelve months before.
    if (p <= 12) return source.Chart(from, to, {"glast" + std::to_string(p)});
    const TDateTime month = IncMonth(FirstOfMonth(d), -12);
    return source.Ledger(from, to, month, EndOfMonth(month));
  }
  if (code == "LYM") {
    if (p <= 12) return source.Chart(from, to, ColumnRun("glast", 1, p));
    // Period 15 is compared with periods 1 to 3 of the first fiscal year.
    return source.Ledger(from, to, PeriodStart(dates, 1), PeriodEnd(dates, p - 12));
  }
  if (code == "CCB") return source.Chart(from, to, {"glb" + std::to_string(p)});
  // Adds up from the start of the period's own fiscal year: period 15 takes glb13 to glb15.
  if (code == "CYB") return source.Chart(from, to, ColumnRun("glb", p <= 12 ? 1 : 13, p));
  return {};
}

// Finds the one stock column that holds the term's figure. A month opens with the closing stock of
// the month before, and the first month with the year's opening column; a term with both OS and CS
// counts as opening.
Currency StockAmount(TAmountSource& source, const std::string& term, const std::string& code,
                     const TStatementDates& dates) {
  const int p = StatementPeriod(dates);
  const std::string upper = UpperCase(term);
  const bool opening = upper.find("OS") != std::string::npos;
  const bool closing = upper.find("CS") != std::string::npos;
  if (!opening && !closing) return {};
  const auto at = [](const char* prefix, int k) { return std::string(prefix) + std::to_string(k); };
  std::string column;
  if (code == "CCM") {
    column = opening ? (p == 1 ? "copenstk" : at("cclosestk", p - 1)) : at("cclosestk", p);
  } else if (code == "CYM" || code == "CPR") {
    column = opening ? "copenstk" : at("cclosestk", p);
  } else if (code == "CLM") {
    // The month before the statement's; before the first fiscal month it is last year's twelfth.
    if (p == 1) column = opening ? "lclosestk11" : "lclosestk12";
    else if (p == 2) column = opening ? "copenstk" : "cclosestk1";
    else column = opening ? at("cclosestk", p - 2) : at("cclosestk", p - 1);
  } else if (code == "LCM") {
    column = opening ? (p == 1 ? "lopenstk" : at("lclosestk", p - 1)) : at("lclosestk", p);
  } else if (code == "LYM") {
    column = opening ? "lopenstk" : at("lclosestk", p);
  } else if (code == "CCB") {
    column = opening ? (p == 1 ? "bopenstk" : at("bclosestk", p - 1)) : at("bclosestk", p);
  } else if (code == "CYB") {
    column = opening ? "bopenstk" : at("bclosestk", p);
  } else {
    return {};
  }
  const Currency value = source.Stock(column);
  // A minus anywhere in the term turns the sign, so callers just add the result.
  return upper.find('-') != std::string::npos ? -value : value;
}

TStatement GenerateStatement(const std::string& formatText, TAmountSource& source, const TStatementDates& dates,
                             TPageGroups& pages) {
  const std::string refusal = StatementDateMessage(dates);
  // Thrown before the format is read, so a refused date leaves the page groups as they were.
  if (!refusal.empty()) throw ERefusal(refusal);
  return TGenerator(source, dates, pages).Run(formatText);
}

// ---- the company's amounts ----

TCompanyAmounts::TCompanyAmounts() {
  scratch_ = "\"" + SettingsBlock[slot::TempTable(9)].AsString() + "\"";
  auto q = NewQuery();
  // The ledger is copied once with its account codes, debits positive and credits negative.
  // Entries posted later are not seen by this object.
  SetQuerySql(*q, "select b.glcode, a.trandate, a.debit-a.credit as nAmt into " + scratch_ +
                      " from gledger a left join glac b on (a.glrecno=b.record)");
  q->ExecSQL();
  // Ledger asks for a range of codes and dates for each amount, which this index serves.
  SetQuerySql(*q, "create index myindex on " + scratch_ + " (glcode, trandate)");
  q->ExecSQL();
  ledger_ = NewQuery();
  ledger_->SetSQLText("select sum(nAmt) as nAmt from " + scratch_ +
                      " where glcode between :cGlcode1 and :cGlcode2 and trandate between :dDate1 and :dDate2 ");
  // Prepared once; each Ledger call only changes the four parameters.
  ledger_->Prepare();
}

TCompanyAmounts::~TCompanyAmounts() = default;

namespace {
Currency SumOf(TTabraQuery& q) {
  q.Open();
  // A sum over no rows is null in SQL and counts as zero.
  const Currency value = q.IsEmpty() || q.Fields()[0]->IsNull() ? Currency{} : q.Fields()[0]->AsCurrency();
  // Closed again so that the prepared ledger query can take new parameters for its next run.
  q.Close();
  return value;
}
}  // namespace

Currency TCompanyAmounts::Ledger(const std::string& from, const std::string& to, TDateTime d1, TDateTime d2) {
  ++queries_;
  ledger_->ParamByName("cGlcode1")->SetAsString(from);
  ledger_->ParamByName("cGlcode2")->SetAsString(to);
  ledger_->ParamByName("dDate1")->SetAsDate(d1);
  ledger_->ParamByName("dDate2")->SetAsDate(d2);
  return SumOf(*ledger_);
}

Currency TCompanyAmounts::Chart(const std::string& from, const std::string& to,
                                const std::vector<std::string>& columns) {
  ++queries_;
  std::string expr;
  // Two columns glb1 and glb2 become glb1+glb2, added within each account before the sum over
  // accounts. The list must not be empty.
  for (const auto& c : columns) expr += (expr.empty() ? "" : "+") + c;  // column names of our own making
  auto q = NewQuery();
  SetQuerySql(*q, "select sum(" + expr + ") as nAmt from glac where glcode between :cGlcode1 and :cGlcode2 ",
              {{"cGlcode1", Variant(from)}, {"cGlcode2", Variant(to)}});
  return SumOf(*q);
}

bool TCompanyAmounts::Account(const std::string& code, std::string& name) {
  auto q = NewQuery();
  SetQuerySql(*q, "select glname from glac where glcode=:cGlcode", {{"cGlcode", Variant(code)}});
  q->Open();
  const bool found = !q->IsEmpty();
  // The name is left alone when the account is not found, so callers must look at the result
  // first.
  if (found) name = TrimRight(q->Fields()[0]->AsString());
  return found;
}

Currency TCompanyAmounts::Stock(const std::string& column) {
  ++queries_;
  auto q = NewQuery();
  SetQuerySql(*q, "select " + column + " from stokbal");  // a column name of our own making
  // There is no sum in this query: the first record's value is taken.
  return SumOf(*q);
}

// Inserts the rows in statement order and returns their first and last record numbers.
// DeleteStatementRows later removes everything between the two, so no other rows may come to lie
// in that range.
TStatementRecords WriteStatementRows(int32_t formatRecord, const TStatement& statement) {
  TStatementRecords records;
  InCompanyTransaction({"finstmt"}, [&] {
    auto q = NewQuery();
    for (const auto& row : statement.Rows) {
      TSqlArgs args = {{"nForm", Variant(formatRecord)},
                       {"nSub", Variant(row.Subgroup)},
                       {"cDesc", Variant(row.Linedesc)},
                       {"cEject", Variant(row.Eject)},
                       {"nCols", Variant(row.Cols)},
                       {"nCpr", Variant(row.Cpramt)},
                       {"bAmtrow", Variant(row.Amtrow)}};
      std::string names, values;
      // Names and parameters are built side by side: i=0 gives col1 and amt1 with :cCol1 and
      // :nAmt1.
      for (size_t i = 0; i < 6; ++i) {
        const std::string n = std::to_string(i + 1);
        names += ", col" + n + ", amt" + n;
        values += ", :cCol" + n + ", :nAmt" + n;
        args.emplace_back("cCol" + n, Variant(row.Col[i]));
        args.emplace_back("nAmt" + n, Variant(row.Amt[i]));
      }
      SetQuerySql(*q,
                  "insert into finstmt (glformrecno, subgroup, linedesc, eject, cols, cpramt, amtrow" + names +
                      ") values (:nForm, :nSub, :cDesc, :cEject, :nCols, :nCpr, :bAmtrow" + values + ")",
                  args);
      q->ExecSQL();
      // Read straight after the insert, before another one can change it.
      const int32_t record = LastAutoIncRecord("finstmt");
      if (records.First == 0) records.First = record;
      records.Last = record;
    }
  });
  return records;
}

void DeleteStatementRows(const TStatementRecords& records) {
  // A first record of 0 means that no row was written.
  if (records.First == 0) return;
  auto q = NewQuery();
  SetQuerySql(*q, "delete from finstmt where record between :nFirst and :nLast",
              {{"nFirst", Variant(records.First)}, {"nLast", Variant(records.Last)}});
  q->ExecSQL();
}

}  // namespace tb::statements
