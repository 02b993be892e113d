// The texts the statements of account and the reminder letters print, kept in the company's
// preferences row: the statement remarks (prefer.stmtremarks) and the body section of each of
// the three reminder letters (prefer.rmdtext1..3). Reading, the letter body's checks, and the
// writes the two editors make.
//
// A write that meets another workstation's lock fails inside its transaction: the statement
// remarks are tried again on the user's request, up to five attempts (SaveWithRetries).
// User-interface thread (database functions); the pure functions any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tb::documents {

inline constexpr const char* SRemarksCaption = "Change Statement Remarks";
inline constexpr const char* SLetterCaption = "Change Body Section For Reminder Letter ";
inline constexpr const char* SLetterBlank = "A blank body section cannot be saved";
// As labels write it: a message box shows "&&" as one "&" (StripMnemonics).
inline constexpr const char* SLetterBothCodes = "Codes &&odbydays and &&odbyamt cannot be entered in the same letter";
inline constexpr const char* SLetterNotSaved =
    "The reminder body text could not be saved at this time. Please try again later.";
inline constexpr int kRemarksAttempts = 5;

// "Attempt n of 5. Unable to save remarks due to another user making changes to the table. Do
// you wish to retry?"
std::string RemarksRetryQuestion(int attempt);
// Runs attempt until it succeeds, at most kRemarksAttempts times; after a failed attempt
// retry(n) is asked (true: try again), except after the last. True when an attempt succeeded.
bool SaveWithRetries(const std::function<void()>& attempt, const std::function<bool(int attempt)>& retry);

// The letter number as a column suffix: 1 to 3; std::out_of_range for any other.
int CheckedLetterNo(int letter);
// The body's check: blank, or both cut-off codes in one letter (capitals do not count).
std::string LetterBodyMessage(std::string_view text);

std::string ReadStatementRemarks();
// The preferences column of the letter's body ("rmdtext1" to "rmdtext3").
std::string LetterBodyColumn(int letter);
std::string ReadLetterBody(int letter);
// One attempt of the remarks' save: its own transaction on prefer, committed, or rolled back and
// raised. Writes no user-log row.
void WriteStatementRemarks(const std::string& text);
// The letter body and its user-log row (module logModule, action "CHGRMDLTR"), in the caller's
// transaction (or one of its own over prefer and userlog).
void WriteLetterBody(int letter, const std::string& text, const std::string& logModule);
// The shared preferences query, when open, reads the row again.
void RefreshSharedPrefer();

}  // namespace tb::documents
