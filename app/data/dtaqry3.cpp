/*
 * Wires the browse queries to one shared pair of cursor handlers, going by query name, and
 * publishes the single instance. The constructor refuses a second instance, attaches the handlers
 * to the queries ShowsHourglass accepts, and only then sets dtaQry3, which the destructor clears
 * again.
 */
#include "app/data/dtaqry3.h"

#include <array>
#include <stdexcept>

#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb {

TdtaQry3* dtaQry3 = nullptr;

namespace {

// The browse queries whose opening keeps the pointer as it is.
constexpr std::array<std::string_view, 5> kNoHourglass = {
    "qryGlnon", "qryOrder", "qryEmailcnt", "qryEmlogdet", "qryEmloghdr"};

}  // namespace

bool TdtaQry3::ShowsHourglass(std::string_view queryName) {
  // SameText ignores case, so "QRYORDER" is excepted just as "qryOrder" is.
  for (std::string_view name : kNoHourglass)
    if (SameText(name, queryName)) return false;
  return true;
}

void TdtaQry3::qryGltranBeforeOpen(TDataSet&) { Application().SetCursor(TCursor::HourGlass); }

void TdtaQry3::qryGltranAfterOpen(TDataSet&) { Application().SetCursor(TCursor::Default); }

TdtaQry3::TdtaQry3(TComponent* owner) : TQueryModule(owner, BrowseQueryDefs()) {
  if (dtaQry3 != nullptr) throw std::logic_error("TdtaQry3 already exists");
  SetName("dtaQry3");
  for (int i = 0; i < QueryCount(); ++i) {
    TTabraQuery& query = Queries(i);
    if (!ShowsHourglass(query.Name())) continue;
    query.BeforeOpen = &TdtaQry3::qryGltranBeforeOpen;
    query.AfterOpen = &TdtaQry3::qryGltranAfterOpen;
  }
  // Set last, so that a constructor that throws publishes nothing.
  dtaQry3 = this;
}

TdtaQry3::~TdtaQry3() {
  if (dtaQry3 == this) dtaQry3 = nullptr;
}

}  // namespace tb
