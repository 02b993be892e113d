// The rules of the voucher and receipt print (TfrmPvr) that need no window: the four kinds with
// their templates and files, the range a run reads, the printed transaction type, the selection
// text of each kind, the amount in words of every row, the run's user-log remark and the marks
// of the transactions a printer run printed.
//
//   TVoucherRange r = VoucherRange("PV001", "", d1, d2);   // PV001 .. zz, 01/01/1980 .. 31/12/2999
//   std::string sql = VoucherSelectSql(TVoucherKind::Payment, true, true, journalText);
//   TSqlArgs args = VoucherSelectArgs(r, VoucherTypeNo("PV"), true, batch);
//
// Marks: a printer run marks printed only the transactions whose rows it printed (the distinct
// `gltranrecno` of the printed result), in one transaction; a run that printed nothing marks
// nothing, and cancelled transactions or those outside the selection keep their flag.
//
// User-interface thread (the statements run on the company database's session "Default").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "platform/rtl/datetime.h"
#include "reports/repout.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

inline constexpr const char* SPvrCaption = "Print Vouchers/Receipts";
inline constexpr const char* SPvrCancelledSkipped = "Cancelled Transactions Will Be Skipped!";
inline constexpr const char* SPvrEmailQuestion = "Are you sure you want to EMAIL the receipt(s)?";
inline constexpr const char* SPvrNoPvc = " or PVC not checked";
inline constexpr const char* SPvrNoEmailed = " after filtering out emailed debtors";
// The e-mail queue's document kind of receipts.
inline constexpr const char* kPvrEmailKind = "rct";

enum class TVoucherKind : uint8_t { Payment, PettyCash, Journal, Receipt };

struct TVoucherKindInfo {
  const char* SrcDoc;       // gltype.srcdoc of the kind
  const char* Template;     // the receipt's while either ledger module is on
  const char* DefaultFile;  // the output file proposed
  const char* KeySuffix;    // appended to the Tag for the remembered export file
};
const TVoucherKindInfo& VoucherKindInfo(TVoucherKind kind);
// The kind of a source document ("PV", "PC", "JV", "RT"); false for any other.
bool VoucherKindOfSrcDoc(const std::string& srcdoc, TVoucherKind& kind);
// The kind's template: receipts print "repRct2.rtm" while neither the debtors' nor the
// creditors' module is on.
std::string VoucherTemplate(TVoucherKind kind, bool debtorsOn, bool creditorsOn);

// The first GL type of the source document ("z" when the set-up has none: nothing matches).
std::string VoucherTypeNo(const std::string& srcdoc);
// The report control's sstr1 of the printed type: "PC" for "1", "PV" for "2", else "JV".
std::string VoucherTitleCode(const std::string& typeNo);

// What a run reads: both numbers empty -> "!!" .. "zz" within the dates; a number given -> the
// empty one "!!" / "zz" and every date from 01/01/1980 to 31/12/2999.
struct TVoucherRange {
  std::string Start, End;
  TDateTime Date1 = 0, Date2 = 0;
};
TVoucherRange VoucherRange(const std::string& start, const std::string& end, TDateTime date1, TDateTime date2);

// The selection of a kind. Every kind skips cancelled transactions, filters on the range, the
// dates and the type (and the batch while batches are on), and carries the transaction's record
// as `gltranrecno`. Payments and petty cash read the lines marked `pvcprint` only; receipts read
// one row per debtor application while a ledger module is on (`ledgerModuleOn`), else every
// receipt with its applications of either kind. Journals use `journalText`, the query module's
// design text of qryPvr, with the cancelled condition added and the batch condition removed
// while batches are off.
std::string VoucherSelectSql(TVoucherKind kind, bool batchesOn, bool ledgerModuleOn, const std::string& journalText);
// The vouchers of expense-claim payments (`expay`, `expay2`; payment and petty-cash kinds): one
// row per credit line of a payment not cancelled, with the columns of the GL payment voucher (the
// application and party columns empty), `gltranrecno` the payment's record. No batch condition:
// payments belong to no batch.
std::string ExpenseVoucherSelectSql();
TSqlArgs VoucherSelectArgs(const TVoucherRange& range, const std::string& typeNo, bool batchesOn,
                           int32_t batchRecord);
// The receipts of a saved selection (scratch table `table`, quoted) without those of debtors
// who take their receipts by e-mail, unless `includeEmailed`.
std::string ReceiptCopySql(const std::string& table, bool includeEmailed);

// The message of an empty selection: "No data available within criteria selected" and its
// suffix for payments and petty cash, or for receipts whose e-mailed debtors were left out.
std::string VoucherNoDataMessage(TVoucherKind kind, bool emailedFilteredOut);

// The user log of a run: module "Print " + the source document, and the remark
// "Range: a To b, Dates: d1 To d2, <output>".
std::string VoucherLogModule(TVoucherKind kind);
std::string VoucherPrintRemarks(const TVoucherRange& range, const OutputChoice& choice);

// "Ringgit Malaysia " + the English words of the amount.
std::string VoucherWords(double amount);
// Fills `amtinwords` of every row of the open, editable result from its `payamt`; `progress` is
// told the rows done.
void FillVoucherWords(TTabraQuery& rows, const std::function<void(int)>& progress = {});

// The distinct transactions (`gltranrecno`) of an open result, in row order.
std::vector<int32_t> VoucherTransactions(TTabraQuery& rows);
// Marks the transactions printed, in one transaction; nothing for an empty list.
// The header table is "gltran", or "expay" for expense-claim payments.
void MarkVouchersPrinted(const std::vector<int32_t>& transactions, const std::string& table = "gltran");

}  // namespace tb::ledger
