// Password storage of the server's users: salted, memory-hard hashes (libsodium's
// crypto_pwhash, Argon2id), never the typed text. A stored text that is not such a hash (a file
// of an older writer) is hashed when it is read, so it is written back hashed.
#pragma once

#include <string>

namespace tb {

// The self-describing hash text of a password (at most 127 characters). Throws on failure
// (out of memory).
std::string HashPassword(const std::string& password);
// Whether `password` is the one `stored` was made from (a constant-time comparison).
bool VerifyPassword(const std::string& stored, const std::string& password);
// The hash of a random text made once per process: what a login of an unknown user is checked
// against, so that it costs the same as one of a known user.
const std::string& UnknownUserHash();
// Whether the text is a hash made by HashPassword.
bool IsPasswordHash(const std::string& stored);

}  // namespace tb
