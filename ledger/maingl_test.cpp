// The chart of accounts browse and the account form on a real company, driven through the
// scripted front end as a person would: uniqueness of codes and of the RE/DL/CL types, the
// depreciation link, the add run that repeats the last account, deleting refused for accounts in
// use or with previous year's amounts, the sample offered only on an unused ledger, bank mode.
#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/heldrow.h"
#include "app/forms/screens.h"
#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/glcode.h"
#include "ledger/glcoderules.h"
#include "ledger/glsample.h"
#include "ledger/ledgerscreens.h"
#include "ledger/maingl.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratable.h"
#include "platform/db/field.h"

namespace tb::ledger {
namespace {

class ChartScreensTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"2007005", "2007010", "2007015", "2007020", "2007025", "2007030", "2003000",
                          "2003005", "2003010", "2003015", "2003020", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    Company().Exec("delete from glac");
    Company().Exec("delete from gledger");
    WriteSampleChart();
  }
  std::string Of(const std::string& glcode, const std::string& column) {
    return Company().Scalar("select " + column + " from glac where glcode='" + glcode + "'");
  }
  int32_t RecordOf(const std::string& glcode) { return std::stoi(Of(glcode, "record")); }
  // The account form in a mode, on the list's row of that code (opened as the browse opens it).
  std::unique_ptr<TfrmGlcode> AccountForm(int32_t code, const std::string& glcode = "") {
    browse_.reset();  // its list is let go before the next browse opens it
    auto browse = TForm::Create<TfrmMaingl>();
    browse->Show();
    if (!glcode.empty()) EXPECT_TRUE(browse->ListQuery().Locate("glcode", Variant(glcode), {}));
    browse_ = std::move(browse);
    auto f = TForm::Create<TfrmGlcode>();
    f->SetTag(code);
    f->Show();
    return f;
  }
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  void PickEntry(TComboBox& list, const std::string& entry, TControl& next) {
    Ui().Focus(list);
    const auto& items = list.Items();
    const auto it = std::find(items.begin(), items.end(), entry);
    ASSERT_NE(it, items.end()) << entry;
    list.UserSelect(static_cast<int>(it - items.begin()));
    Ui().Focus(next);
  }
  std::unique_ptr<TfrmMaingl> browse_;
};

TEST_F(ChartScreensTest, AnotherAccountsCodeIsRefusedAndTheOwnCodePasses) {
  auto f = AccountForm(code::GlCodesChange, "07000");
  EXPECT_EQ(f->Caption(), "Changing General Ledger Codes");
  EXPECT_EQ(f->edtGlname.Text(), "Sales - Product A");
  f->edtGlcode.SetText("07050");
  Leave(f->edtGlcode, f->edtGlname);
  EXPECT_TRUE(f->IsMarked(f->edtGlcode));
  EXPECT_EQ(f->edtGlcode.Hint(), SDuplicateCode);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtGlcode.SetText("07000");
  Leave(f->edtGlcode, f->edtGlname);
  EXPECT_FALSE(f->IsMarked(f->edtGlcode));
  EXPECT_TRUE(f->cmdOK.Enabled());
}

TEST_F(ChartScreensTest, ASecondRetainedEarningsAccountIsRefusedButTheOneKeepsItsType) {
  auto add = AccountForm(code::GlCodesAdd);
  add->edtGlcode.SetText("06999");
  PickEntry(add->cboGltype, "RE - Retained Earnings", add->cboFincategory);
  EXPECT_EQ(add->cboGltype.Hint(), "Duplicate RE type found");
  EXPECT_FALSE(add->cmdOK.Enabled());
  PickEntry(add->cboGltype, "DL - Debtors' Control", add->cboFincategory);
  EXPECT_EQ(add->cboGltype.Hint(), "Duplicate DL type found");
  add->Close();

  auto change = AccountForm(code::GlCodesChange, "06050");
  PickEntry(change->cboGltype, "RE - Retained Earnings", change->cboFincategory);
  EXPECT_FALSE(change->IsMarked(change->cboGltype));
  EXPECT_TRUE(change->cmdOK.Enabled());
}

TEST_F(ChartScreensTest, OnlyAFixedAssetKeepsItsDepreciationLink) {
  auto f = AccountForm(code::GlCodesChange, "01100");
  EXPECT_TRUE(f->cboFadepnrecno.Enabled());
  EXPECT_EQ(f->cboFadepnrecno.KeyValue(), std::to_string(RecordOf("02100")));
  EXPECT_EQ(f->lblDepnnametxt.Caption(), "Prov. for Depn. - Building");
  PickEntry(f->cboFincategory, "CA  - Current asset", f->spnFinorder);
  EXPECT_FALSE(f->cboFadepnrecno.Enabled());
  EXPECT_EQ(f->cboFadepnrecno.KeyValue(), "");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Of("01100", "fadepnrecno"), "0");
  EXPECT_EQ(Of("01100", "fincategory"), "CA");
}

// The next account repeats the saved one for overtyping: its code is marked as a duplicate but
// not named under the form, also when saved by Save's key from a later field.
TEST_F(ChartScreensTest, AfterAnAddTheNextAccountRepeatsTheSavedOneAsADuplicate) {
  auto f = AccountForm(code::GlCodesAdd);
  const int height = f->ClientHeight();
  EXPECT_EQ(f->Caption(), "Adding General Ledger Codes (Count: 1)");
  EXPECT_EQ(f->edtGlcode.Text(), "NEW CODE");
  EXPECT_EQ(f->edtGlname.Text(), "New Name");
  f->edtGlcode.SetText("04500");
  Leave(f->edtGlcode, f->edtGlname);
  f->edtGlname.SetText("Director's Loan");  // an apostrophe is data, not SQL
  PickEntry(f->cboGltype, "PL - Profit And Loss", f->cboFincategory);
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->spnFinorder, f->edtGlcode,
                                                  "Adding General Ledger Codes (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Of("04500", "glname"), "Director's Loan");
  EXPECT_EQ(Of("04500", "gltype"), "PL");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), RecordOf("04500"));
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Add GL Code'"), "04500");

  EXPECT_EQ(f->Caption(), "Adding General Ledger Codes (Count: 2)");
  EXPECT_EQ(f->edtGlcode.Text(), "04500");
  EXPECT_EQ(f->edtGlname.Text(), "Director's Loan");
  EXPECT_EQ(f->GlType(), "PL");
  EXPECT_EQ(f->edtGlcode.Hint(), SDuplicateCode);
  EXPECT_FALSE(f->cmdOK.Enabled());
  // The user's own refusal is still named once the field is left wrong.
  Leave(f->edtGlcode, f->edtGlname);
  EXPECT_EQ(formtest::FieldMessageShown(*f), std::string("Code: ") + SDuplicateCode);
}

TEST_F(ChartScreensTest, TheBrowseStandsOnTheAccountTheFormSaved) {
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  EXPECT_EQ(browse->Caption(), "Manage General Ledger Codes");
  EXPECT_TRUE(browse->cmdSample.Visible());
  Ui().OnModal("frmGlcode", [this](TForm& form) {
    auto& f = static_cast<TfrmGlcode&>(form);
    f.edtGlcode.SetText("99999");
    Leave(f.edtGlcode, f.edtGlname);
    f.edtGlname.SetText("Suspense");
    Ui().Click(f.cmdOK);  // stays open for the next account
    Ui().Click(f.cmdCancel);
  });
  Ui().Click(browse->cmdAdd);
  EXPECT_EQ(browse->ListQuery().FieldByName("glcode")->AsString(), "99999");
}

TEST_F(ChartScreensTest, TypingInTheListFindsAnAccountByCodeOrBySortedName) {
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  browse->grdList.SetFocus();
  Ui().Type(browse->grdList, "031");
  EXPECT_EQ(browse->ListQuery().FieldByName("glcode")->AsString(), "03100");
  Ui().Press(browse->grdList, VK_HOME);  // moving the row ends the search typed so far
  browse->grdList.UserClickHeader(1);  // sorted by name
  Ui().Type(browse->grdList, "sig");
  EXPECT_EQ(browse->ListQuery().FieldByName("glname")->AsString(), "Signboard");
  browse->Close();
}

TEST_F(ChartScreensTest, AnAccountWithPreviousYearAmountsIsNotDeleted) {
  Company().Exec("update glac set glast7=12.50 where glcode='10650'");
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  ASSERT_TRUE(browse->ListQuery().Locate("glcode", Variant(std::string("10650")), {}));
  Ui().Click(browse->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlPreviousYear});
  EXPECT_EQ(Of("10650", "glname"), "General Expenses");
}

TEST_F(ChartScreensTest, AnAccountNamedOnlyByATaxCodeIsInUse) {
  Company().Exec("insert into taxcode (type, code, \"desc\", glrecno) values ('SS', 'SRX', 'Output tax', " +
                 std::to_string(RecordOf("04350")) + ")");
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  ASSERT_TRUE(browse->ListQuery().Locate("glcode", Variant(std::string("04350")), {}));
  Ui().Click(browse->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlInUse});
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glcode='04350'"), "1");
}

TEST_F(ChartScreensTest, AnUnusedAccountIsDeletedWithItsLogRow) {
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  ASSERT_TRUE(browse->ListQuery().Locate("glcode", Variant(std::string("11900")), {}));
  Ui().Answer(TModalResult::Yes);
  Ui().Click(browse->cmdDelete);
  EXPECT_EQ(Ui().LastMessage().Text, SGlCodeDeleteQuestion);
  EXPECT_EQ(Company().Scalar("select count(*) from glac where glcode='11900'"), "0");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete GL Code'"), "11900");
}

TEST_F(ChartScreensTest, TheSampleIsHiddenOnceAPostingExistsAndOtherwiseReplacesTheChart) {
  Company().Exec("delete from glac");
  Company().Exec("insert into glac (glcode, glname, gltype) values ('X1', 'Old', 'BS')");
  {
    auto browse = TForm::Create<TfrmMaingl>();
    browse->Show();
    ASSERT_TRUE(browse->cmdSample.Visible());
    Ui().Answer(TModalResult::Yes);
    Ui().Click(browse->cmdSample);
    EXPECT_EQ(Ui().LastMessage().Text, SSampleReplaceQuestion);
    EXPECT_EQ(Company().RowCount("glac"), 116);
    EXPECT_EQ(browse->ListQuery().RecordCount(), 116);
    browse->Close();
  }
  Company().Exec("insert into gledger (glrecno, debit) values (" + std::to_string(RecordOf("03100")) + ", 5.00)");
  auto browse = TForm::Create<TfrmMaingl>();
  browse->Show();
  EXPECT_FALSE(browse->cmdSample.Visible());
}

TEST_F(ChartScreensTest, ClosingWithAChangeAsksAndAWrongFieldClosesSilently) {
  auto f = AccountForm(code::GlCodesAdd);
  f->Close();
  EXPECT_FALSE(f->Visible()) << "nothing changed: no question";
  f = AccountForm(code::GlCodesAdd);
  f->edtGlname.SetText("Changed");
  Ui().Answer(TModalResult::No);
  f->Close();
  EXPECT_EQ(Ui().LastMessage().Text, SGlDiscardQuestion);
  EXPECT_TRUE(f->Visible());
  f->edtGlname.SetText("");
  Leave(f->edtGlname, f->edtGlcode);
  Ui().ClearMessages();
  f->Close();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_FALSE(f->Visible());
}

TEST_F(ChartScreensTest, DisplayModeShowsTheListsAccountsOneAfterAnother) {
  auto f = AccountForm(code::GlCodesDisplay, "01000");
  EXPECT_EQ(f->Caption(), "Displaying General Ledger Codes");
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_EQ(f->cmdCancel.Caption(), "Close");
  EXPECT_FALSE(f->grpDetails.Enabled());
  EXPECT_TRUE(f->dbNav.Visible());
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->edtGlcode.Text(), "01050");
  EXPECT_EQ(f->edtGlname.Text(), "Freehold Land");
  EXPECT_EQ(f->lblDepnnametxt.Caption(), "");
}

TEST_F(ChartScreensTest, AQuickAddFromALookupClosesAfterItsSave) {
  AddFromEntry = true;
  NewCodeName = "Petty Cash Float";
  auto f = AccountForm(code::GlCodesAdd);
  EXPECT_EQ(f->edtGlname.Text(), "Petty Cash Float");
  f->edtGlcode.SetText("03460");
  Leave(f->edtGlcode, f->edtGlname);
  Ui().Click(f->cmdOK);
  AddFromEntry = false;
  NewCodeName.clear();
  EXPECT_EQ(Of("03460", "glname"), "Petty Cash Float");
  EXPECT_FALSE(f->Visible());
}

TEST_F(ChartScreensTest, AFailedSaveKeepsTheEntriesAndWritesNothing) {
  auto f = AccountForm(code::GlCodesChange, "10650");
  f->edtGlname.SetText("Sundry Expenses");
  {
    THeldRow held(Company().DataDir(), "glac", RecordOf("10650"));
    Ui().Click(f->cmdOK);
  }
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlNotSaved});
  EXPECT_EQ(f->edtGlname.Text(), "Sundry Expenses");
  EXPECT_EQ(Of("10650", "glname"), "General Expenses");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Change GL Code'"), "0");
}

TEST_F(ChartScreensTest, AFailedBankDeleteTellsTheUserAndKeepsTheBank) {
  Company().Exec("insert into cwbank (glrecno, bankacno, bankname) values (" + std::to_string(RecordOf("03100")) +
                 ", '512-001', 'First Bank')");
  auto browse = TForm::Create<TfrmMaingl>(TMainglMode::Bank);
  browse->Show();
  {
    THeldRow held(Company().DataDir(), "cwbank", browse->CurrentKey());
    Ui().Answer(TModalResult::Yes);
    Ui().Click(browse->cmdDelete);
  }
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SBankDeleteQuestion, SGlDeleteFailed}));
  EXPECT_EQ(Company().RowCount("cwbank"), 1);
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Delete Bank Account'"), "0");
  browse->Close();
}

TEST_F(ChartScreensTest, TheBankModeListsChequeWritingBanks) {
  Company().Exec("insert into cwbank (glrecno, bankacno, bankname) values (" + std::to_string(RecordOf("03100")) +
                 ", '512-001', 'First Bank')");
  RegisterLedgerScreens();
  TfrmMaingl* shown = nullptr;
  Ui().OnModal("frmMaingl", [&](TForm& form) {
    shown = static_cast<TfrmMaingl*>(&form);
    EXPECT_EQ(form.Caption(), "Manage Bank Accounts");
    EXPECT_EQ(shown->Mode(), TMainglMode::Bank);
    EXPECT_FALSE(shown->cmdSample.Visible());
    EXPECT_EQ(shown->ListQuery().FieldByName("bankacno")->AsString(), "512-001");
    EXPECT_EQ(shown->grdList.Columns()[0].Caption, "Bank A/C");
    form.Close();
  });
  EXPECT_TRUE(RunScreen("TfrmMaingl", code::BankAccountsManage));
  EXPECT_NE(shown, nullptr);
}

}  // namespace
}  // namespace tb::ledger
