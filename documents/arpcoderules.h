// The rules of the debtor and creditor form and its shipping-address dialog that need no window:
// each check takes the typed values and answers with the message the field shows as its hint,
// "" when the field is right. The forms call them on leaving a field and once on showing; the
// e-invoice readiness check of the party browse uses the same rules for a whole row.
//
// Pure functions; any thread.
#pragma once

#include "app/helpers/fieldmessages.h"

#include <string>
#include <string_view>

namespace tb::documents {

inline constexpr const char* SCodeBlank = "Code cannot be blank";
inline constexpr const char* SDuplicateCode = "Duplicate code found";
inline constexpr const char* SOnlyDigits = "Only digits are allowed";
inline constexpr const char* SFiveDigits = "Field must have 5 digits";
inline constexpr const char* SInvalidEmail = "Field does not contain a valid email address";
inline constexpr const char* SInvalidWebsite = "Field does not contain a valid web site URL";
inline constexpr const char* SPartyIdentityMissing =
    "Either the TIN, I/C number or passport number must be entered";
inline constexpr const char* SShipIdentityMissing =
    "Either TIN, I/C number or passport number must be entered";
inline constexpr const char* SNotNegative = "Value cannot be less than 0";
inline constexpr const char* SCountryMys = "Country can only be MYS";
inline constexpr const char* SCurrencyMyr = "Currency can only be MYR";
inline constexpr const char* SCodeTabsDisabled = "Disabled For Codes Starting With !";
inline constexpr const char* SShippingDisabled = "(Disabled for codes starting with !)";

// Not blank.
std::string BlankMessage(std::string_view text);
// A party code: not blank, and not held by another row (duplicateFound as DuplicateCodeFound
// says).
std::string PartyCodeMessage(std::string_view code, bool duplicateFound);
// Whether the rows found under a code make it a duplicate: adding, any row; changing, a row
// other than the one being changed (ownRecord).
bool DuplicateCodeFound(bool adding, int foundCount, int firstFound, int ownRecord);
// Postcode: not blank, digits only, exactly 5 characters.
std::string PostcodeMessage(std::string_view text);
// A telephone: a valid landline number, or else the mobile check's message. A blank number is
// right unless required ("Field cannot be blank").
std::string PhoneMessage(std::string_view text, bool required);
// E-mail: not blank and an address a message can be sent to (IsSendableEmail): "x <y@z.my> junk"
// or two addresses are refused as the e-mailing would pass them over.
std::string EmailMessage(std::string_view text);
// Web site: blank or a valid address.
std::string WebsiteMessage(std::string_view text);
// The party's identity: while e-invoicing is enabled, the TIN, I/C number and passport number
// together must not be empty.
std::string PartyIdentityMessage(bool einvoice, std::string_view tin, std::string_view icno,
                                 std::string_view passport);
// A shipping address's identity: at least one of the three, whatever the party's flag.
std::string ShipIdentityMessage(std::string_view tin, std::string_view icno,
                                std::string_view passport);
// Terms and credit limit: the text read as an integer (blank or unreadable: 0) is not negative.
std::string NotNegativeMessage(std::string_view text);
// The state, MSIC and salesman boxes: something chosen.
std::string ChosenMessage(std::string_view shown);
// Country and currency: chosen, and the only one allowed.
std::string CountryMessage(std::string_view code);
std::string CurrencyMessage(std::string_view code);
// A code that begins with "!" has no e-invoicing, control or shipping data.
bool CodeHasExtraData(std::string_view code);
// What the save writes into arpvaleinv.
std::string EinvoiceStatusOnSave(bool einvoice);

// The party values the e-invoice readiness check looks at.
struct TPartyEinvoiceData {
  std::string Name, Add1, Add2, Add3, Contact;
  std::string Tel1, Tel2, Fax, HandPhone;
  std::string Postcode, Email;
  bool Einvoice = false;
  std::string Tin, IcNo, Passport;
  // The codes the state, country, currency and MSIC records resolve to ("" when none).
  std::string StateCode, CountryCode, CurrencyCode, MsicCode;
};
// A party row holds everything an e-invoice needs.
bool PartyEinvoiceComplete(const TPartyEinvoiceData& party);
// A stock item is complete with both a classification and a UMS type.
bool StockEinvoiceComplete(int classifyRecord, int umsTypeRecord);
// "1 complete and 0 incomplete e-invoice record out of 3 validated" (plural unless the two
// counts add up to 1).
std::string ReadinessMessage(int complete, int incomplete, int total);

}  // namespace tb::documents
