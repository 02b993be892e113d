// The hand-off wrappers driven through the scripted front end on a real company: PickCode hands
// back the selected code and nothing on Close; RunDetail hands the form its Tag on a cleared
// SelectedRecord and gets back the record the form saved, also through the screen registry.
#include "app/forms/handoff.h"

#include <gtest/gtest.h>

#include "app/data/testing/companyfixture.h"
#include "app/forms/helpform.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/ui/buttons.h"

namespace tb {
namespace {

// A detail form of the test's own: Save hands back record 42, Cancel nothing.
class TfrmSavesRecord : public TForm {
 public:
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  int32_t slotAtShow = -1;
  TfrmSavesRecord() : TForm("frmSavesRecord") {
    OnShow = [this](TUiComponent&) { slotAtShow = SettingsBlock[slot::SelectedRecord].AsInteger(); };
    cmdOK.OnClick = [this](TUiComponent&) {
      SettingsBlock[slot::SelectedRecord] = Variant(42);
      SetModalResult(TModalResult::OK);
    };
    cmdCancel.SetModalResult(TModalResult::Cancel);
  }
};

class HandoffTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    LookupChosenCode.clear();
    LookupLastValue.clear();
    for (const char* code : {"A1", "B2", "C3"})
      Company().Exec(std::string("insert into area (code, name) values ('") + code + "', 'State " + code + "')");
  }
  void TearDown() override {
    ClearScreens();
    TCompanyTest::TearDown();
  }
  // The next detail form: checks its Tag and the cleared slot, then presses `button`.
  void ExpectDetail(int32_t tag, bool save) {
    Ui().OnModal("frmSavesRecord", [tag, save, this](TForm& f) {
      auto& d = static_cast<TfrmSavesRecord&>(f);
      EXPECT_EQ(d.Tag(), tag);
      EXPECT_EQ(d.slotAtShow, 0) << "SelectedRecord is cleared before the form opens";
      Ui().Click(save ? d.cmdOK : d.cmdCancel);
    });
  }
};

TEST_F(HandoffTest, PickCodeStartsOnTheCurrentCodeAndHandsBackTheSelectedOne) {
  Ui().OnModal("frmHelpform", [&](TForm& f) {
    auto& d = static_cast<TfrmHelpform&>(f);
    EXPECT_EQ(d.List()->FieldByName("code")->AsString(), "B2");
    d.List()->Next();
    Ui().Click(d.cmdOK);
  });
  EXPECT_EQ(PickCode(lookup::States, "B2"), std::optional<std::string>("C3"));
}

TEST_F(HandoffTest, PickCodeHandsBackNothingWhenTheLookupIsClosed) {
  for (const char* current : {"B2", ""}) {
    Ui().OnModal("frmHelpform", [&](TForm& f) { Ui().Click(static_cast<TfrmHelpform&>(f).cmdCancel); });
    EXPECT_EQ(PickCode(lookup::States, current), std::nullopt) << "current '" << current << "'";
  }
  // A dialog ended without either button (its close box) hands nothing back either.
  SettingsBlock[slot::DialogResult] = Variant(1);
  Ui().OnModal("frmHelpform", [&](TForm& f) { f.Close(); });
  EXPECT_EQ(PickCode(lookup::States, "A1"), std::nullopt);
}

TEST_F(HandoffTest, PickCodeOfAManualChequeAlsoHandsBackItsAmount) {
  Company().Exec("insert into cwlog (cwbankrecno, manual, payee, credit) values (5, True, 'AH CHONG', 123.45)");
  SettingsBlock[slot::ReturnedRecord] = Variant(5);
  SettingsBlock[slot::LookupCredit] = Variant(0);
  Ui().OnModal("frmHelpform", [&](TForm& f) { Ui().Click(static_cast<TfrmHelpform&>(f).cmdOK); });
  EXPECT_EQ(PickCode(lookup::ManualCheques, ""), std::optional<std::string>("AH CHONG"));
  EXPECT_EQ(SettingsBlock[slot::LookupCredit].AsCurrency(), Currency::FromRaw(1234500));
}

TEST_F(HandoffTest, RunDetailHandsBackTheSavedRecordOrZero) {
  struct TCase {
    bool Save;
    int32_t Expected;
  };
  for (const TCase& c : {TCase{true, 42}, TCase{false, 0}}) {
    SettingsBlock[slot::SelectedRecord] = Variant(7);  // left over from an earlier hand-off
    ExpectDetail(code::DebtorsAdd, c.Save);
    EXPECT_EQ(RunDetail<TfrmSavesRecord>(code::DebtorsAdd), c.Expected) << "save " << c.Save;
  }
}

TEST_F(HandoffTest, RunDetailByNameOpensTheRegisteredFormAndRefusesAnUnknownName) {
  RegisterForm<TfrmSavesRecord>("TfrmSavesRecord");
  SettingsBlock[slot::SelectedRecord] = Variant(7);
  ExpectDetail(code::DebtorsChange, true);
  EXPECT_EQ(RunDetail("TfrmSavesRecord", code::DebtorsChange), 42);

  SettingsBlock[slot::SelectedRecord] = Variant(7);
  EXPECT_EQ(RunDetail("TfrmNotBuilt", code::DebtorsChange), 0);
  EXPECT_EQ(Ui().LastMessage().Text, SNotAvailable);
}

}  // namespace
}  // namespace tb
