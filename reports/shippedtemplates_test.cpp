// Every template the program ships, as installed in the program directory (the list templates
// generated from the catalogue and the hand-written form templates): it parses, binds to the
// fields of every pipeline it names while each of those pipelines' queries is open on its
// design-time text on a fresh company (what the designer's Check and a dialog's load see before
// any run has replaced a text), and prints to PDF on that empty data.
//
// A template that cannot bind for a reason its queries cannot mend is listed in kCannotBind
// with the reason; the test holds that list to the truth both ways.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/repctrl.h"
#include "engine/components/tabraquery.h"
#include "platform/report/report.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Templates that do not bind on their queries' design texts, with the reason; each must fail,
// every other must bind.
const std::map<std::string, std::string> kCannotBind = {};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The shipped templates by file name (lower case), read from the program directory.
std::map<std::string, std::string> InstalledTemplates() {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(TB_PROGRAM_DIR))
    if (LowerCase(e.path().extension().string()) == ".rtm")
      out[LowerCase(e.path().filename().string())] = ReadFile(e.path());
  return out;
}

// The pipelines a template names in its elements, groups and variables (comments included:
// a name there only opens one more query).
std::set<std::string> NamedPipelines(const std::string& text) {
  static const std::regex name(R"(\b(p[Dd][Bb][A-Za-z0-9_]+)\.[A-Za-z_])");
  std::set<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator();
       ++it)
    out.insert((*it)[1].str());
  return out;
}

// Opens a query on its design text with ranges that take every row: text ranges "!!" to "zz",
// dates 2000 to 2030 (a single date the later one), numbers 0; single texts keep their
// design-time values.
void OpenOnDesignText(TTabraQuery& q) {
  q.Close();
  for (int i = 0; i < q.ParamCount(); ++i) {
    TTabraParam* p = q.Params().Items(i);
    const std::string& n = p->Name();
    const char last = n.back();
    if (n[0] == 'd' || n[0] == 'D')
      p->SetAsDate(last == '1' ? EncodeDate(2000, 1, 1) : EncodeDate(2030, 12, 31));
    else if (n[0] == 'n' || n[0] == 'N')
      p->SetAsInteger(0);
    else if (last == '1' || last == '2')
      p->SetAsString(last == '1' ? "!!" : "zz");
  }
  q.Open();
}

class ShippedTemplates : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    ResetReportVariables();
    ReportVariables[repvar::reportname] = Variant(std::string("shipped"));
    SaveReportControl();
  }
  void TearDown() override {
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }

  // Opens every pipeline the template names on its query's design text; the fault names the
  // pipeline that has no query or whose query does not open.
  std::string OpenPipelines(const std::string& text, std::vector<TTabraQuery*>& opened) {
    for (const std::string& name : NamedPipelines(text)) {
      report::Pipeline* pipe = repcon_->Pipelines().Find(name);
      if (!pipe) return "unknown pipeline " + name;
      auto* q = dynamic_cast<TTabraQuery*>(pipe->DataSet());
      if (!q) return "pipeline " + name + " has no query";
      if (q->SQLText().empty()) return "the query of pipeline " + name + " has no design text";
      try {
        OpenOnDesignText(*q);
      } catch (const std::exception& e) {
        return "the query of pipeline " + name + " does not open: " + e.what();
      }
      opened.push_back(q);
    }
    return {};
  }

  // Binds and prints the template to <dataDir>/<name>.pdf (pdf: that file, pages: its page
  // count); the fault, empty when it printed.
  std::string BindAndPrint(const std::string& name, const std::string& text, std::string& pdf,
                           int& pages) {
    std::vector<TTabraQuery*> opened;
    std::string fault = OpenPipelines(text, opened);
    if (fault.empty()) {
      const std::string file = Company().DataDir() + "/" + name;
      std::ofstream(file, std::ios::binary) << text;
      try {
        report::Report rep;
        rep.SetPipelines(&repcon_->Pipelines());
        rep.SetTemplateFile(file);
        rep.Validate();
        rep.SetDevice(report::DeviceKind::PDFFile);
        pdf = file + ".pdf";
        rep.SetOutputFile(pdf);
        if (!rep.Print()) fault = "printing was cancelled";
        pages = rep.Pages().PageCount();
      } catch (const std::exception& e) {
        fault = e.what();
      }
    }
    for (TTabraQuery* q : opened) q->Close();
    return fault;
  }

  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(ShippedTemplates, EveryOneBindsToItsPipelinesDesignTextsAndPrintsOnAFreshCompany) {
  const auto shipped = InstalledTemplates();
  // 73 list templates from the catalogue and 28 written by hand.
  EXPECT_EQ(shipped.size(), 101u);
  for (const auto& [name, reason] : kCannotBind)
    EXPECT_TRUE(shipped.count(name)) << name << " is listed but not shipped";
  for (const auto& [name, text] : shipped) {
    SCOPED_TRACE(name);
    std::string pdf;
    int pages = 0;
    const std::string fault = BindAndPrint(name, text, pdf, pages);
    if (auto known = kCannotBind.find(name); known != kCannotBind.end()) {
      EXPECT_FALSE(fault.empty()) << "binds now; take it off the list (" << known->second << ")";
      continue;
    }
    EXPECT_EQ(fault, "");
    if (fault.empty()) {
      EXPECT_GE(pages, 1);
      EXPECT_EQ(ReadFile(pdf).substr(0, 5), "%PDF-");
    }
  }
}

// The document dialog's copies of the print query, one per document kind: the first "sales ",
// "salesdet " (and for orders "ardata ") swapped for the kind's tables, "a.do4supp," dropped
// where the header has no such column and ", a.roundamt" a rounding of nil everywhere but on
// invoices. Each copy opens on its tables and its template binds to it.
TEST_F(ShippedTemplates, EveryDocumentKindsCopyOfThePrintQueryOpensAndBindsItsTemplate) {
  struct Kind {
    int Code;
    const char* Template;
    const char* Header;
    const char* Lines;
    bool Creditor, Do4supp, Roundamt;
  };
  const std::vector<Kind> kinds = {
      {1000945, "repinv.rtm", "sales", "salesdet", false, true, true},
      {2012045, "repopr.rtm", "sales", "salesdet", false, false, false},
      {1003040, "reparcn.rtm", "arcn", "arcn2", false, false, false},
      {1004040, "reparcn.rtm", "ardn", "ardn2", false, false, false},
      {1002035, "repinv.rtm", "quote", "quote2", false, false, false},
      {2002035, "repinv.rtm", "porder", "porder2", true, false, false},
      {1002250, "repcsn.rtm", "consign", "consign2", false, true, false},
  };
  auto replaceFirst = [](std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  const auto shipped = InstalledTemplates();
  TTabraQuery& print = dtaQry->Query("qrySales");
  const std::string design = print.SQLText();
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.Code);
    std::string sql = replaceFirst(design, "sales ", std::string(k.Header) + " ");
    sql = replaceFirst(sql, "salesdet ", std::string(k.Lines) + " ");
    if (k.Creditor) sql = replaceFirst(sql, "ardata ", "apdata ");
    if (!k.Do4supp) sql = replaceFirst(sql, "a.do4supp,", "");
    if (!k.Roundamt) sql = replaceFirst(sql, ", a.roundamt", ", 0.00 as roundamt");
    print.SetSQLText(sql);
    std::string pdf;
    int pages = 0;
    EXPECT_EQ(BindAndPrint(k.Template, shipped.at(k.Template), pdf, pages), "");
  }
  print.SetSQLText(design);
}

}  // namespace
}  // namespace tb
