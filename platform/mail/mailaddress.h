// A mail address as the user writes it: a bare address ("accounts@example.com") or a display
// name followed by the address in angle brackets ("Accounts <accounts@example.com>",
// "\"Tan, Lee & Co\" <akaun@tanlee.my>"). The envelope of a message carries the address alone;
// the From, To and Cc headers carry the name and the address (smtpclient.cpp).
//
// What is refused, so that a party's or a preference's text can never add a header or a
// recipient: a control character anywhere (line breaks, NUL), a second address (a comma or a
// semicolon outside a quoted name, a second "<" or ">"), anything after the ">", an unclosed
// quoted name, and an address that is not local-part@domain (one "@", a dot-atom local part, a
// domain of letters, digits, hyphens and dots, nothing outside plain ASCII).
#pragma once

#include <string>
#include <string_view>

#include "platform/mail/smtpclient.h"

namespace tb {

struct TMailAddress {
  std::string Name;     // the display name, unquoted and unescaped; "" when none was written
  std::string Address;  // local-part@domain
};

// The text read as one address; blanks around the name and the address are dropped. Throws
// EMailError "Invalid e-mail address: "<text>"" for a text that is refused (see above).
TMailAddress ParseMailAddress(std::string_view text);
// True when ParseMailAddress takes the text.
bool IsMailAddress(std::string_view text);

}  // namespace tb
