#include "platform/mail/smtpclient.h"

#include <curl/curl.h>
#include <unistd.h>

#include <ctime>
#include <mutex>
#include <string_view>

#include "platform/mail/mailaddress.h"

namespace tb {

namespace {

// curl_global_init is not thread-safe: done once, before the first handle.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasLineBreakOrNul(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

bool IsPlainAscii(const std::string& text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u < 0x20 && c != '\t')) return false;
  }
  return true;
}

std::string Base64(const std::string& data) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(data[i]) << 16) | (static_cast<unsigned char>(data[i + 1]) << 8) |
                       static_cast<unsigned char>(data[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < data.size()) {
    unsigned v = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) v |= static_cast<unsigned char>(data[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// A header text as it may stand in a header: plain ASCII as it is, anything else as RFC 2047
// encoded words of the program's code page (at most 45 bytes each, so no word passes 75 characters).
std::string EncodeHeaderText(const std::string& text) {
  if (IsPlainAscii(text)) return text;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 45) {
    if (!out.empty()) out += ' ';
    out += "=?windows-1252?B?" + Base64(text.substr(i, 45)) + "?=";
  }
  return out;
}

// A display name as a header phrase: as written when it is plain words, quoted when it holds
// anything else of plain ASCII (a comma, a dot, "@", "=?" that a reader could take for an encoded
// word), encoded like other header texts when it is not plain ASCII.
std::string PhraseText(const std::string& name) {
  if (!IsPlainAscii(name)) return EncodeHeaderText(name);
  bool plainWords = name.find("=?") == std::string::npos;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool atext = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                       std::string_view("!#$%&'*+-/=?^_`{|}~ ").find(c) != std::string_view::npos;
    plainWords = plainWords && atext;
  }
  if (plainWords) return name;
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// One address as the From, To and Cc headers show it: "address" or "name <address>".
std::string MailboxText(const std::string& written) {
  const TMailAddress a = ParseMailAddress(written);
  return a.Name.empty() ? a.Address : PhraseText(a.Name) + " <" + a.Address + ">";
}

std::string JoinAddresses(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    if (!out.empty()) out += ", ";
    out += MailboxText(a);
  }
  return out;
}

// Plain-text bodies go out with CR LF line ends whatever the program stored.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 40);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) out += '\n';
  }
  return out;
}

// A file name as a MIME parameter: encoded like a header text, without quotes or backslashes.
std::string AttachmentName(const std::string& name) {
  std::string clean;
  for (const char c : name) clean += (c == '"' || c == '\\' || c == '\r' || c == '\n') ? '_' : c;
  return EncodeHeaderText(clean.empty() ? std::string("attachment") : clean);
}

struct TCurlSlist {
  curl_slist* List = nullptr;
  ~TCurlSlist() { curl_slist_free_all(List); }
  void Add(const std::string& line) {
    curl_slist* next = curl_slist_append(List, line.c_str());
    if (next == nullptr) throw EMailError("Out of memory building an e-mail message", CURLE_OUT_OF_MEMORY);
    List = next;
  }
};

struct TCurlMime {
  curl_mime* Mime = nullptr;
  explicit TCurlMime(CURL* easy) : Mime(curl_mime_init(easy)) {}
  ~TCurlMime() { curl_mime_free(Mime); }
};

// Debug callback of the log-in test: notes a "235" reply (authentication succeeded) among the
// server's replies; the commands sent (the credentials among them) are not looked at.
int NoteLogInReply(CURL*, curl_infotype type, char* data, size_t size, void* accepted) {
  if (type == CURLINFO_HEADER_IN && size >= 3 && std::string_view(data, 3) == "235") *static_cast<bool*>(accepted) = true;
  return 0;
}

}  // namespace

bool EMailError::LoginDenied() const { return code_ == CURLE_LOGIN_DENIED; }

std::string MailDate(long long unixSeconds) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm {};
  gmtime_r(&t, &tm);
  auto two = [](int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); };
  return std::string(kDays[tm.tm_wday]) + ", " + std::to_string(tm.tm_mday) + " " + kMonths[tm.tm_mon] + " " +
         std::to_string(tm.tm_year + 1900) + " " + two(tm.tm_hour) + ":" + two(tm.tm_min) + ":" + two(tm.tm_sec) +
         " +0000";
}

std::vector<std::string> MailHeaderLines(const TMailMessage& message, const std::string& mailer,
                                         const std::string& date) {
  const std::string from = MailboxText(message.From);
  if (message.To.empty() && message.Cc.empty() && message.Bcc.empty())
    throw EMailError("An e-mail message needs at least one recipient", 0);
  if (HasLineBreakOrNul(mailer) || HasLineBreakOrNul(date))
    throw EMailError("Invalid e-mail header text", 0);
  std::vector<std::string> lines;
  lines.push_back("From: " + from);
  if (!message.To.empty()) lines.push_back("To: " + JoinAddresses(message.To));
  if (!message.Cc.empty()) lines.push_back("Cc: " + JoinAddresses(message.Cc));
  JoinAddresses(message.Bcc);  // checked, never shown
  std::string subject = message.Subject;
  for (char& c : subject)
    if (c == '\r' || c == '\n') c = ' ';
  lines.push_back("Subject: " + EncodeHeaderText(subject));
  lines.push_back("Date: " + date);
  if (!mailer.empty()) lines.push_back("X-Mailer: " + mailer);
  return lines;
}

struct TSmtpClient::TImpl {
  TSmtpSettings Settings;
  CURL* Easy = nullptr;  // open between the first Send and Disconnect; keeps the connection
  char ErrorText[CURL_ERROR_SIZE] = {};

  // Options every handle of this client shares: server, security, log-in, time-outs.
  void Configure(CURL* easy) {
    const std::string& host = Settings.Host;
    if (host.empty() || host.find_first_of("/@?#[] \t\r\n\\") != std::string::npos)
      throw EMailError("Invalid mail server name: \"" + host + "\"", 0);
    if (Settings.Port <= 0 || Settings.Port > 65535)
      throw EMailError("Invalid mail server port: " + std::to_string(Settings.Port), 0);
    const std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    const std::string url = std::string(Settings.Security == TSmtpSecurity::ImplicitTls ? "smtps://" : "smtp://") +
                            hostPart + ":" + std::to_string(Settings.Port);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, ErrorText);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(Settings.ConnectTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, static_cast<long>(Settings.TransferTimeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (Settings.Security == TSmtpSecurity::StartTls) curl_easy_setopt(easy, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (!Settings.CaFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, Settings.CaFile.c_str());
    if (!Settings.UserName.empty()) {
      curl_easy_setopt(easy, CURLOPT_USERNAME, Settings.UserName.c_str());
      curl_easy_setopt(easy, CURLOPT_PASSWORD, Settings.Password.c_str());
    }
  }

  [[noreturn]] void Fail(CURLcode code) {
    std::string detail = ErrorText[0] != '\0' ? std::string(ErrorText) : std::string(curl_easy_strerror(code));
    if (!Settings.Password.empty())
      for (size_t at; (at = detail.find(Settings.Password)) != std::string::npos;)
        detail.replace(at, Settings.Password.size(), "***");
    throw EMailError("Mail server " + Settings.Host + ":" + std::to_string(Settings.Port) + ": " + detail, code);
  }
};

TSmtpClient::TSmtpClient(TSmtpSettings settings) : impl_(std::make_unique<TImpl>()) {
  GlobalInit();
  impl_->Settings = std::move(settings);
}

TSmtpClient::~TSmtpClient() { Disconnect(); }

void TSmtpClient::TestLogin() {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) throw EMailError("Out of memory opening a mail connection", CURLE_OUT_OF_MEMORY);
  struct TGuard {
    CURL* E;
    ~TGuard() { curl_easy_cleanup(E); }
  } guard{easy};
  impl_->ErrorText[0] = '\0';
  impl_->Configure(easy);
  // Connect only: greeting, EHLO, TLS and log-in happen; MAIL FROM never does.
  curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
  // A server that offers no log-in is passed over without one: with a user name the test
  // must see the server accept the credentials (reply 235), or they were never proven.
  bool accepted = false;
  if (!impl_->Settings.UserName.empty()) {
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &NoteLogInReply);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &accepted);
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
  }
  const CURLcode rc = curl_easy_perform(easy);
  if (rc != CURLE_OK) impl_->Fail(rc);
  if (!impl_->Settings.UserName.empty() && !accepted) {
    throw EMailError("Mail server " + impl_->Settings.Host + ":" + std::to_string(impl_->Settings.Port) +
                         ": the server did not log in the user name given",
                     CURLE_LOGIN_DENIED);
  }
}

void TSmtpClient::Connect() {
  Disconnect();
  impl_->Easy = curl_easy_init();
  if (impl_->Easy == nullptr) throw EMailError("Out of memory opening a mail connection", CURLE_OUT_OF_MEMORY);
  CURL* easy = impl_->Easy;
  impl_->ErrorText[0] = '\0';
  impl_->Configure(easy);
  // Greeting, EHLO, TLS and log-in, then a NOOP: the connection stays with the handle, where
  // the next Send finds it.
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "NOOP");
  curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  const CURLcode rc = curl_easy_perform(easy);
  curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
  if (rc != CURLE_OK) {
    Disconnect();
    impl_->Fail(rc);
  }
}

void TSmtpClient::Send(const TMailMessage& message) {
  const std::vector<std::string> lines = MailHeaderLines(message, impl_->Settings.Mailer, MailDate(std::time(nullptr)));
  if (impl_->Easy == nullptr) {
    impl_->Easy = curl_easy_init();
    if (impl_->Easy == nullptr) throw EMailError("Out of memory opening a mail connection", CURLE_OUT_OF_MEMORY);
  }
  CURL* easy = impl_->Easy;
  impl_->ErrorText[0] = '\0';
  impl_->Configure(easy);

  TCurlSlist headers, recipients;
  for (const auto& line : lines) headers.Add(line);
  for (const auto* list : {&message.To, &message.Cc, &message.Bcc})
    for (const auto& a : *list) recipients.Add("<" + ParseMailAddress(a).Address + ">");
  // The envelope carries the bare addresses; the names are the headers' only.
  const std::string from = "<" + ParseMailAddress(message.From).Address + ">";

  TCurlMime mime(easy);
  if (mime.Mime == nullptr) throw EMailError("Out of memory building an e-mail message", CURLE_OUT_OF_MEMORY);
  const std::string body = WithCrLf(message.Body);
  curl_mimepart* text = curl_mime_addpart(mime.Mime);
  curl_mime_data(text, body.data(), body.size());
  curl_mime_type(text, "text/plain; charset=windows-1252");
  curl_mime_encoder(text, "quoted-printable");
  for (const auto& a : message.Attachments) {
    curl_mimepart* part = curl_mime_addpart(mime.Mime);
    CURLcode rc = a.Data.empty() && !a.Path.empty() ? curl_mime_filedata(part, a.Path.c_str())
                                                     : curl_mime_data(part, a.Data.data(), a.Data.size());
    if (rc != CURLE_OK) impl_->Fail(rc);
    curl_mime_filename(part, AttachmentName(a.FileName).c_str());
    curl_mime_type(part, a.ContentType.c_str());
    curl_mime_encoder(part, "base64");
  }

  curl_easy_setopt(easy, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, recipients.List);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.List);
  curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime.Mime);
  const CURLcode rc = curl_easy_perform(easy);
  // The lists and parts die with this call: the handle must not keep pointers to them.
  curl_easy_setopt(easy, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, static_cast<curl_slist*>(nullptr));
  if (rc != CURLE_OK) {
    // A failed transfer leaves the connection in an unknown state: start afresh next time.
    Disconnect();
    impl_->Fail(rc);
  }
}

void TSmtpClient::Disconnect() {
  if (impl_->Easy != nullptr) {
    curl_easy_cleanup(impl_->Easy);
    impl_->Easy = nullptr;
  }
}

}  // namespace tb
