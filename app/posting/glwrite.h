// The GL transaction writer: one typed GL transaction (a journal, payment, receipt or petty-cash
// voucher: a `gltran` header with its `gltran2` lines) written and posted inside the caller's
// transaction on "MyData". The GL transaction form's save and the merge of a recurring batch both
// write through it, so a transaction posts the same rows whichever way it was made.
//
// What one write leaves behind, for a transaction of record R:
//  - the header row (inserted, or updated in place when Record is set), `amt` = the sum of the
//    line debits plus the GST of the debit-side lines (GlTransactionAmount);
//  - per line, in order: its account row and its GST row in `gledger` (trantype "GLTRAN",
//    tranrecno R; each only when its account is positive and its debit or credit is not 0), then
//    its `gltran2` row;
//  - per application of a line: one `arpgl` row (the line's new record as gltranrecno2) and one
//    "GLTRAN" row of `arledger` (debtors) or `apledger` (creditors) with debit = left = the
//    applied amount, after which the invoice group's remaining amount is recomputed.
// Rewriting a transaction first removes its earlier rows (UnpostGeneralLedger with delete:
// gledger, GL-sourced party rows, gltran2, arpgl) and recomputes every invoice those
// applications named, so an invoice left out of the new applications is owed again.
//
// What keeps the books right: every line posts debit and credit to its account and its GST to
// the tax code's account on its side, so a transaction whose lines balance (GST included)
// leaves the general ledger summing to 0; a line's applications are written as handed in (the
// save refuses lines whose applications do not add up to their net before calling here).
//
// Errors (engine failures, a line with GST whose tax code names no account) raise and leave the
// rollback to the caller. User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/posting/ledgerrows.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

// The GST type flags a line carries for the GST return (set by the line dialog, copied as is).
struct TGstTypeFlags {
  bool Dep4supply = false, Bdrlf = false, Impgoods = false, Bdrcv = false, Cga = false,
       Ntadj = false, Mt6 = false, Payos2cr = false, Otinadj = false, Oscrinvmt6 = false,
       Otoutadj = false;
  friend bool operator==(const TGstTypeFlags&, const TGstTypeFlags&) = default;
};

// One invoice application of a control-account line (an `arpgl` row). Amount is signed as in
// the party's ledger: a receipt applies negative amounts to a debtor's invoices.
struct TGlApplication {
  TPartySide Side = TPartySide::Debtors;
  int32_t Party = 0;  // arprecno
  std::string InvoiceRef;
  TDateTime InvoiceDate = 0;
  Currency InvoiceAmount;  // invamt: the invoice's balance when applied
  Currency Amount;         // amt
  friend bool operator==(const TGlApplication&, const TGlApplication&) = default;
};

struct TGlLine {
  int32_t Account = 0;  // glrecno
  std::string Desc;
  Currency Debit, Credit;
  int32_t TaxCode = 0;        // taxrecno
  Currency TaxDebit;          // the line's GST, whichever its side
  Currency TaxCredit;         // carried, not posted
  int32_t AssetRecord = 0;    // farecno
  int32_t AssetTranRecord = 0;  // fatrnrecno
  TGstTypeFlags Gst;
  bool IsDebit = false;   // the side of a line with no amount (GST only)
  bool PvcPrint = false;  // printed as the voucher's credit item
  std::vector<TGlApplication> Applications;
};

struct TGlTransaction {
  int32_t Record = 0;  // 0: a new transaction (inserted); else the row rewritten
  std::string Trantype = "1";  // gltype.typeno
  TDateTime Date = 0;
  std::string Number;  // tranno (numbered by the caller)
  std::string AddRef, Payee, Desc;
  int32_t User = 0;  // userrecno of the header and of every ledger row
  std::string EntryType = "N";
  int32_t BatchNo = 1;
  int32_t Batch = 0;  // batchrecno
  bool PrnChq = false;
  std::string ImpGid;
  bool CompDepn = false;
  int32_t DefaultAccount = 0;  // defglrecno
  std::vector<TGlLine> Lines;
};

struct TGlWritten {
  int32_t Record = 0;
  std::vector<int32_t> LineRecords;  // the gltran2 record of each line, in order
  Currency Amount;                   // amt written
};

// The side of a line: debit when its debit is above 0; else credit when its debit is not 0 or
// its credit is not 0; else (GST only) its IsDebit flag.
bool GlLineOnDebitSide(const TGlLine& line);
// Sum of the debits plus the GST of the debit-side lines, rounded to 2 decimals.
Currency GlTransactionAmount(const TGlTransaction& tx);
// The short description of a line's ledger rows: its first 50 characters with every CR LF as
// "; ", trimmed, one final ";" dropped; the header's description when the line's is empty.
std::string GlShortDescription(const std::string& lineDesc, const std::string& headerDesc);
// Money rounded to 2 decimals as every stored amount is.
Currency RoundMoney(Currency amount);

// The tables a write (and a removal) touches; a caller's transaction must cover them.
const std::vector<std::string>& GlWriteTables();

// Writes the transaction as described at the top of this file.
TGlWritten WriteGlTransaction(const TGlTransaction& tx);

// Removes a transaction with every row it posted (header included) and recomputes the invoices
// its applications named. Nothing happens for a record that does not exist.
void RemoveGlTransaction(int32_t record);

// Posts a stored transaction again, as WriteGlTransaction posted it, from its `gltran`, `gltran2`
// and `arpgl` rows: the GL rows of its lines and one party row per application whose party still
// exists. Writes no header, line or application row and recomputes no open item (the caller,
// the ledger rebuild, does that in one pass). Nothing happens for a record that does not exist.
void RepostGlTransaction(int32_t record);

// True when a GL transaction or an expense-claim payment holds that reference.
bool GlNumberInUse(const std::string& number);
// The next number of the GL transaction type's series (NextDocumentNumber), drawn again while
// GlNumberInUse; inside the caller's transaction, so a rollback gives the numbers back.
std::string DrawGlTransactionNumber(const std::string& trantype);

}  // namespace tb
