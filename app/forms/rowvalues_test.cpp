// Field rows on a real company's record: they load the bound columns of the current record, a
// row showing a code gives back the record of the code typed, and the rows' values go back into
// the record trimmed.
#include "app/forms/rowvalues.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {
namespace {

class RowValuesTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Company().Exec("insert into glac (glcode, glname) values ('DEPN', 'Depreciation')");
    Company().Exec("insert into glac (glcode, glname) values ('PROV', 'Provision')");
    depn_ = std::stoi(Company().Scalar("select record from glac where glcode='DEPN'"));
    prov_ = std::stoi(Company().Scalar("select record from glac where glcode='PROV'"));
    Company().Exec("insert into assetcat (code, name, depnrecno) values ('CAR', 'Cars', " + std::to_string(depn_) + ")");
    table_ = dtaMod->FindTable("tblAssetcat");
    ASSERT_NE(table_, nullptr);
    table_->Open();
    fields.Add("&Code:", edtCode, "code");
    fields.Add("&Name:", edtName, "name");
    ShowsCodeOf(fields.Add("&Depn.:", edtDepncode, "depnrecno"), "glac");
    fields.Add("&Provision:", edtProvcode);  // not bound: never loaded nor written
  }
  void TearDown() override {
    table_->Close();
    TCompanyTest::TearDown();
  }
  TTabraTable* table_ = nullptr;
  int32_t depn_ = 0, prov_ = 0;
  TForm form{"frmRows"};
  TEdit edtCode{&form, "edtCode"};
  TEdit edtName{&form, "edtName"};
  TEdit edtDepncode{&form, "edtDepncode"};
  TEdit edtProvcode{&form, "edtProvcode"};
  TFieldSet fields;
};

TEST_F(RowValuesTest, RowsLoadTheRecordAndShowTheCodeOfTheRecordAColumnHolds) {
  edtProvcode.SetText("kept");
  fields.Load(ColumnsOf(*table_));
  EXPECT_EQ(edtCode.Text(), "CAR");
  EXPECT_EQ(edtName.Text(), "Cars");
  EXPECT_EQ(edtDepncode.Text(), "DEPN");
  EXPECT_EQ(edtProvcode.Text(), "kept");
  EXPECT_EQ(fields.Value("depnrecno").AsInteger(), depn_);
  EXPECT_FALSE(fields.Changed());

  struct Case {
    const char* Typed;
    int32_t Record;
  };
  for (const Case c : {Case{"PROV", prov_}, Case{" PROV ", prov_}, Case{"NONE", 0}, Case{"", 0}}) {
    edtDepncode.SetText(c.Typed);
    EXPECT_EQ(fields.Value(edtDepncode).AsInteger(), c.Record) << c.Typed;
  }
  fields.Load(std::map<std::string, Variant>{});
  EXPECT_EQ(edtDepncode.Text(), "") << "no record shows no code";
}

TEST_F(RowValuesTest, TheChangedValuesGoBackIntoTheRecordTrimmed) {
  fields.Load(ColumnsOf(*table_));
  edtName.SetText("  Vans  ");
  edtDepncode.SetText("PROV");
  EXPECT_EQ(fields.ChangedColumns(), (std::vector<std::string>{"name", "depnrecno"}));
  table_->Edit();
  WriteColumnValues(*table_, fields.ChangedValues());
  table_->Post();
  EXPECT_EQ(TrimRight(Company().Scalar("select name from assetcat where code='CAR'")), "Vans");
  EXPECT_EQ(Company().Scalar("select depnrecno from assetcat where code='CAR'"), std::to_string(prov_));
}

}  // namespace
}  // namespace tb
