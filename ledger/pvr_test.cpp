// The voucher and receipt print driven as a person would on a real company, printing through
// devices that write PDF files (read with pdftotext): a printer run marks printed only the
// transactions it printed, the screen and file leave the marks alone, a payment whose line is not
// marked for the voucher prints nothing, the date range applies only without numbers, receipts
// leave out debtors who take them by e-mail, e-mail queues one PDF per debtor, and the vouchers
// of expense-claim payments print from the payments' own tables and mark the payments.
#include "ledger/pvr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/data/settings.h"
#include "app/forms/screens.h"
#include "app/helpers/filehelp.h"
#include "app/helpers/modulecodes.h"
#include "ledger/gltranb.h"
#include "ledger/ledgerscreens.h"
#include "ledger/testing/pvrworld.h"
#include "platform/os/osinfo.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/strutils.h"
#include "reports/updrep.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::Money;
using testing::IntOf;
using testing::TextOf;

// A copy of a printed PDF beside the screenshots, for a person to look at.
void KeepForLooking(const std::string& pdf, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(TB_SCREENSHOT_DIR, ec);
  std::filesystem::copy_file(pdf, std::string(TB_SCREENSHOT_DIR) + "/" + name,
                             std::filesystem::copy_options::overwrite_existing, ec);
}

std::string PdfText(const std::string& file) {
  std::string text;
  for (const std::string& l : report::testing::PdfLines(file)) text += l + "\n";
  return text;
}

class PvrTest : public testing::TPvrWorldTest {
 protected:
  std::unique_ptr<TfrmPvr> Open() {
    auto f = TForm::Create<TfrmPvr>();
    f->SetTag(code::VouchersAndReceiptsPrint);
    f->Show();
    return f;
  }
  static void Range(TfrmPvr& f, const std::string& start, const std::string& end) {
    f.edtStarting.SetText(start);
    f.edtEnding.SetText(end);
  }
  // Payments of March: two marked for the voucher, one not, one marked but cancelled.
  std::array<int32_t, 4> AddFourPayments() {
    const TDateTime march = EncodeDate(2026, 3, 10);
    const std::array<int32_t, 4> r = {AddPayment("PV001", 10000, march), AddPayment("PV002", 250075, march),
                                      AddPayment("PV003", 30000, march, /*pvc=*/false),
                                      AddPayment("PV004", 40000, march)};
    Exec("update gltran set cancelled=True where record=:r", {{"r", Variant(r[3])}});
    return r;
  }
  std::string LastRemark() { return TextOf("select remarks, record from userlog order by record desc"); }
};

TEST_F(PvrTest, ScreenOutputLogsItsRangeAndMarksNothing) {
  const auto [pv1, pv2, pv3, pv4] = AddFourPayments();
  auto f = Open();
  EXPECT_EQ(f->Caption(), "Print Vouchers/Receipts (Batch ID: JAN)");
  EXPECT_EQ(f->grpOutput.Caption(), "Output Options (REPPVR.RTM)");
  EXPECT_EQ(SettingsBlock[slot::VoucherTranType].AsString(), "2");
  EXPECT_FALSE(f->rdbEmail.Enabled());
  Range(*f, "PV001", "");

  f->cmdOKClick();  // Screen
  ASSERT_EQ(printer_->ScreenFiles.size(), 1u);
  EXPECT_EQ(TextOf("select module, record from userlog order by record desc"), "Print PV");
  EXPECT_EQ(LastRemark(), "Range: PV001 To zz, Dates: 01/01/1980 To 31/12/2999, SCR");
  for (int32_t r : {pv1, pv2, pv3, pv4}) EXPECT_FALSE(Printed(r)) << r;
  f->Close();
  EXPECT_EQ(SettingsBlock[slot::VoucherTranType].AsString(), "");
}

TEST_F(PvrTest, PrinterOutputMarksOnlyTheTransactionsPrintedAndAFailingPrinterNone) {
  const auto [pv1, pv2, pv3, pv4] = AddFourPayments();
  auto f = Open();
  Range(*f, "PV001", "");
  f->rdbPrinter.SetChecked(true);
  f->cmdOKClick();
  ASSERT_EQ(printer_->PrinterFiles.size(), 1u);
  KeepForLooking(printer_->PrinterFiles[0], "pvr-payment.pdf");
  const std::string text = PdfText(printer_->PrinterFiles[0]);
  for (const char* s : {"TALLO TRADING SDN BHD", "PAYMENT VOUCHER", "PV001", "PV002", "CAHAYA SUPPLIES SDN BHD", "2,500.75",
                        "Ringgit Malaysia One Hundred Only"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(text.find("PV003"), std::string::npos) << text;
  EXPECT_EQ(text.find("PV004"), std::string::npos) << text;
  EXPECT_TRUE(Printed(pv1));
  EXPECT_TRUE(Printed(pv2));
  EXPECT_FALSE(Printed(pv3));  // in the range, but no voucher line: not printed
  EXPECT_FALSE(Printed(pv4));  // cancelled
  EXPECT_EQ(LastRemark(), "Range: PV001 To zz, Dates: 01/01/1980 To 31/12/2999, PRINTER");
  EXPECT_EQ(f->staBar.Panel(0).Text, "Ready");
  EXPECT_TRUE(f->cmdOK.Enabled());

  // A printer that fails prints nothing and marks nothing; the dialog is usable again.
  Exec("update gltran set printed=False");
  printer_->FailPrinter = true;
  EXPECT_ANY_THROW(f->cmdOKClick());
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 0);
  EXPECT_TRUE(f->cmdOK.Enabled());
  EXPECT_TRUE(f->Enabled());
  f->Close();
}

TEST_F(PvrTest, APaymentWithoutItsVoucherLinePrintsNothingAndMarksNothing) {
  const int32_t pv3 = AddPayment("PV003", 30000, EncodeDate(2026, 3, 10), /*pvc=*/false);
  auto f = Open();
  Range(*f, "PV003", "PV003");
  f->rdbPrinter.SetChecked(true);
  f->cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, "No data available within criteria selected or PVC not checked");
  EXPECT_TRUE(printer_->PrinterFiles.empty());
  EXPECT_FALSE(Printed(pv3));
  f->Close();
}

TEST_F(PvrTest, WithoutNumbersTheDatesSelectAndAFileNameIsCompletedAndAskedBeforeOverwriting) {
  AddPayment("PV001", 10000, EncodeDate(2026, 3, 10));
  const int32_t april = AddPayment("PV002", 20000, EncodeDate(2026, 4, 10));
  auto f = Open();
  f->datStarting.SetDate(EncodeDate(2026, 3, 1));
  f->datEnding.SetDate(EncodeDate(2026, 3, 31));
  EXPECT_EQ(f->edtFilename.Text(), Company().DataDir() + "/PVR.PDF");
  f->rdbFile.SetChecked(true);
  EXPECT_TRUE(f->edtFilename.Enabled());
  f->edtFilename.SetText("pvr");
  EXPECT_EQ(f->CheckFilename(), "");
  EXPECT_EQ(f->edtFilename.Text(), "PVR.PDF");
  f->edtFilename.SetText(Company().DataDir() + "/pvr");
  EXPECT_EQ(f->CheckFilename(), "");
  const std::string file = Company().DataDir() + "/PVR.PDF";
  EXPECT_EQ(f->edtFilename.Text(), file);
  f->edtFilename.SetText("  ");
  EXPECT_EQ(f->CheckFilename(), SBlankFileName);
  f->edtFilename.SetText(file);

  f->cmdOKClick();
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::string text = PdfText(file);
  EXPECT_NE(text.find("PV001"), std::string::npos) << text;
  EXPECT_EQ(text.find("PV002"), std::string::npos) << text;
  EXPECT_EQ(LastRemark(), "Range: !! To zz, Dates: 01/03/2026 To 31/03/2026, FILE: " + FileNameInCapitals(file));
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 0);
  EXPECT_FALSE(Printed(april));

  // The file exists now: No keeps it and prints nothing.
  std::filesystem::remove(file);
  { std::ofstream(file) << "old"; }
  Ui().Answer(TModalResult::No);
  f->cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, "File name " + file + " exists. Do you wish to overwrite?");
  EXPECT_EQ(std::filesystem::file_size(file), 3u);
  // A date before the start is marked and stops Print.
  f->datEnding.SetDate(EncodeDate(2026, 2, 1));
  f->MarkField(f->datEnding, f->CheckDate(false));
  EXPECT_EQ(f->datEnding.Hint(), "Ending date must be later than or equal to the starting date");
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->datStarting.SetBlank();
  f->MarkField(f->datStarting, f->CheckDate(true));
  EXPECT_EQ(f->datStarting.Hint(), "Date cannot be blank");
  f->datStarting.SetDate(EncodeDate(2026, 1, 1));
  f->MarkField(f->datStarting, f->CheckDate(true));
  EXPECT_TRUE(f->cmdOK.Enabled());
  f->Close();
}

TEST_F(PvrTest, ReceiptsLeaveOutEmailedDebtorsAndEmailQueuesOnePdfPerDebtor) {
  const int32_t ali = AddEmailedDebtor("D002", "ALI ENTERPRISE");
  const int32_t bina = AddEmailedDebtor("D003", "BINA JAYA SDN BHD");
  AddReceipt("OR001", debtor_, 50000);
  AddReceipt("OR002", ali, 12000);
  AddReceipt("OR003", bina, 3000);
  auto f = Open();
  f->rdbReceipt.SetChecked(true);
  EXPECT_EQ(f->TemplateName(), "repRct.rtm");
  EXPECT_TRUE(f->rdbEmail.Enabled());
  EXPECT_EQ(SettingsBlock[slot::VoucherTranType].AsString(), "4");

  f->cmdOKClick();  // Screen: D001 only
  ASSERT_EQ(printer_->ScreenFiles.size(), 1u);
  std::string text = PdfText(printer_->ScreenFiles[0]);
  EXPECT_NE(text.find("OR001"), std::string::npos) << text;
  EXPECT_NE(text.find("Ringgit Malaysia Five Hundred Only"), std::string::npos) << text;
  EXPECT_EQ(text.find("OR002"), std::string::npos) << text;

  f->chkInclude.SetChecked(true);
  f->cmdOKClick();
  ASSERT_EQ(printer_->ScreenFiles.size(), 2u);
  KeepForLooking(printer_->ScreenFiles[1], "pvr-receipts.pdf");
  text = PdfText(printer_->ScreenFiles[1]);
  for (const char* s : {"OR001", "OR002", "OR003", "ALI ENTERPRISE"}) EXPECT_NE(text.find(s), std::string::npos) << s;

  f->rdbEmail.SetChecked(true);
  Ui().Answer(TModalResult::Yes);
  f->cmdOKClick();
  EXPECT_EQ(Ui().Messages()[Ui().Messages().size() - 2].Text, SPvrEmailQuestion);
  EXPECT_EQ(f->LastRunQueued(), 2);
  EXPECT_EQ(IntOf("select count(*) from pdfemlst"), 2);
  EXPECT_EQ(TextOf("select docno from pdfemlst where arpcode='D002'"), "OR002");
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 0);
  // Another kind takes the e-mail choice away.
  AddTran("JV001", jan_, EncodeDate(2026, 3, 12), {{expenses_, 7000, 0}, {bank_, 0, 7000}}, "3");
  f->rdbJvvr.SetChecked(true);
  EXPECT_FALSE(f->rdbEmail.Enabled());
  EXPECT_TRUE(f->rdbScreen.Checked());
  EXPECT_EQ(f->TemplateName(), "repJv.rtm");
  f->cmdOKClick();
  ASSERT_EQ(printer_->ScreenFiles.size(), 3u) << Ui().LastMessage().Text;
  text = PdfText(printer_->ScreenFiles[2]);
  for (const char* s : {"JOURNAL VOUCHER", "JV001", "600-000", "EXPENSES", "310-000", "70.00"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  f->Close();
}

TEST_F(PvrTest, WithoutLedgerModulesReceiptsUseTheirSecondTemplate) {
  const bool debtors = DebtorsModuleOn, creditors = CreditorsModuleOn;
  DebtorsModuleOn = false;
  CreditorsModuleOn = false;
  auto f = Open();
  f->rdbReceipt.SetChecked(true);
  EXPECT_EQ(f->TemplateName(), "repRct2.rtm");
  EXPECT_EQ(f->grpOutput.Caption(), "Output Options (REPRCT2.RTM)");
  f->Close();
  DebtorsModuleOn = debtors;
  CreditorsModuleOn = creditors;
}

// The payments of the voucher tests below: PV0415 to a creditor settling its invoice (stored as
// the ledger stores it, a negative balance) and applying its debit note, PV0416 refunding a
// debtor's credit note.
class PvrAmountsTest : public PvrTest {
 protected:
  void SetUp() override {
    PvrTest::SetUp();
    Exec("insert into apdata (arpcode, arpname, arpadd1) values ('C001', 'BINTANG JAYA SDN BHD', '7 JALAN TUN RAZAK')");
    const int32_t creditor = IntOf("select record from apdata where arpcode='C001'");
    const TDateTime date = EncodeDate(2026, 12, 17);
    // A payment of `cents` from the bank to the party's control account, its bank line on the
    // voucher, with the applications given (invoice, invoice amount and amount applied in cents).
    struct TApplied {
      const char* Invref;
      int64_t Invamt, Amt;
    };
    auto pay = [&](const std::string& no, int32_t control, int32_t party, bool debtor, int64_t cents,
                   std::initializer_list<TApplied> applied) {
      const int32_t rec = AddTran(no, jan_, date, {{control, cents, 0}, {bank_, 0, cents}}, "2");
      Exec("update gltran2 set pvcprint=True where record=:r", {{"r", Variant(lineRecords_[1])}});
      for (const TApplied& a : applied)
        Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt, debtor) values "
             "(:g, :l, :p, :i, :d, :ia, :a, :dr)",
             {{"g", Variant(rec)}, {"l", Variant(lineRecords_[0])}, {"p", Variant(party)}, {"i", Variant(a.Invref)},
              {"d", Variant::FromDate(date)}, {"ia", Variant(Money(a.Invamt))}, {"a", Variant(Money(a.Amt))},
              {"dr", Variant(debtor)}});
      return rec;
    };
    pay("PV0415", crctrl_, creditor, false, 62500, {{"BJ-0415", -67500, 67500}, {"BJ-DN07", 5000, -5000}});
    pay("PV0416", drctrl_, debtor_, true, 8000, {{"AC-CN03", -8000, 8000}});
  }
  // Prints both vouchers to a PDF file (kept for looking as `name`.pdf) and gives its text, each
  // line with its runs of blanks made one.
  std::vector<std::string> PrintedLines(const std::string& name) {
    auto f = Open();
    Range(*f, "PV0415", "PV0416");
    f->rdbFile.SetChecked(true);
    // (the output names the file in capitals)
    const std::string file = Company().DataDir() + "/" + UpperCase(name) + ".PDF";
    f->edtFilename.SetText(file);
    f->cmdOKClick();
    f->Close();
    EXPECT_TRUE(std::filesystem::exists(file)) << Ui().LastMessage().Text;
    if (!std::filesystem::exists(file)) return {};
    KeepForLooking(file, name + ".pdf");
    std::filesystem::create_directories(TB_REPORT_PNG_DIR);
    EXPECT_EQ(std::system(("pdftoppm -png -r 70 -f 1 -l 1 -singlefile '" + file + "' '" +
                           std::string(TB_REPORT_PNG_DIR) + "/" + name + "'")
                              .c_str()),
              0);
    std::vector<std::string> lines;
    for (std::string l : report::testing::PdfLines(file)) {
      std::string one;
      for (char c : l)
        if (c != ' ' || (!one.empty() && one.back() != ' ')) one += c;
      lines.push_back(one);
    }
    return lines;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
  }
  static std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }
};

// The invoices a payment settles print their amounts as the invoice application list shows them:
// a creditor's invoice stands in the ledger as a negative balance and prints as what it owes, a
// creditor's debit note the other way round, and a debtor's credit note refunded as it stands.
// The applications keep their stored signs.
TEST_F(PvrAmountsTest, TheInvoicesAPaymentSettlesPrintTheirAmountsAsTheApplicationListShowsThem) {
  const std::vector<std::string> lines = PrintedLines("pvr-creditor");
  for (const char* row : {"BJ-0415 17/12/2026 675.00 675.00", "BJ-DN07 17/12/2026 -50.00 -50.00",
                          "AC-CN03 17/12/2026 -80.00 80.00"})
    EXPECT_TRUE(Has(lines, row)) << row << "\n" << Joined(lines);
  EXPECT_NE(Joined(lines).find("BINTANG JAYA SDN BHD"), std::string::npos);
  EXPECT_EQ(Joined(lines).find("-675.00"), std::string::npos) << Joined(lines);
  // The stored amounts keep the ledger's signs.
  EXPECT_EQ(CentsOf("select invamt from arpgl where invref='BJ-0415'"), -67500);
  EXPECT_EQ(CentsOf("select invamt from arpgl where invref='BJ-DN07'"), 5000);
}

// A company holding the voucher form as an earlier version shipped it prints the creditor's
// invoice negative; Update Report Files with its defaults (the voucher kept by the default skip
// list) puts the current form in its place, and the voucher prints what the invoice owes.
TEST_F(PvrAmountsTest, ACompanyHoldingTheEarlierVoucherPrintsWhatIsOwedAfterUpdateReportFilesWithItsDefaults) {
  const std::string earlier = std::string(TB_FORM_TEMPLATE_DIR) + "/../testdata/repPvr-shipped-2026-12-17.rtm";
  std::filesystem::copy_file(earlier, Company().DataDir() + "/repPvr.rtm",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_TRUE(Has(PrintedLines("pvr-earlier-form"), "BJ-0415 17/12/2026 -675.00 675.00"));

  Exec("insert into \"" + Company().ProgramDir() + "\\replist.dat\" (repname, repdesc, module, rep3p) values "
       "('REPPVR.RTM', '(Payment And Petty Cash Vouchers)', 'GL', True)");
  Exec("update prefer set skiprep='', srcrepdir=:s, updrepdir=:t",
       {{"s", Variant(std::string(TB_FORM_TEMPLATE_DIR))}, {"t", Variant(Company().DataDir())}});
  {
    TfrmUpdreport w;
    w.FormShow();
    ASSERT_EQ(w.lstReports.Items().size(), 1u);
    EXPECT_TRUE(w.lstReports.Checked(0)) << w.SkipList();
    w.cmdUpdateClick();
    EXPECT_EQ(Ui().LastMessage().Text, "1 Out Of 1 File Updated");
    w.FormClose();
  }
  const std::vector<std::string> lines = PrintedLines("pvr-after-update");
  EXPECT_TRUE(Has(lines, "BJ-0415 17/12/2026 675.00 675.00")) << Joined(lines);
  EXPECT_EQ(Joined(lines).find("-675.00"), std::string::npos) << Joined(lines);
}

TEST_F(PvrTest, TheManagersPrintProposesItsTransactionAndSeesTheMark) {
  AddPayment("PV001", 10000, EncodeDate(2026, 3, 10));
  const int32_t rec = AddReceipt("OR001", debtor_, 50000);
  RegisterLedgerScreens();
  auto manager = TForm::Create<TfrmGltranb>();
  manager->Show();
  manager->SelectBatch("JAN");
  ASSERT_TRUE(manager->ListQuery().Locate("tranno", Variant("OR001"), {}));
  bool shown = false;
  Ui().OnModal("frmPvr", [&](TForm& form) {
    auto& f = dynamic_cast<TfrmPvr&>(form);
    shown = true;
    EXPECT_TRUE(f.rdbReceipt.Checked());
    EXPECT_EQ(f.edtStarting.Text(), "OR001");
    EXPECT_EQ(f.edtEnding.Text(), "OR001");
    f.rdbPrinter.SetChecked(true);
    f.cmdOKClick();
    form.Close();
  });
  manager->cmdPrintClick();
  EXPECT_TRUE(shown);
  EXPECT_TRUE(Printed(rec));
  EXPECT_EQ(IntOf("select count(*) from gltran where printed"), 1);
  EXPECT_EQ(manager->ListQuery().FieldByName("record")->AsInteger(), rec);
  EXPECT_TRUE(manager->ListQuery().FieldByName("printed")->AsBoolean());
  manager->Close();
  ClearScreens();
}

// Two numbered expense-claim payments by cheque and one cancelled: the voucher prints each
// payment's bank line with the employee as payee, the printer marks the two payments printed and
// no GL transaction; journals and receipts are not offered.
TEST_F(PvrTest, ExpenseClaimPaymentVouchersPrintFromThePaymentsAndMarkThem) {
  const int32_t gl = AddPayment("PV001", 10000, EncodeDate(2026, 3, 10));
  auto payment = [&](const std::string& no, int64_t cents, bool cancelled) {
    Exec("insert into expay (trantype, trandate, tranno, payee, \"desc\", amt, trannoassigned, cancelled) values "
         "('2', :d, :n, 'SITI AMINAH', 'Expense Claims Payment', :a, True, :c)",
         {{"d", Variant::FromDate(EncodeDate(2026, 3, 12))}, {"n", Variant(no)}, {"a", Variant(Money(cents))},
          {"c", Variant(cancelled)}});
    const int32_t rec = IntOf("select max(record) from expay");
    Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit, exclaim2recno) values (:r, :g, 'Travel', "
         ":a, 0, 1)",
         {{"r", Variant(rec)}, {"g", Variant(expenses_)}, {"a", Variant(Money(cents))}});
    Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:r, :g, 'Payment for expense "
         "claims', 0, :a)",
         {{"r", Variant(rec)}, {"g", Variant(bank_)}, {"a", Variant(Money(cents))}});
    return rec;
  };
  const int32_t ex1 = payment("EXP001", 12050, false), ex2 = payment("EXP002", 30000, false),
                ex3 = payment("EXP003", 5000, true);
  auto f = TForm::Create<TfrmPvr>();
  f->SetTag(code::ExpenseClaimPaymentVouchersPrint);
  f->Show();
  EXPECT_EQ(f->Caption(), "Print Vouchers/Receipts");
  EXPECT_FALSE(f->rdbJvvr.Enabled());
  EXPECT_FALSE(f->rdbReceipt.Enabled());
  Range(*f, "EXP001", "EXP003");
  f->rdbPrinter.SetChecked(true);
  f->cmdOKClick();
  ASSERT_EQ(printer_->PrinterFiles.size(), 1u);
  KeepForLooking(printer_->PrinterFiles[0], "pvr-expense.pdf");
  const std::string text = PdfText(printer_->PrinterFiles[0]);
  for (const char* s : {"PAYMENT VOUCHER", "EXP001", "EXP002", "SITI AMINAH", "120.50", "300.00",
                        "Ringgit Malaysia One Hundred Twenty", "Ringgit Malaysia Three Hundred Only"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  EXPECT_EQ(text.find("EXP003"), std::string::npos) << "cancelled\n" << text;
  EXPECT_EQ(text.find("PV001"), std::string::npos) << "a GL transaction\n" << text;
  EXPECT_GT(IntOf("select count(*) from repctrl where reportname='printexpay'"), 0);
  for (const auto& [rec, printed] : {std::pair{ex1, true}, {ex2, true}, {ex3, false}})
    EXPECT_EQ(IntOf("select count(*) from expay where printed and record=:r", {{"r", Variant(rec)}}), printed ? 1 : 0)
        << rec;
  EXPECT_FALSE(Printed(gl));
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
