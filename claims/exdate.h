// TfrmExdate, "Change Global Starting/Ending Dates And/Or Expense Limits": sets the dates, the
// amount, or both, of every expense limit or of the limits on one account, in one statement with
// its user-log row (ChangeLimitsGlobally, exlimitrules.h). Start is enabled while no field is
// marked and "YES" is typed; the form stays open for another change.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <string>

#include "app/forms/runform.h"
#include "claims/claimlayout.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmExdate : public TRunForm {
 public:
  TfrmExdate();

  TEdit edtGlcode{&grpCriteria, "edtGlcode"};
  TLabel staGlname{&grpCriteria, "staGlname"};
  TDateEdit datDate1{&grpCriteria, "datDate1"};
  TDateEdit datDate2{&grpCriteria, "datDate2"};
  TEdit edtAmt{&grpCriteria, "edtAmt"};
  TRadioGroup rgpWhat{&grpCriteria, "rgpWhat"};

  std::string CheckGlcode();
  std::string CheckDate(bool endDate);
  std::string CheckAmt();
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
};

}  // namespace tb::claims
