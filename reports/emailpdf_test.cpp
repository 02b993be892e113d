// The PDF e-mailing against a real SMTP server on 127.0.0.1: invoices queued by the real queue
// writer (real PDFs) are sent by the sending window through the scripted front end; the server's
// log and received messages, the e-mail log, the queue and the files are then looked at.
#include "reports/emailpdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/screens.h"
#include "app/services/mailsettings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/mail/testing/smtptestserver.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "reports/pdfqueue.h"

namespace tb {
namespace {

using TMode = TSmtpTestServer::TMode;

// Collects what the command prints to standard output, block by block until the pipe ends. A
// command that cannot be started gives an empty string, and the exit status is not returned, so
// callers judge by the text alone.
std::string Run(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while (p != nullptr && (n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  if (p != nullptr) ::pclose(p);
  return out;
}

// A received message taken apart by Python's e-mail parser: its To, Subject, plain body and the
// text of its PDF attachment (pdftotext).
struct TReceived {
  std::string To, Subject, Body, AttachmentText, AttachmentName;
};

// Python writes To, Subject, attachment name and body joined by the byte 1, which lets a body hold
// line breaks without being split. With fewer than four parts, as when the message file does not
// exist, the result stays empty and fails the caller's comparisons.
TReceived Parse(const std::string& eml, const std::string& folder) {
  std::ofstream(folder + "/parse.py") << "import email,sys\n"
                                         "m=email.message_from_binary_file(open(sys.argv[1],'rb'))\n"
                                         "out=[m['To'],m['Subject']]\n"
                                         "for p in m.walk():\n"
                                         "  if p.get_filename():\n"
                                         "    open(sys.argv[2]+'/att.pdf','wb').write(p.get_payload(decode=True))\n"
                                         "    out.append(p.get_filename())\n"
                                         "  elif p.get_content_type()=='text/plain':\n"
                                         "    body=p.get_payload(decode=True).decode('cp1252')\n"
                                         "sys.stdout.write('\\x01'.join(out+[body]))\n";
  const std::string text = Run(TSmtpTestServer::Python() + " " + folder + "/parse.py " + eml + " " + folder);
  std::vector<std::string> parts;
  std::stringstream s(text);
  for (std::string part; std::getline(s, part, '\x01');) parts.push_back(part);
  TReceived r;
  if (parts.size() < 4) return r;
  r.To = parts[0];
  r.Subject = parts[1];
  r.AttachmentName = parts[2];
  r.Body = parts[3];
  r.AttachmentText = Run("pdftotext " + folder + "/att.pdf - 2>/dev/null");
  return r;
}

// The first column of every row, joined with ",".
std::string Column(const std::string& sql) {
  std::unique_ptr<TTabraQuery> q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  std::string out;
  for (; !q->Eof(); q->Next()) out += (out.empty() ? "" : ",") + q->Fields()[0]->AsString();
  return out;
}

// Counts matches that do not overlap, since the search goes on behind the match just found: "aaaa"
// holds "aa" twice. The needle must not be empty, or the position would not move and the loop
// would not end.
int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = 0; (at = haystack.find(needle, at)) != std::string::npos; at += needle.size()) ++n;
  return n;
}

// A test calls StartServer, then Queue, then Send, and afterwards reads the members that Send
// filled (caption_ and lines_), the tables and the server's log.
class EmailPdfTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    ClearScreens();
    RegisterEmailPdfScreen();
    // Stored with the ampersand doubled, as captions need it; the mail text expected below carries
    // it single and in capitals, TAN & SONS TRADING.
    ReportVariables[repvar::coname] = Variant("Tan && Sons Trading");
    CurrentUserRecord = 1;
  }
  void TearDown() override {
    ShowEmailPdfSender = nullptr;
    SetMailTrustFile("");
    ClearScreens();
    server_.reset();
    TCompanyTest::TearDown();
  }

  // The server is set up with the password secret whatever is passed here: the argument goes into
  // the company's settings alone, so another value makes the login fail. The server has to be up
  // first, because its port and certificate file are read for the settings.
  void StartServer(TMode mode, const std::string& password = "secret") {
    server_.emplace(dir_.Path(), mode, "u", "secret");
    SetMailTrustFile(mode == TMode::Plain ? "" : server_->CertFile());
    RunSql("update prefer set emailtested=True, emailsecure=:lSecure, emailsvr='127.0.0.1', "
           "emailname='u', emailpass=:cPass, emailport=:nPort, emailpausecnt=2, emailpausetime=1, "
           "emailfrom='accounts@tallo.example'",
           {{"lSecure", Variant(mode == TMode::Tls)},
            {"cPass", Variant(EncipherMailPassword(password))},
            {"nPort", Variant(int32_t{server_->Port()})}});
  }

  // Parties P1..Pn of the side, opted in for the kind, with a document each; queued through the
  // real queue writer (real PDFs naming the party) or directly with small files.
  void Queue(int n, const std::string& kind, bool realPdfs = false) {
    const bool creditors = CreditorEmailKind(kind);
    // The kind decides the side: creditor kinds take their parties from apdata, the others from
    // ardata. The opt-in column is built from the template code, so kind cdn, whose code is dn,
    // uses arpemaildn.
    const std::string table = creditors ? "apdata" : "ardata";
    const std::string flag = "arpemail" + EmailTemplateCode(kind);
    for (int i = 1; i <= n; ++i) {
      const std::string k = std::to_string(i);
      RunSql("insert into " + table + " (arpcode, arpname, arpcp, arpemail, " + flag +
                 ") values (:cCode, :cName, :cCp, :cMail, True)",
             {{"cCode", Variant("P" + k)},
              {"cName", Variant("PARTY NUMBER " + k + " SDN BHD")},
              {"cCp", Variant("MR LEE " + k)},
              {"cMail", Variant(i <= static_cast<int>(addresses_.size()) && !addresses_[static_cast<size_t>(i - 1)].empty()
                                    ? addresses_[static_cast<size_t>(i - 1)]
                                    : "party" + k + "@example.com")}});
    }
    if (!realPdfs) {
      // The queue as the writer leaves it, with a small PDF per party (the sender reads the
      // files as they are).
      const std::string batch = "TESTBATCH" + kind;
      std::filesystem::create_directories(OSPath(EmailPdfFolder()));
      for (int i = 1; i <= n; ++i) {
        const std::string code = "P" + std::to_string(i);
        const std::string file = EmailPdfName(kind, EncodeDate(2024, 6, 30), code);
        std::ofstream(OSPath(file), std::ios::binary) << "%PDF-1.4\n%%EOF\n";
        RunSql("insert into pdfemlst (batch, arpcode, arpname, arpcp, arpemail, filename, enddate, docno) values "
               "(:cBatch, :cCode, :cName, :cCp, :cMail, :cFile, '2024-06-30', :cDoc)",
               {{"cBatch", Variant(batch)},
                {"cCode", Variant(code)},
                {"cName", Variant("PARTY NUMBER " + std::to_string(i) + " SDN BHD")},
                {"cCp", Variant("MR LEE " + std::to_string(i))},
                {"cMail", Variant("party" + std::to_string(i) + "@example.com")},
                {"cFile", Variant(file)},
                {"cDoc", Variant("DOC" + code)}});
      }
      // The sending window is opened without arguments; the batch and the kind are left for it in
      // these two settings, as they are after a real queueing.
      SettingsBlock[slot::EmailBatchId] = Variant(batch);
      SettingsBlock[slot::EmailDocKind] = Variant(kind);
      return;
    }
    std::unique_ptr<TTabraQuery> q = NewQuery();
    SetQuerySql(*q, "select 'DOC'+arpcode as invno, record as arprecno, arpcode, arpname from " + table +
                        " where arpemail<>'' order by arpcode");
    q->Open();
    TDataSource source(nullptr);
    source.SetDataSet(q.get());
    report::PipelineRegistry pipes;
    pipes.Add("pDbOPR", &source);
    report::Report rep;
    rep.SetPipelines(&pipes);
    rep.SetMainPipeline("pDbOPR");
    rep.SetTemplate(report::Template::FromText(
        "#tallobremo-report 1\nreport units=mm\npage paper=A4 orientation=portrait "
        "margins=10,10,10,10\nband detail height=6\n  text x=0 y=0 w=90 h=5 value=pDbOPR.arpname\n"
        "end\n"));
    // The hook is taken away while the PDFs are made, so no sending window can open through it at
    // this point. It has to be put back, as Send opens the window by calling it.
    auto sender = ShowEmailPdfSender;
    ShowEmailPdfSender = nullptr;
    PrepareEmailPdfs(rep, *q, kind, nullptr, EncodeDate(2024, 6, 30), EncodeDate(2024, 6, 1));
    ShowEmailPdfSender = sender;
  }

  // Opens the sender; `during` runs on each new status line while it sends.
  void Send(const std::function<void(TfrmEmailpdf&, const std::string&)>& during = nullptr) {
    // The script is registered before the window is opened by ShowEmailPdfSender at the end. That
    // call returns after the script has run, so the references held to during and to the fixture
    // stay valid.
    Ui().OnModal("frmEmailpdf", [&](TForm& form) {
      auto& f = static_cast<TfrmEmailpdf&>(form);
      caption_ = f.Caption();
      if (during) {
        // Hands on the newest status line as the memo changes, which lets a test act in the middle
        // of a run, such as pressing a key or stopping the server when a given party comes up.
        f.memStatus.OnChange = [&f, &during](TUiComponent&) {
          const std::vector<std::string> lines = f.memStatus.Lines();
          if (!lines.empty()) during(f, lines.back());
        };
      }
      Ui().AdvanceTime(1000);
      // The worker must have finished before the memo is copied, otherwise the last lines could be
      // missing; the copy is needed because the form is not available to the test after the call.
      Ui().WaitForWorker(f.trdSub);
      lines_ = f.memStatus.Lines();
    });
    ShowEmailPdfSender();
  }

  // The messages of the last run as Manage Email Logs lists them: "code status" per row.
  std::string LoggedRun() {
    // Goes through the shared query of the log screen rather than a select of its own, so that
    // what the user would see is tested. The messages of a run share one datesent, hence the
    // latest value picks out the last run.
    TTabraQuery* detail = FindSharedQuery("qryEmlogdet");
    if (detail == nullptr) return "no qryEmlogdet";
    detail->Close();
    std::unique_ptr<TTabraQuery> run = NewQuery();
    SetQuerySql(*run, "select max(datesent) as last from emaillog");
    run->Open();
    detail->ParamByName("dDatesent")->SetAsDateTime(run->FieldByName("last")->AsDateTime());
    detail->Open();
    std::string out;
    for (; !detail->Eof(); detail->Next())
      out += (out.empty() ? "" : ",") + detail->FieldByName("arpcode")->AsString() + " " +
             detail->FieldByName("status")->AsString();
    detail->Close();
    return out;
  }

  // The sender logs in anew after each pause, so this counts connections: five messages with a
  // pause count of 2 travel as 2, 2 and 1, which is three logins. A server must be running, since
  // its log is read.
  int Logins() const { return Count(server_->Log(), "AUTH ok"); }
  std::string Batch() { return SettingsBlock[slot::EmailBatchId].AsString(); }

  TTestTempDir dir_;
  // Optional so that a test can choose the mode at the start and can stop the server in the middle
  // of a run by resetting it.
  std::optional<TSmtpTestServer> server_;
  std::string caption_;
  std::vector<std::string> lines_;
  std::vector<std::string> addresses_;  // the parties' addresses where not "" (P1 first)
};

// The full way from the real queue writer to the log. Message i has to belong to party Pi
// throughout, which the address, the body, the attachment name and the text inside the PDF show by
// the number k.
TEST_F(EmailPdfTest, FiveInvoicesGoOutWithPausesAndAreLoggedAndUnqueued) {
  StartServer(TMode::Plain);
  Queue(5, "inv", true);
  std::vector<std::string> files;
  for (int i = 1; i <= 5; ++i) files.push_back(EmailPdfName("inv", EncodeDate(2024, 6, 30), "P" + std::to_string(i)));
  for (const auto& file : files) ASSERT_TRUE(OSFileExists(file));
  Send();

  EXPECT_EQ(caption_, "Email Invoices To Debtors");
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Information);
  EXPECT_EQ(Ui().LastMessage().Text, "5 out of 5 files emailed successfully");
  EXPECT_EQ(Logins(), 3) << server_->Log();  // pauses after messages 2 and 4
  int paused = 0;
  for (const auto& line : lines_) paused += line == "Emailing process paused after 2 messages sent";
  EXPECT_EQ(paused, 2);
  ASSERT_GE(lines_.size(), 3u);
  EXPECT_EQ(lines_[0], "Preparing Files...");
  EXPECT_TRUE(lines_[1].starts_with("Connecting to mail server at ")) << lines_[1];
  EXPECT_TRUE(lines_[1].ends_with("...Done"));
  EXPECT_TRUE(lines_.back().starts_with("Disconnecting from mail server at ")) << lines_.back();
  for (int i = 1; i <= 5; ++i) {
    const std::string k = std::to_string(i);
    const TReceived m = Parse(server_->MessagePath(i), dir_.Path());
    EXPECT_EQ(m.To, "party" + k + "@example.com");
    EXPECT_EQ(m.Subject, "Your Invoice Is Attached");
    // (the parser gives the lines with bare line feeds)
    EXPECT_EQ(m.Body, "Dear MR LEE " + k + ",\n\nWe are pleased to enclose your invoice DOCP" + k +
                          " with this email for your perusal and attention.\n\nThank you.\n\n"
                          "Sincerely,\nAccounts Department\nTAN & SONS TRADING");
    EXPECT_EQ(m.AttachmentName, "INV_2024-06-30_P" + k + ".pdf");
    EXPECT_NE(m.AttachmentText.find("PARTY NUMBER " + k + " SDN BHD"), std::string::npos) << m.AttachmentText;
    EXPECT_FALSE(OSFileExists(files[static_cast<size_t>(i - 1)]));
  }
  EXPECT_EQ(Company().RowCount("pdfemlst"), 0);
  EXPECT_EQ(Company().Scalar("select count(*) from emaillog where status='Sent' and not creditor and userrecno=1 "
                             "and docrecno=" + Company().Scalar("select record from emailcnt where code='inv'")),
            "5");
  // Column joins distinct values with commas, so no comma means the five rows carry one and the
  // same time. LoggedRun relies on this to find a run.
  EXPECT_EQ(Column("select distinct datesent from emaillog").find(','), std::string::npos);
  EXPECT_EQ(Company().Scalar("select count(*) from emaillog a inner join ardata b on (a.arprecno=b.record) "
                             "where a.arpemail=b.arpemail"),
            "5");
}

// Runs over TLS with the server's own certificate as the trust file. The stored text has no
// bracketed fields, so it must arrive unchanged but for the line ends as the parser gives them.
TEST_F(EmailPdfTest, ImplicitTlsSendsATemplateWithoutPlaceholdersAsStored) {
  StartServer(TMode::Tls);
  Queue(1, "inv");
  OpenQueries("emailcnt", true);
  OpenQueries("emailcnt", false);
  RunSql("update emailcnt set subject='Fixed subject', content=:cBody where code='inv'",
         {{"cBody", Variant("Plain words.\r\nNo fields here.")}});
  Send();
  EXPECT_EQ(Ui().LastMessage().Text, "1 out of 1 file emailed successfully");
  const TReceived m = Parse(server_->MessagePath(1), dir_.Path());
  EXPECT_EQ(m.Subject, "Fixed subject");
  EXPECT_EQ(m.Body, "Plain words.\nNo fields here.");
  EXPECT_EQ(Logins(), 1);
}

// Five rows cover four cases: P1 is plain, P2 and P3 have addresses that are refused, P4 has lost
// its file, and P5 has a display name before a good address. The two good ones must go out
// although bad rows lie between them.
TEST_F(EmailPdfTest, InvalidAddressAndMissingFileAreSkippedAndStayQueued) {
  StartServer(TMode::Plain);
  Queue(5, "inv");
  RunSql("update pdfemlst set arpemail='not an address' where arpcode='P2'");
  // Taken by the syntax check (it reads between the brackets) but no single recipient.
  RunSql("update pdfemlst set arpemail='Tan, Lee <party3@example.com>' where arpcode='P3'");
  // A name followed by one address in brackets is accepted: the To header keeps the whole text,
  // while the server is given the bare address in RCPT, as checked at the end.
  RunSql("update pdfemlst set arpemail='Party Five <party5@example.com>' where arpcode='P5'");
  const std::string missing = EmailPdfName("inv", EncodeDate(2024, 6, 30), "P4");
  DeleteOSFile(missing);
  Send();
  // Each party passed over is named with its reason: in the closing message (a warning, as the
  // user has addresses to mend), in the memo and in the log.
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Ui().LastMessage().Text,
            "2 out of 5 files emailed successfully\r\n\r\nNot emailed:\r\n"
            "P2 PARTY NUMBER 2 SDN BHD: the email address \"not an address\" is not valid\r\n"
            "P3 PARTY NUMBER 3 SDN BHD: the email address \"Tan, Lee <party3@example.com>\" is not valid\r\n"
            "P4 PARTY NUMBER 4 SDN BHD: the PDF file INV_2024-06-30_P4.pdf is missing");
  const std::vector<std::string> named = {
      "Not emailed (P2: PARTY NUMBER 2 SDN BHD) not an address...The email address is not valid",
      "Not emailed (P3: PARTY NUMBER 3 SDN BHD) Tan, Lee <party3@example.com>...The email address is not valid",
      "Not emailed (P4: PARTY NUMBER 4 SDN BHD) party4@example.com...The PDF file is missing"};
  for (const std::string& line : named)
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), line), lines_.end()) << line;
  EXPECT_EQ(Column("select arpcode from pdfemlst order by arpcode"), "P2,P3,P4");
  EXPECT_TRUE(OSFileExists(EmailPdfName("inv", EncodeDate(2024, 6, 30), "P2")));
  EXPECT_TRUE(OSFileExists(EmailPdfName("inv", EncodeDate(2024, 6, 30), "P3")));
  EXPECT_EQ(LoggedRun(), "P1 Sent,P2 Bad email,P3 Bad email,P4 No file,P5 Sent");
  const std::string log = server_->Log();
  // P3 must be refused before the server hears of it. P5 is fifth in the queue but second to be
  // sent, so it is message 2: the server's numbers count messages sent, not queue rows.
  EXPECT_EQ(log.find("party3"), std::string::npos) << log;
  EXPECT_NE(log.find("RCPT party1@example.com\nDATA 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("RCPT party5@example.com\nDATA 2\n"), std::string::npos) << log;
  EXPECT_EQ(Parse(server_->MessagePath(2), dir_.Path()).To, "Party Five <party5@example.com>");
}

// Statements to two debtors, one holding an address taken before the fields refused it: the
// closing message and Manage Email Logs name the debtor missed and why; its PDF stays queued.
TEST_F(EmailPdfTest, AStatementRunNamesTheDebtorItCouldNotSendTo) {
  StartServer(TMode::Plain);
  // Set before Queue, which reads it. The writer queues the odd address as the party holds it, and
  // the sender is the one to refuse it, so the row reaches the log with its address unchanged.
  addresses_ = {"", "x <y@z.my> junk"};
  Queue(2, "stmt", true);
  Send();
  EXPECT_EQ(caption_, "Email Statements To Debtors");
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Ui().LastMessage().Text,
            "1 out of 2 files emailed successfully\r\n\r\nNot emailed:\r\n"
            "P2 PARTY NUMBER 2 SDN BHD: the email address \"x <y@z.my> junk\" is not valid");
  EXPECT_EQ(LoggedRun(), "P1 Sent,P2 Bad email");
  EXPECT_EQ(Column("select arpemail from emaillog where status='Bad email'"), "x <y@z.my> junk");
  EXPECT_EQ(Column("select arpcode from pdfemlst"), "P2");
  EXPECT_TRUE(OSFileExists(EmailPdfName("stmt", EncodeDate(2024, 6, 30), "P2")));
  EXPECT_EQ(server_->Log().find("y@z.my"), std::string::npos) << server_->Log();
}

// The key is pressed as the status line for P2 appears, when that message is already under way. P2
// is therefore completed and counted, and the stop takes effect before P3: two sent, three still
// queued.
TEST_F(EmailPdfTest, ShiftEscapeLetsTheCurrentMessageFinishThenStops) {
  StartServer(TMode::Plain);
  Queue(5, "inv");
  Send([&](TfrmEmailpdf& f, const std::string& line) {
    if (line.starts_with("Emailing to (P2:")) Ui().Press(f, VK_ESCAPE, ssShift);
  });
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Ui().LastMessage().Text, "Process ABORTED by user! 2 out of 5 files emailed successfully");
  EXPECT_EQ(Company().RowCount("emaillog"), 2);
  EXPECT_EQ(Column("select arpcode from pdfemlst order by arpcode"), "P3,P4,P5");
  EXPECT_FALSE(server_->Message(2).empty());
  EXPECT_TRUE(server_->Message(3).empty());
}

// Three runs share one queue of five. The first two end before a message is sent and so leave the
// queue whole for the third.
TEST_F(EmailPdfTest, NotTestedWrongPasswordAndAStoppedServerAreWarnings) {
  StartServer(TMode::Plain);
  Queue(5, "inv");
  RunSql("update prefer set emailtested=False");
  Send();
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Ui().LastMessage().Text, SEmailNotTested);
  EXPECT_EQ(server_->Log(), "");

  RunSql("update prefer set emailtested=True, emailpass=:cPass", {{"cPass", Variant(EncipherMailPassword("wrong"))}});
  Send();
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Ui().LastMessage().Text, "Unable to test connect to the mail server");
  EXPECT_EQ(Company().RowCount("pdfemlst"), 5);

  RunSql("update prefer set emailpass=:cPass", {{"cPass", Variant(EncipherMailPassword("secret"))}});
  // The server is stopped when P2 comes up, after P1 has been sent. This leaves one row in the log
  // and four in the queue, P2 among them, and the closing message gives the count reached beside
  // the error.
  Send([&](TfrmEmailpdf&, const std::string& line) {
    if (line.starts_with("Emailing to (P2:")) server_.reset();
  });
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  const std::string text = Ui().LastMessage().Text;
  EXPECT_TRUE(text.starts_with("Unable to send email message - ")) << text;
  EXPECT_NE(text.find("1 out of 5 files emailed successfully"), std::string::npos) << text;
  EXPECT_EQ(Company().RowCount("emaillog"), 1);
  EXPECT_EQ(Company().RowCount("pdfemlst"), 4);
}

TEST_F(EmailPdfTest, PurchaseOrdersGoToCreditorsAndTheLogNamesThem) {
  StartServer(TMode::Plain);
  // A debtor holding the record number of the creditor must not appear in the log.
  RunSql("insert into ardata (arpcode, arpname) values ('DX', 'A DEBTOR')");
  Queue(1, "po");
  Send();
  EXPECT_EQ(caption_, "Email Purchase Orders To Creditors");
  EXPECT_EQ(Ui().LastMessage().Text, "1 out of 1 file emailed successfully");
  EXPECT_EQ(Parse(server_->MessagePath(1), dir_.Path()).Subject, "Your Purchase Order Is Attached");
  TTabraQuery* detail = FindSharedQuery("qryEmlogdet");
  ASSERT_NE(detail, nullptr);
  detail->Close();
  std::unique_ptr<TTabraQuery> run = NewQuery();
  SetQuerySql(*run, "select datesent from emaillog");
  run->Open();
  detail->ParamByName("dDatesent")->SetAsDateTime(run->FieldByName("datesent")->AsDateTime());
  detail->Open();
  EXPECT_EQ(detail->FieldByName("arpcode")->AsString(), "P1");
  EXPECT_EQ(detail->FieldByName("arpname")->AsString(), "PARTY NUMBER 1 SDN BHD");
  detail->Close();
}

// The address is judged first: with a bad address and a missing file at once, the third case, the
// reason given is the address. An empty address counts as a bad one even when the file is there.
TEST(EmailPdfRules, ARowIsPassedOverForItsAddressFirstThenItsFile) {
  EXPECT_EQ(EmailSkipOf("ali@kedai.my", true), TEmailSkip::None);
  EXPECT_EQ(EmailSkipOf("ali@kedai.my", false), TEmailSkip::File);
  EXPECT_EQ(EmailSkipOf("x <y@z.my> junk", false), TEmailSkip::Address);
  EXPECT_EQ(EmailSkipOf("", true), TEmailSkip::Address);
  EXPECT_STREQ(EmailSkipStatus(TEmailSkip::Address), "Bad email");
  EXPECT_STREQ(EmailSkipStatus(TEmailSkip::File), "No file");
}

// Twelve parties are passed over, two more than are named: D1 to D10 get a line each and the
// closing line counts 12 - 10 = 2. D2 alone has a missing file, so both wordings occur.
TEST(EmailPdfRules, TheClosingMessageNamesTenPartiesAndCountsTheRest) {
  EXPECT_EQ(SkippedPartiesText({}), "");
  std::vector<TSkippedPdf> skipped;
  for (int i = 1; i <= 12; ++i)
    skipped.push_back({"D" + std::to_string(i), "KEDAI " + std::to_string(i), "bad" + std::to_string(i),
                       "/co/pdf2email/STMT_2024-06-30_D" + std::to_string(i) + ".pdf",
                       i == 2 ? TEmailSkip::File : TEmailSkip::Address});
  const std::string text = SkippedPartiesText(skipped);
  EXPECT_TRUE(text.starts_with("\r\n\r\nNot emailed:\r\nD1 KEDAI 1: the email address \"bad1\" is not valid\r\n"
                               "D2 KEDAI 2: the PDF file STMT_2024-06-30_D2.pdf is missing\r\n"))
      << text;
  EXPECT_NE(text.find("D10 KEDAI 10:"), std::string::npos);
  EXPECT_EQ(text.find("D11 "), std::string::npos);
  EXPECT_TRUE(text.ends_with("\r\n... and 2 more (see Manage Email Logs)")) << text;
}

TEST(EmailPdfRules, CaptionsCountsAndPlaceholders) {
  EXPECT_EQ(EmailSenderCaption("cdn"), "Email Debit Notes To Creditors");
  EXPECT_EQ(EmailSenderCaption("payh"), "Email Payment History Statements To Debtors");
  EXPECT_EQ(EmailTemplateCode("cdn"), "dn");
  // The word file follows the total, not the number sent: 0 out of 1 file, but 2 out of 5 files.
  EXPECT_EQ(EmailedCountText(0, 1), "0 out of 1 file emailed successfully");
  TEmailFields f;
  f.Company = "A && B";
  f.EndDate = EncodeDate(2024, 6, 30);
  f.PartyCode = "D1";
  f.PartyName = "NAME";
  f.Contact = "CP";
  f.DocumentNumber = "";
  f.Now = EncodeDate(2024, 7, 1);
  // drcode stands twice to show that a repeated placeholder is filled at both places; the empty
  // docno leaves nothing before the bar but the blank.
  EXPECT_EQ(FillEmailPlaceholders("[company] [drcode] [drname] [contact] [docno]| [enddate] [currdate] [drcode]", f),
            "A & B D1 NAME CP | 30/06/2024 01/07/2024 D1");
  EXPECT_EQ(FillEmailPlaceholders("no fields [", f), "no fields [");
}

}  // namespace
}  // namespace tb
