// The GST extraction on a real company: documents and GL transactions posted through the posting
// primitives, the extracted month columns checked against the vectors of the return and the
// posted tax accounts' balances, and one extraction at a time per company (a second process is
// refused).
#include "reports/gstextract.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "reports/gst03.h"
#include "platform/db/field.h"
#include "platform/ui/scripted.h"
#include "reports/testing/gstworld.h"

namespace tb::testing_gst {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// " in (select record from taxcode where code in ('A', 'B'))" for the list "_A_B_".
std::string InCodes(const std::string& list) {
  std::string codes, code;
  for (char c : list.substr(1)) {
    if (c != '_') {
      code += c;
      continue;
    }
    codes += (codes.empty() ? "'" : ", '") + code + "'";
    code.clear();
  }
  return " in (select record from taxcode where code in (" + codes + "))";
}

class GstExtract : public TGstWorld {};

TEST_F(GstExtract, ZrlMovesToStandardRatedFromJune2018OnLinesOnly) {
  Post({.Number = "INV1", .Date = D(2018, 5, 31), .Lines = {{"ZRL", 100, 0}}});
  Post({.Number = "INV2", .Date = D(2018, 6, 1), .Lines = {{"ZRL", 200, 0}}});
  // A header coded ZRL never moves.
  Post({.Number = "INV3", .Date = D(2018, 6, 2), .Lines = {{"", 300, 0}}, .HeaderCode = "ZRL"});
  ASSERT_TRUE(Extract(D(2018, 5, 1), D(2018, 6, 30)));
  EXPECT_EQ(Amt("ZRL", 1), Money(100));
  EXPECT_EQ(Amt("ZRL", 2), Money(300));
  EXPECT_EQ(Amt("SR-0", 2), Money(200));
  EXPECT_EQ(Amt("SR", 13), Money(0));
  // Without SR-0 the line goes to SR.
  Run("delete from taxcode where code='SR-0'");
  ASSERT_TRUE(Extract(D(2018, 5, 1), D(2018, 6, 30)));
  EXPECT_EQ(Amt("SR", 2), Money(200));
  EXPECT_EQ(Amt("ZRL", 13), Money(400));
}

TEST_F(GstExtract, NovemberToJanuaryHasThreeColumnsAndAPeriodLimitOf15000) {
  Post({.Number = "INV1", .Date = D(2017, 11, 10), .Lines = {{"SR", 100000, 6000}}});
  Post({.Number = "INV2", .Date = D(2017, 12, 10), .Lines = {{"SR", 100000, 6000}, {"ES", 4900, 0}}});
  Post({.Number = "INV3", .Date = D(2018, 1, 10), .Lines = {{"SR", 100000, 6000}, {"ES", 4900, 0}}});
  Post({.Number = "INV4", .Date = D(2018, 1, 11), .Lines = {{"ES", 4900, 0}}});
  ASSERT_TRUE(Extract(D(2017, 11, 1), D(2018, 1, 31)));
  EXPECT_EQ(Amt("SR", 1), Money(100000));
  EXPECT_EQ(Amt("SR", 2), Money(100000));
  EXPECT_EQ(Amt("SR", 3), Money(100000));
  EXPECT_EQ(TxAmt("SR", 13), Money(18000));
  // January: 9800 exempt is over the month's 5000: a ratio; the period's 14700 is within 15000
  // and its share 4.67 % within 5 %: de minimis.
  EXPECT_DOUBLE_EQ(Num("select amt11 from xirrcomp"), 100.00);
  EXPECT_DOUBLE_EQ(Num("select amt13 from xirrcomp"), 91.07);
  EXPECT_DOUBLE_EQ(Num("select amt23 from xirrcomp"), 8.93);
  EXPECT_DOUBLE_EQ(Num("select amt113 from xirrcomp"), 100.00);
  EXPECT_DOUBLE_EQ(Num("select amt213 from xirrcomp"), 4.67);
  const TRecoveryRatio over = RecoveryRatio(Money(500000), Money(15001), 3);
  EXPECT_FALSE(over.DeMinimis);
  EXPECT_TRUE(RecoveryRatio(Money(500000), Money(15000), 3).DeMinimis);
}

TEST_F(GstExtract, GlCreditsOnSupplyCodesAddAndDebitsSubtract) {
  PostGl(D(2018, 3, 5), "JV1", "SR", 0, 100, 6);
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(Amt("SR", 1), Money(100));
  EXPECT_EQ(TxAmt("SR", 1), Money(6));
  EXPECT_EQ(TxAmt("SR", 13), PostedGst("SR", D(2018, 3, 1), D(2018, 3, 31)));
  PostGl(D(2018, 3, 6), "JV2", "SR", 100, 0, 6);
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(Amt("SR", 13), Money(0));
  EXPECT_EQ(TxAmt("SR", 13), Money(0));
  // Purchase codes the other way round.
  PostGl(D(2018, 3, 7), "JV3", "TX", 200, 0, 12);
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(Amt("TX", 13), Money(200));
  EXPECT_EQ(TxAmt("TX", 13), Money(12));
  EXPECT_EQ(TxAmt("TX", 13), PostedGst("TX", D(2018, 3, 1), D(2018, 3, 31)));
}

TEST_F(GstExtract, BadDebtAndCapitalGoodsLinesFillTheExtraRows) {
  TGstTypeFlags relief, cga, imported;
  relief.Bdrlf = true;
  cga.Cga = true;
  imported.Impgoods = true;
  PostGl(D(2018, 3, 5), "JV1", "TX", 100, 0, 6, relief);
  PostGl(D(2018, 3, 6), "JV2", "TX", 100, 0, 6, cga);
  for (int i = 0; i < 60; ++i) PostGl(D(2018, 3, 7), "JI" + std::to_string(i), "IM", 10, 0, 0.6, imported);
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(Amt("bdrlf", 1), Money(106));
  EXPECT_EQ(Amt("cga", 13), Money(100));
  EXPECT_EQ(Int("select record from xsecomp where code='bdrlf'"), -1);
  // Every imported-goods line is held back from the saved table (no limit of 50) and goes
  // into the open work set's month column only.
  EXPECT_EQ(Amt("IM", 13), Money(0));
  EXPECT_EQ(TxAmt("IM", 13), Money(36));
  TTabraQuery& work = WorkSet();
  EXPECT_FALSE(work.Active());  // closed again: it was closed at the start
  work.Open();
  ExtractGstTaxes(work, {D(2018, 3, 1), D(2018, 3, 31), {}, {}, {}});
  ASSERT_TRUE(work.Locate("code", Variant(std::string("IM")), {}));
  EXPECT_EQ(work.FieldByName("txamt13")->AsCurrency(), Money(36));
  EXPECT_EQ(work.FieldByName("amt1")->AsCurrency(), Money(600));
  EXPECT_EQ(work.FieldByName("amt13")->AsCurrency(), Money(0));
  work.Close();
}

TEST_F(GstExtract, SixIndustryCodesGiveFiveAndOthers) {
  for (int i = 1; i <= 6; ++i) {
    const std::string code = "4620" + std::to_string(i);
    AddIndustry(code);
    const int32_t debtor = AddDebtor("D1" + std::to_string(i), code);
    Post({.Number = "INV" + std::to_string(i), .Date = D(2018, 3, 5), .Lines = {{"SR", 100.0 * i, 6.0 * i}}, .Party = debtor});
  }
  const auto xouttax = [&] {
    std::vector<std::pair<std::string, Currency>> rows;
    auto q = NewQuery();
    SetQuerySql(*q, "select indcode, amt from xouttax");
    q->Open();
    for (; !q->Eof(); q->Next()) rows.emplace_back(q->Fields()[0]->AsString(), q->Fields()[1]->AsCurrency());
    return rows;
  };
  // The first five in the industry table's order are listed; the sixth goes to others.
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(xouttax(), (std::vector<std::pair<std::string, Currency>>{{"46201", Money(6)},
                                                                      {"46202", Money(12)},
                                                                      {"46203", Money(18)},
                                                                      {"46204", Money(24)},
                                                                      {"46205", Money(30)},
                                                                      {"others", Money(36)}}));
  // A credit note with header GST takes 46201's 6.00 back: a code with no output tax is not
  // listed, and the sixth moves up.
  Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN1", .Date = D(2018, 3, 6), .Lines = {{"", 100, 0}},
        .HeaderCode = "SR", .HeaderGst = 6, .Party = Int("select record from ardata where arpcode='D11'")});
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  EXPECT_EQ(xouttax(), (std::vector<std::pair<std::string, Currency>>{{"46202", Money(12)},
                                                                      {"46203", Money(18)},
                                                                      {"46204", Money(24)},
                                                                      {"46205", Money(30)},
                                                                      {"46206", Money(36)},
                                                                      {"others", Money(0)}}));
}

TEST_F(GstExtract, TwoCodesAndADefaultGiveTheTwoTheDefaultFillersAndOthers) {
  AddIndustry("46201");
  AddIndustry("46202");
  AddIndustry("47111");
  Post({.Number = "INV1", .Date = D(2018, 3, 5), .Lines = {{"SR", 100, 6}}, .Party = AddDebtor("DA", "46201")});
  Post({.Number = "INV2", .Date = D(2018, 3, 5), .Lines = {{"SR", 200, 12}}, .Party = AddDebtor("DB", "46202")});
  // A debtor without a code reports under the default; a D/O invoice for future supply not at all.
  Post({.Number = "INV3", .Date = D(2018, 3, 5), .Lines = {{"SR", 50, 3}}, .Party = AddDebtor("DC", "")});
  Post({.Number = "INV4", .Date = D(2018, 3, 5), .Lines = {{"SR", 50, 3}}, .Party = AddDebtor("DD", "46201"),
        .DeliveryOrder = true});
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31), "47111"));
  std::vector<std::string> codes;
  auto q = NewQuery();
  SetQuerySql(*q, "select indcode, amt from xouttax");
  q->Open();
  for (; !q->Eof(); q->Next()) codes.push_back(q->Fields()[0]->AsString() + "=" + q->Fields()[1]->AsString());
  EXPECT_EQ(codes, (std::vector<std::string>{"46201=6", "46202=12", "47111=3", "00000=0", "00000=0", "others=0"}));
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31), "99999"));
  EXPECT_EQ(Sum("select amt from xouttax where indcode='others'"), Money(3));
}

TEST_F(GstExtract, DeMinimisMakesTxN43Claimable) {
  struct Case {
    double Exempt;
    double Ratio;
    double Claimable;
  };
  for (const Case& c : {Case{4000, 100.00, 60}, Case{6000, 94.12, 0}}) {
    SCOPED_TRACE(c.Exempt);
    Run("delete from sales; delete from salesdet; delete from apinv; delete from apinv2; delete from gledger");
    Post({.Number = "INV1", .Date = D(2018, 3, 5), .Lines = {{"SR", 96000, 5760}, {"ES", c.Exempt, 0}}});
    Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "PI1", .Date = D(2018, 3, 5), .Lines = {{"TX-N43", 1000, 60}}});
    ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
    EXPECT_DOUBLE_EQ(Num("select amt11 from xirrcomp"), c.Ratio);
    EXPECT_DOUBLE_EQ(Num("select txn43 from xirrcomp"), c.Claimable);
  }
}

TEST_F(GstExtract, PeriodsOverTwelveMonthsAreRefusedAndEmptyPeriodsFindNothing) {
  EXPECT_THROW(Extract(D(2018, 1, 1), D(2019, 1, 31)), EGstPeriodTooLong);
  EXPECT_FALSE(Extract(D(2018, 1, 1), D(2018, 12, 31)));
  EXPECT_EQ(Int("select count(*) from xouttax"), 6);
}

// Random documents of every kind and GL lines over a quarter: the return's boxes equal the sums
// the test takes with SQL from the posted documents, and every code's GST equals its tax
// account's balance.
TEST_F(GstExtract, TheReturnsBoxesEqualTheDocumentsSumsAndTheTaxAccountsBalances) {
  const unsigned seed = 20180531;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  const std::vector<std::string> supply = {"SR", "DS", "ZRL", "ZRE", "ES", "OS", "RS", "AJS", ""};
  const std::vector<std::string> purchase = {"TX", "TX-CG", "IM", "IM-CG", "TX-RE", "AJP", "TX-N43", "BL", ""};
  const TDocumentKind kinds[] = {TDocumentKind::DebtorInvoice, TDocumentKind::DebtorCreditNote,
                                 TDocumentKind::DebtorDebitNote, TDocumentKind::CreditorInvoice,
                                 TDocumentKind::CreditorCreditNote, TDocumentKind::CreditorDebitNote};
  const auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  const auto cents = [&](int max) { return double(rng() % (max * 100)) / 100.0 + 1; };
  for (int i = 0; i < 40; ++i) {
    TDoc d;
    d.Kind = kinds[rng() % 6];
    d.Number = "D" + std::to_string(i);
    d.Date = D(2018, 1, 1) + double(rng() % 90);
    const bool debtor = IsDebtorKind(d.Kind);
    const int n = 1 + int(rng() % 4);
    for (int k = 0; k < n; ++k) {
      const std::string code = pick(debtor ? supply : purchase);
      const double value = cents(5000);
      d.Lines.push_back({code, value, code.empty() ? 0 : double(int(value * 6)) / 100.0});
    }
    if (rng() % 5 == 0) {
      for (TLine& l : d.Lines) l.Code.clear(), l.Gst = 0;
      d.HeaderCode = debtor ? "SR" : "TX";
      d.HeaderGst = 12.34;
    }
    Post(d);
  }
  for (int i = 0; i < 12; ++i) {
    const bool sale = rng() % 2 == 0;
    const double value = cents(800);
    const double gst = double(int(value * 6)) / 100.0;
    PostGl(D(2018, 1, 1) + double(rng() % 90), "JV" + std::to_string(i), sale ? "SR" : "TX",
           sale ? 0 : value, sale ? value : 0, gst);
  }
  Run("update prefer set gstretnmonth=3");
  const TDateTime start = D(2018, 1, 1), end = D(2018, 3, 31);
  ASSERT_TRUE(Extract(start, end));

  // The value and GST of a list of codes, summed by the test from the tables as posted.
  const auto sums = [&](const std::string& list, bool gst) {
    Currency total;
    const TSqlArgs period = {{"a", Variant::FromDate(start)}, {"b", Variant::FromDate(end)}};
    for (TDocumentKind kind : kinds) {
      const auto [head, lines] = TablesOf(kind);
      const bool negate = kind == TDocumentKind::DebtorCreditNote || kind == TDocumentKind::CreditorDebitNote;
      const std::string in = InCodes(list);
      const Currency l = Sum(std::string("select sum(") + (gst ? "b.taxamt" : "b.\"total\"-b.taxamt") + ") from " + head +
                             " a inner join " + lines + " b on (a.record=b.salerecno) where a.date between :a and :b and b.taxrecno" + in, period);
      const Currency h = Sum(std::string("select sum(") + (gst ? "htaxamt" : "netamt-taxamt-htaxamt") + ") from " + head +
                             " where date between :a and :b and taxrecno" + in, period);
      total += negate ? -(l + h) : l + h;
    }
    total += Sum(std::string("select sum(") + (gst ? "b.taxdebit" : "abs(b.debit-b.credit)") +
                 ") from gltran a inner join gltran2 b on (a.record=b.gltranrecno) where a.trandate between :a and :b and b.taxrecno" +
                 InCodes(list), period);
    return total;
  };
  TGst03Lines lines{};
  auto q = NewQuery();
  SetQuerySql(*q, "select * from xsecomp");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TGst03Columns v{}, g{};
    for (int c = 0; c < 13; ++c) {
      v[size_t(c)] = q->FieldByName("amt" + std::to_string(c + 1))->AsCurrency();
      g[size_t(c)] = q->FieldByName("txamt" + std::to_string(c + 1))->AsCurrency();
    }
    AddToGst03Lines(lines, q->FieldByName("code")->AsString(), v, g);
  }
  EXPECT_EQ(lines[0][12], sums("_SR_SR-0_DS_SR-MS_", false));
  EXPECT_EQ(lines[1][12], sums("_SR_SR-0_DS_SR-MS_AJS_", true));
  EXPECT_EQ(lines[2][12], sums("_TX_TX-0_TX-CG_IM_TX-IES_TX-ES_TX-RE_IM-CG_TX-FRS_", false));
  EXPECT_EQ(lines[3][12], sums("_TX_TX-0_TX-CG_IM_TX-IES_TX-ES_TX-RE_IM-CG_TX-FRS_AJP_", true));
  EXPECT_EQ(lines[6][12], sums("_ZRL_", false));
  EXPECT_EQ(lines[7][12], sums("_ZRE_ZDA_", false));
  EXPECT_EQ(lines[8][12], sums("_IES_ES_", false));
  EXPECT_EQ(lines[9][12], sums("_RS_", false));
  EXPECT_EQ(lines[11][12], sums("_OS_GS_OS-TXM_NTX_SR-JWS_", false));
  EXPECT_EQ(lines[12][12], sums("_TX-CG_IM-CG_", false));
  // The months add up to the period.
  for (const TGst03Columns& line : lines) {
    Currency months;
    for (int c = 0; c < 12; ++c) months += line[size_t(c)];
    EXPECT_EQ(months, line[12]);
  }
  for (const char* code : {"SR", "DS", "AJS", "TX", "TX-CG", "IM", "IM-CG", "TX-RE", "AJP", "TX-N43"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(TxAmt(code, 13), PostedGst(code, start, end));
  }
}

// --- One extraction at a time per company, across processes

// The snapshot of the extraction's three tables, to compare runs.
std::string ExtractionTables() {
  std::string out;
  for (const char* sql : {"select * from xsecomp order by record", "select * from xouttax",
                          "select * from xirrcomp"}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql);
    q->Open();
    for (; !q->Eof(); q->Next()) {
      for (int f = 0; f < q->FieldCount(); ++f) out += q->Fields()[f]->AsString() + "|";
      out += "\n";
    }
  }
  return out;
}

// The child: a second program on the parent's company extracting March 2018; it stops in the
// middle of its run (after reading the ledger) until the parent tells it to go on. Runs only
// when the parent starts this binary with TB_GST_LOCK_DIR set.
TEST(GstExtractChild, ExtractsOnTheParentsCompany) {
  const char* env = std::getenv("TB_GST_LOCK_DIR");
  if (env == nullptr) GTEST_SKIP() << "run by GstExtract.ASecondProcessIsRefused...";
  const std::string dir = env;
  InitialiseGlobals();
  TScriptedFrontEnd ui;
  ProgramDir = DataPath = dir;
  SettingsBlock[slot::DataDir] = Variant(dir);
  DefaultSession().Open();
  DefaultSession().AddPassword(TablePassword);
  auto temp = std::make_unique<TdtaTemp>();
  temp->SetDirectories(dir, dir);
  auto qry = std::make_unique<TdtaQry>();
  auto qry3 = std::make_unique<TdtaQry3>();
  auto mod = std::make_unique<TdtaMod>();
  TGstPeriod period{D(2018, 3, 1), D(2018, 3, 31), {}, {}, {}};
  period.Status = [&](const std::string& s) {
    if (s != "Processing GL...") return;
    std::ofstream(dir + "/child.held") << "held";
    for (int i = 0; i < 12000 && !std::filesystem::exists(dir + "/child.release"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };
  TTabraQuery& work = *FindSharedQuery("qrySuppexp");
  work.Close();
  EXPECT_TRUE(ExtractGstTaxes(work, period));
  mod.reset();
  qry3.reset();
  qry.reset();
  temp.reset();
  FinaliseGlobals();
}

TEST_F(GstExtract, ASecondProcessIsRefusedAndTheOthersReturnMatchesASingleRun) {
  Post({.Number = "INV1", .Date = D(2018, 3, 5), .Lines = {{"SR", 100, 6}, {"ES", 40, 0}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "PI1", .Date = D(2018, 3, 9), .Lines = {{"TX", 50, 3}}});
  PostGl(D(2018, 3, 7), "JV1", "SR", 0, 200, 12);
  ASSERT_TRUE(Extract(D(2018, 3, 1), D(2018, 3, 31)));
  const std::string single = ExtractionTables();
  // Another period leaves other tables behind: what is read at the end is the child's.
  ASSERT_FALSE(Extract(D(2019, 3, 1), D(2019, 3, 31)));
  ASSERT_NE(ExtractionTables(), single);
  const std::string dir = Company().DataDir();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("TB_GST_LOCK_DIR", dir.c_str(), 1);
    // The child runs its one case whole: the parent's sharding and report settings stay behind.
    for (const char* v : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"}) unsetenv(v);
    // GoogleTest refuses to start in a folder that is gone, as an earlier case of the parent may
    // have left its working folder.
    if (chdir(dir.c_str()) != 0) _exit(126);
    // This very program, even when its file was replaced by a build meanwhile.
    execl("/proc/self/exe", "tb_reports_tests", "--gtest_filter=GstExtractChild.ExtractsOnTheParentsCompany",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Starting this program again can take long on a loaded machine: up to two minutes, unless
  // the child ends first.
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 12000 && !std::filesystem::exists(dir + "/child.held"); ++i) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool held = std::filesystem::exists(dir + "/child.held");
  EXPECT_TRUE(held) << "the child's extraction never started"
                    << (ended ? " (it ended with status " + std::to_string(status) + ")" : std::string());
  if (held) {
    try {
      Extract(D(2018, 3, 1), D(2018, 3, 31));
      ADD_FAILURE() << "the second extraction ran";
    } catch (const EGstExtractionBusy& e) {
      EXPECT_STREQ(e.what(), SGstExtractionBusy);
    }
  }
  std::ofstream(dir + "/child.release") << "go";
  if (!ended) ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ExtractionTables(), single);
  // In one process a second holder is refused too.
  TGstExtractionLock lock(dir);
  EXPECT_THROW(TGstExtractionLock{dir}, EGstExtractionBusy);
}

}  // namespace
}  // namespace tb::testing_gst
