// The stock reports of the ledger report dialog over a real company: movements posted with the
// stock posting routine, the movement report's running quantity and cost, the valuation's split
// of each item's movements, barcodes, the stocktake worksheet and the dialog's stock set-up; the
// first page of the printed movement and valuation reports kept as PNG (report_stockrep_*.png).
#include "reports/stockrep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/costrefresh.h"
#include "app/posting/ledgerrows.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"
#include "reports/testing/dialogtest.h"
#include "reports/repout.h"

namespace tb {
namespace {

using testing_posting::Cents;

const TDateTime kMarch1 = EncodeDate(2024, 3, 1), kMarch31 = EncodeDate(2024, 3, 31);

std::string Money2(double v) { return FormatFloat("0.00", v, TFormatSettings{}); }

class StockrepTest : public testing_reports::TDialogReportTest {
 protected:
  void SetUp() override {
    TDialogReportTest::SetUp();
    PngPrefix = "stockrep_";
    CopyTemplates(TB_PROGRAM_DIR, {"repstmvd.rtm", "repstkv.rtm", "repstake.rtm", "repstlst.rtm", "repstlss.rtm"});
    CopyTemplates(TB_FORM_TEMPLATE_DIR, {"repbcode.rtm"});
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD', rfshcost=False");
    // The name the company list gives the company, which the reports print.
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
  }
  void TearDown() override {
    ClearScreens();
    TDialogReportTest::TearDown();
  }

  int32_t Item(const std::string& code, const std::string& bin = "", const std::string& barcode = "",
               bool nonstock = false) {
    const int32_t item = testing_posting::AddItem(code, {}, nonstock);
    auto q = NewQuery();
    SetQuerySql(*q, "update stokdat set binno=:b, barcode=:c, ums='PCS', baseprice=12.50 where record=:r",
                {{"b", Variant(bin)}, {"c", Variant(barcode)}, {"r", Variant(item)}});
    q->ExecSQL();
    return item;
  }
  // A movement: "APINV" receipts, "INV" issues, "STOB" opening stock (negative for a shortfall).
  void Move(int32_t item, const std::string& kind, TDateTime date, int64_t qty, int64_t unitCents) {
    InCompanyTransaction({"stokmove", "stokdat"}, [&] {
      TStockRow row;
      row.Item = item;
      row.Date = date;
      row.Ref = kind + std::to_string(++record_);
      row.Desc = kind;
      row.Qty = Currency::FromInt(qty);
      row.UnitAmount = Cents(unitCents);
      row.Net = Cents(qty * unitCents);
      row.Trantype = kind;
      row.Tranrecno = record_;
      PostStockRow(row);
    });
  }

  // The costs as posted are the costs a test means: no item waits for the refresh.
  void CostsRefreshed() { Company().Exec("update stokdat set rfshcost=False"); }
  // A user who may run the stock-cost refresh.
  void SignInWithRefreshRight() {
    Company().Exec("insert into mnpsmain (name, password, access, override, modules) values "
                   "('ahchong', 'x', 1, False, '_1001950_')");
    CurrentUserRecord = std::stoi(Company().Scalar("select record from mnpsmain where name='ahchong'"));
    CurrentUserName = "ahchong";
  }

  std::vector<std::map<std::string, std::string>> Produce(const TStockReportRun& run, const std::string& query,
                                                          TLedgerOutcome want = TLedgerOutcome::Ready) {
    TTabraQuery& q = dtaQry->Query(query);
    const std::string design = q.SQLText();
    std::vector<std::map<std::string, std::string>> rows;
    EXPECT_EQ(ProduceStockReportData(run, q), want);
    if (q.Active())
      for (q.First(); !q.Eof(); q.Next()) {
        std::map<std::string, std::string> row;
        for (int i = 0; i < q.FieldCount(); ++i) {
          const TField* f = q.Fields()[i];
          const bool money = f->DataType() == ftFloat || f->DataType() == ftCurrency || f->DataType() == ftBCD ||
                             f->DataType() == ftFMTBcd;
          row[LowerCase(f->FieldName())] = money ? Money2(f->AsFloat()) : Trim(f->AsString());
        }
        rows.push_back(std::move(row));
      }
    q.Close();
    q.SetSQLText(design);
    return rows;
  }
  TStockReportRun Run(int code) const {
    TStockReportRun run;
    run.Code = code;
    run.Date1 = EncodeDate(2024, 3, 1);
    run.Date2 = EncodeDate(2024, 3, 31);
    return run;
  }
  int32_t record_ = 100;
};

TEST(StockRunning, ReceiptsIssuesAndAnEmptiedStock) {
  struct TStep {
    bool First;
    double Qty;
    bool Isin;
    double Unit;
    double WantQty, WantCost;
  };
  const TStep steps[] = {
      {true, 10, true, 5.00, 10, 50.00},   // brought forward
      {false, 6, true, 6.00, 16, 86.00},   // receipt first on the day
      {false, 4, false, 5.00, 12, 66.00},  // then the issue
      {false, 12, false, 5.50, 0, 0.00},   // emptied: the cost goes with it
      {false, 5, true, 3.00, 5, 15.00},    // the next receipt starts afresh
      {true, -5, false, 2.00, -5, -10.00}, // a negative opening of another item
  };
  TRunningStock r;
  for (const TStep& s : steps) {
    r = NextRunningStock(r, s.First, s.Qty, s.Isin, s.Unit);
    EXPECT_DOUBLE_EQ(r.Qty, s.WantQty);
    EXPECT_DOUBLE_EQ(r.Cost, s.WantCost);
  }
}

TEST_F(StockrepTest, MovementReportRunsQuantityAndCostFromTheBroughtForward) {
  const int32_t a = Item("A100"), b = Item("B200"), c = Item("C300"), e = Item("E500");
  Move(a, "APINV", EncodeDate(2024, 2, 10), 10, 500);
  Move(a, "INV", EncodeDate(2024, 3, 5), 4, 500);  // the issue posted first, printed after the receipt
  Move(a, "APINV", EncodeDate(2024, 3, 5), 6, 600);
  Move(b, "APINV", EncodeDate(2024, 1, 10), 3, 700);
  Move(b, "INV", EncodeDate(2024, 1, 20), 3, 700);  // nets to zero before d1, nothing in the period
  Move(c, "APINV", EncodeDate(2024, 3, 2), 2, 1000);
  Move(c, "INV", EncodeDate(2024, 3, 3), 2, 1000);
  Move(c, "APINV", EncodeDate(2024, 3, 4), 5, 300);
  Move(e, "STOB", EncodeDate(2024, 1, 1), -5, 200);

  std::vector<std::string> got;
  for (const auto& r : Produce(Run(code::StockMovementReportPrint), "qrystkmv"))
    got.push_back(r.at("code") + " " + (r.at("ref") == "*B/F*" ? "B/F" : r.at("desc")) + " " + r.at("runqty") +
                  " " + r.at("runcost"));
  EXPECT_EQ(got, (std::vector<std::string>{"A100 B/F 10.00 50.00", "A100 APINV 16.00 86.00", "A100 INV 12.00 66.00",
                                           "C300 APINV 2.00 20.00", "C300 INV 0.00 0.00", "C300 APINV 5.00 15.00",
                                           "E500 B/F -5.00 -10.00"}));
  // The running quantity of each item ends at its stock on hand.
  for (const auto& [item, name] : {std::pair{a, "A100"}, {c, "C300"}, {e, "E500"}}) {
    const std::string prefix = name;
    const std::string last = *std::find_if(got.rbegin(), got.rend(), [&prefix](const std::string& s) {
      return s.starts_with(prefix);
    });
    EXPECT_NE(last.find(" " + Money2(testing_posting::QtyOnHand(item).ToDouble()) + " "), std::string::npos)
        << last;
  }
  // A second run finds the same balances.
  std::vector<std::string> again;
  for (const auto& r : Produce(Run(code::StockMovementReportPrint), "qrystkmv"))
    again.push_back(r.at("code") + " " + (r.at("ref") == "*B/F*" ? "B/F" : r.at("desc")) + " " + r.at("runqty") +
                    " " + r.at("runcost"));
  EXPECT_EQ(again, got);
  CostsRefreshed();
  const std::string text = PrintThrough(code::StockMovementReportPrint, "STOKMOVE.PDF", kMarch1, kMarch31);
  for (const char* want : {"Stock Movement Report", "A100", "*B/F*", "86.00", "66.00"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST_F(StockrepTest, ValuationSplitsEachItemAndLeavesOutSoldOutItemsUnlessAsked) {
  const int32_t a = Item("A100"), d = Item("D400"), e = Item("E500");
  Move(a, "APINV", EncodeDate(2024, 2, 10), 10, 500);
  Move(a, "INV", EncodeDate(2024, 3, 5), 4, 500);
  Move(a, "APINV", EncodeDate(2024, 3, 5), 6, 600);
  Move(d, "APINV", EncodeDate(2024, 3, 2), 4, 100);
  Move(d, "INV", EncodeDate(2024, 3, 9), 4, 100);  // sold out in the period
  Move(e, "STOB", EncodeDate(2024, 1, 1), -5, 200);
  Move(e, "APINV", EncodeDate(2024, 3, 1), 8, 200);
  auto line = [](const std::map<std::string, std::string>& r) {
    return r.at("code") + " " + r.at("bfqty") + "/" + r.at("bfcost") + " " + r.at("inqty") + "/" + r.at("incost") +
           " " + r.at("outqty") + "/" + r.at("outcost") + " " + r.at("cfqty") + "/" + r.at("cfcost");
  };
  std::vector<std::string> got;
  for (const auto& r : Produce(Run(code::StockValuationReportPrint), "qryStkv")) got.push_back(line(r));
  EXPECT_EQ(got, (std::vector<std::string>{"A100 10.00/50.00 6.00/36.00 4.00/20.00 12.00/66.00",
                                           "E500 -5.00/-10.00 8.00/16.00 0.00/0.00 3.00/6.00"}));
  TStockReportRun all = Run(code::StockValuationReportPrint);
  all.Zero = true;
  got.clear();
  for (const auto& r : Produce(all, "qryStkv")) got.push_back(line(r));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[1], "D400 0.00/0.00 4.00/4.00 4.00/4.00 0.00/0.00");
  EXPECT_EQ(dtaQry->Query("qryStkv").Active(), false);

  CostsRefreshed();
  const std::string text = PrintThrough(code::StockValuationReportPrint, "STKVALUE.PDF", kMarch1, kMarch31);
  for (const char* want : {"Stock Valuation Report", "A100", "66.00", "(Zero C/F Quantities Excluded)"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

TEST_F(StockrepTest, BarcodesStocktakeAndCodeFields) {
  Item("B2", "BIN-1", "9555000000022");
  Item("B1", "BIN-2", "9555000000015");
  Item("!NOTE", "BIN-0");
  Item("N1", "BIN-0", "", true);
  TStockReportRun labels = Run(code::BarcodesPrint);
  labels.Labels = 3;
  std::vector<std::string> codes;
  for (const auto& r : Produce(labels, "qryBarcode")) codes.push_back(r.at("code"));
  EXPECT_EQ(codes, (std::vector<std::string>{"B1", "B1", "B1", "B2", "B2", "B2", "N1", "N1", "N1"}));
  EXPECT_EQ(Company().Scalar("select int1 from repctrl where reportname='repbarcode'"), "3");

  codes.clear();
  for (const auto& r : Produce(Run(code::StocktakeWorksheetPrint), "qryStocklst")) codes.push_back(r.at("code"));
  EXPECT_EQ(codes, (std::vector<std::string>{"!NOTE", "B2", "B1"}));

  EXPECT_EQ(StockCodeOrBarcode("9555000000015"), "B1");
  EXPECT_EQ(StockCodeOrBarcode("B2"), "B2");
  EXPECT_EQ(StockCodeOrBarcode("NOSUCH"), "NOSUCH");
  TfrmRepdlgr d;
  d.SetTag(code::StockMovementReportPrint);
  d.FormShow();
  d.edtStarting.SetText("9555000000022");
  d.edtStartingExit(d.edtStarting);
  EXPECT_EQ(d.edtStarting.Text(), "B2");
  EXPECT_FALSE(d.lblRfshcost.Visible());
  EXPECT_EQ(d.rdbPrinter.Caption(), "P&rinter (Wide paper required)");
  d.FormClose();
}

// The stock data list prints detailed and, unticked, summary, each through its own template; the
// stocktake worksheet through its own, without the quantities on hand when asked.
TEST_F(StockrepTest, TheStockDataListsAndTheWorksheetPrintToPdf) {
  Item("B1", "BIN-2", "9555000000015");
  Item("B2", "BIN-1");
  Move(Item("B3", "BIN-3"), "STOB", EncodeDate(2024, 1, 2), 7, 300);
  struct Case {
    int Code;
    bool Zero;
    const char* File;
    std::vector<std::string> Texts;  // in this order
  };
  const std::vector<Case> cases = {
      {code::StockDataListPrint, true, "STOKLIST.PDF",
       {"TALLO TRADING SDN BHD", "Stock Data List (Detailed)", "Detailed Stock Data List For Codes Beginning To End",
        "B1", "PCS", "12.50", "B3", "7.00", "BIN-3"}},
      {code::StockDataListPrint, false, "STOKLSS.PDF",
       {"Stock Data List (Summary)", "Summary Stock Data List For Codes Beginning To End", "B1", "12.50", "B3",
        "7.00"}},
      {code::StocktakeWorksheetPrint, false, "STOKTAKQ.PDF", {"Stocktake Worksheet", "B3", "BIN-3", "7.00"}},
      {code::StocktakeWorksheetPrint, true, "STOKTAKE.PDF", {"Stocktake Worksheet", "B2", "BIN-1", "B1", "BIN-2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    Ui().ClearMessages();
    const std::string text = PrintThrough(c.Code, c.File, 0, 0, [&](TfrmRepdlgr& d) {
      d.chkZero.SetChecked(c.Zero);
      d.chkZeroClick();
    });
    // The one message tells where the file went.
    ASSERT_EQ(Ui().MessageTexts().size(), 1u);
    EXPECT_EQ(Ui().MessageTexts()[0].rfind(SReportFileWritten, 0), 0u);
    EXPECT_TRUE(Ui().MessageTexts()[0].ends_with(std::string("/") + c.File)) << Ui().MessageTexts()[0];
    ExpectTextsInOrder(text, c.Texts);
    if (c.Code == code::StocktakeWorksheetPrint && c.Zero)
      EXPECT_EQ(text.find("7.00"), std::string::npos) << "no current quantities:\n" << text;
  }
}

// Two items under FIFO: 10 bought at 30.00, 4 sold at 45.00 and 1 taken back at 45.00; 6 bought
// at 62.50, 2 sold at 89.90 and 1 written off. As posted, the sales and the return carry their
// selling prices and the write-off nothing; printing asks for the refresh first. Yes refreshes the
// changed items through the refresh screen and prints the costs of the layers; No prints the
// posted figures under a heading that says so.
TEST_F(StockrepTest, PrintingOnStaleCostsAsksForTheRefreshFirst) {
  SignInWithRefreshRight();
  Company().Exec("update prefer set stkcostmethod='FIFO'");
  const int32_t a = Item("A100"), b = Item("B200");
  Move(a, "APINV", EncodeDate(2024, 3, 1), 10, 3000);
  Move(b, "APINV", EncodeDate(2024, 3, 1), 6, 6250);
  Move(a, "INV", EncodeDate(2024, 3, 5), 4, 4500);
  Move(b, "INV", EncodeDate(2024, 3, 5), 2, 8990);
  Move(a, "ARCN", EncodeDate(2024, 3, 10), 1, 4500);
  Move(b, "STADJWOFF", EncodeDate(2024, 3, 12), 1, 0);
  std::vector<int32_t> refreshTags;
  RegisterScreen("TfrmRfshstk", [&](int32_t tag) {
    refreshTags.push_back(tag);
    RecomputeStockCosts(false, nullptr);
    SettingsBlock[slot::StockRefreshLogReady] = Variant(true);
  });
  constexpr const char* kQuestion = "Stock costs are not up to date. Refresh them now?";

  // No: the posted figures, the heading saying that the costs were not refreshed.
  Ui().Answer(TModalResult::No);
  std::string text = PrintThrough(code::StockValuationReportPrint, "STKVALNR.PDF", kMarch1, kMarch31);
  EXPECT_EQ(Ui().MessageTexts().at(0), kQuestion);
  EXPECT_TRUE(refreshTags.empty());
  ExpectTextsInOrder(text, {"(Zero C/F Quantities Excluded) (Stock Costs Not Refreshed)", "A100", "345.00",
                            "180.00", "165.00", "B200", "375.00", "179.80", "195.20"});
  Ui().ClearMessages();
  Ui().Answer(TModalResult::No);
  text = PrintThrough(code::StockMovementReportPrint, "STOKMVNR.PDF", kMarch1, kMarch31);
  EXPECT_EQ(Ui().MessageTexts().at(0), kQuestion);
  EXPECT_NE(text.find("(Stock Costs Not Refreshed)"), std::string::npos) << text;

  // Yes: the refresh of the changed items runs, then the report prints the costs under FIFO.
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  text = PrintThrough(code::StockValuationReportPrint, "STKVALRF.PDF", kMarch1, kMarch31);
  EXPECT_EQ(Ui().MessageTexts().at(0), kQuestion);
  EXPECT_EQ(refreshTags, std::vector<int32_t>{code::AutoRunChanged});
  EXPECT_EQ(text.find("Not Refreshed"), std::string::npos) << text;
  ExpectTextsInOrder(text, {"(Zero C/F Quantities Excluded)", "A100", "11.00", "330.00", "4.00", "120.00", "7.00",
                            "210.00", "B200", "6.00", "375.00", "3.00", "187.50", "3.00", "187.50"});
  // Nothing changed since: the next print asks nothing.
  Ui().ClearMessages();
  text = PrintThrough(code::StockMovementReportPrint, "STOKMVRF.PDF", kMarch1, kMarch31);
  ASSERT_EQ(Ui().MessageTexts().size(), 1u);
  EXPECT_EQ(Ui().MessageTexts()[0].rfind(SReportFileWritten, 0), 0u) << Ui().MessageTexts()[0];
  EXPECT_EQ(refreshTags.size(), 1u);
}

TEST_F(StockrepTest, TheRefreshNoticeShowsWhileCostsAreStaleAndGoesAfterARefresh) {
  Company().Exec("update prefer set rfshcost=True");
  SignInWithRefreshRight();
  RegisterScreen("TfrmRfshstk", [](int32_t) {
    RunSql("update prefer set rfshcost=False");
    SettingsBlock[slot::StockRefreshLogReady] = Variant(true);
  });
  TfrmRepdlgr d;
  d.SetTag(code::StockValuationReportPrint);
  d.FormShow();
  EXPECT_TRUE(d.lblRfshcost.Visible());
  EXPECT_TRUE(d.cmdLog.Visible());
  EXPECT_EQ(d.cmdLog.Caption(), "Refresh");
  d.cmdLogClick();
  EXPECT_FALSE(d.lblRfshcost.Visible());
  EXPECT_FALSE(d.cmdLog.Visible());
  d.FormClose();
  TfrmRepdlgr list;
  list.SetTag(code::StockDataListPrint);
  list.FormShow();
  EXPECT_TRUE(list.chkZero.Checked());
  EXPECT_FALSE(list.lblRfshcost.Visible());
  list.chkZero.SetChecked(false);
  list.chkZeroClick();
  EXPECT_EQ(list.TemplateName(), "repstlss.rtm");
  EXPECT_EQ(list.grpOutput.Caption(), "Output Options (REPSTLSS.RTM)");
  list.FormClose();
}

}  // namespace
}  // namespace tb
