#include "server/passwordhash.h"

#include <sodium.h>

#include <stdexcept>

namespace tb {

namespace {

void InitSodium() {
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::runtime_error("The password library could not be initialised");
}

}  // namespace

std::string HashPassword(const std::string& password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES] = {};
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("Out of memory while hashing a password");
  }
  return out;
}

bool VerifyPassword(const std::string& stored, const std::string& password) {
  InitSodium();
  if (!IsPasswordHash(stored)) return false;
  return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

const std::string& UnknownUserHash() {
  static const std::string hash = [] {
    InitSodium();
    unsigned char noise[32];
    randombytes_buf(noise, sizeof noise);
    return HashPassword(std::string(reinterpret_cast<const char*>(noise), sizeof noise));
  }();
  return hash;
}

bool IsPasswordHash(const std::string& stored) {
  return stored.rfind(crypto_pwhash_STRPREFIX, 0) == 0 ||
         stored.rfind("$argon2i$", 0) == 0;
}

}  // namespace tb
