// The stock item form driven as a person would, on a real company: what a new item is saved
// with, the non-stock rule, the duplicate code (also when another workstation takes the code
// between the field check and the save), add-from, the EAN13 barcode, the readiness mark and
// closing with a wrong field.
#include "app/forms/testing/memolines.h"
#include "stock/stockdet.h"

#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "stock/stockdetrules.h"
#include "stock/stocksave.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// The code doubles as the name; every other field keeps the default of TStockItemRow, so prices
// are zero and the cost method is FIFO. That is enough to call WriteStockItem directly, with no
// form in between.
TStockItemRow Row(const std::string& code) {
  TStockItemRow row;
  row.Code = code;
  row.Name = code;
  return row;
}

// Each test gets a company with the "stokdat" queries open, since the form starts from the row on
// which the shared list query stands. Tests drive the form through Ui() and then read the table
// itself, so they judge what was stored and not only what is shown.
class StockdetTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Comes after the base set-up, which supplies the company these queries read. When it fails,
    // the ASSERT keeps the test body from running on queries that are not open.
    ASSERT_TRUE(OpenQueries("stokdat", true));
  }
  void TearDown() override {
    // Closes in the reverse order of SetUp, while the base fixture's company is still there.
    OpenQueries("stokdat", false);
    TCompanyTest::TearDown();
  }
  // Opens the form on the list's row of that item.
  std::unique_ptr<TfrmStockdet> Open(int32_t tag, int32_t item = 0) {
    // Rows added by AddItem or Exec bypass this query, so it is closed and opened again to read
    // them before Locate looks for the item. With item 0 the list stays on whatever row it opens
    // at, which is enough for adding.
    TTabraQuery* list = FindSharedQuery("qryStokdat");
    list->Close();
    list->Open();
    if (item > 0) EXPECT_TRUE(list->Locate("record", Variant(item), {}));
    auto f = TForm::Create<TfrmStockdet>();
    // The tag selects the mode (add, change or add from) and has to be in place before Show, when
    // the form sets itself up.
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // The column name goes into the statement as written, so pass only literals. Values come back as
  // text, which is why logical columns are compared with "True" and "False".
  std::string ItemText(int32_t item, const std::string& column) {
    return Company().Scalar("select " + column + " from stokdat where record=" + std::to_string(item));
  }
};

TEST_F(StockdetTest, ANewItemIsSavedWithDefaultAndRecommendedPricesOfOne) {
  auto f = Open(code::StocksAdd);
  EXPECT_EQ(f->Caption(), "Adding Stock Data (Count: 1)");
  Ui().Type(f->edtCode, "PEN01");
  // Leaving a field is what runs its check, so the tests move the focus after typing instead of
  // calling the check.
  Ui().Focus(f->edtName);
  Ui().Type(f->edtName, "Red pen");
  Ui().Focus(f->edtBarcode);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // The save leaves the number of the written record in this slot. The ASSERT stops here when
  // there is none, as the selects below would have no row to read.
  const int32_t item = SettingsBlock[slot::SelectedRecord].AsInteger();
  ASSERT_GT(item, 0);
  EXPECT_EQ(ItemText(item, "code"), "PEN01");
  EXPECT_EQ(ItemMoney(item, "baseprice"), Units(1));
  EXPECT_EQ(ItemMoney(item, "msrp"), Units(1));
  EXPECT_EQ(ItemText(item, "costmethod"), "FIFO");
  EXPECT_EQ(ItemText(item, "nonstock"), "False");
  // The description was never edited, so it followed the name from "*New Name" to "Red pen".
  EXPECT_EQ(ItemText(item, "fulldesc"), "Red pen");
  // The form stays open for the next item.
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->Caption(), "Adding Stock Data (Count: 2)");
  EXPECT_EQ(f->edtCode.Text(), "NEW CODE");
  f->Close();
}

// The same price of 0 is judged twice: refused under "FREIGHT", accepted under "!FREIGHT". Only
// the code differs between the two.
TEST_F(StockdetTest, ABangCodeMakesTheItemNonStockAndAllowsAZeroPrice) {
  const int32_t item = AddItem("FREIGHT");
  auto f = Open(code::StocksChange, item);
  EXPECT_EQ(f->Caption(), "Changing Stock Data");
  Ui().Focus(f->edtBaseprice);
  Ui().Type(f->edtBaseprice, "0");
  Ui().Focus(f->edtCode);
  EXPECT_TRUE(f->IsMarked(f->edtBaseprice));
  EXPECT_EQ(f->edtBaseprice.Hint(), SPriceAboveZero);
  f->edtCode.SetText("!FREIGHT");
  // The price is entered and left once more so that its check runs against the new code. For a
  // non-stock code 0 is not negative, and the mark goes.
  Ui().Focus(f->edtBaseprice);
  Ui().Focus(f->edtName);
  EXPECT_FALSE(f->IsMarked(f->edtBaseprice));
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(ItemText(item, "code"), "!FREIGHT");
  // Nothing in the test sets this column; WriteStockItem derives it from the leading "!".
  EXPECT_EQ(ItemText(item, "nonstock"), "True");
  EXPECT_EQ(ItemMoney(item, "baseprice"), Currency{});
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), item);
}

// For "B1" the look-up finds the edited record itself, which is no conflict. For "A1" it finds a
// different record, which is.
TEST_F(StockdetTest, AnotherItemsCodeIsADuplicateButTheItemsOwnIsNot) {
  AddItem("A1");
  const int32_t b = AddItem("B1");
  auto f = Open(code::StocksChange, b);
  Ui().Focus(f->edtCode);
  f->edtCode.SetText("B1");
  Ui().Focus(f->edtName);
  EXPECT_FALSE(f->IsMarked(f->edtCode));
  Ui().Focus(f->edtCode);
  f->edtCode.SetText("A1");
  Ui().Focus(f->edtName);
  EXPECT_TRUE(f->IsMarked(f->edtCode));
  EXPECT_EQ(f->edtCode.Hint(), SStockDuplicateCode);
  // A marked field also blocks OK, so the duplicate cannot be sent to the save from here.
  EXPECT_FALSE(f->cmdOK.Enabled());
  // Closing with a yellow field asks nothing.
  f->edtName.SetText("Changed");
  f->Close();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

TEST_F(StockdetTest, ACodeTakenByAnotherWorkstationAfterTheCheckIsRefusedInsideTheSave) {
  auto f = Open(code::StocksAdd);
  Ui().Type(f->edtCode, "RACE1");
  Ui().Focus(f->edtName);
  // At this moment no row has the code, so the field check passes; the row that conflicts is added
  // on the next line.
  ASSERT_FALSE(f->IsMarked(f->edtCode));
  AddItem("RACE1");  // the other workstation's add, committed meanwhile
  Ui().Click(f->cmdOK);
  EXPECT_TRUE(f->IsMarked(f->edtCode));
  EXPECT_EQ(f->edtCode.Hint(), SStockDuplicateCode);
  // One row is the one from AddItem, so the refused save added nothing.
  EXPECT_EQ(IntOf("select count(*) from stokdat where code='RACE1'"), 1);
  // And inside the save's own transaction, where the field check cannot reach.
  EXPECT_THROW(InCompanyTransaction({"stokdat"}, [] { WriteStockItem(Row("RACE1"), true, 0); }),
               EDuplicateStockCode);
  EXPECT_EQ(IntOf("select count(*) from stokdat where code='RACE1'"), 1);
  // A free code passes through the same function and gives back the number of its new row.
  EXPECT_GT(WriteStockItem(Row("RACE2"), true, 0), 0);
  // The form still holds the unsaved RACE1, so closing asks whether to discard. The answer has to
  // be queued before Close, which puts the question.
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

TEST_F(StockdetTest, AddFromProposesTheDupCodeAndLeavesTheBarcode) {
  const int32_t item = AddItem("PEN02");
  // The values differ from those of a new item (price 1, no bin), so a copied column can be told
  // from a defaulted one.
  Company().Exec("update stokdat set barcode='123456789012', baseprice=2.5, binno='B7' where record=" +
                 std::to_string(item));
  auto f = Open(code::StocksFromExistingStockAdd, item);
  EXPECT_EQ(f->Caption(), "Adding Stock Data From Code PEN02");
  EXPECT_EQ(f->edtCode.Text(), "PEN02-DUP");
  EXPECT_EQ(f->edtBarcode.Text(), "");
  Ui().Click(f->cmdOK);
  const int32_t copy = SettingsBlock[slot::SelectedRecord].AsInteger();
  // A number above the source's shows that a new row was written and the source was not updated.
  ASSERT_GT(copy, item);
  EXPECT_EQ(ItemText(copy, "code"), "PEN02-DUP");
  EXPECT_EQ(ItemMoney(copy, "baseprice"), Cents(250));
  EXPECT_EQ(ItemText(copy, "binno"), "B7");
  EXPECT_EQ(ItemText(copy, "barcode"), "");
  // Unlike a plain add, which stays open for the next item, add-from closes after its save.
  EXPECT_FALSE(f->Visible());
  // A second add-from finds the copy's code taken.
  auto again = Open(code::StocksFromExistingStockAdd, item);
  // Nothing is typed: the proposed "PEN02-DUP" is checked as the focus leaves it, and the first
  // copy already has that code.
  Ui().Focus(again->edtName);
  EXPECT_TRUE(again->IsMarked(again->edtCode));
  again->Close();
}

TEST_F(StockdetTest, AnEan13BarcodeNeedsTwelveOrThirteenDigits) {
  SettingsBlock[slot::BarcodeType] = Variant(std::string("EAN13"));
  auto f = Open(code::StocksAdd);
  // One value fails by length (11 digits), the other by content (13 characters, the last a
  // letter).
  for (const char* barcode : {"12345678901", "123456789012A"}) {
    Ui().Focus(f->edtBarcode);
    f->edtBarcode.SetText(barcode);
    Ui().Focus(f->edtName);
    EXPECT_EQ(f->edtBarcode.Hint(), SBarcodeDigits) << barcode;
  }
  f->edtBarcode.SetText("1234567890128");
  // SetText ran while the focus was on the name, so the barcode is entered and left again to have
  // it checked.
  Ui().Focus(f->edtBarcode);
  Ui().Focus(f->edtName);
  EXPECT_FALSE(f->IsMarked(f->edtBarcode));
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

TEST_F(StockdetTest, TypingTheSameValueIntoANumericFieldIsNoChangeButAnotherValueStays) {
  const int32_t item = AddItem("NUM1");
  Company().Exec("update stokdat set baseprice=1 where record=" + std::to_string(item));
  auto f = Open(code::StocksChange, item);
  // The field shows "0.00" and the test puts in "0": different text, equal value. The change flag
  // therefore has to rest on the number.
  ASSERT_EQ(f->edtReorder.Text(), "0.00");
  f->edtReorder.SetText("0");
  EXPECT_FALSE(f->FieldsChanged());
  f->Close();
  EXPECT_FALSE(f->Visible()) << "nothing to discard";
  auto g = Open(code::StocksChange, item);
  g->edtReorder.SetText("5");
  EXPECT_TRUE(g->FieldsChanged());
  // Going back to the original value does not clear the flag, so the form still asks before
  // closing.
  g->edtReorder.SetText("0.00");
  EXPECT_TRUE(g->FieldsChanged()) << "once set it stays set";
  Ui().Answer(TModalResult::No);
  g->Close();
  EXPECT_TRUE(g->Visible());
  // Exactly one question has been asked in the whole test, which also proves that the first form
  // closed without asking.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SStockDiscardQuestion});
  Ui().Answer(TModalResult::Yes);
  g->Close();
}

TEST_F(StockdetTest, TheFullDescriptionOpensWithChangeAndRefillsFromTheNameWhenLeftEmpty) {
  auto f = Open(code::StocksAdd);
  EXPECT_FALSE(f->memFulldesc.Enabled());
  // The description is locked until this box is ticked; ticking it also shows the label about
  // leaving with Tab.
  Ui().Click(f->chkChange);
  EXPECT_TRUE(f->memFulldesc.Enabled());
  EXPECT_TRUE(f->lblTabexit.Visible());
  f->memFulldesc.SetText("");
  // Leaving the emptied box ends the editing: the tick goes, the box locks again and the text is
  // taken from the name, which is still "*New Name".
  Ui().Focus(f->edtBarcode);
  EXPECT_FALSE(f->chkChange.Checked());
  EXPECT_FALSE(f->memFulldesc.Enabled());
  EXPECT_FALSE(f->lblTabexit.Visible());
  EXPECT_EQ(f->memFulldesc.Text(), kNewStockName);
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

// A person ticks "Change" and types the full description on two lines: Enter breaks the line,
// Tab leaves the box and Enter moves on again.
TEST_F(StockdetTest, EnterBreaksTheLineOfTheFullDescriptionBeingChangedAndTabLeavesIt) {
  auto f = Open(code::StocksAdd);
  Ui().Click(f->chkChange);
  // Had Enter moved the focus as it does elsewhere, the second line would have landed in another
  // field; the empty barcode below rules that out.
  formtest::TypeTwoLinesAndTabOut(Ui(), *f, f->memFulldesc, "Red apple, grade A", "Imported from Cameron");
  EXPECT_FALSE(f->memFulldesc.Enabled());
  EXPECT_EQ(f->edtBarcode.Text(), "") << "nothing typed reached another field";
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

TEST_F(StockdetTest, AChangedItemKeepsTheLineEndOfItsFullDescription) {
  const int32_t item = AddItem("APPLE");
  Company().Exec("update stokdat set baseprice=1 where record=" + std::to_string(item));
  auto f = Open(code::StocksChange, item);
  Ui().Click(f->chkChange);
  f->memFulldesc.SetText("");
  // The "\r" is the Enter key. It is stored as "\r\n", and the save keeps it although no text
  // follows it.
  Ui().Type(f->memFulldesc, "Red apple, grade A\r");
  Ui().Type(f->memFulldesc, "\t");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(ItemText(item, "fulldesc"), "Red apple, grade A\r\n");
  // Opened again, the form shows it as it was typed.
  f = Open(code::StocksChange, item);
  EXPECT_EQ(f->memFulldesc.Text(), "Red apple, grade A\r\n");
  f->Close();
}

TEST_F(StockdetTest, AnItemWithoutAUnitTypeIsNotReadyForEInvoices) {
  const int32_t item = AddItem("NOUMS");
  Company().Exec("update stokdat set baseprice=1 where record=" + std::to_string(item));
  // With the table empty no unit type can be found for the item, so ValstkeinvOf has no record
  // number above 0 for it and gives "Inc".
  Company().Exec("delete from umstype");
  auto f = Open(code::StocksChange, item);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(ItemText(item, "valstkeinv"), "Inc");
}

}  // namespace
}  // namespace tb::stock
