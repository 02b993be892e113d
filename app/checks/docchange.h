// The status rules of a document: may it be changed, locked or unlocked, or moved to another
// batch? One routine per command answers with the first refusal message in the fixed order of
// the rules, empty when the command may go on. The transaction manager and the audit of posted
// transactions both ask these routines, so a document refused in one is refused in the other.
//
// The rules take values, not controls: the document's facts as its list row holds them, and the
// company's rules of the moment (TChangeContext). Two rules ask the user's standing: the
// override right (MayOverride, for the user-in-charge rule) and the right to change a printed
// document (HasRight with 5000075), which is asked only when that rule is reached, after the
// earlier rules passed, and shows its own refusal before the routine returns its message.
// The right to the command's own module code is the caller's last step.
//
// User-interface thread (CurrentChangeContext reads the shared preferences and settings).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/checks/dockinds.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "platform/rtl/datetime.h"

namespace tb {

// The right to change a document after it has been printed (asked while prefer.chgafterprint
// is off).
inline constexpr int32_t kChangePrintedRight = code::PrintedDocumentsChange;

// A document as its list row shows it.
struct TDocFacts {
  TDateTime Date = 0;
  int32_t Owner = 0;          // userrecno
  bool Locked = false;
  bool Cancelled = false;
  bool Printed = false;
  bool InUse = false;         // consignment deliveries with sold or returned items
  std::string TakenOverBy;    // assinvno: the invoice that took a quotation or order over
};

struct TChangeContext {
  TDateTime EntryFrom = 0;    // prefer.entrydate1
  TDateTime EntryTo = 0;      // prefer.entrydate2
  TDateTime FiscalYearStart = 0;
  bool AllowPrevYearUpdates = false;
  bool ChangeAfterPrint = false;  // prefer.chgafterprint
  bool GstLockOn = false;
  TDateTime GstLockDate = 0;
  std::function<bool(int32_t owner)> MayOverride;  // the owner, or the override right
  std::function<bool(int32_t code)> HasRight;      // a module right (may tell the user)
};

// The rules as the company and the logged-in user stand now: the preferences row (the open
// shared query, else the table), the settings slots, CanOverrideOwner and CheckModuleAccess.
TChangeContext CurrentChangeContext();

// Change (and the entry form opened for it).
std::string ChangeRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx);
// Lock and Unlock.
std::string LockRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx);
// Transfer to another batch.
std::string TransferRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx);

// The refusal of a date on or before the GST lock date: "Date must be after the last GST ending
// tax period of dd/mm/yyyy".
std::string GstLockedDateMessage(TDateTime lock);

}  // namespace tb
