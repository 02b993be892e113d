// Custom SQL functions through the engine component's OnCustomFunction on real tables: every
// declared result type served from every kind of handler result, NULL and non-NULL, called from
// SQL and from a filter; every parameter type reaching the handler with its value, NULLs and
// long texts in the memo form included; and an over-long text result refused.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraparams.h"
#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {
namespace {

// A text over 40 characters as its length and first letter ("600xy").
std::string Short(const std::string& text) {
  if (text.size() <= 40) return text;
  return IntToStr(int64_t(text.size())) + "x" + text.substr(0, 1);
}

// What a P_ function was handed for its one parameter: its type, then its value ("<null>" for
// none; dates to the millisecond).
std::string Describe(const TTabraParam& p) {
  const TFormatSettings& fs = DefaultFormatSettings();
  std::string s = FieldTypeName(p.DataType());
  if (p.IsNull()) return s + " <null>";
  const Variant& v = p.Value();
  if (v.VarType() == varDate)
    return s + " " + FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v.AsDateTime(), fs);
  return s + " " + Short(v.AsString(fs));
}

class CustomFunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Declare("TWICE", ftInteger, {ftInteger});
    // R_<type>: no parameters, answers next_, declared with that result type.
    for (const auto& [name, type] : kResultFunctions) Declare(name, type, {});
    // P_<type>: one parameter of that type, answers what it was handed as text.
    for (const auto& [name, type] : kParamFunctions) Declare(name, ftString, {type});
    DefaultEngine().SetOnCustomFunction([this](TTabraEngine& sender, const std::string& name,
                                               TTabraParams& params, Variant& result) {
      EXPECT_EQ(&sender, &DefaultEngine());
      EXPECT_TRUE(result.IsNull()) << "the result starts Null";
      names_ += name + ";";
      if (name == "TWICE") {
        if (!params.Items(0)->IsNull()) result = Variant(2 * params.Items(0)->AsInteger());
      } else if (name.starts_with("R_")) {
        result = next_;
      } else if (name.starts_with("P_")) {
        EXPECT_EQ(params.Count(), 1);
        result = Variant(Describe(*params.Items(0)));
      }
    });
    db_.SetDatabaseName("Funcs");
    db_.SetDirectory(dir_.Path());
    db_.Open();
    dsctest::CreateItemsTable(*EngineDirectoryOf(db_), "items", false);
    Run("insert into items (Id, Name) values (1, 'one');"
        "insert into items (Id, Name) values (2, 'two');"
        "insert into items (Name) values ('none')");
  }
  void TearDown() override {
    db_.Close();
    DefaultEngine().SetActive(false);
    DefaultEngine().SetOnCustomFunction(nullptr);
    DefaultEngine().Functions().Clear();
  }
  static void Declare(const std::string& name, TFieldType result,
                      std::initializer_list<TFieldType> params) {
    TTabraFunction& f = *DefaultEngine().Functions().Add();
    f.SetName(name);
    f.SetResultType(result);
    for (TFieldType p : params) f.Params().Add()->SetDataType(p);
  }
  void Run(const std::string& sql) {
    TTabraQuery q;
    q.SetDatabaseName("Funcs");
    q.SetSQLText(sql);
    q.ExecSQL();
  }
  // Field `field` of every row of the query, ";"-separated; NULL shows as "<null>", long texts
  // as Short gives them.
  std::string Rows(const std::string& sql, const std::string& field,
                   const std::string& filter = "") {
    TTabraQuery q;
    q.SetDatabaseName("Funcs");
    q.SetSQLText(sql);
    if (!filter.empty()) {
      q.SetFilter(filter);
      q.SetFiltered(true);
    }
    q.Open();
    std::string out;
    for (q.First(); !q.Eof(); q.Next()) {
      TField* f = q.FieldByName(field);
      out += (f->IsNull() ? std::string("<null>") : Short(f->AsString())) + ";";
    }
    return out;
  }
  std::string ErrorOf(const std::string& sql) {
    try {
      Rows(sql, "X");
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  static constexpr std::pair<const char*, TFieldType> kResultFunctions[] = {
      {"R_STRING", ftString},     {"R_INTEGER", ftInteger}, {"R_SMALLINT", ftSmallint},
      {"R_WORD", ftWord},         {"R_LARGEINT", ftLargeint}, {"R_FLOAT", ftFloat},
      {"R_CURRENCY", ftCurrency}, {"R_BCD", ftBCD},         {"R_BOOLEAN", ftBoolean},
      {"R_DATE", ftDate},         {"R_TIME", ftTime},       {"R_DATETIME", ftDateTime},
      {"R_MEMO", ftMemo},         {"R_BLOB", ftBlob},
  };
  static constexpr std::pair<const char*, TFieldType> kParamFunctions[] = {
      {"P_STRING", ftString},     {"P_MEMO", ftMemo},       {"P_INTEGER", ftInteger},
      {"P_SMALLINT", ftSmallint}, {"P_WORD", ftWord},       {"P_LARGEINT", ftLargeint},
      {"P_FLOAT", ftFloat},       {"P_CURRENCY", ftCurrency}, {"P_BCD", ftBCD},
      {"P_BOOLEAN", ftBoolean},   {"P_DATE", ftDate},       {"P_TIME", ftTime},
      {"P_DATETIME", ftDateTime},
  };

  TTestTempDir dir_;
  TTabraDatabase db_;
  std::string names_;
  Variant next_;  // what the R_ functions answer
};

TEST_F(CustomFunctionTest, EveryResultTypeTakesEveryConvertibleKindFromSqlAndFilters) {
  const TDateTime moment = EncodeDate(2024, 2, 29) + EncodeTime(13, 14, 15, 250);
  struct TCase {
    const char* function;
    Variant result;
    const char* expected;  // the value as text, "<null>" for no value
  };
  const TCase cases[] = {
      // A text result of a text function, and other kinds given as their text.
      {"R_STRING", Variant("abc"), "abc"},
      {"R_STRING", Variant(int32_t(20)), "20"},
      {"R_STRING", Variant(true), "True"},
      {"R_STRING", Variant(2.5), "2.5"},
      {"R_STRING", Variant(Currency::FromInt(3)), "3"},
      {"R_STRING", Variant::FromDate(moment), "2024-02-29 13:14:15.250"},
      {"R_STRING", Variant::Null(), "<null>"},
      // Integers: range checked, texts read, fractions cut toward zero.
      {"R_INTEGER", Variant("42"), "42"},
      {"R_INTEGER", Variant("forty"), "<null>"},
      {"R_INTEGER", Variant(-2.7), "-2"},
      {"R_INTEGER", Variant(), "<null>"},
      {"R_SMALLINT", Variant(int16_t(-7)), "-7"},
      {"R_SMALLINT", Variant(int32_t(70000)), "<null>"},
      {"R_WORD", Variant(int32_t(65535)), "65535"},
      {"R_WORD", Variant(int32_t(-1)), "<null>"},
      {"R_LARGEINT", Variant(int32_t(5)), "5"},
      {"R_LARGEINT", Variant(int64_t(1000000000000001)), "1000000000000001"},
      {"R_LARGEINT", Variant("9000000000000000000"), "9000000000000000000"},
      {"R_LARGEINT", Variant::Null(), "<null>"},
      // Floating point, money and BCD.
      {"R_FLOAT", Variant(2.5), "2.5"},
      {"R_FLOAT", Variant(Currency::FromInt(12)), "12"},
      {"R_CURRENCY", Variant(1.25), "1.25"},
      {"R_BCD", Variant(Currency::FromRaw(123456)), "12.3456"},
      {"R_BCD", Variant(2.5), "2.5"},
      {"R_BCD", Variant("7.25"), "7.25"},
      {"R_BCD", Variant::Null(), "<null>"},
      {"R_BOOLEAN", Variant(true), "True"},
      {"R_BOOLEAN", Variant(int32_t(0)), "False"},
      {"R_BOOLEAN", Variant::Null(), "<null>"},
      // Dates and times, from a date and from their text; an integer is no date.
      {"R_DATE", Variant::FromDate(moment), "2024-02-29"},
      {"R_DATE", Variant("2024-03-01"), "2024-03-01"},
      {"R_DATE", Variant(int32_t(5)), "<null>"},
      {"R_DATE", Variant::Null(), "<null>"},
      {"R_TIME", Variant::FromDate(moment), "13:14:15.250"},
      {"R_DATETIME", Variant::FromDate(moment), "2024-02-29 13:14:15.250"},
      {"R_DATETIME", Variant(), "<null>"},
      // BLOB results take a text as it stands and nothing else.
      {"R_MEMO", Variant("memo text"), "memo text"},
      {"R_MEMO", Variant(int32_t(5)), "<null>"},
      {"R_BLOB", Variant(std::string(700, 'b')), "700xb"},
  };
  for (const TCase& c : cases) {
    const std::string f = c.function;
    const bool isNull = std::string(c.expected) == "<null>";
    SCOPED_TRACE(f + " -> " + c.expected);
    next_ = c.result;
    const bool blob = f == "R_MEMO" || f == "R_BLOB";
    // The value as the engine's own text (BLOBs as they stand).
    const std::string text = blob ? f + "()" : "CAST(" + f + "() AS VARCHAR(100))";
    EXPECT_EQ(Rows("select " + text + " as X from items where Id = 1", "X"),
              std::string(c.expected) + ";");
    // From a filter: NULL or not on every row, and the value compared.
    EXPECT_EQ(Rows("select Name from items", "Name", f + "() IS NULL"),
              isNull ? "one;two;none;" : "");
    if (!blob && !isNull) {
      EXPECT_EQ(Rows("select Name from items where Id = 2", "Name",
                     text + " = '" + c.expected + "'"),
                "two;");
    }
  }
}

TEST_F(CustomFunctionTest, ResultColumnsHaveTheDeclaredType) {
  TTabraQuery q;
  q.SetDatabaseName("Funcs");
  q.SetSQLText("select R_STRING() as S, R_WORD() as W, R_BCD() as B, R_DATE() as D "
               "from items where Id = 1");
  next_ = Variant::FromDate(EncodeDate(2024, 2, 29));
  q.Open();
  EXPECT_EQ(q.FieldByName("S")->DataType(), ftString);
  EXPECT_EQ(q.FieldByName("W")->DataType(), ftWord);
  EXPECT_EQ(q.FieldByName("B")->DataType(), ftBCD);
  EXPECT_EQ(q.FieldByName("D")->DataType(), ftDate);
  EXPECT_EQ(q.FieldByName("D")->AsDateTime(), EncodeDate(2024, 2, 29));
  EXPECT_TRUE(q.FieldByName("W")->IsNull()) << "a date is no word";
}

TEST_F(CustomFunctionTest, EveryParameterTypeReachesTheHandlerWithItsValueOrNull) {
  Run("create table typed (K integer, S varchar(20), M memo, I integer, SI smallint, W word, "
      "L largeint, F float, C money, B decimal(10,2), BO boolean, D date, T time, TS timestamp)");
  Run("insert into typed (K, S, M, I, SI, W, L, F, C, B, BO, D, T, TS) values (1, 'text  ', "
      "'a memo', -5, -3, 65535, 9000000000000000000, 2.5, 12.34, 1234.56, true, "
      "'2024-02-29', '13:14:15.250', '2024-02-29 13:14:15.250');"
      "insert into typed (K) values (2)");
  struct TCase {
    const char* call;
    const char* value;  // handed for row 1
    const char* null;   // handed for row 2
  };
  const TCase cases[] = {
      {"P_STRING(S)", "String text", "String <null>"},
      {"P_MEMO(M)", "Memo a memo", "Memo <null>"},
      {"P_INTEGER(I)", "Integer -5", "Integer <null>"},
      {"P_SMALLINT(SI)", "SmallInt -3", "SmallInt <null>"},
      {"P_WORD(W)", "Word 65535", "Word <null>"},
      {"P_LARGEINT(L)", "LargeInt 9000000000000000000", "LargeInt <null>"},
      {"P_FLOAT(F)", "Float 2.5", "Float <null>"},
      {"P_CURRENCY(C)", "Currency 12.34", "Currency <null>"},
      {"P_BCD(B)", "BCD 1234.56", "BCD <null>"},
      {"P_BOOLEAN(BO)", "Boolean True", "Boolean <null>"},
      {"P_DATE(D)", "Date 2024-02-29 00:00:00.000", "Date <null>"},
      {"P_TIME(T)", "Time 1899-12-30 13:14:15.250", "Time <null>"},
      {"P_DATETIME(TS)", "DateTime 2024-02-29 13:14:15.250", "DateTime <null>"},
      // Texts over 512 characters come in the memo form, to a text or a memo parameter.
      {"P_STRING(REPEAT('y', 600))", "Memo 600xy", "Memo 600xy"},
      {"P_MEMO(REPEAT('z', 513))", "Memo 513xz", "Memo 513xz"},
      {"P_STRING(REPEAT('y', 512))", "String 512xy", "String 512xy"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Rows(std::string("select K, ") + c.call + " as X from typed order by K", "X"),
              std::string(c.value) + ";" + c.null + ";");
  }
  // The same parameters from a filter.
  EXPECT_EQ(Rows("select * from typed", "K", "P_DATE(D) = 'Date <null>'"), "2;");
  EXPECT_EQ(Rows("select * from typed", "K", "P_MEMO(M) = 'Memo a memo'"), "1;");
}

TEST_F(CustomFunctionTest, IntegerArgumentsAndResultsFromSqlAndFilters) {
  EXPECT_EQ(Rows("select Name, TWICE(Id) as T from items order by Name", "T"), "<null>;2;4;");
  EXPECT_NE(names_.find("TWICE;"), std::string::npos);
  EXPECT_EQ(Rows("select * from items", "Name", "TWICE(Id) = 4"), "two;");
}

TEST_F(CustomFunctionTest, AnOverLongTextResultIsRefusedWhateverTheDeclaredType) {
  next_ = Variant(std::string(512, 'x'));
  EXPECT_EQ(Rows("select R_STRING() as X from items where Id = 1", "X"), "512xx;");
  next_ = Variant(std::string(513, 'x'));
  for (const char* f : {"R_STRING", "R_INTEGER", "R_DATE"}) {
    SCOPED_TRACE(f);
    const std::string message =
        ErrorOf(std::string("select ") + f + "() as X from items where Id = 1");
    EXPECT_NE(message.find(std::string("The result of the function ") + f +
                           " is longer than 512 characters"),
              std::string::npos)
        << message;
  }
  // A BLOB takes any length.
  EXPECT_EQ(Rows("select LENGTH(R_MEMO()) as X from items where Id = 1", "X"), "513;");
}

TEST_F(CustomFunctionTest, WithoutTheEventEveryCallIsNull) {
  DefaultEngine().SetOnCustomFunction(nullptr);
  EXPECT_EQ(Rows("select TWICE(Id) as T from items where Id = 1", "T"), "<null>;");
}

}  // namespace
}  // namespace tb
