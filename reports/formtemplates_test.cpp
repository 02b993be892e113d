// Golden tests of the hand-written form templates: each form printed on a small fixture (a real
// company with a few rows of its documents or ledgers) through the query its dialog runs; its
// texts, its page count, and page 1 as PNG in report-png/ for a person to look at.
#include "reports/testing/formgolden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/helpers/amtwords.h"
#include "engine/components/tabraquery.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"

namespace tb {

// Runs cmd through the shell and returns what it wrote to standard output. Error output is not
// captured and the exit status is dropped, so a command that cannot start or fails early comes
// back as an empty or short string, which callers then see as missing texts.
std::string CaptureOutput(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  // The byte count from fread decides how much is appended, so a short last block adds just its
  // own bytes and the buffer needs no terminator. Zero ends the loop, at end of output or on a
  // read error.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

namespace {

using report::testing::MemTable;

// Needs no company database: two in-memory tables stand behind the pipeline names the template
// reads, and the report form gets null for all three constructor arguments. Two accounts in the
// trend table must give two pages, each with its own chart and total.
TEST(FormTemplates, TrendReportOneChartPerAccountWithItsTotal) {
  // Every row below lists its values in exactly this field order, with the period columns last, so
  // a field added here needs a value at the same place in both rows.
  std::vector<std::pair<std::string, TFieldType>> fields = {
      {"glcode", ftString}, {"glname", ftString}, {"fincategory", ftString}, {"ttype", ftString},
      {"fiscal1", ftInteger}, {"fiscal2", ftInteger}, {"cbalance", ftFloat}};
  // Adds c1, c2 and c3, one amount column per fiscal period. The count has to agree with fiscal1 =
  // 1 and fiscal2 = 3 in the rows and with the three period labels sstr1 to sstr3 in the control
  // row.
  for (int m = 1; m <= 3; ++m) fields.emplace_back("c" + std::to_string(m), ftFloat);
  auto S = [](const char* s) { return Variant(std::string(s)); };
  // The periods add up to cbalance: -400 - 500 - 334 = -1234 for SALES and 3 x 100 = 300 for RENT.
  // Income is held as a negative balance, yet the expected total is 1,234.00 without a sign, so
  // this row also covers the sign change; the expense row stays positive.
  MemTable trend(fields, {{S("4000"), S("SALES"), S("IN"), S(""), Variant(1), Variant(3),
                           Variant(-1234.0), Variant(-400.0), Variant(-500.0), Variant(-334.0)},
                          {S("5000"), S("RENT"), S("EX"), S(""), Variant(1), Variant(3),
                           Variant(300.0), Variant(100.0), Variant(100.0), Variant(100.0)}});
  MemTable ctrl({{"reportname", ftString}, {"coname", ftString}, {"repdate", ftDate},
                 {"sstr1", ftString}, {"sstr2", ftString}, {"sstr3", ftString}},
                {{S("reptrend"), S("TALLO TRADING SDN BHD"), Variant::FromDate(EncodeDate(2024, 3, 31)),
                  S("Jan-24"), S("Feb-24"), S("Mar-24")}});
  // The pipelines are given the addresses of the tables' sources. Declaring repcon after trend and
  // ctrl means it is destroyed before them, so no pipeline outlives the source it points to.
  TfrmRepcon repcon(nullptr, nullptr, nullptr);
  repcon.Pipelines().Add("pDbtrend", &trend.Source);
  repcon.Pipelines().Add("pDbrepctrl", &ctrl.Source);

  const std::string dir = std::string(TB_REPORT_PNG_DIR);
  std::filesystem::create_directories(dir);
  report::Report rep;
  rep.SetPipelines(&repcon.Pipelines());
  rep.SetTemplateFile(std::string(TB_FORM_TEMPLATE_DIR) + "/reptrend.rtm");
  // The trend handling is attached to the band named grpHeader once the template has been set and
  // before Print, so the name must stay the same as in reptrend.rtm.
  repcon.AttachTrend(rep, "grpHeader");
  rep.SetDevice(report::DeviceKind::PDFFile);
  // This PDF stays beside the picture in the PNG directory, unlike the ones
  // FormTemplateGolden::Print makes, which go to the company's data directory.
  const std::string pdf = dir + "/reptrend.pdf";
  rep.SetOutputFile(pdf);
  ASSERT_TRUE(rep.Print());
  EXPECT_EQ(rep.Pages().PageCount(), 2);
  // Landscape with 6.35 mm margins and 12.7 mm at the top: the heading starts below the top
  // margin and nothing reaches into the right margin.
  const double mm = 72 / 25.4;
  const report::Page& page = rep.Pages().Pages.at(0);
  // Both extremes start at the opposite edge, so the first item found replaces them: right grows
  // from 0 and top shrinks from the page height. Only text and line runs are measured; other kinds
  // of page items do not count towards the margins.
  double right = 0, top = page.Height;
  for (const auto& item : page.Items)
    if (const auto* t = std::get_if<report::TextRun>(&item)) {
      top = std::min(top, t->Y);
      right = std::max(right, t->X + t->W);
    } else if (const auto* l = std::get_if<report::LineRun>(&item)) {
      top = std::min({top, l->Y1, l->Y2});
      right = std::max({right, l->X1, l->X2});
    }
  // In points, 12.7 mm is 36 and 6.35 mm is 18. The half point of tolerance absorbs rounding. The
  // top is checked from both sides, because the heading must start at the margin, while the right
  // edge is only an upper limit.
  EXPECT_NEAR(top, 12.7 * mm, 0.5);
  EXPECT_LE(right, page.Width - 6.35 * mm + 0.5);
  // The -layout option keeps texts of one printed line on one line of output, which lets a label
  // and its amount be searched for as a single string. The final dash sends the result to standard
  // output, where CaptureOutput reads it.
  const std::string text = CaptureOutput("pdftotext -layout '" + pdf + "' -");
  for (const char* want : {"TALLO TRADING SDN BHD", "Trend Analysis Report", "Date:", "Page:",
                           "4000", "SALES", "Total For Period: 1,234.00", "RENT",
                           "Total For Period: 300.00", "Fiscal Periods", "Amounts", "Jan-24"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // Only page 1 is drawn, at 60 dpi. With -singlefile pdftoppm adds no page number, so the picture
  // is called reptrend.png. The picture itself is not compared with anything; the test fails only
  // if the command does.
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir +
                         "/reptrend'").c_str()),
            0);
}

}  // namespace

// --- The kit -------------------------------------------------------------------------------

void FormTemplateGolden::SetUp() {
  // The base fixture comes first because everything after it works on the company it opens. Seed
  // then has to run before the shared queries are opened, or they would hold the tables as they
  // were without the fixture rows.
  TCompanyTest::SetUp();
  // An existing dtaQry3 is used as it is and own3_ stays empty. Only when there is none does the
  // fixture create the module, and then own3_ owns it until TearDown.
  own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
  repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
  Seed();
  for (const char* name : {"qryPrefer", "qryGstsum", "qryStmtage"}) {
    TTabraQuery* q = FindSharedQuery(name);
    ASSERT_NE(q, nullptr) << name;
    // Closed first, since an earlier test may have left the query open on other data, and since
    // the SQL text is replaced while the query is closed. Opening it again reads the rows Seed has
    // just written.
    q->Close();
    // The GST summary holds the run's rows only; here they are the table's.
    if (std::string(name) == "qryGstsum") q->SetSQLText("select * from gstsum order by invno");
    q->Open();
  }
}

// Undoes SetUp in reverse: the queries are closed while their module still exists, the report form
// goes before the data module it was given, and the company goes last. qryRepctrl is in the list
// because Print opens it. A query that is not found is skipped here, so the cleanup also works
// after a SetUp that stopped at an assertion.
void FormTemplateGolden::TearDown() {
  for (const char* name : {"qryPrefer", "qryGstsum", "qryStmtage", "qryRepctrl"})
    if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
  repcon_.reset();
  own3_.reset();
  TCompanyTest::TearDown();
}

// Writes the whole fixture straight into the tables, masters first, because documents and ledgers
// refer to them by record number. Nothing is posted or calculated by the program, so amounts that
// belong together, such as a header and its lines, must be kept in step by hand when one of them
// changes.
void FormTemplateGolden::Seed() {
  auto& co = Company();
  co.Exec("update prefer set coname='TALLO TRADING SDN BHD', coadd1='12 JALAN MAJU 3/2', "
          "coadd2='47301 PETALING JAYA', coadd3='SELANGOR', cotel1='03-7877 1234', "
          "cofax='03-7877 1235', cogstno='001234567890', "
          "stmtremarks='Please settle the amount due within the credit terms.'");
  co.Exec("insert into ardata (arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp, arptel1, arpfax, "
          "arpterms) values ('D100', 'AH CHONG TRADING', '5 JALAN BUNGA RAYA', '50450 KUALA LUMPUR', "
          "'WILAYAH PERSEKUTUAN', 'MR TAN', '03-2222 3333', '03-2222 3334', 30)");
  co.Exec("insert into ardata (arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp, arptel1, arpterms) "
          "values ('D200', 'BINTANG HARDWARE SDN BHD', '88 JALAN PASAR', '10200 GEORGETOWN', "
          "'PULAU PINANG', 'PN AISHAH', '04-261 1000', 60)");
  co.Exec("insert into apdata (arpcode, arpname, arpadd1, arpadd2, arpadd3, arpcp, arptel1, arpfax, "
          "arpgstno, arpsbappno) values ('C100', 'CAHAYA SUPPLIES SDN BHD', 'LOT 7 KAWASAN PERINDUSTRIAN', "
          "'81700 PASIR GUDANG', 'JOHOR', 'MR LIM', '07-251 7788', '07-251 7789', '000987654321', "
          "'SB-2024-0099')");
  co.Exec("insert into stokdat (code, name, ums, barcode, baseprice, binno, nonstock) values "
          "('A001', 'WIDGET BLUE', 'PCS', '9555123400017', 12.50, 'B-01-03', False)");
  co.Exec("insert into stokdat (code, name, ums, barcode, baseprice, binno, nonstock) values "
          "('A002', 'GADGET RED', 'BOX', '', 45.00, 'B-02-01', False)");
  // One code for each column group of the GST summary: standard rated at 6%, zero rated and
  // exempt. The last two both have rate 0, so only type and code tell them apart.
  for (const char* row : {"'SS', 'TSR', 'Standard rated', 6", "'SZ', 'TZR', 'Zero rated', 0",
                          "'SE', 'TES', 'Exempt', 0"})
    co.Exec(std::string("insert into taxcode (type, code, desc, rate) values (") + row + ")");
  for (const char* row : {"'3000', 'MAYBANK CURRENT ACCOUNT', 'BS', 'CA'",
                          "'2100', 'ACCRUED EXPENSES', 'BS', 'CL'",
                          "'6100', 'OFFICE RENT', 'PL', 'EX'"})
    co.Exec(std::string("insert into glac (glcode, glname, gltype, fincategory) values (") + row + ")");
  // Record numbers are assigned by the database, so they are read back by code instead of being
  // assumed. They are kept as strings because they are spliced unquoted into the insert statements
  // below.
  const std::string d100 = Record("select record from ardata where arpcode='D100'");
  const std::string d200 = Record("select record from ardata where arpcode='D200'");
  const std::string c100 = Record("select record from apdata where arpcode='C100'");
  const std::string a001 = Record("select record from stokdat where code='A001'");
  const std::string a002 = Record("select record from stokdat where code='A002'");
  const std::string tsr = Record("select record from taxcode where code='TSR'");
  const std::string tzr = Record("select record from taxcode where code='TZR'");
  const std::string tes = Record("select record from taxcode where code='TES'");
  const std::string bank = Record("select record from glac where glcode='3000'");
  const std::string accr = Record("select record from glac where glcode='2100'");
  const std::string rent = Record("select record from glac where glcode='6100'");

  // Documents: a header table and its lines, the same columns for every kind.
  auto document = [&](const std::string& head, const std::string& lines, const std::string& no,
                      const std::string& party, const std::string& date, const std::string& amounts,
                      const std::vector<std::string>& rows) {
    // Purchase invoices have no attention line.
    const bool attn = head != "apinv";
    // The column attn and its value are left out together, so that the column list and the value
    // list stay the same length. The string amounts supplies six values in column order: gross,
    // discount, cash discount, tax, header tax and net. party is a record number and goes in
    // without quotes.
    co.Exec("insert into " + head + " (invno, arprecno, date, payref, othrref, pono, " +
            (attn ? "attn, " : "") + "grossamt, discamt, cdiscamt, taxamt, htaxamt, netamt, "
            "remarks, cancelled) values ('" + no + "', " + party + ", '" + date +
            "', 'PO-778', 'DO-0001', 'PO-778', " + (attn ? "'MR TAN', " : "") + amounts +
            ", 'Goods sold are not returnable.', False)");
    // The lines point to their header through salerecno, so the header's record is looked up by
    // its number. Within a table each document number must therefore be used only once.
    const std::string rec = Record("select record from " + head + " where invno='" + no + "'");
    for (const std::string& r : rows)
      co.Exec("insert into " + lines + " (salerecno, stkrecno, maindesc, qty, unitp, grossamt, "
              "cdiscamt, taxrecno, taxamt, total, invno) values (" + rec + ", " + r + ")");
  };
  // The lines add up to the header: 500 + 450 + 250 = 1200 gross, 6% of 500 = 30 tax, and 530 +
  // 450 + 250 = 1230 net. The three lines carry one tax code each. The service line has stock
  // record 0, so it matches no stock item and prints from its own description.
  document("sales", "salesdet", "INV0001", d100, "2024-01-10", "1200, 0, 0, 30, 0, 1230",
           {a001 + ", 'WIDGET BLUE', 40, 12.50, 500, 0, " + tsr + ", 30, 530, ''",
            a002 + ", 'GADGET RED', 10, 45, 450, 0, " + tzr + ", 0, 450, ''",
            "0, 'INSTALLATION SERVICE', 1, 250, 250, 0, " + tes + ", 0, 250, ''"});
  // A second invoice for another debtor, with 2 x 45 = 90, 5.40 tax and 95.40 net. With two
  // numbers in the range, the invoice form has to start a new page per document, and the warranty
  // form can show that a range of one number leaves the other out.
  document("sales", "salesdet", "INV0002", d200, "2024-01-15", "90, 0, 0, 5.40, 0, 95.40",
           {a002 + ", 'GADGET RED', 2, 45, 90, 0, " + tsr + ", 5.40, 95.40, ''"});
  // The last value of the line names the invoice being credited; the credit note form prints it in
  // its invoice number column.
  document("arcn", "arcn2", "CN0001", d100, "2024-01-20", "100, 0, 0, 6, 0, 106",
           {a001 + ", 'WIDGET BLUE', 8, 12.50, 100, 0, " + tsr + ", 6, 106, 'INV0001'"});
  // A consignment carries quantities only: every price, amount and tax record is 0, so its form is
  // checked on 100 and 20 pieces and not on totals.
  document("consign", "consign2", "CSN0001", d200, "2024-01-12", "0, 0, 0, 0, 0, 0",
           {a001 + ", 'WIDGET BLUE', 100, 0, 0, 0, 0, 0, 0, ''",
            a002 + ", 'GADGET RED', 20, 0, 0, 0, 0, 0, 0, ''"});
  // The creditor C100 was given an approval number above. Without it SbiQuery would filter this
  // document out and the self-billed form would have nothing to print.
  document("apinv", "apinv2", "SBI0001", c100, "2024-01-18", "400, 0, 0, 24, 0, 424",
           {a002 + ", 'GADGET RED', 8, 50, 400, 0, " + tsr + ", 24, 424, ''"});
  // Must agree with the lines of INV0001, as nothing calculates it here: 500 with 30 GST, 450 zero
  // rated and 250 exempt, which is the 1200 gross of the header. Print finds this row by invno
  // while the document prints.
  co.Exec("insert into gstsum (invno, srate, scount, samt, sgstamt, zrate, zcount, zamt, zgstamt, "
          "erate, ecount, eamt, egstamt) values ('INV0001', '* 6%', 1, 500, 30, '^ 0.00%', 1, 450, 0, "
          "'~ Exempt', 1, 250, 0)");
  co.Exec("insert into gstsum (invno, srate, scount, samt, sgstamt, zrate, zcount, zamt, zgstamt, "
          "erate, ecount, eamt, egstamt) values ('CN0001', '* 6%', 1, 100, 6, '^ 0.00%', 0, 0, 0, "
          "'~ Exempt', 0, 0, 0)");

  // Consignment sales to a creditor, from one consignment receipt.
  co.Exec("insert into csncrct (tranno, arprecno, date) values ('CRC0001', " + c100 + ", '2024-01-02')");
  co.Exec("insert into csncsal (tranno, arprecno, date, cancelled) values ('CSS0001', " + c100 +
          ", '2024-01-25', False)");
  co.Exec("insert into csncsal2 (salerecno, stkrecno, maindesc, qty, invno, csnrecno) values (" +
          Record("select record from csncsal where tranno='CSS0001'") + ", " + a001 +
          ", 'WIDGET BLUE', 15, 'INV0001', " +
          Record("select record from csncrct where tranno='CRC0001'") + ")");
  // The dnote flag is what kDeliveryNoteQuery selects on; with False the delivery note form would
  // get no rows.
  co.Exec("insert into item2inv (arprecno, date, ref, stkrecno, maindesc, qty, invoiced, dnote, "
          "recurring) values (" + d100 + ", '2024-01-22', 'DN-0042', " + a001 +
          ", 'WIDGET BLUE', 12, False, True, False)");

  // GL transactions: a payment, a journal, a receipt and a payment waiting for its cheque.
  auto gltran = [&](const std::string& type, const std::string& no, const std::string& date,
                    const std::string& payee, const std::string& desc, const std::string& amt,
                    const std::string& addref, bool prnchq) {
    // Inserts one transaction header and returns its record number, which the ledger lines and
    // arpgl rows need. The number is found again by tranno alone, not by type, so transaction
    // numbers have to be unique across all types in this fixture.
    co.Exec("insert into gltran (trantype, tranno, trandate, payee, desc, amt, addref, batchrecno, "
            "cancelled, prnchq) values ('" + type + "', '" + no + "', '" + date + "', '" + payee +
            "', '" + desc + "', " + amt + ", '" + addref + "', 1, False, " +
            (prnchq ? "True" : "False") + ")");
    return Record("select record from gltran where tranno='" + no + "'");
  };
  auto line = [&](const std::string& tran, const std::string& gl, const std::string& debit,
                  const std::string& credit, bool pvc) {
    // The side is decided by comparing the debit text with exactly "0": "1500" makes a debit line,
    // "0" a credit line. A zero written as "0.00" would be marked as a debit. Each transaction
    // below gets two lines whose debit and credit are equal.
    co.Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxdebit, isdebit, pvcprint) "
            "values (" + tran + ", " + gl + ", " + debit + ", " + credit + ", 0, " +
            (debit != "0" ? "True" : "False") + ", " + (pvc ? "True" : "False") + ")");
  };
  // The receipt type is looked up by its source code because a company may already have one under
  // its own number. Only if none exists is type 94 added, and rtType_ holds whichever number
  // applies.
  rtType_ = Record("select typeno from gltype where srcdoc='RT'");
  if (rtType_.empty()) {
    co.Exec("insert into gltype (typeno, desc, srcdoc, shortcode) values ('94', 'Receipts', 'RT', 'RT')");
    rtType_ = "94";
  }
  const std::string pv = gltran("2", "PV0001", "2024-01-05", "", "Payment for supplies", "1500",
                                "CHQ 100231", false);
  // Debits accrued expenses and credits the bank with the same 1500. Only the bank line has
  // pvcprint set.
  line(pv, accr, "1500", "0", false);
  line(pv, bank, "0", "1500", true);
  // A creditor's invoice stands in the ledger as a negative balance.
  co.Exec("insert into arpgl (gltranrecno, arprecno, invref, invdate, invamt, amt, debtor) values (" +
          pv + ", " + c100 + ", 'PINV-881', '2023-12-20', -1500, 1500, False)");
  const std::string jv = gltran("3", "JV0001", "2024-01-31", "", "Accrual of office rent", "2000", "",
                                false);
  line(jv, rent, "2000", "0", false);
  line(jv, accr, "0", "2000", false);
  // The customer pays 500 of the 1230 invoice: the bank is debited, and the arpgl row takes -500
  // against INV0001. For a debtor the invoice is positive and the payment negative, the reverse of
  // the creditor's row above.
  const std::string rt = gltran(rtType_, "RT0001", "2024-01-20", "AH CHONG TRADING",
                                "Payment received", "500", "MBB 552211", false);
  line(rt, bank, "500", "0", false);
  line(rt, accr, "0", "500", false);
  co.Exec("insert into arpgl (gltranrecno, arprecno, invref, invdate, invamt, amt, debtor) values (" +
          rt + ", " + d100 + ", 'INV0001', '2024-01-10', 1230, -500, True)");
  // The one transaction with prnchq set, so it alone is waiting for its cheque. It carries a payee
  // of its own, where PV0001 leaves the payee empty.
  const std::string chq = gltran("2", "PV0002", "2024-01-26", "CAHAYA SUPPLIES SDN BHD",
                                 "Supplies for January", "1500", "", true);
  line(chq, accr, "1500", "0", false);
  line(chq, bank, "0", "1500", true);
  // Kept in the fixture, like rtType_, because the number is only known once the rows exist and
  // Seed's local names end here.
  bankRecord_ = bank;

  // The bank account's ledger, the debtor's ledger and the statement run's ageing row.
  for (const char* row : {"'2024-01-05', 'PV0001', 'CAHAYA SUPPLIES SDN BHD', 0, 1500",
                          "'2024-01-26', 'PV0002', 'CAHAYA SUPPLIES SDN BHD', 0, 300",
                          "'2024-01-20', 'RT0001', 'AH CHONG TRADING', 1200, 0"})
    co.Exec("insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit, cleared) values (" +
            bank + ", " + row + ", False)");
  // The debit column is signed: the invoice adds 1230 and the receipt below takes off 500. What
  // remains is the 730 that the stmtage row holds as month1 and ttl, so these three rows have to
  // change together.
  co.Exec("insert into arledger (arprecno, trandate, invref, ref, debit, discamt, trantype, tranrecno) "
          "values (" + d100 + ", '2024-01-10', 'INV0001', 'INV0001', 1230, 0, 'INV', 0)");
  co.Exec("insert into arledger (arprecno, trandate, invref, ref, debit, discamt, trantype, tranrecno) "
          "values (" + d100 + ", '2024-01-20', 'INV0001', 'RT0001', -500, 0, 'GLTRAN', " + rt + ")");
  co.Exec("insert into stmtage (arprecno, month1, ttl) values (" + d100 + ", 730, 730)");

  // Fixed assets.
  co.Exec("insert into assetcat (code, name) values ('OE', 'OFFICE EQUIPMENT')");
  const std::string oe = Record("select record from assetcat where code='OE'");
  co.Exec("insert into asset (code, sname, catrecno) values ('OE-0001', 'LASER PRINTER', " + oe + ")");
  co.Exec("insert into asset (code, sname, catrecno) values ('OE-0002', 'AIR CONDITIONER', " + oe + ")");
}

// Prints one form as its dialog would and checks the result. It writes the control row, finds the
// template's main query, swaps in the case's SQL and parameters, prints to a file, puts the query
// back, and then compares page count, texts and layout. The query is shared with later cases, so
// whatever is changed on it must be restored before an assertion can leave the function.
void FormTemplateGolden::Print(const FormCase& c) {
  SCOPED_TRACE(c.Template);
  auto& co = Company();
  // The control table holds a single row, that of the current case. Clearing it first keeps titles
  // and switches of the previous form out of this one.
  co.Exec("delete from repctrl");
  co.Exec("insert into repctrl (reportname, coname, repdate) values ('golden', '" + coname_ +
          "', '2024-01-31')");
  // Control is the raw set list of an update, for example reportname='printsbi'. It runs after the
  // insert so that it can override the defaults 'golden', the company name and the date.
  if (!c.Control.empty()) co.Exec("update repctrl set " + c.Control);
  TTabraQuery* ctrl = FindSharedQuery("qryRepctrl");
  ASSERT_NE(ctrl, nullptr);
  // An open query would still show the previous case's control row; reopening makes the report
  // read the new one.
  ctrl->Close();
  ctrl->Open();

  // The query of the template's main pipeline: several queries of the browse module share
  // a name with the report query a pipeline reads.
  const std::string file = std::string(TB_FORM_TEMPLATE_DIR) + "/" + c.Template;
  // The template itself names its main pipeline, so it is loaded once here just for that name. The
  // pipeline then leads to the very query object the report will read, with no search by query
  // name.
  report::Pipeline* main = repcon_->Pipelines().Find(report::Template::LoadFile(file).MainPipeline);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->DataSource(), nullptr);
  auto* q = dynamic_cast<TTabraQuery*>(main->DataSet());
  ASSERT_NE(q, nullptr);
  q->Close();
  // Remembered for the restore at the end. An empty Sql in the case means this text is used as it
  // stands, apart from the Amend replacements.
  const std::string design = q->SQLText();
  std::string text = c.Sql.empty() ? design : c.Sql;
  // Each pair replaces the first occurrence only, and the pairs apply in order, so a later one
  // sees the text left by the earlier ones. A fragment that is not found stops the case, which
  // keeps a changed query from quietly printing without its amendment.
  for (const auto& [from, to] : c.Amend) {
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  }
  if (text != design) q->SetSQLText(text);
  // Parameters the case does not name get the widest range, chosen by name: d for dates, n for
  // numbers, anything else text, and a final 1 for the lower bound. So cInvno1 to cInvno2 runs
  // from "!!" to "zz" and takes in INV0001, and dDate1 to dDate2 runs from 1980 to 2999. A name
  // with no 1 at the end gets the upper value. This happens after the SQL is set, so a replaced
  // query has its own parameters filled.
  for (int i = 0; i < q->ParamCount(); ++i) {
    TTabraParam* p = q->Params().Items(i);
    const std::string& name = p->Name();
    if (auto it = c.Params.find(name); it != c.Params.end()) {
      p->SetValue(it->second);
    } else if (name[0] == 'd' || name[0] == 'D') {
      p->SetAsDate(name.back() == '1' ? EncodeDate(1980, 1, 1) : EncodeDate(2999, 12, 31));
    } else if (name[0] == 'n' || name[0] == 'N') {
      p->SetAsInteger(0);
    } else {
      p->SetAsString(name.back() == '1' ? "!!" : "zz");
    }
  }
  const std::string dir = TB_REPORT_PNG_DIR;
  std::filesystem::create_directories(dir);
  // Cuts the four characters of ".rtm", so repcsn.rtm gives repcsn. Cases that print the same
  // template more than once need a Png name each, or the later files would overwrite the earlier
  // ones.
  const std::string base = c.Png.empty() ? c.Template.substr(0, c.Template.size() - 4) : c.Png;
  const std::string pdf = co.DataDir() + "/" + (c.Output.empty() ? base + ".pdf" : c.Output);
  const bool excel = UpperCase(c.Output).find(".XLS") != std::string::npos;
  // The document dialog's scroll handler: the GST summary follows the document printed.
  TTabraQuery* gstsum = FindSharedQuery("qryGstsum");
  // The query may already have a scroll handler, so it is saved and put back after printing. The
  // replacement is installed before Open, so that moves made from then on are followed. It leaves
  // the summary alone when the printed query has no invno field or the summary is closed.
  const auto scrolled = q->AfterScroll;
  q->AfterScroll = [gstsum](TDataSet& ds) {
    if (TField* no = ds.FindField("invno"); no && gstsum && gstsum->Active())
      gstsum->Locate("invno", Variant(no->AsString()), {});
  };
  report::Report rep;
  bool printed = false;
  // An exception while opening or printing is recorded as a failure and goes no further, so the
  // restoring lines after the block still run. printed then stays false and the assertion below
  // ends the case.
  try {
    q->Open();
    rep.SetPipelines(&repcon_->Pipelines());
    rep.SetTemplateFile(file);
    rep.SetDevice(excel ? report::DeviceKind::ExcelFile : report::DeviceKind::PDFFile);
    rep.SetOutputFile(pdf);
    printed = rep.Print();
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  // Close, handler and SQL text are put back before ASSERT_TRUE, because that macro returns from
  // the function on failure and would leave the shared query altered for the next case.
  q->Close();
  q->AfterScroll = scrolled;
  if (text != design) q->SetSQLText(design);
  ASSERT_TRUE(printed);
  EXPECT_EQ(rep.Pages().PageCount(), c.Pages);
  // For a spreadsheet only the success of the print and the page count are checked; the text,
  // picture and layout checks below work on a PDF or on its pages.
  if (excel) return;
  // The text covers all pages together, so an expected string may stand on any of them, and an
  // unwanted one must be missing from every page.
  const std::string got = CaptureOutput("pdftotext -layout '" + pdf + "' -");
  for (const std::string& want : c.Texts)
    EXPECT_NE(got.find(want), std::string::npos) << want << "\n" << got;
  for (const std::string& not_wanted : c.Absent)
    EXPECT_EQ(got.find(not_wanted), std::string::npos) << not_wanted << "\n" << got;
  EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + dir + "/" +
                         base + "'").c_str()),
            0);
  if (!c.Uncut) return;
  // 1.5 mm in points, about 4.25: the gap handed to CrowdedTexts.
  const double gap = 1.5 * 72 / 25.4;
  // Pages are counted from 0 in the report and from 1 in the message. Comparing with an empty
  // list, and not just testing for emptiness, makes a failure print the texts concerned.
  for (int page = 0; page < rep.Pages().PageCount(); ++page) {
    EXPECT_EQ(report::testing::CutTexts(rep.Pages(), page), std::vector<std::string>{}) << "page " << page + 1;
    EXPECT_EQ(report::testing::CrowdedTexts(rep.Pages(), page, gap), std::vector<std::string>{})
        << "page " << page + 1;
  }
}

namespace {

// --- Documents ---------------------------------------------------------------------------

// The document print query as the document dialog runs it: header, lines, party, terms,
// salesman, ship-to, tax code and signing user; the header and line tables by kind.
std::string PrintQuery(const std::string& head, const std::string& lines, const std::string& words) {
  // The column aliases are the same for every kind of document, which lets one select serve
  // invoices, credit notes and consignments. Left joins keep lines without a stock item, such as
  // those with stkrecno 0. words is an SQL expression, not plain text, so a blank one has to be
  // passed as two single quotes. Only sales selects a.roundamt; the others return 0.00 under that
  // name. The final order keeps each document's lines together and in the order they were entered.
  return "select a.invno, a.payref, a.othrref, a.date, a.pono, a.attn, d.arpcode, d.arpname, "
         "d.arpadd1, d.arpadd2, d.arpadd3, d.arptel1, d.arpfax, d.arpterms, d.arphp, '1' as detorder, "
         "b.record as detrecord, d.arpcp, e.name as paytypename, f.name as spname, g.shipadd1, "
         "g.shipadd2, g.shipadd3, g.shipcp, g.shipcode, g.shipdesc, g.shiptel, a.grossamt, "
         "if(a.cdiscamt>0.00, a.cdiscamt, a.discamt) as hdiscamt, a.taxamt as htaxamt, "
         "a.discprct as hdiscprct, a.netamt, a.remarks, a.invprinted, a.doprinted, a.locked, "
         "b.adddesc, c.code, c.name, c.ums, b.qty, b.unitp, b.taxamt as btaxamt, b.cdiscamt as "
         "bdiscamt, b.discprct as bdiscprct, b.total, a.cancelled, b.grossamt as bgrossamt, "
         "b.maindesc, c.nonstock, c.barcode, b.grossamt-b.cdiscamt as bgrossamtdisc, h.rate as "
         "taxrate, h.type as taxtype, b.invno as dinvno, b.invdate as dinvdate, b.remarks as "
         "dremarks, " + words + " as amtinwords, i.sigfile, " +
         (head == "sales" ? "a.roundamt" : "0.00 as roundamt") + " from " + head + " a left join " + lines +
         " b on (a.record=b.salerecno) left join stokdat c on (b.stkrecno=c.record) left join "
         "ardata d on (a.arprecno=d.record) left join paytype e on (a.payrecno=e.record) left join "
         "sp f on (a.sprecno=f.record) left join arship g on (a.shiprecno=g.record) left join "
         "taxcode h on (b.taxrecno=h.record) left join mnpsmain i on (a.siguserrecno=i.record) "
         "where a.invno between :cInvno1 and :cInvno2 and not a.cancelled and a.invno<>'!?' "
         "order by a.invno, b.record";
}

// The delivery notes of items to invoice, per debtor.
constexpr const char* kDeliveryNoteQuery =
    "select a.*, b.arpcode, b.arpname, b.arpadd1, b.arpadd2, b.arpadd3, b.arpcp, c.code, c.name, "
    "c.ums, d.glcode, d.glname, e.code as taxcode, e.desc as taxdesc, a.discamt+a.cdiscamt as "
    "tdiscamt from item2inv a left join ardata b on (a.arprecno=b.record) left join stokdat c on "
    "(a.stkrecno=c.record) left join glac d on (a.glrecno=d.record) left join taxcode e on "
    "(a.taxrecno=e.record) where a.date between :dDate1 and :dDate2 and b.arpcode between "
    ":cArpcode1 and :cArpcode2 and a.dnote order by b.arpname, a.date";

// The self-billed invoice print query: creditors with a self-billing approval only.
std::string SbiQuery(const std::string& words) {
  // Differs from PrintQuery in its party, which comes from the creditors in apdata, and in the tax
  // rate, which is called btaxrate here. The test on arpsbappno also drops invoices whose creditor
  // record is missing, since the joined column is then null.
  return "select a.invno, a.othrref, a.date, a.pono, d.arpsbappno, d.arpgstno, d.arpcode, d.arpname, "
         "d.arpadd1, d.arpadd2, d.arpadd3, d.arptel1, d.arpfax, d.arpterms, d.arphp, '1' as detorder, "
         "b.record as detrecord, d.arpcp, a.grossamt, a.cdiscamt as hdiscamt, a.taxamt as htaxamt, "
         "a.discprct as hdiscprct, a.netamt, a.remarks, a.invprinted, a.doprinted, a.locked, "
         "b.adddesc, c.code, c.name, c.ums, b.qty, b.unitp, b.taxamt as btaxamt, b.cdiscamt as "
         "bdiscamt, b.discprct as bdiscprct, b.total, a.cancelled, b.grossamt as bgrossamt, "
         "b.maindesc, c.nonstock, e.rate as btaxrate, b.grossamt-b.cdiscamt as bgrossamtdisc, " +
         words +
         " as amtinwords from apinv a left join apinv2 b on (a.record=b.salerecno) left join "
         "stokdat c on (b.stkrecno=c.record) left join apdata d on (a.arprecno=d.record) left "
         "join taxcode e on (b.taxrecno=e.record) where a.invno between :cInvno1 and :cInvno2 "
         "and not a.cancelled and d.arpsbappno<>'' order by a.invno, b.record";
}

// "Ringgit Malaysia " and the amount in words, per document as the dialog fills them.
std::string Words(const std::vector<std::pair<std::string, double>>& amounts) {
  // Wraps the expression from the inside out, starting from an empty string. For INV0001 and
  // INV0002 the result asks for INV0002 first, then INV0001, then gives ''. A document not in the
  // list therefore prints no words, and an empty list is still a valid SQL expression.
  std::string sql = "''";
  for (const auto& [no, amt] : amounts)
    sql = "if(a.invno='" + no + "', 'Ringgit Malaysia " + AmountInWords("eng", amt) + "', " + sql + ")";
  return sql;
}

// Prints each document form once or more on the seeded rows. The sales cases without parameters
// cover both invoices and so expect two pages; the other forms have one document in range and
// expect one.
TEST_F(FormTemplateGolden, DocumentsPrintTitlesPartiesLinesAndTotalsOnePerNumber) {
  const std::string inv = PrintQuery("sales", "salesdet", Words({{"INV0001", 1230}, {"INV0002", 95.40}}));
  // Expected words and query words come from the same AmountInWords, so the case checks that the
  // form prints them whole, not how an amount is worded.
  const std::string invWords = "Ringgit Malaysia " + AmountInWords("eng", 1230);
  // The three repInv cases differ only in their control row. With bool1 set the form becomes a
  // delivery order and must show no prices; with bool2 off, as in the quotation, the tax title and
  // GST summary must be gone. Hence texts wanted in one case appear as unwanted in the next.
  // repcsncs.rtm passes no SQL and runs the query it was designed with.
  const std::vector<FormCase> cases = {
      {"repInv.rtm", inv, {},
       "reportname='printinv', sstr1='INVOICE/DELIVERY ORDER', bool1=False, bool2=True",
       {"TALLO TRADING SDN BHD", "001234567890", "TAX INVOICE", "INV0001", "10/01/2024",
        "AH CHONG TRADING", "5 JALAN BUNGA RAYA", "Attn: MR TAN", "WIDGET BLUE", "GADGET RED",
        "INSTALLATION SERVICE", "40.00", "12.50", "500.00", "1,200.00", "1,230.00", invWords,
        "* 6%", "^ 0.00%", "~ Exempt", "Page", "1 of 1", "INV0002", "BINTANG HARDWARE SDN BHD", "95.40",
        "Received By", "For TALLO TRADING SDN BHD", "30 Days", "60 Days"},
       // Line amounts before GST (40 x 12.50, not 530.00 with its GST).
       {"DELIVERY ORDER", "Rounding Adj.", "530.00"}, 2, "repInv"},
      {"repInv.rtm", inv, {},
       "reportname='printinv', sstr1='INVOICE/DELIVERY ORDER', bool1=True, bool2=True",
       {"DELIVERY ORDER", "INV0001", "WIDGET BLUE", "40.00", "PCS"},
       {"Net Total", "1,230.00", "12.50", "* 6%"}, 2, "repInv-do"},
      {"repInv.rtm", inv, {},
       "reportname='printquote', sstr1='QUOTATION', bool1=False, bool2=False",
       {"QUOTATION", "INV0001", "Net Total (RM)", "1,230.00"}, {"TAX INVOICE", "* 6%"}, 2,
       "repInv-quote"},
      {"reparcn.rtm", PrintQuery("arcn", "arcn2", Words({{"CN0001", 106}})), {},
       "reportname='printarcn', sstr1='INVOICE/DELIVERY ORDER', bool2=True",
       {"CREDIT NOTE", "CN0001", "20/01/2024", "AH CHONG TRADING", "Invoice No.", "INV0001",
        "WIDGET BLUE", "106.00", "Ringgit Malaysia " + AmountInWords("eng", 106)},
       {"DEBIT NOTE", "450.00"}, 1},
      {"repcsn.rtm", PrintQuery("consign", "consign2", "''"), {},
       "reportname='printconsign', sstr1='CONSIGNMENT NOTE'",
       {"CONSIGNMENT NOTE", "CSN0001", "BINTANG HARDWARE SDN BHD", "WIDGET BLUE", "100.00",
        "GADGET RED", "20.00", "Received In Good Order And Condition"},
       {}, 1},
      {"repcsncs.rtm", "", {},
       "reportname='printcsncsale', sstr1='STATEMENT OF SALES'",
       {"STATEMENT OF SALES", "CSS0001", "25/01/2024", "CAHAYA SUPPLIES SDN BHD", "CRC0001", "A001",
        "WIDGET BLUE", "INV0001", "15.00", "Total Quantity"},
       {}, 1},
      {"repsbi.rtm", SbiQuery(Words({{"SBI0001", 424}})), {}, "reportname='printsbi'",
       {"SELF-BILLED INVOICE", "Approval No.: SB-2024-0099", "000987654321", "CAHAYA SUPPLIES SDN BHD",
        "Bill To:", "TALLO TRADING SDN BHD", "SBI0001", "GADGET RED", "6.00", "424.00",
        "Ringgit Malaysia " + AmountInWords("eng", 424)},
       {}, 1},
      {"repOpr.rtm", PrintQuery("sales", "salesdet", "''"),
       {{"cInvno1", Variant(std::string("INV0002"))}, {"cInvno2", Variant(std::string("INV0002"))}},
       "reportname='printwcbill'",
       {"INVOICE", "(Warranty Claim)", "INV0002", "BINTANG HARDWARE SDN BHD", "GADGET RED", "60 Days",
        // The totals add up: gross, GST, net.
        "Gross Amount", "90.00", "GST", "5.40", "Net Total (RM)", "95.40"},
       {"INV0001"}, 1},
      {"repitdn.rtm", kDeliveryNoteQuery, {}, "reportname='printitem2inv'",
       {"DELIVERY NOTE", "AH CHONG TRADING", "5 JALAN BUNGA RAYA", "D100", "22/01/2024", "DN-0042",
        "A001", "WIDGET BLUE", "12.00", "PCS", "Received In Good Order And Condition"},
       {}, 1},
  };
  // The cases share one fixture and run in order. A failed assertion inside Print ends that case
  // only, and the loop goes on to the next form.
  for (const FormCase& c : cases) Print(c);
}

// Names, codes and numbers at the widths their tables give them and ten-figure amounts:
// nothing cut, no two texts of a line run together, and the totals add up whether the tax format
// is asked for or not (the GST line prints whenever the document carries GST).
TEST_F(FormTemplateGolden, DocumentsWithFullWidthCodesAndLargeAmountsAddUpUncut) {
  // Adds a second set of rows beside the seeded ones, with codes and numbers at full length and
  // amounts close to ten billion, then prints the same forms on them.
  auto& co = Company();
  // Print copies this name into the control row of each case, so it has to be set before the first
  // case is printed.
  coname_ = kFullWidthCompanyName;
  // Terms of 0 days should print as "Cash", which the list of expected figures asks for; the
  // seeded debtors cover the "30 Days" form of the same field.
  co.Exec("insert into ardata (arpcode, arpname, arpadd1, arpterms) values ('DBT0000001', "
          "'SYARIKAT PEMBINAAN DAN KEJURUTERAAN JAYA SDN. BHD.', '1 JALAN SATU', 0)");
  co.Exec("insert into stokdat (code, name, ums, nonstock) values ('BRKT-GALV-0000000001', "
          "'GALVANISED BRACKET', 'PCS', False)");
  const std::string party = Record("select record from ardata where arpcode='DBT0000001'");
  const std::string item = Record("select record from stokdat where code='BRKT-GALV-0000000001'");
  const std::string tsr = Record("select record from taxcode where code='TSR'");
  // The supplier heads its self-billed invoice in large type, as the company heads its own
  // documents.
  co.Exec(std::string("insert into apdata (arpcode, arpname, arpadd1, arpgstno, arpsbappno) values "
          "('CRD0000001', '") + kFullWidthCompanyName + "', '2 JALAN DUA', '000111222333', "
          "'SB-2024-000000000001')");
  const std::string creditor = Record("select record from apdata where arpcode='CRD0000001'");
  // Party is a reference to one of the record strings above, which outlive the loop, so the
  // temporary list of documents can hold it without copying.
  struct Doc {
    const char *Head, *Lines, *Number;
    const std::string& Party;
  };
  for (const Doc& d : {Doc{"sales", "salesdet", "INV-2024-00000000001", party},
                       Doc{"arcn", "arcn2", "DCN-2024-00000000001", party},
                       Doc{"apinv", "apinv2", "SBI-2024-00000000001", creditor},
                       Doc{"consign", "consign2", "CSN-2024-00000000001", party}}) {
    // All four kinds get the same amounts: 9,433,962,264.14 gross plus 566,037,735.85 GST is
    // 9,999,999,999.99 net, the widest value with ten figures before the point. The tax is 6% of
    // the gross, rounded to cents.
    co.Exec(std::string("insert into ") + d.Head + " (invno, arprecno, date, grossamt, discamt, cdiscamt, "
            "taxamt, htaxamt, netamt, cancelled) values ('" + d.Number + "', " + d.Party + ", '2024-02-01', "
            "9433962264.14, 0, 0, 566037735.85, 0, 9999999999.99, False)");
    const std::string rec = Record(std::string("select record from ") + d.Head + " where invno='" + d.Number + "'");
    // One line carries the whole document, so its amounts repeat the header's. The unit price is
    // the gross divided by 1000, cut to cents: 9,433,962.26.
    co.Exec(std::string("insert into ") + d.Lines +
            " (salerecno, stkrecno, maindesc, qty, unitp, grossamt, cdiscamt, taxrecno, taxamt, total, "
            "invno) values (" + rec + ", " + item + ", 'GALVANISED BRACKET', 1000, 9433962.26, "
            "9433962264.14, 0, " + tsr + ", 566037735.85, 9999999999.99, 'INV-2024-00000000001')");
  }
  co.Exec("insert into item2inv (arprecno, date, ref, stkrecno, maindesc, qty, invoiced, dnote, recurring) "
          "values (" + party + ", '2024-02-02', 'DN-2024-000000000001', " + item +
          ", 'GALVANISED BRACKET', 1000, False, True, False)");
  // Gives both bounds the same number, so exactly one document is printed and the seeded rows stay
  // out of it.
  const auto range = [](const char* no) {
    return std::map<std::string, Variant>{{"cInvno1", Variant(std::string(no))},
                                          {"cInvno2", Variant(std::string(no))}};
  };
  // Gross, GST and net total, and the line before GST summing to the gross amount.
  const std::vector<std::string> figures = {"BRKT-GALV-0000000001", "1,000.00", "9,433,962.26",
                                            "9,433,962,264.14", "GST", "566,037,735.85",
                                            "9,999,999,999.99", "Cash"};
  // Takes the list by value, so every case extends its own copy and figures itself stays unchanged
  // for the next one.
  auto with = [&](std::vector<std::string> texts, std::initializer_list<std::string> more) {
    texts.insert(texts.end(), more);
    return texts;
  };
  // The first two cases print the same invoice with bool2 off and on, and both must show the GST
  // amount and totals; only the title and the rate summary may differ. The delivery note is
  // narrowed by debtor code instead of number and keeps the wide date range. The statement of
  // sales uses the seeded CSS0001, so there only the long company name is new.
  const std::vector<FormCase> cases = {
      {"repInv.rtm", PrintQuery("sales", "salesdet", "''"), range("INV-2024-00000000001"),
       "reportname='printinv', sstr1='INVOICE/DELIVERY ORDER', bool1=False, bool2=False",
       with(figures, {"INVOICE", "INV-2024-00000000001", "DBT0000001"}), {"TAX INVOICE", "* 6%"}, 1,
       "repInv-long"},
      {"repInv.rtm", PrintQuery("sales", "salesdet", "''"), range("INV-2024-00000000001"),
       "reportname='printinv', sstr1='INVOICE/DELIVERY ORDER', bool1=False, bool2=True",
       with(figures, {"TAX INVOICE"}), {}, 1, "repInv-long-tax"},
      {"reparcn.rtm", PrintQuery("arcn", "arcn2", "''"), range("DCN-2024-00000000001"),
       "reportname='printarcn', sstr1='INVOICE/DELIVERY ORDER', bool2=False",
       with(figures, {"CREDIT NOTE", "DCN-2024-00000000001", "INV-2024-00000000001"}), {"* 6%"}, 1,
       "reparcn-long"},
      {"repOpr.rtm", PrintQuery("sales", "salesdet", "''"), range("INV-2024-00000000001"),
       "reportname='printwcbill'", with(figures, {"(Warranty Claim)"}), {}, 1, "repOpr-long"},
      {"repsbi.rtm", SbiQuery("''"), range("SBI-2024-00000000001"), "reportname='printsbi'",
       {"SELF-BILLED INVOICE", "SBI-2024-00000000001", "CRD0000001", "BRKT-GALV-0000000001", "1,000.00",
        "9,433,962.26", "6.00", "566,037,735.85", "9,999,999,999.99", "9,433,962,264.14"},
       {}, 1, "repsbi-long"},
      {"repcsn.rtm", PrintQuery("consign", "consign2", "''"), range("CSN-2024-00000000001"),
       "reportname='printconsign', sstr1='CONSIGNMENT NOTE'",
       {"CONSIGNMENT NOTE", "CSN-2024-00000000001", "BRKT-GALV-0000000001", "1,000.00"}, {}, 1, "repcsn-long"},
      {"repitdn.rtm", kDeliveryNoteQuery,
       {{"cArpcode1", Variant(std::string("DBT0000001"))}, {"cArpcode2", Variant(std::string("DBT0000001"))}},
       "reportname='printitem2inv'",
       {"DELIVERY NOTE", "DN-2024-000000000001", "BRKT-GALV-0000000001", "1,000.00"}, {}, 1, "repitdn-long"},
      {"repcsncs.rtm", "", {}, "reportname='printcsncsale', sstr1='STATEMENT OF SALES'",
       {"STATEMENT OF SALES", "CSS0001"}, {}, 1, "repcsncs-long"},
  };
  for (const FormCase& c : cases) Print(c);
}

}  // namespace
}  // namespace tb
