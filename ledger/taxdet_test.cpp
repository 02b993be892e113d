// The tax-code form in both of its modes and the GL transaction type form on a real company,
// driven through the scripted front end: supply codes never claimable, negative rates and bad
// GST-03 boxes refused, the flat rate taken from the preferences and locked, the analysis codes'
// round trip, and the GL types' number proposal and uniqueness.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/glsample.h"
#include "ledger/gltypedet.h"
#include "ledger/gltypedetrules.h"
#include "ledger/taxdet.h"
#include "ledger/taxdetrules.h"
#include "platform/db/datasource.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/dbgrid.h"

namespace tb::ledger {
namespace {

// Every test starts from the sample chart of accounts and empty taxcode, taxanly and gltype
// tables, so the counts, proposals and duplicates it expects depend only on rows it adds itself.
class TaxAndTypeScreensTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Some tests read user-log rows back, so logging is switched on and an existing user stands as
    // the current one.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    Company().Exec("delete from glac");
    WriteSampleChart();
    Company().Exec("delete from taxcode");
    Company().Exec("delete from taxanly");
    Company().Exec("delete from gltype");
  }
  void TearDown() override {
    for (const char* q : {"taxcode", "taxanly", "gltype"}) OpenQueries(q, false);
    TCompanyTest::TearDown();
  }
  // Reads one column as text, so a Boolean compares as "True" or "False" and a rate of 2.50 as
  // "2.5".
  std::string TaxOf(const std::string& code, const std::string& column) {
    return Company().Scalar("select " + column + " from taxcode where code='" + code + "'");
  }
  template <class F>
  std::unique_ptr<F> Open(int32_t code) {
    auto f = TForm::Create<F>();
    // The Tag must be set before Show, because the form reads its mode from it when first shown.
    f->SetTag(code);
    f->Show();
    return f;
  }
  // Opens the form on the shared list's row of that code, as the code-table browse does.
  template <class F>
  std::unique_ptr<F> OpenOn(int32_t code, const char* table, const char* query, const char* column,
                            const std::string& value) {
    // The list must be open before it is searched, and it must stand on the wanted row before the
    // form is shown, as the form loads the current row.
    OpenQueries(table, true);
    EXPECT_TRUE(FindSharedQuery(query)->Locate(column, Variant(value), {})) << value;
    return Open<F>(code);
  }
  // Setting a text does not check it: a field is checked when the focus leaves it. Both moves are
  // needed, the first so that the field has the focus to lose.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  // Chooses by the visible text and then leaves the list, which for the tax form's type list also
  // runs TypeExit. An entry that is not there fails the test by name, but ends only this helper,
  // not the calling test.
  void PickEntry(TComboBox& list, const std::string& entry, TControl& next) {
    Ui().Focus(list);
    const auto& items = list.Items();
    const auto it = std::find(items.begin(), items.end(), entry);
    ASSERT_NE(it, items.end()) << entry;
    list.UserSelect(static_cast<int>(it - items.begin()));
    Ui().Focus(next);
  }
};

// Starts with the proposed purchase type and its ticked box, then changes to a supply type, so the
// saved False comes from the type rule and not from the initial state.
TEST_F(TaxAndTypeScreensTest, ASupplyCodeSavesNotClaimableWhateverTheBoxShowed) {
  auto f = Open<TfrmTaxdet>(code::TaxCodesAdd);
  EXPECT_EQ(f->Caption(), "Adding Tax Codes (Count: 1)");
  EXPECT_EQ(f->TypeCode(), "PS");
  EXPECT_TRUE(f->chkClaimable.Checked());
  f->edtCode.SetText("SRX");
  Leave(f->edtCode, f->edtDesc);
  f->edtDesc.SetText("Standard rated supplies");
  f->edtGlcode.SetText("04350");
  Leave(f->edtGlcode, f->edtGst03mapexp);
  EXPECT_EQ(f->staGlname.Caption(), "Provision For Taxation");
  PickEntry(f->cboType, "Supply - Standard Rated", f->edtCode);
  EXPECT_FALSE(f->chkClaimable.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(TaxOf("SRX", "type"), "SS");
  EXPECT_EQ(TaxOf("SRX", "claimable"), "False");
  EXPECT_EQ(TaxOf("SRX", "glrecno"), Company().Scalar("select record from glac where glcode='04350'"));
  // No control shows this column; 1 is the value LoadNew gives a new code.
  EXPECT_EQ(TaxOf("SRX", "suppexporder"), "1");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsString(), TaxOf("SRX", "record"));
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Add Tax Codes'"), "SRX");
  EXPECT_EQ(f->Caption(), "Adding Tax Codes (Count: 2)");
}

// Zero is still accepted, so -0.50 marks the field and 0 clears the mark again.
TEST_F(TaxAndTypeScreensTest, ANegativeRateAndBadGst03BoxesAreRefused) {
  auto f = Open<TfrmTaxdet>(code::TaxCodesAdd);
  f->edtRate.SetText("-0.50");
  Leave(f->edtRate, f->edtGlcode);
  EXPECT_EQ(f->edtRate.Hint(), SRateNegative);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtRate.SetText("0");
  Leave(f->edtRate, f->edtGlcode);
  EXPECT_FALSE(f->IsMarked(f->edtRate));
  // Digits may be followed by letters, and an empty box is allowed: "5a" passes, "a5" fails for
  // starting with a letter, and "5a1" fails for the digit after the letter.
  const std::pair<const char*, bool> maps[] = {{"5a", true}, {"a5", false}, {"5a1", false}, {"", true}};
  for (const auto& [map, valid] : maps) {
    f->edtGst03mapexp.SetText(map);
    Leave(f->edtGst03mapexp, f->edtGst03maptax);
    EXPECT_EQ(f->IsMarked(f->edtGst03mapexp), !valid) << map;
    if (!valid) EXPECT_EQ(f->edtGst03mapexp.Hint(), SGst03MapInvalid) << map;
  }
}

// An unknown account and an empty one are both refused, but with different messages, so the user
// can tell a wrong code from a forgotten one.
TEST_F(TaxAndTypeScreensTest, AMissingAccountMarksTheGlCode) {
  auto f = Open<TfrmTaxdet>(code::TaxCodesAdd);
  f->edtGlcode.SetText("NOSUCH");
  Leave(f->edtGlcode, f->edtGst03mapexp);
  EXPECT_EQ(f->edtGlcode.Hint(), STaxGlCodeInvalid);
  f->edtGlcode.SetText("");
  Leave(f->edtGlcode, f->edtGst03mapexp);
  EXPECT_EQ(f->edtGlcode.Hint(), STaxCodeBlank);
  EXPECT_FALSE(f->cmdOK.Enabled());
}

TEST_F(TaxAndTypeScreensTest, AFlatRateCodeTakesThePreferencesRateAndLocksIt) {
  // The rate must be in the preferences before the box is clicked, since the click reads it.
  Company().Exec("update prefer set flatgstrate=2.50");
  auto f = Open<TfrmTaxdet>(code::TaxCodesAdd);
  f->edtRate.SetText("6");
  Ui().Click(f->chkIsflatrate);
  // Currency counts in ten-thousandths, so 2.50 is raw 25000. The 6 typed before has been
  // overwritten.
  EXPECT_EQ(f->edtRate.Value(), Currency::FromRaw(25000));
  EXPECT_TRUE(f->edtRate.ReadOnly());
  EXPECT_FALSE(f->edtRate.TabStop());
  EXPECT_EQ(f->fields.RowOf(f->edtRate)->Label->Caption(), "Rate:");
  f->edtCode.SetText("TX-FR");
  Leave(f->edtCode, f->edtDesc);
  f->edtGlcode.SetText("04350");
  Leave(f->edtGlcode, f->edtGst03mapexp);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(TaxOf("TX-FR", "rate"), "2.5");
  EXPECT_EQ(TaxOf("TX-FR", "isflatrate"), "True");
  f->Close();

  // Opening the stored code again shows that the lock follows the saved flag, not just the click.
  auto change = OpenOn<TfrmTaxdet>(code::TaxCodesChange, "taxcode", "qryTaxcode", "code", "TX-FR");
  EXPECT_TRUE(change->edtRate.ReadOnly()) << "a flat-rate code opens with its rate locked";
  Ui().Click(change->chkIsflatrate);
  EXPECT_FALSE(change->edtRate.ReadOnly());
  EXPECT_EQ(change->fields.RowOf(change->edtRate)->Label->Caption(), "&Rate:");
}

// Follows one analysis code from a new form into the table and back into a second form, where its
// report type must show as a list entry again.
TEST_F(TaxAndTypeScreensTest, AnAnalysisCodeMakesTheRoundTrip) {
  auto add = Open<TfrmTaxdet>(code::TaxAnalysisCodesAdd);
  EXPECT_EQ(add->Caption(), "Adding Tax Analysis Codes (Count: 1)");
  EXPECT_FALSE(add->edtRate.Visible());
  EXPECT_TRUE(add->edtGrp.Visible());
  add->edtCode.SetText("CAP");
  Leave(add->edtCode, add->edtDesc);
  add->edtDesc.SetText("Capital Goods Acquired");
  Leave(add->edtDesc, add->chkClaimable);
  // Input Tax is a type that may be claimable, so the box is available and the tick set next
  // survives the save.
  PickEntry(add->cboType, "Input Tax", add->edtCode);
  EXPECT_TRUE(add->chkClaimable.Enabled());
  add->chkClaimable.SetChecked(true);
  add->edtGrp.SetText("16");
  Leave(add->edtGrp, add->edtSortorder);
  // Sort order is required in this mode; clearing it must mark the field before a valid number
  // goes in.
  add->edtSortorder.SetText("");
  Leave(add->edtSortorder, add->cboReptype);
  EXPECT_EQ(add->edtSortorder.Hint(), SFieldBlank);
  add->edtSortorder.SetText("1");
  Leave(add->edtSortorder, add->cboReptype);
  PickEntry(add->cboReptype, "Bad Debts", add->edtCode);
  Ui().Click(add->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // The type and report type are stored as codes, "I" and "BD", not as the texts picked above.
  EXPECT_EQ(Company().Scalar("select \"desc\" || '|' || type || '|' || grp || '|' || reptype from taxanly "
                             "where code='CAP'"),
            "Capital Goods Acquired|I|16|BD");
  EXPECT_EQ(Company().Scalar("select sortorder from taxanly where code='CAP'"), "1");
  EXPECT_EQ(Company().Scalar("select claimable from taxanly where code='CAP'"), "True");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsString(), Company().Scalar("select record from taxanly"));
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Add Tax Analysis Codes'"), "CAP");
  add->Close();

  auto change = OpenOn<TfrmTaxdet>(code::TaxAnalysisCodesChange, "taxanly", "qryTaxanly", "code", "CAP");
  EXPECT_EQ(change->Caption(), "Changing Tax Analysis Codes");
  EXPECT_EQ(change->edtGrp.Text(), "16");
  EXPECT_EQ(change->cboReptype.Text(), "Bad Debts");
  change->edtDesc.SetText("Capital goods");
  Leave(change->edtDesc, change->chkClaimable);
  Ui().Click(change->cmdOK);
  EXPECT_EQ(Company().Scalar("select \"desc\" from taxanly where code='CAP'"), "Capital goods");
  // Still one row: the change updated the record instead of inserting a second.
  EXPECT_EQ(Company().RowCount("taxanly"), 1);
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Change Tax Analysis Codes'"), "CAP");
}

// The next analysis code after a save starts as the first did, also when saved by Save's key
// from a later field: its blank fields are marked, but not named under the form.
TEST_F(TaxAndTypeScreensTest, TheNextNewAnalysisCodeAfterASaveLooksLikeTheFirst) {
  auto f = Open<TfrmTaxdet>(code::TaxAnalysisCodesAdd);
  // Taken before anything is entered, so the height after the save can be compared with that of an
  // untouched form.
  const int height = f->ClientHeight();
  PickEntry(f->cboType, "Input Tax", f->edtCode);
  f->edtCode.SetText("CAP");
  f->edtDesc.SetText("Capital Goods Acquired");
  f->edtGrp.SetText("16");
  f->edtSortorder.SetText("1");
  const auto& reptypes = f->cboReptype.Items();
  f->cboReptype.UserSelect(static_cast<int>(std::find(reptypes.begin(), reptypes.end(), "Bad Debts") - reptypes.begin()));
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->edtSortorder, f->cboType,
                                                  "Adding Tax Analysis Codes (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Company().RowCount("taxanly"), 1);
  // The code is blank again and marked at once, since an empty code does not pass its check.
  EXPECT_EQ(f->edtCode.Text(), "");
  EXPECT_TRUE(f->IsMarked(f->edtCode));
}

TEST_F(TaxAndTypeScreensTest, F2PicksTheAccountFromTheLookUp) {
  auto f = Open<TfrmTaxdet>(code::TaxCodesAdd);
  // The look-up dialog, reached by its controls' names.
  Ui().OnModal("frmHelpform", [this](TForm& form) {
    auto* grid = dynamic_cast<TDBGrid*>(form.FindComponent("grdGrid"));
    ASSERT_NE(grid, nullptr);
    // The look-up takes the row its data set stands on, so locating 04350 is the whole choice.
    ASSERT_TRUE(grid->DataSource()->DataSet()->Locate("glcode", Variant(std::string("04350")), {}));
    Ui().Click(*form.FindComponent("cmdOK"));
  });
  Ui().Focus(f->edtGlcode);
  Ui().Press(f->edtGlcode, VK_F2);
  // Code, name and mark are all checked, since picking sets the text and then runs the field's
  // check.
  EXPECT_EQ(f->edtGlcode.Text(), "04350");
  EXPECT_EQ(f->staGlname.Caption(), "Provision For Taxation");
  EXPECT_FALSE(f->IsMarked(f->edtGlcode));
}

TEST_F(TaxAndTypeScreensTest, DisplayModeLocksTheFieldsAndFollowsTheList) {
  Company().Exec("insert into taxcode (type, code, \"desc\", rate) values ('PS', 'TX', 'Purchases', 6.00)");
  Company().Exec("insert into taxcode (type, code, \"desc\", rate) values ('SS', 'SR', 'Supplies', 6.00)");
  auto f = OpenOn<TfrmTaxdet>(code::TaxCodesDisplay, "taxcode", "qryTaxcode", "code", "TX");
  EXPECT_EQ(f->Caption(), "Displaying Tax Codes");
  EXPECT_FALSE(f->grpTax.Enabled());
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_EQ(f->cmdCancel.Caption(), "Close");
  // The navigator moves the shared list from TX to SR and the form follows, type included.
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->edtCode.Text(), "SR");
  EXPECT_EQ(f->TypeCode(), "SS");
}

// Numbers 1 and 2 are taken, so 3 is proposed. The number, the description and the short code are
// then each set to a value already in use, to see each one's own message.
TEST_F(TaxAndTypeScreensTest, ANewGlTypeProposesTheNextNumberAndUsedOnesAreRefused) {
  Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('1', 'Payments', 'PV', 'PV')");
  Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('2', 'Receipts', 'RT', 'RT')");
  auto f = Open<TfrmGltypedet>(code::GlTransactionTypesAdd);
  EXPECT_EQ(f->Caption(), "Adding GL Transaction Types (Count: 1)");
  EXPECT_EQ(f->spnTypeno.Text(), "3");
  EXPECT_FALSE(f->lblWarning.Visible());
  f->spnTypeno.SetText("2");
  Leave(f->spnTypeno, f->edtShortcode);
  EXPECT_EQ(f->spnTypeno.Hint(), SDuplicateNumber);
  f->spnTypeno.SetText("3");
  Leave(f->spnTypeno, f->edtShortcode);
  f->edtDesc.SetText("Payments");
  Leave(f->edtDesc, f->cboSrcdoc);
  EXPECT_EQ(f->edtDesc.Hint(), SDuplicateDescription);
  f->edtShortcode.SetText("RT");
  Leave(f->edtShortcode, f->edtDesc);
  EXPECT_EQ(f->edtShortcode.Hint(), SDuplicateCode);
  EXPECT_FALSE(f->cmdOK.Enabled());

  f->edtDesc.SetText("Journals");
  Leave(f->edtDesc, f->cboSrcdoc);
  f->edtShortcode.SetText("JV");
  Leave(f->edtShortcode, f->edtDesc);
  PickEntry(f->cboSrcdoc, "Journal Voucher", f->spnTypeno);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Company().Scalar("select typeno || srcdoc from gltype where shortcode='JV'"), "3JV");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Add GL Transaction Type'"), "JV");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsString(), Company().Scalar("select record from gltype where shortcode='JV'"));
  // The program-wide type codes the GL screens read are reloaded by the save.
  EXPECT_EQ(GlTypeNumbers, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(GlTypeShortCodes.back(), "JV");
  EXPECT_EQ(f->Caption(), "Adding GL Transaction Types (Count: 2)");
  EXPECT_EQ(f->spnTypeno.Text(), "4");
}

// The next GL type after a save starts as the first did, also when saved by Save's key from a
// later field: its proposed description and short code, now taken, are marked, but not named
// under the form.
TEST_F(TaxAndTypeScreensTest, TheNextNewGlTypeAfterASaveLooksLikeTheFirst) {
  // The table is empty and the proposed entry is saved as it stands, without typing, so the second
  // proposal has exactly one stored row to collide with and moves on to number 2.
  auto f = Open<TfrmGltypedet>(code::GlTransactionTypesAdd);
  const int height = f->ClientHeight();
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->cboSrcdoc, f->spnTypeno,
                                                  "Adding GL Transaction Types (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Company().RowCount("gltype"), 1);
  EXPECT_EQ(f->spnTypeno.Text(), "2");
  EXPECT_TRUE(f->IsMarked(f->edtDesc));
}

TEST_F(TaxAndTypeScreensTest, WithAllNineNumbersUsedNothingCanBeAdded) {
  // Uses up the numbers 1 to 9, giving each row its own description and short code, such as "Type
  // 4" and "T4".
  for (int n = 1; n <= 9; ++n)
    Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('" + std::to_string(n) +
                   "', 'Type " + std::to_string(n) + "', 'OT', 'T" + std::to_string(n) + "')");
  auto f = Open<TfrmGltypedet>(code::GlTransactionTypesAdd);
  // With no number free the form opens already marked and Save stays disabled.
  EXPECT_EQ(f->spnTypeno.Hint(), SDuplicateNumber);
  EXPECT_FALSE(f->cmdOK.Enabled());
}

TEST_F(TaxAndTypeScreensTest, ChangingAGlTypeKeepsItsOwnValuesAndShowsTheCaution) {
  Company().Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values ('1', 'Payments', 'PV', 'PV')");
  // The row's own number, description and short code are in the table too and must not count as
  // duplicates, so Save is enabled before anything is typed.
  auto f = OpenOn<TfrmGltypedet>(code::GlTransactionTypesChange, "gltype", "qryGltype", "shortcode", "PV");
  EXPECT_EQ(f->Caption(), "Changing GL Transaction Types");
  EXPECT_TRUE(f->lblWarning.Visible());
  EXPECT_EQ(f->SourceDocument(), "PV");
  EXPECT_TRUE(f->cmdOK.Enabled());
  f->edtDesc.SetText("Bank payments");
  Leave(f->edtDesc, f->cboSrcdoc);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Company().Scalar("select \"desc\" from gltype where shortcode='PV'"), "Bank payments");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Change GL Transaction Type'"), "PV");
}

}  // namespace
}  // namespace tb::ledger
