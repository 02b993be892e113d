// The ledger report dialog over a real company: the set-up of every code, the field checks and
// the common head, and the debtors' and creditors' ledgers, statements and ageing on documents
// posted through the posting primitives, their figures checked against the posted balances and
// each report's first page kept as PNG (report_repdlgr_*.png).
#include "reports/ledgerlists.h"
#include "reports/repdlgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/probeprocess.h"
#include "app/forms/format.h"
#include "app/forms/screens.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/ledgerrows.h"
#include "app/posting/testing/postdocs.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/mailsettings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/mail/testing/smtptestserver.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/report/testing/xlsxread.h"
#include "reports/emailpdf.h"
#include "reports/ledgerrep.h"
#include "reports/pdfqueue.h"
#include "reports/repcon.h"
#include "reports/reports.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::MoneyOf;

// General ledger accounts of the test documents. Debtor rows post to kControl against kBank,
// creditor rows to kPayables against kSales. The contra account hardly matters to these tests,
// which look at the party ledgers and at the general ledger summing to nil.
constexpr int32_t kSales = 4000, kControl = 3100, kBank = 3000, kPayables = 4100;

// Joins the text lines of a PDF in the order they are read, one per row. A search finds a string
// that stands within one line, and offsets in the result can be compared to tell what is printed
// before what.
std::string PdfText(const std::string& pdf) {
  std::string all;
  for (const std::string& line : report::testing::PdfLines(pdf)) all += line + "\n";
  return all;
}

// Fixture with a company whose ledgers are posted through the posting primitives, so that the
// reports can be compared with sums taken straight from the ledger tables. SetUp prepares
// templates, settings and one stock item; a test then calls PostLedgers for the common March 2024
// company or posts its own documents, and reads a data step through Produce or prints through the
// dialog with PrintToFile.
class RepdlgrTest : public TCompanyTest {
 protected:
  // The base set-up comes first because everything after it uses the company it opens. The item is
  // added last and has to exist before Invoice is called.
  void SetUp() override {
    TCompanyTest::SetUp();
    // A query module is created here just when the global dtaQry3 is still null. It must be
    // settled before the next line, which hands dtaQry3 to the report container.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    // The user log is switched on because several tests count its PRINT rows; with logging off
    // they could not tell a refused run from a completed one.
    SettingsBlock[slot::UserLogOn] = Variant(true);
    preview::RegisterPreviewer();
    const std::string dir = Company().DataDir();
    // The dialog reads its templates from the company's data directory, so they are copied there.
    // copy_file without options throws when the target exists, which makes a leftover or a
    // template listed twice stop the set-up at once.
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repDstmt.rtm", dir + "/repDstmt.rtm");
    for (const char* name : {"repdlgr.rtm", "repdaged.rtm", "repdagem.rtm"})
      std::filesystem::copy_file(std::string(TB_PROGRAM_DIR) + "/" + name, dir + "/" + name);
    // The five limits make six day buckets: 1 to 30 days is days1, 31 to 60 is days2, and so on up
    // to days6 for over 150. With agefollowmonth off, an item aged 46 days goes to days2, which
    // the ageing and statement tests count on.
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD', age1=30, age2=60, age3=90, age4=120, "
                   "age5=150, agefollowmonth=False, stmtremarks='Please settle within the credit terms.'");
    item_ = testing_posting::AddItem("ITEM", Currency::FromInt(1000));
  }
  // Undoes SetUp in reverse. The report container was given pointers to the query modules, so it
  // goes before own3_, and both go before the base class closes the company.
  void TearDown() override {
    preview::UnregisterPreviewer();
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }

  // Adds a debtor or creditor and returns its record number, looked up again by code, so a code
  // should be used once per table. The values are pasted into the SQL text as they are; a name
  // with an apostrophe would end the literal early.
  int32_t Party(const std::string& table, const std::string& code, const std::string& name,
                const std::string& email = "", bool stmtByEmail = false) {
    Company().Exec("insert into " + table + " (arpcode, arpname, arpemail, arpemailstmt, arpterms) values ('" +
                   code + "', '" + name + "', '" + email + "', " + (stmtByEmail ? "True" : "False") + ", 30)");
    return std::stoi(Company().Scalar("select record from " + table + " where arpcode='" + code + "'"));
  }
  // Posts a sales invoice of one line with quantity 1, so the invoice total equals the amount
  // given: 10000 cents posts 100.00. The document's record number comes from the counter that
  // PartyRow also advances, which keeps the numbers of all test documents apart.
  void Invoice(int32_t party, const std::string& no, TDateTime date, int64_t cents) {
    testing_posting::TInvoice inv;
    inv.Record = ++record_;
    inv.Number = no;
    inv.Party = party;
    inv.Date = date;
    inv.SalesAccount = kSales;
    inv.ControlAccount = kControl;
    inv.Lines = {{item_, Currency::FromInt(1), Cents(cents)}};
    testing_posting::PostInvoice(inv);
  }
  // A party-ledger row with its GL pair: receipts and notes of debtors (negative), creditors'
  // invoices (negative) and payments (positive).
  void PartyRow(TPartySide side, int32_t party, const std::string& type, const std::string& invref,
                const std::string& ref, TDateTime date, int64_t cents) {
    // One flag picks both the ledger table and the pair of accounts, so the party row and its
    // general ledger rows cannot land on different sides.
    const bool debtors = side == TPartySide::Debtors;
    // The party row and its two general ledger rows are posted in one transaction that names both
    // tables, so the sub-ledger and the general ledger move together.
    InCompanyTransaction({debtors ? "arledger" : "apledger", "gledger"}, [&] {
      TPartyRow row;
      row.Side = side;
      row.Party = party;
      row.Date = date;
      // invref is the document this row is set against, ref the row's own number. Passing the same
      // text for both makes a row that stands alone: an invoice, or an unapplied credit such as
      // OR0004.
      row.InvoiceRef = invref;
      row.Ref = ref;
      // The party ledger takes the signed amount in its debit column, so a receipt is a negative
      // debit. Balance relies on this when it sums debit and discount without looking at a credit
      // column.
      row.Debit = Cents(cents);
      row.Trantype = type;
      // The counter moves once per document here; the two general ledger rows below reuse the
      // value, which ties all three rows to the same document.
      row.Tranrecno = ++record_;
      PostPartyRow(row);
      TGlRow control, other;
      control.Account = debtors ? kControl : kPayables;
      other.Account = debtors ? kBank : kSales;
      for (TGlRow* g : {&control, &other}) {
        g->Date = date;
        g->Number = ref;
        g->Trantype = type;
        g->Tranrecno = record_;
      }
      // The general ledger takes positive amounts, so the sign chooses the column instead. A
      // receipt of -4000 credits 3100 and debits 3000 with 40.00; a supplier payment of 20000
      // debits 4100 and credits 4000 with 200.00. Either way the pair sums to nil.
      const Currency amount = Cents(cents < 0 ? -cents : cents);
      (cents < 0 ? control.Credit : control.Debit) = amount;
      (cents < 0 ? other.Debit : other.Credit) = amount;
      PostGlRow(control);
      PostGlRow(other);
    });
  }
  // The reference figure for the reports: the party's balance at the end of the given date, summed
  // from the ledger table itself without any report code. Creditors come out negative, as their
  // invoices are posted with a minus sign.
  Currency Balance(const char* ledger, int32_t party, TDateTime date) {
    return MoneyOf(std::string("select sum(debit+discamt) from ") + ledger +
                       " where arprecno=:p and trandate<=:d",
                   {{"p", Variant(party)}, {"d", Variant::FromDate(date)}});
  }

  // The company of the ledger tests, dated around March 2024.
  void PostLedgers() {
    // D004 is flagged for statements by e-mail and has an address; D005 is flagged without one.
    // The pair separates the debtors who are e-mailed from those who still get paper.
    d1_ = Party("ardata", "D001", "AH CHONG TRADING");
    d2_ = Party("ardata", "D002", "BINTANG HARDWARE");
    d3_ = Party("ardata", "D003", "CAHAYA ENTERPRISE");
    d4_ = Party("ardata", "D004", "DELIMA STORE", "accounts@delima.example", true);
    d5_ = Party("ardata", "D005", "EMAS MOTOR", "", true);
    c1_ = Party("apdata", "C001", "SUPPLIER ONE");
    // D001 is the debtor with a brought-forward balance and activity: 100.00 stands at 1 March,
    // 40.00 is received on 10 March against INV0001 and 250.00 is invoiced on 15 March, leaving
    // 310.00 on 31 March.
    Invoice(d1_, "INV0001", EncodeDate(2024, 1, 1), 10000);
    Invoice(d1_, "INV0002", EncodeDate(2024, 3, 15), 25000);
    PartyRow(TPartySide::Debtors, d1_, "RT", "INV0001", "OR0001", EncodeDate(2024, 3, 10), -4000);
    // D002 owes 80.00 when the period starts and pays it within the period. It ends at zero but
    // has activity, so the ledger and the statement must show it while the ageing leaves it out.
    Invoice(d2_, "INV0003", EncodeDate(2024, 2, 20), 8000);
    PartyRow(TPartySide::Debtors, d2_, "RT", "INV0003", "OR0002", EncodeDate(2024, 3, 5), -8000);
    // D003 was settled in January, before the period. With a zero balance and nothing in March it
    // should appear in none of the reports.
    Invoice(d3_, "INV0004", EncodeDate(2024, 1, 10), 5000);
    PartyRow(TPartySide::Debtors, d3_, "RT", "INV0004", "OR0003", EncodeDate(2024, 1, 20), -5000);
    // The statement example: 100.00 at age 46 and an unapplied payment of 30.00.
    Invoice(d4_, "INV0005", end_ - 45, 10000);
    // The receipt carries its own number as invoice reference, so it is not applied to INV0005.
    // The invoice is dated 15 February, age 46 counting both ends, and the receipt 21 March; the
    // balance is 70.00.
    PartyRow(TPartySide::Debtors, d4_, "RT", "OR0004", "OR0004", end_ - 10, -3000);
    // Older than 150 days, and in the thirteenth month back.
    Invoice(d5_, "INV0006", EncodeDate(2023, 3, 15), 2000);
    // Dated 29 March, this falls in the first day bucket while INV0006 falls in the last, so D005
    // has 30.00 spread over both ends of the ageing.
    Invoice(d5_, "INV0007", end_ - 2, 1000);
    // Zero at the end through an unapplied credit of its own reference, both in the period.
    d6_ = Party("ardata", "D006", "FAJAR BOOKS");
    Invoice(d6_, "INV0008", EncodeDate(2024, 3, 2), 5000);
    PartyRow(TPartySide::Debtors, d6_, "RT", "OR0005", "OR0005", EncodeDate(2024, 3, 12), -5000);
    // The creditor side has the opposite signs: the invoice is -500.00 and the payment +200.00, so
    // C001 stands at -300.00 on 31 March.
    PartyRow(TPartySide::Creditors, c1_, "APINV", "PI0001", "PI0001", EncodeDate(2024, 2, 1), -50000);
    PartyRow(TPartySide::Creditors, c1_, "PV", "PI0001", "PV0001", EncodeDate(2024, 3, 20), 20000);
    // Checks that the postings balance before any report is judged by them. A fatal assertion
    // leaves just this function, not the calling test, so a failure here can be followed by
    // further failures that are its consequence.
    ASSERT_EQ(MoneyOf("select sum(debit) - sum(credit) from gledger"), Currency{});
  }

  // The open result of a data step, by party: the sum of a column and the rows.
  struct TResult {
    // Totals per party code. An entry appears as soon as the party has a row, even when its sum is
    // zero, so Sum.count tells a party that was left out from one that was reported at 0.00.
    std::map<std::string, Currency> Sum;
    // The references keep the order of the query's rows, which lets the tests check sorting as
    // well as selection.
    std::map<std::string, std::vector<std::string>> Refs;
    std::map<std::string, std::map<std::string, Currency>> Columns;  // further column -> party -> sum
  };
  // Runs a data step without dialog or printing and gathers its open query by party. The query
  // belongs to the shared query module, so its design text is saved before the run and put back
  // afterwards; otherwise one run's changes would carry over into the next use of the same query.
  TResult Produce(const TLedgerRun& run, const std::string& query, const std::string& column,
                  const std::vector<std::string>& more = {}) {
    TTabraQuery& q = dtaQry->Query(query);
    const std::string design = q.SQLText();
    TResult r;
    // A non-fatal check, since an ASSERT cannot be used in a function that returns a value. If the
    // step fails, the failure is recorded and the loop below still runs on the query.
    EXPECT_EQ(ProduceLedgerData(run, q), TLedgerOutcome::Ready);
    for (q.First(); !q.Eof(); q.Next()) {
      const std::string code = q.FieldByName("arpcode")->AsString();
      r.Sum[code] += q.FieldByName(column)->AsCurrency();
      r.Refs[code].push_back(q.FieldByName("invref")->AsString());
      for (const std::string& c : more) r.Columns[c][code] += q.FieldByName(c)->AsCurrency();
    }
    q.Close();
    q.SetSQLText(design);
    return r;
  }
  // The run most data tests start from: the code with the period 1 to 31 March 2024 and everything
  // else at its defaults. Tests then set single options such as Unpaid, Zero or Orderbyinv on the
  // copy.
  TLedgerRun Run(int code) {
    TLedgerRun run;
    run.Code = code;
    run.Date1 = EncodeDate(2024, 3, 1);
    run.Date2 = end_;
    return run;
  }
  // Prints the code through the dialog to a PDF in the company directory, keeps page 1 as PNG.
  std::string PrintToFile(TfrmRepdlgr& d, const std::string& name) {
    // The steps follow a user's: file output chosen, name typed, field left, dates set, OK
    // pressed. Leaving the name field puts the name in capitals, so callers pass names that are
    // already so. If the file exists the dialog asks before overwriting; a caller printing twice
    // to one name has to remove the file or prepare an answer.
    const std::string file = Company().DataDir() + "/" + name;
    d.rdbFile.SetChecked(true);
    d.edtFilename.SetText(file);
    d.edtFilenameExit();
    d.datStarting.SetDate(EncodeDate(2024, 3, 1));
    d.datEnding.SetDate(end_);
    d.cmdOKClick();
    EXPECT_TRUE(OSFileExists(file)) << file;
    return file;
  }
  // Counts the logged prints of the whole company, so tests take the count before a run and
  // compare it afterwards.
  int LogRows() { return std::stoi(Company().Scalar("select count(*) from userlog where action='PRINT'")); }

  // Holds the query module just when this fixture made it, and stays null when one existed. It is
  // declared before repcon_, so it would also be destroyed after it.
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
  // record_ is raised before each use, so the first document gets 1001. Invoice and PartyRow share
  // it; a test posting in another way should take its number from here too.
  int32_t item_ = 0, record_ = 1000;
  int32_t d1_ = 0, d2_ = 0, d3_ = 0, d4_ = 0, d5_ = 0, d6_ = 0, c1_ = 0;
  // The ending date of the standard period. Several documents are dated relative to it, so moving
  // it would shift their ages and the expected buckets.
  const TDateTime end_ = EncodeDate(2024, 3, 31);
};

// --- Set-up of every code -----------------------------------------------------------------------

TEST_F(RepdlgrTest, EveryCodeSetsUpItsCaptionRangeDatesTemplateAndFile) {
  constexpr const char* D = "Debtor Codes (Press F2 To Select)";
  constexpr const char* C = "Creditor Codes (Press F2 To Select)";
  constexpr const char* G = "GL Codes (Press F2 To Select)";
  constexpr const char* S = "Stock Codes (Press F2 To Select)";
  constexpr const char* A = "Asset Codes (Press F2 To Select)";
  constexpr const char* E = "Employee Codes (Press F2 To Select)";
  constexpr const char* W = "Warranty No. (Press F2 To Select)";
  struct TCase {
    // The literal code numbers are written out on purpose of comparison: the table does not go
    // through the named constants, so a constant whose value changed would show up as a failing
    // row.
    int Code;
    const char* Caption;
    const char* Range;  // "": hidden
    int32_t Lookup;
    int Dates;  // 0 none, 1 as at, 2 both
    const char* Template;
    const char* File;
  };
  const TCase cases[] = {
      {4000070, "Print Debtors' Ledger", D, 9800000, 2, "repDlgr.rtm", "DLEDGER.PDF"},
      {4001035, "Print Creditors' Ledger", C, 9800050, 2, "repDlgr.rtm", "CLEDGER.PDF"},
      {4000065, "Print Debtors' Statement Of Accounts", D, 9800000, 2, "repDstmt.rtm", "DSTMT.PDF"},
      {4000075, "Print Debtors' Ageing Report", D, 9800000, 2, "repDaged.rtm", "DAGEING.PDF"},
      {4001037, "Print Creditors' Ageing Report", C, 9800050, 2, "repDaged.rtm", "CAGEING.PDF"},
      {4001085, "Print List Of Debtors' Account Balances", D, 9800000, 1, "repDrasm.rtm", "DRACSUM.PDF"},
      {4001090, "Print List Of Creditors' Account Balances", C, 9800050, 1, "repDrasm.rtm", "CRACSUM.PDF"},
      {4001095, "Print List Of Outstanding Debtors' Invoices", D, 9800000, 1, "repOutdr.rtm", "OUTDRINV.PDF"},
      {4001100, "Print List Of Outstanding Creditors' Invoices", C, 9800050, 1, "repOutdr.rtm",
       "OUTCRINV.PDF"},
      {4000080, "Print Reminder Letters", D, 9800000, 0, "repRmd.rtm", "REMINDER.PDF"},
      {4000085, "Print Debtor Mailing Labels", D, 9800000, 0, "repLbl.rtm", "LABEL.PDF"},
      {4001039, "Print Creditor Mailing Labels", C, 9800050, 0, "repLbl.rtm", "LABEL.PDF"},
      {4000090, "Print 50 Fastest Paying Debtors' List", "", 9800000, 2, "repFastp.rtm", "FASTPAY.PDF"},
      {4000095, "Print 50 Slowest Paying Debtors' List", "", 9800000, 2, "repFastp.rtm", "SLOWPAY.PDF"},
      {4001180, "Print Debtors' GST Verification Status Report", D, 9800000, 0, "repGstvs.rtm", "DGSTVS.PDF"},
      {4001185, "Print Creditors' GST Verification Status Report", C, 9800050, 0, "repGstvs.rtm",
       "CGSTVS.PDF"},
      {4001220, "Print Profit Analysis By Invoice Report", "Invoice Numbers (Press F2 To Select)", 9800115, 0,
       "repProf.rtm", "PROFANLY.PDF"},
      {4001225, "Print Payment History Statement", D, 9800000, 2, "repPayh.rtm", "PAYHIST.PDF"},
      {4001210, "Print GL Transactions List With Non-Normal GST Selections", "", 9800000, 2, "repGlnon.rtm",
       "GLNON.PDF"},
      {4001005, "Print Chart Of Accounts", G, 9000155, 0, "repChart.rtm", "CHARTACS.PDF"},
      {4001010, "Print Trial Balance", G, 9000155, 2, "repTb.rtm", "TBALANCE.PDF"},
      {4001012, "Print Group Report (First Fiscal Date: 01/01/2024)", "Group Codes (Press F2 To Select)",
       9000240, 1, "repGrrep.rtm", "GROUPREP.PDF"},
      {4001015, "Print General Ledger", G, 9000155, 2, "repGlgr.rtm", "GLEDGER.PDF"},
      {4001017, "Print Trend Analysis Report", G, 9000155, 1, "repTrend.rtm", "TREND.PDF"},
      {4001080, "Print List Of GL Account Balances", "Group Code (Press F2 To Select)", 9000240, 1,
       "repGlasm.rtm", "GLACSUM.PDF"},
      {4001200, "Print GL Transactions With Tax Codes", G, 9000155, 2, "repGltax.rtm", "GLTRNTAX.PDF"},
      {4000040, "Print Stock Data List", S, 9800100, 0, "repStlst.rtm", "STOKLIST.PDF"},
      {4001115, "Print Stocktake Worksheet", S, 9800100, 0, "repStake.rtm", "STOKTAKE.PDF"},
      {4001215, "Print Barcodes", S, 9800100, 0, "repbcode.rtm", "BARCODE.PDF"},
      {4001040, "Print Stock Movement Report", S, 9800100, 2, "repStmvd.rtm", "STOKMOVE.PDF"},
      {4001190, "Print Stock Valuation Report", S, 9800100, 2, "repStkv.rtm", "STKVALUE.PDF"},
      {4001120, "Print Receipts From Suppliers Report", C, 9800050, 2, "repRctsu.rtm", "RCTSUPP.PDF"},
      {4001045, "Print Asset Categories list", "Category Codes (Press F2 To Select)", 9000245, 0, "repacat.rtm",
       "ASSETCAT.PDF"},
      {4001135, "Print Asset Warranty Expiry list", "", 9800000, 2, "repawar.rtm", "WARRANTY.PDF"},
      {4001140, "Print Asset Labels", A, 9000195, 0, "repalbl.rtm", "ASSETLBL.PDF"},
      {4001145, "Print Asset Depreciation/Amortisation List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001150, "Print Asset Cost Addition List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001155, "Print Asset Disposal List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001160, "Print Asset Revaluation List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001165, "Print Asset Scrap List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001170, "Print Asset Repairs And Maintenance List", A, 9000195, 2, "repadepn.rtm", "ASSETDPN.PDF"},
      {4001175, "Print 12 Month Depreciation List", A, 9000195, 2, "rep12ass.rtm", "12ASSET.PDF"},
      {2020025, "Print Expense Limits List", E, 9000320, 0, "repExlmt.rtm", "EXLIMIT.PDF"},
      {2021030, "Print Expense Claims List", E, 9000320, 2, "repExclm.rtm", "EXCLAIM.PDF"},
      {4001070, "Print Expense Claims Analysis Report By Employees", E, 9000320, 2, "repExany.rtm",
       "EXANLY.PDF"},
      {4001072, "Print Expense Claims Analysis Report By Expenses", "Expense Codes (Press F2 To Select)",
       9000315, 2, "repExany.rtm", "EXANLY.PDF"},
      {4001074, "Print Expense Claims Analysis Report By Dates", "", 9800000, 2, "repExan2.rtm", "EXANLY.PDF"},
      {4001060, "Print Warranty List", W, 9000200, 2, "repWlist.rtm", "WARRLIST.PDF"},
      {4001065, "Print Warranty Claims List", W, 9000200, 2, "repWclst.rtm", "WARCLIST.PDF"},
  };
  // Both counts are checked so that the table and the program's list stay in step: adding a code
  // to the program fails here until the table gets its row.
  ASSERT_EQ(std::size(cases), 49u);
  ASSERT_EQ(LedgerReportCodes().size(), 49u);
  // The group report's caption contains the first fiscal date, worked out from these settings:
  // month 1 of 2024 gives the 01/01/2024 expected in the table.
  Company().Exec("update prefer set fiscalmonth1=1, currentyear=2024");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TfrmRepdlgr d;
    // Tag must be set before FormShow, because the code in it decides the whole layout. A fresh
    // dialog per code also keeps one code's set-up from hiding what another fails to set.
    d.SetTag(c.Code);
    d.FormShow();
    EXPECT_EQ(d.Caption(), c.Caption);
    EXPECT_EQ(d.grpCode.Visible(), *c.Range != '\0');
    if (*c.Range) EXPECT_EQ(d.grpCode.Caption(), c.Range);
    // The lookup kind is compared even for codes whose range group is hidden; their rows give
    // 9800000 as well.
    EXPECT_EQ(d.Layout().LookupKind, c.Lookup);
    EXPECT_EQ(d.grpDate.Visible(), c.Dates != 0);
    // An "as at" report shows one picker, the starting one, so the ending picker's visibility
    // tells 1 from 2. It is not checked when the whole group is hidden.
    if (c.Dates) EXPECT_EQ(d.datEnding.Visible(), c.Dates == 2);
    EXPECT_EQ(d.TemplateName(), c.Template);
    EXPECT_EQ(d.grpOutput.Caption(), "Output Options (" + UpperCase(std::string(c.Template)) + ")");
    const std::string file = d.edtFilename.Text();
    // The proposed name carries the company's folder in front, so just its end is compared with
    // the expected file name.
    EXPECT_EQ(file.substr(file.size() - std::string(c.File).size()), c.File);
    // Three codes can go out by e-mail: the statement, the reminder letters and the payment
    // history. For all the others both the E-mail choice and chkInclude must be hidden.
    const bool email = c.Code == 4000065 || c.Code == 4000080 || c.Code == 4001225;
    EXPECT_EQ(d.rdbEmail.Visible(), email);
    EXPECT_EQ(d.chkInclude.Visible(), email);
    if (c.Code == 4001180 || c.Code == 4001185) {
      EXPECT_EQ(d.grpRange.Caption(), "Selection Range");
      EXPECT_FALSE(d.grpCriteria.Visible());
    }
    d.FormClose();
  }
}

// --- Field checks and the common head -----------------------------------------------------------

TEST_F(RepdlgrTest, DatesAreCheckedOnTheLedgersButNotOnTheAgeing) {
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsLedgerPrint);
  d.FormShow();
  d.datStarting.SetDate(EncodeDate(2024, 3, 31));
  d.datEnding.SetDate(EncodeDate(2024, 3, 1));
  // Setting a date does not check it in this test; the check comes with leaving the picker. 31
  // March to 1 March is the wrong order, so the picker that was left is marked yellow and OK is
  // disabled.
  d.datStartingExit(true);
  EXPECT_EQ(d.datStarting.Hint(), "Starting date must be earlier than or equal to the ending date");
  EXPECT_EQ(d.datStarting.Color(), clYellow);
  EXPECT_FALSE(d.cmdOK.Enabled());
  d.datEnding.SetDate(EncodeDate(2024, 4, 30));
  // Leaving the ending picker judges the pair again, and the mark on the starting picker must go
  // too. If just the picker being left were cleared, OK would stay disabled although both dates
  // are right.
  d.datStartingExit(false);
  EXPECT_EQ(d.InvalidFieldCount(), 0);
  EXPECT_EQ(d.datStarting.Color(), clWindow);
  EXPECT_TRUE(d.cmdOK.Enabled());

  TfrmRepdlgr ageing;
  ageing.SetTag(code::DebtorsAgeingReportPrint);
  ageing.FormShow();
  ageing.datStarting.SetDate(EncodeDate(2024, 3, 31));
  ageing.datEnding.SetDate(EncodeDate(2024, 3, 1));
  ageing.datStartingExit(true);
  ageing.datStartingExit(false);
  EXPECT_EQ(ageing.InvalidFieldCount(), 0);
  // The ageing has this option ticked but hidden, so the user cannot change it. That is why the
  // data tests set Unpaid themselves when they run the ageing without the dialog.
  EXPECT_TRUE(ageing.chkUnpaid.Checked());
  EXPECT_FALSE(ageing.chkUnpaid.Visible());
  // Changing the tick by code is enough to switch from the day template to the month template; the
  // click handler is not called here.
  ageing.chkBydays.SetChecked(false);
  EXPECT_EQ(ageing.TemplateName(), "repDagem.rtm");
}

TEST_F(RepdlgrTest, TheProposedFileIsInTheCurrentCompanysFolderNotWhereTheProgramStarted) {
  // A folder beside the company's becomes the current directory, so a proposal built from the
  // current directory would differ visibly from one built from the company's folder.
  const std::filesystem::path startup = Company().DataDir() + "/../startup-folder";
  std::filesystem::create_directories(startup);
  // The folder the test was started in may be gone (an earlier case's temporary one).
  std::error_code cwdGone;
  const std::filesystem::path before = std::filesystem::current_path(cwdGone);
  std::filesystem::current_path(startup);
  for (const int code : {code::DebtorsLedgerPrint, code::DebtorsStatementOfAccountsPrint, code::TrialBalancePrint}) {
    TfrmRepdlgr d;
    d.SetTag(code);
    d.FormShow();
    // rfind with position 0 can match just at the start, so 0 means the path begins with the
    // company's folder.
    EXPECT_EQ(d.edtFilename.Text().rfind(Company().DataDir() + "/", 0), 0u) << code << ": " << d.edtFilename.Text();
  }
  // The directory is process-wide and would affect later tests. When the earlier one no longer
  // existed, the system's temporary folder is used, as there is nothing to go back to.
  std::filesystem::current_path(cwdGone ? std::filesystem::temp_directory_path() : before);
}

TEST_F(RepdlgrTest, FileNamesRefusalsAndTheLogOfARun) {
  PostLedgers();
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsLedgerPrint);
  d.FormShow();
  d.rdbFile.SetChecked(true);
  // A bare name is completed on leaving the field: "ledger" becomes "LEDGER.PDF", in capitals and
  // with the PDF extension added.
  d.edtFilename.SetText("ledger");
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Text(), "LEDGER.PDF");
  // Spaces alone count as blank. The field is marked and OK disabled until a usable name is
  // entered, which the next step does with LEDGER.XLS.
  d.edtFilename.SetText("  ");
  d.edtFilenameExit();
  EXPECT_EQ(d.edtFilename.Hint(), SBlankFileName);
  EXPECT_FALSE(d.cmdOK.Enabled());

  // An existing file whose overwrite is refused: nothing logged.
  const std::string file = Company().DataDir() + "/LEDGER.XLS";
  std::ofstream(file) << "old";
  d.edtFilename.SetText(file);
  d.edtFilenameExit();
  const int before = LogRows();
  // Answers are prepared before the click, since the question comes up inside it. No ends the run
  // before the log row is written.
  Ui().Answer(TModalResult::No);
  d.cmdOKClick();
  EXPECT_EQ(LogRows(), before);
  // Overwritten: the workbook of the Excel device, read back independently.
  Ui().Answer(TModalResult::Yes);
  d.datStarting.SetDate(EncodeDate(2024, 3, 1));
  d.datEnding.SetDate(end_);
  d.cmdOKClick();
  EXPECT_EQ(LogRows(), before + 1);
  bool found = false;
  // The workbook is of the current format whatever its name; the reader goes by the extension.
  const std::string copy = Company().DataDir() + "/ledger-copy.xlsx";
  // The extension .XLS stays in the name the user gave while the reader needs .xlsx, hence a copy
  // rather than a rename of the printed file.
  std::filesystem::copy_file(file, copy);
  for (const auto& cell : report::testing::ReadXlsxCells(copy, true)) found |= cell.Value == "INV0002";
  EXPECT_TRUE(found);
  // With the refused run not logged there is a single PRINT row to read. An empty code range is
  // logged as "!!" to "zz", the dialog's lowest and highest codes, and the whole remark is cut at
  // 100 characters.
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='PRINT'"),
            ("Range: !! To zz, Dates: 01/03/2024 To 31/03/2024, FILE: " + FileNameInCapitals(file)).substr(0, 100));
  EXPECT_EQ(d.staBar.Panel(0).Text, "Ready");
}

TEST_F(RepdlgrTest, EmailRefusedLogsNothingAndAnEmailRunLogsItsFile) {
  PostLedgers();
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  d.rdbEmail.SetChecked(true);
  d.datStarting.SetDate(EncodeDate(2024, 3, 1));
  d.datEnding.SetDate(end_);
  const int before = LogRows();
  // Refusing the e-mail question must leave no trace: neither a log row nor a file in the queue
  // table pdfemlst.
  Ui().Answer(TModalResult::No);
  d.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, "Are you sure you want to EMAIL the statement(s)?");
  EXPECT_EQ(LogRows(), before);
  EXPECT_EQ(Company().RowCount("pdfemlst"), 0);

  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  const std::string remark = Company().Scalar("select remarks from userlog where action='PRINT'");
  // The log's remark column holds 100 characters; a long build path is cut there.
  const std::size_t at = remark.find("FILE: ");
  ASSERT_NE(at, std::string::npos) << remark;
  EXPECT_EQ(remark.substr(at), ("FILE: " + FileNameInCapitals(d.edtFilename.Text())).substr(0, 100 - at));
  // D004 takes statements by e-mail; D005 is flagged without an address and gets paper.
  EXPECT_EQ(d.LastRunQueued(), 1);
  EXPECT_EQ(Company().Scalar("select arpcode from pdfemlst"), "D004");
  const std::string pdf = OSPath(Company().Scalar("select filename from pdfemlst where arpcode='D004'"));
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("DELIMA STORE"), std::string::npos) << text;
  // 100.00 less the unapplied 30.00. The figure has to come from D004's own row of the ageing, not
  // from whichever debtor was processed first.
  EXPECT_NE(text.find("70.00"), std::string::npos) << "its own ageing total\n" << text;
  report::testing::KeepFirstPage(pdf, "repdlgr_stmt_email");
}

// Statements e-mailed as the user does it (output Email, the sending window on its worker) to a
// real SMTP server, once for each form of the company's sender, to a debtor whose address carries
// a name: the envelope takes the bare addresses, the From and To headers (read back by Python's
// own parser) the names and addresses.
TEST_F(RepdlgrTest, StatementsGoOutWithEachFormOfSender) {
  PostLedgers();
  TTestTempDir dir;
  TSmtpTestServer server(dir.Path(), TSmtpTestServer::TMode::Plain, "u", "secret");
  // The password is stored enciphered, as the settings expect, and the port is passed as a
  // parameter because it comes from the running test server.
  RunSql("update prefer set emailtested=True, emailsecure=False, emailsvr='127.0.0.1', emailname='u', "
         "emailpass=:cPass, emailport=:nPort, emailpausecnt=0",
         {{"cPass", Variant(EncipherMailPassword("secret"))}, {"nPort", Variant(int32_t{server.Port()})}});
  // The address includes a display name, so the test can tell the envelope, which takes the bare
  // address, from the To header, which keeps the name. The debtor has to be posted before this
  // update.
  Company().Exec("update ardata set arpemail='Delima Accounts <accounts@delima.example>' where arpcode='D004'");
  // Makes the sending window available, so the run goes on from the queue to actual sending. The
  // hook is global and is set back to null at the end of the test.
  RegisterEmailPdfScreen();
  // The script decodes the From and To headers of a saved message and writes them as cp1252 bytes,
  // each followed by a bar. The name with \xE9 in the table can then be compared byte for byte.
  std::ofstream(dir / "headers.py") << "import email,sys\n"
                                       "from email.header import decode_header, make_header\n"
                                       "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                       "for h in ('From','To'):\n"
                                       "  sys.stdout.buffer.write(str(make_header(decode_header(m[h]))).encode('cp1252')+b'|')\n";
  struct TCase {
    std::string Sender, Envelope, FromHeader;
  };
  // The sender forms differ in what they need: a bare address, a plain name, a name outside ASCII
  // that has to be encoded in the header, and a quoted name whose comma would otherwise split it
  // into two addresses.
  const TCase cases[] = {
      {"accounts@tallo.example", "accounts@tallo.example", "accounts@tallo.example"},
      {"Accounts <accounts@example.com>", "accounts@example.com", "Accounts <accounts@example.com>"},
      {"Jos\xE9 Tan <jose@tallo.example>", "jose@tallo.example", "Jos\xE9 Tan <jose@tallo.example>"},
      {"\"Tallo, Accounts\" <akaun@tallo.example>", "akaun@tallo.example",
       "\"Tallo, Accounts\" <akaun@tallo.example>"},
  };
  // Number of the message on the server, which keeps running across the cases. It goes up once per
  // send and picks the matching log entry and stored message.
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sender);
    RunSql("update prefer set emailfrom=:cFrom", {{"cFrom", Variant(c.Sender)}});
    TfrmRepdlgr d;
    d.SetTag(code::DebtorsStatementOfAccountsPrint);
    d.FormShow();
    d.rdbEmail.SetChecked(true);
    d.datStarting.SetDate(EncodeDate(2024, 3, 1));
    d.datEnding.SetDate(end_);
    Ui().Answer(TModalResult::Yes);
    // The handler runs while the sending window is open. It moves the simulated clock on and then
    // waits for the worker thread, so the sending is over and the final message shown by the time
    // cmdOKClick returns.
    Ui().OnModal("frmEmailpdf", [&](TForm& form) {
      auto& f = static_cast<TfrmEmailpdf&>(form);
      Ui().AdvanceTime(1000);
      Ui().WaitForWorker(f.trdSub);
    });
    d.cmdOKClick();
    EXPECT_EQ(Ui().LastMessage().Text, "1 out of 1 file emailed successfully");
    ++n;
    // The expected text spans three log lines in sequence, so sender, recipient and message number
    // are tied to the same transaction and a match from an earlier case does not count.
    EXPECT_NE(server.Log().find("MAIL " + c.Envelope + "\nRCPT accounts@delima.example\nDATA " + std::to_string(n)),
              std::string::npos)
        << server.Log();
    const std::string command = "/usr/bin/python3 " + (dir / "headers.py") + " " + server.MessagePath(n);
    std::string headers;
    FILE* p = ::popen(command.c_str(), "r");
    char buffer[1024];
    // Reads until fread returns nothing. If the command could not be started the loop is skipped
    // and headers stays empty, so the comparison below fails instead of the test crashing.
    for (size_t got; p != nullptr && (got = std::fread(buffer, 1, sizeof buffer, p)) > 0;) headers.append(buffer, got);
    if (p != nullptr) ::pclose(p);
    EXPECT_EQ(headers, c.FromHeader + "|Delima Accounts <accounts@delima.example>|");
    EXPECT_NE(server.Message(n).find("Content-Type: application/pdf"), std::string::npos);
  }
  // Sending takes the files out of the queue, and each of the four cases leaves one row in the
  // e-mail log under the address as stored, name included.
  EXPECT_EQ(Company().RowCount("pdfemlst"), 0);
  EXPECT_EQ(Company().Scalar("select count(*) from emaillog where arpemail='Delima Accounts <accounts@delima.example>'"),
            "4");
  ShowEmailPdfSender = nullptr;
}

TEST_F(RepdlgrTest, TwoDebtorsEmailedGetTheirOwnAgeing) {
  PostLedgers();
  // D001 now takes statements by e-mail as well, which gives two debtors in one run. With a single
  // one, a total carried over from the debtor before could not be noticed.
  Company().Exec("update ardata set arpemail='d1@example.com', arpemailstmt=True where arpcode='D001'");
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  d.rdbEmail.SetChecked(true);
  d.datStarting.SetDate(EncodeDate(2024, 3, 1));
  d.datEnding.SetDate(end_);
  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  ASSERT_EQ(d.LastRunQueued(), 2);
  const std::map<std::string, std::pair<std::string, std::string>> own = {
      {"D001", {"AH CHONG TRADING", "310.00"}}, {"D004", {"DELIMA STORE", "70.00"}}};
  for (const auto& [code, want] : own) {
    SCOPED_TRACE(code);
    const std::string text =
        PdfText(OSPath(Company().Scalar("select filename from pdfemlst where arpcode='" + code + "'")));
    EXPECT_NE(text.find(want.first), std::string::npos);
    // The total due line carries the debtor's own ageing total.
    const size_t due = text.find("Total Due");
    ASSERT_NE(due, std::string::npos) << text;
    EXPECT_NE(text.find(want.second, due), std::string::npos) << text;
  }
}

TEST_F(RepdlgrTest, ShiftWithTheCompanysKeyOpensTheFormatLock) {
  Company().Exec("update prefer set key4rep=11");
  // The unlock flag is global and may have been set by an earlier test; the lock window is asked
  // for while it is false.
  ReportDesignUnlocked = false;
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsLedgerPrint);
  d.FormShow();
  bool asked = false;
  // Notes that the right window came up and closes it without a key being given, so the dialog
  // stays locked and the Format button hidden at the end.
  Ui().OnModal("frmFormat", [&](TForm& f) {
    asked = f.Caption() == "Report Format Access Control";
    f.Close();
  });
  uint16_t key = VK_F1 + 9;  // F10: not this company's key
  d.FormKeyDown(key, ssShift);
  EXPECT_FALSE(asked);
  // The setting 11 means F11, and the function keys are numbered on from VK_F1, so F11 is VK_F1 +
  // 10.
  key = VK_F1 + 10;
  d.FormKeyDown(key, ssShift);
  EXPECT_TRUE(asked);
  // The key is set to 0 once used, so the form does not handle it a second time.
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(d.cmdFormat.Visible());
}

TEST_F(RepdlgrTest, RemarksAndOtherCodesAnswerUntilTheirScreensExist) {
  // Signs in a named user whose modules text lists 4000067; the Remarks button is visible to that
  // user. The screen behind it is not registered in this test, so the click answers with
  // SNotAvailable.
  Company().Exec("insert into mnpsmain (name, password, access, override, modules) values "
                 "('ahchong', 'x', 1, False, '_4000067_')");
  CurrentUserRecord = std::stoi(Company().Scalar("select record from mnpsmain where name='ahchong'"));
  CurrentUserName = "ahchong";
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  EXPECT_TRUE(d.cmdRemarks.Visible());
  d.cmdRemarksClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNotAvailable});
  // A code whose data production is missing (here taken away for the test) answers without
  // printing or logging anything.
  const int unbuilt = LedgerListCodes().front();
  // Registering an empty producer removes the code's own. The registry is global, so the last line
  // of the test registers the lists again for the tests that follow.
  RegisterLedgerReportProducer(unbuilt, {});
  TfrmRepdlgr tb;
  tb.SetTag(unbuilt);
  tb.FormShow();
  const int before = LogRows();
  tb.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, SReportNotBuilt);
  EXPECT_EQ(LogRows(), before);
  RegisterLedgerLists();
}

// --- The data of the ledgers, the statement and the ageing --------------------------------------

TEST_F(RepdlgrTest, LedgersCarryThePostedBalancesAndKeepZeroDebtorsWithActivity) {
  PostLedgers();
  // Settled before the period and invoiced again within it: its "*B/F*" row is 0.00.
  const int32_t d7 = Party("ardata", "D007", "GEMILANG PRINT");
  Invoice(d7, "INV0009", EncodeDate(2024, 1, 5), 1000);
  PartyRow(TPartySide::Debtors, d7, "RT", "INV0009", "OR0006", EncodeDate(2024, 1, 25), -1000);
  Invoice(d7, "INV0010", EncodeDate(2024, 3, 20), 500);
  // Detailed: a *B/F* row per party (also at zero), then the period's rows; each party sums to its
  // balance at the ending date.
  TResult detailed = Produce(Run(code::DebtorsLedgerPrint), "qryDlgr", "runbal");
  // Absence is checked with count, because Sum["D003"] would create the entry and read as zero.
  EXPECT_EQ(detailed.Sum.count("D003"), 0u) << "zero balance, nothing in the period";
  ASSERT_EQ(detailed.Sum.count("D002"), 1u) << "zero balance, paid in the period";
  // 80.00 brought forward and -80.00 received make a zero balance, yet both rows are kept since
  // the receipt lies within the period.
  EXPECT_EQ(detailed.Refs["D002"], (std::vector<std::string>{"*B/F*", "OR0002"}));
  EXPECT_EQ(detailed.Refs["D001"].front(), "*B/F*");
  for (const auto& [code, party] : {std::pair{"D001", d1_}, {"D002", d2_}, {"D004", d4_}, {"D005", d5_}})
    EXPECT_EQ(detailed.Sum[code], Balance("arledger", party, end_)) << code;
  EXPECT_EQ(detailed.Sum["D001"], Cents(31000));
  // D006 has nothing before 1 March, so no brought-forward row is made; its invoice and receipt
  // cancel out within the period.
  EXPECT_EQ(detailed.Refs["D006"], (std::vector<std::string>{"INV0008", "OR0005"}));
  EXPECT_EQ(detailed.Refs["D007"], (std::vector<std::string>{"*B/F*", "INV0010"}));
  EXPECT_EQ(detailed.Sum["D007"], Cents(500)) << "the brought-forward row at zero";

  // Summarised: the start date is ignored; only open invoice references.
  TLedgerRun summary = Run(code::DebtorsLedgerPrint);
  // Unpaid turns the detailed ledger into a summary by invoice reference. For D001 the receipt is
  // netted into INV0001, leaving 60.00, and with 250.00 for INV0002 the total is the same 310.00
  // as in the detailed form.
  summary.Unpaid = true;
  TResult open = Produce(summary, "qryDlgr", "runbal");
  EXPECT_EQ(open.Refs["D001"], (std::vector<std::string>{"INV0001", "INV0002"}));
  EXPECT_EQ(open.Sum["D001"], Cents(31000));
  EXPECT_EQ(open.Refs["D005"].size(), 2u);
  EXPECT_EQ(open.Refs["D007"], (std::vector<std::string>{"INV0010"})) << "the settled invoice left out";

  // Creditors: their own ledger and invoice kind.
  TResult creditors = Produce(Run(code::CreditorsLedgerPrint), "qryDlgr", "runbal");
  EXPECT_EQ(creditors.Sum["C001"], Balance("apledger", c1_, end_));
  EXPECT_EQ(creditors.Sum["C001"], Cents(-30000));
  EXPECT_EQ(creditors.Sum.count("D001"), 0u);

  TfrmRepdlgr d;
  d.SetTag(code::DebtorsLedgerPrint);
  d.FormShow();
  const std::string pdf = PrintToFile(d, "DLEDGER.PDF");
  const std::string text = PdfText(pdf);
  for (const char* want : {"AH CHONG TRADING", "*B/F*", "INV0002", "OR0001", "BINTANG HARDWARE"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("CAHAYA ENTERPRISE"), std::string::npos);
  // Each row's total (amount and discount) is printed, the brought-forward balance included, so
  // that a debtor's total is its balance at the ending date.
  const auto lastWord = [&](const std::string& start) {
    for (const std::string& line : report::testing::PdfLines(pdf))
      if (line.find(start) != std::string::npos) return line.substr(line.find_last_of(' ') + 1);
    return std::string("(no line " + start + ")");
  };
  EXPECT_EQ(lastWord("Total For D001"), "310.00") << text;
  EXPECT_EQ(lastWord("Total For D002"), "0.00") << text;
  EXPECT_EQ(lastWord("*B/F*"), "100.00") << "the first debtor's brought-forward balance\n" << text;
  report::testing::KeepFirstPage(pdf, "repdlgr_dledger");
  // The printed report goes with the dialog when it closes.
  EXPECT_GT(d.WorkReport().Pages().PageCount(), 0);
  // The pages stay with the dialog after printing and are dropped when it closes, not when the run
  // ends.
  d.FormClose();
  EXPECT_EQ(d.WorkReport().Pages().PageCount(), 0);
}

TEST_F(RepdlgrTest, StatementAgesEachDebtorAndPrintsOnlyThoseOnPaper) {
  PostLedgers();
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  const std::string pdf = PrintToFile(d, "DSTMT.PDF");
  // The column text is placed in the select as it is, so a sum of several columns can be passed as
  // well as a single one.
  auto bucket = [&](int32_t party, const std::string& column) {
    return MoneyOf("select " + column + " from stmtage where arprecno=:p", {{"p", Variant(party)}});
  };
  // The example: 100.00 at age 46 less the unapplied 30.00.
  EXPECT_EQ(bucket(d4_, "days2"), Cents(7000));
  // In the statement the unapplied 30.00 of 21 March lowers the bucket of the older invoice and is
  // not shown as -30.00 in days1. The ageing report treats the same credit the other way, with
  // -30.00 in its first bucket.
  EXPECT_EQ(bucket(d4_, "days1"), Cents(0));
  EXPECT_EQ(bucket(d4_, "ttl"), Cents(7000));
  // Older than 150 days: ttl is the sum of all six buckets, the balance at the ending date.
  EXPECT_EQ(bucket(d5_, "days6"), Cents(2000));
  // March 2024 counts as month 1, so February is month 2, April 2023 month 12 and March 2023 month
  // 13.
  EXPECT_EQ(bucket(d5_, "month13"), Cents(2000));
  // The invariant of stmtage: ttl, the six day buckets and the fourteen month buckets each add up
  // to the posted balance. A document that falls between two buckets or into two of them breaks
  // it, whatever its age.
  for (int32_t party : {d1_, d2_, d4_, d5_}) {
    SCOPED_TRACE(party);
    EXPECT_EQ(bucket(party, "ttl"), Balance("arledger", party, end_));
    EXPECT_EQ(bucket(party, "days1+days2+days3+days4+days5+days6"), Balance("arledger", party, end_));
    EXPECT_EQ(bucket(party, "month1+month2+month3+month4+month5+month6+month7+month8+month9+month10+"
                            "month11+month12+month13+month14"),
              Balance("arledger", party, end_));
  }
  EXPECT_EQ(Company().Scalar("select count(*) from stmtage where arprecno=" + std::to_string(d3_)), "0");
  const std::string text = PdfText(pdf);
  EXPECT_NE(text.find("AH CHONG TRADING"), std::string::npos) << text;
  EXPECT_NE(text.find("BINTANG HARDWARE"), std::string::npos) << "zero balance, paid in the period";
  EXPECT_NE(text.find("EMAS MOTOR"), std::string::npos) << "flagged without an address: on paper";
  // D004 does have its row in stmtage, as checked above. Leaving out the e-mailed debtors affects
  // the printed pages, not the ageing that is worked out for everyone.
  EXPECT_EQ(text.find("DELIMA STORE"), std::string::npos) << "receives its statement by e-mail";
  EXPECT_NE(text.find("310.00"), std::string::npos);
  report::testing::KeepFirstPage(pdf, "repdlgr_dstmt");
  // The setting must be off again after the run, so that it does not influence reports printed
  // later.
  EXPECT_FALSE(SettingsBlock[slot::DetailSyncOn].AsBoolean());
}

// A customer reads on the statement which document each row is: its number stands under
// "Reference", an invoice's as a receipt's (whose rows the statement groups under its own number).
TEST_F(RepdlgrTest, EachStatementRowNamesItsDocumentUnderReference) {
  PostLedgers();
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  const std::string pdf = PrintToFile(d, "DSTMT.PDF");
  const std::vector<std::string> lines = report::testing::PdfLines(pdf);
  // The column's place in the layout text, from the heading of AH CHONG TRADING's statement.
  size_t column = std::string::npos;
  // Asks for both words in one line, so that "Reference" in some other text is not taken for the
  // column heading. The first match is enough, as the layout is the same for each statement.
  for (const std::string& line : lines) {
    if (line.find("Balance") != std::string::npos && line.find("Reference") != std::string::npos) {
      column = line.find("Reference");
      break;
    }
  }
  ASSERT_NE(column, std::string::npos) << PdfText(pdf);
  for (const char* number : {"*B/F*", "OR0001", "INV0002"}) {
    // A line must also contain a 2024 date, which keeps to document rows; the brought-forward row
    // is dated too.
    const auto row = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(number) != std::string::npos && line.find("/2024") != std::string::npos;
    });
    ASSERT_NE(row, lines.end()) << number << "\n" << PdfText(pdf);
    const size_t at = row->find(number);
    // The larger position minus the smaller, since these are unsigned and a plain difference could
    // wrap round. Two characters are allowed for the rounding of positions in the text layout.
    EXPECT_LE(at > column ? at - column : column - at, 2u) << number << " under \"Reference\"\n" << *row;
    EXPECT_EQ(row->find(number, at + 1), std::string::npos) << number << " printed once\n" << *row;
  }
  report::testing::KeepFirstPage(pdf, "repdlgr_dstmt_references");
}

// Documents of one day keep the order a bookkeeper entered them in: the invoice, then the credit
// note against it and the receipt; a creditor's invoice before the debit note returning part of it.
TEST_F(RepdlgrTest, SameDayDocumentsPrintTheInvoiceBeforeTheCreditNoteAgainstIt) {
  const TDateTime day = EncodeDate(2024, 3, 16);
  const int32_t debtor = Party("ardata", "D300", "KEDAI RUNCIT AHMAD");
  const int32_t creditor = Party("apdata", "C400", "PEMBEKAL JAYA");
  // All five documents bear the same date, so the date cannot order them. They are posted in the
  // order expected on paper, and each gets a higher record number than the one before.
  Invoice(debtor, "IV00001", day, 35025);
  PartyRow(TPartySide::Debtors, debtor, "ARCN", "IV00001", "CN00001", day, -4550);
  PartyRow(TPartySide::Debtors, debtor, "RT", "IV00001", "RT00001", day, -10000);
  PartyRow(TPartySide::Creditors, creditor, "APINV", "PI00002", "PI00002", day, -50000);
  PartyRow(TPartySide::Creditors, creditor, "APDN", "PI00002", "DN00001", day, 7000);
  const std::vector<std::string> debtorOrder{"IV00001", "CN00001", "RT00001"};
  const struct {
    int Code;
    const char* Query;
    const char* Party;
    std::vector<std::string> Refs;
  } cases[] = {
      {code::DebtorsLedgerPrint, "qryDlgr", "D300", debtorOrder},
      {code::DebtorsStatementOfAccountsPrint, "qryDstmt", "D300", debtorOrder},
      {code::CreditorsLedgerPrint, "qryDlgr", "C400", {"PI00002", "DN00001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(Produce(Run(c.Code), c.Query, "runbal").Refs[c.Party], c.Refs);
  }
  // "Order By Document Reference" still orders by reference.
  TLedgerRun byRef = Run(code::DebtorsLedgerPrint);
  // By reference the order is alphabetical, CN before IV before RT. It differs from the order of
  // entry, so the test shows that the option has an effect.
  byRef.Orderbyinv = true;
  EXPECT_EQ(Produce(byRef, "qryDlgr", "runbal").Refs["D300"],
            (std::vector<std::string>{"CN00001", "IV00001", "RT00001"}));

  // On paper the running balance of the statement never dips below nil on the day.
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  const std::string pdf = PrintToFile(d, "DSTMT.PDF");
  const std::string text = PdfText(pdf);
  // Places in the printed text stand for the order on paper. The running balance goes 350.25, then
  // 304.75 after the credit note, then 204.75; with the credit note first it would start at
  // -45.50, which must not appear.
  const size_t invoice = text.find("IV00001"), note = text.find("CN00001"), receipt = text.find("RT00001");
  ASSERT_NE(invoice, std::string::npos) << text;
  EXPECT_LT(invoice, note) << text;
  EXPECT_LT(note, receipt) << text;
  EXPECT_NE(text.find("304.75"), std::string::npos) << text;
  EXPECT_EQ(text.find("-45.50"), std::string::npos) << text;
  report::testing::KeepFirstPage(pdf, "repdlgr_sameday_dstmt");
}

// A company or debtor without a telephone, fax or contact prints no empty "Tel:", "Fax:" or
// "Attn:" on the statement.
TEST_F(RepdlgrTest, TheStatementPrintsOnlyTheNumbersAndContactTheCompanyAndDebtorHave) {
  const int32_t debtor = Party("ardata", "D300", "KEDAI RUNCIT AHMAD");
  Invoice(debtor, "IV00001", EncodeDate(2024, 3, 16), 35025);
  // Telephone and fax belong to the company, the contact to the debtor. The cases leave out each
  // of them in turn, so a label that is tied to the wrong field shows.
  const struct {
    const char* Tel;
    const char* Fax;
    const char* Contact;
    std::vector<std::string> Printed, NotPrinted;
  } cases[] = {
      {"", "", "", {}, {"Tel:", "Fax:", "Attn:"}},
      {"03-4108 1234", "", "Ahmad", {"Tel: 03-4108 1234", "Attn: Ahmad"}, {"Fax:"}},
      {"", "03-4108 5678", "", {"Fax: 03-4108 5678"}, {"Tel:", "Attn:"}},
      {"03-4108 1234", "03-4108 5678", "", {"Tel: 03-4108 1234", "Fax: 03-4108 5678"}, {"Attn:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Tel) + "|" + c.Fax + "|" + c.Contact);
    Company().Exec(std::string("update prefer set cotel1='") + c.Tel + "', cofax='" + c.Fax + "'");
    Company().Exec(std::string("update ardata set arpcp='") + c.Contact + "' where arpcode='D300'");
    TfrmRepdlgr d;
    d.SetTag(code::DebtorsStatementOfAccountsPrint);
    d.FormShow();
    // The cases print to the same name. Without the old file the overwrite question does not come
    // up, and the PDF that is read is certain to be from this case.
    std::filesystem::remove(Company().DataDir() + "/DSTMT.PDF");
    const std::string text = PdfText(PrintToFile(d, "DSTMT.PDF"));
    for (const std::string& want : c.Printed) EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    for (const std::string& unwanted : c.NotPrinted)
      EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;
    d.FormClose();
  }
  report::testing::KeepFirstPage(Company().DataDir() + "/DSTMT.PDF", "repdlgr_dstmt_identity");
}

TEST_F(RepdlgrTest, AgeingPutsOldItemsInMonth12CreditsInTheFirstBucketsAndDropsZeroDebtors) {
  PostLedgers();
  // An invoice older than the fourteenth month back and an old unapplied credit note, both
  // brought forward.
  const int32_t d8 = Party("ardata", "D008", "HARMONI TEXTILE");
  // January 2022 lies beyond month 14, and the credit note of December 2023 is not applied to it.
  // D008 so has 10.00 very old and -4.00 standing alone, 6.00 in all.
  Invoice(d8, "INV0011", EncodeDate(2022, 1, 10), 1000);
  PartyRow(TPartySide::Debtors, d8, "CN", "CN0001", "CN0001", EncodeDate(2023, 12, 1), -400);
  TLedgerRun run = Run(code::DebtorsAgeingReportPrint);
  run.Unpaid = true;
  TResult aged = Produce(run, "qryDageing", "tamt");
  EXPECT_EQ(aged.Sum.count("D002"), 0u) << "zero balance: left out of the ageing";
  EXPECT_EQ(aged.Sum.count("D006"), 0u) << "zero balance: left out of the ageing";
  for (const auto& [code, party] : {std::pair{"D001", d1_}, {"D004", d4_}, {"D005", d5_}})
    EXPECT_EQ(aged.Sum[code], Balance("arledger", party, end_)) << code;
  run.Zero = true;  // "Separate Pa&ge For Each Code" keeps them
  TResult kept = Produce(run, "qryDageing", "tamt");
  // With Zero set, the parties at nil come back with their rows: 50.00 and -50.00 for D006.
  EXPECT_EQ(kept.Refs["D006"], (std::vector<std::string>{"INV0008", "OR0005"}));
  EXPECT_EQ(kept.Sum["D006"], Cents(0));
  run.Zero = false;
  // The ageing has twelve month columns, so month12 takes the thirteenth month back and all before
  // it. Credits go to days1 and month1 whatever their age: the note of 1 December 2023 is 122 days
  // old and would otherwise be in days5 and month4, which must be zero.
  const struct {
    const char* Column;
    const char* Party;
    int64_t Cents;
  } buckets[] = {
      {"month12", "D005", 2000},  // thirteenth month back
      {"month12", "D008", 1000},  // older still
      {"days6", "D008", 1000},
      {"days1", "D004", -3000},   // credits in the first buckets whatever their age
      {"month1", "D004", -3000},
      {"days1", "D008", -400},
      {"month1", "D008", -400},
      {"month4", "D008", 0},
      {"days5", "D008", 0},
  };
  TResult byBucket = Produce(run, "qryDageing", "tamt", {"days1", "days5", "days6", "month1", "month4", "month12"});
  EXPECT_EQ(byBucket.Sum["D008"], Balance("arledger", d8, end_));
  for (const auto& b : buckets)
    EXPECT_EQ(byBucket.Columns[b.Column][b.Party], Cents(b.Cents)) << b.Column << " " << b.Party;

  TLedgerRun creditors = Run(code::CreditorsAgeingReportPrint);
  creditors.Unpaid = true;
  TResult owed = Produce(creditors, "qryDageing", "tamt");
  EXPECT_EQ(owed.Sum["C001"], Balance("apledger", c1_, end_));

  TfrmRepdlgr d;
  d.SetTag(code::DebtorsAgeingReportPrint);
  d.FormShow();
  const std::string pdf = PrintToFile(d, "DAGEING.PDF");
  const std::string text = PdfText(pdf);
  for (const char* want : {"AH CHONG TRADING", "INV0002", "EMAS MOTOR"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  // The day columns name ranges of age that do not overlap (an item aged 30 days is in the
  // first bucket only).
  const size_t over = text.find("Over 150");
  ASSERT_NE(over, std::string::npos) << text;
  // Cuts out the whole line around "Over 150", from after the line break before it to the next
  // one, so the captions are checked in the heading and not matched by figures elsewhere.
  const std::string captions = text.substr(text.rfind('\n', over) + 1, text.find('\n', over) - text.rfind('\n', over));
  for (const char* want : {"1 - 30 ", "31 - 60 ", "61 - 90 ", "91 - 120 ", "121 - 150 "})
    EXPECT_NE(captions.find(want), std::string::npos) << want << "\n" << captions;
  EXPECT_EQ(captions.find("30 - 60"), std::string::npos) << captions;
  report::testing::KeepFirstPage(pdf, "repdlgr_dageing");
  // Prints the same data by months. The file from the first print still exists, so the overwrite
  // question is answered with Yes beforehand.
  d.chkBydays.SetChecked(false);
  Ui().Answer(TModalResult::Yes);
  d.cmdOKClick();
  report::testing::KeepFirstPage(pdf, "repdlgr_dageing_months");
}

TEST_F(RepdlgrTest, ASecondStatementRunIsRefusedWhileOneHoldsTheLock) {
  PostLedgers();
  auto held = TStatementRunLock::TryAcquire(Company().DataDir());
  ASSERT_NE(held, nullptr);
  // The lock excludes a second holder even within the same process, which is what lets this test
  // stand in for another workstation.
  EXPECT_EQ(TStatementRunLock::TryAcquire(Company().DataDir()), nullptr);
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  // The dates are set by hand because PrintToFile expects a file at the end, and this run must not
  // produce one.
  d.datStarting.SetDate(EncodeDate(2024, 3, 1));
  d.datEnding.SetDate(end_);
  d.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, SStatementRunBusy);
  // The refusal comes before stmtage is touched, so the holder's figures cannot be disturbed by
  // the refused run.
  EXPECT_EQ(Company().RowCount("stmtage"), 0);
  held.reset();
  EXPECT_NE(TStatementRunLock::TryAcquire(Company().DataDir()), nullptr);
}

// --- Two workstations ---------------------------------------------------------------------------

// The statement of another workstation, a separate process (reports/testing/stmtprobe.cpp).
class TStmtProbe : public TProbeProcess {
 public:
  TStmtProbe(const TCompanyFixture& company, std::vector<std::string> tail)
      : TProbeProcess(Args(company, std::move(tail))) {}
  // The lines up to `last` (included); empty when the process ended first.
  std::vector<std::string> ReadUntil(const std::string& last) {
    std::vector<std::string> lines;
    for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
      // The reader takes an empty line for the end of the process. If the awaited line did not
      // come, the lines read so far are dropped, so a test sees the missing marker as a wrong
      // count.
      lines.push_back(line);
      if (line == last) return lines;
    }
    return {};
  }

 private:
  // Static because it is called to build the argument for the base class, before this object
  // exists. The program comes first, then the two directories, then the words that choose what the
  // probe does.
  static std::vector<std::string> Args(const TCompanyFixture& company, std::vector<std::string> tail) {
    std::vector<std::string> args = {TB_STMT_PROBE, company.DataDir(), company.ProgramDir()};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  }
};

TEST_F(RepdlgrTest, StatementsOfTwoWorkstationsNeverMixTheirAgeing) {
  PostLedgers();
  // The probe reports each debtor as record=total, so this is the text expected for D001 with
  // 310.00.
  const std::string own = std::to_string(d1_) + "=310";
  {
    TStmtProbe other(Company(), {"stmt", "2024-03-31", "hold"});
    // Waiting for "holding" makes sure that the other process has worked out its ageing and has
    // the lock before this one tries; without it the outcome would depend on timing.
    const std::vector<std::string> lines = other.ReadUntil("holding");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(own), std::string::npos) << lines[0];
    // While the other run holds the statements, this one is refused and stmtage stays its.
    const std::string before = Company().Scalar("select count(*) from stmtage");
    TfrmRepdlgr d;
    d.SetTag(code::DebtorsStatementOfAccountsPrint);
    d.FormShow();
    // February instead of March: a run that slipped through would work with other figures than
    // those the probe holds.
    d.datStarting.SetDate(EncodeDate(2024, 2, 1));
    d.datEnding.SetDate(EncodeDate(2024, 2, 29));
    d.cmdOKClick();
    EXPECT_EQ(Ui().LastMessage().Text, SStatementRunBusy);
    EXPECT_EQ(Company().Scalar("select count(*) from stmtage"), before);
    // The process is ended without a chance to release anything, so the next run shows that the
    // lock does not outlive its holder.
    other.Kill();
  }
  // The killed run's lock went with it.
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  const std::string text = PdfText(PrintToFile(d, "DSTMT2.PDF"));
  EXPECT_NE(text.find("310.00"), std::string::npos) << text;
  EXPECT_EQ(MoneyOf("select ttl from stmtage where arprecno=:p", {{"p", Variant(d1_)}}), Cents(31000));
  // A second run while nothing holds the lock runs too.
  TStmtProbe after(Company(), {"stmt", "2024-03-31"});
  // The dialog d still exists at this point, so the probe's success also shows that the lock is
  // given back when a run ends and not when the dialog goes.
  const std::string line = after.ReadLine();
  EXPECT_NE(line.find(own), std::string::npos) << line;
  EXPECT_EQ(after.Wait(), 0);
}

TEST_F(RepdlgrTest, ARunKilledDuringTheRewriteLeavesStmtageAsItWas) {
  PostLedgers();
  TfrmRepdlgr d;
  d.SetTag(code::DebtorsStatementOfAccountsPrint);
  d.FormShow();
  PrintToFile(d, "DSTMT.PDF");
  // Count and total of a finished run are the state to be found again. Both are compared, as rows
  // could be replaced by the same number of others.
  const std::string rows = Company().Scalar("select count(*) from stmtage");
  const Currency total = MoneyOf("select sum(ttl) from stmtage");
  {
    TStmtProbe killed(Company(), {"rewrite"});
    // The probe says "rewriting" while its change to stmtage is under way, so the kill falls in
    // the middle of it.
    ASSERT_EQ(killed.ReadUntil("rewriting").size(), 1u);
    killed.Kill();
  }
  EXPECT_EQ(Company().Scalar("select count(*) from stmtage"), rows);
  EXPECT_EQ(MoneyOf("select sum(ttl) from stmtage"), total);
  // No debtor has the record number -1, so a row with it could come just from the interrupted
  // rewrite.
  EXPECT_EQ(Company().Scalar("select count(*) from stmtage where arprecno=-1"), "0");
}

}  // namespace
}  // namespace tb
