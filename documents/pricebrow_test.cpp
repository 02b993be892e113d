// The price-table browse, the price entry form and the bulk forms through the scripted front end
// on a real company: the empty-list add, the duplicate triple, the change of dates, the two
// discounts, new rows' dates, the delete standing on the following row, a change of a row that is
// gone, a save refused at the last moment, and the bulk forms' field marks and confirmation.
#include "documents/pricebrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/othersql.h"
#include "app/forms/savetx.h"
#include "documents/chgprice.h"
#include "documents/chgsp.h"
#include "documents/fastadd.h"
#include "documents/fastdele.h"
#include "documents/pricedet.h"
#include "documents/pricerules.h"
#include "documents/testing/partyworld.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datefmt.h"

namespace tb::documents {
namespace {

// Prepares a company with three debtors, two stock items and a second salesman, and an empty price
// table. Tests add their own rows with Price, open the list with Browse, and register an OnModal
// handler before the call that opens the entry form, since the handler runs inside that call.
class PricebrowTest : public testing_documents::TPartyWorldTest {
 protected:
  void SetUp() override {
    TPartyWorldTest::SetUp();
    // The module codes are kept as one text, each code followed by "_". The price-table codes are
    // appended to what the user already has, because the commands under test are refused without
    // them.
    std::string modules = Text("select modules from mnpsmain where name='ALI'");
    for (int32_t code : {1000800, 1000805, 1000810, 1000815, 1000820, 1000825, 1000830, 1000835, 1000840})
      modules += std::to_string(code) + "_";
    Run("update mnpsmain set modules=:m where name='ALI'", {{"m", Variant(modules)}});
    // Salesman BL is added beside AC, which the base fixture supplies, so the salesman change has
    // someone to change to.
    Run("delete from price; insert into sp (code, name) values ('BL', 'BALA')");
    for (const char* d : {"D01", "D02", "D03"})
      Run("insert into ardata (arpcode, arpname) values (:c, :n)",
          {{"c", Variant(std::string(d))}, {"n", Variant("Debtor " + std::string(d))}});
    Run("insert into stokdat (code, name) values ('A1', 'HEX BOLT'); insert into stokdat (code, name) values ('A2', "
        "'NUT')");
  }
  std::unique_ptr<TfrmPricebrow> Browse() {
    auto f = TForm::Create<TfrmPricebrow>();
    f->Show();
    return f;
  }
  // Stores a row directly, without the entry form: price 10, from 1 January 2024 to the default
  // end date. The codes must exist already, as they are looked up for their record numbers.
  void Price(const std::string& debtor, const std::string& item, const std::string& sp) {
    TPriceRow r;
    r.Triple = {Int("select record from ardata where arpcode=:c", {{"c", Variant(debtor)}}),
                Int("select record from stokdat where code=:c", {{"c", Variant(item)}}),
                Int("select record from sp where code=:c", {{"c", Variant(sp)}})};
    r.Price = 10;
    r.Start = EncodeDate(2024, 1, 1);
    r.End = PriceEndDefault();
    StorePriceRow(r, "Add", "");
  }
  // Fills the entry form's fields as a person would.
  void Fill(TfrmPricedet& d, const std::string& debtor, const std::string& item, const std::string& sp) {
    Enter(d.edtArpcode, debtor, d.edtCode);
    Enter(d.edtCode, item, d.edtArpspcode);
    Enter(d.edtArpspcode, sp, d.edtPrice);
    Enter(d.edtPrice, "12.50", d.edtDiscamt);
  }
};

// Covers one entry session: the first row is saved, the form stays open for a second, and that
// second one is cancelled. The duplicate check looks at debtor, item and salesman and leaves the
// dates out.
TEST_F(PricebrowTest, AddingFromAnEmptyListThenASecondRowOfTheTriple) {
  auto browse = Browse();
  EXPECT_EQ(browse->Caption(), "Manage Price Table");
  Ui().OnModal("frmPricedet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmPricedet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Debtor/Stock Price Data (Count: 1)");
    EXPECT_EQ(d.edtArpcode.Text(), "");
    EXPECT_EQ(d.edtArpcode.Hint(), "Field cannot be blank");
    EXPECT_EQ(d.edtArpcode.Color(), clYellow);
    EXPECT_FALSE(d.cmdOK.Enabled());
    EXPECT_EQ(d.datStartdate.Date(), ProgramDate);
    EXPECT_EQ(d.datEnddate.Date(), EncodeDate(2999, 12, 31));
    Fill(d, "D01", "A1", "AC");
    EXPECT_EQ(d.staArpname.Caption(), "Debtor D01");
    ASSERT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdOK);
    EXPECT_EQ(d.Caption(), "Adding Debtor/Stock Price Data (Count: 2)");
    // The next row starts with the triple just saved: a duplicate until a code changes.
    EXPECT_EQ(d.edtArpcode.Hint(), SPriceDuplicate);
    EXPECT_FALSE(d.cmdOK.Enabled());
    // A start date in 2026 does not overlap the meaning of the check: entering the same item again
    // still gives the duplicate mark, and a different item, A2, clears it.
    d.datStartdate.SetDate(EncodeDate(2026, 1, 1));
    Enter(d.edtCode, "A1", d.edtArpspcode);
    EXPECT_EQ(d.edtCode.Hint(), SPriceDuplicate) << "other dates make no second row";
    Enter(d.edtCode, "A2", d.edtArpspcode);
    EXPECT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdCancel);
  });
  // Queued before OpenDetail, because the question comes up while that call is still running, when
  // the handler clicks Cancel.
  Ui().Answer(TModalResult::Yes);  // discard the pending entry
  browse->OpenDetail(TEntryMode::Add);
  // One row, not two: the A2 entry was valid but was never saved.
  EXPECT_EQ(Int("select count(*) from price"), 1);
  EXPECT_EQ(Text("select remarks from userlog where action='ADD'"), "D01, AC, A1");
  EXPECT_EQ(browse->CurrentKey(), Int("select record from price")) << "the browse stands on the saved row";
}

// Changes a stored row in place. The duplicate check must leave out the row being edited, or no
// change could ever be saved.
TEST_F(PricebrowTest, ChangingDatesIsAllowedAndTheDiscountsClearEachOther) {
  Price("D01", "A1", "AC");
  auto browse = Browse();
  Ui().OnModal("frmPricedet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmPricedet&>(form);
    EXPECT_EQ(d.Caption(), "Changing Debtor/Stock Price Data");
    EXPECT_TRUE(d.cmdOK.Enabled()) << "the row being changed is not its own duplicate";
    // Entering 10 percent and then an amount of 5.00 sets the percentage back to 0.00. Entering 0
    // as the percentage afterwards must not wipe the 5.00, so only a discount other than 0 clears
    // its counterpart.
    Enter(d.edtDiscprct, "10", d.edtDiscamt);
    Enter(d.edtDiscamt, "5.00", d.edtDiscprct);
    EXPECT_EQ(d.edtDiscprct.Text(), "0.00");
    Enter(d.edtDiscprct, "0", d.edtDiscamt);
    EXPECT_EQ(d.edtDiscamt.Text(), "5.00") << "a discount of 0 leaves the other one";
    d.datStartdate.SetDate(EncodeDate(2025, 2, 1));
    // Focus passes into the date field and on to the price, so the new date goes through the same
    // steps as when a user leaves the field.
    Ui().Focus(d.datStartdate);
    Ui().Focus(d.edtPrice);
    EXPECT_TRUE(d.cmdOK.Enabled());
    Ui().Click(d.cmdOK);
  });
  browse->OpenDetail(TEntryMode::Change);
  EXPECT_EQ(Text("select discamt from price"), "5");
  EXPECT_EQ(Int("select count(*) from price where startdate='2025-02-01'"), 1);
  // Still one row, so the new start date was written to the existing record and not added as a
  // second one.
  EXPECT_EQ(Int("select count(*) from price"), 1);
}

// Covers the two moments at which a row can vanish: before the entry form opens, where the browse
// warns, and while the form is open, where the save itself is refused.
TEST_F(PricebrowTest, AChangeOfARowThatIsGoneWritesNothingAndARefusedSaveSaysSo) {
  Price("D01", "A1", "AC");
  auto browse = Browse();
  // Deleted behind the browse's back: its list still holds the row, so the change starts with a
  // current key that no longer exists in the table.
  Run("delete from price");
  Ui().ClearMessages();
  browse->OpenDetail(TEntryMode::Change);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SPriceRowGone});
  EXPECT_EQ(Int("select count(*) from price"), 0);
  // Another workstation deletes the row while it is being changed: the save is refused, said so,
  // and writes nothing in its place.
  Price("D02", "A1", "AC");
  // The list still shows the deleted D01 row and must be read again before D02 can be opened.
  browse->ReloadAndLocate(0);
  Ui().OnModal("frmPricedet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmPricedet&>(form);
    Enter(d.edtPrice, "15.00", d.edtDiscamt);
    ASSERT_TRUE(d.cmdOK.Enabled());
    // Runs after the form has loaded the row and accepted a valid price, so only the save can
    // discover the loss.
    Run("delete from price");
    Ui().ClearMessages();
    Ui().Click(d.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordDeletedElsewhere});
    EXPECT_TRUE(d.Visible()) << "the form stays for the user to cancel";
    EXPECT_FALSE(d.FieldsChanged()) << "nothing of it can be saved: it closes without asking";
    Ui().Click(d.cmdCancel);
  });
  browse->OpenDetail(TEntryMode::Change);
  EXPECT_EQ(Int("select count(*) from price"), 0);
}

// Two workstations on one company open the same price row for change: this one types a new
// price; the other one (a real second process) runs the statement and commits; then this one saves.
TEST_F(PricebrowTest, APriceRowChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // One row per case: the other workstation's statement, the message expected here, and what the
  // table and the form hold afterwards.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's ("#": the row's record, "@": debtor D03's)
    const char* Message;  // "" for none: saved
    const char* Price, *Discamt;  // as stored after the save
    const char* Shown;  // the debtor the form shows after a refusal
  } cases[] = {
      {"its discount", "update price set discamt=2 where record=#", SRecordChangedElsewhere, "10", "2", "D01"},
      // A bulk change moves the row to another triple: it is still the row being changed.
      {"moved to another debtor", "update price set arprecno=@ where record=#", SRecordChangedElsewhere, "10", "0",
       "D03"},
      {"another row", "update price set discamt=3 where record<>#", "", "15", "0", ""},
  };
  const std::string d03 = std::to_string(Int("select record from ardata where arpcode='D03'"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts with fresh price rows, so the record number is looked up again inside the
    // loop.
    Run("delete from price; delete from userlog");
    Price("D01", "A1", "AC");
    Price("D02", "A1", "AC");
    const int32_t row = Int("select a.record from price a, ardata b where a.arprecno=b.record and b.arpcode='D01'");
    auto browse = Browse();
    // D01's row must be the current one, because OpenDetail works on the row the list stands on.
    ASSERT_TRUE(browse->ListQuery().Locate("record", Variant(row), {}));
    Ui().ClearMessages();
    Ui().OnModal("frmPricedet", [&](TForm& form) {
      auto& d = dynamic_cast<TfrmPricedet&>(form);
      Enter(d.edtPrice, "15.00", d.edtDiscamt);
      std::string sql = c.Sql;
      // The placeholders are replaced by digits, which contain neither "#" nor "@", so both loops
      // come to an end.
      for (size_t at = sql.find('#'); at != std::string::npos; at = sql.find('#')) sql.replace(at, 1, std::to_string(row));
      for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@')) sql.replace(at, 1, d03);
      // Runs between typing the price and clicking OK, so the stored row differs from the one the
      // form loaded.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
      Ui().Click(d.cmdOK);
      const std::string message = c.Message;
      EXPECT_EQ(Ui().MessageTexts(),
                message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
      // In the saved case there is no refusal to inspect, so the remaining checks are skipped.
      if (message.empty()) return;
      EXPECT_TRUE(d.Visible());
      EXPECT_FALSE(d.FieldsChanged());
      EXPECT_EQ(d.edtArpcode.Text(), c.Shown) << "the row as stored";
      // After a refusal the typed 15.00 is gone and the stored 10.00 is shown. In the second case
      // the debtor shown is D03, because the row is found again by its record number and not by
      // its old triple.
      EXPECT_EQ(d.edtPrice.Text(), "10.00");
      Ui().Click(d.cmdCancel);
    });
    browse->OpenDetail(TEntryMode::Change);
    // The refused cases keep price 10 along with the other workstation's change. In the last case
    // the other statement touches D02's row, so this save goes through with 15 and a discount of
    // 0.
    EXPECT_EQ(Text("select price from price where record=:n", {{"n", Variant(row)}}), c.Price);
    EXPECT_EQ(Text("select discamt from price where record=:n", {{"n", Variant(row)}}), c.Discamt);
  }
}

// Deletes the middle of three rows, so that standing on the following row can be told apart from
// going back to the first.
TEST_F(PricebrowTest, ADeleteStandsOnTheFollowingRow) {
  Price("D01", "A1", "AC");
  Price("D02", "A1", "AC");
  Price("D03", "A1", "AC");
  auto browse = Browse();
  const int32_t second = Int("select a.record from price a, ardata b where a.arprecno=b.record and b.arpcode='D02'");
  const int32_t third = Int("select a.record from price a, ardata b where a.arprecno=b.record and b.arpcode='D03'");
  ASSERT_TRUE(browse->ListQuery().Locate("record", Variant(second), {}));
  // The answer has to be waiting before DeleteCurrent is called, since the question is asked
  // within it.
  Ui().Answer(TModalResult::Yes);
  browse->DeleteCurrent();
  EXPECT_EQ(Ui().LastMessage().Text, SDeletePriceQuestion);
  EXPECT_EQ(browse->CurrentKey(), third);
  EXPECT_EQ(Int("select count(*) from price"), 2);
  EXPECT_EQ(Text("select remarks from userlog where action='DELETE'"), "D02, AC, A1");
}

// Takes three bulk forms in turn over the same single price row: the salesman change leaves it as
// it is, the price change sets it to 8.80, and the fast deletion removes it. The blocks depend on
// this order.
TEST_F(PricebrowTest, TheBulkFormsMarkTheirFieldsAndWaitForYes) {
  Price("D01", "A1", "AC");
  {
    auto f = TForm::Create<TfrmChgsp>();
    f->CurrentSalesman = Int("select record from sp where code='AC'");
    f->Show();
    EXPECT_EQ(f->cboFrom.Text(), "AH CHONG");
    // Both boxes start on the same salesman, so the target is marked and typing YES does not
    // enable the button.
    EXPECT_EQ(f->cboTo.Hint(), SSameSalesman);
    f->edtYes.SetText("YES");
    EXPECT_FALSE(f->cmdOK.Enabled());
    // Picks whichever of the first two entries is not AH CHONG, so the test does not depend on the
    // list's order.
    f->cboTo.SetItemIndex(f->cboTo.Items()[0] == "AH CHONG" ? 1 : 0);
    f->cboChange(f->cboTo);
    EXPECT_TRUE(f->cmdOK.Enabled());
    // BALA has no rows: nothing changes, the browse is still told.
    f->cboFrom.SetItemIndex(f->cboTo.ItemIndex());
    f->cboTo.SetItemIndex(f->cboTo.ItemIndex() == 0 ? 1 : 0);
    f->cboChange(f->cboTo);
    f->edtYes.SetText("YES");
    // Cleared first, so that the true found below can come only from this run, although it changed
    // 0 records.
    SettingsBlock[slot::DataChanged] = Variant(false);
    Ui().ClearMessages();
    f->cmdOKClick();
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"0 records changed"});
    EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
    EXPECT_EQ(f->edtYes.Text(), "");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmChgprice>();
    f->Show();
    Enter(f->edtCode, "A1", f->edtPrice);
    EXPECT_EQ(f->edtName.Text(), "HEX BOLT");
    // Zero is refused as well as a negative price, and YES does not override the mark.
    Enter(f->edtPrice, "0.00", f->edtYes);
    EXPECT_EQ(f->edtPrice.Hint(), SNewPriceNotPositive);
    Enter(f->edtPrice, "-1", f->edtYes);
    EXPECT_EQ(f->edtPrice.Hint(), SNewPriceNotPositive);
    f->edtYes.SetText("YES");
    EXPECT_FALSE(f->cmdOK.Enabled());
    Enter(f->edtPrice, "8.80", f->edtYes);
    EXPECT_TRUE(f->cmdOK.Enabled());
    Ui().ClearMessages();
    f->cmdOKClick();
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"1 record changed"});
    EXPECT_EQ(Text("select price from price"), "8.8");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmFastdele>();
    f->Show();
    EXPECT_EQ(f->edtArpcode1.Hint(), "Code cannot be blank");
    // The third option switches the debtor fields off, so their blank codes no longer count as
    // invalid and the dates alone decide.
    f->rdgOption.SetItemIndex(2);
    f->rdgOptionClick();
    EXPECT_FALSE(f->grpDebtors.Enabled());
    // From 31 December back to 1 January of the same year is a reversed range, which keeps the
    // button disabled.
    f->datDate1.SetDate(EncodeDate(2024, 12, 31));
    f->datDate2.SetDate(EncodeDate(2024, 1, 1));
    Ui().Focus(f->datDate1);
    Ui().Focus(f->datDate2);
    EXPECT_FALSE(f->cmdOK.Enabled());
    f->datDate1.SetDate(EncodeDate(2024, 1, 1));
    f->datDate2.SetDate(EncodeDate(2024, 12, 31));
    // Focus visits both dates and returns to the first, so each is left once with the corrected
    // range in place and both marks can clear.
    Ui().Focus(f->datDate1);
    Ui().Focus(f->datDate2);
    Ui().Focus(f->datDate1);
    EXPECT_EQ(f->InvalidFieldCount(), 0);
    EXPECT_FALSE(f->cmdOK.Enabled()) << "a corrected field alone does not enable De&lete";
    f->edtYes.SetText("YES");
    EXPECT_TRUE(f->cmdOK.Enabled());
    Ui().ClearMessages();
    f->cmdOKClick();
    // The row starts on 1 January 2024, the first day of the chosen range, and is deleted.
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"1 record deleted"});
    EXPECT_EQ(Int("select count(*) from price"), 0);
    f->Close();
  }
}

}  // namespace
}  // namespace tb::documents
