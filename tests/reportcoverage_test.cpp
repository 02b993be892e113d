// Every report the two report dialogs offer prints with data, and no template reads a field its
// producer does not select.
//
// One company, shared by the whole table, holds a row or two in every company table (generic
// rows whose references point at each other, then the few values a report selects on). Each
// code of the report selection dialog and of the ledger report dialog is printed through its
// dialog's own Print (its own producer, its own template switch) to PDF and to Excel, once with
// the criteria boxes as the dialog sets them and once with each shown box turned over. While
// the report goes to its device, every field the template reads is looked up in the dataset of
// its pipeline as the producer left it: a template that reads a column its producer's query does
// not return fails here, whatever the report engine would have printed. Page 1 of each PDF is
// rendered (pdftoppm) into report-png/coverage_<code>.png for a person to look at.
//
// A code that cannot have data is named in kWithoutData with the reason; it is still run, and
// must end with its own message rather than an error. Every template the program ships (the
// list templates generated from the catalogue and the hand-written form templates) must have
// been printed and checked by some run of the table, or be named in kPrintedElsewhere with the
// screen that prints it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/schema/schema.h"
#include "engine/components/tabraquery.h"
#include "ledger/pbankrec.h"
#include "ledger/pvr.h"
#include "platform/os/osfile.h"
#include "platform/report/pdfdevice.h"
#include "platform/report/report.h"
#include "platform/report/reportexpr.h"
#include "platform/report/template.h"
#include "platform/report/testing/reporttest.h"
#include "platform/report/xlsxdevice.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "reports/expgaf.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"
#include "reports/repdlgrcodes.h"
#include "reports/reports.h"
#include "reports/reportsscreens.h"
#include "reports/rtmgen.h"
#include "statements/bspl.h"
#include "statements/finstmtprint.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

const TDateTime kDate1 = EncodeDate(2024, 1, 1), kDate2 = EncodeDate(2024, 3, 31);

// ---------------------------------------------------------------------------------------------
// What a template reads.

struct FieldRef {
  std::string Pipeline, Field;
  bool operator<(const FieldRef& o) const {
    return std::tie(Pipeline, Field) < std::tie(o.Pipeline, o.Field);
  }
};

// Binds a template's expressions only to note the fields they name.
class FieldCollector final : public report::IExprBinder {
 public:
  explicit FieldCollector(const report::Template& t) : t_(t) {}
  int BindField(std::string_view pipeline, std::string_view field) override {
    Fields.insert({LowerCase(std::string(pipeline)), LowerCase(std::string(field))});
    return 0;
  }
  int BindName(std::string_view name) override {
    for (size_t i = 0; i < t_.Variables.size(); ++i)
      if (SameText(t_.Variables[i].Name, name)) return static_cast<int>(i);
    return 0;
  }
  int BindHostFunction(std::string_view) override { return 0; }
  void Take(report::Expr& e) {
    if (!e.Empty()) e.Bind(*this);
  }
  std::set<FieldRef> Fields;

 private:
  const report::Template& t_;
};

std::set<FieldRef> FieldsRead(const std::string& templateFile) {
  report::Template t = report::Template::LoadFile(templateFile);
  FieldCollector c(t);
  for (auto& v : t.Variables) {
    c.Take(v.Value);
    c.Take(v.Start);
  }
  for (auto& g : t.Groups) {
    c.Take(g.Key);
    c.Take(g.NewPage);
  }
  for (report::Band* b : t.AllBands()) {
    c.Take(b->Visible);
    for (auto& e : b->Elements) {
      c.Take(e.Value);
      c.Take(e.Visible);
      for (auto& [name, expr] : e.KindExprs) c.Take(expr);
    }
  }
  return c.Fields;
}

// ---------------------------------------------------------------------------------------------
// The devices of the run: the real PDF and Excel devices, checking the template against the
// datasets once the report is laid out (the detail pipelines then stand where the scroll
// handlers put them).

struct RunRecord {
  std::string Template;            // lower-case file name
  std::vector<std::string> Faults;  // fields not in their pipeline's dataset
  int Printed = 0;
};
RunRecord* gRun = nullptr;

class CheckingDevice final : public report::IDevice {
 public:
  CheckingDevice(report::Report& r, std::unique_ptr<report::IDevice> real) : r_(r), real_(std::move(real)) {}
  bool WantsBands() const override { return real_->WantsBands(); }
  void BeginJob(const report::PageSet& pages) override {
    if (gRun) Check();
    real_->BeginJob(pages);
  }
  void Page(int index) override { real_->Page(index); }
  void Band(const report::BandRecord& band) override { real_->Band(band); }
  void EndJob() override {
    real_->EndJob();
    if (gRun) ++gRun->Printed;
  }
  void Abort() override { real_->Abort(); }

 private:
  void Check() {
    const std::string file = r_.TemplateFile();
    gRun->Template = LowerCase(fs::path(file).filename().string());
    for (const FieldRef& f : FieldsRead(file)) {
      const report::Pipeline* p = r_.Pipelines()->Find(f.Pipeline);
      if (!p) {
        gRun->Faults.push_back("pipeline " + f.Pipeline + " is not registered");
      } else if (!p->Active()) {
        gRun->Faults.push_back(f.Pipeline + "." + f.Field + ": the pipeline's dataset is closed");
      } else if (!p->FindField(f.Field)) {
        gRun->Faults.push_back(f.Pipeline + "." + f.Field + ": not a column of the dataset");
      }
    }
  }
  report::Report& r_;
  std::unique_ptr<report::IDevice> real_;
};

// Screen and printer runs (the screens outside the two dialogs) go to a PDF named after the
// template, so that they are checked and looked at alike.
std::string gScreenDir;
std::unique_ptr<report::IDevice> ScreenAsPdf(report::Report& r) {
  const std::string stem = LowerCase(fs::path(r.TemplateFile()).stem().string());
  return std::make_unique<CheckingDevice>(r, std::make_unique<report::PdfDevice>(gScreenDir + "/screen_" + stem + ".pdf"));
}

void InstallCheckingDevices() {
  report::RegisterDevice(report::DeviceKind::Screen, ScreenAsPdf);
  report::RegisterDevice(report::DeviceKind::Printer, ScreenAsPdf);
  report::RegisterDevice(report::DeviceKind::PDFFile, [](report::Report& r) -> std::unique_ptr<report::IDevice> {
    return std::make_unique<CheckingDevice>(r, std::make_unique<report::PdfDevice>(r.OutputFile()));
  });
  report::RegisterDevice(report::DeviceKind::ExcelFile, [](report::Report& r) -> std::unique_ptr<report::IDevice> {
    return std::make_unique<CheckingDevice>(r, std::make_unique<report::XlsxDevice>(r.OutputFile(), r.FormatSettings));
  });
}

// ---------------------------------------------------------------------------------------------
// The company: two generic rows in every empty company table, then what reports select on.

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quote(const std::string& s) { return "'" + StringReplace(s, "'", "''", rfReplaceAll) + "'"; }

std::string GenericValue(const company::FieldDef& f, int k) {
  using company::FieldKind;
  const std::string name = LowerCase(std::string(f.Name));
  switch (f.Kind) {
    case FieldKind::Integer: return std::to_string(k);
    case FieldKind::Bcd:
    case FieldKind::Float:
      // Credits stay empty so that every ledger row leaves a balance behind.
      if (name.find("credit") != std::string::npos) return "0.00";
      return std::to_string(100 * k) + ".00";
    case FieldKind::Boolean: return "False";
    case FieldKind::Date: return "'2024-03-1" + std::to_string(k) + "'";
    case FieldKind::Timestamp: return "'2024-03-1" + std::to_string(k) + " 10:00:00'";
    case FieldKind::Memo: return Quote("A" + std::to_string(k));
    case FieldKind::String:
      if (f.Size < 2) return Quote(k == 1 ? "A" : "B");
      return Quote("A" + std::to_string(k));
    default: return "null";
  }
}

void SeedEveryTable(TCompanyFixture& c) {
  static const std::set<std::string> kLeave = {"prefer", "repctrl"};
  for (const company::TableDef* t : company::CompanyTables()) {
    const std::string table(t->Name);
    if (kLeave.count(table) || c.RowCount(table) > 0) continue;
    for (int k = 1; k <= 2; ++k) {
      std::string cols, vals;
      for (const company::FieldDef& f : t->Fields) {
        if (f.Kind == company::FieldKind::AutoInc) continue;
        if (!cols.empty()) {
          cols += ", ";
          vals += ", ";
        }
        cols += "\"" + std::string(f.Name) + "\"";
        vals += GenericValue(f, k);
      }
      c.Exec("insert into " + table + " (" + cols + ") values (" + vals + ")");
    }
  }
}

// The values reports select on that generic rows do not have.
void SeedSpecifics(TCompanyFixture& c) {
  c.Exec("update prefer set currentyear=2024, fiscalmonth1=1, entrydate1='2024-01-01', entrydate2='2024-12-31', "
         "coname='TALLO TRADING SDN BHD'");
  // The chart: a balance-sheet, a profit-and-loss and a retained-earnings account (a group
  // account follows).
  c.Exec("update glac set grprecno=0, fadepnrecno=0");
  c.Exec("update glac set gltype='BS' where record=1");
  c.Exec("update glac set gltype='PL' where record=2");
  c.Exec("insert into glac (glcode, glname, gltype) values ('A3', 'RETAINED EARNINGS', 'RE')");
  // The statements' sections: the balance-sheet account a current asset, the profit-and-loss
  // account income, retained earnings in the shareholders' funds.
  c.Exec("update glac set fincategory='CA', finorder=1 where record=1");
  c.Exec("update glac set fincategory='IN', finorder=1 where record=2");
  c.Exec("update glac set fincategory='SF', finorder=1 where glcode='A3'");
  // A group account holding the balance-sheet account (the group report, the account balances
  // by group).
  c.Exec("insert into glac (glcode, glname, gltype, grprecno) values ('G1', 'GROUP ONE', 'BS', 0)");
  c.Exec("update glac set grprecno=" + c.Scalar("select record from glac where glcode='G1'") + " where record=1");
  // The sales analysis by debtors and stocks reads the debtor codes the dialog remembers: the
  // company's debtor.
  c.Exec("update prefer set arpcode1=" + Quote(c.Scalar("select arpcode from ardata where record=1")) +
         ", arpcode2=''");
  // The company's stock item besides the shipped non-stock item: below its minimum and above
  // its maximum, with a bin, a barcode, a receipt in the period and a creditor's invoice line.
  c.Exec("insert into stokdat (code, name, ums, nonstock, qtyonhand, minimum, maximum, binno, barcode, baseprice) "
         "values ('S1', 'STOCK ONE', 'PCS', False, 100.00, 500.00, 50.00, 'BIN1', '9556789012344', 12.00)");
  const std::string item = c.Scalar("select record from stokdat where code='S1'");
  c.Exec("insert into stokmove (stkrecno, trandate, ref, \"desc\", qty, unitamt, netamt, isin, isreceipt, trantype) "
         "values (" + item + ", '2024-03-15', 'SR1', 'RECEIPT', 10.00, 5.00, 50.00, True, True, 'STRC')");
  c.Exec("update apinv2 set stkrecno=" + item + " where record=1");
  // A receipt that expires.
  c.Exec("update stokmove set isin=True, expdate='2024-03-01' where record=1");
  // A balance-sheet format of the chart's balance-sheet account, first in the format list.
  {
    auto q = NewQuery();
    SetQuerySql(*q, "update glformat set formcontent=:cText where record=1",
                {{"cText", Variant(std::string("1:CCM 2:CYM\r\n.RHBalance Sheet\r\n.RHAs At \\DAY \\MONTHWC \\YEAR\r\n"
                                               ".1Month\r\n.2Year\r\n@contents\r\n"
                                               "@headerCURRENT ASSETS\r\nA1 @desc >*T1\r\nv\r\n"
                                               "*T1 \"Total Current Assets\"\r\nv2"))}});
    q->ExecSQL();
  }
  // A second format of three columns (the financial statement's wide template).
  {
    auto q = NewQuery();
    SetQuerySql(*q, "update glformat set formcontent=:cText where record=2",
                {{"cText", Variant(std::string("1:CCM 2:CYM 3:LYM\r\n.RHThree Columns\r\n.1Month\r\n.2Year\r\n"
                                               ".3Last Year\r\n@contents\r\n@headerCURRENT ASSETS\r\n"
                                               "A1 @desc >*T1\r\nv\r\n*T1 \"Total Current Assets\"\r\nv2"))}});
    q->ExecSQL();
  }
  // A batch of the current transaction type (the batch summary).
  c.Exec("insert into batch (batchid, module, startdate, enddate, description) values ('B1', 'A1', '2024-01-01', "
         "'2024-12-31', 'BATCH ONE')");
  // The first debtor and creditor verified for GST, the debtor in an industry, the creditor
  // approved for self-billing.
  c.Exec("update ardata set arpgstdate='2024-01-15', arpmsicrecno=" + c.Scalar("select min(record) from indcode") +
         " where record=1");
  c.Exec("update apdata set arpgstdate='2024-01-15', arpsbappno='SB001' where record=1");
  // The audit trail selects users by their full name; the delivery note its marked items.
  c.Exec("update mnpsmain set realname='ADMIN USER' where realname='' or realname is null");
  c.Exec("update item2inv set dnote=True where record=1");
  // A voucher of each kind in batch 1: payment, petty cash, journal, receipt.
  for (const char* srcdoc : {"PV", "PC", "JV", "RT"}) {
    const std::string typeNo = c.Scalar(std::string("select typeno from gltype where srcdoc='") + srcdoc + "'");
    c.Exec("insert into gltran (trantype, trandate, tranno, \"desc\", amt, batchrecno, payee, addref) values ('" + typeNo +
           "', '2024-03-15', 'V" + srcdoc + "', 'VOUCHER " + srcdoc + "', 100.00, 1, 'A1', 'A1')");
    const std::string rec = c.Scalar("select max(record) from gltran");
    c.Exec("insert into gltran2 (gltranrecno, glrecno, \"desc\", debit, pvcprint) values (" + rec + ", 1, 'LINE', 100.00, True)");
    c.Exec("insert into gltran2 (gltranrecno, glrecno, \"desc\", credit, pvcprint) values (" + rec + ", 2, 'LINE', 100.00, True)");
    c.Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt, debtor) values (" + rec +
           ", " + rec + ", 1, 'A1', '2024-03-01', 100.00, -100.00, True)");
  }
  // A receipt paying part of the debtor's invoice A1 (the fastest and slowest payers, the
  // payment history); a creditor's invoice still owed (the creditors' outstanding invoices).
  const std::string receipt = c.Scalar("select max(record) from gltran where tranno='VRT'");
  c.Exec("insert into arledger (arprecno, trandate, invref, ref, debit, trantype, tranrecno) values (1, '2024-03-20', "
         "'A1', 'VRT', -50.00, 'GLTRAN', " + receipt + ")");
  c.Exec("insert into apledger (arprecno, trandate, invref, ref, debit, trantype) values (1, '2024-03-05', 'CI9', "
         "'CI9', -300.00, 'APINV')");
  // A GL line with a non-normal GST selection.
  c.Exec("update gltran2 set cga=True where gltranrecno=" + receipt);
  // The generic rows name the company's first tax codes (capital goods) with amounts that are
  // all GST; the GST sources take the codes given below only.
  for (const char* table : {"gltran2", "sales", "salesdet", "apinv", "apinv2", "arcn", "arcn2", "ardn", "ardn2", "apcn",
                            "apcn2", "apdn", "apdn2"})
    c.Exec(std::string("update ") + table + " set taxrecno=0");
  // A standard-rated supply tax code, output tax on the return, under an analysis code of the
  // other working sheets, charged on the receipt's credit line (the supply listing, the working
  // sheets).
  c.Exec("insert into taxanly (code, \"desc\", type, claimable, grp, sortorder, reptype) values ('OT01', "
         "'OTHER SUPPLIES', 'S', True, 'G1', 1, 'OT')");
  c.Exec("insert into taxcode (type, code, \"desc\", rate, suppexporder, gst03maptax, anlyrecno) values ('S', 'SR', "
         "'STANDARD-RATED SUPPLIES', 6.00, 1, '5b', " + c.Scalar("select record from taxanly where code='OT01'") + ")");
  c.Exec("update gltran2 set taxrecno=" + c.Scalar("select record from taxcode where code='SR'") +
         ", taxdebit=6.00 where credit>0 and gltranrecno=" + receipt);
  // The tax codes a GST-03 return cannot do without, and the code of the annual adjustment.
  for (const auto& [type, code, desc, rate, order] :
       {std::tuple{"S", "SR-0", "STANDARD-RATED SUPPLIES (0%)", "0.00", 3},
        std::tuple{"P", "TX-0", "STANDARD-RATED PURCHASES (0%)", "0.00", 4},
        std::tuple{"S", "ZRL", "LOCAL ZERO-RATED SUPPLIES", "0.00", 5},
        std::tuple{"P", "ZP", "ZERO-RATED PURCHASES", "0.00", 6},
        std::tuple{"P", "TX-RE", "PURCHASES FOR MIXED SUPPLIES", "6.00", 2}})
    c.Exec(std::string("insert into taxcode (type, code, \"desc\", rate, suppexporder) values ('") + type + "', '" +
           code + "', '" + desc + "', " + rate + ", " + std::to_string(order) + ")");
  const auto taxRecord = [&](const char* code) {
    return c.Scalar(std::string("select record from taxcode where code='") + code + "'");
  };
  // The GST of the quarter (the return, the analysis, the annual adjustment): a standard-rated
  // invoice of the company's debtor (industry 46201) in February of 1,000.00 and 60.00 GST
  // (header code); a debit note under ZRL in January of 500.00; a creditor's invoice line under
  // TX-RE of 100.00 and 6.00 and one under ZP of 50.00 and 3.00 (counted as TX-0 since zero
  // rating ended), both in March; with the receipt's GL line above (100.00 and 6.00 under SR).
  if (c.Scalar("select count(*) from indcode where code='46201'") == "0")
    c.Exec("insert into indcode (code, name) values ('46201', 'WHOLESALE OF COMPUTERS')");
  const std::string industry = c.Scalar("select record from indcode where code='46201'");
  c.Exec("update indcode set indcoderecno=record where record=" + industry);
  c.Exec("update ardata set arpmsicrecno=" + industry + " where record=1");
  c.Exec("update prefer set gstretnmonth=3, gstrefundcf=False, defmsic='46201'");
  c.Exec("update sales set taxrecno=" + taxRecord("SR") + ", netamt=1060.00, taxamt=0.00, htaxamt=60.00, "
         "\"date\"='2024-02-10', arprecno=1 where record=2");
  c.Exec("update salesdet set \"total\"=1000.00, taxamt=0.00 where salerecno=2");
  c.Exec("update ardn2 set \"total\"=500.00, taxamt=0.00 where salerecno=1");
  c.Exec("update ardn set taxrecno=" + taxRecord("ZRL") + ", netamt=500.00, taxamt=0.00, htaxamt=0.00, "
         "\"date\"='2024-01-20' where record=1");
  c.Exec("update apinv2 set taxrecno=" + taxRecord("TX-RE") + ", \"total\"=106.00, taxamt=6.00 where record=1");
  c.Exec("update apinv2 set taxrecno=" + taxRecord("ZP") + ", \"total\"=53.00, taxamt=3.00 where record=2");
  // The first asset's capital goods adjustment interval covers the year.
  c.Exec("update cgacalc set intdate1='2024-01-01', intdate2='2024-12-31' where record=1");
  // An asset sold in the period (the gain or loss on disposal) and one asset transaction of each
  // kind the asset lists select.
  c.Exec("update asset set disposed=True, solddate='2024-03-20', sold=50.00 where record=2");
  for (const char* kind : {"DEPN", "ADD", "SALE", "REVALUE", "SCRAP", "REPAIR"}) {
    c.Exec(std::string("insert into atrntype (code, name) values ('") + kind + "', '" + kind + "')");
    c.Exec("insert into aledger (farecno, trandate, tranno, sdesc, debit, trantype, fatrnrecno) values (1, '2024-03-15', "
           "'AT" + std::string(kind) + "', 'ASSET " + kind + "', 75.00, 'ASSET', " +
           c.Scalar("select max(record) from atrntype") + ")");
  }
  // The user may view the GST Audit File; GST is on.
  CurrentUserRecord = std::stoi(c.Scalar("select min(record) from mnpsmain"));
  c.Exec("update mnpsmain set modules='_4000855_' where record=" + std::to_string(CurrentUserRecord));
  SettingsBlock[slot::GstOn] = Variant(true);
  SettingsBlock[slot::CurrentBatchRecord] = Variant(int32_t(1));
  SettingsBlock[slot::CurrentBatchId] = Variant(std::string("A1"));
  SettingsBlock[slot::CurrentBatchDesc] = Variant(std::string("A1"));
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("A1"));
}

// ---------------------------------------------------------------------------------------------
// The table.

// Codes that cannot print with data, and why; each must still run and end without an error.
const std::map<int, std::string> kWithoutData = {
    {code::SalesAnalysisByCreditCardTypesPrint, "not available: the sales table keeps no card type"},
};

// Codes the shared company does not yet hold the rows for (its generic rows miss what they
// select on). They run like every other code and must end with their no-data message, not an
// error; their templates are not checked until the company gives them rows. A gap to close,
// not a reason: each entry says what the report selects.
const std::map<int, std::string> kNoFixtureRows = {};

// Shipped templates printed by screens other than the two dialogs, with the screen.
const std::map<std::string, std::string> kPrintedElsewhere = {
    {"chqbank.rtm", "the cheque-writing screen prints a copy of it per bank format (chq<format>.rtm)"},
};

class ReportCoverage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    company_ = new TCompanyFixture();
    SeedEveryTable(*company_);
    SeedSpecifics(*company_);
    // The format list stands on its first format, as the format editor leaves it for the format
    // listing and the financial statement.
    ASSERT_TRUE(OpenQueries("glformat", true));
    ProgramDate = kDate2;
    own3_ = dtaQry3 ? nullptr : new TdtaQry3();
    repcon_ = new TfrmRepcon(nullptr, dtaQry, dtaQry3);
    RegisterReportScreens();
    statements::RegisterFinancialStatementReports();
    gScreenDir = company_->DataDir();
    InstallCheckingDevices();
    for (const char* dir : {TB_PROGRAM_DIR, TB_FORM_TEMPLATE_DIR})
      for (const auto& e : fs::directory_iterator(dir))
        if (LowerCase(e.path().extension().string()) == ".rtm")
          fs::copy_file(e.path(), company_->DataDir() + "/" + e.path().filename().string(),
                        fs::copy_options::overwrite_existing);
    fs::create_directories(kPngDir);
  }
  static void TearDownTestSuite() {
    delete repcon_;
    delete own3_;
    delete company_;
  }

  TScriptedFrontEnd& Ui() { return company_->Ui(); }
  std::string Out(const std::string& name) { return company_->DataDir() + "/" + name; }

  // One print of one variant of a dialog's code to one file.
  template <typename Dialog>
  void PrintOnce(int code, const std::string& variant, const std::string& file, bool keepPng,
                 const std::function<void(Dialog&)>& setUp) {
    const auto without = kWithoutData.find(code);
    const auto gap = kNoFixtureRows.find(code);
    const std::string reason = without != kWithoutData.end() ? without->second
                               : gap != kNoFixtureRows.end()  ? gap->second
                                                              : std::string();
    Checked(std::to_string(code) + " " + variant, file, keepPng, reason, [&](const std::string& out) {
              Dialog d;
              d.SetTag(code);
              d.FormShow();
              // The criteria first: a template switch renews the output file name.
              setUp(d);
              if (gap != kNoFixtureRows.end()) unchecked_.insert(LowerCase(d.TemplateName()));
              d.rdbFile.SetChecked(true);
              d.edtFilename.SetText(out);
              d.edtFilenameExit();
              d.cmdOKClick();
              d.FormClose();
            });
  }

  // Runs `print` (which prints to `file` in the company directory, or to the screen) and checks
  // the run: it printed once, without an error, every field its template reads in its pipeline's
  // dataset, page 1 rendered. `withoutData`: the reason the run must print nothing.
  void Checked(const std::string& label, const std::string& file, bool keepPng, const std::string& withoutData,
               const std::function<void(const std::string&)>& print) {
    SCOPED_TRACE(label + " " + file);
    RunRecord run;
    gRun = &run;
    Ui().ClearMessages();
    const std::string out = Out(file);
    std::error_code ec;
    fs::remove(out, ec);
    try {
      print(out);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the run raised: " << e.what();
    }
    gRun = nullptr;
    EXPECT_TRUE(Ui().AllAnswersUsed()) << "the run did not ask the question it was to be asked";
    std::string messages;
    for (const std::string& m : Ui().MessageTexts()) messages += "[" + m + "] ";
    if (!withoutData.empty()) {
      EXPECT_EQ(run.Printed, 0) << "named as without data (" << withoutData << ") but printed";
      EXPECT_FALSE(messages.empty()) << "no message said why nothing printed";
      return;
    }
    EXPECT_EQ(run.Printed, 1) << "did not print; messages: " << messages;
    for (const std::string& f : run.Faults) ADD_FAILURE() << run.Template << ": " << f;
    if (run.Printed == 0) return;
    printed_.insert(run.Template);
    std::string pdf = out;
    if (!OSFileExists(out)) pdf = gScreenDir + "/screen_" + fs::path(run.Template).stem().string() + ".pdf";
    EXPECT_TRUE(OSFileExists(pdf)) << pdf;
    if (keepPng && LowerCase(pdf).ends_with(".pdf")) {
      const std::string png = kPngDir + "/coverage_" + LowerCase(file.substr(0, file.find('.')));
      EXPECT_EQ(std::system(("pdftoppm -png -r 50 -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "' 2>/dev/null").c_str()), 0);
      EXPECT_TRUE(fs::exists(png + ".png") && fs::file_size(png + ".png") > 0) << png;
    }
  }

  static inline TCompanyFixture* company_ = nullptr;
  static inline TdtaQry3* own3_ = nullptr;
  static inline TfrmRepcon* repcon_ = nullptr;
  static inline std::set<std::string> printed_;
  static inline std::set<std::string> unchecked_;  // templates of the codes in kNoFixtureRows
  static inline const std::string kPngDir = TB_REPORT_PNG_DIR;
};

// The selection dialog's dates: one shown date is the ending date. The GST-03 return also
// wants its export directory, and asks before it runs whether the books were validated.
void SelectionDates(TfrmReports& d, TScriptedFrontEnd& ui) {
  d.datStarting.SetDate(kDate1);
  d.datEnding.SetDate(kDate2);
  if (!d.datEnding.Visible() || !d.datStarting.Visible()) {
    d.datStarting.SetDate(kDate2);
    d.datEnding.SetDate(kDate2);
  }
  if (d.Tag() == code::Gst03TaxReturnAndExportTapFilePrint) {
    d.edtTapdir.SetText(gScreenDir);
    d.edtTapdirExit();
    ui.Answer(TModalResult::Yes);
  }
}

void LedgerDates(TfrmRepdlgr& d) {
  d.datStarting.SetDate(d.Layout().Dates == TLedgerDates::AsAt ? kDate2 : kDate1);
  d.datEnding.SetDate(kDate2);
}

TEST_F(ReportCoverage, EveryCodeOfBothDialogsPrintsWithDataAndEveryShippedTemplateIsChecked) {
  for (const TReportCode& rc : ReportCodes()) {
    const int code = rc.Code;
    const std::string stem = std::to_string(code);
    auto base = [&](TfrmReports& d) { SelectionDates(d, Ui()); };
    PrintOnce<TfrmReports>(code, "as set", stem + ".PDF", true, base);
    PrintOnce<TfrmReports>(code, "as set", stem + ".XLS", false, base);
    // Each shown criteria box turned over (the template switches and the other query texts).
    bool boxes = false;
    {
      TfrmReports probe;
      probe.SetTag(code);
      probe.FormShow();
      boxes = probe.grpCriteria.Visible();
      probe.FormClose();
    }
    if (!boxes) continue;
    PrintOnce<TfrmReports>(code, "boxes turned", stem + "B.PDF", false, [&](TfrmReports& d) {
      SelectionDates(d, Ui());
      for (TCheckBox* box : {&d.chkSummary, &d.chkTaxformat, &d.chkSimple})
        if (box->Visible() && box->Enabled()) {
          box->SetChecked(!box->Checked());
          d.chkSummaryClick();
        }
    });
  }
  for (const int code : LedgerReportCodes()) {
    const std::string stem = std::to_string(code);
    auto base = [&](TfrmRepdlgr& d) { LedgerDates(d); };
    PrintOnce<TfrmRepdlgr>(code, "as set", stem + ".PDF", true, base);
    PrintOnce<TfrmRepdlgr>(code, "as set", stem + ".XLS", false, base);
    PrintOnce<TfrmRepdlgr>(code, "boxes turned", stem + "B.PDF", false, [&](TfrmRepdlgr& d) {
      LedgerDates(d);
      auto turn = [](TCheckBox& box, const std::function<void()>& handler) {
        if (!box.Visible() || !box.Enabled()) return;
        box.SetChecked(!box.Checked());
        handler();
      };
      turn(d.chkZero, [&] { d.chkZeroClick(); });
      turn(d.chkUnpaid, [] {});
      turn(d.chkOrderbyinv, [&] { d.chkOrderbyinvClick(d.chkOrderbyinv); });
      turn(d.chkSummary, [&] { d.chkOrderbyinvClick(d.chkSummary); });
      turn(d.chkBydays, [&] { d.chkBydaysClick(); });
    });
  }

  // The statements of the profit and loss account and the balance sheet (two columns, twelve
  // months).
  for (const auto& [code, twelve, file] : {std::tuple{code::ProfitAndLossAccountPrint, false, "PL.PDF"},
                                          std::tuple{code::BalanceSheetPrint, false, "BS.PDF"},
                                          std::tuple{code::ProfitAndLossAccountPrint, true, "PL12.PDF"}}) {
    Checked(std::to_string(code), file, true, {},
            [&, code = code, twelve = twelve](const std::string& out) {
      auto f = TForm::Create<statements::TfrmBspl>();
      f->SetTag(code);
      f->Show();
      f->datDate.SetDate(kDate2);
      f->datDateExit();
      if (twelve) Ui().Click(f->chk12month);
      f->rdbFile.SetChecked(true);
      f->rdbScreenClick();
      f->edtFilename.SetText(out);
      f->cmdOKClick();
      f->Close();
    });
  }

  // The vouchers and receipts of the current batch, each kind through its own template.
  for (const auto& [kind, file] : {std::pair{ledger::TVoucherKind::Payment, "PVR.PDF"},
                                   std::pair{ledger::TVoucherKind::PettyCash, "PCVR.PDF"},
                                   std::pair{ledger::TVoucherKind::Journal, "JVR.PDF"},
                                   std::pair{ledger::TVoucherKind::Receipt, "RCT.PDF"}}) {
    Checked("vouchers", file, true, {}, [&, kind = kind](const std::string& out) {
      auto f = TForm::Create<ledger::TfrmPvr>();
      f->SetTag(code::VouchersAndReceiptsPrint);
      f->Show();
      f->rdbPvvrClick(kind);
      f->datStarting.SetDate(kDate1);
      f->datEnding.SetDate(kDate2);
      f->rdbFile.SetChecked(true);
      f->edtFilename.SetText(out);
      f->cmdOKClick();
      f->Close();
    });
  }

  // Receipts of a company without debtors' and creditors' ledgers take their own template.
  Checked("receipts without ledgers", "RCT2.PDF", true, {}, [&](const std::string& out) {
    const bool debtors = DebtorsModuleOn, creditors = CreditorsModuleOn;
    DebtorsModuleOn = CreditorsModuleOn = false;
    struct Restore {
      bool d, c;
      ~Restore() {
        DebtorsModuleOn = d;
        CreditorsModuleOn = c;
      }
    } restore{debtors, creditors};
    auto f = TForm::Create<ledger::TfrmPvr>();
    f->SetTag(code::VouchersAndReceiptsPrint);
    f->Show();
    f->rdbPvvrClick(ledger::TVoucherKind::Receipt);
    f->datStarting.SetDate(kDate1);
    f->datEnding.SetDate(kDate2);
    f->rdbFile.SetChecked(true);
    f->edtFilename.SetText(out);
    f->cmdOKClick();
    f->Close();
  });

  // The reconciliation statement of a bank account.
  Checked("bank reconciliation", "BANKREC.PDF", true, {}, [&](const std::string& out) {
    ledger::TfrmPbankrec p(ledger::TBankrecPrint{1, "A1", "A1", kDate2});
    p.Show();
    p.rdgOutput.SetItemIndex(2);
    p.edtFilename.SetText(out);
    p.cmdOKClick();
    p.Close();
  });

  // The GST Audit File of the quarter, exported and then printed (to the screen).
  Checked("gst audit file", "GAF.PDF", true, {}, [&](const std::string&) {
    auto f = TForm::Create<TfrmExpgaf>();
    f->SetTag(code::ExportPrintGaf);
    f->Show();
    f->datStarting.SetDate(kDate1);
    f->datEnding.SetDate(kDate2);
    f->edtGafdir.SetText(company_->DataDir());
    f->cmdOKClick();
    f->cmdPrintClick();
    f->Close();
  });

  // The reconciliation statement prints its title, the audit file the company's name, the
  // financial statement the format's second heading with its date tokens replaced, from the
  // report control row.
  const std::string gafHead = company_->Scalar("select coname from repctrl where reportname='repgaf'") + " - GST Audit File";
  ASSERT_GT(gafHead.size(), std::string(" - GST Audit File").size());
  for (const auto& [pdf, title] : {std::pair{Out("BANKREC.PDF"), std::string("Bank Reconciliation Statement For")},
                                   std::pair{gScreenDir + "/screen_repgaf.pdf", gafHead},
                                   std::pair{Out(std::to_string(code::FinancialStatementPrint) + ".PDF"),
                                             std::string("As At 31 MARCH 2024")}}) {
    std::string text;
    for (const std::string& line : report::testing::PdfLines(pdf)) text += line + "\n";
    EXPECT_NE(text.find(title), std::string::npos) << pdf << ":\n" << text;
  }

  // The financial statement of a format of three columns or more prints through its own
  // template: the company's second format, standing in the format list for the print.
  {
    TTabraQuery& formats = *FindSharedQuery("qryGlformat");
    ASSERT_TRUE(formats.Locate("record", Variant(2), TLocateOptions()));
    PrintOnce<TfrmReports>(code::FinancialStatementPrint, "three columns", "FINST3.PDF", true,
                           [&](TfrmReports& d) { SelectionDates(d, Ui()); });
    formats.First();
  }

  // Every template the program ships was printed and checked above, or is printed elsewhere.
  std::set<std::string> shipped;
  for (const auto& [name, text] : GenerateListTemplates(ReadText(TB_TEMPLATE_CATALOG))) shipped.insert(LowerCase(name));
  for (const auto& e : fs::directory_iterator(TB_FORM_TEMPLATE_DIR))
    if (LowerCase(e.path().extension().string()) == ".rtm") shipped.insert(LowerCase(e.path().filename().string()));
  EXPECT_EQ(shipped.size(), 101u);
  for (const std::string& name : shipped) {
    const bool elsewhere = kPrintedElsewhere.count(name) > 0;
    if (printed_.count(name) == 0 && !elsewhere && unchecked_.count(name) > 0) {
      std::cout << "not yet checked (its codes lack rows in the shared company): " << name << "\n";
      continue;
    }
    EXPECT_TRUE(printed_.count(name) > 0 || elsewhere) << name << " is shipped but no report of the table printed it";
    EXPECT_FALSE(printed_.count(name) > 0 && elsewhere) << name << " is printed by the table: drop it from kPrintedElsewhere";
  }
  for (const std::string& name : printed_) EXPECT_TRUE(shipped.count(name) > 0) << name << " was printed but is not shipped";
}

// The GST papers of the quarter, read from their PDFs and the upload file against the figures
// worked out by hand from the rows SeedSpecifics gives the company: output tax 60.00 + 6.00 on
// 1,000.00 + 100.00 standard-rated supplies, input tax 6.00 + 3.00 on 100.00 (TX-RE) + 50.00 (ZP,
// counted as TX-0), 500.00 local zero-rated supplies; every month's supplies fully taxable, so
// the recovery ratio is 100.00.
TEST_F(ReportCoverage, GstReturnAndAnnualAdjustmentPrintTheQuartersFigures) {
  const auto print = [&](int code) {
    PrintOnce<TfrmReports>(code, "as set", std::to_string(code) + ".PDF", true,
                           [&](TfrmReports& d) { SelectionDates(d, Ui()); });
    return report::testing::PdfLines(Out(std::to_string(code) + ".PDF"));
  };
  // The line holding `label` ends with the figures `tail` (split at blanks).
  const auto expectLine = [](const std::vector<std::string>& lines, const std::string& label,
                             const std::vector<std::string>& tail) {
    const auto it = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(label) != std::string::npos; });
    ASSERT_NE(it, lines.end()) << label;
    std::istringstream in(*it);
    std::vector<std::string> words{std::istream_iterator<std::string>(in), {}};
    ASSERT_GE(words.size(), tail.size()) << *it;
    EXPECT_EQ(std::vector<std::string>(words.end() - std::ptrdiff_t(tail.size()), words.end()), tail) << *it;
  };

  const std::vector<std::string> ret = print(code::Gst03TaxReturnAndExportTapFilePrint);
  for (const auto& [label, amount] : std::vector<std::pair<std::string, std::string>>{
           {"Std Rated Supplies", "1,100.00"}, {"Total Output Tax", "66.00"},
           {"Std Rated Acquisitions", "150.00"}, {"Total Input Tax", "9.00"},
           {"GST Payable", "57.00"}, {"GST Claimable", "0.00"},
           {"Refund Carried Forward", "No"}, {"Local 0-Rated Supplies", "500.00"},
           {"Export Supplies", "0.00"}, {"Capital Goods Acquired", "0.00"}})
    expectLine(ret, label, {amount});
  expectLine(ret, "46201", {"60.00", "90.91%"});
  EXPECT_EQ(ReadText(gScreenDir + "/TP240331.TXT"),
            "1100.00|66.00|150.00|9.00|0|500.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|46201|60.00||0.00||0.00||0.00||"
            "0.00|6.00");

  // The creditor's TX-RE line of March at the ratio 100.00: 6.00 claimed.
  const std::vector<std::string> adj = print(code::AnnualAdjustmentReportPrint);
  expectLine(adj, "STOCK ONE", {"TX-RE", "100.00", "6.00", "100.00", "6.00"});

  // The other working sheets list the transactions under the analysis code's tax codes: the
  // receipt's GL line (debit - credit - GST: -106.00) and the February invoice.
  const std::vector<std::string> work = print(code::OtherWorkingSheetsPrint);
  expectLine(work, "VRT", {"-106.00", "6.00"});
  expectLine(work, "SALES", {"1,000.00", "60.00"});
  expectLine(work, "Grand Total", {"894.00", "66.00"});
}

}  // namespace
}  // namespace tb
