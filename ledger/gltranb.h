// TfrmGltranb, the GL transaction manager ("Manage GL Transactions"): the journals, payments,
// receipts and petty-cash vouchers of one batch of module GT, listed in the shared browse
// qryGltran, and the commands on them. Add, Change and Display open the entry form by name
// ("TfrmGltrand") and stand on the record it saved; Cancel cancels a transaction with all its
// ledger effects (CancelGlTransaction) or removes the cancelled status; Delete removes it with its
// lines, ledger rows and invoice applications and gives the invoices it paid their amounts back;
// Lock toggles the lock; Transfer moves the header to another batch; Validate checks every listed
// transaction; List and Print open their dialogs; Search finds a transaction in any batch.
//
// Batches: with batches in use (settings slot BatchesOn) the batch box offers the module's batches
// and a batch loads only under the access rule of batchctx.h; without them the module's first
// batch is the current batch and the batch controls are hidden. The chosen batch is the current
// batch of the settings slots, read by the entry form.
//
// Writes: each status command runs in one transaction with its user-log row. A failure rolls back
// and shows the command's message, and the list is read again in every case, so no row shows a
// state that is not stored (a deletion that failed included).
//
// Created by the screen registry with Tag GlTransactionsManage (or 0 from the bank
// reconciliation); modal; user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/checks/batchmanager.h"
#include "ledger/gltranbrules.h"
#include "platform/ui/buttons.h"

namespace tb::ledger {

inline constexpr const char* SGlUncancelQuestion =
    "This transaction is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?";
inline constexpr const char* SGlCancelQuestion = "Are you sure you want to CANCEL this transaction?";
inline constexpr const char* SGlDeleteQuestion = "Are you sure you want to DELETE this transaction?";
inline constexpr const char* SGlNotUncancelled =
    "This transaction's cancellation status cannot be removed at this time. Please try again later.";
inline constexpr const char* SGlNotCancelled =
    "This transaction cannot be cancelled at this time. Please try again later.";
inline constexpr const char* SGlNotDeleted =
    "This transaction could not be deleted at this time. Please try again later.";

// The names the manager opens screens by.
inline constexpr const char* kGltrandScreen = "TfrmGltrand";
inline constexpr const char* kGlSearchScreen = "TfrmSearch";
inline constexpr const char* kGlReportsScreen = "TfrmReports";
inline constexpr const char* kGlVoucherPrintScreen = "TfrmPvr";

// The batch module of GL transactions.
inline constexpr const char* kGlBatchModule = "GT";

class TfrmGltranb : public TBatchManagerForm {
 public:
  TfrmGltranb();
  ~TfrmGltranb() override;

  TButton cmdCantran;  // "Ca&ncel"

  // --- Commands (the buttons and keys run these; tests call them as a person clicks)
  void OpenEntry(TEntryMode mode) override;  // Add, Change, Display
  void cmdCantranClick();
  void cmdDeleteClick();
  void cmdLockClick() override;
  void cmdValidateClick() override;
  void cmdListClick() override { ListOrPrint(false); }
  void cmdPrintClick() override { ListOrPrint(true); }
  void cmdSearchClick() override;
  void cmdTransferClick() override;
  void cmdStartClick() override;

  std::string RowStyle(int record);

 protected:
  void FirstShow() override;
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  void OpenListFor(int32_t firstBatch, int32_t lastBatch) override;
  void ApplyCommands() override;
  std::string BatchDescription(const TBatchRow& batch) const override;

 private:
  void SetUpColumns();
  void OpenLookups(bool open);
  void ListOrPrint(bool print);
  TGlFacts CurrentFacts();
  std::string CurrentReference();

  bool lookupsOpen_ = false;
};

}  // namespace tb::ledger
