// The GST analyses on a real company: documents and GL transactions posted through the posting
// primitives; the annual adjustment's ratios by column of the period, the listings' signs and
// selections, the working sheets' transactions, and each code printed to PDF through the report
// dialog.
#include "reports/gstanly.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/helpers/modulecodes.h"
#include "platform/db/field.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/strutils.h"
#include "reports/otherlists.h"
#include "reports/repcon.h"
#include "reports/reports.h"
#include "reports/testing/gstworld.h"

namespace tb::testing_gst {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A row read from a produced data query.
struct TRowRead {
  std::string Src, Ref, Code;
  Currency Amt, Gst;
};

class GstAnalyses : public TGstWorld {
 protected:
  void SetUp() override {
    TGstWorld::SetUp();
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    for (const char* t : {"repwork.rtm", "repsupex.rtm", "repanadj.rtm", "reppurls.rtm", "reptwotx.rtm", "repcga.rtm"})
      std::filesystem::copy_file(std::string(TB_PROGRAM_DIR) + "/" + t, Company().DataDir() + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    RegisterGstAnalyses();
    RegisterOtherLists();
  }
  void TearDown() override {
    for (int c : GstAnalysisCodes()) RegisterReportProducer(c, {});
    for (int c : OtherListCodes()) RegisterReportProducer(c, {});
    preview::UnregisterPreviewer();
    repcon_.reset();
    TGstWorld::TearDown();
  }

  // Runs the code's production over the period and reads the data query's rows (nothing is
  // printed).
  std::vector<TRowRead> Produce(int code, TDateTime start, TDateTime end) {
    TfrmReports d;
    d.SetTag(code);
    d.FormShow();
    d.datStarting.SetDate(start);
    d.datEnding.SetDate(end);
    std::vector<TRowRead> rows;
    d.OnProduce = [&](TfrmReports& x) {
      if (!GstAnalysisProducer(code)(x)) return false;
      TDataSet& q = *x.DataQuery;
      for (q.First(); !q.Eof(); q.Next()) {
        TRowRead r;
        if (TField* f = q.FindField("transrce")) r.Src = Trim(f->AsString());
        if (TField* f = q.FindField("tranref")) r.Ref = Trim(f->AsString());
        if (TField* f = q.FindField("code")) r.Code = Trim(f->AsString());
        if (TField* f = q.FindField("tranamt")) r.Amt = f->AsCurrency();
        if (TField* f = q.FindField("gstamt")) r.Gst = f->AsCurrency();
        rows.push_back(r);
      }
      return false;
    };
    d.cmdOKClick();
    d.FormClose();
    return rows;
  }
  static TReportProducer GstAnalysisProducer(int code) {
    switch (code) {
      case code::OtherWorkingSheetsPrint: return ProduceGstWorkingSheets;
      case code::SupplyExpenseTaxAnalysisReportPrint: return ProduceSupplyExpenseAnalysis;
      case code::AnnualAdjustmentReportPrint: return ProduceAnnualAdjustment;
      default: return ProduceGstListing;
    }
  }
  static const TRowRead* Find(const std::vector<TRowRead>& rows, const std::string& ref) {
    for (const TRowRead& r : rows)
      if (r.Ref == ref) return &r;
    return nullptr;
  }

  // Prints the code over the period to a PDF file; its text.
  std::string Print(int code, TDateTime start, TDateTime end, const std::string& file) {
    TfrmReports d;
    d.SetTag(code);
    d.FormShow();
    d.datStarting.SetDate(start);
    d.datEnding.SetDate(end);
    d.rdbFile.SetChecked(true);
    const std::string pdf = Company().DataDir() + "/" + file;
    std::filesystem::remove(pdf);
    d.edtFilename.SetText(pdf);
    d.cmdOKClick();
    d.FormClose();
    if (!std::filesystem::exists(pdf)) return {};
    std::string text;
    for (const std::string& l : report::testing::PdfLines(pdf)) text += l + "\n";
    report::testing::KeepFirstPage(pdf, file.substr(0, file.find('.')));
    return text;
  }

  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(GstAnalyses, AnnualAdjustmentTakesTheRatioOfTheMonthsColumnOfThePeriod) {
  // March of a year from July is column 9: half the supplies are exempt that month.
  Post({.Number = "INV1", .Date = D(2024, 3, 4), .Lines = {{"SR", 10000, 600}}});
  Post({.Number = "INV2", .Date = D(2024, 3, 5), .Lines = {{"ES", 10000, 0}}});
  Post({.Number = "INV3", .Date = D(2023, 8, 5), .Lines = {{"SR", 4000, 240}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 7), .Lines = {{"TX-RE", 1000, 60}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P2", .Date = D(2023, 8, 7), .Lines = {{"TX-RE", 500, 30}}});
  Post({.Kind = TDocumentKind::CreditorDebitNote, .Number = "DN1", .Date = D(2024, 3, 9), .Lines = {{"TX-RE", 50, 3}}});
  ASSERT_TRUE(Extract(D(2023, 7, 1), D(2024, 6, 30)));
  EXPECT_EQ(Sum("select amt19 from xirrcomp"), Money(50));

  bool invoices = false;
  const std::vector<TGstAdjRow> rows = AnnualAdjustmentRows(D(2023, 7, 1), D(2024, 6, 30), &invoices);
  EXPECT_TRUE(invoices);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].InvNo, "P2");  // by date
  EXPECT_DOUBLE_EQ(rows[0].Irr, 100.0);  // August, column 2: no exempt supplies
  EXPECT_EQ(rows[0].ItcClaimed, Money(30));
  EXPECT_EQ(rows[1].InvNo, "P1");
  EXPECT_DOUBLE_EQ(rows[1].Irr, 50.0);
  EXPECT_EQ(rows[1].ItcClaimed, Money(30));
  EXPECT_EQ(rows[2].InvNo, "DN1");
  EXPECT_EQ(rows[2].InvAmt, Money(-50));
  EXPECT_EQ(rows[2].TaxAmt, Money(-3));
  EXPECT_DOUBLE_EQ(rows[2].Irr, 50.0);
  EXPECT_EQ(rows[2].ItcClaimed, Money(-1.5));

  const std::string text = Print(code::AnnualAdjustmentReportPrint, D(2023, 7, 1), D(2024, 6, 30), "ANADJ.PDF");
  for (const char* s : {"Annual Adjustment Report For The Taxable Period From 01/07/2023 To 30/06/2024", "DN1",
                        "-50.00", "-3.00", "50.00", "-1.50"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(Int("select int1 from repctrl where reportname='repanadj'"), 2024);
}

// The analysis prints, per tax code, its value and its GST per month and for the period, and
// under them the recovery ratio of each month and of the period. Figures by hand, March to April:
// March: taxable 96,000.00, exempt 6,000.00 (above 5,000.00): 96,000 / 102,000 = 94.12 %;
// April: taxable 1,000.00, nothing exempt: 100.00 %; the months after April lie outside the
// period and show no ratio; the period: 97,000 / 103,000 = 94.17 % (exempt share 5.83 % is above
// 5 %).
TEST_F(GstAnalyses, SupplyExpenseAnalysisPrintsTheGstAndTheRecoveryRatios) {
  Post({.Number = "INV1", .Date = D(2024, 3, 3), .Lines = {{"SR", 96000, 5760}}});
  Post({.Number = "INV2", .Date = D(2024, 3, 4), .Lines = {{"ES", 6000, 0}}});
  Post({.Number = "INV3", .Date = D(2024, 4, 2), .Lines = {{"SR", 1000, 60}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 7), .Lines = {{"TX", 200, 12}}});
  const std::string text = Print(code::SupplyExpenseTaxAnalysisReportPrint, D(2024, 3, 1), D(2024, 4, 30), "SUPPEXP2.PDF");
  ASSERT_FALSE(text.empty());
  std::vector<std::vector<std::string>> lines;  // the words of each line
  {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
      std::istringstream words(l);
      lines.emplace_back();
      for (std::string w; words >> w;) lines.back().push_back(w);
    }
  }
  // The words a line starts with, then March, April, the ten months after them and the period.
  auto row = [](std::vector<std::string> head, const char* march, const char* april, const char* period) {
    head.insert(head.end(), {march, april});
    head.insert(head.end(), 10, "0.00");
    head.push_back(period);
    return head;
  };
  // The line that begins with `head` (and the one after it: a code's GST follows its value).
  auto find = [&](const std::vector<std::string>& head) -> size_t {
    for (size_t i = 0; i < lines.size(); ++i)
      if (lines[i].size() >= head.size() && std::equal(head.begin(), head.end(), lines[i].begin())) return i;
    return lines.size();
  };
  const size_t sr = find({"SR", "Value"});
  ASSERT_LT(sr + 1, lines.size()) << text;
  EXPECT_EQ(lines[sr], row({"SR", "Value"}, "96,000.00", "1,000.00", "97,000.00")) << text;
  EXPECT_EQ(lines[sr + 1], row({"6.00", "GST"}, "5,760.00", "60.00", "5,820.00")) << text;
  const size_t tx = find({"TX", "Value"});
  ASSERT_LT(tx + 1, lines.size()) << text;
  EXPECT_EQ(lines[tx], row({"TX", "Value"}, "200.00", "0.00", "200.00"));
  EXPECT_EQ(lines[tx + 1], row({"6.00", "GST"}, "12.00", "0.00", "12.00"));
  const size_t ratio = find({"Recovery", "Ratio", "%"});
  ASSERT_LT(ratio, lines.size()) << text;
  EXPECT_EQ(lines[ratio], (std::vector<std::string>{"Recovery", "Ratio", "%", "94.12", "100.00", "94.17"})) << text;
  for (const char* s : {"Supply/Expense Tax Analysis Report For The Taxable Period From 01/03/2024 To 30/04/2024",
                        "Mar/24", "Apr/24", "Supplies", "Purchases"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
}

// The report names the interval periods it covers under its range title; an asset is printed
// with all its intervals when one of them contains either date.
TEST_F(GstAnalyses, CapitalGoodsAdjustmentPrintsItsIntervalPeriodLine) {
  Run("insert into asset (code, sname) values ('A001', 'Factory Lathe')");
  const int32_t asset = Int("select record from asset where code='A001'");
  for (const auto& [interval, from, to] : {std::tuple{1, D(2023, 1, 1), D(2023, 12, 31)},
                                           std::tuple{2, D(2024, 1, 1), D(2024, 12, 31)}})
    Run("insert into cgacalc (assrecno, interval, intwords, intdate1, intdate2, intaxin, pe, intaxcl, cgabase, "
        "intaxadj, cgaamt) values (:r, :i, '', :a, :b, 600, 80, 480, 80, 0, 0)",
        {{"r", Variant(asset)}, {"i", Variant(interval)}, {"a", Variant::FromDate(from)}, {"b", Variant::FromDate(to)}});
  const std::string text = Print(code::CapitalGoodsAdjustmentCgaDataManage, D(2024, 3, 1), D(2024, 3, 31), "CGA2.PDF");
  const size_t title = text.find("Capital Goods Adjustment (CGA) Report For Asset Codes Beginning To End");
  ASSERT_NE(title, std::string::npos) << text;
  const size_t interval = text.find("And Interval Periods Covering 01/03/2024 To 31/03/2024");
  ASSERT_NE(interval, std::string::npos) << text;
  EXPECT_LT(title, interval) << "the interval line follows the range title";
  for (const char* s : {"01/01/2023", "31/12/2024", "Factory Lathe"}) EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST_F(GstAnalyses, ListingsSignsDeliveryOrdersAndLinesWithoutCode) {
  // A credit note with header GST only, an invoice made for a delivery order, a document and GL
  // lines without any code.
  Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN1", .Date = D(2024, 3, 6), .Lines = {{"", 100, 0}},
        .HeaderCode = "SR", .HeaderGst = 6});
  Post({.Number = "INV1", .Date = D(2024, 3, 4), .Lines = {{"SR", 200, 12}}, .DeliveryOrder = true});
  Post({.Number = "INV2", .Date = D(2024, 3, 5), .Lines = {{"", 300, 0}}});
  Post({.Number = "INV3", .Date = D(2024, 3, 5), .Lines = {{"", 400, 0}}, .DeliveryOrder = true});
  Post({.Number = "!?", .Date = D(2024, 3, 5), .Lines = {{"SR", 500, 30}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 7), .Lines = {{"TX", 200, 12}}});
  PostGl(D(2024, 3, 8), "JV1", "", 0, 80, 0);  // profit-and-loss line without code, bank line too
  PostGl(D(2024, 3, 9), "JV2", "SR", 0, 300, 18);

  const std::vector<TRowRead> supplies = Produce(code::SupplyListingPrint, D(2024, 3, 1), D(2024, 3, 31));
  const TRowRead* cn = Find(supplies, "CN1");
  ASSERT_NE(cn, nullptr);
  EXPECT_EQ(cn->Src, "ARCN");
  EXPECT_EQ(cn->Code, "SR");
  EXPECT_EQ(cn->Amt, Money(-100));
  EXPECT_EQ(cn->Gst, Money(-6));
  const TRowRead* inv = Find(supplies, "INV1");
  ASSERT_NE(inv, nullptr);
  EXPECT_EQ(inv->Amt, Currency{});
  EXPECT_EQ(inv->Gst, Money(12));
  const TRowRead* jv = Find(supplies, "JV2");
  ASSERT_NE(jv, nullptr);
  EXPECT_EQ(jv->Amt, Money(300));  // credit - debit on supplies
  EXPECT_EQ(Find(supplies, "!?"), nullptr);
  EXPECT_EQ(Find(supplies, "P1"), nullptr);

  const std::vector<TRowRead> purchases = Produce(code::PurchaseListingPrint, D(2024, 3, 1), D(2024, 3, 31));
  ASSERT_EQ(purchases.size(), 1u);
  EXPECT_EQ(purchases[0].Ref, "P1");
  EXPECT_EQ(purchases[0].Amt, Money(200));

  // Without tax: the profit-and-loss GL line (not the bank's) and the uncoded invoice; the
  // delivery-order invoice counts 0.00 and is left out.
  const std::vector<TRowRead> without =
      Produce(code::TransactionsWithoutTaxCodesListingPrint, D(2024, 3, 1), D(2024, 3, 31));
  ASSERT_EQ(without.size(), 2u) << (without.empty() ? "" : without[0].Ref);
  EXPECT_EQ(without[0].Src, "GLTRAN");
  EXPECT_EQ(without[0].Ref, "JV1");
  EXPECT_EQ(without[0].Amt, Money(-80));
  EXPECT_EQ(without[1].Src, "SALES");
  EXPECT_EQ(without[1].Ref, "INV2");
  EXPECT_EQ(without[1].Amt, Money(300));

  struct Case {
    int Code;
    const char* File;
    std::vector<const char*> Shown;
  };
  const Case cases[] = {
      {code::SupplyListingPrint, "SUPLIST.PDF",
       {"For Tax Codes From Beginning To End And Dates From 01/03/2024 To 31/03/2024", "CN1", "-100.00", "-6.00",
        "JV2", "5000 - Sales"}},
      {code::PurchaseListingPrint, "PURLIST.PDF", {"P1", "200.00", "12.00"}},
      {code::TransactionsWithoutTaxCodesListingPrint, "TWOTLIST.PDF",
       {"Transactions Without Tax Codes Listing", "For Dates From 01/03/2024 To 31/03/2024", "JV1", "-80.00",
        "INV2", "300.00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = Print(c.Code, D(2024, 3, 1), D(2024, 3, 31), c.File);
    for (const char* s : c.Shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  }
}

TEST_F(GstAnalyses, WorkingSheetsAnalysisAndCapitalGoodsPrint) {
  Run("insert into taxanly (code, \"desc\", type, claimable, grp, sortorder, reptype) values "
      "('OT1', 'Other Inputs', 'P', True, 'G1', 1, 'OT')");
  Run("update taxcode set anlyrecno=:a where code='TX'", {{"a", Variant(Int("select record from taxanly where code='OT1'"))}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 7), .Lines = {{"TX", 200, 12}}});
  Post({.Number = "INV1", .Date = D(2024, 3, 4), .Lines = {{"SR", 1000, 60}}});
  PostGl(D(2024, 3, 8), "JV1", "TX", 100, 0, 6);

  const std::vector<TRowRead> work = Produce(code::OtherWorkingSheetsPrint, D(2024, 3, 1), D(2024, 3, 31));
  ASSERT_EQ(work.size(), 2u);
  const TRowRead* p1 = Find(work, "P1");
  ASSERT_NE(p1, nullptr);
  EXPECT_EQ(p1->Code, "OT1");
  EXPECT_EQ(p1->Amt, Money(200));
  EXPECT_EQ(p1->Gst, Money(12));
  const TRowRead* jv = Find(work, "JV1");
  ASSERT_NE(jv, nullptr);
  EXPECT_EQ(jv->Amt, Money(100 - 6));  // debit - credit - GST
  EXPECT_EQ(jv->Gst, Money(6));

  // A capital goods adjustment of an asset with an interval covering March.
  Run("insert into asset (code, sname) values ('A001', 'Factory Lathe')");
  Run("insert into cgacalc (assrecno, interval, intwords, intdate1, intdate2, intaxin, pe, intaxcl, cgabase, "
      "intaxadj, cgaamt) values (:r, 1, 'First', :a, :b, 600, 80, 480, 480, 12.5, 12.5)",
      {{"r", Variant(Int("select record from asset where code='A001'"))}, {"a", Variant::FromDate(D(2024, 1, 1))},
       {"b", Variant::FromDate(D(2024, 12, 31))}});

  struct Case {
    int Code;
    const char* File;
    std::vector<const char*> Shown;
  };
  const Case cases[] = {
      {code::OtherWorkingSheetsPrint, "WKSHEET.PDF",
       {"For Codes From Beginning To End And Taxable Period From 01/03/2024 To 31/03/2024", "OT1", "Other Inputs",
        "P1", "Cahaya Supplies", "JV1", "94.00"}},
      {code::SupplyExpenseTaxAnalysisReportPrint, "SUPPEXP.PDF",
       {"Supply/Expense Tax Analysis Report For The Taxable Period From 01/03/2024 To 31/03/2024", "Mar/24", "SR",
        "1,000.00"}},
      {code::CapitalGoodsAdjustmentCgaDataManage, "CGA.PDF",
       {"Capital Goods Adjustment (CGA) Report For Asset Codes Beginning To End", "A001", "Factory Lathe", "480.00",
        "12.50"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string text = Print(c.Code, D(2024, 3, 1), D(2024, 3, 31), c.File);
    for (const char* s : c.Shown) EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  }
  // A range with no analysis code of report type "OT" says so.
  Run("update taxanly set reptype='XX'");
  Produce(code::OtherWorkingSheetsPrint, D(2024, 3, 1), D(2024, 3, 31));
  EXPECT_EQ(Ui().LastMessage().Text, "No data available within criteria selected");
}

}  // namespace
}  // namespace tb::testing_gst
