// The status rules of a document, one table per command, in the order the rules are asked.
#include "app/checks/docchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// The override function in TWorld accepts kMe as owner without any override; kOther stands for
// somebody else's document.
constexpr int32_t kMe = 3;
constexpr int32_t kOther = 17;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// A company with entries allowed over 2024 and 2025, the fiscal year from 01/01/2025, the GST
// lock on up to 30/06/2025; the user may not override others and holds no printed-change right.
struct TWorld {
  // Collects the code of each HasRight call, so a test can check that a right was asked, or that
  // it was not.
  std::vector<int32_t> rightsAsked;
  bool printedRight = false;
  bool override = false;
  bool gstLockOn = true;
  // The two functions capture `this`, so the world must outlive the context. They read `override`
  // and `printedRight` when called, but gstLockOn is copied here and must be set before this call.
  // AllowPrevYearUpdates and ChangeAfterPrint keep their default, false.
  TChangeContext Context() {
    TChangeContext ctx;
    ctx.EntryFrom = D(2024, 1, 1);
    ctx.EntryTo = D(2025, 12, 31);
    ctx.FiscalYearStart = D(2025, 1, 1);
    ctx.GstLockOn = gstLockOn;
    ctx.GstLockDate = D(2025, 6, 30);
    ctx.MayOverride = [this](int32_t owner) { return owner == kMe || override; };
    ctx.HasRight = [this](int32_t code) {
      rightsAsked.push_back(code);
      return printedRight;
    };
    return ctx;
  }
};

// Passes every rule in TWorld: 01/08/2025 lies in the entry range, after the fiscal year start and
// after the GST lock date, and the owner is kMe. Each test then breaks only what it is about.
TDocFacts Clean() {
  TDocFacts doc;
  doc.Date = D(2025, 8, 1);
  doc.Owner = kMe;
  return doc;
}

TEST(ChangeRefusal, TheFirstBrokenRuleInCheckingOrderGivesTheMessage) {
  const TDocKindRow& di = DocKind(TDocKindId::DebtorInvoice);
  const TDocKindRow& qt = DocKind(TDocKindId::Quotation);
  const TDocKindRow& dn = DocKind(TDocKindId::Consignment);
  const TDocKindRow& ci = DocKind(TDocKindId::CreditorInvoice);
  struct TCase {
    const char* Name;
    const TDocKindRow& Kind;
    // Receives the world as well as the document, because some cases change the user's rights or
    // the GST lock instead of the facts.
    std::function<void(TDocFacts&, TWorld&)> Make;
    std::string Message;
  };
  // Several cases break two rules to pin their order. The quotation of 01/01/2023 is also outside
  // the entry range, yet the invoice link answers; the printed invoice belongs to kOther, yet
  // printing answers; the delivery of 02/01/2025 is also GST locked, yet the owner rule answers.
  // The exempt quotation of 01/08/2024 needs the GST lock off, or that later rule would refuse it.
  const TCase cases[] = {
      {"clean", di, [](TDocFacts&, TWorld&) {}, ""},
      {"locked and cancelled", di, [](TDocFacts& d, TWorld&) { d.Locked = d.Cancelled = true; },
       "Changes not allowed for LOCKED invoice transactions"},
      {"cancelled", di, [](TDocFacts& d, TWorld&) { d.Cancelled = true; },
       "Changes not allowed for CANCELLED invoice transactions"},
      {"quotation taken over", qt, [](TDocFacts& d, TWorld&) { d.TakenOverBy = "INV0001"; d.Date = D(2023, 1, 1); },
       "Changes are not allowed as this quotation is linked to invoice INV0001"},
      {"invoice with a stray invoice link", di, [](TDocFacts& d, TWorld&) { d.TakenOverBy = "INV0001"; }, ""},
      {"outside the entry range", di, [](TDocFacts& d, TWorld&) { d.Date = D(2023, 12, 31); },
       "Changes not allowed for invoice transactions outside the allowed date range of 01/01/2024 to "
       "31/12/2025"},
      {"before the fiscal year", di, [](TDocFacts& d, TWorld&) { d.Date = D(2024, 12, 31); d.Printed = true; },
       "Changes not allowed for transactions with dates earlier than 01/01/2025"},
      {"quotations are exempt from the fiscal year", qt, [](TDocFacts& d, TWorld& w) { d.Date = D(2024, 8, 1); w.gstLockOn = false; }, ""},
      {"printed without the right", di, [](TDocFacts& d, TWorld&) { d.Printed = true; d.Owner = kOther; },
       "Changes not allowed for invoice transactions after they have been printed"},
      {"printed with the right", di, [](TDocFacts& d, TWorld& w) { d.Printed = true; w.printedRight = true; }, ""},
      {"not the user-in-charge", dn, [](TDocFacts& d, TWorld&) { d.Owner = kOther; d.Date = D(2025, 1, 2); },
       "You are not authorised to change this transaction if you are not the user-in-charge or have override "
       "status"},
      {"creditors' invoices have no user-in-charge", ci, [](TDocFacts& d, TWorld&) { d.Owner = kOther; }, ""},
      {"the override right", di, [](TDocFacts& d, TWorld& w) { d.Owner = kOther; w.override = true; }, ""},
      {"dated on the GST lock date", di, [](TDocFacts& d, TWorld&) { d.Date = D(2025, 6, 30); d.InUse = true; },
       "Changes not allowed for GST locked transactions"},
      {"the day after the GST lock date", di, [](TDocFacts& d, TWorld&) { d.Date = D(2025, 7, 1); }, ""},
      {"a delivery in use", dn, [](TDocFacts& d, TWorld&) { d.InUse = true; },
       "Changes not allowed for consignment deliveries with sold or returned items"},
  };
  for (const TCase& c : cases) {
    // A new world and document for each case keep one case's changes out of the next. Make runs
    // before Context, which copies gstLockOn.
    TWorld world;
    TDocFacts doc = Clean();
    c.Make(doc, world);
    EXPECT_EQ(ChangeRefusal(c.Kind, doc, world.Context()), c.Message) << c.Name;
  }
}

TEST(ChangeRefusal, ThePrintedRightIsAskedOnlyWhenThatRuleIsReached) {
  TWorld world;
  TDocFacts doc = Clean();
  doc.Printed = true;
  doc.Locked = true;
  // The message is ignored here; what counts is the list of rights asked.
  ChangeRefusal(DocKind(TDocKindId::DebtorInvoice), doc, world.Context());
  EXPECT_TRUE(world.rightsAsked.empty()) << "a locked document is refused before any right is asked";
  doc.Locked = false;
  ChangeRefusal(DocKind(TDocKindId::DebtorInvoice), doc, world.Context());
  // Exactly one entry: the locked call added none, and the second call reached the printed rule
  // and asked once.
  EXPECT_EQ(world.rightsAsked, std::vector<int32_t>{kChangePrintedRight});
  TChangeContext afterPrint = world.Context();
  afterPrint.ChangeAfterPrint = true;
  // afterPrint still records into this world, so the code left by the previous call has to go
  // before the list can be expected empty.
  world.rightsAsked.clear();
  EXPECT_EQ(ChangeRefusal(DocKind(TDocKindId::DebtorInvoice), doc, afterPrint), "");
  EXPECT_TRUE(world.rightsAsked.empty()) << "changes after printing are allowed by the preferences";
}

// The table covers the owner and GST rules; the fiscal year needs the lock off and follows below
// it.
TEST(LockRefusal, OwnerThenGstLockThenFiscalYear) {
  const TDocKindRow& di = DocKind(TDocKindId::DebtorInvoice);
  const TDocKindRow& po = DocKind(TDocKindId::PurchaseOrder);
  const TDocKindRow& cc = DocKind(TDocKindId::CreditorCredit);
  const struct {
    const char* Name;
    const TDocKindRow& Kind;
    TDateTime Date;
    int32_t Owner;
    std::string Message;
  } cases[] = {
      {"clean", di, D(2025, 8, 1), kMe, ""},
      {"not the user-in-charge", di, D(2025, 6, 30), kOther,
       "You are not authorised to change the lock status of this transaction if you are not the user-in-charge "
       "or have override status"},
      {"no user-in-charge for creditors' credit notes", cc, D(2025, 8, 1), kOther, ""},
      {"on the GST lock date", di, D(2025, 6, 30), kMe, "Lock status changes not allowed for GST locked transactions"},
      {"purchase orders are GST locked too", po, D(2025, 6, 30), kMe,
       "Lock status changes not allowed for GST locked transactions"},
  };
  for (const auto& c : cases) {
    TWorld world;
    TDocFacts doc = Clean();
    doc.Date = c.Date;
    doc.Owner = c.Owner;
    EXPECT_EQ(LockRefusal(c.Kind, doc, world.Context()), c.Message) << c.Name;
  }
  TWorld world;
  TChangeContext noGst = world.Context();
  // 01/05/2024 lies before both the GST lock date and the fiscal year start. With the lock on, the
  // GST rule would answer first and the fiscal year rule would not be reached.
  noGst.GstLockOn = false;
  TDocFacts old = Clean();
  old.Date = D(2024, 5, 1);
  EXPECT_EQ(LockRefusal(di, old, noGst), "Lock status changes not allowed for transactions with dates earlier than 01/01/2025");
  EXPECT_EQ(LockRefusal(po, old, noGst), "") << "purchase orders are exempt from the fiscal year";
  // Lifts the rule for kinds that are not exempt: the invoice refused just above now passes.
  noGst.AllowPrevYearUpdates = true;
  EXPECT_EQ(LockRefusal(di, old, noGst), "");
}

// One document collects faults step by step. It passes when clean, gets the GST text on the lock
// date, and once locked as well gets the LOCKED text, which shows that Locked is tested first.
TEST(TransferRefusal, LockedThenGstLocked) {
  const TDocKindRow& dc = DocKind(TDocKindId::DebtorCredit);
  TWorld world;
  TDocFacts doc = Clean();
  EXPECT_EQ(TransferRefusal(dc, doc, world.Context()), "");
  doc.Date = D(2025, 6, 30);
  EXPECT_EQ(TransferRefusal(dc, doc, world.Context()), "Transfers not allowed for GST locked transactions");
  doc.Locked = true;
  EXPECT_EQ(TransferRefusal(dc, doc, world.Context()), "Transfers not allowed for LOCKED credit note transactions");
}

}  // namespace
}  // namespace tb
