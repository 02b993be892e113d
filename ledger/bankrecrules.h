// Bank reconciliation without a window: the extraction of one bank account's general-ledger rows
// into this workstation's working copy, the write-back of the marks, the reconciliation statement
// and the remembered choices of the last reconciliation.
//
// The working copy is the in-memory scratch table of settings slot TempTable10: the extracted
// rows with their `cleared` and `cleardate` as the user marks them, beside the values they had
// when extracted (`ocleared`, `ocleardate`) and the posting kind (`trantype`). A write-back writes
// only the rows whose mark or clear date differs from the extracted values, all in one engine
// transaction, and then takes the written values as the extracted ones; so marks another
// workstation made meanwhile on other rows are kept.
//
// The statement (scratch table TempTable2, in memory): the rows dated on or before the as-at date
// that are not cleared, or cleared after the as-at date; a cleared row without a clear date is not
// outstanding. Credits ('A') come before debits ('B'), each by date; the last row has `lastrec`.
// With none, one "NoTran" row of 0.00 dated the program date stands in.
//
// User-interface thread (or a probe process), session "Default", database "MyData".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "reports/repout.h"

namespace tb::ledger {

// --- Messages
inline constexpr const char* SBankcodeBlank = "Bank code cannot be blank";
inline constexpr const char* SBankcodeNotFound = "Bank code not found";
inline constexpr const char* SBankrecNoRecords = "No records found";
inline constexpr const char* SBankrecTranNotFound = "Transaction not found";
inline constexpr const char* SBankrecCaption = "Prepare Bank Reconciliation Statement";
inline constexpr const char* SPbankrecCaption = "Print Bank Reconciliation Statement";
inline constexpr const char* kBankrecTemplate = "repBankr.rtm";
inline constexpr const char* kBankrecDefaultFile = "BANKREC.PDF";
inline constexpr const char* kBankrecReportName = "bankrec";

enum class TBankrecStatus : uint8_t { All, Cleared, Uncleared };

// The dates a reconciliation opens with: the remembered ones, or, when the start was never
// remembered (NULL), the first and last day of the program date's month.
std::pair<TDateTime, TDateTime> ReconDates(const Variant& defdate1, const Variant& defdate2, TDateTime programDate);
// An emptied date field: the first (start) or last (end) day of the program date's month.
TDateTime EmptyReconDate(bool start, TDateTime programDate);

// The working copy's table as SQL names it ("\memory\..." in double quotes).
std::string BankrecWorkTable();

// Copies the account's rows dated in the range (with the status filter) into the working copy,
// replacing what it held; the number of rows.
int32_t ExtractBankRows(int32_t glrecno, TDateTime date1, TDateTime date2, TBankrecStatus status);

// Rows of the working copy whose mark or clear date differs from the extracted values.
int32_t PendingMarkCount();
// Writes those rows to the general ledger in one transaction (rolled back as a whole on an
// error, the working copy then unchanged) and takes them as extracted; the number written.
// `progress(done, total)` after each row.
int32_t WriteBackMarks(const std::function<void(int32_t, int32_t)>& progress = {});

// Marking of the whole working copy: Clear All keeps the dates, Unclear All empties them.
void MarkAllRows(bool cleared);

// The GL transaction behind a working-copy row: only rows posted by a GL transaction have one.
std::optional<int32_t> GlTransactionOfRow(const std::string& trantype, int32_t tranrecno);

// Book balance of the account up to and including the as-at date.
Currency BookBalance(int32_t glrecno, TDateTime asAt);

struct TBankStatement {
  Currency BookBalance;
  int32_t Rows = 0;  // outstanding rows (0 when only the "NoTran" row stands in)
};
// Builds the statement rows (see the top) and the report control of "bankrec" for the account
// named `glname` (SaveReportControl runs when the shared repctrl query is open).
TBankStatement BuildBankStatement(int32_t glrecno, const std::string& glname, TDateTime asAt, TDateTime programDate);
// The statement's table as SQL names it.
std::string BankStatementTable();

// "Bank Reconciliation Statement For <name>" and "As At dd/mm/yyyy".
std::string BankrecTitle(const std::string& glname);
std::string BankrecAsAt(TDateTime asAt);

// Remembers the code and dates of the reconciliation in the preferences.
void SaveReconPreferences(const std::string& bankCode, TDateTime date1, TDateTime date2);
// User-log remarks: "<code>, Dates: <d1> To <d2>" (closing) and "<code>, As At <d>, <output>".
std::string BankrecLogRemarks(const std::string& bankCode, TDateTime date1, TDateTime date2);
std::string BankrecPrintRemarks(const std::string& bankCode, TDateTime asAt, const OutputChoice& output);

}  // namespace tb::ledger
