/*
 * Checks what users type into forms: e-mail addresses, phone numbers, web addresses, dates and
 * file names. The phone checks return the message to show, or an empty text when the number is
 * valid; the others return True or False. Both phone checks run through one routine and differ
 * only in a table of prefixes, lengths and messages. The e-mail check reads the address once,
 * character by character, as a state machine. In several checks an early test for empty or short
 * text makes the later indexing valid.
 */
#include "app/helpers/validate.h"

#include "app/helpers/texthelp.h"
#include "platform/mail/mailaddress.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Tells whether a character may stand in an unquoted local part. Bytes from 128 up are accepted,
// which works only because c is unsigned.
bool IsAtom(unsigned char c) {
  if (IsLetter(c) || IsDigit(c) || c >= 128) return true;
  return std::string_view("!#$%&'*+-=?^_`{|}~").find(char(c)) != std::string_view::npos;
}

// What the two phone checks differ in.
struct TPhoneRules {
  // Receives the number as bare digits with the country code in front, such as "60123456789".
  bool (*PrefixValid)(const std::string& digits);
  // Both limits are inclusive and count the country code.
  size_t MinDigits, MaxDigits;
  const char* PrefixMessage;
  const char* LengthMessage;
};

bool MobilePrefixValid(const std::string& digits) {
  static constexpr std::string_view kPrefixes[] = {"6010", "6011", "6012", "6013", "6014",
                                                   "6016", "6017", "6018", "6019"};
  // A number shorter than four digits yields a shorter text here and matches no prefix.
  std::string_view first4 = std::string_view(digits).substr(0, 4);
  for (std::string_view p : kPrefixes)
    if (first4 == p) return true;
  return false;
}

bool LandlinePrefixValid(const std::string& digits) {
  // The underscores make a match cover a whole entry: "608" is looked up as "_608_" and not found,
  // although "_6080_" is there.
  static constexpr std::string_view kPrefixes =
      "_603_604_605_606_607_6080_6082_6083_6084_6085_6086_6087_6088_6089_609_";
  // Three digits are tried before four: 60355112233 matches at "603", while 6082... fails at "608"
  // and matches at "6082".
  for (size_t len : {size_t(3), size_t(4)}) {
    if (digits.size() < len) continue;
    std::string key = "_" + digits.substr(0, len) + "_";
    if (kPrefixes.find(key) != std::string_view::npos) return true;
  }
  return false;
}

// Returns the first rule broken, so the order of the tests decides which message the user sees.
std::string ValidatePhone(std::string_view text, const TPhoneRules& rules) {
  // Also guarantees that number[0] exists below.
  if (Trim(text).empty()) return "Number cannot be blank";
  std::string number(text);
  if (number[0] == '+') {
    if (number.size() < 2 || number[1] < '1' || number[1] > '9')
      return "The number after the + sign cannot be 0";
    number.erase(0, 1);
  } else if (number[0] < '0' || number[0] > '9') {
    return "The first digit must be a non-zero";
  }
  // A number dialled inside the country starts with the trunk "0" (03-5511 2233, 012-3456789);
  // its "0" stands for the country code 60 and it is checked as that number.
  const bool local = number[0] == '0';
  std::string digits;
  for (char c : number)
    if (c != ' ' && c != '-') digits += c;
  if (!IsDigitText(digits))
    return "Number can only contain digits, spaces, dashes and begin with an optional \"+\" sign";
  // Turns "012-3456789", by now 0123456789, into 60123456789, so that prefix and length are tested
  // in one form.
  if (local) digits.insert(0, "6");
  else if (number.compare(0, 2, "60") != 0) return rules.PrefixMessage;
  // Tested before the length, so a number wrong in both is reported for its prefix.
  if (!rules.PrefixValid(digits)) return rules.PrefixMessage;
  if (digits.size() < rules.MinDigits || digits.size() > rules.MaxDigits)
    return rules.LengthMessage;
  return {};
}

}  // namespace

bool IsValidEmail(std::string_view text) {
  std::string address(text);
  if (size_t lt = address.find('<'), gt = address.find('>');
      lt != std::string::npos && gt != std::string::npos)
    address = gt > lt ? Trim(address.substr(lt + 1, gt - lt - 1)) : std::string();

  int state = 0;
  int dots = 0;
  for (unsigned char c : address) {
    switch (state) {
      case 0:  // start of the local part
      case 5:  // after a "." in the local part
        if (IsAtom(c))
          state = 1;
        else if (c == '"')
          state = 2;
        else
          return false;
        break;
      case 1:  // in an unquoted word
        if (IsAtom(c))
          state = 1;
        else if (c == '.')
          state = 5;
        else if (c == '@')
          state = 6;
        else
          return false;
        break;
      case 2:  // inside quotes
        if (c == '\r') return false;
        if (c == '"')
          state = 4;
        else if (c == '\\')
          state = 3;
        break;
      case 3:  // escaped character in quotes
        // Whatever follows the backslash is taken as it is, so an escaped quote does not close the
        // quoted part.
        state = 2;
        break;
      case 4:  // after the closing quote
        if (c == '.')
          state = 5;
        else if (c == '@')
          state = 6;
        else
          return false;
        break;
      case 6:  // start of a domain label
        // A label must begin with a letter, which also refuses two dots in a row and a dot
        // straight after "@".
        if (IsLetter(c))
          state = 7;
        else
          return false;
        break;
      case 7:  // in a domain label
        if (IsLetter(c) || IsDigit(c)) {
          state = 7;
        } else if (c == '-') {
          state = 8;
        } else if (c == '.') {
          state = 6;
          ++dots;
        } else {
          return false;
        }
        break;
      case 8:  // after a "-" in a label
        if (c == '-')
          state = 8;
        else if (IsLetter(c) || IsDigit(c))
          state = 7;
        else
          return false;
        break;
    }
  }
  return state == 7 && dots > 0;
}

// IsMailAddress is given the whole text, including a name and brackets, not just the part
// IsValidEmail picks out.
bool IsSendableEmail(std::string_view text) { return IsValidEmail(text) && IsMailAddress(text); }

std::string ValidateMobileNumber(std::string_view text) {
  // The limits are the four prefix digits, such as 6012, plus 7 or 8 more: 11 or 12.
  static const TPhoneRules kMobile = {
      MobilePrefixValid, 11, 12, "Number does not have a valid mobile phone prefix",
      "Number must be begin with a country code, 2 digit mobile phone prefix followed by 7 or 8 "
      "digits"};
  return ValidatePhone(text, kMobile);
}

std::string ValidateLandlineNumber(std::string_view text) {
  // The limits run from a three-digit prefix with 7 more digits (10) to a four-digit one with 8
  // (12).
  static const TPhoneRules kLandline = {
      LandlinePrefixValid, 10, 12, "Number does not have a valid landline prefix",
      "Number must be begin with a country code, 2 or 3 digit landline phone prefix followed by 7 "
      "or 8 digits"};
  return ValidatePhone(text, kLandline);
}

bool ValidateUrl(std::string_view text) {
  std::string rest = LowerCase(text);
  for (std::string_view prefix : {"http://www.", "http://", "https://www.", "https://"}) {
    if (rest.starts_with(prefix)) {
      rest.erase(0, prefix.size());
      break;
    }
  }
  if (rest.empty()) return false;
  if (rest.find("www") != std::string::npos) {
    if (CountChar(rest, '.') <= 1) return false;
  } else if (rest.back() == '.') {
    return false;
  }
  static constexpr std::string_view kAllowed[] = {"-", ".", "/", "a", "b", "c", "d", "e", "f", "g",
                                                  "h", "i", "j", "k", "l", "m", "n", "o", "p", "q",
                                                  "r", "s", "t", "u", "v", "w", "x", "y", "z", "0",
                                                  "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  // Anything left over is a character the list does not hold, such as ":" or "?". The list has
  // small letters only and depends on the lower-casing above.
  if (!RemoveChars(rest, kAllowed).empty()) return false;
  if (rest.find('.') == std::string::npos) return false;
  return rest.front() != '.' && rest.back() != '.';
}

bool IsValidDateString(std::string_view text) {
  // The exact length comes first because the tests below read fixed positions, as in "31/12/2024".
  if (text.size() != 10) return false;
  if (!IsDigitText(text.substr(0, 2)) || !IsDigitText(text.substr(3, 2))) return false;
  if (text[2] != '/' || text[5] != '/') return false;
  std::string_view year = text.substr(6, 4);
  return year >= "1980" && year <= "2999";
}

bool IsValidFileName(std::string_view text) {
  // Refusing blank text first makes front() and back() valid.
  if (Trim(text).empty()) return false;
  for (char end : {text.front(), text.back()})
    if (end == ' ' || end == '.') return false;
  // c is unsigned so that accented bytes from 128 up do not turn negative and fail as control
  // characters.
  for (unsigned char c : text)
    if (c < 32 || std::string_view("\"*/:<>?\\|").find(char(c)) != std::string_view::npos)
      return false;
  return true;
}

}  // namespace tb
