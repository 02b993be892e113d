#include "platform/mail/mailaddress.h"

#include <cstring>

namespace tb {

namespace {

[[noreturn]] void Refuse(std::string_view text) {
  throw EMailError("Invalid e-mail address: \"" + std::string(text) + "\"", 0);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The characters of an unquoted local part besides letters and digits.
bool IsAtext(unsigned char c) { return IsAlnum(c) || (c != 0 && std::strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr); }

// Runs of allowed characters joined by single dots.
bool IsDotAtom(std::string_view s, bool (*allowed)(unsigned char)) {
  if (s.empty() || s.front() == '.' || s.back() == '.' || s.find("..") != std::string_view::npos) return false;
  for (const char c : s) {
    if (c != '.' && !allowed(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool IsDomainChar(unsigned char c) { return IsAlnum(c) || c == '-'; }

bool IsAddrSpec(std::string_view a) {
  const size_t at = a.find('@');
  if (at == std::string_view::npos || a.find('@', at + 1) != std::string_view::npos) return false;
  return IsDotAtom(a.substr(0, at), IsAtext) && IsDotAtom(a.substr(at + 1), IsDomainChar);
}

}  // namespace

TMailAddress ParseMailAddress(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) Refuse(text);  // line breaks, NUL, tabs and the other controls
  }
  const std::string_view s = TrimBlanks(text);
  const size_t lt = s.find('<');
  if (lt == std::string_view::npos) {
    if (!IsAddrSpec(s)) Refuse(text);
    return {"", std::string(s)};
  }
  const size_t gt = s.find('>');
  if (gt == std::string_view::npos || gt < lt || s.find('<', lt + 1) != std::string_view::npos ||
      s.find('>', gt + 1) != std::string_view::npos || !TrimBlanks(s.substr(gt + 1)).empty())
    Refuse(text);
  const std::string_view address = TrimBlanks(s.substr(lt + 1, gt - lt - 1));
  if (!IsAddrSpec(address)) Refuse(text);

  const std::string_view written = TrimBlanks(s.substr(0, lt));
  std::string name;
  if (!written.empty() && written.front() == '"') {
    // A quoted name: up to the closing quote, "\" taking the next character as it is; nothing
    // may follow the closing quote.
    size_t i = 1;
    for (; i < written.size() && written[i] != '"'; ++i) {
      if (written[i] == '\\') {
        if (++i == written.size()) Refuse(text);
      }
      name += written[i];
    }
    if (i + 1 != written.size()) Refuse(text);
  } else {
    // Unquoted, a comma or semicolon starts another address; a stray quote is no name.
    if (written.find_first_of(",;\"\\") != std::string_view::npos) Refuse(text);
    name = written;
  }
  return {std::move(name), std::string(address)};
}

bool IsMailAddress(std::string_view text) {
  try {
    ParseMailAddress(text);
    return true;
  } catch (const EMailError&) {
    return false;
  }
}

}  // namespace tb
