/*
 * Mails one batch of queued PDF files from a window and keeps the queue, the log and the files in
 * step with what went out. FirstShow loads the rows, the template and the mail settings into
 * fields, then arms a timer whose single tick starts the worker. On the worker TRun::Execute
 * connects and SendAll walks the rows, reporting through synchronised calls and leaving its
 * outcome in fields that trdSubTerminate shows before closing the window. Those fields pass
 * between the threads without a lock, so the order load, start, run, finish has to hold; only the
 * abort flag is atomic.
 */
#include "reports/emailpdf.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <thread>
#include <utility>

#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/texthelp.h"
#include "app/helpers/validate.h"
#include "app/forms/screens.h"
#include "app/services/sqlrun.h"
#include "platform/db/fieldread.h"
#include "platform/mail/smtpclient.h"
#include "platform/os/osfile.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/emailcnt.h"
#include "reports/mainemlg.h"
#include "reports/pdfqueue.h"

namespace tb {

namespace {

struct TKindName {
  const char* Kind;
  const char* Plural;
};
// "dn" and "cdn" share a plural; in the window's caption only "Debtors" or "Creditors" tells them
// apart.
constexpr TKindName kPlurals[] = {
    {"rct", "Receipts"},           {"qt", "Quotations"},         {"po", "Purchase Orders"},
    {"inv", "Invoices"},           {"cn", "Credit Notes"},       {"dn", "Debit Notes"},
    {"cdn", "Debit Notes"},        {"stmt", "Statements"},       {"payh", "Payment History Statements"},
    {"rmd", "Reminder Letters"},
};

// Now to the whole second: the log's runs are told apart by the send time written with seconds.
TDateTime NowToTheSecond() {
  const TDateTime now = Now();
  int h, m, sec, ms;
  DecodeTime(now, h, m, sec, ms);
  // The whole part of a TDateTime is the day and the fraction the time of day: the cast drops the
  // fraction and EncodeTime puts it back without milliseconds, so 09:30:15.250 becomes 09:30:15 of
  // the same day.
  return static_cast<double>(static_cast<int64_t>(now)) + EncodeTime(h, m, sec, 0);
}

std::string FileNameOnly(const std::string& path) {
  // Either separator ends the folder part: "out\a.pdf" and "out/a.pdf" both give "a.pdf".
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

// --- Rules -----------------------------------------------------------------------------------

std::string EmailDocPlural(const std::string& kind) {
  for (const TKindName& k : kPlurals)
    if (kind == k.Kind) return k.Plural;
  return {};
}

// The single test of the party's side: it picks the caption's word, the table ReadEmailBatch joins
// and the creditor column Log writes, so a new creditor kind has to be added here.
bool CreditorEmailKind(const std::string& kind) { return kind == "po" || kind == "cdn"; }

std::string EmailSenderCaption(const std::string& kind) {
  return "Email " + EmailDocPlural(kind) + " To " + (CreditorEmailKind(kind) ? "Creditors" : "Debtors");
}

// Meant for the template lookup alone; kind_ keeps "cdn", or CreditorEmailKind would take the run
// for a debtors' one.
std::string EmailTemplateCode(const std::string& kind) { return kind == "cdn" ? "dn" : kind; }

std::string EmailedCountText(int sent, int total) {
  // The plural follows the total, not the count sent: "1 out of 1 file", but "1 out of 3 files"
  // and "0 out of 0 files".
  return std::to_string(sent) + " out of " + std::to_string(total) + " file" + (total == 1 ? "" : "s") +
         " emailed successfully";
}

TEmailSkip EmailSkipOf(const std::string& address, bool fileExists) {
  if (!IsSendableEmail(address)) return TEmailSkip::Address;
  return fileExists ? TEmailSkip::None : TEmailSkip::File;
}

const char* EmailSkipStatus(TEmailSkip reason) {
  switch (reason) {
    // None has a text too, because Log writes the rows of sent messages through the same function.
    case TEmailSkip::None: return "Sent";
    case TEmailSkip::Address: return "Bad email";
    case TEmailSkip::File: return "No file";
  }
  return "";
}

std::string SkippedMemoLine(const TSkippedPdf& p) {
  // Any reason other than Address reads as a missing file, so this is for rows that really were
  // passed over, not for None.
  return "Not emailed (" + p.PartyCode + ": " + p.PartyName + ") " + p.Address + "..." +
         (p.Reason == TEmailSkip::Address ? "The email address is not valid" : "The PDF file is missing");
}

std::string SkippedPartiesText(const std::vector<TSkippedPdf>& skipped) {
  if (skipped.empty()) return {};
  constexpr size_t kNamed = 10;  // a longer list would run off the message box
  std::string text = "\r\n\r\nNot emailed:";
  // With 12 parties the loop names the first 10 and the line after it says "... and 2 more".
  for (size_t i = 0; i < skipped.size() && i < kNamed; ++i) {
    const TSkippedPdf& p = skipped[i];
    text += "\r\n" + p.PartyCode + " " + p.PartyName + ": " +
            (p.Reason == TEmailSkip::Address ? "the email address \"" + p.Address + "\" is not valid"
                                             : "the PDF file " + FileNameOnly(p.FileName) + " is missing");
  }
  if (skipped.size() > kNamed)
    text += "\r\n... and " + std::to_string(skipped.size() - kNamed) + " more (see Manage Email Logs)";
  return text;
}

std::string FillEmailPlaceholders(const std::string& text, const TEmailFields& f) {
  // Every placeholder starts with "[", so a text without one needs none of the values worked out.
  if (text.find('[') == std::string::npos) return text;
  const TFormatSettings& fs = DefaultFormatSettings();
  const std::pair<const char*, std::string> values[] = {
      {"[company]", UpperCase(UndoubleAmpersand(f.Company))},
      {"[currdate]", DateToStr(f.Now, fs)},
      {"[currdatetime]", DateTimeToStr(f.Now, fs)},
      {"[enddate]", DateToStr(f.EndDate, fs)},
      {"[drcode]", f.PartyCode},
      {"[drname]", f.PartyName},
      {"[contact]", f.Contact},
      {"[docno]", f.DocumentNumber},
  };
  std::string out = text;
  // Each pass works on the output of the one before, so the order of the table counts: a "[docno]"
  // brought in by a party's name is itself replaced by the last pass.
  for (const auto& [name, value] : values) out = StringReplace(out, name, value, rfReplaceAll);
  return out;
}

std::vector<TQueuedPdf> ReadEmailBatch(const std::string& batch, const std::string& kind) {
  std::unique_ptr<TTabraQuery> q = NewQuery();
  // The joined name is built from two fixed prefixes, giving apdata or ardata, while the batch
  // goes in as a parameter. The left join keeps a queue row whose party code has no match.
  SetQuerySql(*q,
              std::string("select a.*, b.record as arprecno from pdfemlst a left join ") +
                  (CreditorEmailKind(kind) ? "ap" : "ar") +
                  "data b on (a.arpcode=b.arpcode) where a.batch=:cBatch order by a.record",
              {{"cBatch", Variant(batch)}});
  q->Open();
  // The rows are copied out and the query is gone on return, so SendAll can delete from pdfemlst
  // without a cursor open on it.
  std::vector<TQueuedPdf> rows;
  for (; !q->Eof(); q->Next()) {
    TQueuedPdf r;
    r.Record = static_cast<int32_t>(FieldNumber(*q, "record"));
    r.PartyRecord = static_cast<int32_t>(FieldNumber(*q, "arprecno"));
    r.PartyCode = FieldText(*q, "arpcode");
    r.PartyName = FieldText(*q, "arpname");
    r.Address = FieldText(*q, "arpemail");
    r.Contact = FieldText(*q, "arpcp");
    r.FileName = FieldText(*q, "filename");
    r.DocumentNumber = FieldText(*q, "docno");
    if (TField* end = q->FindField("enddate"); end != nullptr && !end->IsNull()) r.EndDate = end->AsDateTime();
    rows.push_back(std::move(r));
  }
  return rows;
}

// --- The run on the worker -------------------------------------------------------------------

// The run's reports to the window: each one a synchronised call.
class TfrmEmailpdf::TRun {
 public:
  explicit TRun(TfrmEmailpdf& f) : f_(f) {}

  // A new line of the status memo.
  void AddLine(const std::string& text) {
    // The lambda holds the text by reference, so it relies on Synchronize returning only after the
    // call has run.
    f_.trdSub.Synchronize([&] {
      std::vector<std::string> lines = f_.memStatus.Lines();
      lines.push_back(text);
      f_.memStatus.SetLines(lines);
    });
  }
  // Appended to the memo's last line.
  void CompleteLine(const std::string& text = "Done") {
    f_.trdSub.Synchronize([&] {
      std::vector<std::string> lines = f_.memStatus.Lines();
      // Calling back() on an empty vector is undefined, so an empty memo first gets a line to
      // append to.
      if (lines.empty()) lines.emplace_back();
      lines.back() += text;
      f_.memStatus.SetLines(lines);
    });
  }
  void GaugeMax(int max) {
    f_.trdSub.Synchronize([&] {
      f_.gauPrg.SetRange(0, max);
      f_.gauPrg.SetPosition(0);
    });
  }
  void GaugePosition(int position) { f_.trdSub.Synchronize([&] { f_.gauPrg.SetPosition(position); }); }
  void GaugeDone() { f_.trdSub.Synchronize([&] { f_.gauPrg.SetPosition(f_.gauPrg.Max()); }); }

  // Connects; false (the line ends with "Error") when the server cannot be reached or refuses.
  bool Connect(TSmtpClient& client) {
    // Only EMailError becomes a false. Anything else leaves through Execute: from the first
    // connection it reaches trdSub.Error(), from a reconnection the catch around SendAll.
    try {
      client.Connect();
    } catch (const EMailError&) {
      CompleteLine("Error");
      return false;
    }
    CompleteLine();
    return true;
  }

  void Execute();

 private:
  // The count goes by reference so that Execute still knows how many messages went out when
  // SendAll ends with an exception.
  void SendAll(TSmtpClient& client, int& sent, int total);
  // The row's `emaillog` row: "Sent", or the reason it was passed over. Inside a transaction.
  void Log(const TQueuedPdf& row, TEmailSkip reason, TDateTime batchTime);
  // Names a row passed over in the memo, the log and the closing message; it stays queued.
  void Skip(const TQueuedPdf& row, TEmailSkip reason, TDateTime batchTime);
  TfrmEmailpdf& f_;
};

// Ends with either result_ or warning_ filled, which is how trdSubTerminate tells the outcomes
// apart. The early returns set a warning before any row is touched, so the whole batch stays
// queued.
void TfrmEmailpdf::TRun::Execute() {
  const TDateTime started = Now();
  const TMailSettings& mail = f_.mail_;
  if (!mail.Tested) {
    f_.warning_ = SEmailNotTested;
    return;
  }
  TSmtpClient client(mail.Smtp);
  const TFormatSettings& fs = DefaultFormatSettings();
  AddLine("Connecting to mail server at " + DateTimeToStr(Now(), fs) + "...");
  if (!Connect(client)) {
    f_.warning_ = SEmailNoConnection;
    return;
  }
  AddLine("");
  f_.sendingStarted_ = true;
  const int total = static_cast<int>(f_.rows_.size());
  int sent = 0;
  // Caught here rather than left to the worker, so that the disconnection, the elapsed time and
  // the count sent are still reported after a failure.
  try {
    SendAll(client, sent, total);
  } catch (const std::exception& e) {
    AddLine(std::string(SEmailSendFailed) + e.what());
    f_.warning_ = std::string(SEmailSendFailed) + e.what() + "\r\n\r\n" + EmailedCountText(sent, total);
  }
  client.Disconnect();
  AddLine("");
  AddLine("Disconnecting from mail server at " + DateTimeToStr(Now(), fs) +
          "...Done. Elapsed Time: " + ElapsedTimeText(started, Now()));
  f_.sent_ = sent;
  const std::string skipped = SkippedPartiesText(f_.skipped_);
  // An abort is tested first and its text replaces any earlier warning. A run without a warning
  // gets the count as its result, such as "4 out of 5 files emailed successfully" with the missed
  // party named below; a failed one has its missed parties added to the warning.
  if (f_.abort_.load()) {
    f_.warning_ = std::string(SEmailAborted) + EmailedCountText(sent, total) + skipped;
  } else if (f_.warning_.empty()) {
    f_.result_ = EmailedCountText(sent, total) + skipped;
  } else {
    f_.warning_ += skipped;
  }
}

// docrecno takes the record of the content template, not of the queue row. arprecno points into
// apdata or ardata depending on the creditor flag, so the two have to be written together.
void TfrmEmailpdf::TRun::Log(const TQueuedPdf& row, TEmailSkip reason, TDateTime batchTime) {
  RunSql2("insert into emaillog (datesent, arprecno, docrecno, arpemail, userrecno, status, "
          "creditor) values (:dDatesent, :nArprecno, :nDocrecno, :cArpemail, :nUserrecno, "
          ":cStatus, :lCreditor) ",
          {{"dDatesent", Variant::FromDate(batchTime)},
           {"nArprecno", Variant(row.PartyRecord)},
           {"nDocrecno", Variant(f_.templateRecord_)},
           {"cArpemail", Variant(row.Address)},
           {"nUserrecno", Variant(CurrentUserRecord)},
           {"cStatus", Variant(EmailSkipStatus(reason))},
           {"lCreditor", Variant(CreditorEmailKind(f_.kind_))}});
}

void TfrmEmailpdf::TRun::Skip(const TQueuedPdf& row, TEmailSkip reason, TDateTime batchTime) {
  TSkippedPdf skipped{row.PartyCode, row.PartyName, row.Address, row.FileName, reason};
  AddLine(SkippedMemoLine(skipped));
  // Only the log is in this transaction, since the queue row is left alone.
  InCompanyTransaction({"emaillog"}, [&] { Log(row, reason, batchTime); });
  // Moved from last, as the memo line above still needs the contents.
  f_.skipped_.push_back(std::move(skipped));
}

void TfrmEmailpdf::TRun::SendAll(TSmtpClient& client, int& sent, int total) {
  const TMailSettings& mail = f_.mail_;
  GaugeMax(total);
  const TDateTime batchTime = NowToTheSecond();
  // Counts messages sent since the last connection; rows passed over do not bring the pause
  // nearer.
  int sincePause = 0;
  int position = 0;
  for (const TQueuedPdf& row : f_.rows_) {
    // Counts the rows passed over as well, so the gauge reaches its maximum even when fewer
    // messages are sent.
    GaugePosition(++position);
    // An address no message could go out to (a second address, junk after the ">") is passed
    // over like a missing file, rather than stopping the run at its send; the party is named
    // with the reason in the memo, the closing message and the log, and stays queued.
    if (const TEmailSkip reason = EmailSkipOf(row.Address, OSFileExists(row.FileName)); reason != TEmailSkip::None) {
      Skip(row, reason, batchTime);
      continue;
    }
    AddLine("Emailing to (" + row.PartyCode + ": " + row.PartyName + ") " + row.Address + "...");
    TEmailFields values;
    values.Company = f_.company_;
    values.EndDate = row.EndDate;
    values.PartyCode = row.PartyCode;
    values.PartyName = row.PartyName;
    values.Contact = row.Contact;
    values.DocumentNumber = row.DocumentNumber;
    values.Now = Now();
    TMailMessage message;
    message.From = mail.From;
    message.To = {row.Address};
    message.Subject = FillEmailPlaceholders(f_.subject_, values);
    message.Body = FillEmailPlaceholders(f_.content_, values);
    message.Attachments.push_back({FileNameOnly(row.FileName), OSPath(row.FileName), {}, "application/pdf"});
    // An exception here ends the whole run: this row is neither logged nor removed, its memo line
    // stays without "Done", and the rows after it are not tried.
    client.Send(message);
    CompleteLine();
    // The message is out: its log row and the end of its queue row go together.
    InCompanyTransaction({"emaillog", "pdfemlst"}, [&] {
      Log(row, TEmailSkip::None, batchTime);
      RunSql2("delete from pdfemlst where record=:nRecord ", {{"nRecord", Variant(row.Record)}});
    });
    // The file goes only after the transaction, so a row that is still queued has not lost its
    // file to this step.
    if (OSFileExists(row.FileName)) DeleteOSFile(row.FileName);
    ++sent;
    ++sincePause;
    // Looked at once the message, its rows and its file are settled, so that an abort does not
    // leave a sent message in the queue to go out again.
    if (f_.abort_.load()) {
      AddLine("");
      AddLine("Emailing process ABORTED by user");
      AddLine("");
      // Sets the flag tested after the loop, which keeps the gauge where the abort stopped it.
      f_.trdSub.Terminate();
      break;
    }
    // A PauseCount of 0 turns pausing off. With 2 and four rows that are all sent, the run pauses
    // after the second message but not after the fourth, as sent then equals total.
    if (mail.PauseCount > 0 && sincePause >= mail.PauseCount && sent < total) {
      client.Disconnect();
      AddLine("Emailing process paused after " + std::to_string(sincePause) + " messages sent");
      AddLine("");
      sincePause = 0;
      // The wait is on the worker, so the window keeps responding; a negative setting counts as no
      // wait.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, mail.PauseMilliseconds)));
      AddLine("Attempting to reconnect to mail server...");
      if (!Connect(client)) break;
    }
  }
  if (!f_.trdSub.Terminated()) GaugeDone();
}

// --- The window ------------------------------------------------------------------------------

TfrmEmailpdf::TfrmEmailpdf() : TScreenForm("frmEmailpdf") {
  SetDialogFrame("Emailing PDF Files To Debtors");
  SetEnterAsTab(true);
  // The memo has the focus, so the form has to see keys first for Shift+Esc to reach FormKeyDown.
  SetKeyPreview(true);
  pnlStatus.SetBevelOuter(TBevelKind::None);
  memStatus.SetReadOnly(true);
  memStatus.SetWordWrap(false);
  gauPrg.SetRange(0, 100);
  staBar.SetPanels({{.Text = SEmailAbortHint}});
  // The memo fills grid rows 0 to 13, which is why the gauge sits at 14 and the status bar at 15;
  // changing its 14 lines means moving both.
  fields.Add("", memStatus).At(0, 0, 3).Lines(14).CaptionAt(TCaptionPlace::Own);
  fields.Add("", gauPrg).At(14, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staBar).At(15, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&pnlStatus}, {});

  // Stays off until FirstShow has loaded everything the run reads.
  tmrTimer.SetEnabled(false);
  tmrTimer.SetInterval(1000);
  tmrTimer.OnTimer = [this](TUiComponent&) { tmrTimerTimer(); };
  trdSub.SetUpdateEnabled(false);
  trdSub.OnStart = [this](TUiComponent&) { trdSubStart(); };
  trdSub.OnExecute = [this](TUiComponent&) { trdSubExecute(); };
  trdSub.OnFinish = [this](TUiComponent&) { trdSubTerminate(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) { FormKeyDown(key, shift); };
}

TfrmEmailpdf::~TfrmEmailpdf() = default;

void TfrmEmailpdf::FirstShow() {
  kind_ = SettingsBlock[slot::EmailDocKind].AsString();
  SetCaption(EmailSenderCaption(kind_));
  memStatus.SetFocus();
  memStatus.SetLines({"Preparing Files..."});
  // Read once: files queued for the batch after this point are not part of the run.
  rows_ = ReadEmailBatch(SettingsBlock[slot::EmailBatchId].AsString(), kind_);
  // The templates are written on first use, so a company that never opened them still sends
  // the standard texts.
  OpenQueries("emailcnt", true);
  OpenQueries("emailcnt", false);
  {
    std::unique_ptr<TTabraQuery> q = NewQuery();
    SetQuerySql(*q, "select * from emailcnt where code=:cCode", {{"cCode", Variant(EmailTemplateCode(kind_))}});
    q->Open();
    templateRecord_ = static_cast<int32_t>(FieldNumber(*q, "record"));
    subject_ = FieldText(*q, "subject");
    TField* content = q->FindField("content");
    content_ = content != nullptr && !content->IsNull() ? content->AsString() : std::string();
  }
  mail_ = ReadMailSettings();
  company_ = ReportVariables[repvar::coname].AsString();
  // Has to come last, because its tick starts the worker, which reads the fields filled above.
  tmrTimer.SetEnabled(true);
}

void TfrmEmailpdf::tmrTimerTimer() {
  // Switched off first to make it a single shot; otherwise it would tick again each second and
  // call Start on a running worker.
  tmrTimer.SetEnabled(false);
  sendingStarted_ = false;
  trdSub.Start();
}

// Clears what the previous run left, before the body starts to fill it.
void TfrmEmailpdf::trdSubStart() {
  result_.clear();
  warning_.clear();
  sent_ = 0;
  skipped_.clear();
  gauPrg.SetRange(0, 100);
  gauPrg.SetPosition(0);
}

void TfrmEmailpdf::trdSubExecute() {
  TRun run(*this);
  run.Execute();
}

void TfrmEmailpdf::trdSubTerminate() {
  if (std::exception_ptr error = trdSub.Error()) {
    // A failure outside the sending loop (the connection set-up): reported as any failure.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      // A warning the run had already set is kept, being the more specific one.
      if (warning_.empty()) warning_ = std::string(SEmailSendFailed) + e.what();
    } catch (...) {
    }
  }
  if (!result_.empty()) {
    // Parties passed over are something the user must see to: their addresses need mending.
    MessageDlg(result_, skipped_.empty() ? TMsgDlgType::Information : TMsgDlgType::Warning, mbOK);
  } else if (!warning_.empty()) {
    MessageDlg(warning_, TMsgDlgType::Warning, mbOK);
  }
  Close();
  CheckModalEnd();
}

void TfrmEmailpdf::FormKeyDown(uint16_t& key, TShiftState shift) {
  if (key == VK_ESCAPE && (shift & ssShift) != 0) {
    // Only asks for the stop: the worker polls the flag between messages, and the window closes
    // when the run has ended.
    abort_.store(true);
    // A zero key marks the keystroke as handled, so the focused control does not act on it as
    // well.
    key = 0;
  }
}

void RegisterEmailPdfScreen() {
  RegisterForm<TfrmEmailpdf>("TfrmEmailpdf");
  // The hook finds the form by its registered name, so this text and the one given to RegisterForm
  // have to agree.
  ShowEmailPdfSender = [] { RunScreen("TfrmEmailpdf", 0); };
}

void RegisterEmailScreens() {
  RegisterEmailPdfScreen();
  RegisterEmailTemplateScreen();
  RegisterEmailLogScreen();
}

}  // namespace tb
