// Field rows on a real company's record: they load the bound columns of the current record, a
// row showing a code gives back the record of the code typed, and the rows' values go back into
// the record trimmed, except a memo's, whose blanks and line ends are the user's; a choice kept as
// one flag column per item loads as its item and goes back as its flags.
#include "app/forms/rowvalues.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/buttons.h"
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

TEST_F(RowValuesTest, ACodeRowAsksItsLookUpsOnlyForARecordAndACodeThatIsNotBlank) {
  std::vector<std::string> asked;
  TEdit edtLookup{&form, "edtLookup"};
  TFieldSet set;
  ShowsCodeOf(set.Add("&Code:", edtLookup, "depnrecno"),
              TCodeLookup{[&](int32_t record) {
                            asked.push_back("code of " + std::to_string(record));
                            return std::string(" C") + std::to_string(record) + " ";
                          },
                          [&](const std::string& code) {
                            asked.push_back("record of " + code);
                            return code == "C7" ? 7 : 0;
                          }});
  struct Case {
    const char* Name;
    Variant Stored;
    const char* Shown;
  };
  for (const Case& c : {Case{"7", Variant(7), "C7"}, Case{"0", Variant(0), ""}, Case{"-1", Variant(-1), ""},
                        Case{"null", Variant::Null(), ""}}) {
    set.Load([&](const std::string&) { return c.Stored; });
    EXPECT_EQ(edtLookup.Text(), c.Shown) << c.Name;
  }
  struct Typed {
    const char* Text;
    int32_t Record;
  };
  for (const Typed t : {Typed{" C7 ", 7}, Typed{"C8", 0}, Typed{"   ", 0}, Typed{"", 0}}) {
    edtLookup.SetText(t.Text);
    EXPECT_EQ(set.Value(edtLookup).AsInteger(), t.Record) << '"' << t.Text << '"';
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"code of 7", "record of C7", "record of C8"}));
}

// A remark ending in a space and a line end comes back from load and save as it was stored; the
// text column beside it is still trimmed.
TEST_F(RowValuesTest, AMemoEndingInASpaceAndALineEndSurvivesLoadAndSave) {
  const std::string remark = "Keep dry. \r\nFragile \r\n";
  Company().Exec("insert into stokdat (code, name) values ('PEN', 'Pen')");
  TTabraTable* items = dtaMod->FindTable("tblStokdat");
  ASSERT_NE(items, nullptr);
  items->Open();
  ASSERT_TRUE(items->Locate("code", Variant(std::string("PEN")), {}));
  items->Edit();
  items->FieldByName("fulldesc")->SetAsString(remark);
  items->Post();

  TMemo memFulldesc{&form, "memFulldesc"};
  TFieldSet set;
  set.Add("&Name:", edtName, "name");
  set.Add("&Full Desc.:", memFulldesc, "fulldesc").KeepsBlanks();
  set.Load(ColumnsOf(*items));
  EXPECT_EQ(memFulldesc.Text(), remark);
  edtName.SetText("  Blue pen  ");
  EXPECT_EQ(set.ChangedColumns(), std::vector<std::string>{"name"}) << "the memo loaded as stored is unchanged";

  items->Edit();
  WriteColumnValues(*items, set.Values());
  items->Post();
  items->Close();
  items->Open();
  ASSERT_TRUE(items->Locate("code", Variant(std::string("PEN")), {}));
  EXPECT_EQ(items->FieldByName("fulldesc")->AsString(), remark);
  EXPECT_EQ(TrimRight(items->FieldByName("name")->AsString()), "Blue pen");
  items->Close();
}

// A choice kept as flags: the item whose flag is set loads into the group, the item picked sets
// its flag and clears the others', and the item no flag marks clears them all.
TEST_F(RowValuesTest, AChoiceKeptAsFlagsLoadsAsItsItemAndGoesBackAsItsFlags) {
  Company().Exec("insert into stokdat (code, name) values ('PEN', 'Pen')");
  TTabraTable* items = dtaMod->FindTable("tblStokdat");
  ASSERT_NE(items, nullptr);
  items->Open();
  ASSERT_TRUE(items->Locate("code", Variant(std::string("PEN")), {}));
  const TFlagChoice kind{"kind", {"", "isrm", "nonstock"}};
  EXPECT_EQ(ChosenItem(*items, kind).AsInteger(), 0) << "no flag set: the item no flag marks";

  TRadioGroup rgpKind{&form, "rgpKind"};
  rgpKind.SetItems({"Stock", "Raw material", "Non-stock"});
  TFieldSet set;
  set.Add("&Name:", edtName, "name");
  set.Add("Kind", rgpKind, kind.Name);
  struct Case {
    int Picked;
    bool Isrm, Nonstock;
  };
  for (const Case c : {Case{2, false, true}, Case{1, true, false}, Case{0, false, false}}) {
    set.Load(ColumnsOf(*items, {kind}));
    rgpKind.SetItemIndex(c.Picked);
    items->Edit();
    WriteColumnValues(*items, set.Values(), {kind});
    items->Post();
    EXPECT_EQ(items->FieldByName("isrm")->AsBoolean(), c.Isrm) << c.Picked;
    EXPECT_EQ(items->FieldByName("nonstock")->AsBoolean(), c.Nonstock) << c.Picked;
    set.Load(ColumnsOf(*items, {kind}));
    EXPECT_EQ(rgpKind.ItemIndex(), c.Picked) << "the stored flags load as the item picked";
  }
  EXPECT_EQ(TrimRight(items->FieldByName("name")->AsString()), "Pen");
  items->Close();
}

}  // namespace
}  // namespace tb
