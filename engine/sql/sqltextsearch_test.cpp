// TEXTSEARCH and TEXTOCCURS wherever SQL allows them: in WHERE alone (answered by the text
// index), under OR, on a memo without a text index, and in the select list. The same question
// asked of a table with the text index and of one without must give the same rows and counts.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

class SqlTextSearch : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    Run("CREATE TABLE ti (id INTEGER, d MEMO, PRIMARY KEY (id) TEXT INDEX (d))", false, -1);
    Run("CREATE TABLE tn (id INTEGER, d MEMO, PRIMARY KEY (id))", false, -1);
    const char* rows[] = {
        "(1, 'red apple and green pear')", "(2, 'green tea green leaf')", "(3, 'blue sky')",
        "(4, NULL)", "(5, 'apple pie, apple tart')", "(6, 'Red wine')",
    };
    for (const char* table : {"ti", "tn"})
      for (const char* values : rows)
        Run(std::string("INSERT INTO ") + table + " VALUES " + values, false, -1);
  }
  // The rows of `sql` with "$" replaced by the table name.
  TLines On(const char* table, const std::string& sql) {
    std::string text = sql;
    for (size_t at; (at = text.find('$')) != std::string::npos;) text.replace(at, 1, table);
    return Sorted(Rows(text));
  }
};

TEST_F(SqlTextSearch, SameRowsAndCountsWithAndWithoutTheTextIndex) {
  const struct {
    const char* Sql;
    TLines Expected;
  } cases[] = {
      {"SELECT id FROM $ WHERE TEXTSEARCH('apple' IN d)", {"1", "5"}},
      {"SELECT id FROM $ WHERE TEXTSEARCH('green' IN d) OR id = 3", {"1", "2", "3"}},
      {"SELECT id FROM $ WHERE id = 6 OR TEXTSEARCH('tea' IN d)", {"2", "6"}},
      {"SELECT id FROM $ WHERE NOT TEXTSEARCH('green' IN d) AND d IS NOT NULL",
       {"3", "5", "6"}},
      {"SELECT id FROM $ WHERE TEXTSEARCH('red' IN d)", {"1", "6"}},
      {"SELECT id, TEXTOCCURS('green' IN d) FROM $",
       {"1|1", "2|2", "3|0", "4|0", "5|0", "6|0"}},
      {"SELECT id, TEXTSEARCH('apple' IN d) FROM $ WHERE id < 4",
       {"1|True", "2|False", "3|False"}},
      {"SELECT id FROM $ WHERE TEXTOCCURS('apple' IN d) > 1", {"5"}},
  };
  for (const auto& c : cases) {
    TLines indexed, plain;
    try {
      indexed = On("ti", c.Sql);
      plain = On("tn", c.Sql);
    } catch (const ETabraEngineError& e) {
      ADD_FAILURE() << c.Sql << " -> " << e.ErrorCode() << " " << e.Context().Items.Message;
      continue;
    }
    EXPECT_EQ(indexed, plain) << c.Sql;
    EXPECT_EQ(indexed, Sorted(c.Expected)) << c.Sql;
  }
}

TEST_F(SqlTextSearch, DataChangesFindTheSameRowsWithAndWithoutTheTextIndex) {
  const struct {
    const char* Sql;
    int32_t Rows;
  } cases[] = {
      {"UPDATE $ SET id = id + 100 WHERE TEXTSEARCH('apple' IN d)", 2},
      {"UPDATE $ SET id = id + 1000 WHERE TEXTSEARCH('sky' IN d) OR id = 2", 2},
      {"DELETE FROM $ WHERE TEXTOCCURS('green' IN d) > 1 OR TEXTSEARCH('wine' IN d)", 2},
  };
  for (const auto& c : cases) {
    for (const char* table : {"ti", "tn"}) {
      std::string text = c.Sql;
      text.replace(text.find('$'), 1, table);
      try {
        Rows(text);
      } catch (const ETabraEngineError& e) {
        ADD_FAILURE() << text << " -> " << e.ErrorCode() << " " << e.Context().Items.Message;
        continue;
      }
      EXPECT_EQ(Statement().RowsAffected, c.Rows) << text;
    }
  }
  EXPECT_EQ(On("ti", "SELECT id FROM $"), On("tn", "SELECT id FROM $"));
  EXPECT_EQ(On("ti", "SELECT id FROM $"), Sorted(Lines({"101", "105", "1003", "4"})));
}

}  // namespace
}  // namespace tb
