// Parameters whose type is not the type of the column they meet: each column type against each
// parameter type either converts (the row is found, the sum is right) or is refused with the
// engine's type error; never an empty result for want of a conversion.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "engine/storage/base/engerror.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using TBind = std::function<void(TTabraParam&)>;

TBind Int(int32_t v) { return [v](TTabraParam& p) { p.SetAsInteger(v); }; }
TBind Flt(double v) { return [v](TTabraParam& p) { p.SetAsFloat(v); }; }
TBind Cur(double v) {
  return [v](TTabraParam& p) { p.SetAsCurrency(Currency::FromExtended(Extended(v))); };
}
TBind Bcd(double v) {
  return [v](TTabraParam& p) { p.SetAsBCD(Currency::FromExtended(Extended(v))); };
}
TBind Str(const char* v) { return [v](TTabraParam& p) { p.SetAsString(v); }; }
TBind Bool(bool v) { return [v](TTabraParam& p) { p.SetAsBoolean(v); }; }
TBind Date(int y, int m, int d) {
  return [=](TTabraParam& p) { p.SetAsDate(EncodeDate(y, m, d)); };
}
TBind Time(int h, int n, int s) {
  return [=](TTabraParam& p) { p.SetAsTime(EncodeTime(h, n, s, 0)); };
}
TBind Stamp(int y, int m, int d, int h, int n) {
  return [=](TTabraParam& p) {
    p.SetAsDateTime(EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0));
  };
}

constexpr int kRefused = -1;

class QueryParamTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.SetDatabaseName("Work");
    db_.SetDirectory(dir_.Path());
    db_.Open();
    db_.Execute(
        "CREATE TABLE pt (i INTEGER, f FLOAT, b DECIMAL(10,2), s VARCHAR(10), d DATE, t TIME, "
        "ts TIMESTAMP, ok BOOLEAN)");
    db_.Execute(
        "INSERT INTO pt VALUES (2, 2.5, 3.25, '2', '2024-01-31', '10:30:00', "
        "'2024-01-31 10:30:00', TRUE)");
    db_.Execute(
        "INSERT INTO pt VALUES (7, 9.5, 8.75, 'x', '2023-05-01', '08:00:00', "
        "'2023-05-01 08:00:00', FALSE)");
  }
  void TearDown() override {
    db_.Close();
    DefaultEngine().SetActive(false);
  }
  // The rows `where` finds with the parameter bound, or kRefused when an engine error refuses.
  int Count(const std::string& where, const TBind& bind) {
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText("SELECT * FROM pt WHERE " + where);
    bind(*q.ParamByName("p"));
    try {
      q.Open();
    } catch (const ETabraEngineError&) {
      return kRefused;
    }
    return q.RecordCount();
  }

  TTestTempDir dir_;
  TTabraDatabase db_;
};

TEST_F(QueryParamTypeTest, ColumnTypeAgainstParameterTypeConvertsOrIsRefused) {
  const struct {
    const char* Where;
    TBind Bind;
    int Rows;
  } cases[] = {
      // INTEGER column
      {"i = :p", Int(2), 1},
      {"i = :p", Flt(2.0), 1},
      {"i = :p", Cur(2), 1},
      {"i = :p", Bcd(2), 1},
      {"i = :p", Str("2"), 1},
      {"i >= :p", Str("3"), 1},
      {"i = :p", Str("two"), kRefused},
      // FLOAT column
      {"f = :p", Flt(2.5), 1},
      {"f = :p", Cur(2.5), 1},
      {"f > :p", Int(2), 2},
      {"f = :p", Str("2.5"), 1},
      {"f = :p", Str("abc"), kRefused},
      // BCD column
      {"b = :p", Bcd(3.25), 1},
      {"b = :p", Cur(3.25), 1},
      {"b = :p", Flt(3.25), 1},
      {"b > :p", Int(3), 2},
      {"b = :p", Str("3.25"), 1},
      {"b = :p", Str("x"), kRefused},
      // VARCHAR column
      {"s = :p", Str("2"), 1},
      {"s = :p", Int(2), 1},
      // DATE column
      {"d = :p", Date(2024, 1, 31), 1},
      {"d = :p", Str("2024-01-31"), 1},
      {"d < :p", Str("2024-01-01"), 1},
      {"d = :p", Str("31 January"), kRefused},
      {"d >= :p", Stamp(2024, 1, 1, 0, 0), 1},
      // TIME column
      {"t = :p", Time(10, 30, 0), 1},
      {"t = :p", Str("10:30:00"), 1},
      {"t = :p", Str("late"), kRefused},
      // TIMESTAMP column
      {"ts = :p", Stamp(2024, 1, 31, 10, 30), 1},
      {"ts = :p", Str("2024-01-31 10:30:00"), 1},
      {"ts >= :p", Date(2024, 1, 1), 1},
      {"ts = :p", Str("soon"), kRefused},
      // BOOLEAN column
      {"ok = :p", Bool(true), 1},
      {"ok = :p", Bool(false), 1},
      {"ok = :p", Str("True"), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Count(c.Where, c.Bind), c.Rows) << c.Where;
  }
}

TEST_F(QueryParamTypeTest, ArithmeticWithAParameterOfAnotherTypeStoresTheRightValue) {
  // A Float added to a BCD column stored 0: the BCD arithmetic read the Float's bytes as BCD.
  const struct {
    TBind Bind;
    const char* Expected;
  } cases[] = {
      {Flt(1.5), "4.75"},
      {Cur(1.5), "6.25"},
      {Int(2), "8.25"},
      {Bcd(0.25), "8.5"},
      {Str("1.5"), "10"},
  };
  for (const auto& c : cases) {
    TTabraQuery update;
    update.SetDatabaseName("Work");
    update.SetSQLText("UPDATE pt SET b = b + :p WHERE i = 2");
    c.Bind(*update.ParamByName("p"));
    update.ExecSQL();
    EXPECT_EQ(update.RowsAffected(), 1);
    TTabraQuery q;
    q.SetDatabaseName("Work");
    q.SetSQLText("SELECT b FROM pt WHERE i = 2");
    q.Open();
    EXPECT_EQ(q.FieldByName("b")->AsString(), c.Expected);
  }
}

}  // namespace
}  // namespace tb
