// Cost layers against a plain model of each layer method: FIFO as a queue of lots, LIFO as a
// stack, each lot a quantity at a unit cost. Seeded random sequences of receipts, issues (never
// more than is on hand) and returns; after every step the layers holding stock must be the
// model's lots in age order, every result the model's, and the running stock value (receipts at
// their cost, issues and returns at the cost returned, each rounded to 2 decimals) the model's.
// With ten lots alive a receipt merges into the newest at the weighted 2-decimal cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <algorithm>
#include <random>
#include <string>

#include "app/helpers/rounding.h"
#include "app/posting/costlayers.h"

namespace tb {
namespace {

Currency Round2(Extended x) {
  return Currency::FromExtended(RoundAmount(2, false, static_cast<double>(x)));
}
Currency Value(Currency qty, Currency cost) {
  return Round2(qty.ToExtended() * cost.ToExtended());
}

struct TLot {
  Currency Qty;
  Currency Cost;
  bool operator==(const TLot&) const = default;
};

// The method as a textbook would keep it: the lots by age, the oldest at the front.
class TLotModel {
 public:
  explicit TLotModel(bool fifo) : fifo_(fifo) {}

  const std::deque<TLot>& Lots() const { return lots_; }
  Currency OnHand() const {
    Currency q;
    for (const TLot& lot : lots_) q += lot.Qty;
    return q;
  }

  // A new lot; with ten alive the newest absorbs it. The result is the oldest lot's cost.
  Currency Receive(Currency qty, Currency cost) {
    if (lots_.size() == 10) {
      TLot& newest = lots_.back();
      const Currency value = Value(newest.Qty, newest.Cost) + Value(qty, cost);
      newest.Qty += qty;
      newest.Cost = Round2(value.ToExtended() / newest.Qty.ToExtended());
      return newest.Cost;
    }
    const Currency first = lots_.empty() ? cost : lots_.front().Cost;
    lots_.push_back({qty, cost});
    return first;
  }

  // Takes qty (at most what is on hand) from the front (FIFO) or the back (LIFO). A single lot
  // gives its cost; several give their 2-decimal values averaged over the quantity.
  Currency Issue(Currency qty) {
    Currency value;
    Currency remaining = qty;
    for (;;) {
      TLot& lot = fifo_ ? lots_.front() : lots_.back();
      const Currency part = lot.Qty < remaining ? lot.Qty : remaining;
      const bool last = part == remaining;
      Currency cost;
      if (last) {
        cost = value == Currency{} ? lot.Cost
                                   : Round2((value + Value(part, lot.Cost)).ToExtended() /
                                            qty.ToExtended());
      }
      value += Value(part, lot.Cost);
      remaining -= part;
      lot.Qty -= part;
      if (lot.Qty == Currency{}) {
        lastEmptied_ = lot.Cost;
        if (fifo_) {
          lots_.pop_front();
        } else {
          lots_.pop_back();
        }
      }
      if (last) return cost;
    }
  }

  // Back into the newest lot (FIFO) or the oldest (LIFO); with none alive, a lot again at the
  // cost of the lot issued last.
  Currency Return(Currency qty) {
    if (lots_.empty()) {
      lots_.push_back({qty, lastEmptied_});
      return lastEmptied_;
    }
    TLot& lot = fifo_ ? lots_.back() : lots_.front();
    lot.Qty += qty;
    return lot.Cost;
  }

 private:
  bool fifo_;
  std::deque<TLot> lots_;
  Currency lastEmptied_;
};

std::deque<TLot> HoldingLayers(const TCostLayers& item) {
  std::deque<TLot> lots;
  for (int i = 0; i < 10; ++i) {
    if (item.Lot[i] != Currency{}) lots.push_back({item.Lot[i], item.Cost[i]});
  }
  return lots;
}

std::string Describe(const std::deque<TLot>& lots) {
  std::string s;
  for (const TLot& lot : lots) {
    s += " " + std::to_string(lot.Qty.ToDouble()) + "@" + std::to_string(lot.Cost.ToDouble());
  }
  return s;
}

// Quantities in quarters of a unit, 0.25 to max.
Currency Quarters(std::mt19937& rng, int64_t maxQuarters) {
  return Currency::FromRaw((1 + static_cast<int64_t>(rng() % maxQuarters)) * 2500);
}

struct TRunCounts {
  int MaxAlive = 0;
  int Merges = 0;
  int Refills = 0;  // receipts while an older layer stood emptied in front of stock
};

// One seeded sequence; false (with a test failure) at the first step that parts from the model.
bool RunSequence(const std::string& method, uint32_t seed, TRunCounts& counts) {
  std::mt19937 rng(seed);
  TLotModel model(method == "FIFO");
  TCostLayers item{};
  Currency value;       // the replay's running stock value
  Currency modelValue;  // the same from the model's results
  bool received = false;
  const int steps = 40 + static_cast<int>(rng() % 120);
  const uint32_t receiptWeight = 35 + rng() % 30;  // some sequences pile lots up past ten
  for (int step = 0; step < steps; ++step) {
    const std::deque<TLot> before = model.Lots();
    const uint32_t pick = rng() % 100;
    std::string what;
    Currency got, want;
    if (!received || pick < receiptWeight || model.OnHand() == Currency{}) {
      const Currency qty = Quarters(rng, 80);
      const Currency cost = Currency::FromRaw(10000 + static_cast<int64_t>(rng() % 990000));
      if (item.Lot[0] == Currency{} && model.OnHand() != Currency{}) ++counts.Refills;
      if (before.size() == 10) ++counts.Merges;
      got = ReceiveIntoLayers(item, method, qty, cost);
      want = model.Receive(qty, cost);
      value += Value(qty, cost);
      modelValue += Value(qty, cost);
      what = "receive " + std::to_string(qty.ToDouble()) + " @ " + std::to_string(cost.ToDouble());
      received = true;
    } else if (pick < receiptWeight + (100 - receiptWeight) * 3 / 4) {
      const int64_t onHandQuarters = model.OnHand().Value / 2500;
      const Currency qty = Quarters(rng, onHandQuarters);
      got = IssueFromLayers(item, method, qty);
      want = model.Issue(qty);
      value -= Value(qty, got);
      modelValue -= Value(qty, want);
      what = "issue " + std::to_string(qty.ToDouble());
    } else {
      const Currency qty = Quarters(rng, 20);
      got = ReturnIntoLayers(item, method, qty);
      want = model.Return(qty);
      value += Value(qty, got);
      modelValue += Value(qty, want);
      what = "return " + std::to_string(qty.ToDouble());
    }
    const std::deque<TLot> layers = HoldingLayers(item);
    if (got != want || layers != model.Lots() || value != modelValue) {
      ADD_FAILURE() << method << " seed " << seed << " step " << step << ": " << what
                    << "\n  before:" << Describe(before) << "\n  result " << got.ToDouble()
                    << " model " << want.ToDouble() << "\n  layers:" << Describe(layers)
                    << "\n  model: " << Describe(model.Lots()) << "\n  value "
                    << value.ToDouble() << " model " << modelValue.ToDouble();
      return false;
    }
    counts.MaxAlive = std::max(counts.MaxAlive, static_cast<int>(layers.size()));
  }
  return true;
}

TEST(CostLayerModel, FifoAndLifoLayersFollowAQueueAndAStackOverRandomSequences) {
  for (const std::string method : {"FIFO", "LIFO"}) {
    TRunCounts counts;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
      if (!RunSequence(method, seed, counts)) break;
    }
    if (HasFailure()) continue;  // the counts mean nothing after a sequence parted
    // The sequences reached the cases that matter: lots refilled behind emptied ones, ten lots
    // alive, and receipts merging into the newest.
    EXPECT_EQ(counts.MaxAlive, 10) << method;
    EXPECT_GT(counts.Merges, 0) << method;
    if (method == "FIFO") EXPECT_GT(counts.Refills, 0);
  }
}

}  // namespace
}  // namespace tb
