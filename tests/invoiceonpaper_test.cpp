// An invoice as the customer gets it: a new company named in the company list, with cash
// rounding on, takes the sample chart, opens a batch, adds a debtor on 30 days' credit and enters
// a two-line invoice through the screens, typing each line's two descriptions; the invoice is then
// printed to a PDF file from its transaction manager, and the trial balance, the debtors' ledger
// and the statement from their menus. The paper says what the screens were told: the company's
// name at the head and on the signature line, both typed descriptions of each line, the rounding
// between the GST and the net total so that the figures add up, and the debtor's own terms.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "documents/arpcode.h"
#include "documents/batch.h"
#include "documents/batchdet.h"
#include "documents/rctbrow.h"
#include "documents/salesd2.h"
#include "documents/salesdet.h"
#include "documents/spbrow.h"
#include "engine/components/tabraquery.h"
#include "ledger/maingl.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "reports/repdlgr.h"
#include "reports/reports.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"
#include "tests/testing/bookkeeper.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using documents::TfrmSalesd2;
using documents::TfrmSalesdet;
using testing_books::Capture;

// The text of a PDF as pdftotext lays it out, its first page kept as a PNG for a person to see.
std::string PdfText(const std::string& pdf, const std::string& png) {
  fs::create_directories(TB_REPORT_PNG_DIR);
  EXPECT_EQ(std::system(("pdftoppm -png -r 70 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                         std::string(TB_REPORT_PNG_DIR) + "/" + png + "'")
                            .c_str()),
            0);
  return Capture("pdftotext -layout '" + pdf + "' -");
}

class InvoiceOnPaperTest : public testing_books::TBookkeeperTest {
 protected:
  // The company list names the new company as its user typed it; cash rounding is on.
  void NameTheCompany() {
    auto q = NewQuery("Default", ProgramDir());
    SetQuerySql(*q, "insert into colist (cocode, yearend, coname, dirname, remarks, defcompany) values "
                    "('MAIN', 2026, :cName, :cDir, 'Default Company', True)",
                {{"cName", Variant(std::string(kCompany))}, {"cDir", Variant(DataDir())}});
    q->ExecSQL();
    // The layouts the installation puts beside a company's data.
    for (const auto& e : fs::directory_iterator(TB_PROGRAM_DIR))
      if (e.path().extension() == ".rtm" || e.path().extension() == ".RTM")
        fs::copy_file(e.path(), DataDir() + "/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
  }

  void SampleChart() {
    Ui().OnModal("frmMaingl", [&](TForm& f) {
      auto& browse = static_cast<ledger::TfrmMaingl&>(f);
      ASSERT_TRUE(browse.cmdSample.Visible());
      Ui().Answer(TModalResult::Yes);
      Ui().Click(browse.cmdSample);
      Ui().Click(browse.cmdClose);
    });
    Menu("mnuGlcode");
  }

  void InvoiceBatch() {
    batch_ = kBatch;
    Batches({"DI"});
  }

  void Debtor() {
    Party("mnuArdata", "D100", "Syarikat Maju", "30");
    ASSERT_EQ(Scalar("select arpterms from ardata where arpcode='D100'"), "30");
  }

  // One non-stock line: its two descriptions typed, then its price.
  void Line(TfrmSalesd2& line, const std::string& main, const std::string& document, const std::string& price) {
    Enter(line.edtCode, "!NS");
    Enter(line.edtMaindesc, main);
    Ui().Click(line.chkEditdesc);  // the document description opens for typing
    ASSERT_TRUE(line.memAdddesc.Focused());
    line.memAdddesc.SelectAll();
    Ui().Type(line.memAdddesc, document);
    Ui().Press(line.memAdddesc, VK_TAB);
    Enter(line.edtUnitp, price);
    ASSERT_TRUE(line.cmdOK.Enabled()) << line.InvalidFieldCount() << Messages();
    Ui().Click(line.cmdOK);
  }

  // The invoice, its number as the save assigned it.
  std::string Invoice() {
    Ui().OnModal("frmRctbrow", [&](TForm& f) {
      auto& manager = static_cast<documents::TfrmRctbrow&>(f);
      manager.SelectBatch(kBatch);
      Ui().OnModal("frmSalesdet", [&](TForm& d) {
        auto& doc = static_cast<TfrmSalesdet&>(d);
        Enter(doc.edtArpcode, "D100");
        if (doc.edtInvno.Enabled()) Enter(doc.edtInvno, "INV-001");
        Ui().OnModal("frmSalesd2", [&](TForm& l) {
          auto& line = static_cast<TfrmSalesd2&>(l);
          Line(line, "Hand tools set (12 pcs)", "Spanners, pliers and a claw hammer", "200");
          Line(line, "Workbench lamp", "LED with clamp mount", "150.24");
          Ui().Click(line.cmdCancel);
        });
        Ui().Click(doc.cmdAdd);
        EXPECT_EQ(doc.edtRoundamt.Text(), "0.01");
        ASSERT_TRUE(doc.cmdOK.Enabled()) << doc.InvalidFieldCount() << Messages();
        Ui().Click(doc.cmdOK);
        Ui().Click(doc.cmdCancel);
      });
      Ui().Click(manager.cmdAdd);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuArinv");
    return Scalar("select invno from sales");
  }

  // The invoice printed to a file from its transaction manager (the list stands on it).
  std::string PrintInvoice(const std::string& number) {
    const std::string pdf = DataDir() + "/INV-001.PDF";
    Ui().OnModal("frmRctbrow", [&](TForm& f) {
      auto& manager = static_cast<documents::TfrmRctbrow&>(f);
      manager.SelectBatch(kBatch);
      Ui().OnModal("frmReports", [&](TForm& d) {
        auto& print = static_cast<TfrmReports&>(d);
        EXPECT_EQ(Trim(print.edtStarting.Text()), number);
        Ui().Click(print.rdbFile);
        Enter(print.edtFilename, pdf);
        Ui().Click(print.cmdOK);
        print.Close();
      });
      Ui().Click(manager.cmdPrint);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuArinv");
    return pdf;
  }

  static constexpr const char* kCompany = "Tallo Hardware & Tools";
  static constexpr const char* kPrinted = "TALLO HARDWARE & TOOLS";
  static constexpr const char* kBatch = "DEC";
};

TEST_F(InvoiceOnPaperTest, TheInvoiceAndTheReportsSayWhatTheScreensWereTold) {
  MakeNewCompany();
  NameTheCompany();
  Start();
  Exec("update prefer set rounding=True");
  AnswerLogin();
  ShowMainWindow();
  SampleChart();
  ASSERT_FALSE(HasFailure());
  InvoiceBatch();
  ASSERT_FALSE(HasFailure());
  Debtor();
  ASSERT_FALSE(HasFailure());
  const std::string number = Invoice();
  ASSERT_FALSE(number.empty()) << Messages();
  EXPECT_EQ(Scalar("select maindesc from salesdet where maindesc like 'Hand%'"), "Hand tools set (12 pcs)");
  EXPECT_EQ(Scalar("select adddesc from salesdet where maindesc like 'Hand%'"), "Spanners, pliers and a claw hammer");
  EXPECT_EQ(Scalar("select count(*) from salesdet where adddesc='Unknown Code' or maindesc='Unknown Code'"), "0");
  EXPECT_EQ(Scalar("select netamt from sales"), "350.25");

  const std::string pdf = PrintInvoice(number);
  ASSERT_TRUE(fs::exists(pdf)) << Messages();
  const std::string invoice = PdfText(pdf, "invoiceonpaper_invoice");
  const auto lineWith = [&](const std::string& text, const std::string& mark) {
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.find(mark) != std::string::npos) return line;
    }
    return std::string();
  };
  for (const std::string& s : {std::string(kPrinted), "For " + std::string(kPrinted), std::string("Hand tools set (12 pcs)"),
                               std::string("Spanners, pliers and a claw hammer"), std::string("Workbench lamp"),
                               std::string("LED with clamp mount")})
    EXPECT_NE(invoice.find(s), std::string::npos) << s << "\n" << invoice;
  EXPECT_EQ(invoice.find("Unknown Code"), std::string::npos) << invoice;
  EXPECT_NE(lineWith(invoice, "Gross Amount").find("350.24"), std::string::npos) << invoice;
  EXPECT_NE(lineWith(invoice, "Rounding Adj.").find("0.01"), std::string::npos) << invoice;
  EXPECT_NE(lineWith(invoice, "Net Total").find("350.25"), std::string::npos) << invoice;
  EXPECT_NE(lineWith(invoice, "Terms").find("30 Days"), std::string::npos) << invoice;
  EXPECT_EQ(lineWith(invoice, "Terms").find("Cash"), std::string::npos) << invoice;

  for (const auto& [menu, file] : {std::pair{"mnuTb", "TB.PDF"}, {"mnuPdlgr", "DLEDGER.PDF"}, {"mnuDstmt", "STMT.PDF"}}) {
    SCOPED_TRACE(menu);
    const std::string report = PrintReport(menu, file);
    ASSERT_TRUE(fs::exists(report)) << Messages();
    const std::string text = PdfText(report, std::string("invoiceonpaper_") + menu);
    EXPECT_NE(text.find(kPrinted), std::string::npos) << text;
  }
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

}  // namespace
}  // namespace tb
