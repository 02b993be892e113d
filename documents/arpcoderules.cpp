/*
 * Checks the typed values of a party and answers each with the message to show, where an empty
 * string means the value passes. Blank text is dealt with before a format is looked at, so an
 * empty field is either reported as blank or let through as optional. PartyEinvoiceComplete runs
 * the telephone and e-mail checks over a whole row and takes a non-empty message as incomplete.
 * Nothing is kept between calls, so they can come in whatever order the caller likes.
 */
#include "documents/arpcoderules.h"

#include "app/helpers/rounding.h"
#include "app/helpers/texthelp.h"
#include "app/helpers/validate.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {
// Trims a copy, so text made only of spaces counts as blank here.
bool Blank(std::string_view text) { return Trim(std::string(text)).empty(); }
}  // namespace

std::string BlankMessage(std::string_view text) { return Blank(text) ? SFieldBlank : ""; }

std::string PartyCodeMessage(std::string_view code, bool duplicateFound) {
  if (Blank(code)) return SCodeBlank;
  return duplicateFound ? SDuplicateCode : "";
}

bool DuplicateCodeFound(bool adding, int foundCount, int firstFound, int ownRecord) {
  if (foundCount == 0) return false;
  if (adding) return true;
  // The row being changed may match its own code: one match with first 5 and own 5 is no
  // duplicate, first 6 is. Two matches must include another row, whichever came first.
  return foundCount > 1 || firstFound != ownRecord;
}

std::string PostcodeMessage(std::string_view text) {
  if (Blank(text)) return SFieldBlank;
  // Tested before the length, so "12a45" is told about digits and "1234" about its length.
  if (!IsDigitText(text)) return SOnlyDigits;
  return text.size() == 5 ? "" : SFiveDigits;
}

std::string PhoneMessage(std::string_view text, bool required) {
  if (Blank(text)) return required ? SFieldBlank : "";
  if (ValidateLandlineNumber(text).empty()) return "";
  return ValidateMobileNumber(text);
}

std::string EmailMessage(std::string_view text) {
  if (Blank(text)) return SFieldBlank;
  return IsSendableEmail(text) ? "" : SInvalidEmail;
}

std::string WebsiteMessage(std::string_view text) {
  if (Blank(text)) return "";
  return ValidateUrl(text) ? "" : SInvalidWebsite;
}

std::string PartyIdentityMessage(bool einvoice, std::string_view tin, std::string_view icno,
                                 std::string_view passport) {
  if (!einvoice) return "";
  // Joining the three first means one filled value is enough, while spaces alone still count as
  // missing.
  return Blank(std::string(tin) + std::string(icno) + std::string(passport)) ? SPartyIdentityMissing
                                                                            : "";
}

std::string ShipIdentityMessage(std::string_view tin, std::string_view icno,
                                std::string_view passport) {
  return Blank(std::string(tin) + std::string(icno) + std::string(passport)) ? SShipIdentityMissing
                                                                            : "";
}

std::string NotNegativeMessage(std::string_view text) {
  return SafeStrToInt(text) < 0 ? SNotNegative : "";
}

std::string ChosenMessage(std::string_view shown) { return Blank(shown) ? SFieldBlank : ""; }

std::string CountryMessage(std::string_view code) {
  if (Blank(code)) return SFieldBlank;
  return Trim(std::string(code)) == "MYS" ? "" : SCountryMys;
}

std::string CurrencyMessage(std::string_view code) {
  if (Blank(code)) return SFieldBlank;
  return Trim(std::string(code)) == "MYR" ? "" : SCurrencyMyr;
}

// The empty test must come first, because front() on an empty view is undefined.
bool CodeHasExtraData(std::string_view code) { return code.empty() || code.front() != '!'; }

std::string EinvoiceStatusOnSave(bool einvoice) { return einvoice ? "Yes" : "No"; }

bool PartyEinvoiceComplete(const TPartyEinvoiceData& p) {
  for (const std::string* text : {&p.Name, &p.Add1, &p.Add2, &p.Add3, &p.Contact})
    if (Blank(*text)) return false;
  if (!PhoneMessage(p.Tel1, true).empty()) return false;
  for (const std::string* phone : {&p.Tel2, &p.Fax})
    if (!PhoneMessage(*phone, false).empty()) return false;
  // PhoneMessage would accept a landline here, so a filled hand phone goes straight to the mobile
  // check.
  if (!Blank(p.HandPhone) && !ValidateMobileNumber(p.HandPhone).empty()) return false;
  if (p.Postcode.size() != 5 || !IsDigitText(p.Postcode)) return false;
  if (!EmailMessage(p.Email).empty()) return false;
  // Stricter than PartyIdentityMessage: a TIN alone satisfies that check but leaves the row
  // incomplete here.
  if (p.Einvoice && (Blank(p.Tin) || (Blank(p.IcNo) && Blank(p.Passport)))) return false;
  for (const std::string* code : {&p.StateCode, &p.CountryCode, &p.CurrencyCode, &p.MsicCode})
    if (Blank(*code)) return false;
  return true;
}

bool StockEinvoiceComplete(int classifyRecord, int umsTypeRecord) {
  return classifyRecord > 0 && umsTypeRecord > 0;
}

std::string ReadinessMessage(int complete, int incomplete, int total) {
  return std::to_string(complete) + " complete and " + std::to_string(incomplete) +
         " incomplete e-invoice record" + (complete + incomplete == 1 ? "" : "s") + " out of " +
         std::to_string(total) + " validated";
}

}  // namespace tb::documents
