// The list templates the program ships: every one parses, binds to its main pipeline's fields on
// a fresh company and prints to PDF; page 1 of each, printed over sample rows of its query's own
// columns, goes to report-png/ for a person to look at. Golden checks of a handful on real
// company rows (titles, captions, key values, totals, page counts); replist names every
// template the program ships; a company gets the masters it lacks and keeps its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/repctrl.h"
#include "company/codirops.h"
#include "app/schema/codetables.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/template.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"
#include "reports/rtmgen.h"
#include "reports/testing/fullwidth.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using report::testing::MemTable;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

int PdfPages(const std::string& pdf) {
  const std::string info = Capture("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Every row: text parameters from "!!" to "zz", dates from 2000 to 2030 (a single date is the
// later one), numbers 0.
void OpenWholeRange(TTabraQuery& q) {
  q.Close();
  for (int i = 0; i < q.ParamCount(); ++i) {
    auto* p = q.Params().Items(i);
    const std::string& n = p->Name();
    const bool low = n.back() == '1';
    if (n[0] == 'd' || n[0] == 'D')
      p->SetAsDate(low ? EncodeDate(2000, 1, 1) : EncodeDate(2030, 12, 31));
    else if (n[0] == 'n' || n[0] == 'N')
      p->SetAsInteger(0);
    else
      p->SetAsString(low ? "!!" : "zz");
  }
  q.Open();
}

// The report control row the templates print their titles from.
void SetReportControl(const std::string& name, const std::string& str1, const std::string& str2,
                      bool bool1) {
  ResetReportVariables();
  ReportVariables[repvar::reportname] = Variant(name);
  ReportVariables[repvar::str1] = Variant(str1);
  ReportVariables[repvar::str2] = Variant(str2);
  ReportVariables[repvar::bool1] = Variant(bool1);
  SaveReportControl();
}

class ListTemplates : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    // The name the company list gives the company, which the reports print.
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
    dtaQry3->Query("qryPrefer").Open();
    dtaQry3->Query("qryRepctrl").Open();
    fs::create_directories(pngDir_);
  }
  void TearDown() override {
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }

  // Prints `text` as `name` over the pipelines of the container to <dataDir>/<name>.pdf; the
  // laid-out pages into *pages when asked.
  std::string Print(const std::string& name, const std::string& text, report::PageSet* pages = nullptr) {
    const std::string file = Company().DataDir() + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    report::Report rep;
    rep.SetPipelines(&repcon_->Pipelines());
    rep.SetTemplateFile(file);
    rep.Validate();
    rep.SetDevice(report::DeviceKind::PDFFile);
    const std::string pdf = file + ".pdf";
    rep.SetOutputFile(pdf);
    EXPECT_TRUE(rep.Print());
    if (pages) *pages = rep.Pages();
    return pdf;
  }

  TTabraQuery& MainQuery(const report::Template& t) {
    report::Pipeline* main = repcon_->Pipelines().Find(t.MainPipeline);
    if (!main || !main->DataSource()) throw std::runtime_error("no pipeline " + t.MainPipeline);
    return static_cast<TTabraQuery&>(*main->DataSet());
  }

  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
  const std::string pngDir_ = TB_REPORT_PNG_DIR;
};

// Three sample rows over the query's own columns (the first two in one group, the third in
// another): long texts, codes and document numbers at the full width of their columns, ten-figure
// negative amounts in the columns printed as amounts (a detail, its group's total and the grand
// total), dates, so that a cut or overlapping column shows.
struct Samples {
  std::unique_ptr<MemTable> Rows;
  std::set<std::string> Codes;  // the code texts printed
};

// Codes, and the numbers and references of documents and transactions.
bool IsCodeField(const std::string& name) {
  static const std::set<std::string> numbers = {"invno", "tranno", "invref", "ref",   "addref",
                                                "tranref", "csnno", "docno", "chequeno"};
  return (name.size() >= 4 && name.ends_with("code")) || numbers.contains(name);
}

Samples SampleRows(const TDataSet& q, const std::set<std::string>& amounts) {
  Samples out;
  std::vector<std::pair<std::string, TFieldType>> fields;
  std::vector<std::vector<Variant>> rows(3);
  for (TField* f : q.Fields()) {
    TFieldType type = f->DataType();
    switch (type) {
      case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: type = ftFloat; break;
      case ftDate: case ftDateTime: case ftTimeStamp: type = ftDate; break;
      case ftBoolean: break;
      case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
        type = ftInteger; break;
      default: type = ftString; break;  // texts of every kind
    }
    fields.emplace_back(f->FieldName(), type);
    const std::string name = LowerCase(f->FieldName());
    const size_t size = static_cast<size_t>(f->Size() > 0 ? f->Size() : 40);
    const bool code = type == ftString && IsCodeField(name) && size <= 30;
    for (int r = 0; r < 3; ++r) {
      const int k = r < 2 ? 1 : 2;
      switch (type) {
        case ftString: {
          if (code) {  // "ARPCODE-01", "CODE-000000000000001": the whole width, no blanks
            std::string s = UpperCase(name) + "-";
            s = s.substr(0, size - 1);
            s += std::string(size - 1 - s.size(), '0') + std::to_string(k);
            out.Codes.insert(s);
            rows[r].push_back(Variant(s));
            break;
          }
          std::string s = UpperCase(f->FieldName()) + std::to_string(k) + " SAMPLE TEXT OF A LONG VALUE";
          rows[r].push_back(Variant(s.substr(0, std::min<size_t>(size, 40))));
          break;
        }
        case ftDate: rows[r].push_back(Variant::FromDate(EncodeDate(2024, 12, 28 + r))); break;
        case ftBoolean: rows[r].push_back(Variant(r == 0)); break;
        case ftInteger: rows[r].push_back(Variant(static_cast<int32_t>(120 + r))); break;
        default:
          if (amounts.contains(name))
            rows[r].push_back(Variant(r == 0 ? -9999999999.99 : r == 1 ? 1000.0 : -1000.0));
          else
            rows[r].push_back(Variant(-123456.78 + 1000.0 * r));
          break;
      }
    }
  }
  out.Rows = std::make_unique<MemTable>(fields, rows);
  return out;
}

// The fields of the main pipeline a list prints as amounts.
std::set<std::string> AmountFields(const std::string& text, const std::string& main) {
  std::set<std::string> out;
  const std::string mark = "format='#,0.00;-#,0.00' value=" + main + ".";
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    out.insert(LowerCase(text.substr(from, text.find_first_of(" \n", from) - from)));
  }
  return out;
}

TEST_F(ListTemplates, EveryOneBindsPrintsOnAFreshCompanyAndShowsPageOne) {
  ReportVariables[repvar::coname] = Variant(std::string(kFullWidthCompanyName));
  SetReportControl("replists", "Selection From Beginning To End", "And Dates 01/01/2024 To 31/12/2024", false);
  const auto lists = GenerateListTemplates(ReadFile(TB_TEMPLATE_CATALOG));
  EXPECT_EQ(lists.size(), 73u);
  for (const auto& [name, text] : lists) {
    SCOPED_TRACE(name);
    const report::Template t = report::Template::FromText(text);
    TTabraQuery& q = MainQuery(t);
    ASSERT_NO_THROW(OpenWholeRange(q));
    std::string pdf;
    ASSERT_NO_THROW(pdf = Print(name, text));
    EXPECT_EQ(PdfPages(pdf), 1);
    EXPECT_NE(Capture("pdftotext -layout '" + pdf + "' -").find("Page: 1 of 1"), std::string::npos);
    // Page 1 over sample rows of the same columns, for a person to look at; no code, no amount
    // and not the company's name is cut.
    Samples sample = SampleRows(q, AmountFields(text, t.MainPipeline));
    q.Close();
    report::Pipeline* main = repcon_->Pipelines().Find(t.MainPipeline);
    TDataSource* real = main->DataSource();
    repcon_->Pipelines().Add(t.MainPipeline, &sample.Rows->Source);
    std::string samplePdf;
    report::PageSet pages;
    EXPECT_NO_THROW(samplePdf = Print(name, text, &pages));
    repcon_->Pipelines().Add(t.MainPipeline, real);
    // The ageing by month sets fourteen figures across a landscape page at 7 points: amounts of
    // ten figures do not fit there at a readable size.
    const bool tight = name == "repdagem.rtm";
    if (pages.PageCount() > 0 && !tight)
      for (const std::string& cut : report::testing::CutTexts(pages, 0))
        EXPECT_FALSE(sample.Codes.contains(cut) || cut.find("9,999,99") != std::string::npos ||
                     cut == kFullWidthCompanyName) << cut;
    const std::string base = pngDir_ + "/" + name.substr(0, name.size() - 4);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + samplePdf + "' '" +
                           base + "'").c_str()),
              0);
  }
}

struct Golden {
  const char* Template;
  // SQL run on the company first; #table.column.value# stands for the record number of the row
  // of that table whose column holds the value.
  std::vector<std::string> Setup;
  bool Bool1;                      // report control bool1
  std::vector<std::string> Texts;  // in this order in the text of the PDF
  int Pages;
};

TEST_F(ListTemplates, GoldenTitlesCaptionsKeysTotalsAndPages) {
  const std::vector<Golden> cases = {
      {"repchart.rtm",
       {"insert into glac (glcode, glname, gltype, fincategory) values ('1000', 'CASH AT BANK', 'BS', 'CA')",
        "insert into glac (glcode, glname, gltype, fincategory) values ('4000', 'SALES', 'PL', 'IN')"},
       false,
       {"TALLO TRADING SDN BHD", "Page: 1 of 1", "Chart Of Accounts", "GL Code", "GL Name", "1000",
        "CASH AT BANK", "4000", "SALES"},
       1},
      {"repglgr.rtm",
       {"insert into glac (glcode, glname, gltype) values ('1000', 'CASH AT BANK', 'BS')",
        "insert into glac (glcode, glname, gltype) values ('4000', 'SALES', 'PL')",
        "insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit) values "
        "(#glac.glcode.1000#, '2024-01-05', 'JV001', 'OPENING CASH', 1000.00, 0.00)",
        "insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit) values "
        "(#glac.glcode.1000#, '2024-01-09', 'PV001', 'PETTY CASH', 0.00, 250.00)",
        "insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit) values "
        "(#glac.glcode.4000#, '2024-01-09', 'IV001', 'CASH SALE', 0.00, 750.00)"},
       true,  // a page per account
       {"TALLO TRADING SDN BHD", "Page: 1 of 2", "General Ledger From Codes Beginning To End",
        "Debit", "Credit", "1000", "CASH AT BANK", "05/01/2024", "JV001", "OPENING CASH", "1,000.00",
        "PV001", "250.00", "Total For 1000", "1,000.00", "250.00", "750.00", "Page: 2 of 2", "4000",
        "SALES", "IV001", "-750.00", "Total For 4000", "Grand Total", "1,000.00", "1,000.00", "0.00"},
       2},
      {"repdrasm.rtm",
       {"insert into ardata (arpcode, arpname) values ('D100', 'AH CHONG TRADING')",
        "insert into ardata (arpcode, arpname) values ('D200', 'BINTANG HARDWARE')",
        "insert into arledger (arprecno, trandate, invref, debit) values "
        "(#ardata.arpcode.D100#, '2024-01-05', 'INV001', 500.00)",
        "insert into arledger (arprecno, trandate, invref, debit) values "
        "(#ardata.arpcode.D100#, '2024-01-20', 'INV001', -120.50)",
        "insert into arledger (arprecno, trandate, invref, debit) values "
        "(#ardata.arpcode.D200#, '2024-02-01', 'INV002', 80.00)"},
       true,
       {"List Of Account Balances", "Balance", "D100", "AH CHONG TRADING", "379.50", "D200",
        "BINTANG HARDWARE", "80.00", "Grand Total", "459.50"},
       1},
      {"repemp.rtm",
       {"insert into employee (eno, ename, enewicno, eposition) values "
        "('E01', 'SITI AMINAH', '800101-14-5566', 'CLERK')"},
       false,
       {"List Of Employees", "Employee No.", "I/C No.", "Position", "E01", "SITI AMINAH",
        "800101-14-5566", "CLERK"},
       1},
  };
  const auto lists = GenerateListTemplates(ReadFile(TB_TEMPLATE_CATALOG));
  for (const Golden& g : cases) {
    SCOPED_TRACE(g.Template);
    for (std::string sql : g.Setup) {
      for (size_t a; (a = sql.find('#')) != std::string::npos;) {
        const size_t b = sql.find('#', a + 1);
        const std::vector<std::string> ref = [&] {
          std::vector<std::string> parts;
          std::istringstream in(sql.substr(a + 1, b - a - 1));
          for (std::string p; std::getline(in, p, '.');) parts.push_back(p);
          return parts;
        }();
        const std::string record = Company().Scalar("select record from " + ref.at(0) + " where " +
                                                    ref.at(1) + "='" + ref.at(2) + "'");
        ASSERT_FALSE(record.empty()) << sql;
        sql.replace(a, b - a + 1, record);
      }
      Company().Exec(sql);
    }
    SetReportControl(g.Template, "General Ledger From Codes Beginning To End",
                     "And Dates From 01/01/2024 To 31/01/2024", g.Bool1);
    const std::string& text = lists.at(g.Template);
    TTabraQuery& q = MainQuery(report::Template::FromText(text));
    OpenWholeRange(q);
    const std::string pdf = Print(g.Template, text);
    q.Close();
    EXPECT_EQ(PdfPages(pdf), g.Pages);
    const std::string got = Capture("pdftotext -layout '" + pdf + "' -");
    size_t at = 0;
    for (const std::string& want : g.Texts) {
      const size_t found = got.find(want, at);
      ASSERT_NE(found, std::string::npos) << "'" << want << "' after offset " << at << " in\n" << got;
      at = found + want.size();
    }
  }
}

// Every template the program ships (generated lists and hand-written forms) has its replist
// row, and every replist row names a template the program ships. The master cheque layout is the
// one template the list leaves out: a company aligns its copy to its own cheques and printer, so
// the template update never offers to replace it.
TEST(ReportList, NamesEveryShippedTemplateOnce) {
  std::set<std::string> shipped;
  for (const auto& [name, text] : GenerateListTemplates(ReadFile(TB_TEMPLATE_CATALOG)))
    shipped.insert(UpperCase(name));
  for (const auto& e : fs::directory_iterator(TB_FORM_TEMPLATE_DIR))
    if (e.path().extension() == ".rtm") shipped.insert(UpperCase(e.path().filename().string()));
  std::istringstream csv(ReadFile(TB_REPLIST_CSV));
  std::string line;
  std::getline(csv, line);
  EXPECT_EQ(line, "repname,repdesc,module,rep3p");
  std::set<std::string> listed;
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    const std::string name = line.substr(0, line.find(','));
    EXPECT_TRUE(listed.insert(name).second) << name << " listed twice";
    const std::string rest = line.substr(name.size());
    EXPECT_TRUE(rest.starts_with(",(") || rest.starts_with(",\"(")) << line << ": description in parentheses";
  }
  EXPECT_FALSE(listed.count("CHQBANK.RTM")) << "the update never replaces an aligned cheque";
  shipped.erase("CHQBANK.RTM");
  for (const std::string& name : shipped) EXPECT_TRUE(listed.count(name)) << name << " has no replist row";
  for (const std::string& name : listed) EXPECT_TRUE(shipped.count(name)) << name << " is listed but not shipped";
  EXPECT_EQ(listed.size(), 100u);
}

// A company gets the masters it lacks; its own (edited) template stays, whatever the case of
// its name.
TEST(CompanyTemplates, MissingMastersCopiedOwnTemplatesKept) {
  const fs::path root = fs::temp_directory_path() / ("tb_h48_copy_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const fs::path program = root / "program", company = root / "company";
  fs::create_directories(program);
  fs::create_directories(company);
  for (const auto& [name, text] : GenerateListTemplates(ReadFile(TB_TEMPLATE_CATALOG)))
    std::ofstream(program / name, std::ios::binary) << text;
  std::ofstream(program / "readme.txt") << "not a template";
  std::ofstream(company / "REPCHART.RTM", std::ios::binary) << "#tallobremo-report 1\n# edited\n";

  const std::vector<std::string> copied =
      CopyMissingReportTemplates(program.string(), company.string());
  EXPECT_EQ(copied.size(), 72u);
  EXPECT_EQ(std::count(copied.begin(), copied.end(), "repchart.rtm"), 0);
  EXPECT_FALSE(fs::exists(company / "repchart.rtm"));
  EXPECT_EQ(ReadFile((company / "REPCHART.RTM").string()), "#tallobremo-report 1\n# edited\n");
  EXPECT_FALSE(fs::exists(company / "readme.txt"));
  EXPECT_EQ(ReadFile((company / "repglgr.rtm").string()), ReadFile((program / "repglgr.rtm").string()));
  // An edited copy survives the next start.
  std::ofstream(company / "repglgr.rtm", std::ios::binary | std::ios::trunc) << "mine";
  EXPECT_TRUE(CopyMissingReportTemplates(program.string(), company.string()).empty());
  EXPECT_EQ(ReadFile((company / "repglgr.rtm").string()), "mine");
  fs::remove_all(root);
}

// The same through the company list's operations: Add gives a new company every master, Verify
// brings back one it lost and leaves the one it edited.
class CompanyDirectoryTemplates : public TCompanyTest {};

TEST_F(CompanyDirectoryTemplates, AddGivesTheMastersVerifyRestoresALostOneAndKeepsAnEditedOne) {
  DefaultSession().DropConnections();
  company::BuildCodeTables(Company().ProgramDir(), fs::path(TB_REPLIST_CSV).parent_path().string());
  const auto lists = GenerateListTemplates(ReadFile(TB_TEMPLATE_CATALOG));
  for (const auto& [name, text] : lists)
    std::ofstream(Company().ProgramDir() + "/" + name, std::ios::binary) << text;
  TTestTempDir other;
  const std::string target = other / "NEWCO2025";
  ASSERT_TRUE(CompanyDirectoryOperation(0, false, "", target, kCompanyAdd));
  for (const auto& [name, text] : lists) EXPECT_EQ(ReadFile(target + "/" + name), text) << name;

  std::ofstream(target + "/repglgr.rtm", std::ios::binary | std::ios::trunc) << "mine";
  fs::remove(target + "/reptb.rtm");
  ASSERT_TRUE(CompanyDirectoryOperation(0, false, "", target, kCompanyVerify));
  EXPECT_EQ(ReadFile(target + "/repglgr.rtm"), "mine");
  EXPECT_EQ(ReadFile(target + "/reptb.rtm"), lists.at("reptb.rtm"));
}

}  // namespace
}  // namespace tb
