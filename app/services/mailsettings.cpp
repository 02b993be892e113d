#include "app/services/mailsettings.h"

#include <utility>

#include "app/data/settings.h"
#include "app/helpers/textcipher.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"

namespace tb {

namespace {

std::string& TrustFile() {
  static std::string path;
  return path;
}

}  // namespace

std::string EncipherMailPassword(std::string_view plain) { return EncryptText(plain, TablePassword); }

std::string DecipherMailPassword(std::string_view stored) {
  if (stored.size() < TextCipherFixedSize) return std::string(stored);
  try {
    const std::string plain = DecryptText(stored, TablePassword);
    // A text that decodes but fails the check value is a plain password written before.
    return plain.empty() ? std::string(stored) : plain;
  } catch (const std::exception&) {
    return std::string(stored);  // no Base64: a plain password written before
  }
}

void SetMailTrustFile(std::string path) { TrustFile() = std::move(path); }
const std::string& MailTrustFile() { return TrustFile(); }

TSmtpSettings SmtpSettingsFor(std::string host, int port, std::string user, std::string plainPassword,
                              bool secure) {
  TSmtpSettings settings;
  settings.Host = std::move(host);
  settings.Port = port;
  settings.UserName = std::move(user);
  settings.Password = std::move(plainPassword);
  settings.Security = secure ? TSmtpSecurity::ImplicitTls : TSmtpSecurity::None;
  settings.CaFile = MailTrustFile();
  return settings;
}

TMailSettings ReadMailSettings() {
  std::unique_ptr<TTabraQuery> q = NewQuery();
  SetQuerySql(*q,
              "select coname, emailtested, emailsecure, emailsvr, emailname, emailpass, emailport, "
              "emailpausecnt, emailpausetime, emailfrom from prefer");
  q->Open();
  TMailSettings s;
  if (q->Eof()) return s;
  s.CompanyName = FieldText(*q, "coname");
  s.Tested = FieldFlag(*q, "emailtested");
  // The password as stored: blanks may belong to it.
  TField* pass = q->FindField("emailpass");
  const std::string stored = pass != nullptr && !pass->IsNull() ? pass->AsString() : std::string();
  s.Smtp = SmtpSettingsFor(FieldText(*q, "emailsvr"), static_cast<int>(FieldNumber(*q, "emailport")),
                           FieldText(*q, "emailname"), DecipherMailPassword(stored), FieldFlag(*q, "emailsecure"));
  s.From = FieldText(*q, "emailfrom");
  s.PauseCount = static_cast<int>(FieldNumber(*q, "emailpausecnt"));
  s.PauseMilliseconds = static_cast<int>(FieldNumber(*q, "emailpausetime"));
  return s;
}

}  // namespace tb
