// The opening stock browse and its line form driven as a person would: a new line's defaults, the
// refusal of non-stock items (typed and through F2), a barcode standing for its code, saving
// twice, a failed save rolled back with its message, the discard question and the asset modes.
#include "stock/stkob.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/data/testing/othersql.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "stock/stkobdet.h"
#include "stock/rfshcost.h"
#include "stock/stkobrules.h"
#include "stock/stockscreens.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// Each test starts with two items in stokdat: A100 with a barcode and a unit, and the non-stock
// !SVC; first_ and service_ keep their record numbers. A test that uses the line form opens the
// browse first and keeps it open, because the line form edits the query the browse holds.
class StkobTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions options;
    for (const char* m : {"1001900", "1001905", "1001910", "1001915", "1001920"}) options.CatalogueModules.push_back(m);
    return options;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    // Emptied first, so that A100 is the item a new line starts on and no other item can answer to
    // a typed code or barcode.
    Company().Exec("delete from stokdat");
    first_ = AddItem("A100");
    Company().Exec("update stokdat set barcode='9555000000017', ums='PCS' where record=" + std::to_string(first_));
    service_ = AddItem("!SVC", {}, true);
  }
  std::unique_ptr<TfrmStkob> OpenBrowse() {
    auto f = TForm::Create<TfrmStkob>();
    f->Show();
    return f;
  }
  // The tag is set before Show, since FirstShow takes the mode from it. FirstShow also throws when
  // qryStokob is not open.
  std::unique_ptr<TfrmStkobdet> OpenLine(int32_t tag) {
    auto f = TForm::Create<TfrmStkobdet>();
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // Types a line of qty at unit into the open line form and saves it.
  void AddLine(TfrmStkobdet& f, const char* code, const char* qty, const char* unit) {
    // Moving the focus runs the check of the field being left: the code is looked up as edtQty
    // takes the focus, and the last move, to edtRef, brings the net amount up to date before the
    // click.
    Ui().Focus(f.edtCode);
    Ui().Type(f.edtCode, code);
    Ui().Focus(f.edtQty);
    f.edtQty.SetText(qty);
    Ui().Focus(f.edtUnitamt);
    f.edtUnitamt.SetText(unit);
    Ui().Focus(f.edtRef);
    // The form stays in add mode with a fresh line after the click, so AddLine can be called again
    // before Close.
    Ui().Click(f.cmdOK);
  }
  int32_t first_ = 0, service_ = 0;
};

// The count in the caption goes from 1 to 2 while the copy gets one line, so it numbers the line
// being entered, not the lines already saved.
TEST_F(StkobTest, ANewLineIsTheFirstItemOfOneAtOneAsAnOpeningBalance) {
  auto browse = OpenBrowse();
  auto f = OpenLine(code::StockOpeningBalancesAdd);
  EXPECT_EQ(f->Caption(), "Adding Opening Stock Balances (Count: 1)");
  EXPECT_EQ(f->edtCode.Text(), "A100");
  EXPECT_EQ(f->edtUms.Text(), "PCS");
  EXPECT_EQ(f->edtQty.Text(), "1.00");
  EXPECT_EQ(f->edtUnitamt.Text(), "1.00");
  EXPECT_EQ(f->edtNetamt.Text(), "1.00");
  EXPECT_EQ(f->edtRef.Text(), kNewObRef);
  EXPECT_EQ(f->edtDesc.Text(), kNewObDesc);
  EXPECT_EQ(f->datTrandate.Date(), ProgramDate);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(f->Caption(), "Adding Opening Stock Balances (Count: 2)");
  // No answer is queued here: the untouched second line closes without a question and adds nothing
  // to the copy.
  f->Close();
  EXPECT_EQ(browse->Lines().RecordCount(), 1);
  Ui().Click(browse->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Units(1));
  EXPECT_EQ(MoneyOf("select netamt from stokob"), Units(1));
  EXPECT_FALSE(browse->Visible());
}

TEST_F(StkobTest, ANonStockCodeIsRefusedTypedAndThroughTheLookUp) {
  auto browse = OpenBrowse();
  auto f = OpenLine(code::StockOpeningBalancesAdd);
  // The focus has to enter the code field and leave it again for its check to run; SetText alone
  // changes just the text.
  Ui().Focus(f->edtCode);
  f->edtCode.SetText("!SVC");
  Ui().Focus(f->edtRef);
  EXPECT_EQ(f->edtCode.Hint(), SStkobNonStock);
  EXPECT_FALSE(f->cmdOK.Enabled());
  // This is set while edtRef holds the focus, so the code field is entered and left once more to
  // clear its mark.
  f->edtCode.SetText("A100");
  Ui().Focus(f->edtCode);
  Ui().Focus(f->edtRef);
  ASSERT_FALSE(f->IsMarked(f->edtCode));
  Ui().Focus(f->edtCode);
  f->edtCode.SetText("!SV");
  // The look-up starts on the typed text; its Select takes the row it stands on.
  Ui().OnModal("frmHelpform", [&](TForm& help) { Ui().Click(*help.FindComponent("cmdOK")); });
  // F2 checks the chosen code at once, so the mark is there while the focus is still in the code
  // field. The modal handler has to be in place before the key is pressed, as the look-up runs
  // inside Press.
  Ui().Press(f->edtCode, VK_F2);
  EXPECT_EQ(f->edtCode.Text(), "!SVC");
  EXPECT_TRUE(f->IsMarked(f->edtCode));
  EXPECT_EQ(f->edtCode.Hint(), SStkobNonStock);
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

TEST_F(StkobTest, ABarcodeBecomesTheItemsCode) {
  auto browse = OpenBrowse();
  auto f = OpenLine(code::StockOpeningBalancesAdd);
  Ui().Focus(f->edtCode);
  f->edtCode.SetText("9555000000017");
  Ui().Focus(f->edtRef);
  EXPECT_EQ(f->edtCode.Text(), "A100");
  EXPECT_FALSE(f->IsMarked(f->edtCode));
  // The text matches no code, so FindItem goes on to the barcode column, and ShowItem then writes
  // the item's own code over what was typed.
  EXPECT_EQ(f->Item(), first_);
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

// Two workstations on one company open the opening stock: this one adds a line to its copy; the
// other one (a real second process) runs the statement and commits; then this one saves. Its save
// replaces every stored line, so any change of them refuses it; none saves.
TEST_F(StkobTest, OpeningLinesChangedAtAnotherWorkstationAfterTheyWereReadAreNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;  // the other workstation's; "" for none
    const char* Message;  // "" for none: saved
    int Lines;        // stored after the save
  } cases[] = {
      {"a line's quantity", "update stokob set qty=7", SRecordChangedElsewhere, 1},
      {"every line deleted", "delete from stokob", SRecordChangedElsewhere, 0},
      {"nothing", "", "", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from one stored line of 5 at 2, whatever the case before it left. The line
    // has no matching movement, as this test looks at stokob and not at quantities on hand.
    Company().Exec("delete from stokob");
    Company().Exec("insert into stokob (stkrecno, trandate, ref, qty, unitamt, netamt) values (" +
                   std::to_string(first_) + ", '2026-01-01', 'OB1', 5, 2, 10)");
    Ui().ClearMessages();
    // The copy is read here, so the other workstation's statement further down changes the lines
    // after the read.
    auto browse = OpenBrowse();
    {
      auto f = OpenLine(code::StockOpeningBalancesAdd);
      // Quantity 3 marks the line that belongs to this save; the stored line has 5, or 7 after the
      // other workstation's update.
      AddLine(*f, "A100", "3", "2");
      f->Close();
    }
    if (const std::string sql = c.Sql; !sql.empty()) RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    Ui().Click(browse->cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    // When nothing changed elsewhere, the stored line and the added one make 2. A refused save
    // leaves the updated line, 1, or the emptied table, 0.
    EXPECT_EQ(Company().Scalar("select count(*) from stokob"), std::to_string(c.Lines));
    if (message.empty()) continue;
    EXPECT_EQ(Company().Scalar("select count(*) from stokob where qty=3"), "0") << "nothing of this save was written";
    // The browse shows the lines as stored; saved again, they stay as the other workstation left them.
    EXPECT_TRUE(browse->Visible());
    EXPECT_EQ(browse->Lines().RecordCount(), c.Lines);
    Ui().ClearMessages();
    // The refused save has read the stored lines again, dropping the added one, so this save finds
    // no difference and passes without a message.
    Ui().Click(browse->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(Company().Scalar("select count(*) from stokob"), std::to_string(c.Lines));
  }
}

// 10 - 4 leaves 6. The second save first takes the old effects off, 6 - 10 + 4 = 0, and then posts
// both lines again; posting without the removal would give 12.
TEST_F(StkobTest, PlusTenAndMinusFourSavedTwiceThenRefreshedLeaveSix) {
  auto browse = OpenBrowse();
  {
    auto f = OpenLine(code::StockOpeningBalancesAdd);
    AddLine(*f, "A100", "10", "2");
    AddLine(*f, "A100", "-4", "2");
    f->Close();
  }
  Ui().Click(browse->cmdOK);
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Units(6));
  // The unchanged list saved again.
  auto again = OpenBrowse();
  EXPECT_EQ(again->Lines().RecordCount(), 2);
  Ui().Click(again->cmdOK);
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Units(6));
  EXPECT_TRUE(CompanyFlagged());
  RefreshStockCosts({}, nullptr);
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Units(6));
}

TEST_F(StkobTest, TypingFindsALineAndGroupsShowTheirNetAmounts) {
  AddItem("B200");
  auto browse = OpenBrowse();
  {
    auto f = OpenLine(code::StockOpeningBalancesAdd);
    AddLine(*f, "A100", "10", "2");
    AddLine(*f, "B200", "3", "5");
    // A100 is entered on both sides of B200, so grouping has to bring its lines together: 20.00 -
    // 8.00 = 12.00, beside 15.00 for B200 and 27.00 in all.
    AddLine(*f, "A100", "-4", "2");
    f->Close();
  }
  TDBGrid& grid = browse->grdGrid;
  // The search starts on an A100 line, so reaching B200 shows that typing moved the row, and that
  // a small letter finds a code in capitals.
  browse->Lines().First();
  Ui().Type(grid, "b");
  EXPECT_EQ(browse->Lines().FieldByName("code")->AsString(), "B200");
  grid.SetGroupColumn(0);
  std::vector<std::string> footers;
  for (int r = 0; r < grid.RowCount(); ++r) {
    if (grid.Row(r).Kind == TGridRowKind::GroupFooter) footers.push_back(grid.Row(r).FooterTexts.at(5));
  }
  EXPECT_EQ(footers, (std::vector<std::string>{"12.00", "15.00"}));
  EXPECT_EQ(grid.FooterText(5), "27.00");
  Ui().Answer(TModalResult::Yes);
  browse->Close();
}

TEST_F(StkobTest, AFailedSaveRollsBackWithItsMessageAndKeepsTheBrowseOpen) {
  SettingsBlock[slot::UserLogOn] = Variant(true);
  auto browse = OpenBrowse();
  {
    auto f = OpenLine(code::StockOpeningBalancesAdd);
    AddLine(*f, "A100", "5", "3");
    f->Close();
  }
  {
    // The item's stokdat row is held from elsewhere until the end of this block, so the save
    // cannot change its quantity on hand and fails. The row is free again before the second save.
    THeldRow other(Company().DataDir(), "stokdat", first_);
    Ui().Click(browse->cmdOK);
  }
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SStkobNotSaved});
  EXPECT_TRUE(browse->Visible());
  EXPECT_EQ(IntOf("select count(*) from stokob"), 0);
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 0);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='OBSTOCK'"), 0);
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Currency{});
  // The copy is unchanged: saving again succeeds.
  Ui().ClearMessages();
  Ui().Click(browse->cmdOK);
  EXPECT_EQ(ItemMoney(first_, "qtyonhand"), Units(5));
}

TEST_F(StkobTest, ClosingAfterADeletionAsksTheDiscardQuestion) {
  auto browse = OpenBrowse();
  {
    auto f = OpenLine(code::StockOpeningBalancesAdd);
    Ui().Click(f->cmdOK);
    f->Close();
  }
  // The answer is queued before the click, because the delete question is asked inside it.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(browse->cmdDelete);
  EXPECT_EQ(browse->Lines().RecordCount(), 0);
  // The copy is as empty as when it was opened, yet it counts as changed: a line added and then
  // deleted still brings the discard question.
  Ui().Answer(TModalResult::No);
  browse->Close();
  EXPECT_TRUE(browse->Visible());
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SStkobDeleteQuestion, SStkobDiscardQuestion}));
  Ui().Answer(TModalResult::Yes);
  browse->Close();
  EXPECT_FALSE(browse->Visible());
}

TEST_F(StkobTest, TheAssetModesAreNotAvailableYet) {
  // RunScreen goes by the screen's name, so the stock screens have to be registered before it is
  // called.
  RegisterStockScreens();
  for (int32_t tag : {code::AssetsManage, code::FixedAssetOpeningBalancesManage}) {
    Ui().ClearMessages();
    RunScreen("TfrmStkob", tag);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNotAvailable}) << tag;
  }
}

}  // namespace
}  // namespace tb::stock
