// The GST Audit File on a real company: documents and GL transactions posted through the posting
// primitives, the file read back line by line and field by field (counts, totals, running
// balances), the form's messages, and an export killed in a separate process.
#include "reports/expgaf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/data/settings.h"
#include "app/data/testing/probeprocess.h"
#include "app/forms/testing/fullexportdisk.h"
#include "app/forms/testing/fullfolder.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "platform/ui/scripted.h"
#include "reports/gstsub.h"
#include "reports/testing/gstworld.h"

namespace tb::testing_gst {
namespace {

// Posts documents and ledger rows into a test company, exports the period and compares the file's
// text with the posted figures and with sums queried from gledger. ReadAll fetches the bytes,
// Lines cuts them at CR LF, Split cuts a line at its bars and Amount turns a field back into
// money. Two tests call ExportGaf directly with a path, and three drive the form, which takes its
// folder from prefer.gafdir and its dates from ProgramDate, so both are set before Show. The disk
// tests fill the disk after Show and free it before they look at the results.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Binary mode keeps CR LF as written on any platform. A file that cannot be opened reads as an
// empty string, so a caller comparing two readings must first know that one is not empty.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fields of a line (each ended by "|").
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line) {
    if (c == '|') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // Text behind the last bar is a field without its end: "F|1|" gives F and 1, while "F|1" fails
  // here and returns F alone. The number of fields returned is therefore the number of bars in the
  // line.
  EXPECT_TRUE(field.empty()) << line;
  return fields;
}

// The decimal separator is fixed to "." so that the reading does not depend on the machine's
// regional settings. Text that does not parse fails the test but does not stop it.
Currency Amount(const std::string& text) {
  Currency c;
  TFormatSettings fs;
  fs.DecimalSeparator = '.';
  EXPECT_TRUE(TryStrToCurr(text, c, fs)) << text;
  return c;
}

class Gaf : public TGstWorld {
 protected:
  // One fixed name, so a second export in the same test replaces the first; the test with the
  // killed process relies on that.
  std::string Path() { return Company().DataDir() + "/GAFNAME.TXT"; }
  // The file's lines; every one ends with CR LF.
  std::vector<std::string> Lines() {
    const std::string all = ReadAll(Path());
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < all.size()) {
      const size_t end = all.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "the last line ends without CR LF";
      // Without the break, end + 2 would wrap round to 1 and the loop would read the file again
      // from its second character.
      if (end == std::string::npos) break;
      const std::string line = all.substr(at, end - at);
      // The search above stops at the pair CR LF, so a lone CR or LF could still sit inside the
      // line; this finds it.
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
      lines.push_back(line);
      at = end + 2;
    }
    return lines;
  }
  // Inserts one gledger row directly, so a test can choose the transaction number, type and a
  // one-sided amount. Nothing here balances the entry: the caller adds the opposite row itself,
  // and adds a new account to glac before naming its code.
  void Gl(const std::string& glcode, TDateTime date, const std::string& type, const std::string& no,
          double debit, double credit, const std::string& desc = "POSTING") {
    Run("insert into gledger (glrecno, trandate, tranno, trantype, sdesc, debit, credit) values "
        "(:g, :d, :n, :t, :s, :dr, :cr)",
        {{"g", Variant(Account(glcode))}, {"d", Variant::FromDate(date)}, {"n", Variant(no)},
         {"t", Variant(type)}, {"s", Variant(desc)}, {"dr", Variant(Money(debit))}, {"cr", Variant(Money(credit))}});
  }
};

TEST_F(Gaf, TheFileReadsBackFieldByField) {
  // Before the period: sales on credit.
  PostGl(D(2024, 2, 10), "JV1", "SR", 0, 1000, 60);
  // Purchases: one of two coded lines, one with GST on the header over three lines.
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 4),
        .Lines = {{"TX", 100, 6}, {"TX", 200, 12}}});
  // The lines carry neither code nor GST; TX and the 6.00 stand on the header. The export is
  // expected to make one record of it, with 10 + 20 + 70 = 100.00 as its value.
  const int32_t header = Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P2", .Date = D(2024, 3, 5),
                               .Lines = {{"", 10, 0}, {"", 20, 0}, {"", 70, 0}}, .HeaderCode = "TX", .HeaderGst = 6});
  // Sets the same foreign amounts on the three lines, so the single record must show their sums: 3
  // x 2.5 = 7.50000 and 3 x 0.125 = 0.37500.
  Run("update apinv2 set fxamtexgst=2.5, fxamtgst=0.125 where salerecno=:r", {{"r", Variant(header)}});
  // Supplies: a posted invoice and one still being created.
  Post({.Number = "S1", .Date = D(2024, 3, 6), .Lines = {{"SR", 1000, 60}}});
  Post({.Number = "!?", .Date = D(2024, 3, 7), .Lines = {{"SR", 500, 30}}});
  // Two accounts sharing a name, one transaction over two months, an amount of 1234.5.
  Run("insert into glac (glcode, glname, gltype) values ('7001', 'Zeta', 'PL'); "
      "insert into glac (glcode, glname, gltype) values ('7002', 'Zeta', 'RE')");
  // Number X1 and type 9 are shared with the April row, which makes the two one transaction. The
  // bar in the description must come out as "_", or the record would have 14 bars instead of 13.
  Gl("7001", D(2024, 3, 31), "9", "X1", 1234.5, 0, "SPLIT|DESC");
  Gl("7002", D(2024, 4, 1), "9", "X1", 0, 1234.5);

  // Status and Progress stay unset, so this also runs the export without callbacks.
  TGafRun run{D(2024, 3, 1), D(2024, 4, 30), Path()};
  const TGafTotals totals = ExportGaf(run);
  EXPECT_EQ(totals.Errors, 0);
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 3u);
  // The counts are written out instead of taken from the kGafFields constants, so a changed
  // constant shows up here as a failure.
  const std::map<std::string, size_t> expected = {{"C", 9}, {"P", 16}, {"S", 16}, {"L", 13}, {"F", 11}};
  std::vector<std::vector<std::string>> p, s, l;
  std::vector<std::string> c, f;
  for (const std::string& line : lines) {
    const std::vector<std::string> fields = Split(line);
    // A line without a bar yields no fields, and fields[0] would then be read out of range.
    ASSERT_FALSE(fields.empty());
    // Stops before at() could throw on an unknown type. A line marked as an error ends here too,
    // because its first field starts with ">>Error".
    ASSERT_TRUE(expected.count(fields[0])) << line;
    EXPECT_EQ(fields.size(), expected.at(fields[0])) << line;
    if (fields[0] == "P") p.push_back(fields);
    if (fields[0] == "S") s.push_back(fields);
    if (fields[0] == "L") l.push_back(fields);
    if (fields[0] == "C") c = fields;
    if (fields[0] == "F") f = fields;
  }
  EXPECT_EQ(Split(lines.front())[0], "C");
  EXPECT_EQ(Split(lines.back())[0], "F");
  EXPECT_EQ(c[4], "01/03/2024");
  EXPECT_EQ(c[5], "30/04/2024");

  // Purchases: two line records, then the header-GST invoice as one record.
  ASSERT_EQ(p.size(), 3u);
  // The order matters here: the two lines of P1 come first, numbered 1 and 2 in field 8, and P2
  // follows as the third record.
  EXPECT_EQ(p[0][6], "P1");
  EXPECT_EQ(p[0][8], "1");
  EXPECT_EQ(p[1][8], "2");
  EXPECT_EQ(p[1][10], "200.00");
  EXPECT_EQ(p[1][11], "12.00");
  EXPECT_EQ(p[1][12], "TX");
  // The whole record is compared, so a field that moves or a blank that gets filled is noticed as
  // well as a wrong amount.
  const std::vector<std::string> purchases = {"P", "Cahaya Supplies", "", "", "05/03/2024", "05/03/2024", "P2", "", "1",
                                              "Purchases", "100.00", "6.00", "TX", "", "7.50000", "0.37500"};
  EXPECT_EQ(p[2], purchases);
  // Supplies: the invoice numbered "!?" is left out.
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0][5], "S1");
  EXPECT_EQ(s[0][9], "1000.00");
  EXPECT_EQ(s[0][10], "60.00");

  // The footer holds the sums of the records.
  Currency pValue, pGst, sValue, sGst, lDebit, lCredit;
  // The sums are rebuilt from the written text, not from the returned totals, so the footer is
  // held against what a reader of the file would add up.
  for (const auto& r : p) {
    pValue += Amount(r[10]);
    pGst += Amount(r[11]);
  }
  for (const auto& r : s) {
    sValue += Amount(r[9]);
    sGst += Amount(r[10]);
  }
  for (const auto& r : l) {
    lDebit += Amount(r[10]);
    lCredit += Amount(r[11]);
  }
  // The comparison is strict: a posting dated on the starting day belongs to the period, and the
  // one of 10 February to the time before it.
  const TSqlArgs before = {{"d", Variant::FromDate(run.Start)}};
  EXPECT_EQ(f[1], std::to_string(p.size()));
  EXPECT_EQ(Amount(f[2]), pValue);
  EXPECT_EQ(Amount(f[3]), pGst);
  EXPECT_EQ(f[4], std::to_string(s.size()));
  EXPECT_EQ(Amount(f[5]), sValue);
  EXPECT_EQ(Amount(f[6]), sGst);
  EXPECT_EQ(f[7], std::to_string(l.size()));
  // Opening lines show 0.00 as debit and credit, so the L records add up to the period's postings
  // alone. The footer counts the earlier postings too, and these must be added from the ledger
  // before comparing.
  EXPECT_EQ(Amount(f[8]), lDebit + Sum("select sum(debit) from gledger where trandate<:d", before));
  EXPECT_EQ(Amount(f[9]), lCredit + Sum("select sum(credit) from gledger where trandate<:d", before));
  EXPECT_EQ(Amount(f[10]), Sum("select sum(debit)-sum(credit) from gledger where trandate<:d", before));

  // Each account: its opening line first (its balance before the period, 0.00 without one), then
  // the running balance of its postings; the accounts in name order, same names apart.
  std::map<std::string, int> accounts;
  Currency balance;
  std::string account, lastName;
  for (const auto& r : l) {
    if (r[2] != account) {
      account = r[2];
      // The counter is 0 the first time an account turns up. If its lines were split by another
      // account, the second run would find 1 and fail.
      EXPECT_EQ(accounts[account]++, 0) << "account " << account << " is written in two runs";
      // Equal names are allowed, as both Zeta accounts have to pass; accounts are told apart by
      // their code in field 2.
      EXPECT_GE(r[4], lastName);
      lastName = r[4];
      EXPECT_EQ(r[5], "OPENING BALANCE") << account;
      EXPECT_EQ(r[1], "01/03/2024");
      EXPECT_EQ(r[10], "0.00");
      EXPECT_EQ(r[11], "0.00");
      EXPECT_EQ(r[7], "");
      // The expected opening balance comes from the ledger, not from the file, so an error in the
      // opening line is not carried into the running check.
      balance = Sum("select sum(a.debit)-sum(a.credit) from gledger a, glac b where a.glrecno=b.record and "
                    "b.glcode=:c and a.trandate<:d",
                    {{"c", Variant(account)}, {"d", Variant::FromDate(run.Start)}});
      EXPECT_EQ(Amount(r[12]), balance) << account;
      continue;
    }
    // Debits raise the balance and credits lower it: 7001 goes from 0.00 to 1234.50, and 7002 from
    // 0.00 to -1234.50.
    balance += Amount(r[10]) - Amount(r[11]);
    EXPECT_EQ(Amount(r[12]), balance) << account << " " << r[1];
  }
  // Every account with postings is there.
  auto posted = NewQuery();
  // There is no date condition, so an account whose postings all lie before the period must be in
  // the file as well, with its opening line.
  SetQuerySql(*posted, "select distinct glrecno from gledger");
  posted->Open();
  EXPECT_EQ(int(accounts.size()), posted->RecordCount());
  // Debtors (DL) is written as BS; 7001 and 7002 share a name and keep their own balances.
  std::map<std::string, std::vector<std::string>> lastOf;
  // Later lines overwrite earlier ones, which leaves the last line of each account and with it the
  // closing balance.
  for (const auto& r : l) lastOf[r[2]] = r;
  EXPECT_EQ(lastOf["3000"][3], "BS");
  EXPECT_EQ(lastOf["7001"][3], "PL");
  EXPECT_EQ(lastOf["7001"][10], "1234.50");
  EXPECT_EQ(lastOf["7001"][12], "1234.50");
  EXPECT_EQ(lastOf["7001"][5], "SPLIT_DESC");
  EXPECT_EQ(lastOf["7002"][3], "RE");
  EXPECT_EQ(lastOf["7002"][12], "-1234.50");
  // One transaction over two months: the same serial behind each month.
  const std::string march = lastOf["7001"][7], april = lastOf["7002"][7];
  EXPECT_EQ(march.substr(0, 8), "2024-03-");
  EXPECT_EQ(april.substr(0, 8), "2024-04-");
  EXPECT_EQ(march.substr(8), april.substr(8));
  // Eight characters of year and month plus a serial of four digits, the least width, which this
  // small ledger does not exceed.
  EXPECT_EQ(march.size(), 12u);
}

TEST_F(Gaf, NumbersTextsAndSerials) {
  EXPECT_EQ(GafAmount(Money(1234.5)), "1234.50");
  EXPECT_EQ(GafAmount(Money(-1234.5)), "-1234.50");
  EXPECT_EQ(GafAmount(Currency{}), "0.00");
  EXPECT_EQ(GafForeign(2.5), "2.50000");
  // CR and LF are replaced one by one, so a CR LF pair leaves two blanks and the length of the
  // text stays the same.
  EXPECT_EQ(GafText("Line one\r\nLine two\n"), "Line one  Line two ");
  // 12345 has five digits and keeps them; 120 has three and is raised to the minimum of four.
  EXPECT_EQ(GafSerialWidth(12345), 5);
  EXPECT_EQ(GafSerialWidth(120), 4);
  EXPECT_EQ(GafTransactionId(D(2024, 3, 9), 1, GafSerialWidth(12345)), "2024-03-00001");
  EXPECT_EQ(GafTransactionId(D(2024, 3, 9), 1, GafSerialWidth(120)), "2024-03-0001");
  int32_t errors = 0;
  EXPECT_EQ(GafRecord({"F", "1"}, 2, errors), "F|1|");
  EXPECT_EQ(errors, 0);
  // Two fields should give two bars, but the one inside "A|B" makes three. The line is still
  // written in full behind the prefix.
  EXPECT_EQ(GafRecord({"P", "A|B"}, 2, errors), ">>Error (3/2) P|A|B|");
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(GafErrorsMessage(1),
            "1 line detected with more vertical bars than allowed. Please review contents of the GAF file.");
  EXPECT_EQ(GafErrorsMessage(2).substr(0, 17), "2 lines detected ");
}

TEST_F(Gaf, TheFormTellsOfABarInANameAndViewingNeedsItsRight) {
  Run("update apdata set arpname='Cahaya | Supplies' where record=:r", {{"r", Variant(Creditor)}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 4), .Lines = {{"TX", 100, 6}}});
  Run("update prefer set gafdir=:d", {{"d", Variant(Company().DataDir())}});
  // The module list holds codes between underscores, so a lone "_" grants none; the right to view
  // is added further down as "_4000855_".
  Run("update mnpsmain set modules='_' where record=:r", {{"r", Variant(CurrentUserRecord)}});
  ProgramDate = D(2024, 3, 15);
  auto form = TForm::Create<TfrmExpgaf>();
  form->SetTag(code::ExportPrintGaf);
  form->Show();
  // The form proposes the whole month around ProgramDate: 15 March gives 1 to 31 March.
  EXPECT_EQ(form->datStarting.Date(), D(2024, 3, 1));
  EXPECT_EQ(form->datEnding.Date(), D(2024, 3, 31));
  EXPECT_FALSE(form->cmdPrint.Enabled());
  form->cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, GafErrorsMessage(1));
  const std::string all = ReadAll(form->ExportPath());
  // The leading CR LF proves that the prefix opens a line. The bar in the creditor's name makes 17
  // where 16 are expected.
  EXPECT_NE(all.find("\r\n>>Error (17/16) P|Cahaya | Supplies|"), std::string::npos) << all;
  EXPECT_TRUE(form->cmdPrint.Enabled());
  EXPECT_TRUE(form->lblPrint.Visible());
  // A blank period end is refused.
  Ui().Focus(form->datEnding);
  // The check runs when the focus leaves the field, so the test enters it, blanks it and then
  // moves to the folder box.
  form->datEnding.SetBlank();
  Ui().Focus(form->edtGafdir);
  EXPECT_EQ(form->datEnding.Hint(), SGstSubFieldBlank);
  EXPECT_FALSE(form->cmdOK.Enabled());
  Ui().Focus(form->datEnding);
  form->datEnding.SetDate(D(2024, 3, 31));
  Ui().Focus(form->edtGafdir);
  EXPECT_TRUE(form->cmdOK.Enabled());
  // Viewing needs its right.
  form->cmdPrintClick();
  EXPECT_EQ(Ui().LastMessage().Text, SNoModuleAccess);
  EXPECT_TRUE(form->ViewLines().empty());
  Run("update mnpsmain set modules='_4000855_' where record=:r", {{"r", Variant(CurrentUserRecord)}});
  // The result is dropped; the call stands between the changed rights and the second click, which
  // must see the new right.
  UserHasModuleRightFresh(code::ViewPrintGaf);
  form->cmdPrintClick();
  ASSERT_GE(form->ViewLines().size(), 3u);
  EXPECT_EQ(form->ViewLines().front().substr(0, 2), "C|");
  for (const std::string& line : form->ViewLines()) EXPECT_LE(line.size(), 160u);
  // Closing with Export enabled remembers the folder.
  Run("update prefer set gafdir=''");
  form->Close();
  // gafdir was blanked just before closing, so the folder found here was written by the close
  // itself.
  EXPECT_EQ(Text("select gafdir from prefer"), Company().DataDir());
}

TEST_F(Gaf, AFileWrittenOutsideAFullCompanyDiskIsToldCreatedAndItsUnwrittenLogByItsCause) {
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 4), .Lines = {{"TX", 100, 6}}});
  // A folder apart from the company's data, so that filling the company's folder hits the user log
  // and not the exported file.
  const TTestTempDir elsewhere;
  Run("update prefer set gafdir=:d", {{"d", Variant(elsewhere.Path())}});
  // With the user log on, the export has a log row to write, and this is the write that must fail.
  SettingsBlock[slot::UserLogOn] = Variant(true);
  ProgramDate = D(2024, 3, 15);
  auto form = TForm::Create<TfrmExpgaf>();
  form->SetTag(code::ExportPrintGaf);
  form->Show();
  const int logRows = Company().RowCount("userlog");
  Ui().ClearMessages();
  TFullFolder disk(Company().DataDir());
  disk.Fill();
  EXPECT_NO_THROW(form->cmdOKClick());
  disk.Free();
  EXPECT_TRUE(std::filesystem::exists(form->ExportPath()));
  // The order counts: the file is reported as created first, and the refused log row follows as a
  // message of its own.
  ASSERT_EQ(Ui().Messages().size(), 2u) << ::testing::PrintToString(Ui().MessageTexts());
  EXPECT_EQ(Ui().Messages()[0].Text, SGafCreated);
  disk.ExpectRefusal(Ui().LastMessage().Text, "");
  EXPECT_EQ(Company().RowCount("userlog"), logRows);
  EXPECT_TRUE(form->cmdPrint.Enabled()) << "the file is there to view";
  EXPECT_EQ(form->staMsg.Panel(0).Text, "Ready");
}

TEST_F(Gaf, AFileRefusedByAFullDiskIsToldWithItsCauseListedAndTheEarlierFileKept) {
  TFullExportDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 4), .Lines = {{"TX", 100, 6}}});
  const std::string file = disk.File("GAFNAME.TXT");
  Run("update prefer set gafdir=:d", {{"d", Variant(file.substr(0, file.rfind('/')))}});
  // The unnamed stream closes at the end of the statement, so the earlier content is written
  // before the disk is filled.
  std::ofstream(file, std::ios::binary) << "earlier";
  SettingsBlock[slot::UserLogOn] = Variant(true);
  ProgramDate = D(2024, 3, 15);
  auto form = TForm::Create<TfrmExpgaf>();
  form->SetTag(code::ExportPrintGaf);
  form->Show();
  // If the form aimed at another path, the checks on the earlier file below would pass without
  // proving anything.
  ASSERT_EQ(form->ExportPath(), file);
  const int logRows = Company().RowCount("userlog");
  Ui().ClearMessages();
  ASSERT_TRUE(disk.Fill());
  EXPECT_NO_THROW(form->cmdOKClick());
  disk.Free();
  ASSERT_EQ(Ui().Messages().size(), 1u) << ::testing::PrintToString(Ui().MessageTexts());
  RecordProperty("message", Ui().LastMessage().Text);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Error);
  disk.ExpectRefusal(Ui().LastMessage().Text, SGafUnable, file);
  EXPECT_EQ(ReadAll(file), "earlier") << "the earlier file stays as it was";
  // The temporary file must be gone after the failure, or it would go on taking up space in the
  // user's folder.
  EXPECT_FALSE(std::filesystem::exists(disk.File("~GAFNAME.TXT.tmp")));
  EXPECT_EQ(Company().RowCount("userlog"), logRows);
  EXPECT_EQ(form->staMsg.Panel(0).Text, "Ready");
}

TEST_F(Gaf, AnExportKilledHalfwayLeavesThePreviousFile) {
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 4), .Lines = {{"TX", 100, 6}}});
  ExportGaf({D(2024, 3, 1), D(2024, 3, 31), Path()});
  const std::string before = ReadAll(Path());
  // A missing file also reads as empty, and the comparison after the kill would then hold for
  // nothing at all.
  ASSERT_FALSE(before.empty());
  // P2 makes the next export differ from the first; without it, a file replaced by the killed
  // process would look unchanged.
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P2", .Date = D(2024, 3, 5), .Lines = {{"TX", 50, 3}}});
  {
    // The children run without the parent's test settings.
    TProbeProcess other({"/usr/bin/env", "-u", "GTEST_TOTAL_SHARDS", "-u", "GTEST_SHARD_INDEX", "-u",
                         "GTEST_OUTPUT", "-u", "GTEST_FILTER", TB_GAF_PROBE, Company().DataDir(),
                         Company().ProgramDir(), "gaf", Path(), "2024-03-01", "2024-03-31"});
    // Waits for the child's own word that it is exporting, so the kill does not come before the
    // work has begun.
    EXPECT_EQ(other.ReadLine(), "exporting");
    other.Kill();
  }
  EXPECT_EQ(ReadAll(Path()), before);
  // The next export replaces it whole.
  ExportGaf({D(2024, 3, 1), D(2024, 3, 31), Path()});
  // The bars around P2 match a whole field, so the number is not found inside some other text.
  EXPECT_NE(ReadAll(Path()).find("|P2|"), std::string::npos);
}

}  // namespace
}  // namespace tb::testing_gst
