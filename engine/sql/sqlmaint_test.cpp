/*
 * Prepares statement texts against a fake database and checks what the grammar records, what it
 * reports for malformed text, and which errors damaged text may raise. The first two tests are
 * tables of cases: a good text is compared with a one-line summary of the prepared query, a bad
 * one with the code, message, line and column of its error. The last test knows no expected
 * results. It cuts and shuffles longer statements of many kinds, prepares each text with and
 * without a table resolver, and accepts either success or an engine error with one of a few codes.
 */
#include <gtest/gtest.h>

#include <random>

#include "engine/sql/sqltest_util.h"

namespace tb {
namespace {

using sqltest::Prepared;
using sqltest::PrepareError;
using sqltest::TFakeDatabase;

// One malformed statement and the error text it must give. The text leaves out the "ERR " that the
// comparing loop puts in front.
struct TErrorCase {
  const char* Text;
  std::string Error;  // "code|message|line|column"
};

// Builds the expected text for code 11949, the one code the malformed cases give. E("Missing table
// name", 1, 11) yields "11949|Missing table name|1|11".
std::string E(const std::string& message, int line, int column) {
  return "11949|" + message + "|" + IntToStr(line) + "|" + IntToStr(column);
}

// The facts a table statement records, as one text.
std::string Facts(const TQueryStatement& s) {
  const TDataQuery& q = *s.Query;
  // The kind is printed as its number in TStatementKind, so adding or moving an enumerator shifts
  // the expected texts. The blank after it stays even when there is no target table, which is why
  // a bare ROLLBACK gives "19 " with a trailing blank.
  std::string facts = IntToStr(static_cast<int>(q.StatementKind)) + " " + q.TargetTableName;
  if (q.IfExists) facts += " ifexists";
  if (!q.IndexName.empty()) facts += " index=" + q.IndexName;
  if (q.NoBackup) facts += " nobackup";
  if (q.ForceIndexRebuild) facts += " force";
  if (!q.NewTableName.empty()) facts += " new=" + q.NewTableName;
  if (q.TransferExclusive) facts += " exclusive";
  if (!q.FileName.empty()) facts += " file=" + q.FileName;
  // The delimiter, formats and decimal separator have defaults, so they are printed for these two
  // kinds only. Otherwise every summary would carry them.
  if (q.StatementKind == TStatementKind::ExportTable ||
      q.StatementKind == TStatementKind::ImportTable) {
    // Printed as a number so that a tab (9) and the 0 of an empty string can be read in the
    // expected text. The cast to uint8_t keeps characters above 127 from coming out negative where
    // char is signed.
    facts += " delim=" + IntToStr(uint8_t(q.Delimiter));
    if (q.WithHeaders) facts += " headers";
    if (q.TransferColumns) {
      facts += " columns=";
      for (const std::string& c : *q.TransferColumns) facts += c + ";";
    }
    facts += " date=" + q.DateFormat + " time=" + q.TimeFormat + " dec=" + q.DecimalSeparator;
  }
  // The pointer is set only when WITH was written, so "tables=" tells START TRANSACTION with a
  // list from one without.
  if (q.TransactionTables) {
    facts += " tables=";
    for (const std::string& t : *q.TransactionTables) facts += t + ";";
  }
  if (q.Flush) facts += " flush";
  return facts;
}

TEST(TableStatementGrammar, EachStatementRecordsItsTableAndOptions) {
  TFakeDatabase db;
  struct TCase {
    const char* Text;
    const char* Facts;
  };
  // The expected texts follow the order of Facts, not the order of the options in the statement.
  // An export without options shows the defaults: delimiter 44 (a comma), yyyy-mm-dd, hh:mm:ss.zzz
  // ampm and a point. "18  tables=" has two blanks, one after the kind and one before the next
  // fact, with the empty table name between them.
  const TCase cases[] = {
      {"empty table scratch1", "7 scratch1"},
      {"optimize table t on byname nobackup", "8 t index=byname nobackup"},
      {"optimize table t", "8 t"},
      {"export table t to \"c:\\out\\t.csv\" with headers",
       "9 t file=c:\\out\\t.csv delim=44 headers date=yyyy-mm-dd time=hh:mm:ss.zzz ampm dec=."},
      {"export table if exists t exclusive to [t.txt] delimiter #9 with headers columns (a, [b c]) "
       "date 'dd/mm/yyyy' time 'hh:nn' decimal ','",
       "9 t ifexists exclusive file=t.txt delim=9 headers columns=a;b c; date=dd/mm/yyyy "
       "time=hh:nn dec=,"},
      {"import table t from data delimiter ''", "10 t file=data delim=0 date=yyyy-mm-dd "
                                                "time=hh:mm:ss.zzz ampm dec=."},
      {"verify table t", "11 t"},
      {"repair table if exists \"c:\\data\\gltran\" forceindexrebuild", "12 c:\\data\\gltran ifexists force"},
      {"upgrade table t", "13 t"},
      {"drop table if exists \"\\Memory\\tmp1\";", "14 \\Memory\\tmp1 ifexists"},
      {"rename table a to Memory\\b", "15 a new=Memory\\b"},
      {"drop index if exists gltran.arpinvref", "17 gltran ifexists index=arpinvref"},
      {"drop index t.primary", "17 t index=primary"},
      {"drop index t", "17 t"},
      {"start transaction", "18 "},
      {"start transaction with gltran, \"c:\\data\\gledger\"", "18  tables=gltran;c:\\data\\gledger;"},
      {"rollback", "19 "},
      {"rollback work", "19 "},
      {"commit", "20 "},
      {"commit work flush", "20  flush"},
      {"COMMIT FLUSH", "20  flush"},
  };
  for (const TCase& c : cases) {
    // Facts reads the query through its statement, so the returned statement is held until the
    // comparison is done.
    auto s = Prepared(db, c.Text);
    EXPECT_EQ(Facts(*s), c.Facts) << c.Text;
  }
  // The table statements name their target; the transaction statements none.
  EXPECT_EQ(Prepared(db, "drop table if exists \"\\Memory\\tmp1\"")->TableName, "tmp1");
  // Tables listed after WITH go to TransactionTables and leave the statement's own table name
  // empty.
  EXPECT_EQ(Prepared(db, "start transaction with t")->TableName, "");
}

TEST(TableStatementGrammar, MalformedTableStatementsReportMessageAndPosition) {
  TFakeDatabase db;
  // The column is that of the token that did not fit. When the text ends too early, the message
  // says "Missing" and the column is one past the last character: "drop table" has 10 characters
  // and reports column 11. Options are tried once, in a fixed order, so in "optimize table t
  // nobackup on x" the late ON is left over and fails as text after the end of the statement, at
  // column 27.
  const TErrorCase cases[] = {
      {"export table t to 'x.csv'", E("Expected file name but instead found 'x.csv' in EXPORT TABLE SQL statement", 1, 19)},
      {"export table t 'x.csv'", E("Expected TO but instead found 'x.csv' in EXPORT TABLE SQL statement", 1, 16)},
      {"import table t to x", E("Expected FROM but instead found to in IMPORT TABLE SQL statement", 1, 16)},
      {"export table t to f delimiter x",
       E("Expected NULL, String expression but instead found x in EXPORT TABLE SQL statement", 1, 31)},
      {"export table t to f delimiter 1",
       E("Expected NULL, String expression but instead found 1 in EXPORT TABLE SQL statement", 1, 31)},
      {"export table t to f with", E("Missing HEADERS in EXPORT TABLE SQL statement", 1, 25)},
      {"export table t to f columns a", E("Expected ( but instead found a in EXPORT TABLE SQL statement", 1, 29)},
      {"export table t to f columns (a,", E("Missing column name in EXPORT TABLE SQL statement", 1, 32)},
      {"export table t to f columns ('a')", E("Expected column name but instead found 'a' in EXPORT TABLE SQL statement", 1, 30)},
      {"export table t to f date dd", E("Expected date format string but instead found dd in EXPORT TABLE SQL statement", 1, 26)},
      {"export table t to f time 1", E("Expected time format string but instead found 1 in EXPORT TABLE SQL statement", 1, 26)},
      {"export table t to f decimal ',' with headers",
       E("Expected end of statement but instead found with in EXPORT TABLE SQL statement", 1, 33)},
      {"drop table if not exists t", E("Expected EXISTS but instead found not in DROP TABLE SQL statement", 1, 15)},
      {"drop table", E("Missing table name in DROP TABLE SQL statement", 1, 11)},
      {"empty table t x", E("Expected end of statement but instead found x in EMPTY TABLE SQL statement", 1, 15)},
      {"rename table a b", E("Expected TO but instead found b in RENAME TABLE SQL statement", 1, 16)},
      {"rename table a to 'b'", E("Expected table name but instead found 'b' in RENAME TABLE SQL statement", 1, 19)},
      {"drop index t.", E("Missing index name in DROP INDEX SQL statement", 1, 14)},
      {"optimize table t on 'x'", E("Expected index name but instead found 'x' in OPTIMIZE TABLE SQL statement", 1, 21)},
      {"optimize table t nobackup on x", E("Expected end of statement but instead found on in OPTIMIZE TABLE SQL statement", 1, 27)},
      {"repair table t force", E("Expected end of statement but instead found force in REPAIR TABLE SQL statement", 1, 16)},
      {"verify table t\\", E("Missing table name in VERIFY TABLE SQL statement", 1, 16)},
      {"start transaction with", E("Missing table name in START TRANSACTION SQL statement", 1, 23)},
      {"start transaction with a b", E("Expected end of statement but instead found b in START TRANSACTION SQL statement", 1, 26)},
      {"rollback work flush", E("Expected end of statement but instead found flush in ROLLBACK SQL statement", 1, 15)},
      {"commit flush work", E("Expected end of statement but instead found work in COMMIT SQL statement", 1, 14)},
      {"commit interval 5", E("Expected end of statement but instead found interval in COMMIT SQL statement", 1, 8)},
  };
  for (const TErrorCase& c : cases) EXPECT_EQ(PrepareError(db, c.Text, false), "ERR " + c.Error) << c.Text;
}

// Every prefix of well-formed statements, and random token soup, prepares or fails with an
// engine error: never a crash, a hang or another exception.
TEST(StatementRobustness, TruncatedAndScrambledStatementsGiveEngineErrors) {
  TFakeDatabase db;
  // These columns match the names used in the statements below, so with the resolver set many
  // texts get past name lookup and reach the later checks.
  db.AddTable("t", {{"a", FLD_INTEGER}, {"b", FLD_STRING, 10}, {"c", FLD_DATE}});
  db.AddTable("u", {{"k", FLD_INTEGER}, {"a", FLD_INTEGER}});
  // Each text packs in as many optional clauses as its kind allows in one go, because the prefixes
  // cut from it then end inside each of those clauses.
  const std::string statements[] = {
      "insert into t (a, b) values (?, 'x') commit interval 5 flush",
      "insert into t select k, a, null from u x where k in (select a from t) commit flush",
      "insert into t (select k from u)",
      "update t x set x.b = u.a from t x exclusive left join u on (x.a = u.k) where x.a > 1 "
      "commit interval 10 nojoinoptimize joinoptimizecosts",
      "delete from (t inner join u on t.a = u.k), \"\\Memory\\w\" where t.a is null commit flush",
      "create table if not exists t (a varchar(20) description 'x' not null primary key default "
      "'y' min -1 max +2 charcase upper compress 3, b decimal(10,2) unique, constraint c unique "
      "nocase primary key (a desc) compress full text index (a) stop words 'a' + 'b' space chars "
      "#9 include chars '_' description 'd' index page size 1024 blob block size 512 locale code 0 "
      "encrypted with 'p' user major version 1 user minor version 2 last autoinc 3)",
      "alter table if exists t add column if not exists z char(5) at 1 default 'q', redefine "
      "column if exists b c varchar(4) at 2 nullable, drop column if exists c date, add "
      "constraint x primary key (a), drop primary key, redefine unique primary key (a) "
      "description 'e' nobackup",
      "create unique nocase index if not exists i on t (a asc, b descending) compress dupbyte",
      "export table if exists t exclusive to \"f\" delimiter #9 with headers columns (a, b) date "
      "'d' time 't' decimal ','",
      "import table t from [f]",
      "optimize table t on i nobackup",
      "repair table if exists t forceindexrebuild",
      "rename table t to u",
      "drop index if exists t.i",
      "start transaction with t, u",
      "commit work flush",
      "rollback work",
  };
  auto check = [&](const std::string& text) {
    // Without a resolver a text is prepared with no table definitions to look up, and with one its
    // names are resolved too. Each pass has a new statement, so nothing is carried over from a
    // failed Prepare.
    for (bool withTables : {false, true}) {
      TQueryStatement statement(&db);
      if (withTables) statement.SetTableResolver(&db);
      try {
        statement.Prepare(text);
      } catch (const ETabraEngineError& e) {
        // Preparing without an error also passes. An engine error must carry one of these codes;
        // another code means a failure escaped from a place that malformed text should not reach.
        const uint16_t code = e.ErrorCode();
        EXPECT_TRUE(code == TABRA_SQLPARSE || code == TABRA_OSENOENT || code == TABRA_FLDLIMIT ||
                    code == TABRA_INDEXLIMIT)
            << text << " -> " << e.what();
      } catch (const std::exception& e) {
        ADD_FAILURE() << text << " -> " << e.what();
      }
    }
  };
  std::vector<std::string> words;
  for (const std::string& text : statements) {
    // Runs from the empty text (n = 0) up to and including the whole statement.
    for (size_t n = 0; n <= text.size(); ++n) check(text.substr(0, n));
    std::string word;
    // The added blank ends the last word, which would otherwise never be stored. Only blanks
    // separate words, so pieces such as "(a," keep their punctuation, and words that occur often
    // are drawn more often.
    for (char c : text + " ") {
      if (c == ' ') {
        if (!word.empty()) words.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
  }
  // The fixed seed makes each run try the same texts, so a failure can be repeated.
  std::mt19937 random(20240131);
  for (int i = 0; i < 3000; ++i) {
    const std::string& first = statements[random() % std::size(statements)];
    // Keeps the first two words, such as "export table", so that the statement is recognized and
    // the random words reach its own grammar. In "rollback work" no second blank is found, and
    // substr then takes the whole text.
    std::string text = first.substr(0, first.find(' ', first.find(' ') + 1));
    // From 0 to 11 words, so the bare two-word opening is tried as well.
    const size_t count = random() % 12;
    for (size_t w = 0; w < count; ++w) text += " " + words[random() % words.size()];
    check(text);
  }
}

}  // namespace
}  // namespace tb
