// The company's mail settings: the SMTP columns of the preferences row, the cipher of the stored
// mail password, and the client settings built from them. The preferences form writes and tests
// them; the PDF e-mailing reads them to send.
//
// The mail password is stored enciphered with the text cipher (textcipher.h) under the table
// password; an emptied password is a record too, and reads back as "". A stored text that is not
// a cipher record (no Base64, or too short for one: a row written before) reads as the plain
// password and is enciphered by the next save. A record that fails its check value (another table
// password, damage) reads as "": no stored text is ever sent as the password unless it was
// written as a plain password.
#pragma once

#include <string>
#include <string_view>

#include "platform/mail/smtpclient.h"

namespace tb {

std::string EncipherMailPassword(std::string_view plain);
std::string DecipherMailPassword(std::string_view stored);

// The certificates the SMTP client trusts instead of the system's ("" for the system's): a
// program setting for a company whose server has its own authority, and for tests.
void SetMailTrustFile(std::string path);
const std::string& MailTrustFile();

// The client settings of a server, port, user, plain password and secure switch (implicit TLS,
// TLS 1.2 at least), trusting MailTrustFile.
TSmtpSettings SmtpSettingsFor(std::string host, int port, std::string user, std::string plainPassword,
                              bool secure);

// The mail columns of the preferences row, password deciphered.
struct TMailSettings {
  std::string CompanyName;  // prefer.coname
  bool Tested = false;      // a test connection was saved
  TSmtpSettings Smtp;
  std::string From;
  int PauseCount = 0;       // messages between pauses; 0 or less: never
  int PauseMilliseconds = 0;
};

// Reads the settings from the company's preferences row; all empty when there is no row.
TMailSettings ReadMailSettings();

}  // namespace tb
