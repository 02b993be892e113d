// TfrmRctbrow, the transaction manager: the one browse form of every priced document kind and of
// stock adjustments. It lists the documents of one batch of the kind (the kind's shared browse
// query over that batch record) and runs the commands on them: Add, Add From, Change and Display
// open the kind's entry form by name through the screen registry ("TfrmSalesdet", for stock
// adjustments "TfrmRctdet") and stand on the record it saved; Lock toggles a document's lock,
// Transfer moves a document's header to another batch of the module, Validate checks every
// document of the batch, List and Print open the report dialog, Search finds a document in any
// batch. The kind and everything that differs per kind come from the kind table (dockinds.h),
// chosen by the Tag the form is created with.
//
// Batches: while batches are in use (settings slot BatchesOn) and the kind is batched, the batch
// box offers the module's batches (neither temporary "!!" nor hidden), and a batch loads only for
// its owner, a user it lists in `allowedusers`, or a user with the override right; otherwise the
// list is empty and only Search works. The chosen batch is the current batch of the settings
// slots (batchctx.h), read later by the entry forms. Without batch selection the module's first
// batch ("!!TEMP" for the invoices created from items to invoice) is the current batch.
//
// Writes: Lock and Transfer each run in one transaction with their user-log row; a failure rolls
// back and shows the command's message. After every status command, done or failed, the list is
// read again, so no row shows a state that is not stored. Validate writes its verdicts in one
// transaction as well. The commands' refusals are the shared rules of docchange.h.
//
// Created by the screen registry with the kind's browse code (TfrmRctbrow(tag)); modal; the
// user-interface thread only. Cancel (and Uncancel) and Delete run the rules and writes of
// doccancel.h, each in one transaction; the list is read again afterwards.
//
// Created invoices (the temporary batch "!!TEMP"): Transfer reads "P&ost To" and its Start posts
// every listed invoice to the target batch (createdpost.h) once Validate finds no error, in one
// transaction with its user-log row; done, the manager tells how many and closes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/checks/batchctx.h"
#include "app/checks/docchange.h"
#include "app/checks/dockinds.h"
#include "app/checks/batchmanager.h"
#include "documents/doccancel.h"
#include "platform/ui/buttons.h"

namespace tb::documents {

inline constexpr const char* SLockNotChanged =
    "This transaction's locked status cannot be changed at this time. Please try again later.";

// The names the manager opens screens by.
inline constexpr const char* kSalesdetScreen = "TfrmSalesdet";
inline constexpr const char* kRctdetScreen = "TfrmRctdet";
inline constexpr const char* kSearchScreen = "TfrmSearch";
inline constexpr const char* kReportsScreen = "TfrmReports";

class TfrmRctbrow : public TBatchManagerForm {
 public:
  // tag: the kind's browse code (a code of no kind manages debtors' invoices).
  explicit TfrmRctbrow(int32_t tag);
  ~TfrmRctbrow() override;

  TButton cmdAddfrom;
  TButton cmdCanrct;  // "Ca&ncel": Cancel or Uncancel of the current row

  const TDocKindRow& DocumentKind() const { return kind_; }

  // --- Commands (the buttons and keys run these; tests call them as a person clicks)
  void OpenEntry(TEntryMode mode) override;  // Add, Change, Display
  void cmdAddfromClick();
  void cmdLockClick() override;
  void cmdValidateClick() override;
  // Validates every listed document; True when none has an error.
  bool ValidateTransactions(bool showSuccess);
  void cmdListClick() override { ListOrPrint(false); }
  void cmdPrintClick() override { ListOrPrint(true); }
  void cmdSearchClick() override;
  void cmdCanrctClick();
  void cmdTransferClick() override;
  void cmdStartClick() override;
  bool CreatedInvoices() const { return kind_.Id == TDocKindId::CreatedInvoice; }
  // Tests only: called inside the posting transaction of "P&ost To" once the invoices are posted
  // and moved; a throw there must leave nothing behind.
  std::function<void()> FailPostingForTest;

  // The style of a list row (grid callback).
  std::string RowStyle(int record);

 protected:
  void FirstShow() override;
  // The entry forms belong to other screens and are opened by name (OpenEntry); the base's
  // by-class detail form is never asked for.
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  // Delete (the base's command): the rules of doccancel.h, then the reversal and removal.
  std::string DeleteRefusal(int32_t key) override;
  void DeleteRecord(int32_t key) override;
  void OpenListFor(int32_t firstBatch, int32_t lastBatch) override;
  void ApplyCommands() override;

 private:
  void SetUpColumns();
  void OpenLookups(bool open);
  void ListOrPrint(bool print);
  // The current row as the status rules see it, and its number.
  TDocFacts CurrentFacts();
  TDocRow CurrentDocRow();
  std::string CurrentNumber();
  std::string EntryScreen() const;
  // Start in created-invoices mode: the posting to the target batch.
  void PostToTarget();

  const TDocKindRow& kind_;
  bool lookupsOpen_ = false;
  TDocRow deleting_;  // the row Delete's rules passed, read before the question
};

}  // namespace tb::documents
