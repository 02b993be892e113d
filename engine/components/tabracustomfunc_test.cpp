// Custom SQL functions through the engine component's OnCustomFunction on real tables: called
// from SQL and from a filter with NULL and non-NULL arguments, results converted to the declared
// type, and an over-long text result refused.
#include <gtest/gtest.h>

#include <string>

#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraparams.h"
#include "engine/components/tabraquery.h"
#include "engine/components/testing/datasettest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class CustomFunctionTest : public ::testing::Test {
protected:
  void SetUp() override {
    Declare("TWICE", ftInteger, {ftInteger});
    Declare("LABEL", ftString, {ftInteger});
    Declare("LONGTEXT", ftString, {});
    Declare("NOTHING", ftInteger, {});
    DefaultEngine().SetOnCustomFunction([this](TTabraEngine&, const std::string& name,
                                               TTabraParams& params, Variant& result) {
      names_ += name + ";";
      if (name == "TWICE") {
        if (!params.Items(0)->IsNull()) result = Variant(2 * params.Items(0)->AsInteger());
      } else if (name == "LABEL") {
        result = Variant(10 * params.Items(0)->AsInteger());  // an integer for a text result
      } else if (name == "LONGTEXT") {
        result = Variant(std::string(513, 'x'));
      }  // NOTHING leaves the result Null
    });
    db_.SetDatabaseName("Funcs");
    db_.SetDirectory(dir_.Path());
    db_.Open();
    dsctest::CreateItemsTable(*db_.EngineDirectory(), "items", false);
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
  // Field `field` of every row of the query, ";"-separated; NULL shows as "<null>".
  std::string Rows(const std::string& sql, const std::string& field, const std::string& filter = "") {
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
      out += (f->IsNull() ? std::string("<null>") : f->AsString()) + ";";
    }
    return out;
  }

  TTestTempDir dir_;
  TTabraDatabase db_;
  std::string names_;
};

TEST_F(CustomFunctionTest, SqlCallsConvertResultsAndPassNulls) {
  EXPECT_EQ(Rows("select Name, TWICE(Id) as T from items order by Name", "T"), "<null>;2;4;");
  EXPECT_NE(names_.find("TWICE;"), std::string::npos);
  EXPECT_EQ(Rows("select LABEL(Id) as L from items where Id = 2", "L"), "20;");
  EXPECT_EQ(Rows("select NOTHING() as N from items where Id = 1", "N"), "<null>;");
}

TEST_F(CustomFunctionTest, FiltersCallTheFunction) {
  EXPECT_EQ(Rows("select * from items", "Name", "TWICE(Id) = 4"), "two;");
}

TEST_F(CustomFunctionTest, AnOverLongTextResultIsRefused) {
  std::string message;
  try {
    Rows("select LONGTEXT() as X from items where Id = 1", "X");
  } catch (const std::exception& e) {
    message = e.what();
  }
  EXPECT_NE(message.find("LONGTEXT is longer than 512 characters"), std::string::npos) << message;
}

TEST_F(CustomFunctionTest, WithoutTheEventEveryCallIsNull) {
  DefaultEngine().SetOnCustomFunction(nullptr);
  EXPECT_EQ(Rows("select TWICE(Id) as T from items where Id = 1", "T"), "<null>;");
}

}  // namespace
}  // namespace tb
