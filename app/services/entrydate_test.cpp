// Entry dates and periods: the preference range, the batch range and the GST lock with their
// messages, fiscal and GST periods, bracketed negatives, display formats, export files and the
// main window's texts.
#include "app/services/entrydate.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/varianttext.h"
#include "app/data/dtamod.h"
#include "engine/components/tabratable.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// Each test starts with the year 2024 as entry range and with batches and the GST lock off, so
// only the preference rule applies until a test switches on more.
class EntryDateTest : public TCompanyTest {
 protected:
  void SetUp() override {
    // The base class has to set up the company first, since the statement below runs on it.
    TCompanyTest::SetUp();
    Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31'");
    SettingsBlock[slot::GstLockOn] = Variant(false);
    SettingsBlock[slot::BatchesOn] = Variant(false);
  }
};

TEST_F(EntryDateTest, TheDateMustLieInThePreferenceRange) {
  // Both ends of the range are accepted, and the first day after it is refused.
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 12, 31)).Ok);
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 1, 1)).Ok);
  const TDateCheck late = ValidateEntryDate(EncodeDate(2025, 1, 1));
  EXPECT_FALSE(late.Ok);
  EXPECT_EQ(late.Message,
            "Date is not within the preference's allowed date range of 01/01/2024 to 31/12/2024");
}

TEST_F(EntryDateTest, InBatchWorkTheDateMustLieInTheBatchRange) {
  SettingsBlock[slot::BatchesOn] = Variant(true);
  // Any positive record number counts as a current batch; 3 has no other meaning here.
  SettingsBlock[slot::CurrentBatchRecord] = Variant(int32_t{3});
  SettingsBlock[slot::CurrentTranType] = Variant("GT");
  SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2024, 3, 1));
  SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2024, 3, 31));
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 3, 31)).Ok);
  // 1 April lies inside the preference range of 2024, so the first rule lets it pass and the
  // message can come only from the batch rule.
  EXPECT_EQ(ValidateEntryDate(EncodeDate(2024, 4, 1)).Message,
            "Date is not within the batch's allowed date range of 01/03/2024 to 31/03/2024 for "
            "batch");
  BatchFormOpen = true;  // the batch form edits the range itself
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 4, 1)).Ok);
  // The flag is global, so it is put back at once. Left on, it would lift the batch rule and the
  // next check would pass without testing the transaction kind.
  BatchFormOpen = false;
  SettingsBlock[slot::CurrentTranType] = Variant("SA");  // not GL, debtors' or creditors' work
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 4, 1)).Ok);
}

TEST_F(EntryDateTest, TheGstLockLeavesTheSharedCheckToTheEntryForms) {
  // A report over a returned quarter may still be asked for: the lock is the entry forms' rule.
  SettingsBlock[slot::GstLockOn] = Variant(true);
  // Both dates below lie on or before the lock date, so a lock rule inside ValidateEntryDate would
  // refuse them.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2024, 6, 30));
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 6, 30)).Ok);
  EXPECT_TRUE(ValidateEntryDate(EncodeDate(2024, 4, 1)).Ok);
}

// The function only calculates, so no company is needed. With a start on 01/07/2023, 15/06/2024
// gives 12 + (6 - 7) = 11 months and so "12". 30/06/2025 is in the real 24th month, while
// 01/07/2025 gets "24" from the upper limit.
TEST(EntryPeriods, FiscalPeriodOfDate) {
  const std::tuple<TDateTime, const char*> cases[] = {
      {EncodeDate(2024, 6, 15), "12"}, {EncodeDate(2023, 6, 15), "0"},
      {EncodeDate(2023, 7, 1), "1"},   {EncodeDate(2025, 6, 30), "24"},
      {EncodeDate(2025, 7, 1), "24"},  {EncodeDate(2030, 1, 1), "24"}};
  for (const auto& [date, period] : cases) {
    EXPECT_EQ(FiscalPeriodOfDate(7, 2023, date), period) << date;
  }
}

// "1-2-3" is no number: it shows that each minus sign is removed, wherever it stands. An empty
// text stays empty and gets no brackets.
TEST(EntryPeriods, BracketNegative) {
  const std::pair<const char*, const char*> cases[] = {
      {"-1,234.50", "(1,234.50)"}, {"0.00", "0.00"}, {"1-2-3", "(123)"}, {"", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(BracketNegative(in), out) << in;
}

TEST(EntryPeriods, DisplayFormatsByDecimals) {
  EXPECT_EQ(DisplayFormatFor(0), "#,0;-#,0");
  EXPECT_EQ(DisplayFormatFor(2), "#,0.00;-#,0.00");
  // Seven decimals fall back to four, as does any other count outside 0 to 3.
  EXPECT_EQ(DisplayFormatFor(7), "#,0.0000;-#,0.0000");
  EXPECT_EQ(EditFormatFor("#,0.00;-#,0.00"), "0.00;-0.00");
}

TEST(EntryPeriods, VariantToTextByKind) {
  EXPECT_EQ(VariantToText(Variant(int16_t{-7})), "-7");
  EXPECT_EQ(VariantToText(Variant(int32_t{123456})), "123456");
  EXPECT_EQ(VariantToText(Variant(1.5)), "1.5");
  EXPECT_EQ(VariantToText(Variant(1e20)), "1E20");
  // Currency holds a whole number of ten-thousandths, so 12500 stands for 1.25.
  EXPECT_EQ(VariantToText(Variant(Currency{12500})), "1.25");
  EXPECT_EQ(VariantToText(Variant::FromDate(EncodeDate(2024, 3, 5))), "05/03/2024");
  EXPECT_EQ(VariantToText(Variant(true)), "T");
  EXPECT_EQ(VariantToText(Variant(false)), "F");
  EXPECT_EQ(VariantToText(Variant("AH CHONG'S")), "AH CHONG'S");
  // A 64-bit integer has no text form here and gives an empty text, as do an empty and a Null
  // variant. A caller cannot tell these three apart by the result.
  EXPECT_EQ(VariantToText(Variant(int64_t{5})), "");
  EXPECT_EQ(VariantToText(Variant()), "");
  EXPECT_EQ(VariantToText(Variant::Null()), "");
}

// Covers both sources of the period: first the calculation from gstretnmonth, then a submitted
// period. The December case checks that two months run over the end of the year, to 31/01/2024.
TEST_F(EntryDateTest, GstPeriodOfDate) {
  struct Case {
    int months;
    TDateTime date, first, last;
  };
  const Case cases[] = {
      {3, EncodeDate(2024, 1, 31), EncodeDate(2024, 1, 1), EncodeDate(2024, 3, 31)},
      {1, EncodeDate(2024, 1, 31), EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 31)},
      {2, EncodeDate(2023, 12, 5), EncodeDate(2023, 12, 1), EncodeDate(2024, 1, 31)}};
  for (const Case& c : cases) {
    Company().Exec("update prefer set gstretnmonth=" + std::to_string(c.months));
    const auto [first, last] = GstPeriodOfDate(c.date);
    EXPECT_EQ(first, c.first) << c.months;
    EXPECT_EQ(last, c.last) << c.months;
  }
  // Inserted only after the loop, because a submitted period wins over the calculation. This one
  // contains 31/01/2024 and would change the result of the first two cases.
  Company().Exec("insert into gstsub (taxdate1, taxdate2) values ('2024-01-15', '2024-04-14')");
  const auto [first, last] = GstPeriodOfDate(EncodeDate(2024, 1, 31));
  EXPECT_EQ(first, EncodeDate(2024, 1, 15));
  EXPECT_EQ(last, EncodeDate(2024, 4, 14));
}

TEST_F(EntryDateTest, ExportFilesAreKeptPerUserAndModule) {
  // With nobody logged in, saving writes nothing and loading gives an empty name.
  CurrentUserRecord = -1;
  SaveDefaultExportFile("4000100", "nobody.xlsx");
  EXPECT_EQ(LoadDefaultExportFile("4000100"), "");
  CurrentUserRecord = 1;
  SaveDefaultExportFile("4000100", "c:\\exports\\ah chong's.xlsx");
  // The second save for the same user and module must update the first row. The count of 1 at the
  // end proves this, and also that the save without a user left no row.
  SaveDefaultExportFile("4000100", "c:\\exports\\second.xlsx");
  EXPECT_EQ(LoadDefaultExportFile("4000100"), "c:\\exports\\second.xlsx");
  EXPECT_EQ(LoadDefaultExportFile("4000200"), "");
  EXPECT_EQ(Company().Scalar("select count(*) from defefile"), "1");
}

TEST_F(EntryDateTest, AnOwnerMayAlwaysActOthersOnlyWithTheOverrideRight) {
  // The owner is accepted although the user table has no such user; for another's record the
  // missing row means no override right.
  CurrentUserRecord = 999;  // no such user
  EXPECT_TRUE(CanOverrideOwner(999));
  EXPECT_FALSE(CanOverrideOwner(5));
}

TEST_F(EntryDateTest, MainWindowTextsNameTheUserAndTheDate) {
  DataPath = "/data/co1";
  SettingsBlock[slot::EinvoiceOn] = Variant(true);
  UpdateMainStatusBar("ah chong");
  EXPECT_EQ(MainWindowTexts().Panel0,
            "Current Directory: /data/co1. User: ah chong. E-Invoicing: Enabled");
  // A day above 12 shows that the day comes before the month.
  ProgramDate = EncodeDate(2024, 2, 29);
  ShowProgramDate();
  EXPECT_EQ(MainWindowTexts().Panel1, "29/02/2024");
  CompanyDisplayName = " Sample Co ";
  // The spaces around the company name are trimmed and the user name is put in upper case. Panel 0
  // is checked before this call because the call writes it again, with CurrentUserName.
  UpdateMainTitle("ah chong");
  EXPECT_EQ(MainWindowTexts().Caption, "TALLO BREMO Sample Co - AH CHONG");
}

}  // namespace
}  // namespace tb

namespace tb {
namespace {

TEST_F(EntryDateTest, DisplayFormatsReachThePriceAndQuantityFields) {
  // The two calls use different decimals on fields of the same table, so a field that got the
  // other kind's format would show in the checks below.
  EXPECT_EQ(ApplyPriceDisplayFormat(3), "#,0.000;-#,0.000");
  EXPECT_EQ(ApplyQtyDisplayFormat(0), "#,0;-#,0");
  // The cast gives null for a missing field or one that is not numeric, and the assertion then
  // stops the test before the pointer is used.
  auto* price = dynamic_cast<TNumericField*>(
      Company().Mod().FindTable("tblStokdat")->FindField("baseprice"));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->DisplayFormat(), "#,0.000;-#,0.000");
  EXPECT_EQ(price->EditFormat(), "0.000;-0.000");
  auto* qty = dynamic_cast<TNumericField*>(
      Company().Mod().FindTable("tblStokdat")->FindField("qtyonhand"));
  ASSERT_NE(qty, nullptr);
  EXPECT_EQ(qty->DisplayFormat(), "#,0;-#,0");
}

}  // namespace
}  // namespace tb
