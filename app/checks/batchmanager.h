#pragma once

// TBatchManagerForm, what the batch managers share (the manager of priced documents and stock
// adjustments, the GL transaction manager): the transactions of one batch of a module listed under
// a batch box, and the batch rows around the list.
//
// Batches: when the manager chooses batches, the batch box offers the module's selectable batches
// and a batch loads only under the access rule of batchctx.h (otherwise the list is empty and a
// warning says why); the chosen batch is the current batch of the settings slots. A manager that
// does not choose hides the batch row and shows a fixed batch (ShowFixedBatch).
//
// Transfer: Transfer (the derived command, after its refusals) enters the transfer mode: every
// other command is disabled, the target edit (F2 picks a batch) and Start appear and Close becomes
// Cancel; Start moves the current row's header to the target batch in one transaction with its
// user-log row; Escape, Cancel or a done transfer leave the mode.
//
// Layout: the list and its buttons (the browse's placement), moved down a row under the batch
// row when batches are chosen; below the list the validation text of the current row, the target
// row and the status row with its gauge.
//
// User-interface thread only.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "app/checks/batchctx.h"
#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {

// "Are you sure you want to TRANSFER this transaction to batch FEB?"
std::string TransferQuestion(const std::string& target);
// The remarks of a transfer's user-log row: "INV0001: From JAN To FEB".
std::string TransferLogText(const std::string& number, const std::string& source, const std::string& target);
// "Validation completed without errors" / "Validation completed WITH 1 error" / "... WITH 2 errors".
std::string ValidationMessage(int32_t errors);

inline constexpr const char* STransferFailed =
    "This transaction could not be transferred at this time. Please try again later.";

struct TBatchManagerSpec {
  std::string BatchModule;       // the module's batches ("GT", "DI", ...)
  bool ChoosesBatch = false;     // the batch box is shown and used
  std::string BatchDescName;     // the component name of the batch description
  int ExcludeSlot = 0;           // the settings slot that keeps the source out of the F2 list
};

// How Start writes a transfer.
struct TTransferWrite {
  std::string Table;     // the header table; its batchrecno is changed
  std::string LogModule; // the user-log row's module
  std::string Number;    // the row's number, for the log's remarks
};

class TBatchManagerForm : public TBrowseForm {
 public:
  TLabel lblBatch;
  TComboBox cboBatch;
  TLabel lblBatchDesc;
  TButton cmdLock;
  TButton cmdValidate;
  TButton cmdTransfer;
  TButton cmdList;
  TButton cmdPrint;
  TButton cmdSearch;
  TLabel lblValerror;  // the current row's validation text
  TLabel lblBatchto;   // "(F2=Select)"
  TEdit edtBatchto;    // the transfer target
  TButton cmdStart;
  TLabel staStatus;
  TProgressBar prgGauge;

  bool ChoosesBatch() const { return spec_.ChoosesBatch; }
  bool InTransferMode() const { return transferMode_; }

  // --- Commands (the buttons and keys run these; tests call them as a person clicks)
  // The batch in the box (a blank or unknown one: the first offered): loads it when the user may.
  void SelectBatch(const std::string& batchId);
  virtual void OpenEntry(TEntryMode mode) = 0;  // Add, Change, Display
  virtual void cmdLockClick() = 0;
  virtual void cmdValidateClick() = 0;
  virtual void cmdListClick() = 0;
  virtual void cmdPrintClick() = 0;
  virtual void cmdSearchClick() = 0;
  virtual void cmdTransferClick() = 0;
  virtual void cmdStartClick() = 0;
  // The target check (on leaving the target edit); "" when the target may receive.
  std::string CheckTarget();
  void LeaveTransferMode();

 protected:
  TBatchManagerForm(std::string name, const std::string& caption, TBrowseCodes codes, TBrowseList list,
                    TBatchManagerSpec spec);
  // The list's grid outlives this part of the form: its handlers into it go first.
  ~TBatchManagerForm() override;

  // The end of the derived constructor, once its buttons are added: the shared handlers and the
  // layout. deleteKey: what the Delete key runs ({}: the browse's own).
  void WireManager(std::function<void()> deleteKey);

  // The list of the batch records first..last.
  virtual void OpenListFor(int32_t firstBatch, int32_t lastBatch) = 0;
  // Enables the commands for the current batch (not called in the transfer mode).
  virtual void ApplyCommands() = 0;
  // The description shown beside the batch box.
  virtual std::string BatchDescription(const TBatchRow& batch) const { return BatchDescriptionText(batch); }

  // --- Opening (from the derived FirstShow, after the browse's)
  // Batches chosen: fills the box and loads its first batch.
  void OpenBatchBox();
  // Batches not chosen: the batch (or none) becomes current and its list first..last is shown.
  void ShowFixedBatch(const std::optional<TBatchRow>& batch, int32_t firstBatch, int32_t lastBatch);
  // The batch becomes current; its list loads when the user may use it, else a warning.
  void ShowBatch(const TBatchRow& batch);

  // --- Transfer
  // Enters the transfer mode; extra: the derived form's own commands to disable; hidePrint: Print
  // is hidden as well as List.
  void EnterTransferMode(std::initializer_list<TControl*> extra, bool hidePrint);
  // Asks, then moves the current row to the target batch in one transaction; leaves the mode.
  void RunTransfer(const TTransferWrite& w);

  void ShowValerror();
  void FocusList();
  // Reads the list again on the key, shows its validation text and focuses the list.
  void ReloadAfter(int32_t key);
  // The current row's refusal shown ("" refusal: nothing shown); True when refused.
  bool Refused(const std::string& refusal);

 private:
  void LoadBatch();
  void MarkTarget(const std::string& message);
  void PlaceManagerControls();

  TBatchManagerSpec spec_;
  bool transferMode_ = false;
  bool listWasVisible_ = true;
  bool printWasVisible_ = true;
  std::string loadedBatchText_;
  std::string firstBatchId_;
  TColor targetColor_ = clWindow;
};

}  // namespace tb
