// The fresh-start values of the settings block, the report variables and the plain globals, and
// how an unwritten slot reads.
#include "app/data/settings.h"

#include <gtest/gtest.h>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// The globals belong to the whole process, so each test starts from fresh values and restores them
// afterwards. Without the second call, a test's writes would stay visible to tests outside this
// fixture.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { InitialiseGlobals(); }
  void TearDown() override { InitialiseGlobals(); }
};

TEST_F(SettingsTest, AFreshStartHoldsThePreferenceDefaults) {
  using namespace slot;
  for (int s : {GstOn, BatchesOn, GstLockOn, ResetMenuOn, DefaultCompany, SkinExtendedBorders}) {
    EXPECT_TRUE(SettingsBlock[s].AsBoolean()) << s;
  }
  // Pairs a slot with its expected number. The slot number is printed on failure, since the loop's
  // line alone would not tell which pair failed.
  const struct { int Slot; int Value; } numbers[] = {
      {DecimalPlaces, 4},  {QtyDecimalPlaces, 2}, {MaxLogLines, 100},     {ReminderLetterNo, 1},
      {BarcodeSearchMode, 1}, {SavedOrderRecord, 1}, {NextLineOrder, 1}, {AllocTranRecord, -1},
      {ReturnedRecord, -1}, {SelectedRecord, 0}};
  for (const auto& n : numbers) EXPECT_EQ(SettingsBlock[n.Slot].AsInteger(), n.Value) << n.Slot;
  EXPECT_EQ(SettingsBlock[StockCostMethod].AsString(), "FIFO");
  EXPECT_EQ(SettingsBlock[BarcodeType].AsString(), "EAN13");
  EXPECT_EQ(SettingsBlock[ModuleList].AsString(), "_GL_DL_CL_IV_SL_GST_QT_PO_");
  EXPECT_EQ(SettingsBlock[DecimalFormat].AsString(), "#,0.0000;-#,0.0000");
  EXPECT_EQ(SettingsBlock[QtyDecimalFormat].AsString(), "#,0.00;-#,0.00");
  // Checks the type because an Empty slot would also read as zero.
  EXPECT_EQ(SettingsBlock[PriceCheckQty].VarType(), varCurrency);
  EXPECT_EQ(SettingsBlock[HandOverAmount].AsCurrency().Value, 0);
  EXPECT_FALSE(SettingsBlock[CompanySwitchPending].AsBoolean());
}

// 7300 is 20 times 365 with no leap days, so the value lies about five days short of twenty
// calendar years: day 45000 gives 37700.
TEST_F(SettingsTest, GstLockDateIsAPlainNumberOfDaysTwentyYearsBack) {
  const Variant& lock = SettingsBlock[slot::GstLockDate];
  EXPECT_EQ(lock.VarType(), varDouble);  // a number, not a date
  EXPECT_DOUBLE_EQ(lock.AsDouble(), static_cast<double>(Date()) - 7300.0);
  EXPECT_DOUBLE_EQ(SettingsBlock[slot::DocDate].AsDouble(), static_cast<double>(Date()));
}

TEST_F(SettingsTest, ASlotNobodyWroteReadsAsZeroEmptyAndFalse) {
  // Reserved slots that no initialising list names. Slots 14 and 33 are reserved too but get typed
  // values, so they are left out.
  for (int s : {13, 15, 31, 37, 42, 141, 145, 149}) {
    EXPECT_EQ(SettingsBlock[s].AsInteger(), 0) << s;
    EXPECT_EQ(SettingsBlock[s].AsString(), "") << s;
    EXPECT_FALSE(SettingsBlock[s].AsBoolean()) << s;
  }
  for (int r : {39, 40}) EXPECT_EQ(ReportVariables[r].AsString(), "") << r;
}

TEST_F(SettingsTest, ATextWrittenByOneFormReadsBackUnchanged) {
  // The literal is split because a hex escape takes in every hex digit after it; unsplit, the 0
  // and 1 would join \xE9. The text is four bytes.
  SettingsBlock[slot::CurrentBatchId] = Variant("B\xE9" "01");  // Windows-1252 bytes
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchId].AsString(), "B\xE9" "01");
  // Stored as text and read as a number, which shows that conversion happens on reading.
  SettingsBlock[slot::SelectedRecord] = Variant("42");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), 42);
}

TEST_F(SettingsTest, ThePlainGlobalsStartAsNobodyLoggedInOnTodaysDate) {
  EXPECT_EQ(CurrentUserRecord, -1);
  EXPECT_EQ(CurrentUserName, "Unknown");
  EXPECT_EQ(CurrentUserLevel, 9);
  EXPECT_FALSE(AccessGranted);
  EXPECT_EQ(VersionFileName, "version.chk");
  EXPECT_EQ(ShortDateFormatText, "dd/mm/yyyy");
  EXPECT_EQ(SessionRowKey, -1);
  EXPECT_DOUBLE_EQ(static_cast<double>(ProgramDate), static_cast<double>(Date()));
  // Checks the length only, so it holds for the built-in code or a six-character override.
  EXPECT_EQ(ReportDesignCode.size(), 6u);
  EXPECT_FALSE(TablePassword.empty());
  EXPECT_FALSE(StockModuleOn || DebtorConsignmentOn || GlModuleOn);
}

TEST_F(SettingsTest, ReportVariablesStartEmptyWithTodayAsTheirDates) {
  EXPECT_EQ(ReportVariables[repvar::reportname].AsString(), "");
  EXPECT_DOUBLE_EQ(ReportVariables[repvar::prgdate].AsDouble(), static_cast<double>(Date()));
  EXPECT_EQ(ReportVariables[repvar::float1].VarType(), varCurrency);
  EXPECT_FALSE(ReportVariables[repvar::emailed].AsBoolean());
  // Slots 33 and 38 lie near and at the end of the list, so a name missing before them would shift
  // them and show here.
  EXPECT_STREQ(repvar::ColumnNames()[repvar::sstr(24)], "sstr24");
  EXPECT_STREQ(repvar::ColumnNames()[repvar::emailed], "emailed");
}

}  // namespace
}  // namespace tb
