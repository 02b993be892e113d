// Golden tests of the hand-written form templates of vouchers and receipts, cheques, ledger
// letters and statements, labels, the GST return, the bank reconciliation and the financial
// statements, on the fixture of reports/testing/formgolden.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/helpers/amtwords.h"
#include "engine/components/tabraquery.h"
#include "platform/report/testing/xlsxread.h"
#include "reports/testing/formgolden.h"

namespace tb {
namespace {

// The result carries its own single quotes, so it goes into the select list as an SQL string
// literal. It is the same for every row: a query built with Words(1500) gives amtinwords for 1500
// on each voucher it returns, whatever that voucher's own amount is.
std::string Words(double amount) {
  return "'Ringgit Malaysia " + AmountInWords("eng", amount) + "'";
}

// The payment and petty-cash voucher text as the voucher dialog builds it: the header, the
// invoices the payment applies, the printed credit line's amount and the party.
std::string PaymentQuery(const std::string& words) {
  // The filter on b.pvcprint drops rows without a printed credit line, so the left join on gltran2
  // acts as an inner one, while a payment that applies no invoice still prints with null invoice
  // fields. The if(c.debtor, ...) pairs take the party from ardata for a debtor and otherwise from
  // apdata, null included. A payment applied to several invoices returns one row for each of them,
  // all with the same tranno.
  return "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, c.invref, c.invdate, "
         "c.invamt, c.amt as amtapplied, c.debtor, " + words + " as amtinwords, '' as glcode, "
         "'' as glname, 0.00 as debit, b.credit as payamt, if(c.debtor, e.arpname, f.arpname) as "
         "arpname, if(c.debtor, e.arpadd1, f.arpadd1) as arpadd1, if(c.debtor, e.arpadd2, "
         "f.arpadd2) as arpadd2, if(c.debtor, e.arpadd3, f.arpadd3) as arpadd3 from gltran a left "
         "join gltran2 b on (a.record=b.gltranrecno) left join arpgl c on (a.record=c.gltranrecno) "
         "left join ardata e on (c.arprecno=e.record) left join apdata f on (c.arprecno=f.record) "
         "where (a.tranno between :cTranno1 and :cTranno2) and (a.trandate between :dDate1 and "
         ":dDate2) and (a.trantype=:cTrantype) and b.pvcprint and not a.cancelled order by a.tranno";
}

// The receipt text of the voucher dialog (debtors' module on).
std::string ReceiptQuery(const std::string& words) {
  // The closing condition on c.debtor keeps only receipts applied to a debtor, so here the
  // if(c.debtor, ...) pairs take the ardata side and an unapplied receipt returns no row. The
  // applied amount is negated because receipts stand in arpgl as negative figures, so 500.00
  // prints without a minus sign.
  return "select a.trandate, a.tranno, a.addref, a.payee, a.desc, a.amt, a.amt as payamt, c.invref, "
         "c.invdate, c.invamt, -c.amt as amtapplied, c.debtor, " + words + " as amtinwords, "
         "if(c.debtor, e.arpcode, f.arpcode) as arpcode, if(c.debtor, e.arpname, f.arpname) as "
         "arpname, if(c.debtor, e.arpadd1, f.arpadd1) as arpadd1, if(c.debtor, e.arpadd2, "
         "f.arpadd2) as arpadd2, if(c.debtor, e.arpadd3, f.arpadd3) as arpadd3 from gltran a left "
         "join arpgl c on (a.record=c.gltranrecno) left join ardata e on (c.arprecno=e.record) left "
         "join apdata f on (c.arprecno=f.record) where (tranno between :cTranno1 and :cTranno2) and "
         "(trandate between :dDate1 and :dDate2) and (trantype=:cTrantype) and not a.cancelled and "
         "c.debtor order by a.tranno ";
}

// Going through std::string hands Variant a string object and not a bare pointer, which C++ would
// rather convert to bool than to a class type if both were on offer. The characters are copied
// into that string, so the argument need only live for the call.
Variant Text(const char* s) { return Variant(std::string(s)); }

// The bank reconciliation's outstanding items of the bank account up to 31/01/2024.
constexpr const char* kBankRecQuery =
    "select trandate, tranno, addref, coalesce(debit,0.00)-coalesce(credit,0.00) as amt, "
    "if(coalesce(debit,0.00)-coalesce(credit,0.00)<0.00,'A','B') as grpbreak, sdesc, False as "
    "lastrec from gledger where glrecno=:nGlrecno and trandate<='2024-01-31' and not cleared "
    "order by grpbreak, trandate";

}  // namespace

// The payment voucher prints twice from one query: sstr1 alone turns PAYMENT VOUCHER into PETTY
// CASH VOUCHER, and the first case also lists PETTY CASH among the texts that must not appear. The
// second run has its own image name, repPvr-pc, to keep it apart from the first. The cheque query
// takes only transactions marked for cheque printing whose addref is still empty, with a credit on
// the bank account.
TEST_F(FormTemplateGolden, VouchersReceiptsAndChequesPrintOnePerTransaction) {
  const std::vector<FormCase> cases = {
      {"repPvr.rtm", PaymentQuery(Words(1500)), {{"cTrantype", Text("2")}},
       "reportname='printgltran', sstr1='PV'",
       {"PAYMENT VOUCHER", "PV0001", "05/01/2024", "CHQ 100231", "CAHAYA SUPPLIES SDN BHD",
        "Payment for supplies", "PINV-881", "20/12/2023", "1,500.00",
        "Ringgit Malaysia " + AmountInWords("eng", 1500), "Prepared By", "Approved By",
        "Received By", "PV0002"},
       {"PETTY CASH", "-1,500.00"}, 2},
      {"repPvr.rtm", PaymentQuery(Words(1500)), {{"cTrantype", Text("2")}},
       "reportname='printgltran', sstr1='PC'", {"PETTY CASH VOUCHER", "PV0001"}, {}, 2, "repPvr-pc"},
      {"repJv.rtm", "", {{"cTrantype", Text("3")}, {"nBatchrecno", Variant(1)}},
       "reportname='printgltran', sstr1='JV'",
       {"JOURNAL VOUCHER", "JV0001", "31/01/2024", "Accrual of office rent", "6100", "OFFICE RENT",
        "2100", "ACCRUED EXPENSES", "2,000.00", "Total (RM)", "Checked By"},
       {}, 1},
      {"repRct.rtm", ReceiptQuery(Words(500)), {{"cTrantype", Text(rtType_.c_str())}},
       "reportname='printgltran', sstr1='JV'",
       {"OFFICIAL RECEIPT", "RT0001", "20/01/2024", "AH CHONG TRADING", "5 JALAN BUNGA RAYA",
        "MBB 552211", "Ringgit Malaysia " + AmountInWords("eng", 500), "INV0001", "10/01/2024",
        "1,230.00", "500.00", "Payment received"},
       {}, 1},
      {"repRct2.rtm", ReceiptQuery(Words(500)), {{"cTrantype", Text(rtType_.c_str())}},
       "reportname='printgltran'",
       {"OFFICIAL RECEIPT", "RT0001", "AH CHONG TRADING", "500.00",
        "Ringgit Malaysia " + AmountInWords("eng", 500)},
       {"INV0001"}, 1},
      {"chqbank.rtm",
       "select c.batchid, a.record, a.trandate, a.tranno, a.desc, a.addref, b.glrecno, b.credit, "
       "a.payee, False as printchq, 'ONE THOUSAND FIVE HUNDRED' as amtinwords1, 'ONLY' as "
       "amtinwords2, False as manual, cast('' as char(80)) as payee1, cast('' as char(80)) as "
       "payee2, a.trandate as chqdate, a.batchrecno, 0 as cwbankrecno from gltran a left join "
       "gltran2 b on (a.record=b.gltranrecno) left join batch c on (a.batchrecno=c.record) where "
       "a.prnchq and a.addref='' and b.credit>0.00 and b.glrecno=:nGlrecno order by a.trandate, "
       "a.tranno",
       {{"nGlrecno", Variant(std::stoi(bankRecord_))}}, "reportname='chq'",
       {"STAMP DUTY PAID", "A/C PAYEE ONLY", "Tarikh", "BAYAR", "PAY", "ATAU PEMBAWA", "OR BEARER",
        "RINGGIT", "MALAYSIA", "RM", "CAHAYA SUPPLIES SDN BHD", "ONE THOUSAND FIVE HUNDRED",
        "**1,500.00", "TALLO TRADING SDN BHD",
        "JANGAN TANDATANGAN DI BAWAH GARISAN INI | NO SIGNATURE BELOW THIS LINE"},
       {}, 1},
  };
  // The cases run in the order listed and only read the fixture's rows, so a new case that changes
  // data would affect those after it.
  for (const FormCase& c : cases) Print(c);
}

// The company's name, account codes, tax codes, numbers and references at the widths their
// tables give them and ten-figure amounts print whole on the vouchers, receipts, the statement,
// the reminder, the payment history and the bank reconciliation.
TEST_F(FormTemplateGolden, LedgerFormsPrintFullWidthCodesAndLargeAmountsWhole) {
  // The rows below are written before the first Print and build on each other: the master rows
  // come first, then the transactions that need their record numbers.
  auto& co = Company();
  // Set ahead of the Print calls so that each form of this test is headed by the long name,
  // including the usual vouchers and receipts at the end.
  coname_ = kFullWidthCompanyName;
  co.Exec("insert into glac (glcode, glname, gltype, fincategory) values ('RENT-00001', 'OFFICE RENT', 'PL', 'EX')");
  co.Exec("insert into glac (glcode, glname, gltype, fincategory) values ('ACCR-00001', 'ACCRUED EXPENSES', 'BS', 'CL')");
  co.Exec("insert into taxcode (type, code, desc, rate) values ('PS', 'TX-RE-0001', 'Input tax', 6)");
  co.Exec("insert into gltran (trantype, tranno, trandate, desc, amt, batchrecno, cancelled) values ('3', "
          "'JV-2024-000000000001', '2024-01-31', 'Accrual of office rent', 9999999999.99, 1, False)");
  // The record numbers are read back by code because the later inserts refer to rows by number.
  // Each code must therefore be unique in its table, and its row must be inserted before it is
  // looked up here.
  const std::string jv = Record("select record from gltran where tranno='JV-2024-000000000001'");
  const std::string rent = Record("select record from glac where glcode='RENT-00001'");
  const std::string accr = Record("select record from glac where glcode='ACCR-00001'");
  const std::string tax = Record("select record from taxcode where code='TX-RE-0001'");
  // The two lines balance at 9999999999.99, debit against credit. Only this debit line names a tax
  // code; its taxdebit is zero, so TX-RE-0001 gets onto the voucher without changing the amounts.
  // The credit line has taxrecno 0.
  co.Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxdebit, taxrecno, isdebit) values (" + jv +
          ", " + rent + ", 9999999999.99, 0, 0, " + tax + ", True)");
  co.Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxdebit, taxrecno, isdebit) values (" + jv +
          ", " + accr + ", 0, 9999999999.99, 0, 0, False)");
  co.Exec("insert into ardata (arpcode, arpname, arpadd1, arpterms) values ('DBT0000001', "
          "'SYARIKAT PEMBINAAN DAN KEJURUTERAAN JAYA SDN. BHD.', '1 JALAN SATU', 30)");
  const std::string party = Record("select record from ardata where arpcode='DBT0000001'");
  // The invoice and the receipt below share the invref INV-2024-00000000001, which ties the
  // payment to the invoice. The references are 20 characters long and the party code 10, to fill
  // their columns on the statement.
  co.Exec("insert into arledger (arprecno, trandate, invref, ref, debit, discamt, trantype, tranrecno) values (" +
          party + ", '2024-01-10', 'INV-2024-00000000001', 'PO-2024-000000000001', 9999999999.99, 0, 'INV', 0)");
  co.Exec("insert into gltran (trantype, tranno, trandate, desc, amt, batchrecno, cancelled) values ('" + rtType_ +
          "', 'OR-2024-000000000001', '2024-01-20', 'Payment received', 1000, 1, False)");
  // The receipt's ledger row is negative and points through tranrecno at the gltran row just
  // inserted, so that insert has to come first. The forms are expected to show the amount as
  // 1,000.00.
  co.Exec("insert into arledger (arprecno, trandate, invref, ref, debit, discamt, trantype, tranrecno) values (" +
          party + ", '2024-01-20', 'INV-2024-00000000001', 'OR-2024-000000000001', -1000, 0, 'GLTRAN', " +
          Record("select record from gltran where tranno='OR-2024-000000000001'") + ")");
  // A credit that is not cleared and is dated before 31/01/2024, so kBankRecQuery picks it up. Its
  // amt is 0 less 9999999999.99, which is negative and puts it in group A with the other payments.
  co.Exec("insert into gledger (glrecno, trandate, tranno, addref, sdesc, debit, credit, cleared) values (" +
          bankRecord_ + ", '2024-01-30', 'PV-2024-000000000001', 'CHQ-2024-0000000001', 'RENT', 0, "
          "9999999999.99, False)");
  // The statement run's ageing holds this debtor only.
  co.Exec("delete from stmtage");
  // The ageing has to agree with the ledger rows above: 9,999,999,999.99 invoiced less 1,000.00
  // received leaves 9,999,998,999.99, the total expected on the statement.
  co.Exec("insert into stmtage (arprecno, month1, ttl) values (" + party + ", 9999998999.99, 9999998999.99)");
  // The ageing query is shared, so it may already be open on the rows deleted above. Closing and
  // opening it runs it again, and the statement then sees the new debtor's row.
  TTabraQuery* age = FindSharedQuery("qryStmtage");
  ASSERT_NE(age, nullptr);
  age->Close();
  age->Open();
  // Both ends of the number range name the same voucher. Batch 1 is also the batch of the usual
  // journal case, so without the range JV0001 could print here too and the expected single page
  // would not hold.
  Print({"repJv.rtm", "", {{"cTranno1", Text("JV-2024-000000000001")}, {"cTranno2", Text("JV-2024-000000000001")},
                          {"cTrantype", Text("3")}, {"nBatchrecno", Variant(1)}},
         "reportname='printgltran', sstr1='JV'",
         {"JOURNAL VOUCHER", "JV-2024-000000000001", "RENT-00001", "ACCR-00001", "TX-RE-0001", "9,999,999,999.99"},
         {}, 1, "repJv-long"});
  Print({"repDstmt.rtm", "", {{"cArpcode1", Text("DBT0000001")}, {"cArpcode2", Text("DBT0000001")}},
         "reportname='repdstmt', sstr1='Jan 2024'",
         {"STATEMENT OF ACCOUNT", "DBT0000001", "INV-2024-00000000001", "PO-2024-000000000001",
          "OR-2024-000000000001", "9,999,999,999.99", "1,000.00", "9,999,998,999.99"},
         {}, 1, "repDstmt-long"});
  Print({"repPayh.rtm", "", {{"cArpcode1", Text("DBT0000001")}, {"cArpcode2", Text("DBT0000001")}},
         "reportname='reppayhist', sstr1='01/01/2024', sstr2='31/01/2024'",
         {"PAYMENT HISTORY STATEMENT", "DBT0000001", "OR-2024-000000000001", "INV-2024-00000000001", "1,000.00"},
         {}, 1, "repPayh-long"});
  // The new payment makes four outstanding items, hence int1=4. The last text is the total of
  // unpresented payments: the fixture's 1,800.00 (1,500.00 and 300.00) and 9,999,999,999.99 make
  // 10,000,001,799.99, one digit longer than any single amount.
  Print({"repBankr.rtm", kBankRecQuery, {{"nGlrecno", Variant(std::stoi(bankRecord_))}},
         "reportname='repbankr', str1='Bank Account 3000 - MAYBANK CURRENT ACCOUNT', float1=10000, int1=4",
         {"PV-2024-000000000001", "CHQ-2024-0000000001", "9,999,999,999.99", "10,000,001,799.99"}, {}, 1,
         "repBankr-long"});
  // The vouchers, receipts and the reminder of the usual transactions under the company's name.
  const std::vector<FormCase> usual = {
      {"repPvr.rtm", PaymentQuery(Words(1500)), {{"cTrantype", Text("2")}},
       "reportname='printgltran', sstr1='PV'", {"PAYMENT VOUCHER", "PV0001"}, {}, 2, "repPvr-long"},
      {"repRct.rtm", ReceiptQuery(Words(500)), {{"cTrantype", Text(rtType_.c_str())}},
       "reportname='printgltran', sstr1='JV'", {"OFFICIAL RECEIPT", "RT0001"}, {}, 1, "repRct-long"},
      {"repRct2.rtm", ReceiptQuery(Words(500)), {{"cTrantype", Text(rtType_.c_str())}},
       "reportname='printgltran'", {"OFFICIAL RECEIPT", "RT0001"}, {}, 1, "repRct2-long"},
      {"repRmd.rtm",
       "select a.record as arprecno, 730.00 as odamt, a.arpcode, a.arpname, a.arpadd1, a.arpadd2, "
       "a.arpadd3, a.arpcp, a.arpcredit, a.arpterms, a.arptel1, a.arpsp from ardata a where "
       "a.arpcode between :cCode1 and :cCode2 order by a.arpcode",
       {{"cCode1", Text("DBT0000001")}, {"cCode2", Text("DBT0000001")}},
       "reportname='repremind', int1=60, sstr14='1', bool1=True", {"RE: OVERDUE ACCOUNT (DBT0000001)"},
       {}, 1, "repRmd-long"},
  };
  // These cases check only the heading and number in the text, since the other tests already check
  // the contents. The reminder's 730.00 is a constant in its query and has no link to this
  // debtor's ledger.
  for (const FormCase& c : usual) Print(c);
}

// Some cases also name texts that must stay off the page. BINTANG, a party that does get a label,
// must not show on the debtors' statement, and &odamt would mean that the reminder's placeholder
// was printed instead of RM730.00. The bin label case swaps a piece of the query's where clause to
// leave out non-stock items, so it depends on that exact wording in the query.
TEST_F(FormTemplateGolden, LedgerLettersStatementsAndLabelsPrintPerParty) {
  const std::vector<FormCase> cases = {
      {"repDstmt.rtm", "", {},
       "reportname='repdstmt', sstr1='Jan 2024', sstr2='Dec 2023', sstr3='Nov 2023', "
       "sstr4='Oct 2023', sstr5='Sep 2023'",
       {"STATEMENT OF ACCOUNT", "AH CHONG TRADING", "D100", "31/01/2024", "30 Days", "INV0001",
        "RT0001", "1,230.00", "500.00", "730.00", "Jan 2024", "Sep 2023", "Earlier", "Total Due",
        "Please settle the amount due", "1 of 1"},
       {"BINTANG"}, 1},
      {"repRmd.rtm",
       "select a.record as arprecno, 730.00 as odamt, a.arpcode, a.arpname, a.arpadd1, a.arpadd2, "
       "a.arpadd3, a.arpcp, a.arpcredit, a.arpterms, a.arptel1, a.arpsp from ardata a where "
       "a.arpcode between :cCode1 and :cCode2 order by a.arpcode",
       {{"cCode1", Text("D100")}, {"cCode2", Text("D100")}},
       "reportname='repremind', int1=60, sstr14='1', bool1=True",
       {"TALLO TRADING SDN BHD", "31 January 2024", "AH CHONG TRADING", "Dear Sir/Madam,",
        "RE: OVERDUE ACCOUNT (D100)", "Our records indicate", "RM730.00 remain outstanding",
        "Yours faithfully,"},
       {"&odamt"}, 1},
      {"repPayh.rtm", "", {},
       "reportname='reppayhist', sstr1='01/01/2024', sstr2='31/01/2024'",
       {"PAYMENT HISTORY STATEMENT", "From 01/01/2024 To 31/01/2024", "AH CHONG TRADING", "D100",
        "20/01/2024", "RT0001", "INV0001", "500.00", "Total Received"},
       {}, 1},
      {"repLbl.rtm", "", {}, "reportname='replabel'",
       {"AH CHONG TRADING", "5 JALAN BUNGA RAYA", "WILAYAH PERSEKUTUAN", "Attn: MR TAN",
        "BINTANG HARDWARE SDN BHD", "10200 GEORGETOWN"},
       {}, 1},
      {"repBlbl.rtm", "", {}, "reportname='repbinlbl'",
       {"Bin No.", "B-01-03", "A001", "WIDGET BLUE", "Unit: PCS", "B-02-01", "GADGET RED"},
       {"Non-Stock"}, 1, "", {{" where a.code between", " where not a.nonstock and a.code between"}}},
      {"repalbl.rtm", "", {}, "reportname='repasslbl'",
       {"OE-0001", "LASER PRINTER", "OE-0002", "AIR CONDITIONER", "OFFICE EQUIPMENT"}, {}, 1},
      {"repbcode.rtm", "", {}, "reportname='repbarcode'",
       {"WIDGET BLUE", "9555123400017", "RM 12.50", "GADGET RED", "A002", "RM 45.00"}, {}, 1},
  };
  // The loop has to finish before the credit terms are changed below, because the first case
  // expects D100 on 30 Days. It also leaves behind the barcode PDF that the scan at the end reads.
  for (const FormCase& c : cases) Print(c);
  // A cash customer (no credit terms) is on cash terms, as its invoices say.
  Company().Exec("update ardata set arpterms=0 where arpcode='D100'");
  Print({"repDstmt.rtm", "", {}, "reportname='repdstmt', sstr1='Jan 2024'",
         {"STATEMENT OF ACCOUNT", "AH CHONG TRADING", "Terms", "Cash"}, {"0 Days"}, 1, "repDstmt-cash"});
  // The bars scan back to the numbers printed under them.
  const std::string pdf = Company().DataDir() + "/repbcode.pdf";
  // The scan works on the file printed by the repbcode case above. With -singlefile the image is
  // named after the given root without a page number, so it lands at the PDF's path plus .png, the
  // name zbarimg is given below. Only page 1 is rendered, at 300 dpi to keep narrow bars distinct.
  const std::string render = "pdftoppm -png -r 300 -f 1 -l 1 -singlefile '" + pdf + "' '" + pdf + "'";
  // The test stops here if the rendering fails, for instance when pdftoppm is not installed, since
  // there would be no image to scan.
  ASSERT_EQ(std::system(render.c_str()), 0);
  // With --raw zbarimg writes the bare data of each symbol, one per line and without the symbology
  // prefix, so the checks search the whole output and do not rely on the order of the labels.
  const std::string scanned = CaptureOutput("zbarimg -q --raw '" + pdf + ".png'");
  EXPECT_NE(scanned.find("9555123400017"), std::string::npos) << scanned;
  EXPECT_NE(scanned.find("A002"), std::string::npos) << scanned;
}

// The tables are filled first, then each form is printed under the short and the long company
// name. The GST return borrows a shared query and gives it back, and the last part prints one
// statement again as a workbook and reads its cells.
TEST_F(FormTemplateGolden, ReturnsReconciliationAndFinancialStatementsPrintTheirFigures) {
  auto& co = Company();
  for (const char* row :
       {"'PROFIT AND LOSS ACCOUNT', '', '', '', ''", "'REVENUE', '', '', '', ''",
        "'   SALES', '', '', '12,000.00', '30,000.00'", "'', '', '', '----------', '----------'",
        "'   OFFICE RENT', '', '', '(2,000.00)', '(4,000.00)'",
        "'NET PROFIT', '', '', '10,000.00', '26,000.00'"})
    co.Exec(std::string("insert into bspltemp (col1, col2, col3, col4, col5) values (") + row + ")");
  // The row is matched by its full text, the three leading blanks included. Eight month columns of
  // 1,000.00 are stored, and the twelve-month case reads col6 to col9 a second time for its last
  // four months, so its total of 12,000.00 agrees with twelve columns.
  co.Exec("update bspltemp set col6='1,000.00', col7='1,000.00', col8='1,000.00', col9='1,000.00', "
          "col10='1,000.00', col11='1,000.00', col12='1,000.00', col13='1,000.00', "
          "coltotal='12,000.00' where col1='   SALES'");
  // The amounts are stored as formatted text, so a heading such as REVENUE is known by its empty
  // col4, and required is True for it. SALES and the dashed rule line have text there and get
  // False.
  const std::string bspl = "select *, if(col4='', True, False) as required from bspltemp order by record";
  // The first value is the form that nRecord selects and the second its subgroup. Form 1 has two
  // subgroups and is expected on two pages, form 2 has one and fits on a single page.
  for (const char* row :
       {"1, 1, 'STATEMENT OF FINANCIAL POSITION', '', '', '', '', '', '', 8",
        "1, 1, 'Non-current assets', '', '', '', '', '', '', 1",
        "1, 1, 'Office equipment', '5,000.00', '6,000.00', '', '', '', '', 1",
        "1, 2, 'Current assets', '', '', '', '', '', '', 1",
        "1, 2, 'Cash at bank', '10,000.00', '8,000.00', '', '', '', '', 1",
        "2, 1, 'ANALYSIS BY QUARTER', '', '', '', '', '', '', 8",
        "2, 1, 'Sales', '', '', '3,000.00', '4,000.00', '5,000.00', '12,000.00', 1"})
    co.Exec(std::string("insert into finstmt (glformrecno, subgroup, linedesc, col1, col2, col3, "
                        "col4, col5, col6, cols) values (") + row + ")");
  // The reconciliation figures follow from the fixture: 10,000.00 by the cash book, plus 1,800.00
  // of unpresented payments, less 1,200.00 of deposits not yet credited, gives 10,600.00 by the
  // bank statement, over three items.
  const std::vector<FormCase> cases = {
      {"repBankr.rtm", kBankRecQuery, {{"nGlrecno", Variant(std::stoi(bankRecord_))}},
       "reportname='repbankr', str1='Bank Account 3000 - MAYBANK CURRENT ACCOUNT', "
       "str2='As At 31/01/2024', float1=10000, int1=3",
       {"Bank Reconciliation Statement", "Bank Account 3000 - MAYBANK CURRENT ACCOUNT",
        "Balance As Per Cash Book", "10,000.00", "Add: Unpresented Cheques And Payments", "PV0001",
        "1,500.00", "PV0002", "300.00", "Total Unpresented", "1,800.00",
        "Less: Deposits Not Yet Credited", "RT0001", "1,200.00", "Total Not Yet Credited",
        "Balance As Per Bank Statement", "10,600.00", "Outstanding Items: 3"},
       {}, 1},
      {"repBspl.rtm", bspl, {},
       "reportname='pl', str1='PROFIT AND LOSS ACCOUNT', str2='FOR THE MONTH ENDED 31 JANUARY 2024'",
       {"TALLO TRADING SDN BHD", "PROFIT AND LOSS ACCOUNT", "FOR THE MONTH ENDED 31 JANUARY 2024",
        "Current Month", "Year To Date", "SALES", "12,000.00", "30,000.00", "OFFICE RENT",
        "(2,000.00)", "NET PROFIT", "26,000.00"},
       {"Accum. Depn."}, 1},
      {"repBspl2.rtm",
       "select record, col1, col6 as col2, col7 as col3, col8 as col4, col9 as col5, col10 as col6, "
       "col11 as col7, col12 as col8, col13 as col9, col6 as col10, col7 as col11, col8 as col12, "
       "col9 as col13, coltotal, if(col4='', True, False) as required from bspltemp order by record",
       {},
       "reportname='pl12', str1='PROFIT AND LOSS ACCOUNT', str2='FOR 12 MONTHS FROM FEB 2023 TO "
       "JAN 2024', sstr1='Feb 2023', sstr2='Mar 2023', sstr12='Jan 2024'",
       {"PROFIT AND LOSS ACCOUNT", "FOR 12 MONTHS FROM FEB 2023 TO JAN 2024", "Feb 2023",
        "Jan 2024", "Total", "SALES", "1,000.00", "12,000.00"},
       {}, 1},
      {"repFinst.rtm", "", {{"nRecord", Variant(1)}},
       "reportname='printformat', str1='Financial Statement'",
       {"STATEMENT OF FINANCIAL POSITION", "Non-current assets", "Office equipment", "5,000.00",
        "6,000.00", "Cash at bank", "10,000.00", "Page: 2"},
       {}, 2},
      {"repfins2.rtm", "", {{"nRecord", Variant(2)}},
       "reportname='printformat', str1='Financial Statement'",
       {"ANALYSIS BY QUARTER", "Sales", "3,000.00", "4,000.00", "5,000.00", "12,000.00"}, {}, 1},
      {"repGAF.rtm",
       "select 1 as lncnt, cast('C|TALLO TRADING SDN BHD|001234567890|01/01/2024|31/01/2024' as "
       "char(160)) as line from prefer",
       {}, "reportname='gaf'",
       {"TALLO TRADING SDN BHD - GST Audit File", "Line", "Record",
        "C|TALLO TRADING SDN BHD|001234567890|01/01/2024|31/01/2024"},
       {}, 1},
  };
  for (const FormCase& c : cases) Print(c);
  // The same under the company's name at its full width: headed whole.
  coname_ = kFullWidthCompanyName;
  // Each case is taken by value because its fields are changed here. The list itself must stay as
  // it is, since the workbook part further down copies its repFinst.rtm entry.
  for (FormCase c : cases) {
    // The figures were checked in the loop above, and several lists hold the short company name,
    // which is no longer the one in the heading. The forbidden texts and the page count stay in
    // the case.
    c.Texts.clear();
    // Dropping the four characters of .rtm gives the image its own name, for example repBankr-wide
    // for repBankr.rtm, so it does not collide with that of the first run.
    c.Png = c.Template.substr(0, c.Template.size() - 4) + "-wide";
    Print(c);
  }
  // The short name is put back for the prints that follow, the GST return and the workbook.
  coname_ = "TALLO TRADING SDN BHD";
  // The GST-03 return: the summary row stands in its query, the working rows drive the report.
  TTabraQuery* summary = FindSharedQuery("qryGst03ret");
  ASSERT_NE(summary, nullptr);
  summary->Close();
  // The design's text is kept so that it can be put back after the print. The query is shared, and
  // a later user would otherwise get the fixed figures set below.
  const std::string summaryDesign = summary->SQLText();
  // The figures are constants, and prefer only supplies the row, so the query gives one summary
  // row as long as prefer holds one. They agree with each other: 450.00 and 150.00 are 75.00 and
  // 25.00 percent of the 600.00 in c2.
  summary->SetSQLText(
      "select 10000.00 as c1, 600.00 as c2, 5000.00 as c3, 300.00 as c4, 1 as c5, 2000.00 as c6, "
      "1500.00 as c7, 0.00 as c8, 0.00 as c9, 0.00 as c10, 250.00 as c11, 0.00 as c12, 0.00 as c13, "
      "0.00 as c14, '46510' as c15, 450.00 as c16, '47191' as c17, 150.00 as c18, '00000' as c19, "
      "0.00 as c20, '00000' as c21, 0.00 as c22, '00000' as c23, 0.00 as c24, 0.00 as c25, "
      "75.00 as prct1, 25.00 as prct2, 0.00 as prct3, 0.00 as prct4, 0.00 as prct5, 0.00 as prct6 "
      "from prefer");
  summary->Open();
  // Three months go with the period from January to March and with the three month columns of the
  // working rows.
  co.Exec("update prefer set gstretnmonth=3");
  std::string working;
  // Amounts holds either four figures or none, as the loop below reads four whenever it is not
  // empty. The figures add up: 3000.00, 3500.00 and 3500.00 make 10000.00, and output tax of
  // 180.00 less input tax of 60.00 leaves the 120.00 payable in the first month.
  const struct {
    const char* Item;
    const char* Details;
    std::vector<const char*> Amounts;  // amt1, amt2, amt3, amt13; none: a heading row
  } rows[] = {{"5", "Output Tax", {}},
              {" a)", "Std Rated Supplies", {"3000.00", "3500.00", "3500.00", "10000.00"}},
              {" b)", "Total Output Tax", {"180.00", "210.00", "210.00", "600.00"}},
              {"", "", {}},
              {"6", "Input Tax", {}},
              {" a)", "Std Rated Acquisitions", {"1000.00", "1500.00", "2500.00", "5000.00"}},
              {" b)", "Total Input Tax", {"60.00", "90.00", "150.00", "300.00"}},
              {"", "", {}},
              {"7", "GST Payable", {"120.00", "120.00", "60.00", "300.00"}},
              {"8", "GST Claimable", {"0.00", "0.00", "0.00", "0.00"}},
              {"", "", {}},
              {"10", "Local 0-Rated Supplies", {"500.00", "700.00", "800.00", "2000.00"}}};
  // Each row becomes one select, joined by union all so that the repeated blank rows are kept. The
  // index plus one is stored as lineno, from 1 to 12.
  for (size_t i = 0; i < std::size(rows); ++i) {
    working += std::string(i ? " union all " : "") + "select " + std::to_string(i + 1) + " as lineno, cast('" +
               rows[i].Item + "' as char(5)) as item, cast('" + rows[i].Details + "' as char(30)) as details";
    const char* names[] = {"amt1", "amt2", "amt3", "amt13"};
    for (size_t c = 0; c < 4; ++c) {
      // A heading row gets nulls, so its amounts are empty and not 0.00. The cast gives them a
      // decimal type as well, which matters because the first select of the union is a heading and
      // would otherwise have untyped columns.
      working += std::string(", cast(") + (rows[i].Amounts.empty() ? "null" : rows[i].Amounts[c]) +
                 " as decimal(12,2)) as " + names[c];
    }
    working += " from prefer";
  }
  // A union promises no order of its own, so the rows are sorted by the number given to them
  // above.
  working += " order by lineno";
  Print({"repGst3r.rtm", working, {},
         "reportname='repgst03', str1='GST-03 Tax Return For The Taxable Period From 01/01/2024 To "
         "31/03/2024', sstr1='Jan/24', sstr2='Feb/24', sstr3='Mar/24'",
         {"GST-03", "001234567890", "Taxable Period From 01/01/2024 To 31/03/2024", "Output Tax",
          "Std Rated Supplies", "10,000.00", "Total Output Tax", "600.00", "Input Tax", "GST Payable",
          "300.00", "GST Claimable", "Refund Carried Forward", "Yes", "Local 0-Rated Supplies",
          "2,000.00", "Export Supplies", "1,500.00", "Other Supplies", "250.00",
          "Bad Debt Recovered", "46510", "450.00", "75.00%", "47191", "25.00%", "Others",
          // the working rows, month by month
          "Working", "Jan/24", "Feb/24", "Mar/24", "Period", "3,000.00", "3,500.00", "210.00", "2,500.00",
          // the working rows go on under their headings on the next page
          "Page: 2", "800.00"},
         {}, 2});
  // The query is closed before its text changes, as it was above, and is left closed with its
  // design text.
  summary->Close();
  summary->SetSQLText(summaryDesign);

  // The statement as a workbook (the dialog's default file is FINSTMT.XLS): descriptions in the
  // first column, the formatted amounts as numbers beside them.
  FormCase xls = *std::find_if(cases.begin(), cases.end(),
                               [](const FormCase& c) { return c.Template == "repFinst.rtm"; });
  // The copy keeps the template, parameter and expected texts of the printed case; only the output
  // file differs.
  xls.Output = "FINSTMT.XLS";
  Print(xls);
  // The file keeps the name typed; the reader goes by the ending, so it reads a copy.
  const std::string book = Company().DataDir() + "/FINSTMT.XLS";
  // Adding X to the name gives FINSTMT.XLSX, the ending the reader needs. copy_file throws if the
  // target already exists, so the copy must be made only once in a data directory.
  std::filesystem::copy_file(book, book + "X");
  const auto cells = report::testing::ReadXlsxCells(book + "X");
  // Zero stands for not found, as sheet rows count from 1. The row is looked up by its
  // description, so headings placed above it do not disturb the check.
  int row = 0;
  for (const auto& cell : cells)
    if (cell.Col == 1 && cell.Value == "Office equipment") row = cell.Row;
  // Without the row the checks below would have no cell to look at, so the test stops here.
  ASSERT_GT(row, 0);
  bool amount = false;
  for (const auto& cell : cells)
    if (cell.Row == row && cell.Col == 2) {
      // The flag records that the amount cell exists at all. If column 2 were missing from the
      // row, the two checks below would never run and the loop would pass in silence.
      amount = true;
      // The amount was stored as the text 5,000.00; a numeric cell holding 5000.0 shows that the
      // export turned it into a number a spreadsheet can add up.
      EXPECT_EQ(cell.Type, 'n');
      EXPECT_EQ(cell.Value, "5000.0");
    }
  EXPECT_TRUE(amount);
}

}  // namespace tb
