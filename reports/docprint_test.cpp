/*
 * Checks the document prints and lists at two levels: the free functions that build titles and GST
 * summaries, and full runs of the report dialog against a company database. The database tests
 * share a fixture that seeds tax codes, a debtor and two creditors and copies in the report
 * templates. A run goes from tag to showing, range, production and output, then closes the dialog;
 * the rows are captured between production and output. What a run leaves behind is then compared:
 * the rows, the PDF or workbook, the printed marks and the text of shared queries. The settings
 * block and the shared queries outlive a dialog, so tests that change them within a run put them
 * back.
 */
#include "reports/docprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/amtwords.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/preview/previewdevice.h"
#include "platform/preview/testing/scriptedprint.h"
#include "platform/report/testing/reporttest.h"
#include "platform/report/testing/xlsxread.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/strutils.h"
#include "reports/ledgerrep.h"
#include "reports/repcon.h"
#include "reports/reports.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using TRows = std::vector<std::map<std::string, std::string>>;

TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }

// Each case is a pure call with no dialog or database. The fifteen codes of the table and the
// batch case after it make sixteen, the number of list codes the producer test expects, so a new
// list code needs a case here as well.
TEST(DocumentListNames, EveryListsReportNameAndDescription) {
  struct TCase {
    int Code;
    bool Summary, ByNumber;
    const char *Start, *End;
    const char* ReportName;
    const char* Str1;
  };
  // An open limit prints as Beginning or End. With both limits open the invoice and note lists
  // name the dates instead of the numbers, but one given limit is enough to keep the numbers: "!!"
  // to "INV009" gives "Beginning To INV009". The quotation, purchase order and payment titles name
  // both numbers and dates whatever the limits. The sales invoice list also changes its report
  // with the summary flag, from printsumms to detivlst.
  const TCase cases[] = {
      {code::SalesInvoiceListPrint, true, true, "INV001", "INV009", "printsumms",
       "Summary Invoice List For Invoice Numbers INV001 To INV009 (Ordered By Invoices)"},
      {code::SalesInvoiceListPrint, false, false, "!!", "zz", "detivlst",
       "Detailed Invoice List For Dates 01/03/2024 To 31/03/2024 (Ordered By Dates)"},
      {code::SalesInvoiceListPrint, true, true, "!!", "INV009", "printsumms",
       "Summary Invoice List For Invoice Numbers Beginning To INV009 (Ordered By Invoices)"},
      {code::CreditorsInvoiceListPrint, true, false, "PI1", "zz", "listapinv",
       "Summary Creditors' Invoice List For Invoice Numbers PI1 To End (Ordered By Dates)"},
      {code::DebtorsCreditNoteListPrint, false, true, "!!", "zz", "listarcn",
       "Detailed Debtors' C/Note List For Dates 01/03/2024 To 31/03/2024 (Ordered By C/Notes)"},
      {code::DebtorsDebitNoteListPrint, true, false, "DN1", "DN2", "listardn",
       "Summary Debtors' D/Note List For D/Note Numbers DN1 To DN2 (Ordered By Dates)"},
      {code::CreditorsCreditNoteListPrint, true, true, "C1", "C2", "listapcn",
       "Summary Creditors' C/Note List For C/Note Numbers C1 To C2 (Ordered By C/Notes)"},
      {code::CreditorsDebitNoteListPrint, false, false, "!!", "zz", "listapdn",
       "Detailed Creditors' D/Note List For Dates 01/03/2024 To 31/03/2024 (Ordered By Dates)"},
      {code::QuotationListPrint, false, true, "Q1", "zz", "listquote",
       "Quotation List - Nos. Q1 To End, Salesmen Beginning To End, Dates 01/03/2024 To 31/03/2024 (Ord. By "
       "Nos.)"},
      {code::PurchaseOrderListPrint, false, false, "!!", "zz", "listporder",
       "Purchase Order List For PO Numbers Beginning To End And Dates 01/03/2024 To 31/03/2024 (Ordered By "
       "Dates)"},
      {code::ConsignmentDeliveryListPrint, false, true, "CS1", "CS2", "listconsign",
       "Consignment Delivery List For COnsignment Numbers CS1 To CS2 (Ordered By Consignments)"},
      {code::StockReceiptListPrint, true, false, "!!", "zz", "liststkrct",
       "From Transaction Number Beginning To End And Dates From 01/03/2024 To 31/03/2024 (Ordered By Date)"},
      {code::StockAdjustmentListPrint, true, true, "!!", "zz", "liststkadj",
       "Stock Adjustment List For Dates From 01/03/2024 To 31/03/2024 (Ordered By Tran. Number)"},
      {code::SummaryPaymentListPrint, true, true, "P1", "P9", "listappay",
       "Summary Payment List From Transaction Number P1 To P9 And Dates From 01/03/2024 To 31/03/2024 (Ordered "
       "By Transaction Number)"},
      {code::GlTransactionListPrint, true, false, "!!", "zz", "listgltran",
       "GL Transaction List From Tran. Number Beginning To End And Dates From 01/03/2024 To 31/03/2024 (Ordered "
       "By Date)"},
      {code::ExpenseClaimsPaymentListPrint, true, true, "!!", "zz", "listexpay",
       "Expense Claim Payment List From Transaction Number Beginning To End And Dates From 01/03/2024 To "
       "31/03/2024 (Ordered By Transaction Number)"},
      {code::WarrantyClaimInvoiceListPrint, true, false, "W1", "zz", "listwcbill",
       "Warranty Claim Invoice List From Invoice Number W1 To End And Dates From 01/03/2024 To 31/03/2024 "
       "(Ordered By Date)"},
  };
  for (const TCase& c : cases) {
    // Several rows share a code, so a failure has to be read together with the expected title to
    // find its row.
    SCOPED_TRACE(c.Code);
    TDocumentListChoice choice;
    choice.Code = c.Code;
    choice.Summary = c.Summary;
    choice.ByNumber = c.ByNumber;
    choice.Start = c.Start;
    choice.End = c.End;
    // The dates are set for all the cases, also those titled by number, so a title that wrongly
    // took the dates would show them.
    choice.Date1 = Day(2024, 3, 1);
    choice.Date2 = Day(2024, 3, 31);
    const TDocumentListNames names = DocumentListNames(choice);
    EXPECT_EQ(names.ReportName, c.ReportName);
    EXPECT_EQ(names.Str1, c.Str1);
  }
  // The batch summary builds both names from the transaction type: "DI" gives "sumDIbatch" and "DI
  // Batch Summary List". The range, the dates and the two flags stay at their defaults and have no
  // part in them.
  TDocumentListChoice batch;
  batch.Code = code::BatchSummaryListPrint;
  batch.TranType = "DI";
  EXPECT_EQ(DocumentListNames(batch).ReportName, "sumDIbatch");
  EXPECT_EQ(DocumentListNames(batch).Str1, "DI Batch Summary List");
}

// The whole two-letter type decides the class. SS and PS share the standard row, while OS also
// ends in S and is still counted nowhere, so testing the last letter alone would be wrong.
TEST(DocumentGstSummary, LinesAreClassedByTheirTaxTypeAndOthersCountNowhere) {
  TGstSummary s;
  EXPECT_TRUE(AddGstLine(s, "SS", 6, 106, 6));
  EXPECT_TRUE(AddGstLine(s, "PS", 6, 53, 3));
  EXPECT_TRUE(AddGstLine(s, "SZ", 0, 50, 0));
  EXPECT_TRUE(AddGstLine(s, "PE", 0, 30, 0));
  EXPECT_FALSE(AddGstLine(s, "OS", 0, 20, 0));
  EXPECT_FALSE(AddGstLine(s, "S", 0, 20, 0)) << "part of a type is no type";
  EXPECT_FALSE(AddGstLine(s, "", 0, 20, 0));
  // The standard rate text comes from the rate of the lines added. The zero-rated and exempt texts
  // checked below are defaults of the structure, so they stand there even before a line is added.
  EXPECT_EQ(s.Srate, "* 6.00%");
  EXPECT_EQ(s.Scount, 2);
  // The line total includes its GST and the summary keeps the amount without it: (106 - 6) + (53 -
  // 3) = 150, with GST of 6 + 3 = 9.
  EXPECT_DOUBLE_EQ(s.Samt, 150);
  EXPECT_DOUBLE_EQ(s.Sgstamt, 9);
  EXPECT_EQ(s.Zrate, "^ 0.00%");
  EXPECT_EQ(s.Zcount, 1);
  EXPECT_EQ(s.Erate, "~ Exempt");
  EXPECT_EQ(s.Ecount, 1);
  EXPECT_DOUBLE_EQ(s.Eamt, 30);
}

// Gives each test a company with known settings and master records, plus helpers that enter
// documents and run a code through the dialog. Tests reach the database by plain SQL, so what they
// check does not depend on the entry screens.
class DocumentPrintTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // A data module is made here just when the global one is missing, and own3_ stays empty
    // otherwise, so tear-down never deletes a module that belongs to someone else. This comes
    // before the next line, which hands the global pointer on.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    RegisterDocumentPrinting();
    // The settings block is global and some tests switch batches on or set a transaction type, so
    // each test starts from stated values and not from what the last one left.
    SettingsBlock[slot::UserLogOn] = Variant(false);
    SettingsBlock[slot::BatchesOn] = Variant(false);
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::CurrentTranType] = Variant(std::string());
    // The templates are copied to the company's data directory. The extension is compared in lower
    // case so that .RTM files come along too, and overwriting lets the copy succeed where a file
    // of that name already exists.
    for (const auto& e : fs::directory_iterator(TB_PROGRAM_DIR))
      if (LowerCase(e.path().extension().string()) == ".rtm")
        fs::copy_file(e.path(), Company().DataDir() + "/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    // The company's rate equals that of tax code SR below; the invoice test expects "* 6.00%" on
    // the printed summary.
    Company().Exec("update prefer set gstrate=6, coname='TALLO TRADING SDN BHD'");
    // The four codes cover the outcomes of the GST classing: SS standard-rated, SZ zero-rated, SE
    // exempt, and OS, which enters no class.
    Company().Exec("insert into taxcode (code, type, rate) values ('SR', 'SS', 6)");
    Company().Exec("insert into taxcode (code, type, rate) values ('ZR', 'SZ', 0)");
    Company().Exec("insert into taxcode (code, type, rate) values ('ES', 'SE', 0)");
    Company().Exec("insert into taxcode (code, type, rate) values ('OS', 'OS', 0)");
    Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'Kedai Ah Chong')");
    // The two creditors differ in arpsbappno: C001 has a number and C002 an empty one. The
    // self-billed invoice test relies on this difference.
    Company().Exec("insert into apdata (arpcode, arpname, arpsbappno) values ('C001', 'Approved Supplier', "
                   "'SB-123')");
    Company().Exec("insert into apdata (arpcode, arpname, arpsbappno) values ('C002', 'Other Supplier', '')");
    // The record number is kept as text because it is pasted into the insert statements.
    debtor_ = Company().Scalar("select record from ardata where arpcode='D001'");
  }
  // Runs in the reverse of set-up: repcon_ was given the query module, so it goes before own3_,
  // and both go before the company they were built on.
  void TearDown() override {
    preview::UnregisterPreviewer();
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  std::string Rec(const std::string& sql) { return Company().Scalar(sql); }
  std::string Tax(const char* code) { return Rec(std::string("select record from taxcode where code='") + code + "'"); }

  // A document of a kind with its lines (tax code, total, GST); netamt is their sum.
  void Document(const std::string& header, const std::string& lines, const std::string& no, TDateTime date,
                const std::vector<std::tuple<const char*, double, double>>& items, const std::string& extra = "",
                const std::string& extraValues = "", const std::string& party = "") {
    // The item totals include GST, so netamt is the sum of the totals and grossamt is that less
    // the tax. Items of 106 (GST 6), 50, 30 and 20 give netamt 206, taxamt 6 and grossamt 200.
    double net = 0, tax = 0;
    for (const auto& [code, total, gst] : items) net += total, tax += gst;
    Company().Exec("insert into " + header + " (invno, date, arprecno, netamt, grossamt, taxamt" + extra +
                   ") values ('" + no + "', '" + FormatDateTime("yyyy-mm-dd", date, TFormatSettings{}) + "', " +
                   (party.empty() ? debtor_ : party) + ", " + std::to_string(net) + ", " +
                   std::to_string(net - tax) + ", " + std::to_string(tax) + extraValues + ")");
    // The lines link to the header by its record number, which is looked up by document number. A
    // number must therefore be entered once per table, or the lines could join the wrong header.
    const std::string rec = Rec("select record from " + header + " where invno='" + no + "'");
    int n = 0;
    for (const auto& [code, total, gst] : items) {
      Company().Exec("insert into " + lines + " (salerecno, maindesc, qty, unitp, grossamt, total, taxamt" +
                     std::string(code ? ", taxrecno" : "") + ") values (" + rec + ", 'Line " +
                     std::to_string(++n) + "', 1, " + std::to_string(total - gst) + ", " +
                     std::to_string(total - gst) + ", " + std::to_string(total) + ", " + std::to_string(gst) +
                     (code ? ", " + Tax(code) : std::string()) + ")");
    }
  }
  // Enters one SR line with no GST, for tests that care about the selection and not the tax. Extra
  // columns and values are appended after the last fixed one, so both strings must start with a
  // comma, as in ", batchrecno" and ", " + b1.
  void Invoice(const std::string& no, TDateTime date, double amount, const std::string& extra = "",
               const std::string& values = "") {
    Document("sales", "salesdet", no, date, {{"SR", amount, 0}}, extra, values);
  }

  // Runs a code through the dialog; `capture` gets the rows the production left in the data query
  // (fields named), and the run goes on to the output chosen by `set` unless `stop`.
  TRows Run(int code, const std::string& start, const std::string& end, const std::vector<std::string>& fields,
            const std::function<void(TfrmReports&)>& set = {}, bool stop = true) {
    TRows rows;
    TfrmReports d;
    d.SetTag(code);
    // The tag has to be set before the showing, because the set-up depends on the code. The range
    // is typed in afterwards, since the showing may propose one of its own and would overwrite it.
    d.FormShow();
    d.edtStarting.SetText(start);
    d.edtEnding.SetText(end);
    // The caller's changes come last, so they can override the range just typed as well as choose
    // dates, ticks and output.
    if (set) set(d);
    // The hook calls the producer itself and reads the rows while the data query is still open,
    // before any output is made.
    d.OnProduce = [&](TfrmReports& f) {
      const bool ok = code == code::SalesInvoiceListPrint || !IsDocumentPrintCode(code)
                          ? ProduceDocumentList(f)
                          : ProduceDocumentPrint(f);
      // A failed production ends the run with no rows, so an empty result can mean either a
      // refusal or a stop; a test that must tell them apart looks at the message.
      if (!ok) return false;
      for (f.DataQuery->First(); !f.DataQuery->Eof(); f.DataQuery->Next()) {
        std::map<std::string, std::string> row;
        // Values are trimmed so that comparisons do not depend on the padding of character fields.
        for (const std::string& name : fields) row[name] = Trim(f.DataQuery->FieldByName(name)->AsString());
        rows.push_back(row);
      }
      return !stop;
    };
    d.cmdOKClick();
    // The caption is read before the dialog closes and kept for the test, as the dialog itself
    // ends with this method.
    caption_ = d.Caption();
    d.FormClose();
    return rows;
  }
  // The column must be among the fields asked of Run; at() throws for any other name.
  static std::vector<std::string> Column(const TRows& rows, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.at(name));
    return out;
  }
  // Returns a setter to hand to Run. The name is captured by value because the setter is called
  // after this method has returned. No format is set here; the tests give just a file name ending
  // in .PDF or .XLSX.
  std::function<void(TfrmReports&)> ToFile(const std::string& name) {
    return [this, name](TfrmReports& d) {
      d.rdbFile.SetChecked(true);
      d.edtFilename.SetText(Company().DataDir() + "/" + name);
    };
  }

  std::string debtor_;
  std::string caption_;
  // Declared before repcon_, so that repcon_ is destroyed first even when TearDown has not run.
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

// Needs no company, so it registers the producers itself; registering again in the fixture must
// therefore do no harm. The two sizes catch a code that is added to or dropped from the lists
// without notice.
TEST(DocumentPrinting, EveryCodeHasItsProducer) {
  RegisterDocumentPrinting();
  for (int code : DocumentPrintCodes()) EXPECT_TRUE(ReportProducerRegistered(code)) << code;
  for (int code : DocumentListCodes()) EXPECT_TRUE(ReportProducerRegistered(code)) << code;
  EXPECT_EQ(DocumentPrintCodes().size(), 11u);
  EXPECT_EQ(DocumentListCodes().size(), 16u);
}

TEST_F(DocumentPrintTest, AnInvoicePrintsItsAmountInWordsAndGstSummary) {
  // The words cover the full 206.00, including the 20.00 of the OS line, although that line
  // appears in no row of the GST summary.
  Document("sales", "salesdet", "INV001", Day(2024, 3, 5),
           {{"SR", 106.00, 6.00}, {"ZR", 50.00, 0}, {"ES", 30.00, 0}, {"OS", 20.00, 0}});
  // Lies outside the printed range. Had the range been ignored, its line would make five rows
  // instead of the four expected below.
  Invoice("INV002", Day(2024, 3, 6), 10.60);
  const TRows rows = Run(code::DebtorsInvoicesPrint, "INV001", "INV001", {"invno", "amtinwords", "taxtype"},
                         ToFile("INVOICE.PDF"), false);
  const std::string words = "Ringgit Malaysia " + AmountInWords("eng", 206.00);
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& r : rows) EXPECT_EQ(r.at("amtinwords"), words) << "every line of the document";
  const std::string pdf = Company().DataDir() + "/INVOICE.PDF";
  ASSERT_TRUE(fs::exists(pdf));
  std::string text;
  for (const std::string& line : report::testing::PdfLines(pdf)) text += line + "\n";
  report::testing::KeepFirstPage(pdf, "docprint_invoice");
  // The words may wrap inside their box; compare without the line breaks.
  std::string flat = text;
  for (char& ch : flat)
    if (ch == '\n') ch = ' ';
  // Runs of blanks shrink to one, because a line that ends in a blank before its break would
  // otherwise leave two in the middle of the words.
  std::string squeezed;
  for (char ch : flat)
    if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
  EXPECT_NE(squeezed.find(words), std::string::npos) << text;
  const auto lineWith = [&](const std::string& mark) {
    for (const std::string& line : report::testing::PdfLines(pdf))
      if (line.find(mark) != std::string::npos) return line;
    return std::string();
  };
  const auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    // The added blank closes the last word, which would otherwise never be stored.
    for (char ch : line + " ") {
      if (ch == ' ') {
        if (!w.empty()) out.push_back(w);
        w.clear();
      } else {
        w += ch;
      }
    }
    return out;
  };
  // Takes the three words that follow the rate text: count, amount and GST. "* 6.00% 1 100.00
  // 6.00" gives 1, 100.00 and 6.00. The minimum keeps a shorter line from being read past its end,
  // so it fails the comparison instead.
  const auto after = [&](const std::string& line, const std::string& mark) {
    const std::vector<std::string> f = fields(line.substr(line.find(mark) + mark.size()));
    return std::vector<std::string>(f.begin(), f.begin() + std::min<size_t>(3, f.size()));
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(after(lineWith("* 6.00%"), "* 6.00%"), (V{"1", "100.00", "6.00"})) << text;
  EXPECT_EQ(after(lineWith("^ 0.00%"), "^ 0.00%"), (V{"1", "50.00", "0.00"})) << text;
  EXPECT_EQ(after(lineWith("~ Exempt"), "~ Exempt"), (V{"1", "30.00", "0.00"})) << text;
  EXPECT_EQ(Rec("select count(*) from gstsum"), "0") << "the summary is the run's own";
  EXPECT_EQ(Rec("select count(*) from sales where printed"), "0") << "a file marks nothing";
}

TEST_F(DocumentPrintTest, ListsByNumberIgnoreDatesOrderByDateThenNumberAndFilterTheirBatch) {
  Company().Exec("insert into batch (batchid, module) values ('B1', 'DI')");
  Company().Exec("insert into batch (batchid, module) values ('B2', 'DI')");
  const std::string b1 = Rec("select record from batch where batchid='B1'");
  const std::string b2 = Rec("select record from batch where batchid='B2'");
  // The dates run against the numbers, so the two orders give different results. INV002 and INV003
  // share 1 March, which leaves the number to decide between them, and INV004 in April falls
  // outside the March range. INV003 is the one invoice in batch B2.
  Invoice("INV001", Day(2024, 3, 5), 10, ", batchrecno", ", " + b1);
  Invoice("INV002", Day(2024, 3, 1), 20, ", batchrecno", ", " + b1);
  Invoice("INV003", Day(2024, 3, 1), 30, ", batchrecno", ", " + b2);
  Document("sales", "salesdet", "INV004", Day(2024, 4, 2), {{"SR", 1, 0}, {"ZR", 2, 0}, {"ES", 3, 0}},
           ", batchrecno", ", " + b1);
  Company().Exec("insert into quote (invno, date, batchrecno) values ('Q001', '2024-03-02', " + b2 + ")");
  Company().Exec("insert into sp (code, name) values ('S1', 'Ali')");
  Company().Exec("insert into quote (invno, date, batchrecno, sprecno) values ('Q002', '2024-03-03', " + b2 +
                 ", " + Rec("select record from sp where code='S1'") + ")");
  // Returns a setter, so it can be passed to Run as it is or called inside a larger one, as the
  // run by date does.
  const auto dates = [](TDateTime a, TDateTime b) {
    return [a, b](TfrmReports& d) {
      d.datStarting.SetDate(a);
      d.datEnding.SetDate(b);
    };
  };
  using V = std::vector<std::string>;
  // A number range alone decides, whatever the dates say.
  EXPECT_EQ(Column(Run(code::SalesInvoiceListPrint, "INV001", "INV002", {"invno"}, dates(Day(2030, 1, 1), Day(2030, 1, 2))),
                   "invno"),
            (V{"INV001", "INV002"}));
  // By date, then number.
  EXPECT_EQ(Column(Run(code::SalesInvoiceListPrint, "", "", {"invno"},
                       [&](TfrmReports& d) {
                         dates(Day(2024, 3, 1), Day(2024, 3, 31))(d);
                         d.chkBydate.SetChecked(true);
                       }),
                   "invno"),
            (V{"INV002", "INV003", "INV001"}));
  // Batches in use: the current batch only; the quotation list never by batch.
  SettingsBlock[slot::BatchesOn] = Variant(true);
  // The record number comes back as text and is stored as an integer. Of the four invoices, all
  // within the year, B2 holds just INV003.
  SettingsBlock[slot::CurrentBatchRecord] = Variant(std::stoi(b2));
  EXPECT_EQ(Column(Run(code::SalesInvoiceListPrint, "", "", {"invno"}, dates(Day(2024, 1, 1), Day(2024, 12, 31))),
                   "invno"),
            (V{"INV003"}));
  // The current batch is now B1 while both quotations belong to B2. If the batch filter were
  // applied to them, the list would be empty.
  SettingsBlock[slot::CurrentBatchRecord] = Variant(std::stoi(b1));
  EXPECT_EQ(Column(Run(code::QuotationListPrint, "", "", {"invno"}, dates(Day(2024, 1, 1), Day(2024, 12, 31))),
                   "invno"),
            (V{"Q001", "Q002"}));
  EXPECT_EQ(Column(Run(code::QuotationListPrint, "", "", {"invno"},
                       [&](TfrmReports& d) {
                         dates(Day(2024, 1, 1), Day(2024, 12, 31))(d);
                         // With the salesman range narrowed to S1, Q001 drops out because it has
                         // no salesman; the open range of the run before still listed it.
                         d.edtSpcode1.SetText("S1");
                         d.edtSpcode2.SetText("S1");
                       }),
                   "invno"),
            (V{"Q002"}));
  // Detailed: each document's lines in entry order.
  const TRows lines = Run(code::SalesInvoiceListPrint, "INV004", "INV004", {"invno", "maindesc"},
                          [](TfrmReports& d) { d.chkSummary.SetChecked(false); });
  // Batches are still on here with B1 current, and INV004 belongs to B1, so its lines pass the
  // filter.
  EXPECT_EQ(Column(lines, "maindesc"), (V{"Line 1", "Line 2", "Line 3"}));
}

TEST_F(DocumentPrintTest, ConsignmentSalesInvoicesAndStatementsReadAndMarkTheirOwnRows) {
  // Has to exist before the first run to the printer, since the last check counts the jobs it has
  // collected.
  preview::testing::TScriptedPrintSink sink;
  // Both invoices lie in the printed range and differ in fromcsn alone, so that flag is what keeps
  // INV002 out.
  Invoice("INV001", Day(2024, 3, 5), 10, ", fromcsn", ", True");
  Invoice("INV002", Day(2024, 3, 5), 20, ", fromcsn", ", False");
  const std::string inv1 = Rec("select record from sales where invno='INV001'");
  Company().Exec("insert into csnsale (tranno, invno, invrecno) values ('CS1', 'INV001', " + inv1 + ")");
  // This transaction type is what turns the ordinary invoice print into the consignment one, as
  // the caption and the rows show. It is cleared afterwards so the statements run without it.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("CSNS"));
  const TRows invoices = Run(code::DebtorsInvoicesPrint, "INV001", "INV002", {"invno"},
                             [](TfrmReports& d) { d.rdbPrinter.SetChecked(true); }, false);
  EXPECT_EQ(caption_, "Print Tax Invoices (Called From Consignment Sales)");
  EXPECT_EQ(Column(invoices, "invno"), (std::vector<std::string>{"INV001"}));
  EXPECT_EQ(Rec("select count(*) from csnsale where printed"), "1");
  SettingsBlock[slot::CurrentTranType] = Variant(std::string());

  const std::string creditor = Rec("select record from apdata where arpcode='C001'");
  // Both statement tables get the same numbers, so a statement reading the other table would still
  // find T1; the marks counted at the end tell the two apart.
  for (const char* t : {"csncsal", "csncret"}) {
    Company().Exec(std::string("insert into ") + t + " (tranno, date, arprecno) values ('T1', '2024-03-05', " +
                   creditor + ")");
    Company().Exec(std::string("insert into ") + t + " (tranno, date, arprecno) values ('T2', '2024-03-06', " +
                   creditor + ")");
    const std::string rec = Rec(std::string("select record from ") + t + " where tranno='T1'");
    Company().Exec(std::string("insert into ") + t + "2 (salerecno, maindesc, qty) values (" + rec +
                   ", 'Consigned goods', 4)");
  }
  for (int code : {code::StatementOfSalesPrint, code::StatementOfReturnsPrint}) {
    SCOPED_TRACE(code);
    const TRows rows = Run(code, "T1", "T1", {"tranno", "maindesc"},
                           [](TfrmReports& d) { d.rdbPrinter.SetChecked(true); }, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("maindesc"), "Consigned goods");
  }
  EXPECT_EQ(Rec("select count(*) from csncsal where printed and tranno='T1'"), "1");
  EXPECT_EQ(Rec("select count(*) from csncret where printed and tranno='T1'"), "1");
  // With the count for T1 above, a total of one shows that T2, outside the range, was left
  // unmarked.
  EXPECT_EQ(Rec("select count(*) from csncsal where printed"), "1");
  // One job for the invoice and one for each of the two statements.
  EXPECT_EQ(sink.Jobs().size(), 3u);
}

TEST_F(DocumentPrintTest, CancelledRangesSelfBilledCreditorsAndNoteApplications) {
  Invoice("INV009", Day(2024, 3, 5), 10, ", cancelled", ", True");
  // The run is allowed to go on to output. Stopping it after production would leave no file in any
  // case, and the check for the missing file would prove nothing.
  Run(code::DebtorsInvoicesPrint, "INV009", "INV009", {"invno"}, ToFile("CANCEL.PDF"), false);
  EXPECT_EQ(Ui().LastMessage().Text, SNoDataInCriteria);
  EXPECT_FALSE(fs::exists(Company().DataDir() + "/CANCEL.PDF"));

  const std::string c1 = Rec("select record from apdata where arpcode='C001'");
  const std::string c2 = Rec("select record from apdata where arpcode='C002'");
  // Both invoices lie in the range printed below, but PI002 belongs to the creditor whose
  // arpsbappno is empty and must not come out.
  Document("apinv", "apinv2", "PI001", Day(2024, 3, 5), {{"SR", 106, 6}}, "", "", c1);
  Document("apinv", "apinv2", "PI002", Day(2024, 3, 5), {{"SR", 53, 3}}, "", "", c2);
  const TRows sbi = Run(code::SelfBilledInvoicesPrint, "PI001", "PI002", {"invno", "arpsbappno", "amtinwords"});
  ASSERT_EQ(sbi.size(), 1u);
  EXPECT_EQ(sbi[0].at("invno"), "PI001");
  EXPECT_EQ(sbi[0].at("amtinwords"), "Ringgit Malaysia " + AmountInWords("eng", 106));

  // Each detailed note list follows the applications of its own kind.
  Document("ardn", "ardn2", "DN001", Day(2024, 3, 5), {{"SR", 10.6, 0.6}});
  const std::string dn = Rec("select record from ardn where invno='DN001'");
  // Both application tables get a row for the same record number, so a list that follows the wrong
  // table shows WRONG instead of finding nothing.
  Company().Exec("insert into ardninv (salerecno, invref, amt) values (" + dn + ", 'INV777', 10.60)");
  Company().Exec("insert into arcninv (salerecno, invref, amt) values (" + dn + ", 'WRONG', 1.00)");
  std::vector<std::string> applied;
  {
    // Run reads just the main data query, and this test needs a second query while the production
    // is live, so it drives a dialog of its own.
    TfrmReports d;
    d.SetTag(code::DebtorsDebitNoteListPrint);
    d.FormShow();
    d.chkSummary.SetChecked(false);
    d.edtStarting.SetText("DN001");
    d.OnProduce = [&](TfrmReports& f) {
      if (!ProduceDocumentList(f)) return false;
      // Switched on before First(), so that the move to the first row happens with it in force,
      // and off again before the hook returns, because the block is shared with later runs.
      SettingsBlock[slot::DetailSyncOn] = Variant(true);
      f.DataQuery->First();
      // The debit note list uses this same shared query, its text changed to read ardninv, so the
      // applications are found under the credit note's name.
      TTabraQuery& apps = dtaQry->Query("qryArcninv");
      for (apps.First(); !apps.Eof(); apps.Next()) applied.push_back(Trim(apps.FieldByName("invref")->AsString()));
      SettingsBlock[slot::DetailSyncOn] = Variant(false);
      return false;
    };
    d.cmdOKClick();
    d.FormClose();
  }
  EXPECT_EQ(applied, (std::vector<std::string>{"INV777"}));
  EXPECT_EQ(dtaQry->Query("qryArcninv").SQLText().find("ardninv"), std::string::npos) << "put back at close";
}

TEST_F(DocumentPrintTest, WarrantyClaimInvoicesPrintFromTheirOwnTablesAndTheirListGoesToExcel) {
  preview::testing::TScriptedPrintSink sink;
  Invoice("W001", Day(2024, 3, 5), 99);  // a debtors' invoice of the same number is not one of them
  Company().Exec("insert into wcbill (invno, date, arprecno, grossamt, netamt) values ('W001', '2024-03-05', " +
                 debtor_ + ", 150, 150)");
  Company().Exec("insert into wcbill (invno, date, arprecno, grossamt, netamt) values ('W002', '2024-03-06', " +
                 debtor_ + ", 80, 80)");
  const std::string w1 = Rec("select record from wcbill where invno='W001'");
  Company().Exec("insert into wcbill2 (salerecno, maindesc, qty, unitp, grossamt, total) values (" + w1 +
                 ", 'Compressor repair', 1, 150, 150, 150)");
  const TRows rows = Run(code::WarrantyClaimInvoicesPrint, "W001", "W001", {"invno", "maindesc", "netamt"},
                         [](TfrmReports& d) { d.rdbPrinter.SetChecked(true); }, false);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("maindesc"), "Compressor repair");
  // The run sets both marks on W001. A count of one also shows that W002, outside the range, was
  // not touched.
  EXPECT_EQ(Rec("select count(*) from wcbill where printed and invprinted"), "1");
  EXPECT_EQ(Rec("select count(*) from sales where printed"), "0");
  ASSERT_EQ(sink.Jobs().size(), 1u);

  // The list of them, to Excel and read back.
  Run(code::WarrantyClaimInvoiceListPrint, "", "", {"invno"},
      [&](TfrmReports& d) {
        d.datStarting.SetDate(Day(2024, 3, 1));
        d.datEnding.SetDate(Day(2024, 3, 31));
        // ToFile returns a setter, which is called at once on this dialog after its dates are set.
        ToFile("WCLIST.XLSX")(d);
      },
      false);
  const std::string xls = Company().DataDir() + "/WCLIST.XLSX";
  ASSERT_TRUE(fs::exists(xls));
  std::vector<std::string> texts, numbers;
  // Numeric cells are kept apart from the others, so an amount exported as text would fail the
  // checks on numbers. The values are compared as strings in the reader's form, such as "150.0".
  for (const auto& cell : report::testing::ReadXlsxCells(xls, true))
    (cell.Type == 'n' ? numbers : texts).push_back(cell.Value);
  const auto has = [](const std::vector<std::string>& v, const std::string& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
  };
  EXPECT_TRUE(has(texts, "W001"));
  EXPECT_TRUE(has(texts, "W002"));
  EXPECT_TRUE(has(texts, "Net"));
  EXPECT_TRUE(has(numbers, "150.0") && has(numbers, "80.0"));
  // The sum of the two invoices, 150 + 80.
  EXPECT_TRUE(has(numbers, "230.0")) << "the total of the list";
  EXPECT_EQ(Rec("select count(*) from wcbill where printed"), "1") << "lists mark nothing";
}

// A sweep over all codes: one document X001 is entered in each table, and each production must
// succeed, give no message and find at least one row. It guards the query texts, while the tests
// above check what the rows hold.
TEST_F(DocumentPrintTest, EveryCodeReadsItsOwnRowsAndProposesTheBrowsedDocument) {
  const std::string creditor = Rec("select record from apdata where arpcode='C001'");
  for (const auto& [header, lines, party] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"sales", "salesdet", debtor_}, {"arcn", "arcn2", debtor_},   {"ardn", "ardn2", debtor_},
           {"apcn", "apcn2", creditor},    {"apdn", "apdn2", creditor},   {"quote", "quote2", debtor_},
           {"porder", "porder2", creditor}, {"consign", "consign2", debtor_}, {"apinv", "apinv2", creditor},
           {"wcbill", "wcbill2", debtor_}, {"csncsal", "csncsal2", creditor}, {"csncret", "csncret2", creditor}}) {
    // The two csnc tables number their documents in tranno and the others in invno. Finding the
    // prefix at position 0 tells them apart; "consign" does not match.
    const bool csn = header.rfind("csnc", 0) == 0;
    Company().Exec("insert into " + header + " (" + (csn ? "tranno" : "invno") + ", date, arprecno) values ('X001', "
                   "'2024-03-05', " + party + ")");
    const std::string rec = Rec("select record from " + header + " where " + (csn ? "tranno" : "invno") + "='X001'");
    Company().Exec("insert into " + lines + " (salerecno, maindesc, qty) values (" + rec + ", 'Item', 1)");
    Company().Exec("insert into " + lines + " (salerecno, maindesc, qty) values (" + rec + ", 'Item 2', 2)");
  }
  for (const char* t : {"stokrct", "stokadj", "payment"})
    Company().Exec(std::string("insert into ") + t + " (tranno, date) values ('X001', '2024-03-05')");
  for (const char* t : {"gltran", "expay"})
    Company().Exec(std::string("insert into ") + t + " (tranno, trandate) values ('X001', '2024-03-05')");
  // The batch summary is run for the current transaction type, so the batch's module and the
  // setting below must agree.
  Company().Exec("insert into batch (batchid, module) values ('B9', 'DI')");
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("DI"));
  // One dialog serves every code's production (its ranges stand at "!!" to "zz").
  TfrmReports d;
  // The dialog is shown once, under a list code. The loop later changes the tag without another
  // showing, so no document code proposes a range that would narrow its run.
  d.SetTag(code::SalesInvoiceListPrint);
  d.FormShow();
  d.datStarting.SetDate(Day(2024, 1, 1));
  d.datEnding.SetDate(Day(2024, 12, 31));
  std::vector<std::pair<int, bool>> runs;
  for (int code : DocumentPrintCodes()) runs.emplace_back(code, true);
  for (int code : DocumentListCodes()) runs.emplace_back(code, true);
  // These seven lists are run a second time with the summary tick off, since their detailed form
  // is produced differently.
  for (int code : {code::SalesInvoiceListPrint, code::CreditorsInvoiceListPrint, code::DebtorsCreditNoteListPrint,
                   code::DebtorsDebitNoteListPrint, code::CreditorsCreditNoteListPrint,
                   code::CreditorsDebitNoteListPrint, code::QuotationListPrint})
    runs.emplace_back(code, false);
  for (const auto& [code, summary] : runs) {
    SCOPED_TRACE(std::to_string(code) + (summary ? " summary" : " detailed"));
    // Cleared for each code, so that the check for messages concerns this production alone.
    Ui().ClearMessages();
    d.SetTag(code);
    d.chkSummary.SetChecked(summary);
    // A hook left by the code before would otherwise be run again below for a code that sets none.
    d.AfterOutput = nullptr;
    const bool produced = IsDocumentPrintCode(code) ? ProduceDocumentPrint(d) : ProduceDocumentList(d);
    EXPECT_TRUE(produced);
    EXPECT_TRUE(Ui().Messages().empty()) << Ui().LastMessage().Text;
    if (!produced) continue;
    EXPECT_FALSE(d.DataQuery->Eof());
    // Nothing is really printed here, so the step that follows an output is called by hand to
    // exercise its statements too. Codes that set no such step skip it.
    if (d.AfterOutput) d.AfterOutput();
    d.DataQuery->Close();
  }
  d.FormClose();
  // A document code proposes the document its browse stands on.
  TTabraQuery& browse = *FindSharedQuery("qryArcn");
  // The browse query is shared, so its text is kept and put back at the end; it is closed before
  // each change of text.
  const std::string text = browse.SQLText();
  browse.Close();
  browse.SetSQLText("select * from arcn where invno='X001'");
  browse.Open();
  {
    TfrmReports note;
    note.SetTag(code::DebtorsCreditNotesPrint);
    // The proposal is made at the showing, with no production. The browse stands on its single
    // row, so both ends of the range become X001.
    note.FormShow();
    EXPECT_EQ(note.edtStarting.Text(), "X001");
    EXPECT_EQ(note.edtEnding.Text(), "X001");
    note.FormClose();
  }
  browse.Close();
  browse.SetSQLText(text);
}

}  // namespace
}  // namespace tb
