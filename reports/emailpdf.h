// TfrmEmailpdf, "Emailing PDF Files To Debtors": sends the queued PDF files of one batch
// (pdfqueue.h: settings slots EmailBatchId and EmailDocKind) through the company's SMTP server.
//
// Each message takes its subject and body from the content template of the document kind
// (`emailcnt`) with the placeholders of its queue row filled in, carries the file as its only
// attachment and goes to the party's address; it is then logged in `emaillog` (one send time for
// the whole run, and the party's side) and its queue row and file are removed. Rows with an
// address no message can go to (IsSendableEmail), or whose file is gone, are passed over and stay
// queued with their files; each is named, with the reason, in the status memo, in the closing
// message and in `emaillog` (status "Bad email" or "No file" instead of "Sent"), so that the user
// can tell which party was missed and why. After the preferences' number of messages the sender
// disconnects, pauses and reconnects.
//
// The window shows its steps in the status memo and the gauge, starts sending a second after it
// is shown, and closes by itself when the run ends, after its closing message: the information
// with the count sent (a warning when parties were passed over), or a warning (not tested,
// connection refused, a failure while sending, Shift+Esc). The run goes on the worker trdSub with the engine session of the user-interface
// thread, which leaves the engine alone meanwhile; every change of a control goes through a
// synchronised call; the window refuses to close while the worker runs.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/screenform.h"
#include "app/services/mailsettings.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/timer.h"
#include "platform/ui/worker.h"

namespace tb {

inline constexpr const char* SEmailNotTested =
    "Emailing of PDF files cannot be carried out because a test connection to the email server has "
    "not been carried out and preferences saved";
inline constexpr const char* SEmailNoConnection = "Unable to test connect to the mail server";
inline constexpr const char* SEmailSendFailed = "Unable to send email message - ";
inline constexpr const char* SEmailAborted = "Process ABORTED by user! ";
inline constexpr const char* SEmailAbortHint = "Press Shift+ESCAPE to abort the emailing process";

// --- Rules without a window

// "Invoices", "Purchase Orders" ... of a kind; "" for an unknown one.
std::string EmailDocPlural(const std::string& kind);
// True for the creditors' kinds "po" and "cdn".
bool CreditorEmailKind(const std::string& kind);
// "Email " + plural + " To Debtors" (or "Creditors").
std::string EmailSenderCaption(const std::string& kind);
// The template code of a kind: "dn" for "cdn", else the kind.
std::string EmailTemplateCode(const std::string& kind);
// "N out of M file(s) emailed successfully".
std::string EmailedCountText(int sent, int total);

// Why a queued file is not sent: its address is none a message can go to, or its file is gone.
enum class TEmailSkip { None, Address, File };
// The first reason that holds, address before file.
TEmailSkip EmailSkipOf(const std::string& address, bool fileExists);
// The status of its `emaillog` row: "Bad email", "No file" (the column holds ten characters).
const char* EmailSkipStatus(TEmailSkip reason);

// One party the run passed over.
struct TSkippedPdf {
  std::string PartyCode, PartyName, Address, FileName;
  TEmailSkip Reason = TEmailSkip::None;
};
// Its line of the status memo: "Not emailed (D2: KEDAI ALI) x <y@z.my> junk...The email address
// is not valid" (or "...The PDF file is missing").
std::string SkippedMemoLine(const TSkippedPdf& skipped);
// What the closing message adds for the parties passed over: "" when none; else an empty line,
// "Not emailed:" and a line per party, code, name and reason with the address or file name
// ("D2 KEDAI ALI: the email address "x <y@z.my> junk" is not valid"); after ten parties, one line
// "... and N more (see Manage Email Logs)".
std::string SkippedPartiesText(const std::vector<TSkippedPdf>& skipped);

// The values of the placeholders of one message.
struct TEmailFields {
  std::string Company;  // the company name as the report variables hold it
  TDateTime EndDate = 0;
  std::string PartyCode;
  std::string PartyName;
  std::string Contact;
  std::string DocumentNumber;
  TDateTime Now = 0;  // [currdate] and [currdatetime]
};
// The text with "[company]", "[currdate]", "[currdatetime]", "[enddate]", "[drcode]",
// "[drname]", "[contact]" and "[docno]" replaced in that order, each at every occurrence; a text
// without "[" comes back as it is.
std::string FillEmailPlaceholders(const std::string& text, const TEmailFields& fields);

// One queued file of the batch, with the party's record.
struct TQueuedPdf {
  int32_t Record = 0;
  int32_t PartyRecord = 0;
  std::string PartyCode, PartyName, Address, Contact, FileName, DocumentNumber;
  TDateTime EndDate = 0;
};
// The queue rows of a batch, in queue order, joined with the party table of the kind.
std::vector<TQueuedPdf> ReadEmailBatch(const std::string& batch, const std::string& kind);

// --- The window

class TfrmEmailpdf : public TScreenForm {
 public:
  TfrmEmailpdf();
  ~TfrmEmailpdf() override;

  TPanel pnlStatus{this, "pnlStatus"};
  TMemo memStatus{&pnlStatus, "memStatus"};
  TProgressBar gauPrg{&pnlStatus, "gauPrg"};
  TStatusBar staBar{&pnlStatus, "staBar"};
  TTimer tmrTimer{"tmrTimer"};
  TWorkerThread trdSub{this, "trdSub"};
  TFieldSet fields;  // after the controls: its labels leave first

  void tmrTimerTimer();
  // The closing message's texts of the last run (empty before one).
  const std::string& ResultText() const { return result_; }
  const std::string& WarningText() const { return warning_; }
  int SentCount() const { return sent_; }
  // The parties the last run passed over, in queue order.
  const std::vector<TSkippedPdf>& SkippedParties() const { return skipped_; }

 protected:
  void FirstShow() override;

 private:
  class TRun;
  void trdSubStart();
  void trdSubExecute();
  void trdSubTerminate();
  void FormKeyDown(uint16_t& key, TShiftState shift);

  // Read on the user-interface thread when the window is shown.
  std::string kind_;
  std::vector<TQueuedPdf> rows_;
  int32_t templateRecord_ = 0;
  std::string subject_, content_, company_;
  TMailSettings mail_;
  // Written by the run, read after it ended.
  std::string result_, warning_;
  int sent_ = 0;
  std::vector<TSkippedPdf> skipped_;
  std::atomic<bool> abort_{false};
  bool sendingStarted_ = false;
};

// Registers TfrmEmailpdf under "TfrmEmailpdf" and as the queue's sender (ShowEmailPdfSender).
void RegisterEmailPdfScreen();
// The e-mailing's screens: the sender, the content template form (TfrmEmailcnt) and the log
// browse (TfrmMainemaillog).
void RegisterEmailScreens();

}  // namespace tb
