// SMTP client over libcurl: log-in test and sending of messages with attachments.
//
// The program sends mail through the company's own server: the preferences window tests the
// settings (connect, log in, disconnect — no message, no MAIL FROM), and the PDF e-mailing sends
// one message per party, disconnecting and reconnecting after a configured number of messages.
//
// Security: with implicit TLS (usually port 465) the connection is encrypted from the first byte;
// with STARTTLS (usually 587) the client refuses to go on unless the server upgrades. Either way
// the server's certificate and name are verified against the system's trusted certificates, or
// against CaFile when it is given; TLS 1.2 is the lowest version accepted. The password never
// appears in an error text. Addresses are read by ParseMailAddress (mailaddress.h): a bare address
// or "Name <address>"; a line break, a second address or junk is refused, so a party's data cannot
// add headers or recipients. A line break in the subject becomes a blank.
//
// Texts are the program's Windows-1252 bytes; they go out declared as such (bodies) or encoded
// per RFC 2047 (a subject, display name or file name that is not plain ASCII).
//
// A TSmtpClient is used by one thread at a time. Errors are EMailError.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tb {

class EMailError : public std::runtime_error {
 public:
  EMailError(const std::string& message, int curlCode) : std::runtime_error(message), code_(curlCode) {}
  // libcurl's result code (CURLcode) of the failure; 0 for failures found before any traffic.
  int CurlCode() const { return code_; }
  // True when the server refused the user name and password.
  bool LoginDenied() const;

 private:
  int code_;
};

enum class TSmtpSecurity { None, ImplicitTls, StartTls };

struct TSmtpSettings {
  std::string Host;
  int Port = 25;
  std::string UserName;  // empty: no log-in
  std::string Password;
  TSmtpSecurity Security = TSmtpSecurity::None;
  int ConnectTimeoutSeconds = 30;
  int TransferTimeoutSeconds = 300;  // a whole message, attachments included
  std::string CaFile;                // trusted certificates instead of the system's
  std::string Mailer = "TALLO BREMO";  // X-Mailer
};

struct TMailAttachment {
  std::string FileName;     // name shown to the receiver
  std::string Path;         // read from here when Data is empty
  std::string Data;
  std::string ContentType = "application/octet-stream";
};

struct TMailMessage {
  // Each address bare or as "Name <address>" (ParseMailAddress): the envelope (MAIL FROM,
  // RCPT TO) takes the address, the headers the name and the address.
  std::string From;
  std::vector<std::string> To;
  std::vector<std::string> Cc;
  std::vector<std::string> Bcc;
  std::string Subject;
  std::string Body;               // plain text
  std::vector<TMailAttachment> Attachments;
};

// The header lines of a message (From, To, Cc, Subject, Date, X-Mailer), without line ends; the
// MIME headers are added by the sender. An address shows as "address" or "name <address>", the
// name quoted when it holds more than plain words and encoded when it is not plain ASCII. Throws
// EMailError for an address ParseMailAddress refuses or a text that would break the header.
std::vector<std::string> MailHeaderLines(const TMailMessage& message, const std::string& mailer,
                                         const std::string& date);
// The Date header's value for a time in seconds since the epoch, in UTC ("Mon, 14 Dec 2026 ...").
std::string MailDate(long long unixSeconds);

class TSmtpClient {
 public:
  explicit TSmtpClient(TSmtpSettings settings);
  ~TSmtpClient();
  TSmtpClient(const TSmtpClient&) = delete;
  TSmtpClient& operator=(const TSmtpClient&) = delete;

  // Connects, logs in and disconnects without sending anything.
  void TestLogin();
  // Connects and logs in, keeping the connection for the messages that follow (Send uses it
  // instead of connecting again). EMailError when the server cannot be reached or refuses the
  // log-in.
  void Connect();
  // Sends one message. The connection stays open for the next message until Disconnect.
  void Send(const TMailMessage& message);
  // Closes the connection (QUIT); the next Send connects again.
  void Disconnect();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace tb
