// Users' passwords: stored as salted hashes (Argon2id through libsodium's crypto_pwhash), never
// as typed.
//
// A stored value is either such a hash ("$argon2id$..."), or a password still stored as typed by
// an older program (at most 10 characters). Both compare with blanks around the typed and the
// stored password ignored and case significant; a password stored as typed is replaced by its
// hash at the user's first successful log-in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tb {

// The hash of the password with blanks around it removed (a new random salt each time).
std::string HashPassword(std::string_view password);
// True when the stored value is a hash of this module's kind.
bool IsPasswordHash(std::string_view stored);
// True when the typed password matches the stored value (hash or as typed).
bool PasswordMatches(std::string_view typed, std::string_view stored);

// Stores the hash of the password as the password of the user with that record (mnpsmain on
// "MyData"). False, and nothing stored, while the company's user table is of the older layout
// whose password column is too narrow for a hash (until the company's tables are upgraded).
bool StoreUserPassword(int32_t userRecord, std::string_view password);

// Whether the company's user table can hold the value as the password: the older layout's
// column is narrower than a hash, and a cut hash would lock the user out.
bool PasswordColumnHolds(std::string_view value);

}  // namespace tb
