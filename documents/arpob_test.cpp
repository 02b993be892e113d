// The debtors' and creditors' opening items browse and entry dialog on a real company, driven
// through the scripted front end over the working sets as the GL opening balances form opens
// them: the control check, new items' defaults and the next item, refusals, the party look-up,
// deletion, and GST off.
#include "documents/arpob.h"

#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "documents/arpobdet.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

// Gives the tests two debtors, one creditor and a single debtor's item of 9,999.99 for D002, with
// GST on and the program date at 15 April 2026. The expected defaults, totals and row counts below
// all follow from these rows.
class ArpobTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"1009010", "1009020", "1009025", "1009030", "1009035", "2001110", "2001120",
                          "2001125", "2001130", "2001135", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // An empty result makes stoi throw, so a company without a user stops the test here.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::GstOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 4, 15);
    // A failure reported by the scripted front end becomes a failure of the running test.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    // The exact counts and control differences in the tests need ledgers and party tables without
    // other rows.
    Company().Exec("delete from ardata; delete from apdata; delete from arledger; delete from apledger");
    Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'Ah Chong Trading'); "
                   "insert into ardata (arpcode, arpname) values ('D002', 'Bintang Sdn Bhd'); "
                   "insert into apdata (arpcode, arpname) values ('C001', 'Cahaya Supplies')");
    // The amount is one cent short of the 10,000 used as the control amount in the first test.
    Company().Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno, ob, "
                   "batchrecno) values (" + Company().Scalar("select record from ardata where arpcode='D002'") +
                   ", '2026-02-10', 'INV-1', 9999.99, 9999.99, 'OB', -1, True, -1)");
    // These flags outlive a test, so a change made by an earlier one would otherwise pass for a
    // change here.
    DetailModified = false;
    LineModified = false;
  }
  void TearDown() override {
    // The shared sets outlive a test as well. They are closed while the company is still there, so
    // the next Browse opens them afresh on its own rows.
    for (const char* q : {"qryArob", "qryApob"})
      if (TTabraQuery* w = FindSharedQuery(q)) w->Close();
    TCompanyTest::TearDown();
  }
  // The browse over a side's working set, opened as the GL opening balances form opens it.
  std::unique_ptr<TfrmArpob> Browse(int32_t code, const char* control) {
    // With both sets already open, the form finds its set active and does not take it over;
    // closing the form leaves the set open. The control amount and Tag must be in place before
    // Show, because FirstShow reads both.
    for (const char* q : {"qryArob", "qryApob"}) FindSharedQuery(q)->Open();
    SettingsBlock[slot::ControlOpeningBalance] = Variant(ItemAmountOf(control));
    auto f = TForm::Create<TfrmArpob>();
    f->SetTag(code);
    f->Show();
    return f;
  }
  // The checks run when a field loses the focus, so SetText alone would not start them. Focusing
  // the field first makes sure there is a focus to lose.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
};

TEST_F(ArpobTest, TheStatusComparesTheControlAmountWithTheItems) {
  // 10,000.00 less the one item of 9,999.99 leaves 0.01, hence yellow; the item of 0.01 added
  // below closes the gap.
  auto f = Browse(code::DebtorsOpeningBalancesManage, "10000");
  EXPECT_EQ(f->Caption(), "Manage Debtors' Opening Balances (10,000.00)");
  EXPECT_EQ(f->staBar.Panel(0).Text, "0.01");
  EXPECT_EQ(f->staBar.Panel(0).Color, clYellow);
  // The script has to be registered before the click, since ShowModal runs inside it and returns
  // when the dialog closes.
  Ui().OnModal("frmArpobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmArpobdet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Debtor's Opening Balances (Count: 1)");
    EXPECT_EQ(d.edtArpcode.Text(), "D001");
    EXPECT_EQ(d.edtInvref.Text(), SArpobNewInvoice);
    EXPECT_EQ(d.edtDebit.Text(), "1.00");
    EXPECT_EQ(d.datTrandate.Text(), "15/04/2026");
    d.edtInvref.SetText("INV-7");
    d.datTrandate.SetDate(EncodeDate(2026, 3, 1));
    d.edtDebit.SetText("0.01");
    Leave(d.edtDebit, d.edtArpcode);
    Ui().Click(d.cmdOK);
    // The next item keeps the party and the date, with a new number to overtype.
    EXPECT_EQ(d.Caption(), "Adding Debtor's Opening Balances (Count: 2)");
    EXPECT_EQ(d.edtArpcode.Text(), "D001");
    EXPECT_EQ(d.datTrandate.Text(), "01/03/2026");
    EXPECT_EQ(d.edtInvref.Text(), SArpobNewInvoice);
    // No answer is queued: after the save the newly loaded fields count as unchanged, so Cancel
    // asks nothing.
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(f->staBar.Panel(0).Text, SArpobControlEqual);
  EXPECT_EQ(f->staBar.Panel(0).Color, clLime);
  EXPECT_TRUE(LineModified);
  EXPECT_EQ(f->Items().RecordCount(), 2);
  EXPECT_EQ(Company().Scalar("select count(*) from arledger"), "1");  // only the opener's save writes
}

TEST_F(ArpobTest, ACreditorStartsAtMinusOneAndZeroIsRefused) {
  // No creditor's item exists, so a control amount of zero already agrees with the empty set.
  auto f = Browse(code::CreditorsOpeningBalancesManage, "0");
  EXPECT_EQ(f->staBar.Panel(0).Text, SArpobControlEqual);
  Ui().OnModal("frmArpobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmArpobdet&>(form);
    EXPECT_EQ(d.edtArpcode.Text(), "C001");
    EXPECT_EQ(d.edtDebit.Text(), "-1.00");
    d.edtDebit.SetText("0");
    // Zero marks the amount wrong on leaving the field, and the mark disables OK until a valid
    // amount is entered.
    Leave(d.edtDebit, d.edtArpcode);
    EXPECT_EQ(d.edtDebit.Hint(), SArpobValueZero);
    EXPECT_FALSE(d.cmdOK.Enabled());
    d.edtDebit.SetText("250");  // a creditor's debit (a payment in advance) is accepted
    Leave(d.edtDebit, d.edtArpcode);
    Ui().Click(d.cmdOK);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  // The control amount of 0 less the new item of 250 gives -250.00.
  EXPECT_EQ(f->staBar.Panel(0).Text, "-250.00");
}

TEST_F(ArpobTest, AnUnknownPartyOpensTheLookUpAndCancellingLeavesItWrong) {
  auto f = Browse(code::DebtorsOpeningBalancesManage, "9999.99");
  Ui().OnModal("frmArpobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmArpobdet&>(form);
    // Registered inside the outer script, because the look-up opens from within the dialog when
    // the unknown code is left.
    Ui().OnModal("frmHelpform", [](TForm& look) { look.Close(); });  // nothing chosen
    d.edtArpcode.SetText("ZZ9");
    // Leaving the field runs PartyExit, which finds no ZZ9 and opens the look-up. With nothing
    // chosen the code stays as typed, and the message takes the place of the party's name.
    Leave(d.edtArpcode, d.edtInvref);
    EXPECT_EQ(d.edtArpcode.Hint(), SArpobCodeInvalid);
    EXPECT_EQ(d.lblArpname.Caption(), SArpobCodeInvalid);
    d.edtArpcode.SetText("D002");  // an apostrophe-free code typed over, found by a bound value
    Leave(d.edtArpcode, d.edtInvref);
    EXPECT_EQ(d.lblArpname.Caption(), "Bintang Sdn Bhd");
    EXPECT_TRUE(d.cmdOK.Enabled());
    // The code was typed over, so Cancel asks before discarding; the answer must be waiting before
    // the click.
    Ui().Answer(TModalResult::Yes);
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  EXPECT_TRUE(Ui().AllAnswersUsed());  // the look-up ran, and the discard question was asked
}

TEST_F(ArpobTest, DeletingAnItemAsksOnceAndLeavesTheTablesAlone) {
  auto f = Browse(code::DebtorsOpeningBalancesManage, "9999.99");
  // Queued first, as the question is asked inside the click. The cursor already stands on the only
  // item.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().LastMessage().Text, SArpobDeleteQuestion);
  EXPECT_TRUE(f->Items().IsEmpty());
  // With the set empty the total is zero, so the whole control amount is left over.
  EXPECT_EQ(f->staBar.Panel(0).Text, "9,999.99");
  EXPECT_TRUE(DetailModified);
  EXPECT_EQ(Company().Scalar("select count(*) from arledger"), "1");
}

TEST_F(ArpobTest, WithGstOffTheGstAmountIsNeitherShownNorAsked) {
  // Must come before the forms are made, since both constructors read the setting once.
  SettingsBlock[slot::GstOn] = Variant(false);
  auto f = Browse(code::DebtorsOpeningBalancesManage, "0");
  EXPECT_EQ(f->grdGrid.ColumnCaption(3), "Amount");
  EXPECT_FALSE(f->grdGrid.Columns()[4].Visible);
  // Change works on the current row, so the cursor is put on the item first.
  ASSERT_TRUE(f->Items().Locate("invref", Variant(std::string("INV-1")), {}));
  Ui().OnModal("frmArpobdet", [this](TForm& form) {
    auto& d = static_cast<TfrmArpobdet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Debtor's Opening Balances");
    EXPECT_FALSE(d.edtTaxdebit.Visible());
    EXPECT_EQ(d.fields.RowOf(d.edtDebit)->Label->Caption(), "&Amount:");
    d.edtDebit.SetText("100");
    Leave(d.edtDebit, d.edtArpcode);
    // After a change OK closes the dialog by itself, so no Cancel follows as it does when adding.
    Ui().Click(d.cmdOK);
  });
  Ui().Click(f->cmdChange);
  // The changed amount replaces the old one in the total: 0 less 100 gives -100.00.
  EXPECT_EQ(f->staBar.Panel(0).Text, "-100.00");
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(ArpobTest, EachPartysItemsAreGroupedUnderItsCodeWithTheirTotal) {
  // D001 gets 1,500.50 and -200.00, together 1,300.50. With D002's 9,999.99 that makes 11,300.49,
  // which is also the control amount, so the status bar reports them equal.
  const std::string d1 = Company().Scalar("select record from ardata where arpcode='D001'");
  for (const char* amount : {"1500.50", "-200.00"})
    Company().Exec("insert into arledger (arprecno, trandate, invref, debit, \"left\", trantype, tranrecno, ob, "
                   "batchrecno) values (" + d1 + ", '2026-02-11', 'INV-" + amount + "', " + amount + ", " + amount +
                   ", 'OB', -1, True, -1)");
  auto f = Browse(code::DebtorsOpeningBalancesManage, "11300.49");
  const TDBGrid& g = f->grdGrid;
  const int debit = g.ColumnByField("debit");
  std::vector<std::string> rows;
  // Turns the grid's rows into text in display order: a group heading in brackets, a footer as its
  // total, an item as its party's code.
  for (int r = 0; r < g.RowCount(); ++r) {
    const TGridRow& row = g.Row(r);
    rows.push_back(row.Kind == TGridRowKind::Group         ? "[" + row.GroupText + "]"
                   : row.Kind == TGridRowKind::GroupFooter ? g.CellText(r, debit)
                                                           : g.CellText(r, 0));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"[D001]", "D001", "D001", "Total: 1,300.50", "[D002]", "D002",
                                            "Total: 9,999.99"}));
  EXPECT_EQ(g.FooterText(debit), "11,300.49");
  EXPECT_EQ(f->staBar.Panel(0).Text, SArpobControlEqual);
  // While grouped the pop-up offers Expand All and Collapse All.
  f->popGrid.Popup(0, 0);
  EXPECT_TRUE(f->mnuExpand->Visible());
  f->mnuCollapse->Click();
  // Collapsing hides the group footers along with the items, so the two headings remain. Expanded
  // there are seven rows: two headings, three items and two footers.
  EXPECT_EQ(g.RowCount(), 2);
  f->mnuExpand->Click();
  EXPECT_EQ(g.RowCount(), 7);
  f->Close();
}

}  // namespace
}  // namespace tb::documents
