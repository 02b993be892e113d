// A year of books closed and the next one begun, through the screens: a new company whose year
// runs January to December keeps 2026 (a creditors' invoice, invoices with GST, a credit note, a
// receipt and a payment applied partly, a journal of capital paid in and the year's rent, a stock
// adjustment), prints its trial balance, validates, backs up and closes the year through the
// main window's closing command as the closing form is preset (the closed data kept), the
// rebuild that follows included; then keeps January 2027 (an invoice, a credit note against an
// invoice of 2026, a receipt settling part of it, a payment, a stock adjustment). Every figure
// checked is worked out here from the amounts typed, never read from the program's own totals:
// the new year's opening balances (balance-sheet accounts carried, the year's loss in the
// retained earnings, the income and expense accounts empty up to the closing date), the open
// items of both ledgers with what each still owes, the ageing, the statement and the balance
// sheet across the year's end, the stock, the trial balance nil, the validation clean, and the
// reports of 2026 that a closing keeps (the debtors' ledger and statement) unchanged. A closing
// that fails part-way leaves the books as they were, and a year closed cannot be closed again.
// The same year closed without its data comes forward as brought-forward rows, items and stock
// at its cost.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/data/settings.h"
#include "app/schema/companytables.h"
#include "company/backup.h"
#include "engine/components/tabraquery.h"
#include "maintenance/closegl.h"
#include "maintenance/closeglrules.h"
#include "maintenance/rebuild.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "shell/dispatch.h"
#include "statements/bspl.h"
#include "tests/testing/bookkeeper.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using testing_books::Capture;

// Money as the reports print it: "4,100.00", "-72.00".
std::string Money(int64_t cents) {
  const bool negative = cents < 0;
  const uint64_t c = static_cast<uint64_t>(negative ? -cents : cents);
  std::string whole = std::to_string(c / 100);
  for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3) whole.insert(static_cast<size_t>(at), ",");
  const std::string fraction = std::to_string(100 + c % 100).substr(1);
  return (negative ? "-" : "") + whole + "." + fraction;
}

// The lines of a report's text that hold the mark.
std::vector<std::string> LinesWith(const std::string& text, const std::string& mark) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.find(mark) != std::string::npos) lines.push_back(line);
  }
  return lines;
}
std::string LineWith(const std::string& text, const std::string& mark) {
  const std::vector<std::string> lines = LinesWith(text, mark);
  return lines.empty() ? std::string() : lines.front();
}
bool Holds(const std::string& line, const std::string& figure) {
  // A figure standing alone: "142.00" is not found inside "1,142.00".
  for (size_t at = line.find(figure); at != std::string::npos; at = line.find(figure, at + 1)) {
    const bool before = at == 0 || line[at - 1] == ' ';
    const size_t after = at + figure.size();
    if (before && (after == line.size() || line[after] == ' ')) return true;
  }
  return false;
}

class YearBooksTest : public testing_books::TBookkeeperTest {
 protected:
  // Every new entry from now on is dated that day (the program date).
  void Today(TDateTime day) { ProgramDate = day; }

  // A journal through the GL transactions of the batch; a line with neither amount takes the
  // balancing amount the line dialog offers.
  struct TJournalLine {
    const char* Account;
    const char* Debit;
    const char* Credit;
  };
  void Journal(const std::string& number, const std::string& desc, const std::vector<TJournalLine>& lines) {
    Ui().OnModal("frmGltranb", [&](TForm& f) {
      auto& manager = static_cast<ledger::TfrmGltranb&>(f);
      manager.SelectBatch(batch_);
      Ui().OnModal("frmGltrand", [&](TForm& d) {
        auto& tran = static_cast<ledger::TfrmGltrand&>(d);
        Pick(tran.cboTrantype, "3 - Journal");
        if (tran.edtTranno.Enabled()) Enter(tran.edtTranno, number);
        Enter(tran.edtDesc, desc);
        Ui().OnModal("frmGltrand2", [&](TForm& l) {
          auto& line = static_cast<ledger::TfrmGltrand2&>(l);
          for (const TJournalLine& j : lines) {
            Enter(line.edtGlcode, j.Account);
            if (*j.Debit) Enter(line.edtDebit, j.Debit);
            if (*j.Credit) Enter(line.edtCredit, j.Credit);
            ASSERT_TRUE(line.cmdOK.Enabled()) << j.Account << " " << Messages();
            Ui().Click(line.cmdOK);
          }
          Ui().Click(line.cmdCancel);
        });
        Ui().Click(tran.cmdAdd);
        ASSERT_TRUE(tran.cmdOK.Enabled()) << number << " " << Messages();
        const std::string before = Scalar("select count(*) from gltran");
        Ui().Click(tran.cmdOK);
        EXPECT_EQ(Scalar("select count(*) from gltran"), std::to_string(std::stoi(before) + 1))
            << number << " not saved " << Messages();
        Ui().Click(tran.cmdCancel);
      });
      Ui().Click(manager.cmdAdd);
      Ui().Click(manager.cmdClose);
    });
    Menu("mnuGltran");
  }

  // A ledger report of the menu for the dates, printed to a file; its text.
  std::string Report(const std::string& menu, const std::string& file, TDateTime from, TDateTime to) {
    const std::string pdf = PrintReport(menu, file, from, to);
    EXPECT_TRUE(fs::exists(pdf)) << menu << " " << Messages();
    return Capture("pdftotext -layout '" + pdf + "' -");
  }

  // The balance sheet or the profit and loss account (menu) for the month ended `when`, printed
  // to a file; its text.
  std::string Statement(const std::string& menu, const std::string& file, TDateTime when) {
    const std::string pdf = DataDir() + "/" + file;
    Ui().OnModal("frmBspl", [&](TForm& d) {
      auto& f = static_cast<statements::TfrmBspl&>(d);
      Ui().Focus(f.datDate);
      f.datDate.SetDate(when);
      Ui().Press(f.datDate, VK_TAB);
      Ui().Click(f.rdbFile);
      Enter(f.edtFilename, pdf);
      Ui().Click(f.cmdOK);
      f.Close();
    });
    Menu(menu);
    EXPECT_TRUE(fs::exists(pdf)) << menu << " " << Messages();
    return Capture("pdftotext -layout '" + pdf + "' -");
  }

  // The main window's year-end closing command (its menu item is hidden: the command is run as
  // the item would run it, with the follow-up of a finished closing).
  void ClosingCommand() {
    Ui().ClearMessages();
    Program().MainForm().CommandClick("mnuClosegl");
    EXPECT_TRUE(Ui().AllAnswersUsed()) << "a dialog did not open " << Messages();
  }

  // The closing form of the maintenance menu, filled in as a bookkeeper fills it: a backup made
  // from it, "Data Validated" ticked, "YES" typed; `keep` leaves "Keep Closed Tran. Data" as it
  // is preset (ticked). Started; what the form showed as its date.
  TDateTime Close(bool keep) {
    TDateTime shown = 0;
    bool opened = false, backedUp = false;
    Ui().OnModal("frmClosegl", [&](TForm& f) {
      auto& form = static_cast<maintenance::TfrmClosegl&>(f);
      opened = true;
      shown = form.datClosedate.Date();
      EXPECT_TRUE(form.chkKeepdata.Checked());
      Ui().OnModal("frmBackup", [&](TForm& b) {
        auto& w = static_cast<TfrmBackup&>(b);
        backedUp = true;
        Ui().Focus(w.edtFilename);
        w.edtFilename.SelectAll();
        const fs::path archive = fs::path(DataDir()).parent_path() / ("YEAREND" + std::to_string(++backups_) + ".ZIP");
        Ui().Type(w.edtFilename, archive.string());
        Ui().Focus(w.cmdOK);
        Ui().Click(w.cmdOK);
        Ui().Click(w.cmdCancel);
      });
      Ui().Click(form.cmdBackup);
      if (!keep) Ui().Click(form.chkKeepdata);
      Ui().Click(form.chkValidated);
      Ui().Focus(form.edtYes);
      Ui().Type(form.edtYes, "YES");
      ASSERT_TRUE(form.cmdOK.Enabled()) << Messages();
      Ui().Click(form.cmdOK);
    });
    ClosingCommand();
    EXPECT_TRUE(opened && backedUp) << opened << backedUp << Messages();
    return shown;
  }

  // The year closed through the form (Close) and the rebuild the main window runs after a closing;
  // what the form proposed. The rebuild ran to its end and found nothing wrong, the main window
  // said the closing was completed, and the company's year is 2027.
  TDateTime CloseAndRebuild(bool keep) {
    bool rebuilt = false;
    Ui().OnModal("frmRebuild", [&](TForm& form) {
      auto& f = static_cast<maintenance::TfrmRebuild&>(form);
      Ui().AdvanceTime(1000);
      Ui().WaitForWorker(f.trdSub);
      rebuilt = f.RunFinished();
    });
    const TDateTime shown = Close(keep);
    EXPECT_TRUE(rebuilt);
    EXPECT_EQ(Ui().MessageTexts().empty() ? "" : Ui().MessageTexts().back(), std::string(shell::SYearEndCompleted))
        << Messages();
    EXPECT_EQ(Scalar("select currentyear from prefer"), "2027");
    EXPECT_EQ(Scalar("select count(*) from valerror"), "0");
    for (const std::string& e : Column("select trantype || ' ' || ref || ': ' || errmsg as e from valerror", "e"))
      ADD_FAILURE() << e;
    return shown;
  }

  // What a closing may change, to compare before and after one: each account's balance up to
  // and after the closing date, each open item's amount left, the documents and stock.
  std::map<std::string, std::string> Books(TDateTime closing) {
    std::map<std::string, std::string> books;
    // Each row's key and value of the statement (columns k and v) under the prefix.
    const auto rows = [&](const std::string& prefix, const std::string& sql) {
      const std::vector<std::string> keys = Column(sql, "k");
      const std::vector<std::string> values = Column(sql, "v");
      for (size_t i = 0; i < keys.size() && i < values.size(); ++i) books[prefix + keys[i]] = values[i];
    };
    const std::string accounts = "select distinct b.glcode from gledger a join glac b on (a.glrecno=b.record)";
    for (const std::string& glcode : Column(accounts, "glcode")) {
      books["gl to D " + glcode] = std::to_string(Balance(glcode, closing));
      books["gl " + glcode] = std::to_string(Balance(glcode, EncodeDate(9999, 12, 31)));
    }
    for (const char* ledger : {"arledger", "apledger"}) {
      rows(std::string(ledger) + " left ", std::string("select invref as k, sum(\"left\") as v from ") + ledger +
                                               " group by invref order by invref");
      rows(std::string(ledger) + " debit ", std::string("select invref as k, sum(debit) as v from ") + ledger +
                                                " group by invref order by invref");
    }
    for (const char* t : {"sales", "arcn", "apinv", "gltran", "gltran2", "stokmove", "stokadj", "stokadj2", "gledger",
                          "arledger", "apledger", "stokob"})
      books[std::string("rows ") + t] = Scalar(std::string("select count(*) from ") + t);
    books["stock qty"] = Scalar("select sum(if(isin,qty,-qty)) from stokmove");
    books["stock value"] = Scalar("select sum(if(isin,netamt,-netamt)) from stokmove");
    for (const char* c : {"currentyear", "entrydate1", "entrydate2", "lastclosedate"})
      books[std::string("prefer ") + c] = Scalar(std::string("select ") + c + " from prefer");
    return books;
  }

  // An account's balance (debit less credit) in cents, up to and including the day.
  int64_t Balance(const std::string& glcode, TDateTime upTo) {
    return Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.glcode=:c "
                 "and a.trandate<=:d",
                 {{"c", Variant(glcode)}, {"d", Variant::FromDate(upTo)}});
  }
  // Each account's balance (debit less credit, in cents) up to and including the day.
  void ExpectBalances(TDateTime upTo, const std::vector<std::pair<std::string, int64_t>>& balances) {
    for (const auto& [glcode, cents] : balances) EXPECT_EQ(Balance(glcode, upTo), cents) << glcode;
  }
  int64_t TypeBalance(const std::string& gltype, TDateTime upTo) {
    return Cents("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype=:t "
                 "and a.trandate<=:d",
                 {{"t", Variant(gltype)}, {"d", Variant::FromDate(upTo)}});
  }
  int64_t Left(const std::string& ledger, const std::string& invref) {
    return Cents("select sum(\"left\") from " + ledger + " where invref=:r", {{"r", Variant(invref)}});
  }

  // A new company whose year runs January to December, 2026 its current year, keeps 2026 through
  // the screens; the year's figures and its trial balance as printed are checked.
  void KeepTheYear() {
    MakeNewCompany();
    Start();
    // The company's year runs January to December; 2026 is its current year. The user log is kept.
    Exec("update prefer set fiscalmonth1=1, currentyear=2026, entrydate1=:a, entrydate2=:b, loguser=True",
         {{"a", Variant::FromDate(EncodeDate(2026, 1, 1))}, {"b", Variant::FromDate(EncodeDate(2026, 12, 31))}});
    AnswerLogin();
    ShowMainWindow();
    ASSERT_TRUE(AccessGranted);
    GstInstallation();
    // The layouts the installation puts beside a company's data.
    for (const auto& e : fs::directory_iterator(TB_PROGRAM_DIR))
      if (e.path().extension() == ".rtm" || e.path().extension() == ".RTM")
        fs::copy_file(e.path(), DataDir() + "/" + e.path().filename().string(), fs::copy_options::overwrite_existing);

    Today(EncodeDate(2026, 1, 5));
    SampleChart();
    ASSERT_FALSE(HasFailure());
    TaxCodes();
    ASSERT_FALSE(HasFailure());
    batch_ = "Y2026";
    batchFrom_ = EncodeDate(2026, 1, 1);
    batchTo_ = EncodeDate(2026, 12, 31);
    Batches();
    ASSERT_FALSE(HasFailure());
    Party("mnuArdata", "D100", "Syarikat Maju");
    Party("mnuApdata", "C100", "Pembekal Jaya");
    StockItem();
    ASSERT_FALSE(HasFailure());

    // --- 2026 ---------------------------------------------------------------------------------
    // Capital of 5,000.00 paid in, 500.00 of it paid out as the year's rent.
    Today(EncodeDate(2026, 1, 5));
    Journal("JV-001", "Capital paid in and the year's rent",
            {{"03100", "4500", ""}, {"11100", "500", ""}, {"06000", "", ""}});
    ASSERT_FALSE(HasFailure());
    // Twenty widgets bought at 60.00 (GST 6%: 1,272.00); five and three sold at 100.00 (530.00,
    // 318.00); one of the first five returned (106.00).
    Today(EncodeDate(2026, 3, 10));
    sup = Document("mnuApinv", "apinv", "C100", "SUP-001", {{"20", "60", ""}});
    Today(EncodeDate(2026, 6, 15));
    inv1 = Document("mnuArinv", "sales", "D100", "INV-001", {{"5", "", ""}});
    Today(EncodeDate(2026, 9, 20));
    inv2 = Document("mnuArinv", "sales", "D100", "INV-002", {{"3", "", ""}});
    Today(EncodeDate(2026, 10, 5));
    cn1 = Document("mnuArcn", "arcn", "D100", "CN-001", {{"1", "", inv1.c_str()}}, "One widget returned damaged");
    ASSERT_FALSE(HasFailure());
    // 600.00 received settles INV-001 (424.00 after the note) and 176.00 of INV-002; 1,000.00 paid
    // leaves 272.00 of the supplier's invoice owing.
    Today(EncodeDate(2026, 11, 10));
    BankEntries({{"4 - Receipt", "OR-001", "D100", "600", true},
                 {"2 - Cheque Payment", "PV-001", "C100", "1000", false}});
    ASSERT_FALSE(HasFailure());
    receipt1 = Scalar("select tranno from gltran where trantype='4'");
    Today(EncodeDate(2026, 11, 20));
    StockAdjustment("SA-001", "2");
    ASSERT_FALSE(HasFailure());

    ExpectBalances(yearEnd, {{"03100", bank}, {"DL", debtors}, {"CL", creditors}, {"04500", gst}, {"06000", capital}});
    EXPECT_EQ(TypeBalance("PL", yearEnd), loss) << "the year's loss";
    ExpectBalances(yearEnd, {{"09050", 1200'00}, {"11100", 500'00}});
    EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";

    // The year's trial balance as printed.
    const std::string tb2026 = Report("mnuTb", "TB2026.PDF", EncodeDate(2026, 1, 1), yearEnd);
    ExpectPrinted(tb2026, {{"03100", bank}, {"04500", gst}, {"06000", -capital}, {"09050", 1200'00}, {"11100", 500'00},
             {"CL ", -creditors}, {"DL ", debtors}});
  }

  // 2026 as typed, in cents, debit positive.
  static constexpr int64_t bank = 4500'00 + 600'00 - 1000'00;           // 4,100.00
  static constexpr int64_t debtors = 530'00 + 318'00 - 106'00 - 600'00;  // 142.00
  static constexpr int64_t creditors = -(1272'00 - 1000'00);             // -272.00
  static constexpr int64_t gst = 72'00 - 30'00 - 18'00 + 6'00;           // 30.00 paid more than collected
  static constexpr int64_t capital = -5000'00;
  static constexpr int64_t income = -(500'00 + 300'00 - 100'00);         // sales less the return
  static constexpr int64_t expenses = 1200'00 + 500'00;                  // purchases and rent
  static constexpr int64_t loss = income + expenses;                     // 1,000.00 (a debit)
  static_assert(bank + debtors + creditors + gst + capital + loss == 0, "the figures of the test agree");
  const TDateTime yearEnd = EncodeDate(2026, 12, 31);
  const TDateTime newYear = EncodeDate(2027, 1, 1);
  // The numbers the documents of 2026 were given.
  std::string sup, inv1, inv2, cn1, receipt1;

  // January 2027 begun: its batches (the month), then two widgets sold on the 10th; the invoice's
  // number.
  std::string BeginJanuary() {
    batch_ = "Y2027";
    batchFrom_ = newYear;
    batchTo_ = EncodeDate(2027, 1, 31);
    Today(newYear);
    Batches();
    if (HasFailure()) return {};
    Today(EncodeDate(2027, 1, 10));
    return Document("mnuArinv", "sales", "D100", "INV-003", {{"2", "", ""}});
  }

  // Each account's line of a printed trial balance holds its figure.
  void ExpectPrinted(const std::string& text, const std::vector<std::pair<std::string, int64_t>>& figures) {
    for (const auto& [code, cents] : figures)
      EXPECT_TRUE(Holds(LineWith(text, code), Money(cents))) << code << " " << Money(cents) << "\n" << text;
  }

  int backups_ = 0;
};

TEST_F(YearBooksTest, AYearClosedAndTheNextBegunCarryEveryFigure) {
  KeepTheYear();
  ASSERT_FALSE(HasFailure());
  // What the closing keeps of 2026 as printed before it.
  const std::string ledger2026 = Report("mnuPdlgr", "DL2026A.PDF", EncodeDate(2026, 1, 1), yearEnd);
  const std::string stmt2026 = Report("mnuDstmt", "ST2026A.PDF", EncodeDate(2026, 1, 1), yearEnd);
  ASSERT_FALSE(HasFailure());

  EXPECT_TRUE(Validation().starts_with("Validation process completed without errors")) << Messages();

  // --- A closing that fails part-way changes nothing ------------------------------------------
  // Removing the closed data, the closing meets a table it cannot write after it brought the
  // ledgers forward and deleted the year's documents: everything comes back.
  const std::map<std::string, std::string> before = Books(yearEnd);
  Exec("drop table apcninv");
  Close(false);
  ASSERT_FALSE(HasFailure());
  bool told = false;
  for (const std::string& m : Ui().MessageTexts()) told = told || m.starts_with(maintenance::SClosingNotCompleted);
  EXPECT_TRUE(told) << Messages();
  company::CreateMissingTables(DataDir());
  EXPECT_EQ(Books(yearEnd), before);
  EXPECT_EQ(Scalar("select count(*) from userlog where action='CLOSEGL'"), "0");

  // --- The closing ----------------------------------------------------------------------------
  EXPECT_EQ(CloseAndRebuild(true), yearEnd) << "the form proposes the year's last day";
  ASSERT_FALSE(HasFailure());
  // 2026 stays open to entries (its data was kept); entries may run to the end of 2028.
  EXPECT_EQ(Scalar("select count(*) from prefer where entrydate1=:a and entrydate2=:b and lastclosedate=:c",
                   {{"a", Variant::FromDate(EncodeDate(2026, 1, 1))},
                    {"b", Variant::FromDate(EncodeDate(2028, 12, 31))},
                    {"c", Variant::FromDate(yearEnd)}}),
            "1");

  // The new year's opening balances: the balance-sheet accounts as they were, the income and
  // expense accounts empty up to the closing date, the loss in the retained earnings.
  ExpectBalances(yearEnd, {{"03100", bank}, {"DL", debtors}, {"CL", creditors}, {"04500", gst}, {"06000", capital}});
  EXPECT_EQ(TypeBalance("PL", yearEnd), 0);
  EXPECT_EQ(Balance("06050", yearEnd), loss);
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";
  // The open items with what each still owes; the documents of 2026 kept.
  EXPECT_EQ(Left("arledger", inv1), 0);
  EXPECT_EQ(Left("arledger", inv2), 318'00 - 176'00);
  EXPECT_EQ(Left("apledger", sup), creditors);
  EXPECT_EQ(Scalar("select count(*) from sales"), "2");
  // The stock: 20 bought, 5 and 3 sold, 1 returned, 2 written off.
  EXPECT_EQ(Cents("select qtyonhand from stokdat where code='WIDGET'"), 11'00);
  EXPECT_EQ(Cents("select sum(if(isin,qty,-qty)) from stokmove where stkrecno in (select record from stokdat where "
                  "code='WIDGET')"),
            11'00);
  const std::map<std::string, std::string> after = Books(yearEnd);
  for (const char* key : {"stock qty", "rows stokmove", "rows stokob"})
    EXPECT_EQ(after.at(key), before.at(key)) << key << ": the stock carried as it was";
  // The rebuild after the closing values every movement at its cost: eleven widgets at 60.00.
  EXPECT_EQ(Cents("select sum(if(isin,netamt,-netamt)) from stokmove"), 11 * 60'00);
  // The reports of 2026 the closing keeps print as before.
  for (const auto& [menu, file, was] : {std::tuple{"mnuPdlgr", "DL2026B.PDF", &ledger2026},
                                        {"mnuDstmt", "ST2026B.PDF", &stmt2026}}) {
    const std::string now = Report(menu, file, EncodeDate(2026, 1, 1), yearEnd);
    for (const std::string& number : {inv1, inv2, cn1, receipt1}) {
      EXPECT_EQ(LinesWith(now, number).size(), 1u) << menu << " " << number << "\n" << now;
      EXPECT_EQ(LinesWith(now, number), LinesWith(*was, number)) << menu << " " << number << "\n" << now;
    }
  }

  // The trial balance of 2026 as printed now: a closing that keeps its data hands the year's
  // income and expenses to the retained earnings; the balance-sheet accounts print as before.
  const std::string tb2026 = Report("mnuTb", "TB2026B.PDF", EncodeDate(2026, 1, 1), yearEnd);
  ExpectPrinted(tb2026, {{"06050", loss}, {"03100", bank}, {"DL ", debtors}});
  EXPECT_EQ(LineWith(tb2026, "09050"), "") << tb2026;

  // --- A year closed is not closed again -------------------------------------------------------
  Ui().OnModal("frmClosegl", [&](TForm& f) {
    auto& form = static_cast<maintenance::TfrmClosegl&>(f);
    EXPECT_EQ(form.datClosedate.Date(), EncodeDate(2027, 12, 31)) << "the next year's end is proposed";
    Ui().Focus(form.datClosedate);
    form.datClosedate.SetDate(yearEnd);
    Ui().Press(form.datClosedate, VK_TAB);
    EXPECT_EQ(form.DateCheck(), maintenance::SClosingDateHint);
    SettingsBlock[slot::BackupDone] = Variant(true);
    Ui().Click(form.chkValidated);
    Ui().Focus(form.edtYes);
    Ui().Type(form.edtYes, "YES");
    EXPECT_FALSE(form.cmdOK.Enabled()) << "2026 is closed";
    Ui().Click(form.cmdCancel);
  });
  ClosingCommand();
  EXPECT_EQ(Scalar("select count(*) from userlog where action='CLOSEGL'"), "1");

  // --- January 2027 ---------------------------------------------------------------------------
  // Two widgets sold (212.00); one of INV-002's three returned (106.00); 20.00 received goes to
  // INV-002, the oldest; 200.00 paid to the supplier; one widget written off.
  const std::string inv3 = BeginJanuary();
  ASSERT_FALSE(HasFailure());
  Today(EncodeDate(2027, 1, 15));
  Document("mnuArcn", "arcn", "D100", "CN-002", {{"1", "", inv2.c_str()}}, "One widget of September returned");
  ASSERT_FALSE(HasFailure());
  Today(EncodeDate(2027, 1, 20));
  BankEntries({{"4 - Receipt", "OR-002", "D100", "20", true}, {"2 - Cheque Payment", "PV-002", "C100", "200", false}});
  ASSERT_FALSE(HasFailure());
  Today(EncodeDate(2027, 1, 25));
  StockAdjustment("SA-002", "1");
  ASSERT_FALSE(HasFailure());

  const TDateTime january = EncodeDate(2027, 1, 31);
  const int64_t bank1 = bank + 20'00 - 200'00;               // 3,920.00
  const int64_t debtors1 = debtors + 212'00 - 106'00 - 20'00;  // 228.00
  const int64_t creditors1 = creditors + 200'00;             // -72.00
  const int64_t gst1 = gst - 12'00 + 6'00;                   // 24.00
  const int64_t income1 = -(200'00 - 100'00);
  EXPECT_EQ(bank1 + debtors1 + creditors1 + gst1 + capital + loss + income1, 0) << "the figures of the test agree";
  ExpectBalances(january, {{"03100", bank1}, {"DL", debtors1}, {"CL", creditors1}, {"04500", gst1}, {"06050", loss}});
  EXPECT_EQ(TypeBalance("PL", january), income1);
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";
  EXPECT_EQ(Left("arledger", inv2), 318'00 - 176'00 - 106'00 - 20'00) << "16.00 of September's invoice owing";
  EXPECT_EQ(Left("arledger", inv3), 212'00);
  EXPECT_EQ(Left("apledger", sup), creditors1);
  EXPECT_EQ(Cents("select qtyonhand from stokdat where code='WIDGET'"), (11 - 2 + 1 - 1) * 100);

  // The trial balance of January: the opening balances carried, the loss in the retained earnings.
  const std::string tb2027 = Report("mnuTb", "TB2027.PDF", newYear, january);
  ExpectPrinted(tb2027, {{"03100", bank1}, {"04500", gst1}, {"06000", -capital}, {"06050", loss}, {"CL ", -creditors1},
           {"DL ", debtors1}});
  EXPECT_EQ(LineWith(tb2027, "09050"), "") << "no purchases of 2026 in 2027\n" << tb2027;
  EXPECT_EQ(LineWith(tb2027, "11100"), "") << "no rent of 2026 in 2027\n" << tb2027;
  // The ageing at the end of January: what is left of September's invoice beside January's.
  const std::string ageing = Report("mnuDageing", "DAGE2027.PDF", EncodeDate(2026, 1, 1), january);
  EXPECT_TRUE(Holds(LineWith(ageing, inv2), Money(16'00))) << ageing;
  EXPECT_TRUE(Holds(LineWith(ageing, inv3), Money(212'00))) << ageing;
  EXPECT_EQ(LineWith(ageing, inv1), "") << "settled in 2026\n" << ageing;
  const std::string cageing = Report("mnuCageing", "CAGE2027.PDF", EncodeDate(2026, 1, 1), january);
  EXPECT_TRUE(Holds(LineWith(cageing, sup), Money(creditors1))) << cageing;
  // The statement of January: 2026 brought forward, then January's documents.
  const std::string stmt = Report("mnuDstmt", "ST2027.PDF", newYear, january);
  EXPECT_NE(stmt.find(Money(debtors)), std::string::npos) << "the balance of 2026 brought forward\n" << stmt;
  EXPECT_TRUE(Holds(LineWith(stmt, inv3), Money(212'00))) << stmt;
  EXPECT_NE(stmt.find(Money(debtors1)), std::string::npos) << "the balance at the end of January\n" << stmt;
  EXPECT_EQ(LineWith(stmt, receipt1), "") << "2026's receipt stays in 2026\n" << stmt;
  EXPECT_TRUE(Holds(LineWith(stmt, "*B/F*"), Money(debtors))) << stmt;


  // The balance sheet at the end of January: 2026's loss in the retained earnings, January's
  // profit (200.00 of sales less the 100.00 returned) for the period.
  const std::string sheet = Statement("mnuBs", "BS2027.PDF", january);
  for (const auto& [caption, cents] : std::vector<std::pair<std::string, int64_t>>{
           {"Cash At Bank", bank1}, {"Debtors' Control", debtors1}, {"Creditors' Control", -creditors1},
           {"Share Capital", -capital}, {"For The Period", -income1}})
    EXPECT_TRUE(Holds(LineWith(sheet, caption), Money(cents))) << caption << " " << Money(cents) << "\n" << sheet;
  EXPECT_TRUE(Holds(LineWith(sheet, "Retained Earnings"), "(" + Money(loss) + ")")) << sheet;
  EXPECT_TRUE(Validation().starts_with("Validation process completed without errors")) << Messages();
  EXPECT_EQ(Scalar("select count(*) from valerror"), "0");
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

// The same year closed with its data removed: the ledgers up to the closing date become
// brought-forward rows of the new year's first day, the documents of the year go, each party's
// open items become one brought-forward item, and the stock comes forward as one opening
// movement; January's receipt and payment are then applied to those items.
TEST_F(YearBooksTest, AYearClosedWithoutItsDataCarriesEveryFigureForward) {
  KeepTheYear();
  ASSERT_FALSE(HasFailure());
  EXPECT_TRUE(Validation().starts_with("Validation process completed without errors")) << Messages();

  EXPECT_EQ(CloseAndRebuild(false), yearEnd);
  ASSERT_FALSE(HasFailure());
  EXPECT_EQ(Scalar("select count(*) from prefer where entrydate1=:d", {{"d", Variant::FromDate(newYear)}}), "1")
      << "2026 can no longer be entered";

  // Nothing of 2026 is left but what it brings forward.
  const TSqlArgs upTo{{"d", Variant::FromDate(yearEnd)}};
  EXPECT_EQ(Scalar("select count(*) from gledger where trandate<=:d", upTo), "0");
  for (const char* t : {"sales", "salesdet", "arcn", "arcn2", "apinv", "apinv2", "gltran", "gltran2", "stokadj"})
    EXPECT_EQ(Scalar(std::string("select count(*) from ") + t), "0") << t;
  ExpectBalances(newYear, {{"03100", bank}, {"DL", debtors}, {"CL", creditors}, {"04500", gst}, {"06000", capital},
                 {"06050", loss}});
  EXPECT_EQ(TypeBalance("PL", newYear), 0);
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";
  // One item per party, owing what the party owed.
  EXPECT_EQ(Scalar("select count(*) from arledger"), "1");
  EXPECT_EQ(Left("arledger", "B/Forward"), debtors);
  EXPECT_EQ(Cents("select sum(debit) from arledger where invref='B/Forward'"), debtors);
  EXPECT_EQ(Scalar("select count(*) from apledger"), "1");
  EXPECT_EQ(Left("apledger", "B/Forward"), creditors);
  // Eleven widgets come forward at their cost of 60.00.
  const TSqlArgs opening{{"d", Variant::FromDate(newYear)}};
  EXPECT_EQ(Scalar("select count(*) from stokmove"), "1");
  EXPECT_EQ(Cents("select qty from stokmove where ref='*B/F*' and ob and isin and trandate=:d", opening), 11'00);
  EXPECT_EQ(Cents("select netamt from stokmove where ref='*B/F*'"), 11 * 60'00);
  EXPECT_EQ(Cents("select unitamt from stokmove where ref='*B/F*'"), 60'00);
  EXPECT_EQ(Cents("select sum(netamt) from stokob"), 11 * 60'00);
  EXPECT_EQ(Cents("select qtyonhand from stokdat where code='WIDGET'"), 11'00);

  // --- January 2027 ---------------------------------------------------------------------------
  // Two widgets sold (212.00); 50.00 received goes to what 2026 left owing, 200.00 paid likewise.
  const std::string inv3 = BeginJanuary();
  ASSERT_FALSE(HasFailure());
  Today(EncodeDate(2027, 1, 20));
  BankEntries({{"4 - Receipt", "OR-002", "D100", "50", true}, {"2 - Cheque Payment", "PV-002", "C100", "200", false}});
  ASSERT_FALSE(HasFailure());

  const TDateTime january = EncodeDate(2027, 1, 31);
  const int64_t bank1 = bank + 50'00 - 200'00;        // 3,950.00
  const int64_t debtors1 = debtors + 212'00 - 50'00;  // 304.00
  const int64_t creditors1 = creditors + 200'00;      // -72.00
  const int64_t gst1 = gst - 12'00;                   // 18.00
  EXPECT_EQ(bank1 + debtors1 + creditors1 + gst1 + capital + loss - 200'00, 0) << "the figures of the test agree";
  ExpectBalances(january, {{"03100", bank1}, {"DL", debtors1}, {"CL", creditors1}, {"04500", gst1}, {"06050", loss}});
  EXPECT_EQ(Cents("select sum(debit-credit) from gledger"), 0) << "the trial balance";
  EXPECT_EQ(Left("arledger", "B/Forward"), debtors - 50'00);
  EXPECT_EQ(Left("arledger", inv3), 212'00);
  EXPECT_EQ(Left("apledger", "B/Forward"), creditors1);
  EXPECT_EQ(Cents("select qtyonhand from stokdat where code='WIDGET'"), 9'00);

  const std::string tb2027 = Report("mnuTb", "TB2027.PDF", newYear, january);
  ExpectPrinted(tb2027, {{"03100", bank1}, {"04500", gst1}, {"06000", -capital}, {"06050", loss}, {"07000", 200'00},
           {"CL ", -creditors1}, {"DL ", debtors1}});
  EXPECT_EQ(LineWith(tb2027, "09050"), "") << tb2027;
  const std::string ageing = Report("mnuDageing", "DAGE2027.PDF", EncodeDate(2026, 1, 1), january);
  EXPECT_TRUE(Holds(LineWith(ageing, "B/Forward"), Money(debtors - 50'00))) << ageing;
  EXPECT_TRUE(Holds(LineWith(ageing, inv3), Money(212'00))) << ageing;
  EXPECT_TRUE(Holds(LineWith(ageing, "Total For D100"), Money(debtors1))) << ageing;
  const std::string cageing = Report("mnuCageing", "CAGE2027.PDF", EncodeDate(2026, 1, 1), january);
  EXPECT_TRUE(Holds(LineWith(cageing, "Total For C100"), Money(creditors1))) << cageing;
  const std::string stmt = Report("mnuDstmt", "ST2027.PDF", newYear, january);
  EXPECT_TRUE(Holds(LineWith(stmt, inv3), Money(212'00))) << stmt;
  EXPECT_NE(stmt.find(Money(debtors1)), std::string::npos) << "the balance at the end of January\n" << stmt;

  // The balance sheet at the end of January: the brought-forward rows of the first day are the
  // opening position, 2026's loss the retained earnings, January's sales the period's profit.
  const std::string sheet = Statement("mnuBs", "BS2027.PDF", january);
  for (const auto& [caption, cents] : std::vector<std::pair<std::string, int64_t>>{
           {"Cash At Bank", bank1}, {"Debtors' Control", debtors1}, {"Creditors' Control", -creditors1},
           {"Share Capital", -capital}, {"For The Period", 200'00}})
    EXPECT_TRUE(Holds(LineWith(sheet, caption), Money(cents))) << caption << " " << Money(cents) << "\n" << sheet;
  EXPECT_TRUE(Holds(LineWith(sheet, "Retained Earnings"), "(" + Money(loss) + ")")) << sheet;

  EXPECT_TRUE(Validation().starts_with("Validation process completed without errors")) << Messages();
  EXPECT_EQ(Scalar("select count(*) from valerror"), "0");
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

}  // namespace
}  // namespace tb
