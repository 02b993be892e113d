// TfrmCompdepn, "Compute Depreciation/Amortisation Amounts": the depreciation run's criteria
// (start and end date, reset, the GL batch), the confirmation "YES", a backup button, and the
// run itself (compdpnrules.h) with its status text and gauge. The form closes after a run.
//
// Ownership: owns its controls and the batch list. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"

namespace tb::maintenance {

inline constexpr const char* SCompdepnNote =
    "This module computes the depreciation/amortisation for all assets which were purchased on and before the "
    "end date below and which have not been fully depreciated/amortised. You have the option of resetting and "
    "recomputing all current year's depreciation/amortisation amounts by specifying the correct start and end "
    "dates. (It is recommended that a backup be made before using this module)";
inline constexpr const char* SEndBeforeStart = "Ending date must be later than or equal to the starting date";
inline constexpr const char* SStartAfterEnd = "Starting date must be earlier than the ending date";

class TfrmCompdepn : public TEntryForm {
 public:
  TfrmCompdepn();

  TMemo memMsg{this, "memMsg"};
  TGroupBox grpCriteria{this, "grpCriteria"};
  TDateEdit datStart{&grpCriteria, "datStart"};
  TDateEdit datEnd{&grpCriteria, "datEnd"};
  TCheckBox chkRecompute{&grpCriteria, "chkRecompute"};
  TComboBox cboBatch{&grpCriteria, "cboBatch"};
  TEdit staBatchdesc{&grpCriteria, "staBatchdesc"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdBackup{this, "cmdBackup"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};
  TFieldSet fields;

  void cmdOKClick();
  int32_t BatchRecord() const { return batchRecord_; }

 protected:
  void FirstShow() override;

 private:
  std::string DateCheck(bool endDate);
  void UpdateStart();
  void BatchChanged();

  int32_t batchRecord_ = 0;
  std::vector<std::pair<std::string, std::pair<int32_t, std::string>>> batches_;  // id -> record, description
};

void RegisterCompdepnScreen();

}  // namespace tb::maintenance
