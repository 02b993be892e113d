// The SHA-256 digest (libgcrypt underneath), written as 64 lower-case hexadecimal digits: the
// form `sha256sum` prints, so that a digest recorded by a script compares with one made here.
#pragma once

#include <string>
#include <string_view>

namespace tb {

std::string Sha256Hex(std::string_view bytes);

}  // namespace tb
