#include "engine/storage/base/recbitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

namespace tb {
namespace {

// A plain model of the same set, to hold the bitmap's searches against.
struct Model {
  std::vector<bool> bits;  // index 0 is record 1

  bool FindNext(uint32_t& n, uint32_t count) const {
    uint32_t found = 0;
    for (uint64_t r = uint64_t(n) + 1; r <= bits.size(); ++r)
      if (bits[r - 1] && ++found == count && count != 0) {
        n = uint32_t(r);
        return true;
      }
    return false;
  }
  bool FindPrior(uint32_t& n, uint32_t count) const {
    uint32_t found = 0;
    uint64_t start = n == 0 ? 0 : std::min<uint64_t>(n - 1, bits.size());
    for (uint64_t r = start; r >= 1; --r)
      if (bits[r - 1] && ++found == count && count != 0) {
        n = uint32_t(r);
        return true;
      }
    return false;
  }
};

void ExpectSame(const TRecordsBitmap& bitmap, const Model& model, const char* what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(bitmap.Size(), model.bits.size());
  uint32_t set = 0;
  for (uint32_t r = 1; r <= bitmap.Size(); ++r) {
    ASSERT_EQ(bitmap.GetBit(r), bool(model.bits[r - 1])) << "record " << r;
    set += model.bits[r - 1];
  }
  EXPECT_EQ(bitmap.CountSet(), set);
}

void Fill(TRecordsBitmap& bitmap, Model& model, uint32_t size, std::mt19937& random, int density) {
  bitmap.SetSize(size);
  model.bits.assign(size, false);
  for (uint32_t r = 1; r <= size; ++r)
    if (int(random() % 100) < density) {
      bitmap.SetBit(r);
      model.bits[r - 1] = true;
    }
}

// Sizes around word boundaries: empty, partial first word, exactly full words, one record into a
// new word, and a last partial word after several full ones.
const uint32_t BoundarySizes[] = {1, 31, 32, 33, 63, 64, 65, 96, 97, 200};

TEST(RecordsBitmap, SearchesMatchAModelAcrossWordBoundariesAndTheLastPartialWord) {
  std::mt19937 random(1234);
  for (uint32_t size : BoundarySizes)
    for (int density : {0, 3, 50, 97, 100}) {
      TRecordsBitmap bitmap;
      Model model;
      Fill(bitmap, model, size, random, density);
      ExpectSame(bitmap, model, "fill");
      for (uint32_t start = 0; start <= size + 2; ++start)
        for (uint32_t count : {0u, 1u, 2u, 5u, 33u}) {
          uint32_t a = start, b = start;
          ASSERT_EQ(bitmap.FindNext(a, count), model.FindNext(b, count))
              << "size " << size << " density " << density << " from " << start << " #" << count;
          ASSERT_EQ(a, b);
          a = b = start;
          ASSERT_EQ(bitmap.FindPrior(a, count), model.FindPrior(b, count))
              << "size " << size << " density " << density << " from " << start << " #" << count;
          ASSERT_EQ(a, b);
        }
    }
}

TEST(RecordsBitmap, FindNextCountsOnlyTheRecordItIsAskedFor) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(100);
  bitmap.SetBit(64);
  uint32_t n = 0;
  EXPECT_TRUE(bitmap.FindNext(n, 1));
  EXPECT_EQ(n, 64u);
  n = 0;
  EXPECT_FALSE(bitmap.FindNext(n, 2));
  EXPECT_EQ(n, 0u);  // unchanged on failure
  n = 64;
  EXPECT_FALSE(bitmap.FindNext(n, 1));
  EXPECT_EQ(n, 64u);
  n = 1;
  EXPECT_FALSE(bitmap.FindPrior(n, 1));  // nothing before record 1
  n = 101;  // one past the end, as walking back from the last record does
  EXPECT_TRUE(bitmap.FindPrior(n, 1));
  EXPECT_EQ(n, 64u);
}

TEST(RecordsBitmap, AllOnesWordsAnswerTheCountInsideTheWord) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(128);
  bitmap.SetAll();
  uint32_t n = 0;
  EXPECT_TRUE(bitmap.FindNext(n, 40));
  EXPECT_EQ(n, 40u);
  n = 10;
  EXPECT_TRUE(bitmap.FindNext(n, 100));
  EXPECT_EQ(n, 110u);
  n = 129;
  EXPECT_TRUE(bitmap.FindPrior(n, 128));
  EXPECT_EQ(n, 1u);
  n = 129;
  EXPECT_FALSE(bitmap.FindPrior(n, 129));
}

TEST(RecordsBitmap, SetAllInvertAndCountKeepRecordsAboveSizeClear) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(33);
  bitmap.SetAll();
  EXPECT_EQ(bitmap.CountSet(), 33u);
  bitmap.Invert();
  EXPECT_EQ(bitmap.CountSet(), 0u);
  bitmap.SetBit(33);
  bitmap.Invert();
  EXPECT_EQ(bitmap.CountSet(), 32u);
  EXPECT_FALSE(bitmap.GetBit(33));
  bitmap.SetSize(64);  // the bits that SetAll and Invert left above 33 must not show up
  EXPECT_EQ(bitmap.CountSet(), 32u);
  for (uint32_t r = 33; r <= 64; ++r) EXPECT_FALSE(bitmap.GetBit(r)) << r;
  bitmap.ClearAll();
  EXPECT_EQ(bitmap.CountSet(), 0u);
}

TEST(RecordsBitmap, ShrinkingForgetsRecordsSoGrowingAgainShowsThemClear) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(100);
  bitmap.SetAll();
  bitmap.SetSize(40);
  EXPECT_EQ(bitmap.CountSet(), 40u);
  bitmap.SetSize(100);
  EXPECT_EQ(bitmap.CountSet(), 40u);
  for (uint32_t r = 41; r <= 100; ++r) EXPECT_FALSE(bitmap.GetBit(r)) << r;
  bitmap.SetSize(0);
  EXPECT_EQ(bitmap.StorageSize(), 0u);
  EXPECT_EQ(bitmap.CountSet(), 0u);
  bitmap.SetSize(70);
  EXPECT_EQ(bitmap.CountSet(), 0u);
  uint32_t n = 0;
  EXPECT_FALSE(bitmap.FindNext(n, 1));
}

TEST(RecordsBitmap, AndOrAndAssignMatchTheModel) {
  std::mt19937 random(99);
  for (uint32_t size : BoundarySizes) {
    TRecordsBitmap a, b;
    Model ma, mb;
    Fill(a, ma, size, random, 50);
    Fill(b, mb, size, random, 50);

    TRecordsBitmap both;
    both.Assign(a);
    ExpectSame(both, ma, "assign");
    both.AndWith(b);
    TRecordsBitmap either;
    either.SetSize(size + 64);  // Assign must take the other's size, shrinking first
    either.SetAll();
    either.Assign(a);
    ExpectSame(either, ma, "assign over a larger bitmap");
    either.OrWith(b);

    Model mand = ma, mor = ma;
    for (uint32_t i = 0; i < size; ++i) {
      mand.bits[i] = ma.bits[i] && mb.bits[i];
      mor.bits[i] = ma.bits[i] || mb.bits[i];
    }
    ExpectSame(both, mand, "and");
    ExpectSame(either, mor, "or");
    either.Invert();
    for (uint32_t i = 0; i < size; ++i) mor.bits[i] = !mor.bits[i];
    ExpectSame(either, mor, "invert");
  }
}

TEST(RecordsBitmap, RecordsOutsideTheSizeAreRefusedNotWrittenPastTheStorage) {
  TRecordsBitmap bitmap;
  EXPECT_THROW(bitmap.SetBit(1), std::out_of_range);
  bitmap.SetSize(32);
  EXPECT_THROW(bitmap.SetBit(0), std::out_of_range);
  EXPECT_THROW(bitmap.SetBit(33), std::out_of_range);
  EXPECT_THROW(bitmap.ClearBit(33), std::out_of_range);
  EXPECT_THROW((void)bitmap.GetBit(33), std::out_of_range);
  TRecordsBitmap other;
  other.SetSize(64);
  EXPECT_THROW(bitmap.AndWith(other), std::invalid_argument);
  EXPECT_THROW(bitmap.OrWith(other), std::invalid_argument);
}

TEST(RecordsBitmap, LargeSparseAndDenseBitmapsCountAndSearch) {
  TRecordsBitmap bitmap;
  bitmap.SetSize(3'000'001);
  bitmap.SetBit(3'000'001);
  bitmap.SetBit(1);
  uint32_t n = 1;
  EXPECT_TRUE(bitmap.FindNext(n, 1));
  EXPECT_EQ(n, 3'000'001u);
  bitmap.SetAll();
  EXPECT_EQ(bitmap.CountSet(), 3'000'001u);
  n = 0;
  EXPECT_TRUE(bitmap.FindNext(n, 2'999'999));
  EXPECT_EQ(n, 2'999'999u);
}

// A large set changes form with what it holds (a list while few records are set, bits when
// many, nothing stored when all are): every operation, in any order and from any form, must
// answer as the plain model does.
TEST(RecordsBitmap, EveryFormAnswersAsTheModelThroughRandomOperations) {
  std::mt19937 random(2026);
  for (uint32_t size : {1u, 33u, 2'000u, 9'000u, 20'001u, 200'000u}) {
    SCOPED_TRACE(size);
    TRecordsBitmap a, b;
    Model ma, mb;
    a.SetSize(size);
    b.SetSize(size);
    ma.bits.assign(size, false);
    mb.bits.assign(size, false);
    auto pick = [&] { return uint32_t(random() % size) + 1; };
    for (int step = 0; step < 200; ++step) {
      const int op = int(random() % 18);
      if (op <= 4) {  // a burst of single sets, in random order (index walks set out of order)
        const uint32_t burst = random() % 2 == 0 ? 3 : size / 50 + 1;
        if (random() % 4 == 0) {  // sets between searches, as record locks are taken and tested
          const uint32_t r = pick();
          ASSERT_EQ(a.GetBit(r), bool(ma.bits[r - 1]));
        }
        for (uint32_t i = 0; i < burst; ++i) {
          const uint32_t r = pick();
          a.SetBit(r);
          ma.bits[r - 1] = true;
        }
      } else if (op <= 7) {  // clears record by record, ascending (a scan that refuses records)
        uint32_t n = 0;
        while (a.FindNext(n, 1))
          if (random() % 3 != 0) {
            a.ClearBit(n);
            ma.bits[n - 1] = false;
          }
      } else if (op == 8) {
        a.SetAll();
        ma.bits.assign(size, true);
      } else if (op == 9) {
        a.ClearAll();
        ma.bits.assign(size, false);
      } else if (op == 10) {
        a.Invert();
        ma.bits.flip();
      } else if (op == 11) {
        b.AndWith(a);
        for (uint32_t i = 0; i < size; ++i) mb.bits[i] = mb.bits[i] && ma.bits[i];
      } else if (op == 12) {
        a.AndWith(b);
        for (uint32_t i = 0; i < size; ++i) ma.bits[i] = ma.bits[i] && mb.bits[i];
      } else if (op == 13) {
        b.OrWith(a);
        for (uint32_t i = 0; i < size; ++i) mb.bits[i] = mb.bits[i] || ma.bits[i];
      } else if (op == 14) {
        std::swap(a, b);
        std::swap(ma, mb);
      } else if (op == 15) {
        b.Assign(a);
        mb = ma;
      } else if (op == 16) {
        // A record set and cleared again at once, as a lock taken and released: the last record
        // listed, or, after sets out of order, one listed more than once.
        const uint32_t r = pick();
        a.SetBit(r);
        if (random() % 2 == 0) a.SetBit(r);
        ASSERT_TRUE(a.GetBit(r));
        a.ClearBit(r);
        ma.bits[r - 1] = false;
        ASSERT_FALSE(a.GetBit(r));
      } else {  // records appended, each set, then cleared when it fails, as a view retests them
        for (uint32_t added = 1 + random() % 3; added > 0; --added) {
          ++size;
          for (TRecordsBitmap* bitmap : {&a, &b}) bitmap->SetSize(size);
          ma.bits.push_back(true);
          mb.bits.push_back(false);
          a.SetBit(size);
          if (random() % 4 == 0) {
            a.ClearBit(size);
            ma.bits.back() = false;
          }
        }
      }
      uint32_t n = random() % (size + 2), m = n;
      const uint32_t count = uint32_t(random() % 5);
      ASSERT_EQ(a.FindNext(n, count), ma.FindNext(m, count)) << size << " step " << step;
      ASSERT_EQ(n, m);
      n = m = random() % (size + 3);
      ASSERT_EQ(a.FindPrior(n, count), ma.FindPrior(m, count)) << size << " step " << step;
      ASSERT_EQ(n, m);
      if (step % 40 == 0) {
        ExpectSame(a, ma, "a");
        ExpectSame(b, mb, "b");
      }
    }
    // Shrinking and growing again from whatever form the set ended in.
    a.SetSize(size / 2 + 1);
    ma.bits.resize(size / 2 + 1);
    ExpectSame(a, ma, "shrunk");
    a.SetSize(size + 40);
    ma.bits.resize(size + 40, false);
    ExpectSame(a, ma, "grown");
  }
}

// A record cleared right after it was set (a record lock taken and released) is gone, whether
// it is the last one of a sorted list or listed twice among records set out of order.
TEST(RecordsBitmap, ARecordClearedRightAfterItWasSetIsGone) {
  TRecordsBitmap a;
  a.SetSize(200'000);
  // Set in descending order: past the first few hundred the list takes them unsorted.
  for (uint32_t r = 150'000; r > 150'000 - 2 * 600; r -= 2) a.SetBit(r);
  a.SetBit(190'001);
  a.SetBit(190'001);
  a.ClearBit(190'001);
  ASSERT_FALSE(a.IsDense());
  EXPECT_FALSE(a.GetBit(190'001));
  EXPECT_EQ(a.CountSet(), 600u);
  // Sorted again by the searches above: the last record listed.
  a.SetBit(195'001);
  EXPECT_TRUE(a.GetBit(195'001));
  a.ClearBit(195'001);
  EXPECT_FALSE(a.GetBit(195'001));
  EXPECT_EQ(a.CountSet(), 600u);
  uint32_t n = 148'999;
  EXPECT_TRUE(a.FindNext(n, 1));
  EXPECT_EQ(n, 149'000u);
  EXPECT_FALSE(a.FindNext(n, 501));
}

// A few records of a large table must not cost a bit per record: an index walk that finds ten
// records keeps ten entries, and intersecting them with a full or dense set stays that small.
TEST(RecordsBitmap, FewRecordsOfALargeTableStayAListThroughCombination) {
  TRecordsBitmap found, all, dense;
  for (TRecordsBitmap* b : {&found, &all, &dense}) b->SetSize(1'000'000);
  for (uint32_t r : {900'000u, 5u, 77'777u, 5u}) found.SetBit(r);
  all.SetAll();
  EXPECT_FALSE(found.IsDense());
  EXPECT_EQ(all.StorageSize(), 0u);
  all.AndWith(found);
  EXPECT_FALSE(all.IsDense());
  EXPECT_EQ(all.CountSet(), 3u);
  for (uint32_t r = 1; r <= 1'000'000; r += 2) dense.SetBit(r);
  EXPECT_TRUE(dense.IsDense());
  dense.AndWith(found);
  EXPECT_FALSE(dense.IsDense());
  uint32_t n = 0;
  ASSERT_TRUE(dense.FindNext(n, 1));
  EXPECT_EQ(n, 5u);
  ASSERT_TRUE(dense.FindNext(n, 1));
  EXPECT_EQ(n, 77'777u);
  EXPECT_FALSE(dense.FindNext(n, 1));
  EXPECT_LT(found.StorageSize(), 1'000u);
}

// A view of every record of a table follows the records appended to it: each is set as the
// view retests it, and one that fails is cleared again. Neither may cost a bit per record of the
// table, and the set must hold exactly the records set, whether the failing ones come last or
// between the passing ones, and through a combination with a list or with bits.
TEST(RecordsBitmap, AViewOfEveryRecordFollowsAppendedRecordsWithoutBits) {
  constexpr uint32_t kTable = 100'000;
  for (const uint32_t failEvery : {0u, 1u, 3u, 1'000u}) {
    SCOPED_TRACE(failEvery);
    TRecordsBitmap view;
    Model model;
    view.SetSize(kTable);
    view.SetAll();
    model.bits.assign(kTable, true);
    for (uint32_t r = kTable + 1; r <= kTable + 1'000; ++r) {
      view.SetSize(r);
      view.SetBit(r);
      model.bits.push_back(true);
      if (failEvery != 0 && r % failEvery == 0) {
        view.ClearBit(r);
        model.bits.back() = false;
      }
    }
    EXPECT_FALSE(view.IsDense());
    EXPECT_LT(view.StorageSize(), view.Size() / 8 / 2);  // half of what bits would take
    ExpectSame(view, model, "appended");
    for (uint32_t start : {0u, kTable - 1, kTable, kTable + 1, kTable + 999, kTable + 1'001})
      for (uint32_t count : {1u, 2u, 7u, 999u}) {
        uint32_t a = start, b = start;
        ASSERT_EQ(view.FindNext(a, count), model.FindNext(b, count)) << start << " #" << count;
        ASSERT_EQ(a, b);
        a = b = start;
        ASSERT_EQ(view.FindPrior(a, count), model.FindPrior(b, count)) << start << " #" << count;
        ASSERT_EQ(a, b);
      }
    // A combined view: every record (nothing stored) with the filter's set.
    TRecordsBitmap combined;
    combined.SetSize(view.Size());
    combined.SetAll();
    combined.AndWith(view);
    EXPECT_FALSE(combined.IsDense());
    ExpectSame(combined, model, "combined");
    // With a list of a few records and with bits of every other record.
    TRecordsBitmap few, half;
    few.SetSize(view.Size());
    half.SetSize(view.Size());
    for (uint32_t r : {7u, kTable, kTable + 3u, kTable + 600u}) few.SetBit(r);
    for (uint32_t r = 2; r <= view.Size(); r += 2) half.SetBit(r);
    for (const TRecordsBitmap* other : {&few, &half}) {
      Model both = model, either = model;
      for (uint32_t r = 1; r <= view.Size(); ++r) {
        both.bits[r - 1] = model.bits[r - 1] && other->GetBit(r);
        either.bits[r - 1] = model.bits[r - 1] || other->GetBit(r);
      }
      for (const bool viewFirst : {true, false}) {
        SCOPED_TRACE(viewFirst ? "view first" : "other first");
        const TRecordsBitmap& first = viewFirst ? view : *other;
        const TRecordsBitmap& second = viewFirst ? *other : view;
        TRecordsBitmap x;
        x.Assign(first);
        x.AndWith(second);
        ExpectSame(x, both, "and");
        x.Assign(first);
        x.OrWith(second);
        ExpectSame(x, either, "or");
      }
    }
  }
}

// The records a large transaction locked are released one by one at its end: what is left must
// not stay a set of bits over the whole table, walked word by word by every later commit.
TEST(RecordsBitmap, ABitmapClearedDownToAFewRecordsBecomesAListAgain) {
  constexpr uint32_t kTable = 300'000;
  TRecordsBitmap locks;
  Model model;
  locks.SetSize(kTable);
  model.bits.assign(kTable, false);
  for (uint32_t r = 1; r <= kTable; r += 2) {
    locks.SetBit(r);
    model.bits[r - 1] = true;
  }
  ASSERT_TRUE(locks.IsDense());
  uint32_t n = 0;
  while (locks.FindNext(n, 1))
    if (n % 1'000 != 1) {
      locks.ClearBit(n);
      model.bits[n - 1] = false;
    }
  EXPECT_FALSE(locks.IsDense());
  ExpectSame(locks, model, "cleared");
  // And bits again once many are set.
  for (uint32_t r = 2; r <= kTable; r += 2) {
    locks.SetBit(r);
    model.bits[r - 1] = true;
  }
  EXPECT_TRUE(locks.IsDense());
  ExpectSame(locks, model, "set again");
}

}  // namespace
}  // namespace tb
