// The code-table browse and its small forms on a real company through the scripted front end:
// deletes refused while in use and a debtor going with its addresses, the e-invoice readiness
// check and its message, the salesman's commission rate, the stock search with its bound text,
// and a payment mode quick-added from a document.
#include "documents/spbrow.h"

#include <gtest/gtest.h>

#include <stdexcept>


#include "app/data/opentables.h"
#include "app/data/testing/othersql.h"
#include "app/data/queryregistry.h"
#include "app/forms/loadedrows.h"
#include "app/forms/screens.h"
#include "documents/areadet.h"
#include "documents/arpcode.h"
#include "documents/rctbrow.h"
#include "documents/einvready.h"
#include "documents/spdet.h"
#include "documents/srchbcode.h"
#include "documents/testing/partyworld.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

// Adds three debtors on top of the base fixture's company: D100, which tests put to use, D200,
// which nothing refers to, and !CASH, whose bang code the readiness check treats apart. Expected
// totals such as "out of 3" rest on these rows, so another seed debtor changes them.
class SpbrowTest : public testing_documents::TPartyWorldTest {
 protected:
  void SetUp() override {
    TPartyWorldTest::SetUp();
    Run("insert into ardata (arpcode, arpname) values ('D100', 'USED DEBTOR'); "
        "insert into ardata (arpcode, arpname) values ('D200', 'FREE DEBTOR'); "
        "insert into ardata (arpcode, arpname) values ('!CASH', 'CASH SALES')");
    // The record keys are read back because the database assigns them; the insert names only code
    // and name.
    used_ = Int("select record from ardata where arpcode='D100'");
    free_ = Int("select record from ardata where arpcode='D200'");
  }
  void TearDown() override {
    // Both are globals that outlive a form. Resetting them here, and not at the end of the
    // quick-add test, also covers a test that stops early, so that the next entry form does not
    // start with an old typed text.
    AddFromEntry = false;
    NewCodeName.clear();
    TPartyWorldTest::TearDown();
  }
  // The module code goes to the constructor, which picks the list from it: 1000600 gives debtors,
  // 1000700 stock items. The caller owns the shown form.
  std::unique_ptr<TfrmSpbrow> Browse(int32_t code) {
    auto f = TForm::Create<TfrmSpbrow>(code);
    f->Show();
    return f;
  }
  // Makes a debtor complete for e-invoicing.
  void Complete(const std::string& code) {
    // The links to area, country, currency and MSIC code are looked up by code, so those rows must
    // exist in the company; any MSIC code will do, hence min(record). The e-invoice switch and the
    // TIN are left alone, and the readiness test sets them itself.
    Run("update ardata set arpadd1='1 Jalan', arpadd2='Taman', arpadd3='KL', arpcp='Ali', arptel1='+603-2345 6789', "
        "arppostcode='50450', arpemail='ali@maju.com.my', arparearecno=:nArea, arpcountryrecno=:nCountry, "
        "arpcurrencyrecno=:nCurrency, arpmsicrecno=:nMsic where arpcode=:cCode",
        {{"nArea", Variant(Int("select record from area where code='14'"))},
         {"nCountry", Variant(Int("select record from country where code='MYS'"))},
         {"nCurrency", Variant(Int("select record from currency where code='MYR'"))},
         {"nMsic", Variant(Int("select min(record) from indcode"))},
         {"cCode", Variant(code)}});
  }
  int32_t used_ = 0, free_ = 0;
};

// Takes the three kinds of use one at a time, so that each is shown to block the delete on its
// own.
TEST_F(SpbrowTest, ADebtorInUseIsNotDeleted) {
  const std::vector<std::string> uses = {
      "insert into sales (invno, arprecno) values ('INV1', :nRecord)",
      "insert into arledger (arprecno, invref, ob) values (:nRecord, 'OB1', True)",
      "insert into consign (invno, arprecno) values ('DO1', :nRecord)"};
  for (const std::string& use : uses) {
    // Without this, the sales row of the first pass would still refuse the delete in the later
    // ones and hide a missing check of arledger or consign.
    Run("delete from sales; delete from arledger; delete from consign");
    Run(use, {{"nRecord", Variant(used_)}});
    auto f = Browse(1000600);
    // DeleteCurrent works on the row the list stands on, so the list is moved to the debtor first.
    ASSERT_TRUE(f->ListQuery().Locate("record", Variant(used_), {}));
    Ui().ClearMessages();
    f->DeleteCurrent();
    // The list holds this one text and no question: the refusal comes before the user is asked to
    // confirm.
    EXPECT_EQ(Ui().MessageTexts(),
              std::vector<std::string>{"This debtor code cannot be deleted currently because it is being used"})
        << use;
    EXPECT_EQ(Int("select count(*) from ardata where record=:n", {{"n", Variant(used_)}}), 1) << use;
    f->Close();
  }
}

// Two addresses are added so that a delete which removes only one of them is caught.
TEST_F(SpbrowTest, AnUnusedDebtorIsDeletedWithItsAddressesAndALogRow) {
  Run("insert into arship (arprecno, shipcode) values (:n, 'HQ'); insert into arship (arprecno, shipcode) values "
      "(:n, 'WH')",
      {{"n", Variant(free_)}});
  auto f = Browse(1000600);
  EXPECT_EQ(f->Caption(), "Manage Debtors");
  ASSERT_TRUE(f->ListQuery().Locate("record", Variant(free_), {}));
  // The answer must be set beforehand, because the question is asked and answered inside
  // DeleteCurrent.
  Ui().Answer(TModalResult::Yes);
  f->DeleteCurrent();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Are you sure you want to delete this debtor's data?"});
  EXPECT_EQ(Int("select count(*) from ardata where record=:n", {{"n", Variant(free_)}}), 0);
  EXPECT_EQ(Int("select count(*) from arship where arprecno=:n", {{"n", Variant(free_)}}), 0);
  // The module text is what DeleteLogModule builds from the kind "debtor"; the remarks hold the
  // debtor's code, not its record number.
  EXPECT_EQ(Int("select count(*) from userlog where module='Delete Debtor' and remarks='D200'"), 1);
}

// D200, !CASH and !WALKIN make the total of 3. Only D200 is judged, so complete and incomplete add
// up to 1, and !CASH ends with the status No.
TEST_F(SpbrowTest, TheReadinessCheckCountsTheBangCodesOnlyInTheTotal) {
  // D100 has only a code and a name, so it would add an incomplete record to the counts.
  Run("delete from ardata where arpcode='D100'");
  Complete("D200");
  Run("insert into ardata (arpcode, arpname) values ('!WALKIN', 'WALK IN')");
  auto f = Browse(1000600);
  f->cmdEinvoiceClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"1 complete and 0 incomplete e-invoice record out of 3 validated"});
  EXPECT_EQ(Text("select arpvaleinv from ardata where arpcode='D200'"), "Yes");
  EXPECT_EQ(Text("select arpvaleinv from ardata where arpcode='!CASH'"), "No");
  // With e-invoicing on, a TIN alone is not enough.
  Run("update ardata set arpeinv=True, arptin='C123' where arpcode='D200'");
  Ui().ClearMessages();
  // The second run judges the same record afresh: its stored Yes does not stick but turns into
  // Inc.
  f->cmdEinvoiceClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"0 complete and 1 incomplete e-invoice record out of 3 validated"});
  EXPECT_EQ(Text("select arpvaleinv from ardata where arpcode='D200'"), "Inc");
}

// Tries both sides of the upper limit: 100.01 is refused with a hint and a disabled OK, and
// exactly 100 is accepted.
TEST_F(SpbrowTest, TheSalesmanFormTakesACommissionUpTo100) {
  auto browse = Browse(1000100);
  // The handler is registered before OpenDetail because the form runs modally inside that call;
  // the lambda plays the user while it is open.
  Ui().OnModal("frmSpdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmSpdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Salesman Data (Count: 1)");
    Enter(d.edtCode, "BL", d.edtName);
    Enter(d.edtName, "Bala", d.edtCommrate);
    Enter(d.edtCommrate, "100.01", d.edtCode);
    EXPECT_EQ(d.edtCommrate.Hint(), "Commission rate cannot be more than 100.00%");
    EXPECT_FALSE(d.cmdOK.Enabled());
    Enter(d.edtCommrate, "100", d.edtCode);
    EXPECT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdOK);
    // OK saves the salesman; the Cancel that follows ends the modal form, so that OpenDetail can
    // return to the test.
    Ui().Click(d.cmdCancel);
  });
  browse->OpenDetail(TEntryMode::Add);
  const int32_t saved = Int("select record from sp where code='BL'");
  ASSERT_GT(saved, 0);
  EXPECT_EQ(Text("select commrate from sp where code='BL'"), "100");
  EXPECT_EQ(browse->CurrentKey(), saved) << "the browse stands on the saved salesman";
}

// The list was read before another workstation (a real second process) changed or deleted the
// record; Change then opens the form on the record as stored, and its save keeps the other's
// change. A record gone meanwhile opens nothing, and the list no longer shows it.
TEST_F(SpbrowTest, AFormOpenedFromTheListLoadsTheRecordAsStoredNow) {
  // The debtor must be complete, as the case below expects no invalid field before it clicks OK.
  Complete("D200");
  Run("insert into sp (code, name, commrate) values ('BL', 'Bala', 5)");
  const int32_t salesman = Int("select record from sp where code='BL'");
  // Starting values of 30 and 10000 differ from the 45 and 15000 expected later, so neither check
  // can pass on old data.
  Run("update ardata set arpterms=30, arpcredit=10000, arpsprecno=:nSp where arpcode='D200'",
      {{"nSp", Variant(salesman)}});
  // One case is one round: the list is read, the other workstation runs its statement, the form is
  // opened and edited, and the stored values are compared. The order of the cases matters, since
  // the last deletes the salesman that the second one edits.
  struct TCase {
    const char* What;
    int32_t Browse;
    int32_t Record;
    const char* Other;  // the other workstation's statement
    const char* Form;   // "" when nothing opens
    // Null in the case that opens nothing; it is called only from the modal handler, which is not
    // registered then.
    std::function<void(TForm&)> Edit;
    std::vector<std::pair<const char*, const char*>> Stored;  // query of the record after the save, value
  } cases[] = {
      {"a debtor's credit limit", 1000600, free_, "update ardata set arpcredit=15000 where arpcode='D200'",
       "frmArpcode",
       [this](TForm& form) {
         auto& d = dynamic_cast<TfrmArpcode&>(form);
         // 15000 can only come from a fresh read, because the list was loaded while the limit was
         // still 10000.
         EXPECT_EQ(d.edtArpcredit.Text(), "15000");
         // Edits a different field from the one changed elsewhere. A save that wrote back old
         // values would put the limit back to 10000.
         Enter(d.edtArpterms, "45", d.edtArpcredit);
         EXPECT_EQ(d.InvalidFieldCount(), 0);
         Ui().Click(d.cmdOK);
       },
       {{"select arpterms from ardata where arpcode='D200'", "45"},
        {"select arpcredit from ardata where arpcode='D200'", "15000"}}},
      {"a salesman's name", 1000100, salesman, "update sp set name='Bala Krishnan' where code='BL'", "frmSpdet",
       [this](TForm& form) {
         auto& d = dynamic_cast<TfrmSpdet&>(form);
         EXPECT_EQ(d.edtName.Text(), "Bala Krishnan");
         // Again another field than the name changed elsewhere, so both changes must survive the
         // save.
         Enter(d.edtCommrate, "7", d.edtCode);
         Ui().Click(d.cmdOK);
       },
       {{"select name from sp where code='BL'", "Bala Krishnan"}, {"select commrate from sp where code='BL'", "7"}}},
      {"a salesman deleted", 1000100, salesman, "delete from sp where code='BL'", "", nullptr,
       {{"select count(*) from sp where code='BL'", "0"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    auto browse = Browse(c.Browse);
    ASSERT_TRUE(browse->ListQuery().Locate("record", Variant(c.Record), {}));
    // Must come after the browse has read its rows and before the form opens; run earlier, the
    // list would already hold the new data and the test would prove nothing.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Other);
    Ui().ClearMessages();
    bool opened = false;
    if (*c.Form != 0) {
      Ui().OnModal(c.Form, [&](TForm& form) {
        opened = true;
        c.Edit(form);
        // Closes the form if it is still open after the edit, so that OpenDetail can return.
        if (form.Visible()) form.Close();
      });
    }
    browse->OpenDetail(TEntryMode::Change);
    EXPECT_EQ(opened, *c.Form != 0);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    for (const auto& [sql, value] : c.Stored) EXPECT_EQ(Text(sql), value) << sql;
    if (*c.Form == 0) EXPECT_FALSE(browse->ListQuery().Locate("record", Variant(c.Record), {}));
    browse->Close();
  }
}

// Another workstation deletes the salesman while its form is open here: the refused save says so,
// and back on the list the salesman is no longer shown.
TEST_F(SpbrowTest, BackFromAFormWhoseRecordWasDeletedMeanwhileTheListNoLongerShowsIt) {
  Run("insert into sp (code, name, commrate) values ('BL', 'Bala', 5)");
  const int32_t salesman = Int("select record from sp where code='BL'");
  auto browse = Browse(1000100);
  ASSERT_TRUE(browse->ListQuery().Locate("record", Variant(salesman), {}));
  Ui().ClearMessages();
  Ui().OnModal("frmSpdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmSpdet&>(form);
    Enter(d.edtCommrate, "7", d.edtCode);
    // The delete falls between the edit and the OK click, so the form has loaded the record and
    // only the save finds it gone.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), "delete from sp where code='BL'");
    Ui().Click(d.cmdOK);
    // The form is closed explicitly, so that the modal run ends after the refused save.
    d.Close();
  });
  browse->OpenDetail(TEntryMode::Change);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordDeletedElsewhere});
  EXPECT_FALSE(browse->ListQuery().Locate("record", Variant(salesman), {}));
  browse->Close();
}

// The quote in the name is the point of the test: o'neil must reach the query as a bound value,
// since pasted into the SQL text it would end the literal. Its lower case also shows that the
// search ignores case.
TEST_F(SpbrowTest, TheStockSearchBindsItsTextAndSaysWhatItFound) {
  Run("insert into stokdat (code, name, barcode, ums) values ('A100', 'O''NEIL BOLT', '955001', 'PCS'); "
      "insert into stokdat (code, name, barcode, ums) values ('B200', 'NUT', '955002', 'PCS')");
  auto f = TForm::Create<TfrmSrchbcode>();
  f->Show();
  f->rgpKind.SetItemIndex(2);  // by name
  f->edtSearch.SetText("o'neil");
  f->cmdSearchClick();
  EXPECT_EQ(f->lblFound.Caption(), "1 record found");
  EXPECT_EQ(f->lblFound.Font().Color, clGreen);
  EXPECT_TRUE(f->cmdSelect.Enabled());
  f->cmdSelectClick();
  EXPECT_EQ(SettingsBlock[slot::BarcodeSearchCode].AsString(), "A100");
  // The stored mode is the radio index plus one: index 2 is kept as 3, which StockSearchKindOf
  // reads back as a search by name.
  EXPECT_EQ(SettingsBlock[slot::BarcodeSearchMode].AsInteger(), 3);

  auto g = TForm::Create<TfrmSrchbcode>();
  g->Show();
  // This text is in no barcode, code or name of the seeded items, so the result does not depend on
  // the kind the new form starts with.
  g->edtSearch.SetText("NOTHING");
  g->cmdSearchClick();
  EXPECT_EQ(g->lblFound.Caption(), "0 records found");
  EXPECT_EQ(g->lblFound.Font().Color, clRed);
  EXPECT_FALSE(g->cmdSelect.Enabled());
}

// Covers the two ways into the same form: a quick add, which saves once and closes, and a plain
// add, which stays open for the next record. The tag alone decides which table is written.
TEST_F(SpbrowTest, APaymentModeQuickAddedFromADocumentTakesTheTypedTextAndCloses) {
  AddFromEntry = true;
  NewCodeName = "Bank in";
  auto f = TForm::Create<TfrmAreadet>();
  // The tag is set before Show, so the form knows its table when it fills its caption and fields.
  f->SetTag(5001505);
  f->Show();
  EXPECT_EQ(f->Caption(), "Adding Payment Mode Data (Count: 1)");
  // The typed "Bank in" fills both fields: in upper case as the code, unchanged as the name.
  EXPECT_EQ(f->edtCode.Text(), "BANK IN");
  EXPECT_EQ(f->edtName.Text(), "Bank in");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Text("select name from paytype where code='BANK IN'"), "Bank in");
  EXPECT_EQ(Int("select count(*) from area where code='BANK IN'"), 0) << "written to the table its opener means";
  EXPECT_FALSE(f->Visible());

  // A state added from the state look-up goes to the states.
  AddFromEntry = false;
  auto s = TForm::Create<TfrmAreadet>();
  s->SetTag(5001605);
  s->Show();
  EXPECT_EQ(s->Caption(), "Adding State Data (Count: 1)");
  Enter(s->edtCode, "11", s->edtName);
  Enter(s->edtName, "TERENGGANU", s->edtCode);
  Ui().Click(s->cmdOK);
  EXPECT_EQ(Text("select name from area where code='11'"), "TERENGGANU");
  // After the save the form is ready for another state, so the count moves from 1 to 2; a quick
  // add closes at this point.
  EXPECT_EQ(s->Caption(), "Adding State Data (Count: 2)");
}

// The browse never shows another list under a code it does not know (the asset categories once
// showed the salesmen): the opener learns which code, the manager of documents alike.
TEST_F(SpbrowTest, AnUnknownCodeIsAnErrorNamingTheCode) {
  // None of these codes belongs to a list. The constructor has to throw, so reaching the line
  // after Create is itself the failure.
  for (int32_t code : {2004005, 2005000, 2007000}) {
    SCOPED_TRACE(code);
    try {
      auto f = TForm::Create<TfrmSpbrow>(code);
      ADD_FAILURE() << "opened as " << f->Caption();
    } catch (const std::invalid_argument& e) {
      // Looks only for the number, so the wording of the message may change as long as it names
      // the code.
      EXPECT_NE(std::string(e.what()).find(std::to_string(code)), std::string::npos) << e.what();
    }
  }
  try {
    auto f = TForm::Create<TfrmRctbrow>(2004005);
    ADD_FAILURE() << "opened as " << f->Caption();
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("2004005"), std::string::npos) << e.what();
  }
}

// The statuses are written in groups of rows: a count that crosses the group size leaves every
// row with its own status and none over or under.
TEST_F(SpbrowTest, TheReadinessCheckMarksEveryDebtorAcrossItsWriteGroups) {
  // Large enough to need more than one write group. The seeded debtors are deleted first, so the
  // table holds exactly these rows.
  constexpr int kDebtors = 1203;
  Run("delete from ardata");
  // All inserts share one transaction, and the SQL is set once with only the parameter changing
  // per row.
  InCompanyTransaction({"ardata"}, [] {
    auto q = NewQuery();
    SetQuerySql(*q, "insert into ardata (arpcode, arpname) values (:cCode, 'DEBTOR')", {{"cCode", Variant("")}});
    for (int i = 0; i < kDebtors; ++i) {
      // Gives the distinct codes D100000 to D101202. None begins with a bang, so each row must
      // count as complete or incomplete.
      q->ParamByName("cCode")->SetValue(Variant("D" + std::to_string(100000 + i)));
      q->ExecSQL();
    }
  });
  Complete("D100000");
  const TReadiness r = RunEinvoiceReadiness("ardata");
  EXPECT_EQ(r.Total, kDebtors);
  EXPECT_EQ(r.Complete, 1);
  EXPECT_EQ(r.Incomplete, kDebtors - 1);
  // The table is counted as well as the returned totals: 1202 Inc and 1 Yes make 1203, so no row
  // was skipped at a group border.
  EXPECT_EQ(Int("select count(*) from ardata where arpvaleinv='Inc'"), kDebtors - 1);
  EXPECT_EQ(Int("select count(*) from ardata where arpvaleinv='Yes'"), 1);
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(SpbrowTest, TheStockListShowsHideAsACheckBoxAndTheRowsErrorUnderTheGrid) {
  Run("insert into stokdat (code, name, ums, hide, valerror) values ('A100', 'HEX BOLT M8', 'PCS', False, ''); "
      "insert into stokdat (code, name, ums, hide, valerror) values ('B200', 'NUT M8', 'PCS', True, "
      "'Classification code is blank')");
  auto f = Browse(1000700);
  const int hide = f->grdList.ColumnByField("hide");
  ASSERT_GE(hide, 0);
  EXPECT_EQ(f->grdList.Column(hide).EditKind, TGridEditKind::CheckBox);
  EXPECT_FALSE(f->grdList.Editable());  // shown, never ticked from the list
  EXPECT_TRUE(f->pnlValerror.Visible());
  // Moving the list's current row is enough to refresh the bar; no click on the grid is needed.
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("B200"), {}));
  EXPECT_EQ(f->pnlValerror.Caption(), "Classification code is blank");
  // The item's e-invoice status was never set to Inc, so the colour comes from the error text
  // alone.
  EXPECT_EQ(f->grdList.RowStyle(f->grdList.FocusedRow())->Name, "YellowOnBlack");
  ASSERT_TRUE(f->ListQuery().Locate("code", Variant("A100"), {}));
  EXPECT_EQ(f->pnlValerror.Caption(), "");
  f->Close();
  auto debtors = Browse(1000600);  // lists without errors have no bar
  EXPECT_FALSE(debtors->pnlValerror.Visible());
  debtors->Close();
}

// The Hide column filters the stock list: a click on its header shows the hidden items, the
// next the items not hidden, the third every item again; the other headers still sort.
TEST_F(SpbrowTest, TheStockListsHideColumnFiltersTheRows) {
  Run("insert into stokdat (code, name, ums, hide) values ('A100', 'HEX BOLT M8', 'PCS', False); "
      "insert into stokdat (code, name, ums, hide) values ('B200', 'NUT M8', 'PCS', True); "
      "insert into stokdat (code, name, ums, hide) values ('C300', 'WASHER M8', 'PCS', False)");
  auto f = Browse(1000700);
  TDBGrid& g = f->grdList;
  const int hide = g.ColumnByField("hide");
  ASSERT_GE(hide, 0);
  EXPECT_TRUE(g.Column(hide).Filterable);
  // The rows of this test's items, in the order shown (the company's own items aside).
  const auto codes = [&g] {
    std::vector<std::string> c;
    for (int r = 0; r < g.RowCount(); ++r) {
      const std::string code = g.RecordValue(g.Row(r).Record, "code");
      if (code == "A100" || code == "B200" || code == "C300") c.push_back(code);
    }
    return c;
  };
  // Counts the company's own items too, so it can be compared with the unfiltered grid later on.
  const int all = g.RowCount();
  EXPECT_EQ(codes(), (std::vector<std::string>{"A100", "B200", "C300"}));
  g.UserClickHeader(hide);
  EXPECT_EQ(codes(), std::vector<std::string>{"B200"});
  EXPECT_EQ(g.ColumnCaption(hide), "Hide=Yes");
  EXPECT_EQ(f->ListQuery().FieldByName("code")->AsString(), "B200") << "the list stands on a row shown";
  g.UserClickHeader(hide);
  EXPECT_EQ(codes(), (std::vector<std::string>{"A100", "C300"}));
  EXPECT_EQ(g.ColumnCaption(hide), "Hide=No");
  // The rows already stand in code order, so two clicks are made to reach the descending order,
  // which cannot be mistaken for the original one.
  g.UserClickHeader(g.ColumnByField("code"));  // sorting still works under the filter
  g.UserClickHeader(g.ColumnByField("code"));
  EXPECT_EQ(codes(), (std::vector<std::string>{"C300", "A100"}));
  EXPECT_EQ(f->ListQuery().RecordCount(), all) << "the filter hides rows, the list keeps them";
  // The third step of the filter cycle still follows from the second, although the sort clicks
  // came in between.
  g.UserClickHeader(hide);
  EXPECT_EQ(g.RowCount(), all);
  EXPECT_EQ(g.ColumnCaption(hide), "Hide");
  f->Close();
}

// Uses the company's own tax codes, comparing each row's style with its type.
TEST_F(SpbrowTest, PurchaseTaxCodesAreDrawnBold) {
  auto f = Browse(4000500);
  int bold = 0, plain = 0;
  for (int row = 0; row < f->grdList.RowCount(); ++row) {
    const std::string type = f->grdList.RecordValue(f->grdList.Row(row).Record, "type");
    const TGridStyle* style = f->grdList.RowStyle(row);
    // Rows with a validation error get the error style, so their weight says nothing about the
    // type.
    if (!f->grdList.RecordValue(f->grdList.Row(row).Record, "valerror").empty()) continue;
    // rfind with position 0 tests the first character only, so a P further on does not count.
    EXPECT_EQ(style->Bold, type.rfind('P', 0) == 0) << type;
    (style->Bold ? bold : plain) += 1;
  }
  // Without these two checks the test would pass on an empty list or on one with a single sort of
  // code.
  EXPECT_GT(bold, 0);
  EXPECT_GT(plain, 0);
  f->Close();
}

// "SP" shows that the position of the P matters, and the empty type that a blank column is
// handled.
TEST(SpbrowRulesTest, OnlyTypesBeginningWithPAreBold) {
  for (const auto& [type, bold] : {std::pair{"PURCHASE", true}, {"P", true}, {"SALES", false}, {"", false},
                                   {"SP", false}}) {
    EXPECT_EQ(CodeListRowBold(type), bold) << type;
  }
}

}  // namespace
}  // namespace tb::documents
