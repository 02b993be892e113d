// Plan text wrapping: lines never grow past 80 columns where a break is allowed, quoted text is
// never broken, existing line breaks start new lines, and the footer's seconds read as written.
#include "engine/sql/sqlplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Keeps empty pieces, the last one included, so "" gives one empty line and "a\r\n" gives two. A
// lone LF is not a separator here and would show up inside a piece.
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

// The bar is added once the string holds something, so leading empty lines leave no trace, while
// later ones show as bars in a row.
std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += (s.empty() ? "" : "|") + l;
  return s;
}

// Runs small texts at small widths so that each break can be checked by hand.
TEST(PlanText, WrapsAtTheLastBreakCharacterWithinTheWidth) {
  struct TCase {
    const char* Text;
    size_t Width;
    const char* Expected;  // lines joined by "|"
  };
  // For "well-known words" at width 8, the ninth character "w" overflows and the line goes back to
  // the hyphen, giving "well-". The new line overflows inside "words" and breaks at the blank,
  // giving "known ". For "aaa,   bbb" at width 5, the line overflows on the second blank, which is
  // kept, and the third is dropped.
  const TCase cases[] = {
      {"short line", 80, "short line"},
      {"", 80, ""},
      {"aaa bbb ccc", 7, "aaa bbb |ccc"},
      {"aaa bbb ccc", 5, "aaa |bbb |ccc"},
      // The break character stays at the end of the broken line, a blank too; blanks and
      // breaks after it go.
      {"alpha,beta,gamma", 12, "alpha,beta,|gamma"},
      {"well-known words", 8, "well-|known |words"},
      {"aaa,   bbb", 5, "aaa,  |bbb"},
      // No break character: the line stays whole.
      {"abcdefghijkl", 5, "abcdefghijkl"},
      // Quoted text is never broken: the break falls before the quote.
      {"x = 'a b c d e f' AND y", 10, "x = |'a b c d e f' |AND y"},
      {"say \"one two three\" now", 8, "say |\"one two three\" |now"},
      // A line break of the text starts a new line (CR LF or LF alone).
      {"one\r\ntwo", 80, "one|two"},
      {"one\ntwo", 80, "one|two"},
      {"aaa bbb\r\nccc ddd", 5, "aaa |bbb|ccc |ddd"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Joined(Lines(WrapPlanText(c.Text, c.Width))), c.Expected) << c.Text;
}

TEST(PlanText, LongStatementWrapsAt80ColumnsAndKeepsQuotedStringsWhole) {
  // The quoted name is 83 characters long with its quotes, so it exceeds the width on its own, and
  // it holds blanks, commas and hyphens that would be breaks outside quotes.
  const std::string text =
      "SELECT customer_code, customer_name, invoice_number, invoice_date, amount_due FROM "
      "invoices WHERE customer_name = 'A very long customer name, with commas - and hyphens "
      "- that must stay on one line' AND amount_due > 100 ORDER BY invoice_date DESC";
  const std::vector<std::string> lines = Lines(WrapPlanText(text));
  // With fewer lines the text would hardly have been wrapped and the checks below would prove
  // little.
  ASSERT_GT(lines.size(), 2u);
  bool quotedWhole = false;
  for (const std::string& line : lines) {
    // A line with an apostrophe is exempt from the length check, as the quoted name alone is wider
    // than 80.
    const bool quoted = line.find('\'') != std::string::npos;
    if (!quoted) {
      EXPECT_LE(TrimRight(line).size(), 80u) << line;  // a kept blank may stand at 81
    }
    if (line.find("'A very long customer name, with commas - and hyphens - that must stay on "
                  "one line'") != std::string::npos)
      quotedWhole = true;
  }
  EXPECT_TRUE(quotedWhole);
  // Nothing but the dropped blanks is lost.
  std::string rejoined;
  for (const std::string& line : lines) rejoined += line;
  // Blanks are taken out of both texts because wrapping may drop them at a break. Outside the
  // quotes no comma or hyphen follows another break character here, so a missing one would be a
  // real loss and makes the comparison fail.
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

// Whole seconds carry no decimal point or trailing zeros, and an empty entry shows as two CR LF in
// a row.
TEST(PlanText, SecondsAndJoinedEntries) {
  EXPECT_EQ(PlanSecondsText(0), "0");
  EXPECT_EQ(PlanSecondsText(0.125), "0.125");
  EXPECT_EQ(PlanSecondsText(12), "12");
  EXPECT_EQ(PlanText({"a", "", "b"}), "a\r\n\r\nb");
}

// --- Plans of statements run on real tables -----------------------------------------------------

class TPlanTest : public sqlexectest::TSqlTest {
protected:
  // The tests count on these rows: code "a" stands twice in t and once in u, "b" only in t and "c"
  // only in u. So code = 'a' matches two rows of t, and the union of both code columns has three
  // values.
  void SetUp() override {
    MakeTable("t", "id INTEGER PK, code VARCHAR(10) IDX, amt FLOAT",
              {"1|a|1", "2|b|2", "3|a|3"});
    MakeTable("u", "id INTEGER PK, code VARCHAR(10) IDX", {"1|a", "2|c"});
  }

  // The plan of `sql`, one line per entry line.
  std::vector<std::string> Plan(const std::string& sql, bool live = false) {
    // A new statement for each call starts with an empty plan, so nothing from an earlier call can
    // satisfy a check.
    auto statement = std::make_unique<TQueryStatement>(&StatementDb());
    statement->SetTableResolver(&StatementDb());
    statement->RequestLive = live;
    statement->Prepare(sql);
    // Must be set before Execute, because the plan is written while the statement runs and the
    // writers skip their text when the flag is off.
    statement->GeneratePlan = true;
    statement->Execute();
    // Kept because the statement ends with this call and the footer check needs its measured time.
    lastSeconds_ = statement->ExecutionSeconds;
    // Joining and splitting again checks the entries as a caller would see them in the plan text.
    return Lines(PlanText(statement->PlanLines));
  }
  double lastSeconds_ = 0;

  // The lines appear in this order (others may stand between them).
  static void ExpectInOrder(const std::vector<std::string>& plan,
                            const std::vector<std::string>& wanted) {
    // A sentence longer than 80 columns stands wrapped in the plan.
    std::vector<std::string> expanded;
    // The wanted sentences pass through the same wrapping as the plan, so a test can state a long
    // sentence whole and still match its separate entries.
    for (const std::string& line : wanted)
      for (const std::string& part : Lines(WrapPlanText(line))) expanded.push_back(part);
    // The position moves past each match, so a line wanted twice, such as a rule, must stand twice
    // in the plan.
    size_t at = 0;
    for (const std::string& line : expanded) {
      while (at < plan.size() && plan[at] != line) ++at;
      // A failed ASSERT leaves this helper only; the calling test goes on with its remaining
      // checks.
      ASSERT_LT(at, plan.size()) << "missing or out of order: " << line << "\n"
                                 << Joined(plan);
      ++at;
    }
  }
};

TEST_F(TPlanTest, LiveSelectHeaderSectionsAndFooter) {
  const auto plan = Plan("SELECT * FROM t", true);
  const std::string equals(80, '=');
  // Guards the fixed indexes below, from the front and from the end.
  ASSERT_GE(plan.size(), 4u);
  EXPECT_EQ(plan[0], equals);
  EXPECT_EQ(plan[1], "SQL statement (Executed with 4.26 Build 3)");
  EXPECT_EQ(plan[2], equals);
  // The statement's text comes after both header rules, so the final rule in this list can be
  // matched by the footer's first rule at the earliest.
  ExpectInOrder(plan, {"SELECT * FROM t", "Tables Involved", "---------------",
                       "t (t) table opened shared, has 3 rows", "Result Set Generation",
                       "---------------------", "Result set will be live",
                       "Result set will consist of one or more rows",
                       "Result set will be ordered by the primary index for the table t",
                       equals});
  EXPECT_EQ(plan[plan.size() - 1], equals);
  // Only the start is compared, since the seconds differ from run to run; rfind with position 0
  // tests for a prefix.
  EXPECT_EQ(plan[plan.size() - 2].rfind(">>>>> 3 rows affected in ", 0), 0u)
      << plan[plan.size() - 2];
}

// Grouping and ordering are reported from two different indexes of the result, so "code" appears
// once bare for the grouping and once as "code DESC" for the order.
TEST_F(TPlanTest, CannedGroupingWithHavingAndOrder) {
  const auto plan =
      Plan("SELECT code, COUNT(*) FROM t GROUP BY code HAVING COUNT(*) > 1 ORDER BY code DESC");
  ExpectInOrder(plan, {"Result set will be canned",
                       "Result set will consist of one or more grouped rows",
                       "Result set will be grouped by the following column(s) using a temporary "
                       "index:",
                       "code", "The expression:", "COUNT(*) > 1",
                       "will be applied to each grouped row in the result set after the result "
                       "set is generated",
                       "Result set will be ordered by the following column(s) using a "
                       "case-sensitive temporary index:",
                       "code DESC"});
  // An aggregate without GROUP BY takes the single-group wording.
  const auto single = Plan("SELECT COUNT(*) FROM t");
  ExpectInOrder(single, {"Result set will be canned", "Result set will consist of one grouped row"});
  const auto distinct = Plan("SELECT DISTINCT code FROM t");
  ExpectInOrder(distinct, {"Result set will consist of one or more distinct rows",
                           "Duplicate result set rows will be removed using a temporary index on "
                           "all of the result set columns"});
}

// The outermost header shows the whole UNION text and the operand's header its own SELECT. The
// third rule of 80 hyphens is the operand's footer, so finding t's tables after it proves that the
// operand's plan is complete first. Title underlines are shorter and cannot be taken for a rule.
TEST_F(TPlanTest, SetOperandPlanComesBeforeTheFirstQuerysSections) {
  const auto plan = Plan("SELECT code FROM t UNION SELECT code FROM u");
  const std::string dashes(80, '-');
  ExpectInOrder(plan, {"SELECT code FROM t UNION SELECT code FROM u", dashes, "UNION query",
                       dashes, "SELECT code FROM u", "u (u) table opened shared, has 2 rows",
                       dashes, "Tables Involved", "t (t) table opened shared, has 3 rows",
                       "Result Set Generation",
                       "Result set will be merged with another result set by the UNION, "
                       "INTERSECT, or EXCEPT operations, and any distinct merging will use a "
                       "temporary index"});
}

// The sub-query yields "a" and "c"; rows 1 and 3 of t have code "a", hence two rows affected.
TEST_F(TPlanTest, SubQueryPlanStandsBetweenTheHeaderAndTheSections) {
  const auto plan = Plan("SELECT id FROM t WHERE code IN (SELECT code FROM u)");
  const std::string dashes(80, '-');
  ExpectInOrder(plan, {"SQL statement (Executed with 4.26 Build 3)", dashes, "Sub-query",
                       dashes, "Result set will be in physical record order for the table u",
                       dashes, "Tables Involved", "t (t) table opened shared, has 3 rows"});
  EXPECT_EQ(plan[plan.size() - 2].rfind(">>>>> 2 rows affected in ", 0), 0u);
}

// The statements run one after another on the same tables, so each expected count depends on those
// before it, and moving one changes the numbers of the rest.
TEST_F(TPlanTest, DataChangesShowTheirTablesWhereSectionsAndTimes) {
  const std::string equals(80, '=');
  const std::string dashes(80, '-');
  // Compares with the time of the latest Plan call, so it must run before the next one.
  auto footer = [&](const std::vector<std::string>& plan, int rows) {
    ASSERT_GE(plan.size(), 2u);
    // The seconds are the statement's own measured time, written as the plan writes seconds.
    EXPECT_EQ(plan[plan.size() - 2], ">>>>> " + std::to_string(rows) + " rows affected in " +
                                         PlanSecondsText(lastSeconds_) + " seconds");
  };
  auto update = Plan("UPDATE t SET amt = amt + 1 WHERE code = 'a'");
  ExpectInOrder(update, {"UPDATE t SET amt = amt + 1 WHERE code = 'a'", "Tables Involved",
                         "---------------", "t (t) table opened shared, has 3 rows",
                         "WHERE Clause Execution", "The expression:", "code = 'a'", equals});
  footer(update, 2);
  // Shows 2 rows although one is deleted, since the table section is written before the deletion;
  // the join below then finds u with 1 row.
  auto remove = Plan("DELETE FROM u WHERE id > 1");
  ExpectInOrder(remove, {"Tables Involved", "u (u) table opened shared, has 2 rows",
                         "WHERE Clause Execution", "The expression:", "id > 1"});
  footer(remove, 1);
  auto joined = Plan("UPDATE t SET amt = 0 FROM t, u WHERE t.code = u.code");
  ExpectInOrder(joined, {"Tables Involved", "t (t) table opened shared, has 3 rows",
                         "u (u) table opened shared, has 1 rows", "Join Ordering"});
  // The SELECT is planned as a nested query, so its table comes first. Adding 10 gives the ids 11
  // to 13, which do not collide with the row left in u, and all three rows of t go in.
  auto insert = Plan("INSERT INTO u SELECT id + 10, code FROM t");
  ExpectInOrder(insert, {"Sub-query", dashes, "Tables Involved",
                         "t (t) table opened shared, has 3 rows", dashes, "Tables Involved",
                         "u (u) table opened shared, has 1 rows", equals});
  footer(insert, 3);
  // INSERT ... VALUES has no sections: the header, the text and the footer only.
  auto values = Plan("INSERT INTO u VALUES (99, 'z')");
  for (const std::string& line : values) EXPECT_NE(line, "Tables Involved");
  footer(values, 1);
}

// The three rows, "a", "b" and "c", show that the statement and its set operand really ran, so the
// empty plan is due to the flag and not to a statement that did nothing.
TEST_F(TPlanTest, NoPlanUnlessAsked) {
  EXPECT_EQ(Rows("SELECT code FROM t UNION SELECT code FROM u").size(), 3u);
  EXPECT_TRUE(Statement().PlanLines.empty());
}

}  // namespace
}  // namespace tb
