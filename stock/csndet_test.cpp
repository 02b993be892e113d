// The consignment entry form and its line form driven as a person would on a real company: a
// sale's typed number replaced by a drawn one, an empty document refused, the balance refusal
// shown on the line, "Get All", and the line form's checks and amounts.
#include "stock/csndet.h"

#include "stock/csn.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "stock/csndet2.h"
#include "stock/csnrules.h"
#include "stock/testing/csnworld.h"

namespace tb::stock {
namespace {

using namespace testing;
using K = TConsignKind;

// Each test starts with debtor D001 holding 10 units of A1 from delivery CSN0001, at 10.00 each
// with 6% tax. The delivery leaves A1 at -10 on hand, which the stock figures in the tests build
// on.
class CsndetTest : public TConsignTest {
 protected:
  void SetUp() override {
    TConsignTest::SetUp();
    CurrentUserRecord = Int("select min(record) from mnpsmain");
    // With this prefix, next number and padding to four digits, the first sale number drawn is
    // CS0007.
    Run("update prefer set autoassignonly=False, csnsaleprefix='CS', nextcsnsaleno=7, csnsalelpad=4");
    Run("insert into taxcode (code, rate, type) values ('SR', 6, 'S')");
    // The tax code has to exist before the delivery, whose line refers to it by record number.
    const int32_t sr = Int("select record from taxcode where code='SR'");
    a_ = Item("A1");
    dn_ = Deliver(debtor, "CSN0001", {{a_, 10, 1000, sr}});
  }
  // Sets Tag before Show, because the form takes its mode from it when first shown.
  std::unique_ptr<TfrmCsndet> Open(K kind, int32_t tag, int32_t record = 0) {
    auto f = TForm::Create<TfrmCsndet>(kind, record);
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // The line form refers to the entry form, so tests must destroy it first: by an inner block, or
  // by declaring it later.
  std::unique_ptr<TfrmCsndet2> OpenLine(TfrmCsndet& entry, int32_t tag) {
    auto f = TForm::Create<TfrmCsndet2>(entry);
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // Moving the focus on is what makes a field run its check, so the last step goes to the date
  // field to leave the document number.
  void Enter(TfrmCsndet& f, const char* party, const char* tranno) {
    Ui().Focus(f.edtArpcode);
    Ui().Type(f.edtArpcode, party);
    Ui().Focus(f.edtTranno);
    f.edtTranno.SetText(tranno);
    Ui().Focus(f.datDate);
  }
  // Types a line (stock code, consignment number, quantity) into the open line form and saves it.
  void AddLine(TfrmCsndet2& l, const char* code, const char* csnno, const char* qty) {
    Ui().Focus(l.edtCode);
    Ui().Type(l.edtCode, code);
    // Receipts have no consignment number field; csnno is then ignored.
    if (l.edtCsnno.Visible()) {
      Ui().Focus(l.edtCsnno);
      Ui().Type(l.edtCsnno, csnno);
    }
    Ui().Focus(l.edtQty);
    l.edtQty.SetText(qty);
    // Leaves the quantity field, so that its check has run before the button is clicked.
    Ui().Focus(l.edtCode);
    Ui().Click(l.cmdOK);
  }
  // Record numbers of item A1 and of its delivery, used to query stock and returned quantities.
  int32_t a_ = 0, dn_ = 0;
};

// The typed number MINE must not survive: the sale is stored as CS0007, and the form empties
// itself and counts on for the next document.
TEST_F(CsndetTest, ASaleWithATypedNumberIsSavedUnderADrawnOneAndTheFormStaysForTheNext) {
  auto f = Open(K::DebtorSale, code::DebtorsConsignmentSalesAdd);
  EXPECT_EQ(f->Caption(), "Adding Debtor Consignment Sales (Count: 1)");
  Enter(*f, "D001", "MINE");
  {
    auto l = OpenLine(*f, code::DebtorsConsignmentSalesLinesAdd);
    EXPECT_EQ(l->edtQty.Text(), "1.00");
    EXPECT_TRUE(l->IsMarked(l->edtCsnno));  // a new sale line shows its empty consignment yellow
    AddLine(*l, "A1", "CSN0001", "3");
    EXPECT_EQ(l->Caption(), "Adding Debtor Consignment Sale Details (Count: 2)");
    // No answer is prepared here: adding the line reset the changed state, so closing asks
    // nothing, and the message list below holds only the number assignment.
    l->Close();
  }
  ASSERT_EQ(f->Lines().RecordCount(), 1);
  // 3 units at 10.00 are 30.00, plus 6% tax of 1.80, which makes 31.80.
  EXPECT_EQ(f->Lines().FieldByName("total")->AsCurrency(), Cents(3180));
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Consignment sale number assigned successfully"});
  EXPECT_EQ(Text("select tranno from csnsale"), "CS0007");
  EXPECT_EQ(Sum("select total from csnsale2"), Cents(3180));
  // The save leaves the record number of the new sale in the settings block.
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), Int("select record from csnsale"));
  EXPECT_EQ(f->Caption(), "Adding Debtor Consignment Sales (Count: 2)");
  // The working copy is empty again, although the stored sale keeps its line.
  EXPECT_EQ(f->Lines().RecordCount(), 0);
  ExpectBalancesHold("after the save");
}

// Covers both refusals on one form: first no lines at all, then 11 units against a balance of 10.
TEST_F(CsndetTest, AnEmptyDocumentAndAnExcessiveQuantityAreRefusedAndNothingIsSaved) {
  auto f = Open(K::DebtorReturn, code::DebtorsConsignmentReturnsAdd);
  Enter(*f, "D001", "");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoBodyDetails});
  {
    auto l = OpenLine(*f, code::DebtorsConsignmentReturnsLinesAdd);
    // The line form accepts 11, since its quantity check does not look at the balance; the refusal
    // comes from the document's save.
    AddLine(*l, "A1", "CSN0001", "11");
    l->Close();
  }
  Ui().Click(f->cmdOK);
  // The recorded messages add up over the test, so only the last one belongs to this click.
  EXPECT_EQ(Ui().MessageTexts().back(), "1 error encountered in the body details");
  EXPECT_EQ(f->dbtValerror.Caption(), "Quantity exceeds consignment bal. of 10.00");
  EXPECT_EQ(Int("select count(*) from csnretn"), 0);
  // The refused document still counts as edited, so the answer to the discard question has to be
  // ready before Close.
  Ui().Answer(TModalResult::Yes);  // discard
  f->Close();
}

// Nothing has been returned yet, so the one open delivery line comes in with its full 10 units.
TEST_F(CsndetTest, GetAllAddsTheOpenLinesAndTheSaveRaisesTheStock) {
  auto f = Open(K::DebtorReturn, code::DebtorsConsignmentReturnsAdd);
  Enter(*f, "D001", "");
  Ui().Click(f->cmdGetall);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"1 stock item added successfully"});
  EXPECT_EQ(f->Lines().FieldByName("qty")->AsCurrency(), Units(10));
  Ui().Click(f->cmdOK);
  // The delivery had left A1 at -10; returning 10 brings it to 0.
  EXPECT_EQ(QtyOnHand(a_), Units(0));
  EXPECT_EQ(Returned(dn_, a_), Units(10));
  ExpectBalancesHold("after the return");
}

// A receipt carries the number the user types, so an empty one is marked from the start and rct-9
// is stored as typed.
TEST_F(CsndetTest, AReceiptLineTwiceOnTheWorkingCopyIsADuplicate) {
  auto f = Open(K::CreditorReceipt, code::CreditorsConsignmentReceiptsAdd);
  EXPECT_TRUE(f->IsMarked(f->edtTranno));
  Enter(*f, "C001", "rct-9");
  EXPECT_FALSE(f->IsMarked(f->edtTranno));
  auto l = OpenLine(*f, code::CreditorsConsignmentReceiptsLinesAdd);
  AddLine(*l, "A1", "", "4");
  // The line form stays open after adding, so A1 is typed a second time into a fresh line. Moving
  // on to the quantity runs the code check, whose message appears as the field's hint.
  Ui().Focus(l->edtCode);
  Ui().Type(l->edtCode, "A1");
  Ui().Focus(l->edtQty);
  EXPECT_EQ(l->edtCode.Hint(), "Duplicate stock code found");
  // Discards the duplicate entry; the receipt is then saved with the first line only.
  Ui().Answer(TModalResult::Yes);
  l->Close();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Text("select tranno from csncrct"), "rct-9");
  // -10 after the delivery plus 4 received gives -6.
  EXPECT_EQ(QtyOnHand(a_), Units(-6));
}

}  // namespace
}  // namespace tb::stock

namespace tb::stock {
namespace {

class CsnBrowseTest : public testing::TConsignTest {
 protected:
  // Adds the codes of the browses and commands used below to the company's module catalogue.
  // Receipts get no cancel or lock code, because their test only deletes.
  TCompanyOptions Options() const override {
    TCompanyOptions options;
    for (int32_t c : {code::DebtorsConsignmentReturnsManage, code::DebtorsConsignmentReturnsCancel,
                      code::DebtorsConsignmentReturnsDelete, code::DebtorsConsignmentReturnsLock,
                      code::CreditorsConsignmentReceiptsManage, code::CreditorsConsignmentReceiptsDelete})
      options.CatalogueModules.push_back(std::to_string(c));
    return options;
  }
  void SetUp() override {
    TConsignTest::SetUp();
    CurrentUserRecord = Int("select min(record) from mnpsmain");
  }
};

// Follows one return of 4 units through the states of the browse. Cancelling takes the 4 units
// back out of the returned quantity and locks the row, so it must be unlocked before it can be
// un-cancelled.
TEST_F(CsnBrowseTest, CancelUncancelAndDeleteOfAReturnThroughTheBrowse) {
  using testing::Units;
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  Add(TConsignKind::DebtorReturn, debtor, {Line(dn, a, 4)});
  auto f = TForm::Create<TfrmCsn>(code::DebtorsConsignmentReturnsManage);
  f->datDate.SetDate(testing::Day(1));
  f->Show();
  f->datDate.SetDate(testing::Day(1));
  f->ApplyFilter();
  ASSERT_EQ(f->ListQuery().RecordCount(), 1);
  // Each prepared answer serves the one question raised by the click after it.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCantran);
  EXPECT_EQ(Returned(dn, a), Units(0));
  EXPECT_TRUE(f->ListQuery().FieldByName("cancelled")->AsBoolean());
  // Needs no answer: the click is refused with a plain message, the second in the list below.
  Ui().Click(f->cmdCantran);  // locked by the cancellation
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdLock);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCantran);
  EXPECT_FALSE(f->ListQuery().FieldByName("cancelled")->AsBoolean());
  Ui().Answer(TModalResult::Yes);
  // The row is locked at this point too, so the question is again about unlocking, and the delete
  // comes after it.
  Ui().Click(f->cmdLock);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"Are you sure you want to CANCEL this transaction?",
                                      "Locked transactions cannot be un-cancelled",
                                      "Are you sure you want to UNLOCK this transaction?",
                                      "Are you sure you want to UN-CANCEL this transaction?",
                                      "Are you sure you want to UNLOCK this transaction?",
                                      "Are you sure you want to DELETE this transaction?\r\n"
                                      "The transaction numbers will not be running!"}));
  EXPECT_EQ(f->ListQuery().RecordCount(), 0);
  EXPECT_EQ(Returned(dn, a), Units(0));
  ExpectBalancesHold("after the browse");
  f->Close();
}

// Two workstations list the same return: this one asks to lock it; the other one (a real second
// process) commits while the question is open; then this one answers Yes.
TEST_F(CsnBrowseTest, LockIsRefusedOverAReturnAnotherWorkstationChangedOrDeletedWhileAsking) {
  const int32_t a = Item("A1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}});
  struct TCase {
    const char* What;
    const char* Other;    // the other workstation's statement
    const char* Refusal;  // "" for none: locked
    int Returns;          // returns stored after the answer
  };
  // The first two cases must stop the lock. The third changes only the printed flag, which must
  // not stand in its way.
  const TCase cases[] = {
      {"locked meanwhile", "update csnretn set locked=True", SRecordChangedElsewhere, 1},
      {"deleted meanwhile", "delete from csnretn2; delete from csnretn", SRecordDeletedElsewhere, 0},
      {"printed meanwhile", "update csnretn set printed=True", "", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Clears what the previous round left, lines before headers, so the counts below concern this
    // round's return alone.
    Run("delete from csnretn2; delete from csnretn");
    Add(TConsignKind::DebtorReturn, debtor, {Line(dn, a, 4)});
    auto f = TForm::Create<TfrmCsn>(code::DebtorsConsignmentReturnsManage);
    f->Show();
    f->datDate.SetDate(testing::Day(1));
    f->ApplyFilter();
    ASSERT_EQ(f->ListQuery().RecordCount(), 1);
    ASSERT_FALSE(f->ListQuery().FieldByName("locked")->AsBoolean());
    // Messages add up across rounds; without this the comparison below would also see those of
    // earlier cases.
    Ui().ClearMessages();
    // Runs while the question is being raised, so the other process has committed before the
    // prepared Yes takes effect.
    Ui().OnMessage = [&](const TRecordedMessage& m) {
      if (m.Text == "Are you sure you want to LOCK this transaction?")
        RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Other);
    };
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f->cmdLock);
    // The handler captures the loop's variables by reference and must not outlive this round.
    Ui().OnMessage = nullptr;
    std::vector<std::string> shown{"Are you sure you want to LOCK this transaction?"};
    if (*c.Refusal != '\0') shown.emplace_back(c.Refusal);
    EXPECT_EQ(Ui().MessageTexts(), shown);
    EXPECT_EQ(Int("select count(*) from csnretn"), c.Returns);
    // The lock is the other workstation's in the first case and this one's in the third. The list
    // must match the table in every case, also after a refusal.
    if (c.Returns > 0) {
      EXPECT_EQ(Text("select locked from csnretn"), "True") << "locked, by one workstation or the other";
      EXPECT_TRUE(f->ListQuery().FieldByName("locked")->AsBoolean()) << "the list shows the return as stored";
    } else {
      EXPECT_EQ(f->ListQuery().RecordCount(), 0) << "the list shows the return gone";
    }
    f->Close();
  }
}

// The return of 1 unit points to the receipt it came from, and that reference alone blocks the
// delete. The refusal comes without a question, so no answer is prepared.
TEST_F(CsnBrowseTest, AReceiptInUseIsNotDeleted) {
  const int32_t a = Item("A1");
  // A receipt line comes from no earlier consignment, hence the 0.
  const int32_t rct = Add(TConsignKind::CreditorReceipt, creditor, {Line(0, a, 5)}, "R1");
  Add(TConsignKind::CreditorReturn, creditor, {Line(rct, a, 1)});
  auto f = TForm::Create<TfrmCsn>(code::CreditorsConsignmentReceiptsManage);
  f->Show();
  f->datDate.SetDate(testing::Day(1));
  f->ApplyFilter();
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"This transaction cannot be deleted because it being used"});
  EXPECT_EQ(Int("select count(*) from csncrct"), 1);
  f->Close();
}

}  // namespace
}  // namespace tb::stock

namespace tb::stock {
namespace {

class CsndetDisplayTest : public testing::TConsignTest {};

// Two navigators are at work: one walks the lines of the open return, the other the returns in the
// browse's rows.
TEST_F(CsndetDisplayTest, TheNavigatorsMoveThroughTheDocumentsAndTheirLines) {
  CurrentUserRecord = Int("select min(record) from mnpsmain");
  const int32_t a = Item("A1"), b = Item("B1");
  const int32_t dn = Deliver(debtor, "CSN0001", {{a, 10}, {b, 10}});
  const int32_t first = Add(TConsignKind::DebtorReturn, debtor, {Line(dn, a, 1), Line(dn, b, 2)});
  Add(TConsignKind::DebtorReturn, debtor, {Line(dn, b, 3)});
  auto rows = NewQuery();
  // Ordered by record, so the cursor starts on the return the form is opened with, and Next leads
  // to the second one.
  SetQuerySql(*rows, "select * from csnretn order by record");
  rows->Open();
  auto f = TForm::Create<TfrmCsndet>(TConsignKind::DebtorReturn, first, rows.get());
  f->SetTag(code::DebtorsConsignmentReturnsDisplay);
  f->Show();
  EXPECT_EQ(f->Caption(), "Displaying Debtor Consignment Returns");
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_EQ(f->Lines().RecordCount(), 2);
  {
    auto l = TForm::Create<TfrmCsndet2>(*f);
    l->SetTag(code::DebtorsConsignmentReturnsLinesDisplay);
    l->Show();
    EXPECT_EQ(l->edtCode.Text(), "A1");
    // Moves the entry form's working copy, from which the line form then reloads code and
    // quantity.
    l->dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(l->edtCode.Text(), "B1");
    EXPECT_EQ(l->edtQty.Text(), "2.00");
    l->Close();
  }
  // Loads the second return in place of the first: one line of 3 units instead of two lines.
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->Lines().RecordCount(), 1);
  EXPECT_EQ(f->Lines().FieldByName("qty")->AsCurrency(), testing::Units(3));
  f->Close();
}

}  // namespace
}  // namespace tb::stock
