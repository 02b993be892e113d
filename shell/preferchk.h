// The company preferences without a window: the field rules of the preferences screen, the plan
// of its save, the settings it refreshes and the SMTP log-in test (the mail password's cipher is
// app/services/mailsettings.h).
//
// The save writes only what the user changed. The screen keeps the row as it was loaded and the
// row as edited; PlanPreferUpdate compares them column by column and gives the UPDATE
// statements of the changed columns only, so counters and dates that other workstations move
// while the window is open (next numbers, lastbackup, rfshcost) are never written back.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/helpers/fieldmessages.h"
#include "app/services/mailsettings.h"
#include "platform/rtl/variant.h"

namespace tb::shell {

// --- Messages of the checks and the save
inline constexpr const char* SEmailInvalid = "Email address is not valid";
inline constexpr const char* SUrlInvalid = "Field does not have a valid web site URL";
inline constexpr const char* SDateBlank = "Date cannot be blank";
inline constexpr const char* SDateOrder = "Ending date must be later than or equal to the starting date";
inline constexpr const char* SAgeingOrder = "Ageing period is not in ascending order";
inline constexpr const char* SCodeInvalid = "Code is not valid";
inline constexpr const char* SNotDebtorsControl = "GL code must be a debtors' control code";
inline constexpr const char* SNotCreditorsControl = "GL code must be a creditors' control code";
inline constexpr const char* SNoControlCode =
    "GL code cannot be an asset, debtors' or creditors' control code";
inline constexpr const char* SNotPurchaseTax = "Code is not a purchase type";
inline constexpr const char* SNotSupplyTax = "Code is not a supply type";
inline constexpr const char* SEinvoiceIdentity = "Either the TIN, I/C number or passport number must be entered";
inline constexpr const char* SBatchesInUse =
    "Batch processing cannot be turned off if more than one batch ID per module has been created";
inline constexpr const char* SDirectoryMissing = "Directory does not exist";
inline constexpr const char* SMaxLinesTooSmall = "Maximum lines must be greater than or equal to the lines to clear";
inline constexpr const char* SClearLinesTooBig = "Lines to clear must be less than or equal to the maximum lines";
inline constexpr const char* SValueInvalid = "Value is not valid";
inline constexpr const char* SEmailNotTested =
    "One or more fields for email parameters have been changed. Please click the Test button to verify.";
inline constexpr const char* SEinvoiceIncomplete =
    "The company number, address, telephone 1, contact person, designation, email, (TIN or I/C "
    "mumber or passport number), MSIC and business description fields must be entered if "
    "e-invoicing is enabled";
inline constexpr const char* SPreferSaveFailed = "The preferences could not be saved at this time. Please try again later.";
inline constexpr const char* SMailTestOk = "Test connection to the mail server successfully carried out";
inline constexpr const char* SMailTestFailed = "Unable to test connect to the mail server";
inline constexpr const char* SMailSenderInvalid =
    "The Email From field must hold an email address, or a name followed by an email address in "
    "angle brackets (for example: Accounts <accounts@example.com>). Please correct it and click the "
    "Test button again.";

// --- Field rules: each gives the field's message, "" when the field is right

// The company page's text fields by control name ("edtConumber", "edtCotel2", ...).
std::string CompanyFieldMessage(std::string_view controlName, std::string_view text);
// Telephone: a mobile number or else a landline number (the landline check's message).
std::string PhoneMessage(std::string_view text);
// The five ageing periods must not fall (equal neighbours allowed).
bool AgeingAscending(const std::array<int, 5>& periods);

// The role of a default GL code edit.
enum class TGlCodeRole { DebtorsControl, CreditorsControl, Other };
// found: the code exists in glac; glType its gltype.
std::string GlCodeMessage(TGlCodeRole role, bool found, std::string_view glType);
// Hidden default tax codes: purchase (type "P...") or supply (type "S...").
std::string TaxCodeMessage(bool purchase, std::string_view code, bool found, std::string_view taxType);

// Maximum log lines and lines to clear (both already given their minimums when empty).
bool LogLinesValid(int maxLines, int linesToClear);
// The reminder refresh in seconds: 0 (none) or 3 to 300; an empty text reads as 0.
bool ReminderRefreshValid(std::string_view text);
// The mail server's port: a whole number from 1 to 65535 (blanks around it allowed).
bool MailPortValid(std::string_view text);
// The "Email From" field while mail is sent (server not "-"): "Field cannot be blank" when empty,
// "Email address is not valid" when no message could go out with it (ParseMailAddress: a bare
// address or a name followed by the address in angle brackets); "" when right or when no mail
// is sent.
std::string MailSenderMessage(std::string_view sender, std::string_view server);
// Batch counts per module ("select module, count(batchid) ..."): true when batch processing
// may be switched off (no module has more than one batch ID).
bool BatchesMaySwitchOff(const std::vector<int>& batchIdsPerModule);

// --- The save's gates, over the edited row

using TPreferRow = std::map<std::string, Variant>;

// The e-mail gate stops the save: something changed, the mail settings are not verified and
// mail is sent at all (server not "-").
bool EmailGateStops(bool fieldsChanged, bool emailVerified, std::string_view server);
// With e-invoicing on, the identity, contact, MSIC and business fields must be filled.
bool EinvoiceComplete(const TPreferRow& row);

// --- The save's plan

// One UPDATE of prefer: its place among the four (1..4) and the changed columns in the order
// the statement sets them.
struct TPreferStatement {
  int Number = 0;
  std::vector<std::string> Columns;
};
// The statement (1..4) that writes a column the window edits; 0 for a column the window never
// changes (it is then never written).
int PreferStatementOf(std::string_view column);
// The changed columns (text values compared) grouped into their statements, in statement
// order; statements without a change are left out.
std::vector<TPreferStatement> PlanPreferUpdate(const TPreferRow& loaded, const TPreferRow& edited);
// "update prefer set a=:cA, b=:nB" with each parameter named by its kind letter (c text,
// n number, d date, l logical) and the column with a capital first letter.
std::string PreferUpdateSql(const TPreferStatement& statement, const TPreferRow& row);
// The parameter name of a column holding that value (":" not included).
std::string PreferParamName(std::string_view column, const Variant& value);

// The stem columns of a numbering row ("inv" -> nextinvno, invprefix, invsuffix, invlpad;
// "ord" -> ordnextno, ordprefix, ordsuffix, ordlpad).
struct TStemColumns {
  std::string Next, Prefix, Suffix, Pad;
};
TStemColumns StemColumns(std::string_view stem);

// --- Settings refreshed after a committed save
// The barcode text of the three radio buttons (index 0 EAN13, 1 Code 39, else Code 128), and
// the button of a stored text.
std::string BarcodeText(int buttonIndex);
int BarcodeButton(std::string_view text);
void RefreshSettingsFromPrefer(const TPreferRow& row);

// --- The SMTP test
// The log-in test with the row's server, port, user, password (plain) and secure switch
// (implicit TLS, TLS 1.2 at least): connects, logs in and disconnects without sending. Throws
// EMailError on any failure.
void TestMailLogin(const TPreferRow& row, const std::string& plainPassword);

}  // namespace tb::shell
