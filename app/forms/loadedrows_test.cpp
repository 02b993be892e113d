// The rows an entry form loaded, against another workstation (a real second process on the same
// company): what counts as a change of a record and of a document's lines, and the save of a
// form that keeps them: refused with the stored record shown again when another workstation
// changed it, refused (every time) when it deleted it, saved when nobody else touched it, and saved
// again after its own earlier save.
#include "app/forms/loadedrows.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/forms/entryform.h"
#include "app/forms/savetx.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"

namespace tb {
namespace {

constexpr int64_t kAdd = 9100105, kChange = 9100110, kDisplay = 9100115;

// A code-table form as the program's are: it changes an area's name, keeps the row it loaded and
// stays open after a save (Save-and-stay).
class TfrmAreaName : public TEntryForm {
 public:
  TEdit edtName{this, "edtName"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};

  explicit TfrmAreaName(int32_t record) : TEntryForm("frmAreaName"), record_(record) {
    SetUpSaveCancel(cmdOK, cmdCancel, [this] { Save(); });
    SetSaveButton(cmdOK);
    WatchField(edtName);
    SetTag(kChange);
  }
  int saves = 0;

 protected:
  void FirstShow() override {
    ModeFromTag({kAdd, kChange, kDisplay});
    Load(StoredRowOf("area", record_));
  }
  void ShowStoredAgain() override { Load(StoredRowOf("area", record_)); }

 private:
  void Load(const TStoredRow& row) {
    TLoadScope loading(*this);
    edtName.SetText(row.at("name").AsString());
    LoadedRows().Clear();
    LoadedRows().Keep("area", record_, std::map<std::string, Variant>(row.begin(), row.end()));
  }
  void Save() {
    if (SaveInTransaction({"area"}, [this] {
          RunSql("update area set name=:cName where record=:nRecord",
                 {{"cName", Variant(edtName.Text())}, {"nRecord", Variant(record_)}});
        }, SRecordNotSaved, this)) {
      ++saves;
      SetFieldsChanged(false);
    }
  }
  int32_t record_;
};

class LoadedRowsTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    testing_sql::Exec("delete from area; insert into area (code, name) values ('14', 'KUALA LUMPUR'); "
                      "insert into area (code, name) values ('10', 'SELANGOR')");
    area_ = testing_sql::IntOf("select record from area where code='14'");
  }
  // Another workstation runs the statement and commits.
  void Other(const std::string& sql) { RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql); }
  std::string StoredName() const {
    return testing_sql::TextOf("select name from area where record=:n", {{"n", Variant(area_)}});
  }
  std::unique_ptr<TfrmAreaName> Open() {
    auto f = TForm::Create<TfrmAreaName>(area_);
    f->Show();
    return f;
  }
  void Type(TfrmAreaName& f, const std::string& name) {
    Ui().Focus(f.edtName);
    f.edtName.SetText(name);
  }
  int32_t area_ = 0;
};

TEST_F(LoadedRowsTest, ARowChangedAtAnotherWorkstationRefusesTheSaveAndTheFormShowsItAsStored) {
  auto f = Open();
  Type(*f, "WP KUALA LUMPUR");
  Other("update area set name='KL (OTHER)' where code='14'");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordChangedElsewhere});
  EXPECT_EQ(StoredName(), "KL (OTHER)") << "the other workstation's change stays";
  EXPECT_EQ(f->saves, 0);
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->edtName.Text(), "KL (OTHER)") << "the form shows the record as stored";
  EXPECT_FALSE(f->FieldsChanged());

  // What the form now shows is what it loaded: a change typed over it saves.
  Ui().ClearMessages();
  Type(*f, "WILAYAH PERSEKUTUAN");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(StoredName(), "WILAYAH PERSEKUTUAN");
}

TEST_F(LoadedRowsTest, ARowDeletedAtAnotherWorkstationRefusesTheSaveAgainAndAgain) {
  auto f = Open();
  Type(*f, "WP KUALA LUMPUR");
  Other("delete from area where code='14'");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordDeletedElsewhere});
  EXPECT_EQ(testing_sql::IntOf("select count(*) from area where code='14'"), 0) << "nothing written";
  EXPECT_TRUE(f->Visible());
  EXPECT_FALSE(f->FieldsChanged()) << "nothing of it can be saved: it closes without asking";
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordDeletedElsewhere});
  f->Close();
  EXPECT_FALSE(f->Visible());
}

TEST_F(LoadedRowsTest, ARowNobodyElseChangedSavesAndTheFormsOwnNextSaveToo) {
  auto f = Open();
  // Another workstation's change of another row is none of this form's business.
  Other("update area set name='SELANGOR DARUL EHSAN' where code='10'");
  Type(*f, "WP KUALA LUMPUR");
  Ui().Click(f->cmdOK);
  Type(*f, "WILAYAH PERSEKUTUAN KUALA LUMPUR");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(f->saves, 2);
  EXPECT_EQ(StoredName(), "WILAYAH PERSEKUTUAN KUALA LUMPUR");
  // The form's image is the row its last save left: another workstation's change after it is
  // still seen.
  Other("update area set name='KL' where code='14'");
  Type(*f, "KUALA LUMPUR");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordChangedElsewhere});
  EXPECT_EQ(StoredName(), "KL");
}

// The form saves inside a caller's transaction: what it wrote is its image only once that
// transaction commits. Rolled back, the form still holds the rows as stored, so that its next
// save is not taken for another workstation's change (nor the rolled-back one for its own).
TEST_F(LoadedRowsTest, ASaveInsideACallersTransactionIsTheFormsImageOnlyOnceThatOneCommits) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    testing_sql::Exec("update area set name='KUALA LUMPUR' where code='14'");
    Ui().ClearMessages();
    auto f = Open();
    Type(*f, "WP KUALA LUMPUR");
    const auto callers = [&] {
      InCompanyTransaction({"area"}, [&] {
        Ui().Click(f->cmdOK);
        if (!commit) throw std::runtime_error("the caller's next step failed");
      });
    };
    if (commit) {
      callers();
    } else {
      EXPECT_THROW(callers(), std::runtime_error);
    }
    EXPECT_EQ(StoredName(), commit ? "WP KUALA LUMPUR" : "KUALA LUMPUR");
    Type(*f, "WILAYAH PERSEKUTUAN");
    Ui().Click(f->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(StoredName(), "WILAYAH PERSEKUTUAN");
    f->Close();
  }
}

// A document: its header and its lines, what another workstation does to either.
TEST_F(LoadedRowsTest, ADocumentCountsAsChangedByAnyChangeOfItsHeaderOrOfItsLines) {
  struct TCase {
    const char* What;
    const char* Sql;  // run by the other workstation ("#": the document's record); "" for none
    TStoredState Expected;
  } cases[] = {
      {"nothing", "", TStoredState::Unchanged},
      {"another document's line", "update salesdet set qty=9 where maindesc='LINE X'", TStoredState::Unchanged},
      {"a column not compared", "update sales set invprinted=True where invno='INV1'", TStoredState::Unchanged},
      {"the header", "update sales set pono='PO-OTHER' where invno='INV1'", TStoredState::Changed},
      {"a line", "update salesdet set qty=5 where maindesc='LINE A'", TStoredState::Changed},
      {"a line added", "insert into salesdet (salerecno, maindesc, qty) values (#, 'LINE C', 1)",
       TStoredState::Changed},
      {"a line deleted", "delete from salesdet where maindesc='LINE B'", TStoredState::Changed},
      {"the document deleted", "delete from sales where invno='INV1'", TStoredState::Deleted},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    testing_sql::Exec("delete from sales; delete from salesdet; "
                      "insert into sales (invno, pono) values ('INV1', 'PO1'); "
                      "insert into sales (invno, pono) values ('INV2', 'PO2')");
    const int32_t doc = testing_sql::IntOf("select record from sales where invno='INV1'");
    const int32_t other = testing_sql::IntOf("select record from sales where invno='INV2'");
    for (const auto& [salerecno, desc] : {std::pair{doc, "LINE A"}, {doc, "LINE B"}, {other, "LINE X"}}) {
      testing_sql::Exec("insert into salesdet (salerecno, maindesc, qty) values (:n, :c, 1)",
                        {{"n", Variant(salerecno)}, {"c", Variant(std::string(desc))}});
    }
    TLoadedRows loaded;
    const TStoredRow header = StoredRowOf("sales", doc);
    // The header on the columns a save writes; the lines whole, as the form's buffer holds them.
    loaded.Keep("sales", doc, std::map<std::string, Variant>(header.begin(), header.end()), {"invno", "pono"});
    auto lines = NewQuery();
    SetQuerySql(*lines, "select a.*, 'work' as buffered from salesdet a where salerecno=:n", {{"n", Variant(doc)}});
    lines->Open();
    loaded.KeepRows("salesdet", "salerecno", doc, *lines);
    EXPECT_EQ(loaded.Tables(), (std::vector<std::string>{"sales", "salesdet"}));
    if (std::string sql = c.Sql; !sql.empty()) {
      if (const size_t at = sql.find('#'); at != std::string::npos) sql.replace(at, 1, std::to_string(doc));
      Other(sql);
    }
    EXPECT_EQ(loaded.Compare(), c.Expected);
    if (c.Expected == TStoredState::Changed) {
      // The rows as stored now are the image its next save compares.
      EXPECT_EQ(loaded.Stored().Compare(), TStoredState::Unchanged);
    }
  }
}

// A whole table a screen replaces with its working copy (the opening lines): what another
// workstation does to any of its rows, on the columns compared. Its rows all gone is a change,
// not a deletion: the table is no record.
TEST_F(LoadedRowsTest, AWholeTableCountsAsChangedByAnyRowAndNeverAsDeleted) {
  struct TCase {
    const char* What;
    const char* Rows;  // the rows before ("" none)
    const char* Sql;   // run by the other workstation; "" for none
    TStoredState Expected;
  } cases[] = {
      {"nothing", "insert into area (code, name) values ('14', 'KL')", "", TStoredState::Unchanged},
      {"none before and none now", "", "", TStoredState::Unchanged},
      {"a column not compared", "insert into area (code, name) values ('14', 'KL')",
       "update area set name='KUALA LUMPUR'", TStoredState::Unchanged},
      {"a row changed", "insert into area (code, name) values ('14', 'KL')", "update area set code='15'",
       TStoredState::Changed},
      {"a row added", "", "insert into area (code, name) values ('10', 'SELANGOR')", TStoredState::Changed},
      {"every row deleted", "insert into area (code, name) values ('14', 'KL')", "delete from area",
       TStoredState::Changed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    testing_sql::Exec("delete from area");
    if (std::string rows = c.Rows; !rows.empty()) testing_sql::Exec(rows);
    TLoadedRows loaded;
    loaded.KeepTable("area", {"code"});
    if (std::string sql = c.Sql; !sql.empty()) Other(sql);
    EXPECT_EQ(loaded.Compare(), c.Expected);
  }
}

}  // namespace
}  // namespace tb
