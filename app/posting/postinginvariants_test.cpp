// Invariants of the posting primitives under random sequences of invoices posted, changed
// (reversed by deletion and posted again), cancelled (zeroed), deleted, and receipts posted and
// reversed, checked against a model after every few steps:
//   - the general ledger sums to zero;
//   - each debtor's ledger sums to what the model says it owes, and its remaining amounts sum
//     to the same (every open group carries its sum on exactly one row);
//   - each item's quantity on hand is its start less the live issues, and its movements' value
//     is the value posted;
// and reversing everything leaves every balance as it started. A failure prints the seed; set
// TB_POSTING_SEED to replay it. The cost-layer rules get their own random walk: the layers hold
// exactly the quantity received less issued plus returned, and their value stays within the
// rounding of the costs the rules returned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>

#include "app/posting/arappost.h"
#include "app/posting/costlayers.h"
#include "app/posting/testing/postdocs.h"
#include "app/posting/testing/postingtest.h"

namespace tb {
namespace {

using testing_posting::AddItem;
using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;
using testing_posting::QtyOnHand;
using testing_posting::TInvoice;

uint32_t SeedFromEnvironment(uint32_t fallback) {
  const char* text = std::getenv("TB_POSTING_SEED");
  return text != nullptr ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

constexpr int kParties = 3;
constexpr int kItems = 3;
constexpr int32_t kSales = 101;
constexpr int32_t kControl = 102;

struct TReceipt {
  int32_t Record;
  int32_t Party;
  std::string Invref;
  Currency Amount;  // negative
};

class PostingInvariantsTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    for (int i = 0; i < kItems; ++i) {
      items_.push_back(AddItem("ITEM" + std::to_string(i), Currency::FromInt(1000)));
    }
  }

  TInvoice RandomInvoice(int32_t record, std::mt19937& rng) {
    TInvoice inv;
    inv.Record = record;
    inv.Number = "INV" + std::to_string(record);
    inv.Party = 1 + static_cast<int32_t>(rng() % kParties);
    inv.Date = 46000 + rng() % 60;
    inv.SalesAccount = kSales;
    inv.ControlAccount = kControl;
    const int lines = 1 + static_cast<int>(rng() % 3);
    for (int l = 0; l < lines; ++l) {
      // Quantities to a quarter unit, amounts to the sen.
      inv.Lines.push_back({items_[rng() % kItems], Currency::FromRaw((1 + rng() % 40) * 2500),
                           Cents(1 + rng() % 99999)});
    }
    return inv;
  }

  static Currency Total(const TInvoice& inv) {
    Currency t;
    for (const auto& l : inv.Lines) t += l.Amount;
    return t;
  }

  void CheckInvariants(const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(MoneyOf("select sum(debit) - sum(credit) from gledger"), Currency{});
    std::map<int32_t, Currency> owed;
    std::map<int32_t, Currency> issued;
    std::map<int32_t, Currency> value;
    for (const auto& [record, inv] : live_) {
      owed[inv.Party] += Total(inv);
      for (const auto& l : inv.Lines) {
        issued[l.Item] += l.Qty;
        value[l.Item] += l.Amount;
      }
    }
    for (const auto& [record, r] : receipts_) owed[r.Party] += r.Amount;
    for (int32_t party = 1; party <= kParties; ++party) {
      const TSqlArgs p = {{"p", Variant(party)}};
      ASSERT_EQ(MoneyOf("select sum(debit) from arledger where arprecno=:p", p), owed[party])
          << "party " << party;
      ASSERT_EQ(MoneyOf("select sum(\"left\") from arledger where arprecno=:p", p), owed[party])
          << "party " << party;
    }
    for (const int32_t item : items_) {
      const TSqlArgs i = {{"i", Variant(item)}};
      ASSERT_EQ(QtyOnHand(item), Currency::FromInt(1000) - issued[item]) << "item " << item;
      ASSERT_EQ(MoneyOf("select sum(netamt) from stokmove where stkrecno=:i", i), value[item])
          << "item " << item;
    }
  }

  std::vector<int32_t> items_;
  std::map<int32_t, TInvoice> live_;       // posted and not cancelled
  std::map<int32_t, TInvoice> cancelled_;  // zeroed rows kept
  std::map<int32_t, TReceipt> receipts_;
};

TEST_F(PostingInvariantsTest, RandomPostChangeAndReverseKeepEveryLedgerBalanced) {
  const uint32_t seed = SeedFromEnvironment(20261214);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TB_POSTING_SEED replays it)");
  std::mt19937 rng(seed);
  int32_t next = 1;
  // Steps go in transactions of kStepsPerTransaction, as a batch of documents would: each step
  // is one whole document change, and the commits (each synced to disk) stay few.
  constexpr int kSteps = 1500;
  constexpr int kStepsPerTransaction = 20;
  constexpr int kStepsPerCheck = 100;
  auto pick = [&](auto& map) {
    auto it = map.begin();
    std::advance(it, rng() % map.size());
    return it;
  };
  auto step = [&] {
    const uint32_t op = rng() % 10;
    if (op < 4 || live_.empty()) {  // a new invoice
      TInvoice inv = RandomInvoice(next++, rng);
      testing_posting::PostInvoiceRows(inv);
      live_[inv.Record] = inv;
    } else if (op < 6) {  // change: reverse by deletion, post the new version
      auto it = pick(live_);
      TInvoice changed = RandomInvoice(it->first, rng);
      testing_posting::UnpostInvoiceRows(it->first, true);
      testing_posting::PostInvoiceRows(changed);
      it->second = changed;
    } else if (op == 6) {  // cancel
      auto it = pick(live_);
      testing_posting::UnpostInvoiceRows(it->first, false);
      cancelled_[it->first] = it->second;
      live_.erase(it);
    } else if (op == 7) {  // delete
      auto it = pick(live_);
      testing_posting::UnpostInvoiceRows(it->first, true);
      live_.erase(it);
    } else if (op == 8) {  // a receipt paying part of an invoice
      auto it = pick(live_);
      const TReceipt r{next++, it->second.Party, it->second.Number,
                       -Cents(1 + rng() % 50000)};
      PostArApLedger({Variant(r.Party), Variant::FromDate(46100), Variant(r.Invref),
                      Variant("OR" + std::to_string(r.Record)), Variant(""), Variant(Currency{}),
                      Variant(r.Amount), Variant(Currency{}), Variant("RT"), Variant(r.Record),
                      Variant(int32_t{0}), Variant(false), Variant(int32_t{0}), Variant("ar")});
      receipts_[r.Record] = r;
    } else if (!receipts_.empty()) {  // reverse a receipt
      auto it = pick(receipts_);
      UnpostArApLedger({Variant("RT"), Variant(it->first), Variant(), Variant(true)});
      receipts_.erase(it);
    }
  };
  for (int done = 0; done < kSteps; done += kStepsPerTransaction) {
    InCompanyTransaction(testing_posting::InvoiceTables(), [&] {
      for (int i = 0; i < kStepsPerTransaction; ++i) step();
    });
    if ((done + kStepsPerTransaction) % kStepsPerCheck == 0) {
      CheckInvariants("step " + std::to_string(done + kStepsPerTransaction));
      if (HasFatalFailure()) return;
    }
  }
  // Reverse everything: every balance is as it started.
  InCompanyTransaction(testing_posting::InvoiceTables(), [&] {
    for (const auto& [record, inv] : live_) testing_posting::UnpostInvoiceRows(record, true);
    for (const auto& [record, inv] : cancelled_) testing_posting::UnpostInvoiceRows(record, true);
    for (const auto& [record, r] : receipts_) {
      UnpostArApLedger({Variant("RT"), Variant(record), Variant(), Variant(true)});
    }
  });
  live_.clear();
  receipts_.clear();
  CheckInvariants("after reversing everything");
  EXPECT_EQ(IntOf("select count(*) from gledger"), 0);
  EXPECT_EQ(IntOf("select count(*) from arledger"), 0);
  EXPECT_EQ(IntOf("select count(*) from stokmove"), 0);
}

// Value of the layers in extended precision (lot and cost have four decimals each).
Extended LayerValue(const TCostLayers& item) {
  Extended v = 0;
  for (int i = 0; i < 10; ++i) v += item.Lot[i].ToExtended() * item.Cost[i].ToExtended();
  return v;
}
Currency LayerQty(const TCostLayers& item) {
  Currency q;
  for (const Currency& lot : item.Lot) q += lot;
  return q;
}

TEST(CostLayerInvariants, LayersHoldTheQuantityAndTheValuePostedWithinRounding) {
  const uint32_t seed = SeedFromEnvironment(7);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (TB_POSTING_SEED replays it)");
  for (const char* method : {"FIFO", "LIFO", "MA"}) {
    SCOPED_TRACE(method);
    std::mt19937 rng(seed);
    TCostLayers item{};
    Currency quantity;  // received - issued + returned
    Extended posted = 0;  // receipts at their cost, issues and returns at the returned cost
    Extended tolerance = 0;
    for (int step = 0; step < 20000; ++step) {
      const uint32_t op = rng() % 3;
      const Currency qty = Currency::FromInt(1 + rng() % 20);
      if (op == 0 || quantity < qty) {
        const Currency cost = Cents(100 + rng() % 900);
        const Currency before9 = item.Lot[9];
        ReceiveIntoLayers(item, method, qty, cost);
        quantity += qty;
        posted += qty.ToExtended() * cost.ToExtended();
        // A merge into layer 10, or a moving average, re-rounds the merged layer's cost.
        if (item.Lot[9] != before9 || std::string(method) == "MA") {
          tolerance += 0.005L * std::abs(static_cast<long double>(LayerQty(item).ToExtended())) +
                       0.01L;
        }
      } else if (op == 1) {
        const Currency cost = IssueFromLayers(item, method, qty);
        quantity -= qty;
        posted -= qty.ToExtended() * cost.ToExtended();
        tolerance += 0.005L * qty.ToExtended() + 0.01L;  // an averaged issue cost
      } else {
        const Currency cost = ReturnIntoLayers(item, method, qty);
        quantity += qty;
        posted += qty.ToExtended() * cost.ToExtended();
      }
      ASSERT_EQ(LayerQty(item), quantity) << "step " << step;
      ASSERT_LE(std::abs(static_cast<long double>(LayerValue(item) - posted)), tolerance + 1e-6L)
          << "step " << step;
      if (std::string(method) != "MA") {
        for (int i = 0; i < 10; ++i) ASSERT_GE(item.Lot[i], Currency{}) << "layer " << i + 1;
      }
    }
  }
}

}  // namespace
}  // namespace tb
