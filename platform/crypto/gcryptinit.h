// Start-up of the cipher library, shared by every wrapper of this layer.
#pragma once

namespace tb {

// Initialises libgcrypt once per process (thread-safe; later calls return at once). Every
// wrapper calls it before its first use of the library, so no caller has to.
void EnsureGcryptReady();

// Raises ECryptoError with the library's text of `err` when it is not 0.
void CheckGcrypt(unsigned int err);

}  // namespace tb
