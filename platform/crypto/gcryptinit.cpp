#include "platform/crypto/gcryptinit.h"

#include <gcrypt.h>

#include <mutex>

#include "platform/crypto/cryptoerror.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

void EnsureGcryptReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The version check is what initialises the library; it must come first.
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) {
      throw ECryptoError(MessageWithText(SCipherLibraryFailed, "version mismatch"));
    }
    // Keys live in ordinary memory: the text cipher's passphrase is a program constant, and
    // secure memory would need privileges the program does not have.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

void CheckGcrypt(unsigned int err) {
  if (err != 0) throw ECryptoError(MessageWithText(SCipherLibraryFailed, gcry_strerror(err)));
}

}  // namespace tb
