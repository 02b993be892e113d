// Checks of what users type into entry forms: e-mail and web addresses, Malaysian phone
// numbers, date texts and file names. Pure functions of their text.
//
// The phone validators answer with the message a form shows (empty when the number is valid);
// the texts are fixed and appear here only. The other checks answer True or False.
#pragma once

#include <string>
#include <string_view>

namespace tb {

// An address local@domain (or "Name <local@domain>", only the part in the angle brackets
// checked). The local part is dot-separated words of atom characters or quoted strings; the
// domain is letter-led labels of letters, digits and inner dashes with at least one dot.
bool IsValidEmail(std::string_view text);
// An address a message can be sent to: IsValidEmail, and one address as the mail sender reads
// it (ParseMailAddress, platform/mail/mailaddress.h: nothing after the ">", no second address,
// no control character, an address of plain ASCII). The party and company e-mail fields refuse
// what this refuses, and the PDF e-mailing passes over the parties whose address it refuses, so
// that no address is taken that the sending would skip.
bool IsSendableEmail(std::string_view text);
// "" when valid, else one of the messages below, first failing check first:
//   "Number cannot be blank"
//   "The number after the + sign cannot be 0" / "The first digit must be a non-zero"
//   "Number can only contain digits, spaces, dashes and begin with an optional \"+\" sign"
//   "Number does not have a valid mobile phone prefix" / "... valid landline prefix"
//   the length message of each kind.
// Numbers are accepted in international form (60..., with or without "+") and in the local form
// that starts with the trunk "0" (03..., 012...), which is checked as the number 60... it dials:
// the same prefixes, and one digit fewer.
std::string ValidateMobileNumber(std::string_view text);
std::string ValidateLandlineNumber(std::string_view text);
// A web address: an optional http(s):// and www. prefix, then letters, digits, "-", "." and
// "/" with at least one inner dot (two when "www" remains).
bool ValidateUrl(std::string_view text);
// The shape dd/mm/yyyy with a year from "1980" to "2999" compared as text; day and month
// values are not checked.
bool IsValidDateString(std::string_view text);
// Not blank, no blank or "." at either end, no control character and none of " * / : < > ? \ |.
bool IsValidFileName(std::string_view text);

}  // namespace tb
