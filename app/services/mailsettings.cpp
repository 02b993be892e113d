#include "app/services/mailsettings.h"

#include <optional>
#include <utility>
#include <vector>

#include "app/data/settings.h"
#include "app/helpers/textcipher.h"
#include "app/services/sqlrun.h"
#include "platform/crypto/base64.h"
#include "platform/crypto/cryptoerror.h"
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
  if (stored.empty()) return "";
  std::vector<uint8_t> record;
  try {
    record = DecodeMimeBase64(stored);
  } catch (const ECryptoError&) {
    return std::string(stored);  // no Base64, so no record: a plain password written before
  }
  // A record whose check value holds gives its text, an emptied password ("") included.
  if (std::optional<std::string> plain = DecryptCheckedText(stored, TablePassword)) return *std::move(plain);
  // Too short to be a record: a plain password written before that happens to be Base64.
  if (record.size() < TextCipherFixedSize) return std::string(stored);
  // A record that does not read under the table password (another password, damage): its
  // text is no password and is never sent as one.
  return "";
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
