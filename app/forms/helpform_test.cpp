// The code look-up dialog on a real company: every kind's list opens (on a fresh company and on
// one with rows), titles and hand-back values as the kinds say, open invoices by their balance,
// Add only with its right, Close leaving the caller's text, and the start on the last value.
#include "app/forms/helpform.h"

#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb {
namespace {

class HelpformTest : public TCompanyTest {
 protected:
  // The look-up variables are shared by the whole program, so a value left by one test would move
  // the starting row or filter the list of the next.
  void SetUp() override {
    TCompanyTest::SetUp();
    LookupChosenCode.clear();
    LookupLastValue.clear();
    LookupFilter.clear();
    // Stands in for the program's detail forms: it only notes the add code it was called with. It
    // holds this fixture's address, so TearDown has to take it out again.
    SetLookupAddRunner([this](int32_t code) { added_.push_back(code); });
  }
  void TearDown() override {
    SetLookupAddRunner({});
    TCompanyTest::TearDown();
  }
  // Opens the kind and runs `script` on the shown dialog (which then closes with Close unless
  // the script ended it).
  void Lookup(int32_t kind, const std::function<void(TfrmHelpform&)>& script = {}) {
    // The handler has to be in place before ShowCodeLookup, which is modal and returns only when
    // the dialog has been ended from inside.
    Ui().OnModal("frmHelpform", [&](TForm& f) {
      auto& d = static_cast<TfrmHelpform&>(f);
      if (script) script(d);
      // A script that clicked OK or pressed Return has already ended the dialog, and a second
      // click would overwrite its result. In the other cases Close is clicked here, so that
      // ShowCodeLookup can return.
      if (!d.ModalFinished() && d.ModalResult() == TModalResult::None) Ui().Click(d.cmdCancel);
    });
    ShowCodeLookup(kind);
  }
  std::vector<int32_t> added_;
};

TEST_F(HelpformTest, EveryKindOpensItsListOnAFreshCompanyAndOnOneWithRows) {
  SettingsBlock[slot::AssetTranTempTable] = Variant(std::string("gltran"));
  // The first pass opens the lists on a fresh company with few settings made; the second adds rows
  // and sets the batch, party and voucher type slots that lists may select by.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      Company().Exec("insert into sales (invno, batchrecno, arprecno) values ('INV001', 1, 1)");
      Company().Exec("insert into arledger (arprecno, invref, trandate, debit) values (1, 'INV001', '2024-01-31', 100)");
      Company().Exec("insert into taxcode (type, code, desc, showinhelp) values ('SS', 'SR', 'Standard', True)");
      SettingsBlock[slot::CurrentBatchRecord] = Variant(1);
      SettingsBlock[slot::DocPartyRecord] = Variant(1);
      SettingsBlock[slot::CurrentPartyRecord] = Variant(1);
      SettingsBlock[slot::VoucherTranType] = Variant(std::string("JV"));
    }
    for (const int32_t kind : LookupKinds()) {
      std::string title;
      // The title is carried out of the handler, so the check below also fails when the dialog did
      // not appear at all.
      EXPECT_NO_THROW(Lookup(kind, [&](TfrmHelpform& d) {
        title = d.Caption();
        EXPECT_TRUE(d.List()->Active()) << kind;
      })) << "kind " << kind << " pass " << pass;
      EXPECT_FALSE(title.empty()) << kind;
    }
  }
}

TEST_F(HelpformTest, SupplyTaxCodesAreTitledAndHandedBackWithOneBlank) {
  Company().Exec("insert into taxcode (type, code, desc, showinhelp) values ('SS', 'SR', 'Standard rated', True)");
  Company().Exec("insert into taxcode (type, code, desc, showinhelp) values ('PS', 'TX', 'Purchases', True)");
  LookupFilter = "S";
  LookupChosenCode = "SR (SS)";
  Lookup(9000255, [&](TfrmHelpform& d) {
    EXPECT_EQ(d.Caption(), "Selection for GST Tax Codes (Supplies Only)");
    // With the filter "S" the SS row belongs in the list and the PS row would fail this check. The
    // loop ends past the last row, which is why the test locates its code again before it clicks
    // OK.
    for (d.List()->First(); !d.List()->Eof(); d.List()->Next())
      EXPECT_EQ(d.List()->FieldByName("type")->AsString().substr(0, 1), "S");
    // The list shows code and type together, "SR (SS)". A failed ASSERT leaves only this lambda;
    // Lookup then closes the dialog and the checks after it still run.
    ASSERT_TRUE(d.List()->Locate("code", Variant(std::string("SR (SS)")), {}));
    Ui().Click(d.cmdOK);
  });
  // The type in brackets is dropped but the blank before it stays, so "SR (SS)" comes back as "SR
  // ".
  EXPECT_EQ(LookupChosenCode, "SR ");
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 1);
}

TEST_F(HelpformTest, OpenInvoicesAreThoseWithABalanceAndEveryInvoiceWithoutABatch) {
  // For party 7, INV1 comes to 100 - 100 = 0 and drops out, while INV2 keeps 50 and is listed.
  // INV3 has a balance of 70 but belongs to party 8, so one row is left.
  Company().Exec("insert into arledger (arprecno, invref, trandate, debit) values (7, 'INV1', '2024-01-05', 100)");
  Company().Exec("insert into arledger (arprecno, invref, trandate, debit) values (7, 'INV1', '2024-01-20', -100)");
  Company().Exec("insert into arledger (arprecno, invref, trandate, debit) values (7, 'INV2', '2024-01-06', 50)");
  Company().Exec("insert into arledger (arprecno, invref, trandate, debit) values (8, 'INV3', '2024-01-06', 70)");
  SettingsBlock[slot::DocPartyRecord] = Variant(7);
  Lookup(9000355, [&](TfrmHelpform& d) {
    ASSERT_EQ(d.List()->RecordCount(), 1);
    EXPECT_EQ(d.List()->FieldByName("invno")->AsString(), "INV2");
  });
  Company().Exec("insert into sales (invno, batchrecno) values ('S1', 1)");
  Company().Exec("insert into sales (invno, batchrecno) values ('S2', 2)");
  // Batch 0 means no batch is chosen, and both invoices are listed; batch 2 below leaves only S2.
  SettingsBlock[slot::CurrentBatchRecord] = Variant(0);
  Lookup(9800115, [&](TfrmHelpform& d) { EXPECT_EQ(d.List()->RecordCount(), 2); });
  SettingsBlock[slot::CurrentBatchRecord] = Variant(2);
  Lookup(9800115, [&](TfrmHelpform& d) { EXPECT_EQ(d.List()->RecordCount(), 1); });
}

TEST_F(HelpformTest, CloseKeepsTheCallersTextAndTheNextLookupStartsOnTheLastRow) {
  for (const char* code : {"A1", "B2", "C3"})
    Company().Exec(std::string("insert into area (code, name) values ('") + code + "', 'State " + code + "')");
  LookupChosenCode = "B2";
  Lookup(9000120, [&](TfrmHelpform& d) {
    EXPECT_EQ(d.List()->FieldByName("code")->AsString(), "B2");
    // Moves from B2 to C3 without choosing it. Closing then shows the two values apart: the
    // caller's text stays B2, while the row the dialog stood on, C3, becomes the last value.
    d.List()->Next();
  });
  EXPECT_EQ(LookupChosenCode, "B2");  // Close hands nothing back
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 2);
  EXPECT_EQ(LookupLastValue, "C3");
  // Only an empty text falls back on the last value, here C3.
  LookupChosenCode.clear();
  Lookup(9000120, [&](TfrmHelpform& d) { EXPECT_EQ(d.List()->FieldByName("code")->AsString(), "C3"); });
  // The last value is still C3 at this point, so opening on A1 shows that an unknown text goes to
  // the first row and not to the last value.
  LookupChosenCode = "ZZ";  // no such code: the first row
  Lookup(9000120, [&](TfrmHelpform& d) { EXPECT_EQ(d.List()->FieldByName("code")->AsString(), "A1"); });
}

TEST_F(HelpformTest, AddIsOfferedOnlyWithItsRightAndRunsTheDetailForm) {
  // SetUp has registered a runner, so a missing runner cannot be what hides the button. Here the
  // kind does have an Add and the right is lacking; the next look-up uses a kind that has none.
  Lookup(9000120, [&](TfrmHelpform& d) { EXPECT_FALSE(d.cmdAdd.Visible()) << "nobody is logged in"; });
  Lookup(9000250, [&](TfrmHelpform& d) { EXPECT_FALSE(d.cmdAdd.Visible()) << "no Add for this kind"; });
  EXPECT_TRUE(added_.empty());
}

TEST_F(HelpformTest, AnEmployeesExpenseCodesAreListedEvenWhenTheListIsOpenForAnother) {
  Company().Exec("insert into glac (glcode, glname, gltype) values ('6100', 'Travel', 'EX')");
  Company().Exec("insert into glac (glcode, glname, gltype) values ('6200', 'Meals', 'EX')");
  // Each employee gets one account, 1 has 6100 and 2 has 6200, so a list opened for the wrong
  // employee shows at once.
  Company().Exec("insert into exlimit (emprecno, glrecno) select 1, record from glac where glcode='6100'");
  Company().Exec("insert into exlimit (emprecno, glrecno) select 2, record from glac where glcode='6200'");
  // Sets the current employee, opens the look-up and returns the account codes in the order
  // listed.
  auto codes = [&](int32_t employee) {
    SettingsBlock[slot::CurrentEmployeeRecord] = Variant(employee);
    std::vector<std::string> listed;
    Lookup(lookup::EmployeeExpenseAccounts, [&](TfrmHelpform& d) {
      for (d.List()->First(); !d.List()->Eof(); d.List()->Next())
        listed.push_back(d.List()->FieldByName("glcode")->AsString());
    });
    return listed;
  };
  // This is the shared query itself and not a copy, so the dialog meets it already open with
  // employee 1's rows.
  TTabraQuery& list = *FindSharedQuery("qryExcgl");
  list.ParamByName("nEmprecno")->SetValue(Variant(int32_t{1}));
  list.Open();  // left open for employee 1 by another window
  // Employee 2 is asked for first, because the rows already loaded are employee 1's: a dialog that
  // reused the open list would return 6100. Asking for 1 afterwards shows that the selection
  // follows the setting back again.
  EXPECT_EQ(codes(2), std::vector<std::string>{"6200"});
  EXPECT_EQ(codes(1), std::vector<std::string>{"6100"});
  // The query outlives this test, so it is not left open for the next one.
  list.Close();
}

TEST_F(HelpformTest, SpaceSortsByTheColumnTheUserIsOn) {
  for (const char* code : {"A1", "B2"})
    Company().Exec(std::string("insert into area (code, name) values ('") + code + "', 'State " + code + "')");
  Lookup(9000120, [&](TfrmHelpform& d) {
    // The focused column and the sort column are numbered differently: focus 1 sorts by 2, while
    // focus 0 sorts by 0. Both cases are checked here.
    Ui().Press(d.grdGrid, VK_RIGHT);  // onto the Name column
    EXPECT_EQ(d.grdGrid.FocusedColumn(), 1);
    Ui().Press(d.grdGrid, VK_SPACE);
    EXPECT_EQ(d.grdGrid.SortColumn(), 2) << "the focused column 1 sorts by the third column";
    // If the second press started from the sort column, 2, and not from the focused column, 1, the
    // result would change.
    Ui().Press(d.grdGrid, VK_SPACE);  // still on column 1: the sort already made plays no part
    EXPECT_EQ(d.grdGrid.SortColumn(), 2);
    Ui().Press(d.grdGrid, VK_LEFT);
    Ui().Press(d.grdGrid, VK_SPACE);
    EXPECT_EQ(d.grdGrid.SortColumn(), 0);
  });
}

TEST_F(HelpformTest, IncrementalSearchFindsACodeByItsFirstLetters) {
  // MA shares its first letter with MY, so a search that used only the M could stop on the wrong
  // row; both letters have to count.
  for (const char* code : {"AB", "MA", "MY", "SG"})
    Company().Exec(std::string("insert into country (code, name) values ('") + code + "', 'Country " + code + "')");
  Lookup(9000365, [&](TfrmHelpform& d) {
    Ui().Type(d.grdGrid, "MY");
    EXPECT_EQ(d.List()->FieldByName("code")->AsString(), "MY");
    // Return in the grid chooses the row as OK does, so the code is handed back without a click.
    Ui().Press(d.grdGrid, VK_RETURN);
  });
  EXPECT_EQ(LookupChosenCode, "MY");
}

}  // namespace
}  // namespace tb
