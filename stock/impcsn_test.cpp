// The import form through the scripted front end: the Type column's edit rules, the marks kept
// between openings, and an import run from the window with its refusal, its question and its
// result messages.
#include "stock/impcsn.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/forms/savetx.h"
#include "app/forms/screens.h"
#include "app/forms/testing/fullfolder.h"
#include "app/helpers/modulecodes.h"
#include "stock/stockscreens.h"
#include "stock/testing/impcsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

constexpr int kType = 4;  // the Type column

class ImpcsnFormTest : public TImpcsnTest {
 protected:
  void SetUp() override {
    TImpcsnTest::SetUp();
    ClearScreens();
    RegisterStockScreens();
    Ui().ClearMessages();
  }
  void TearDown() override {
    ClearScreens();
    TImpcsnTest::TearDown();
  }
  // Opens the form as the main window's command does; script runs while it is shown.
  void Open(const std::function<void(TfrmImpcsn&)>& script) {
    Ui().OnModal("frmImpcsn", [&](TForm& form) { script(static_cast<TfrmImpcsn&>(form)); });
    RunScreen("TfrmImpcsn", code::PreferencesChange);
  }
  static std::vector<std::string> Types(TfrmImpcsn& f) {
    std::vector<std::string> types;
    for (const TImportRow& r : f.Rows()) types.push_back(r.Imptype);
    return types;
  }
};

TEST_F(ImpcsnFormTest, TheTypeTakesOnlyCOrSAndTheMarksAreBackAfterReopening) {
  const int32_t a = Item("A1");
  Invoiced("I2", 3, {{a, 1}});
  Invoiced("I1", 2, {{a, 1}});
  Invoiced("I3", 4, {{a, 1}});
  Open([&](TfrmImpcsn& f) {
    EXPECT_EQ(f.Caption(), SImpcsnCaption);
    ASSERT_EQ(f.tblView.RowCount(), 3);
    EXPECT_EQ(f.tblView.CellText(0, 1), "I1") << "oldest first";
    EXPECT_EQ(f.tblView.EditColumn(), kType) << "only Type is edited";
    EXPECT_EQ(f.spnNextcsnsno.Value(), 1);
    // An emptied starting number gets its value back on leaving.
    f.spnNextcsnsno.SetValue(7);
    Ui().Focus(f.spnNextcsnsno);
    f.spnNextcsnsno.SetText("");
    Ui().Focus(f.tblView);
    EXPECT_EQ(f.spnNextcsnsno.Text(), "7");
    const struct {
      int Row;
      const char* Typed;
      const char* Stored;
    } cases[] = {{0, "x", ""}, {0, "c", "C"}, {1, "s", "S"}, {1, "", ""}, {1, "S", "S"}, {2, "C", "C"}, {2, "1", ""}};
    for (const auto& c : cases) {
      f.tblView.UserEditCell(c.Row, kType, c.Typed);
      EXPECT_EQ(f.tblView.CellText(c.Row, kType), c.Stored) << "typed '" << c.Typed << "'";
    }
    // Typed into the cell as a person does: F2, a letter, Enter.
    Ui().PickRow(f.tblView, 0);
    Ui().Press(f.tblView, VK_F2);
    Ui().Type(f.tblView, "s");
    Ui().Press(f.tblView, VK_RETURN);
    EXPECT_EQ(Types(f), (std::vector<std::string>{"S", "S", ""}));
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(Int("select count(*) from impcsn"), 3);
  // A new invoice starts blank; the others get their marks back.
  Invoiced("I0", 1, {{a, 1}});
  Open([&](TfrmImpcsn& f) {
    EXPECT_EQ(Types(f), (std::vector<std::string>{"", "S", "S", ""}));
    f.Close();
  });
  EXPECT_EQ(Int("select count(*) from consign") + Int("select count(*) from csnsale"), 0) << "closing imports nothing";
}

TEST_F(ImpcsnFormTest, AnImportFromTheWindowReportsItsCountAndErrorsAndCloses) {
  const int32_t a = Item("A1"), b = Item("B1");
  Invoiced("I1", 2, {{a, 3}});
  Invoiced("I2", 3, {{a, 4}});
  Invoiced("I3", 4, {{a, 5}});
  Invoiced("I4", 5, {{b, 1}});
  Deliver(debtor, "OLD", {{a, 1}});
  Run("delete from batch where module='DN'");
  Open([&](TfrmImpcsn& f) {
    for (int row = 0; row < 4; ++row) f.tblView.UserEditCell(row, kType, row < 2 ? "c" : "s");
    f.spnNextcsnsno.SetValue(7);
    // No batch of module DN: refused before the question; nothing written.
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Ui().LastMessage().Text, SNoConsignmentBatch);
    EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
    EXPECT_TRUE(f.Visible());
    Batch();
    // No at the question: nothing removed.
    Ui().Answer(TModalResult::No);
    Ui().Click(f.cmdOK);
    EXPECT_EQ(Ui().LastMessage().Text, SImportQuestion);
    EXPECT_EQ(Ui().LastMessage().Caption, "Confirm");
    EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
    EXPECT_EQ(Text("select invno from consign"), "OLD");
    EXPECT_TRUE(f.Visible());
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f.cmdOK);
    EXPECT_NE(f.ModalResult(), TModalResult::None) << "the form closes after the import";
  });
  EXPECT_EQ(Ui().LastMessage().Text, "4 records added. 1 error encountered in consignment sales.");
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_EQ(Int("select count(*) from consign"), 2);
  EXPECT_EQ(Int("select count(*) from csnsale"), 2);
  // 5 against balances of 3 and 4: 3 and 2; the item without a delivery is the error.
  EXPECT_EQ(Sum("select sum(qtysold) from consign2"), Units(5));
  EXPECT_EQ(Text("select valerror from csnsale2 where stkrecno=:b", {{"b", Variant(b)}}), SImportNoConsignment);
  EXPECT_EQ(Int("select count(*) from csnsale where tranno like '%7'"), 1) << "numbered from the starting number";
  EXPECT_EQ(Int("select count(*) from impcsn"), 4) << "the marks are saved as the form closes";
}

TEST_F(ImpcsnFormTest, EveryInvoiceBlankRemovesTheConsignmentDocuments) {
  const int32_t a = Item("A1");
  Invoiced("I1", 2, {{a, 3}});
  Deliver(debtor, "OLD", {{a, 1}});
  Batch();
  Open([&](TfrmImpcsn& f) {
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f.cmdOK);
  });
  EXPECT_EQ(Ui().LastMessage().Text, "0 records added");
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Information);
  EXPECT_EQ(Int("select count(*) from consign"), 0);
}

TEST_F(ImpcsnFormTest, AFailureDuringTheImportLeavesTheConsignmentsAsTheyWere) {
  const int32_t a = Item("A1");
  Invoiced("I1", 2, {{a, 3}});
  Deliver(debtor, "OLD", {{a, 1}});
  Batch();
  Open([&](TfrmImpcsn& f) {
    f.tblView.UserEditCell(0, kType, "C");
    f.AfterCopies = [] { throw std::runtime_error("The disk is full"); };
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f.cmdOK);
  });
  // The failure's own text is for no user: the fixed message stands for it, saying what stays.
  EXPECT_EQ(Ui().LastMessage().Text, SConsignmentsNotImported);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  EXPECT_EQ(Text("select invno from consign"), "OLD");
  EXPECT_EQ(Int("select count(*) from consign"), 1);
  EXPECT_EQ(Text("select imptype from impcsn"), "C") << "the marks are kept";
}

TEST_F(ImpcsnFormTest, AnImportOnAFullCompanyDiskSaysNothingWasImportedWhyAndWhatToDoAndCanBeRunAgain) {
  const int32_t a = Item("A1");
  Invoiced("I1", 2, {{a, 3}});
  Deliver(debtor, "OLD", {{a, 1}});
  Batch();
  TFullFolder disk(Company().DataDir());
  Open([&](TfrmImpcsn& f) {
    f.tblView.UserEditCell(0, kType, "C");
    Ui().ClearMessages();
    Ui().Answer(TModalResult::Yes);
    disk.Fill();
    EXPECT_NO_THROW(Ui().Click(f.cmdOK)) << "nothing escapes the button";
    disk.Free();
    ASSERT_EQ(Ui().Messages().size(), 2u) << ::testing::PrintToString(Ui().MessageTexts());
    RecordProperty("message", Ui().LastMessage().Text);
    EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
    disk.ExpectRefusal(Ui().LastMessage().Text, SConsignmentsNotImported);
    EXPECT_EQ(Text("select invno from consign"), "OLD") << "the consignments are as they were";
    EXPECT_EQ(Int("select count(*) from csnsale"), 0);
    EXPECT_TRUE(f.Visible()) << "the window stays for another try";
    EXPECT_EQ(f.staMsg.Panel(0).Text, "Ready");
    // With room made the same import goes in.
    Ui().Answer(TModalResult::Yes);
    Ui().Click(f.cmdOK);
  });
  EXPECT_EQ(Ui().LastMessage().Text, "1 record added");
  EXPECT_EQ(Text("select invno from consign"), "I1");
}

}  // namespace
}  // namespace tb::stock
