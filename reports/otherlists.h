// The data of the report dialog's remaining lists: the audit trail of the user log, the
// validation errors, the imported general-insurance data, the items to invoice and their delivery
// note, the employees, the asset transactions, the cheque payments and allocated cheques, the
// capital goods adjustments and the listing of a financial-statement format. Each producer writes
// its report variables (repctrl) and leaves its data query open for the dialog to print; the
// asset transaction list also prepares, when the dialog opens, the scratch table its look-up and
// query read. The financial statement of a format is not produced here.
//
//   RegisterOtherLists();   // with the report dialog's producers
//
// User-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

class TfrmReports;

// The codes produced here.
const std::vector<int>& OtherListCodes();

// The audit trail's title: dates, action ("<All Actions>" or one action) and the contains-text.
std::string AuditTrailTitle(TDateTime d1, TDateTime d2, const std::string& action, const std::string& contains);

bool ProduceOtherList(TfrmReports& d);

void RegisterOtherLists();

}  // namespace tb
