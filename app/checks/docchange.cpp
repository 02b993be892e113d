/*
 * Turns a document's facts and the company's rules into a refusal text, or an empty string when
 * nothing stands in the way. CurrentChangeContext takes a snapshot of preferences and settings;
 * the three refusal routines test the facts against it and return at the first broken rule, so the
 * order of the tests decides which message the user reads. No state is kept between calls.
 */
#include "app/checks/docchange.h"

#include <cstdint>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/entrydate.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

namespace {

// Whole days: list rows hold dates, the settings may hold date-times.
int64_t Day(TDateTime d) { return static_cast<int64_t>(static_cast<double>(d)); }

// Inclusive: with the lock on 30/06/2025 a document of that day is locked and one of 01/07/2025 is
// not.
bool GstLocked(const TDocFacts& doc, const TChangeContext& ctx) {
  return ctx.GstLockOn && Day(doc.Date) <= Day(ctx.GstLockDate);
}

// Strict, unlike the GST rule: a document dated on the fiscal year start itself passes.
bool BeforeFiscalYear(const TDocFacts& doc, const TChangeContext& ctx) {
  return !ctx.AllowPrevYearUpdates && Day(doc.Date) < Day(ctx.FiscalYearStart);
}

// An empty function counts as no override, since calling an empty std::function would throw.
bool MayOverride(const TChangeContext& ctx, int32_t owner) {
  return ctx.MayOverride ? ctx.MayOverride(owner) : false;
}

}  // namespace

std::string GstLockedDateMessage(TDateTime lock) {
  return "Date must be after the last GST ending tax period of " + DmyText(lock);
}

TChangeContext CurrentChangeContext() {
  TChangeContext ctx;
  TTabraQuery* shared = FindSharedQuery("qryPrefer");
  std::unique_ptr<TTabraQuery> own;
  TTabraQuery* prefer = shared;
  // The shared query serves only while it is open on a row; otherwise a private one reads the
  // table. `own` lives at function level because `prefer` points into it until the fields are
  // read.
  if (prefer == nullptr || !prefer->Active() || prefer->IsEmpty()) {
    own = NewQuery();
    SetQuerySql(*own, "select entrydate1, entrydate2, chgafterprint from prefer");
    own->Open();
    prefer = own.get();
  }
  // Without a preferences row both entry dates stay 0, so ChangeRefusal finds a document dated
  // after day 0 outside the range.
  if (!prefer->IsEmpty()) {
    ctx.EntryFrom = prefer->FieldByName("entrydate1")->AsDateTime();
    ctx.EntryTo = prefer->FieldByName("entrydate2")->AsDateTime();
    ctx.ChangeAfterPrint = prefer->FieldByName("chgafterprint")->AsBoolean();
  }
  ctx.FiscalYearStart = SettingsBlock[slot::FiscalYearStart].AsDouble();
  ctx.AllowPrevYearUpdates = SettingsBlock[slot::AllowPrevYearUpdates].AsBoolean();
  ctx.GstLockOn = SettingsBlock[slot::GstLockOn].AsBoolean();
  // The slot starts as a plain number of days; a date read as a number is the same value.
  ctx.GstLockDate = SettingsBlock[slot::GstLockDate].AsDouble();
  // These two are asked when a rule calls them, unlike the values copied above.
  ctx.MayOverride = [](int32_t owner) { return CanOverrideOwner(owner); };
  ctx.HasRight = [](int32_t code) { return CheckModuleAccess(code, false, ""); };
  return ctx;
}

std::string ChangeRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx) {
  const std::string noun(kind.Noun);
  if (doc.Locked) return "Changes not allowed for LOCKED " + noun + " transactions";
  if (doc.Cancelled) return "Changes not allowed for CANCELLED " + noun + " transactions";
  if (kind.TakenOverColumn && !doc.TakenOverBy.empty()) {
    return "Changes are not allowed as this " + noun + " is linked to invoice " + doc.TakenOverBy;
  }
  if (Day(doc.Date) < Day(ctx.EntryFrom) || Day(doc.Date) > Day(ctx.EntryTo)) {
    return "Changes not allowed for " + noun + " transactions outside the allowed date range of " +
           DmyText(ctx.EntryFrom) + " to " + DmyText(ctx.EntryTo);
  }
  if (!kind.FiscalYearExempt && BeforeFiscalYear(doc, ctx)) {
    return "Changes not allowed for transactions with dates earlier than " + DmyText(ctx.FiscalYearStart);
  }
  // The right is looked up last, so the conditions before it spare the call when they settle the
  // matter. An empty HasRight counts as no right.
  if (doc.Printed && !ctx.ChangeAfterPrint && !(ctx.HasRight && ctx.HasRight(kChangePrintedRight))) {
    return "Changes not allowed for " + noun + " transactions after they have been printed";
  }
  if (kind.OwnerChecked && !MayOverride(ctx, doc.Owner)) {
    return "You are not authorised to change this transaction if you are not the user-in-charge or have "
           "override status";
  }
  if (GstLocked(doc, ctx)) return "Changes not allowed for GST locked transactions";
  if (kind.InUseColumn && doc.InUse) {
    return "Changes not allowed for consignment deliveries with sold or returned items";
  }
  return {};
}

// Does not look at Locked, so a locked document can be unlocked. GST comes before the fiscal year
// here, the reverse of ChangeRefusal: a document that breaks both gets the GST text.
std::string LockRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx) {
  if (kind.OwnerChecked && !MayOverride(ctx, doc.Owner)) {
    return "You are not authorised to change the lock status of this transaction if you are not the "
           "user-in-charge or have override status";
  }
  if (GstLocked(doc, ctx)) return "Lock status changes not allowed for GST locked transactions";
  if (!kind.FiscalYearExempt && BeforeFiscalYear(doc, ctx)) {
    return "Lock status changes not allowed for transactions with dates earlier than " +
           DmyText(ctx.FiscalYearStart);
  }
  return {};
}

// Owner, entry range and fiscal year play no part in a transfer.
std::string TransferRefusal(const TDocKindRow& kind, const TDocFacts& doc, const TChangeContext& ctx) {
  if (doc.Locked) return "Transfers not allowed for LOCKED " + std::string(kind.Noun) + " transactions";
  if (GstLocked(doc, ctx)) return "Transfers not allowed for GST locked transactions";
  return {};
}

}  // namespace tb
