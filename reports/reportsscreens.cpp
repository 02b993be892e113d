/*
 * Gathers the separate registration functions of the report groups behind one call, so that
 * start-up and tests need not name each group; a group missing from this list is not registered by
 * this call.
 */
#include "reports/reportsscreens.h"

#include "reports/cgacalc.h"
#include "reports/csnrep.h"
#include "reports/docprint.h"
#include "reports/emailpdf.h"
#include "reports/expgaf.h"
#include "reports/gst03.h"
#include "reports/gstanly.h"
#include "reports/gstsheets.h"
#include "reports/kdv.h"
#include "reports/ledgerlists.h"
#include "reports/lstanaly.h"
#include "reports/otherlists.h"

namespace tb {

void RegisterReportScreens() {
  RegisterEmailScreens();
  RegisterGstReports();
  RegisterGafScreens();
  RegisterCgaScreens();
  RegisterGstSheets();
  RegisterGstAnalyses();
  RegisterListsAndAnalyses();
  RegisterDocumentPrinting();
  RegisterOtherLists();
  RegisterLedgerLists();
  RegisterConsignmentReports();
  RegisterAdHocQueryScreens();
}

}  // namespace tb
