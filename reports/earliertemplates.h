// The texts earlier versions of the program shipped for its hand-written form templates, each
// known by its SHA-256 digest (platform/crypto/sha256.h) and the template's file name in capitals.
// A company copy whose digest is listed is a template the company never changed: Update Report
// Files may put the current one in its place without losing anything of the user's.
//
// The list is made from the git history by scripts/earliertemplates.sh, run after a shipped
// template changes; the current texts are never in it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tb {

struct TEarlierTemplate {
  const char* Name;    // "REPPVR.RTM"
  const char* Digest;  // 64 lower-case hexadecimal digits
};

const std::vector<TEarlierTemplate>& EarlierShippedTemplates();

// Whether `text` is a text an earlier version shipped as the template `name` (any case).
bool IsEarlierShippedTemplate(std::string_view name, std::string_view text);

}  // namespace tb
