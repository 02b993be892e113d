// Plan text wrapping: lines never grow past 80 columns where a break is allowed, quoted text is
// never broken, existing line breaks start new lines, and the footer's seconds read as written.
#include "engine/sql/sqlplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/strutils.h"

namespace tb {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find("\r\n", start);
    if (at == std::string::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, at - start));
    start = at + 2;
  }
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "|") + l;
  return s;
}

TEST(PlanText, WrapsAtTheLastBreakCharacterWithinTheWidth) {
  struct TCase {
    const char* Text;
    size_t Width;
    const char* Expected;  // lines joined by "|"
  };
  const TCase cases[] = {
      {"short line", 80, "short line"},
      {"", 80, ""},
      {"aaa bbb ccc", 7, "aaa bbb|ccc"},
      {"aaa bbb ccc", 5, "aaa|bbb|ccc"},
      // Commas and hyphens stay at the end of the broken line; blanks after them go.
      {"alpha,beta,gamma", 12, "alpha,beta,|gamma"},
      {"well-known words", 8, "well-|known|words"},
      {"aaa,   bbb", 5, "aaa,|bbb"},
      // No break character: the line stays whole.
      {"abcdefghijkl", 5, "abcdefghijkl"},
      // Quoted text is never broken: the break falls before the quote.
      {"x = 'a b c d e f' AND y", 10, "x =|'a b c d e f'|AND y"},
      {"say \"one two three\" now", 8, "say|\"one two three\"|now"},
      // A line break of the text starts a new line (CR LF or LF alone).
      {"one\r\ntwo", 80, "one|two"},
      {"one\ntwo", 80, "one|two"},
      {"aaa bbb\r\nccc ddd", 5, "aaa|bbb|ccc|ddd"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Joined(Lines(WrapPlanText(c.Text, c.Width))), c.Expected) << c.Text;
}

TEST(PlanText, LongStatementWrapsAt80ColumnsAndKeepsQuotedStringsWhole) {
  const std::string text =
      "SELECT customer_code, customer_name, invoice_number, invoice_date, amount_due FROM "
      "invoices WHERE customer_name = 'A very long customer name, with commas - and hyphens "
      "- that must stay on one line' AND amount_due > 100 ORDER BY invoice_date DESC";
  const std::vector<std::string> lines = Lines(WrapPlanText(text));
  ASSERT_GT(lines.size(), 2u);
  bool quotedWhole = false;
  for (const std::string& line : lines) {
    const bool quoted = line.find('\'') != std::string::npos;
    if (!quoted) {
      EXPECT_LE(line.size(), 80u) << line;
    }
    if (line.find("'A very long customer name, with commas - and hyphens - that must stay on "
                  "one line'") != std::string::npos)
      quotedWhole = true;
  }
  EXPECT_TRUE(quotedWhole);
  // Nothing but the dropped blanks is lost.
  std::string rejoined;
  for (const std::string& line : lines) rejoined += line;
  std::string squeezed;
  for (char c : text) {
    if (c != ' ') squeezed += c;
  }
  std::string rejoinedSqueezed;
  for (char c : rejoined) {
    if (c != ' ') rejoinedSqueezed += c;
  }
  EXPECT_EQ(rejoinedSqueezed, squeezed);
}

TEST(PlanText, SecondsAndJoinedEntries) {
  EXPECT_EQ(PlanSecondsText(0), "0");
  EXPECT_EQ(PlanSecondsText(0.125), "0.125");
  EXPECT_EQ(PlanSecondsText(12), "12");
  EXPECT_EQ(PlanText({"a", "", "b"}), "a\r\n\r\nb");
}

}  // namespace
}  // namespace tb
