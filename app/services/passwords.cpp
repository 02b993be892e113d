/*
 * Hashes passwords with libsodium's Argon2id, checks typed passwords and writes new hashes to
 * mnpsmain. The prefix of a stored value decides how it is checked: an Argon2id hash is verified
 * by libsodium, other text is compared directly after trimming.
 */
#include "app/services/passwords.h"

#include <sodium.h>

#include <stdexcept>

#include "app/services/sqlrun.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

void InitSodium() {
  // Runs sodium_init once; it returns 1 when already initialised, which also counts as ready.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The password library could not be started");
}

}  // namespace

std::string HashPassword(std::string_view password) {
  InitSodium();
  // PasswordMatches trims in the same way, so blanks around a password never matter.
  const std::string clean = Trim(password);
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, clean.data(), clean.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("Not enough memory to protect the password");
  }
  return std::string(out);
}

bool IsPasswordHash(std::string_view stored) {
  return Trim(stored).rfind(crypto_pwhash_argon2id_STRPREFIX, 0) == 0;
}

bool PasswordMatches(std::string_view typed, std::string_view stored) {
  const std::string clean = Trim(typed);
  const std::string kept = Trim(stored);
  if (!IsPasswordHash(kept)) return clean == kept;
  InitSodium();
  return crypto_pwhash_str_verify(kept.c_str(), clean.data(), clean.size()) == 0;
}

bool StoreUserPassword(int32_t userRecord, std::string_view password) {
  const std::string hash = HashPassword(password);
  // Checked before the update, since a hash cut to the column's width could not be verified later.
  if (!PasswordColumnHolds(hash)) return false;
  auto query = NewQuery();
  SetQuerySql(*query, "update mnpsmain set password=:cHash where record=:nRecord",
              {{"cHash", Variant(hash)}, {"nRecord", Variant(userRecord)}});
  query->ExecSQL();
  return true;
}

bool PasswordColumnHolds(std::string_view value) {
  auto query = NewQuery();
  // The query is opened for the field's declared size; no row is needed.
  SetQuerySql(*query, "select password from mnpsmain where record=-1");
  query->Open();
  return query->FieldByName("password")->Size() >= static_cast<int>(value.size());
}

}  // namespace tb
