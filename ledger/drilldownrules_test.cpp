// The audit's rules without a window: which posted rows open their source and through which form,
// the statements that select the one source record, the date refusal, the default start and the
// balance's text and colour.
#include "ledger/drilldownrules.h"

#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"

namespace tb::ledger {
namespace {

// The refused types include near misses: INVX and GLTRAN_INV would pass if types were matched by
// prefix, and TRAN or _INV_ if they were matched by substring. STADJINCQTY has to pass because
// adjustments do go by prefix.
TEST(DrilldownRulesTest, OnlyTheSourceTypesOpenAndAdjustmentMovementsAreAmongThem) {
  const struct {
    const char* Type;
    bool Opens;
  } cases[] = {{"GLTRAN", true},      {"INV", true},        {"ARCN", true},       {"ARDN", true},
               {"APINV", true},       {"APCN", true},       {"APDN", true},       {"STADJ", true},
               {"STADJINCQT", true},  {"STADJDECQT", true}, {"STADJWOFF", true},  {"STADJINCQTY", true},
               {"GLTRAN  ", true},    {"TRAN", false},      {"GLTRA", false},     {"RT", false},
               {"DEPN", false},       {"GLOB", false},      {"", false},          {"INVX", false},
               {"GLTRAN_INV", false}, {"CSN", false},       {"STKADJ", false},    {"_INV_", false}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsOpenableTranType(c.Type), c.Opens) << c.Type;
    // 7 stands for any record above 0; with 0 the same type must not open.
    EXPECT_EQ(DrillRowOpens(c.Type, 7), c.Opens) << c.Type;
    EXPECT_FALSE(DrillRowOpens(c.Type, 0)) << c.Type;
    // The empty type is the one case that neither opens nor counts as an opening balance.
    EXPECT_EQ(ShowsOpeningBalance(c.Type), !c.Opens && c.Type[0] != '\0') << c.Type;
  }
}

// Ties each type to one form, pair of codes and browse query. A wrong pairing would open a
// document under another manager's rights or fill a buffer its form does not read.
TEST(DrilldownRulesTest, EachSourceTypeOpensItsFormUnderItsManagersCodes) {
  const struct {
    const char* Type;
    const char* Form;
    int32_t Change, Display;
    const char* Query;
    const char* From;  // the table the statement reads
  } cases[] = {
      {"GLTRAN", "TfrmGltrand", code::GlTransactionsChange, code::GlTransactionsDisplay, "qryGltran", "from gltran a left join gltype b"},
      {"INV", "TfrmSalesdet", code::DebtorsInvoicesChange, code::DebtorsInvoicesDisplay, "qrySales", "from sales a left join ardata b"},
      {"ARCN", "TfrmSalesdet", code::DebtorsCreditNotesChange, code::DebtorsCreditNotesDisplay, "qryArcn", "from arcn a left join ardata b"},
      {"ARDN", "TfrmSalesdet", code::DebtorsDebitNotesChange, code::DebtorsDebitNotesDisplay, "qryArdn", "from ardn a left join ardata b"},
      {"APINV", "TfrmSalesdet", code::CreditorsInvoicesChange, code::CreditorsInvoicesDisplay, "qryApinv", "from apinv a left join apdata b"},
      {"APCN", "TfrmSalesdet", code::CreditorsCreditNotesChange, code::CreditorsCreditNotesDisplay, "qryApcn", "from apcn a left join apdata b"},
      {"APDN", "TfrmSalesdet", code::CreditorsDebitNotesChange, code::CreditorsDebitNotesDisplay, "qryApdn", "from apdn a left join apdata b"},
      {"STADJWOFF", "TfrmRctdet", code::StockAdjustmentsChange, code::StockAdjustmentsDisplay, "qryStokadj", "from stokadj where"},
  };
  for (const auto& c : cases) {
    const auto s = DrillSourceOf(c.Type);
    ASSERT_TRUE(s.has_value()) << c.Type;
    EXPECT_EQ(s->Form, c.Form) << c.Type;
    EXPECT_EQ(s->ChangeCode, c.Change) << c.Type;
    EXPECT_EQ(s->DisplayCode, c.Display) << c.Type;
    EXPECT_EQ(s->EditQuery, c.Query) << c.Type;
    // Looks for the table fragment and not the whole statement, so the column list may change
    // without touching this test. The fragment also proves the side, ardata for debtors and apdata
    // for creditors.
    EXPECT_NE(s->Sql.find(c.From), std::string::npos) << c.Type << ": " << s->Sql;
    // The three parameters must be present under these names in every statement, whichever source
    // it reads.
    for (const char* p : {":nBatchrecno1", ":nBatchrecno2", ":nRecord"})
      EXPECT_NE(s->Sql.find(p), std::string::npos) << c.Type << " " << p;
    // A null kind marks the GL transaction; the other types must carry theirs.
    EXPECT_EQ(s->Kind == nullptr, std::string(c.Type) == "GLTRAN") << c.Type;
  }
  // RT is a real posted type without a source, and TRAN is merely a part of GLTRAN.
  EXPECT_FALSE(DrillSourceOf("RT").has_value());
  EXPECT_FALSE(DrillSourceOf("TRAN").has_value());
}

TEST(DrilldownRulesTest, ChangesBeforeTheFiscalYearNeedThePreviousYearSwitch) {
  TChangeContext ctx;
  // The limit lies between the first case and the third: 31 December is refused, 1 January itself
  // is allowed.
  ctx.FiscalYearStart = EncodeDate(2024, 1, 1);
  const struct {
    TDateTime Date;
    bool AllowPrevYear;
    const char* Refusal;
  } cases[] = {{EncodeDate(2023, 12, 31), false, "Changes not allowed for transactions with dates earlier than 01/01/2024"},
               {EncodeDate(2023, 12, 31), true, ""},
               {EncodeDate(2024, 1, 1), false, ""},
               {EncodeDate(2024, 6, 30) + 0.75, false, ""}};
  // The first two cases share a date and differ in the switch alone. The last adds 0.75 of a day,
  // which is 18:00, to show that a time part does no harm.
  for (const auto& c : cases) {
    ctx.AllowPrevYearUpdates = c.AllowPrevYear;
    EXPECT_EQ(DrillDateRefusal(c.Date, ctx), c.Refusal) << static_cast<double>(c.Date) << " " << c.AllowPrevYear;
  }
}

TEST(DrilldownRulesTest, TheDefaultStartIsTheFirstOfTheFiscalMonthAndTheBalanceIsRedBelowZero) {
  // Month 4 of 2026 starts on 1 April, so the year is taken as the calendar year in which that
  // month falls.
  EXPECT_EQ(DrillDefaultStart(4, 2026), EncodeDate(2026, 4, 1));
  EXPECT_EQ(DrillDefaultStart(1, 2024), EncodeDate(2024, 1, 1));
  // Month 0 is out of range and falls back to January.
  EXPECT_EQ(DrillDefaultStart(0, 2024), EncodeDate(2024, 1, 1));
  const struct {
    int64_t Cents;
    const char* Text;
    TColor Color;
  } cases[] = {{-30000, "-300.00", clRed}, {0, "0.00", clGreen}, {123456789, "1,234,567.89", clGreen}, {-1, "-0.01", clRed}};
  for (const auto& c : cases) {
    // The raw value counts ten-thousandths, hence cents times 100: -30000 cents become -3,000,000,
    // which is -300.00.
    const Currency v = Currency::FromRaw(c.Cents * 100);
    EXPECT_EQ(DrillBalanceText(v), c.Text) << c.Cents;
    // 0 and -1 cent lie on either side of the limit, green and red.
    EXPECT_EQ(DrillBalanceColor(v), c.Color) << c.Cents;
  }
}

TEST(DrilldownRulesTest, OnlyTheGeneralAndStockLedgersShowABalance) {
  for (const TDrillLedgerRow& l : DrillLedgers()) {
    EXPECT_EQ(l.ShowsBalance, l.Id == TDrillLedger::General || l.Id == TDrillLedger::Stock) << l.Radio;
    // Compares addresses, not contents, which proves that each row stands at the index of its
    // enumerator.
    EXPECT_EQ(&DrillLedgerOf(l.Id), &l);
  }
  // The creditors share this branch of DrillColumns, so checking the debtors covers the same four
  // columns.
  const auto party = DrillColumns(TDrillLedger::Debtors);
  ASSERT_EQ(party.size(), 4u);
  EXPECT_EQ(party[3].Caption, "Amount");
  // The party ledgers show their transaction number from invref, where the general ledger uses
  // tranno.
  EXPECT_EQ(party[1].Field, "invref");
}

}  // namespace
}  // namespace tb::ledger
