// The financial-statement format language and the format check, as pure functions.
//
// A format is the text of `glformat.formcontent`: lines separated by CR LF. Before the first
// line that begins "@contents" lie the definition lines (columns, headings, options), after it
// the contents lines (account, range, total, underline and page lines). "//" starts a comment;
// "//*" lines are the check's own listings and are dropped when the check stores the text
// again. The generator (finstmtgen.h) reads the text through these functions, the format editor
// (formed.h) runs the check and stores what it returns.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/helpers/fieldmessages.h"
#include "platform/rtl/datetime.h"

namespace tb::statements {

// The lines of a text as a string list reads them: CR LF or LF ends a line, a last line break
// adds no empty line.
std::vector<std::string> FormatLines(const std::string& text);
// The lines joined, each followed by CR LF.
std::string JoinFormatLines(const std::vector<std::string>& lines);

// A raw line whose first two characters are "//".
bool IsCommentLine(const std::string& raw);
// The line cut before its first "//" and trimmed.
std::string LineWithoutComment(const std::string& raw);
// A raw line beginning in its first column with "@header" ("@contents"); anyCase for the
// generator, lower case only for the check.
bool IsHeaderLine(const std::string& raw, bool anyCase);
bool IsContentsLine(const std::string& raw, bool anyCase);
// "V" or "V2" in any letter case.
bool IsUnderlineLine(const std::string& line);

// The six column codes of a column line ("1:CYM 2:LYM"): the three characters after the first
// "n:" for each n, "" for a column without one.
std::array<std::string, 6> ColumnCodesOf(const std::string& line);

// A term that counts as stock: in capitals it occurs within "+OS_-OS_-CS_+CS".
bool IsStockTerm(const std::string& term);
// A total term: "*T" and then its number.
bool IsTotalTerm(const std::string& term);
// Digits only (at least one).
bool AllDigits(const std::string& s);

// A content line read as the language says: markers removed, then terms, operators (the one
// character after each "^"), the target after ">" and the quoted text.
struct TContentLine {
  bool Negate = false;  // "@-"
  bool Desc = false;    // "@desc" (any case) or "@D"
  std::vector<std::string> Terms;      // at most ten
  std::vector<std::string> Operators;  // at most ten, each one character (or "" at the line's end)
  bool HasTarget = false;
  std::string Target;  // as written, e.g. "*T1"
  bool HasQuote = false;
  std::string Quoted;  // without its quotes
};
TContentLine SplitContentLine(const std::string& line);

// Date tokens of a ".RH" text: each "\name" (up to a blank or the end) must have its name
// within "DAY2_MONTHW2_MONTHWC2_MONTHF2_YEAR2_FSCM2".
bool DateTokensValid(const std::string& text);
// The text with the tokens of the second date and then of the statement date replaced; period
// numbers as FiscalPeriodOfDate gives them.
std::string ReplaceDateTokens(const std::string& text, TDateTime date, TDateTime second, int fiscalMonth1,
                              int currentYear);

// The check's messages (each begins with a blank, as shown in the marked text).
inline constexpr const char* SNotDefinitionCommand = " !(Not .Z, .B, .M, .D, .G or .#)";
inline constexpr const char* SMonthYearCodes = " !(Month/year codes not valid)";
inline constexpr const char* SDigitsWidth = " !(Digits not within 9 and 15)";
inline constexpr const char* SColumnsRange = " !(Columns not within 1 and 6)";
inline constexpr const char* SReferenceCode = " !(Reference code is not valid)";
inline constexpr const char* SDefinitionControl = " !(Report definition control not valid)";
inline constexpr const char* SColumnCodes = " !(Column codes not valid)";
inline constexpr const char* SNotPageCommand = " !(Not .P or .T)";
inline constexpr const char* STotalDigit = " !(Digit after *T is not valid)";
inline constexpr const char* SStockWithD = " !(+OS, -OS, -CS or +CS cannot be used with .D)";
inline constexpr const char* SScopeValues = " !(Scope values are not +, - or ~)";
inline constexpr const char* SExtraCodesHeader =
    "//* The following GL code(s) based on GL types SHOULD NOT BE IN this file:-";
inline constexpr const char* SMissingCodesHeader =
    "//* The following GL code(s) based on GL types ARE MISSING from this file:-";

// The GL types the check expects accounts of: those among "DL", "CL", "BS", "PL", "RE", "AL"
// found anywhere in the format's `gltype`; all six when none is.
std::vector<std::string> ExpectedGlTypes(const std::string& gltype);

// What the check knows of the chart: every `glcode` of `glac`, and the expected accounts (of
// the expected types and shown in formats), in code order.
struct TCheckChart {
  std::set<std::string> Glcodes;
  std::vector<std::string> Expected;
};

// One line's message, "" when the line is right. definition: the line lies before "@contents";
// dRules: ".D" is in force. The line is the raw line with its earlier marks removed.
std::string DefinitionLineMessage(const std::string& line, bool dRules, const TCheckChart& chart);
std::string ContentLineMessage(const std::string& line, bool dRules, bool compare, const TCheckChart& chart);

struct TCheckResult {
  int Errors = 0;
  bool MarkMode = false;  // ".M" is in force
  bool Store = false;     // Text is to be stored as the format's content
  std::string Text;       // each line followed by CR LF
};
// The check of a format text (the format editor's Check without its window): every line checked,
// under ".M" faulty lines marked "@error>" + line + message and the unused expected accounts
// listed, the accounts foreign to the format's types listed unless ".G" is in force.
TCheckResult CheckFormatText(const std::string& text, const TCheckChart& chart);

// "Check completed. n error(s) encountered." with the advice to use ".M" when there are errors
// and ".M" is not in force.
std::string CheckCompletedMessage(int errors, bool markMode);

// ---- the format editor's rules

inline constexpr const char* SFormatFieldBlank = SFieldBlank;
inline constexpr const char* SFormatDuplicateName = "Duplicate name found";
inline constexpr const char* SGlTypesInvalid = "Field contains invalid types or characters";
inline constexpr const char* SGlTypesHint = "Valid types, if entered, are BS, PL, RE, DL, CL separated by commas";
inline constexpr const char* SContentBlank = "Content cannot be blank";
inline constexpr const char* SFormatErrors = "Error(s) encountered in format. Please correct.";
inline constexpr const char* SDeleteFormat = "Are you sure you want to DELETE this format?";
inline constexpr const char* SFormatNotSaved = "The data could not be saved at this time. Please try again later.";
inline constexpr const char* SFormatDiscard = "Record appears to have been changed. Do you wish to discard changes?";
inline constexpr const char* SGlCodeNote = "(To insert a GL code, position cursor to desired location and press F2 to select)";

// "" when the GL types are blank or only "BS", "PL", "RE", "DL", "CL", commas and blanks.
std::string GlTypesMessage(const std::string& text);
// "" or the name's message: blank, or used by another format (found: the rows of that name,
// first: the record of the first; in change mode one row that is the format itself passes).
std::string FormatNameMessage(const std::string& name, bool adding, int found, int32_t first, int32_t own);
// The line numbers "1" .. n of the content, each followed by CR LF.
std::string FormatLineNumbers(const std::string& content);
// The text a new format starts from, dated programDate and signed by the user's full name.
std::string DefaultFormatText(TDateTime programDate, const std::string& realname);

}  // namespace tb::statements
