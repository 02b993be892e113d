// The table of document kinds: the nine priced kinds, the debtors' invoices created from items to
// invoice and the stock adjustments, each one row that says everything the transaction manager,
// the entry forms, the status commands, the search and the audit screen ask of a kind: its
// module codes by command and mode, its tables, batch module, transaction type, numbering kind,
// party side, captions and which columns and buttons a manager of the kind shows.
//
// A screen looks its kind up by the code in its Tag and reads fields of the row; it never compares
// the Tag with a literal code. The rows are constant data, safe to read from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/checks/docverify.h"
#include "app/forms/entryform.h"

namespace tb {

// The kinds a transaction manager serves (by its browse code).
enum class TDocKindId : uint8_t {
  DebtorInvoice,    // DI
  CreatedInvoice,   // DI: invoices created from items to invoice, batch "!!TEMP"
  Consignment,      // DN
  Quotation,        // QT
  DebtorCredit,     // DC
  DebtorDebit,      // DD
  CreditorInvoice,  // CI
  PurchaseOrder,    // PO
  CreditorDebit,    // CD
  CreditorCredit,   // CC
  StockAdjustment,  // SA
};

// The module codes of the commands on a kind's documents; 0 where the kind does not offer the
// command.
struct TDocCommandCodes {
  int32_t Add = 0;
  int32_t AddFrom = 0;
  int32_t Change = 0;
  int32_t Display = 0;
  int32_t Cancel = 0;
  int32_t Delete = 0;
  int32_t Lock = 0;
  int32_t Transfer = 0;
  int32_t List = 0;
  int32_t Print = 0;
};

// The module codes of the line dialog (add, change, display, delete); 0 for none.
struct TLineDialogCodes {
  int32_t Add = 0;
  int32_t Change = 0;
  int32_t Display = 0;
  int32_t Delete = 0;
};

struct TDocKindRow {
  TDocKindId Id = TDocKindId::DebtorInvoice;
  int32_t BrowseCode = 0;
  std::string_view BatchModule;    // "DI"
  std::string_view Caption;        // of the transaction manager
  std::string_view ListQuery;      // the shared browse query ("qrySales")
  std::string_view NumberCaption;  // column caption of the document number
  std::string_view NumberField;    // "invno", "tranno" for stock adjustments
  std::string_view NameCaption;    // "Debtor's Name", "Creditor's Name", "Description"
  std::string_view NameField;      // "arpname", "desc" for stock adjustments
  bool AmountShown = false;        // the `netamt` column
  bool PrintedColumn = false;      // the "P" column
  bool WideDate = false;           // the date column 10 pixels wider
  bool CashSaleColumn = false;     // hidden `cashsale` (bold rows)
  bool TakenOverColumn = false;    // hidden `invrecno`/`assinvno` (QT, PO)
  bool InUseColumn = false;        // hidden `inuse` (DN)
  bool PrintButton = false;
  bool ValidateAndTransfer = false;  // QT and PO have neither
  bool OwnerChecked = false;         // changes and lock need the user-in-charge (or override)
  bool FiscalYearExempt = false;     // QT and PO may change dates before the fiscal year start
  std::string_view Noun;             // in messages: "invoice", "credit note", ...
  std::string_view HeaderTable;
  std::string_view LineTable;
  std::string_view TranType;                // of its ledger and stock rows; empty for QT and PO
  std::string_view NumberKind;              // for NextDocumentNumber; empty when typed by the user
  bool DebtorSide = false;                  // party from ardata (True) or apdata
  std::string_view PartyQuery;              // "qryArdata" or "qryApdata"
  std::string_view SearchTable;             // the table the transaction search reads
  std::string_view NumberLabel;             // the entry form's number label
  std::string_view EntryTitle;              // the entry form's kind text ("Debtors' Invoices")
  TDocKind VerifyKind = TDocKind::Invoice;  // the rule set of VerifyDocument
  TDocCommandCodes Codes;
  TLineDialogCodes LineCodes;
};

// Every row, in the order of the enum.
const std::vector<TDocKindRow>& DocKinds();
const TDocKindRow& DocKind(TDocKindId id);
// The kind of a transaction manager's code; nullptr for a code that is none.
const TDocKindRow* DocKindOfBrowseCode(int32_t code);
// The kind of an entry form's code: browse code + 05 to + 15 (consignment deliveries + 05 to
// + 20); nullptr for a code in no kind's range. The created invoices are never found this way
// (their entry codes are those of the debtors' invoices).
const TDocKindRow* DocKindOfEntryCode(int32_t code);
// The entry form's mode of one of the kind's entry codes: add (also add from), change or
// display; Display for any other code.
TEntryMode EntryModeOfCode(const TDocKindRow& kind, int32_t code);
// The batch module of a manager's code: the kind's, "DI" for a code in no row.
std::string_view BatchModuleOfCode(int32_t code);

}  // namespace tb
