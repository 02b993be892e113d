// TfrmCompdepn, "Compute Depreciation/Amortisation Amounts": the depreciation run's criteria
// (start and end date, reset, the GL batch), the confirmation "YES", a backup button, and the
// run itself (compdpnrules.h) with its status text and gauge. The form closes after a run.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <string>

#include "app/forms/runform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"

namespace tb::maintenance {

inline constexpr const char* SCompdepnNote =
    "This module computes the depreciation/amortisation for all assets which were purchased on and before the "
    "end date below and which have not been fully depreciated/amortised. You have the option of resetting and "
    "recomputing all current year's depreciation/amortisation amounts by specifying the correct start and end "
    "dates. (It is recommended that a backup be made before using this module)";
inline constexpr const char* SEndBeforeStart = "Ending date must be later than or equal to the starting date";
inline constexpr const char* SStartAfterEnd = "Starting date must be earlier than the ending date";

class TfrmCompdepn : public TRunForm {
 public:
  TfrmCompdepn();

  TDateEdit datStart{&grpCriteria, "datStart"};
  TDateEdit datEnd{&grpCriteria, "datEnd"};
  TCheckBox chkRecompute{&grpCriteria, "chkRecompute"};

  void cmdOKClick() override;

 protected:
  void FirstShow() override;

 private:
  std::string DateCheck(bool endDate);
};

void RegisterCompdepnScreen();

}  // namespace tb::maintenance
