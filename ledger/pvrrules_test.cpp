// The voucher print's rules: the range a run reads, the kinds' templates and files, the messages
// and remarks, the words, and the selections and printed marks on a real company.
#include "ledger/pvrrules.h"

#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/helpers/amtwords.h"
#include "engine/components/tabraquery.h"
#include "ledger/testing/pvrworld.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {
namespace {

using testing::Exec;
using testing::IntOf;

TEST(VoucherRangeCases, BothNumbersEmptyUseTheDatesOneNumberEveryDate) {
  const TDateTime d1 = EncodeDate(2026, 3, 1), d2 = EncodeDate(2026, 3, 31);
  const TDateTime first = EncodeDate(1980, 1, 1), last = EncodeDate(2999, 12, 31);
  // The same March dates go into every case, so the last three rows show that a single number, at
  // either end, is enough to override them.
  const struct {
    const char *Start, *End;
    TVoucherRange Expected;
  } cases[] = {{"", "", {"!!", "zz", d1, d2}},
               {"PV001", "", {"PV001", "zz", first, last}},
               {"", "PV009", {"!!", "PV009", first, last}},
               {"PV001", "PV009", {"PV001", "PV009", first, last}}};
  for (const auto& c : cases) {
    const TVoucherRange r = VoucherRange(c.Start, c.End, d1, d2);
    EXPECT_EQ(r.Start, c.Expected.Start) << c.Start << ".." << c.End;
    EXPECT_EQ(r.End, c.Expected.End) << c.Start << ".." << c.End;
    EXPECT_EQ(r.Date1, c.Expected.Date1) << c.Start << ".." << c.End;
    EXPECT_EQ(r.Date2, c.Expected.Date2) << c.Start << ".." << c.End;
  }
}

// The receipt rows cover each module alone and neither, since one module is enough to keep
// repRct.rtm. The petty-cash and journal rows have both modules off to show that their templates
// ignore the flags.
TEST(VoucherKindCases, TemplatesFilesMessagesAndLogModules) {
  const struct {
    TVoucherKind Kind;
    bool Debtors, Creditors;
    const char *Template, *File, *Module, *NoData;
  } cases[] = {
      {TVoucherKind::Payment, true, true, "repPvr.rtm", "PVR.PDF", "Print PV",
       "No data available within criteria selected or PVC not checked"},
      {TVoucherKind::PettyCash, false, false, "repPvr.rtm", "PCVR.PDF", "Print PC",
       "No data available within criteria selected or PVC not checked"},
      {TVoucherKind::Journal, false, false, "repJv.rtm", "JVR.PDF", "Print JV",
       "No data available within criteria selected"},
      {TVoucherKind::Receipt, true, false, "repRct.rtm", "RCT.PDF", "Print RT",
       "No data available within criteria selected"},
      {TVoucherKind::Receipt, false, true, "repRct.rtm", "RCT.PDF", "Print RT",
       "No data available within criteria selected"},
      {TVoucherKind::Receipt, false, false, "repRct2.rtm", "RCT.PDF", "Print RT",
       "No data available within criteria selected"},
  };
  for (const auto& c : cases) {
    const std::string what = std::string(c.Module) + (c.Debtors ? " debtors" : "") + (c.Creditors ? " creditors" : "");
    EXPECT_EQ(VoucherTemplate(c.Kind, c.Debtors, c.Creditors), c.Template) << what;
    EXPECT_EQ(std::string(VoucherKindInfo(c.Kind).DefaultFile), c.File) << what;
    EXPECT_EQ(VoucherLogModule(c.Kind), c.Module) << what;
    EXPECT_EQ(VoucherNoDataMessage(c.Kind, false), c.NoData) << what;
  }
  // The flag for left-out e-mailed debtors is false throughout the table, so its suffix is checked
  // here by itself.
  EXPECT_EQ(VoucherNoDataMessage(TVoucherKind::Receipt, true),
            "No data available within criteria selected after filtering out emailed debtors");
  // "3" and "z" both take the fallback, so a type missing from the set-up is still titled as a
  // journal.
  for (auto [typeNo, title] : {std::pair{"1", "PC"}, {"2", "PV"}, {"3", "JV"}, {"z", "JV"}})
    EXPECT_EQ(VoucherTitleCode(typeNo), title) << typeNo;
}

TEST(VoucherRemarkCases, RangeDatesAndOutput) {
  // The zero dates never reach the remark, because the given start number replaces them with the
  // full span.
  const TVoucherRange r = VoucherRange("PV001", "", 0, 0);
  EXPECT_EQ(VoucherPrintRemarks(r, {OutputKind::Screen, {}}),
            "Range: PV001 To zz, Dates: 01/01/1980 To 31/12/2999, SCR");
  EXPECT_EQ(VoucherPrintRemarks(r, {OutputKind::Printer, {}}),
            "Range: PV001 To zz, Dates: 01/01/1980 To 31/12/2999, PRINTER");
  EXPECT_EQ(VoucherPrintRemarks(VoucherRange("", "", EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)),
                                {OutputKind::File, "/tmp/PVR.PDF"}),
            "Range: !! To zz, Dates: 01/03/2026 To 31/03/2026, FILE: /tmp/PVR.PDF");
  // The first check ties the words to AmountInWords, and the second pins the literal text, so a
  // change in that helper shows up here as well.
  EXPECT_EQ(VoucherWords(1500.25), "Ringgit Malaysia " + AmountInWords("eng", 1500.25));
  EXPECT_EQ(VoucherWords(1500.25), "Ringgit Malaysia One Thousand Five Hundred and Sen Twenty Five Only");
}

// Runs a selection the way the print does, on the shared qryPvr query, and returns the trimmed
// number of each row read. Repeated numbers are kept, so the tests can also see how many rows a
// transaction gives.
class PvrRulesTest : public testing::TPvrWorldTest {
 protected:
  // The transactions a selection reads, by number.
  std::vector<std::string> Select(TVoucherKind kind, const TVoucherRange& r, bool batchesOn = true,
                                  bool ledgerOn = true) {
    TTabraQuery& q = *FindSharedQuery("qryPvr");
    // The design text is saved before it is overwritten and put back at the end. Without that, a
    // later journal selection would be built from another kind's statement and ReplaceOnce would
    // throw.
    const std::string design = q.SQLText();
    const std::string typeNo = VoucherTypeNo(VoucherKindInfo(kind).SrcDoc);
    // The batch bound is always jan_, so a transaction in another batch appears only when
    // batchesOn is false.
    SetQuerySql(q, VoucherSelectSql(kind, batchesOn, ledgerOn, design), VoucherSelectArgs(r, typeNo, batchesOn, jan_));
    q.Open();
    std::vector<std::string> out;
    for (q.First(); !q.Eof(); q.Next()) out.push_back(Trim(q.FieldByName("tranno")->AsString()));
    q.Close();
    q.SetSQLText(design);
    return out;
  }
};

// Each transaction differs from PV001 in one respect that a filter should notice: date, print
// mark, cancellation, type or batch. A wrong list therefore points to the condition that failed.
TEST_F(PvrRulesTest, SelectionsReadTheirKindRangeAndBatchAndSkipCancelledAndUnmarkedLines) {
  const TDateTime march = EncodeDate(2026, 3, 10);
  AddPayment("PV001", 10000, march);
  AddPayment("PV002", 20000, EncodeDate(2026, 4, 10));
  AddPayment("PV003", 30000, march, /*pvc=*/false);
  const int32_t cancelled = AddPayment("PV004", 40000, march);
  Exec("update gltran set cancelled=True where record=:r", {{"r", Variant(cancelled)}});
  AddPayment("PC001", 5000, march, true, "1");
  AddTran("JV001", jan_, march, {{expenses_, 7000, 0}, {bank_, 0, 7000}});
  const int32_t other = AddPayment("PV005", 1000, march);
  Exec("update gltran set batchrecno=:b where record=:r", {{"b", Variant(feb_)}, {"r", Variant(other)}});

  const TVoucherRange all = VoucherRange("", "", EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31));
  using V = std::vector<std::string>;
  // PV003 is missing for its unmarked line, PV004 because it is cancelled and PV005 because it was
  // moved to the feb_ batch. Switching batches off in the next check brings back PV005 alone.
  EXPECT_EQ(Select(TVoucherKind::Payment, all), (V{"PV001", "PV002"}));
  EXPECT_EQ(Select(TVoucherKind::Payment, all, /*batchesOn=*/false), (V{"PV001", "PV002", "PV005"}));
  // PV002 is dated 10 April, so an end date of 31 March leaves only PV001.
  EXPECT_EQ(Select(TVoucherKind::Payment, VoucherRange("", "", march, EncodeDate(2026, 3, 31))), (V{"PV001"}));
  // The dates passed cover 10 March only, yet PV002 of April is found, since its number opens
  // every date.
  EXPECT_EQ(Select(TVoucherKind::Payment, VoucherRange("PV002", "", march, march)), (V{"PV002"}));
  // The range holds nothing but PV003, so the empty result comes from its unmarked line and not
  // from the range.
  EXPECT_EQ(Select(TVoucherKind::Payment, VoucherRange("PV003", "PV003", march, march)), V{});
  EXPECT_EQ(Select(TVoucherKind::PettyCash, all), (V{"PC001"}));
  EXPECT_EQ(Select(TVoucherKind::Journal, all), (V{"JV001", "JV001"}));  // one row per line
  // JV001 is still in the ledger. Only its type's set-up row goes, so the empty selection that
  // follows comes from the fallback type "z".
  Exec("delete from gltype where srcdoc='JV'");
  EXPECT_EQ(VoucherTypeNo("JV"), "z");
  EXPECT_EQ(Select(TVoucherKind::Journal, all), V{});
}

TEST_F(PvrRulesTest, ReceiptsReadDebtorApplicationsWhileALedgerModuleIsOnAndEveryReceiptOtherwise) {
  AddReceipt("OR001", debtor_, 50000);
  AddTran("OR002", jan_, EncodeDate(2026, 3, 15), {{bank_, 1000, 0}, {sales_, 0, 1000}}, "4");  // no application
  const TVoucherRange all = VoucherRange("", "", EncodeDate(2026, 1, 1), EncodeDate(2026, 12, 31));
  using V = std::vector<std::string>;
  // OR002 has no application, so the debtor column of its joined row is null and the module's
  // condition drops it. Without that condition the left join keeps it.
  EXPECT_EQ(Select(TVoucherKind::Receipt, all), (V{"OR001"}));
  EXPECT_EQ(Select(TVoucherKind::Receipt, all, true, /*ledgerOn=*/false), (V{"OR001", "OR002"}));
}

TEST_F(PvrRulesTest, MarksOnlyTheTransactionsGivenAndNothingForNone) {
  const int32_t a = AddPayment("PV001", 10000, EncodeDate(2026, 3, 10));
  const int32_t b = AddPayment("PV002", 10000, EncodeDate(2026, 3, 10));
  // Run before any marking, so both flags must still be clear afterwards.
  MarkVouchersPrinted({});
  EXPECT_FALSE(Printed(a));
  EXPECT_FALSE(Printed(b));
  MarkVouchersPrinted({b});
  EXPECT_FALSE(Printed(a));
  EXPECT_TRUE(Printed(b));
  // Counting over the whole table also catches a mark on a transaction other than the two checked
  // above.
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 1);
}

}  // namespace
}  // namespace tb::ledger
