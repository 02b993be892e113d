// Filters of a cursor: expression and callback filters, their record sets and how they combine
// with each other and with a range, the errors of adding and handling filters, the sorted key
// list, and navigation through a filtered view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/exptoken.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

using cursortest::FIELD_GRP;
using cursortest::FIELD_ID;
using cursortest::INDEX_BY_GRP;
using cursortest::ItemId;

// A Code of 0 with empty Text stands for no error, so a test can assert success by comparing Code
// with 0.
struct TEngineError {
  int32_t Code = 0;
  std::string Text;  // the message without the engine prefix
};

// Runs f and turns an engine exception into a value the test can compare. If f returns normally
// the result is the default TEngineError. Exceptions of other types are not caught and go on to
// the test framework.
template <class F>
TEngineError ErrorOf(F&& f) {
  try {
    f();
  } catch (const ETabraEngineError& e) {
    return {e.ErrorCode(), e.ErrorText()};
  }
  return {};
}

// Restores an engine setting the test changes.
class TThresholdSetting {
public:
  // The old value is saved in the initializer list, before the body overwrites it. The setting
  // belongs to the engine, which the tests share, so the destructor must put it back even when an
  // ASSERT leaves the test early.
  explicit TThresholdSetting(uint8_t percent)
      : saved_(GetDataEngine().TableFilterIndexThreshhold) {
    GetDataEngine().TableFilterIndexThreshhold = percent;
  }
  ~TThresholdSetting() { GetDataEngine().TableFilterIndexThreshhold = saved_; }

private:
  uint8_t saved_;
};

class FilterTest : public cursortest::TCursorTest {
protected:
  // The cursors were opened on Db(), so they are destroyed before the base fixture takes its own
  // state down.
  void TearDown() override {
    plain_.clear();
    cursortest::TCursorTest::TearDown();
  }

  // An open cursor with that index selected and nothing else done (no navigation).
  TDataCursor& Plain(int32_t index = 0) {
    // Held through unique_ptr so that the returned reference stays valid when the vector grows.
    // Tests keep two or more of these cursors in use at once.
    plain_.push_back(std::make_unique<TDataCursor>(Db()));
    TDataCursor& cursor = *plain_.back();
    cursor.SetTableName("items");
    cursor.Open();
    cursor.SelectIndex(index);
    // Filtered depends on the selected index as well as on the filters: physical order counts as
    // filtered with no active filter, index order does not. It is therefore worked out after
    // SelectIndex.
    cursor.UpdateFiltered();
    return cursor;
  }

  // The filter comes back inactive and stays owned by the cursor's Filters list. Calling Activate
  // on it only marks it, so a Rebuild must follow before the view shows its effect.
  static TFilter* AddText(TDataCursor& cursor, const std::string& text,
                          bool evaluateLast = false) {
    return cursor.AddFilter(text, {.EstimateCosts = true, .EvaluateLast = evaluateLast}, {}, nullptr);
  }
  // Unlike AddText this defaults to evaluateLast, which places the callback behind the ordinary
  // filters, so it is asked only about records they let through.
  static TFilter* AddCallback(TDataCursor& cursor,
                              std::function<TDataCursor::TFilterCallbackProc> callback,
                              bool evaluateLast = true) {
    return cursor.AddFilter({}, {.EstimateCosts = true, .EvaluateLast = evaluateLast},
                            std::move(callback), nullptr);
  }

  // The view brought up to date the way a refresh does it, without navigation.
  static void Rebuild(TDataCursor& cursor) {
    // The order matters. Each active filter's own set is built first, the sets are then
    // intersected into FilterBitmap and FilteredCount, and the sorted keys come last because they
    // list only records that are visible in the combined result.
    cursor.UpdateFiltered();
    cursor.BuildAllFilterSets();
    cursor.CombineFilterSets();
    cursor.BuildSortedKeys();
  }

  // Ids of the records a bitmap holds, ascending.
  static std::vector<int32_t> IdsOf(TDataCursor& cursor, const TRecordsBitmap& bitmap) {
    std::vector<int32_t> ids;
    uint32_t n = 0;
    // FindNext moves n on to the next set bit. Record slots count from 1, so starting at 0 skips
    // nothing.
    while (bitmap.FindNext(n, 1)) {
      TRecord* record = nullptr;
      // A fetch that returns false is tried once more. A second false throws a standard exception,
      // which ErrorOf does not catch, so it cannot be mistaken for an expected engine error.
      if (!cursor.FetchRecordBuffer(int32_t(n), 0, true, record) &&
          !cursor.FetchRecordBuffer(int32_t(n), 0, true, record))
        throw std::runtime_error("record unreadable");
      // Records with a nonzero status are deleted and left out here. A bit set for a deleted slot
      // would therefore not show in this list, only in the bitmap's own count.
      if (record->GetStatus() == 0) ids.push_back(ItemId(cursor, record->Data()));
      cursor.ReleaseRecordBuffer(record);
    }
    cursor.ReadUnlock();
    // The bitmap runs in slot order, which need not be Id order, so the ids are sorted to compare
    // with the ascending lists of the tests.
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static std::vector<int32_t> VisibleIds(TDataCursor& cursor) {
    return IdsOf(cursor, cursor.FilterBitmap);
  }

  // Items 1..n with Grp = Id mod 4 and Name "n<Id>".
  void AddItems(int32_t n) {
    // On a fresh table the record with Id n lands in slot n, which several tests rely on when they
    // pass an Id as a slot. With n = 12, Grp 2 holds 2, 6 and 10, and Grp 0 holds 4, 8 and 12.
    for (int32_t id = 1; id <= n; ++id) Add(id, id % 4, "n" + std::to_string(id));
  }

  // Both ends are included: Range(1, 17, 4) gives 1, 5, 9, 13, 17. A from above to gives an empty
  // list.
  static std::vector<int32_t> Range(int32_t from, int32_t to, int32_t step = 1) {
    std::vector<int32_t> ids;
    for (int32_t id = from; id <= to; id += step) ids.push_back(id);
    return ids;
  }

private:
  std::vector<std::unique_ptr<TDataCursor>> plain_;
};

// --- Record sets -----------------------------------------------------------------------------------

struct TTextCase {
  const char* Text;
  std::vector<int32_t> Ids;  // of items 1..12
};

TEST_F(FilterTest, ExpressionFilterSetHoldsExactlyTheRecordsThatPass) {
  AddItems(12);
  const TTextCase cases[] = {
      {"Grp = 2", {2, 6, 10}},
      {"Id > 9", {10, 11, 12}},
      {"9 < Id", {10, 11, 12}},  // constant first: the operands are exchanged
      {"Grp = 1 OR Id = 12", {1, 5, 9, 12}},
      {"NOT (Grp <> 3)", {3, 7, 11}},
      {"Name = 'n1*'", {1, 10, 11, 12}},  // a trailing "*" compares the prefix
      {"Id BETWEEN 4 AND 6", {4, 5, 6}},
      {"Name LIKE '%2'", {2, 12}},
      {"1 = 1", Range(1, 12)},
      {"1 = 0", {}},
  };
  for (const TTextCase& c : cases) {
    // A new cursor for each case, because a filter left active from the case before would be
    // intersected with this one.
    TDataCursor& cursor = Plain(0);
    TFilter* filter = AddText(cursor, c.Text);
    filter->Activate();
    Rebuild(cursor);
    EXPECT_EQ(VisibleIds(cursor), c.Ids) << c.Text;
    // The count is kept apart from the bitmap, so it is compared on its own, and then again as the
    // record count a caller of the cursor gets.
    EXPECT_EQ(cursor.FilteredCount, int32_t(c.Ids.size())) << c.Text;
    EXPECT_EQ(cursor.GetRecordCount(), int32_t(c.Ids.size())) << c.Text;
  }
}

TEST_F(FilterTest, NoPartialCompareKeepsTheAsteriskAsText) {
  AddItems(12);
  // This is the one record whose name really ends in an asterisk. With the prefix comparison in
  // force, items 1, 10, 11 and 12 would match as well.
  Add(13, 0, "n1*");
  TDataCursor& cursor = Plain(0);
  TFilter* filter =
      cursor.AddFilter("Name = 'n1*'", {.NoPartialCompare = true, .EstimateCosts = true}, {},
                       nullptr);
  filter->Activate();
  Rebuild(cursor);
  EXPECT_EQ(VisibleIds(cursor), std::vector<int32_t>{13});
}

TEST_F(FilterTest, CaseInsensitiveFilterMatchesAnyCase) {
  Add(1, 0, "Apple");
  Add(2, 0, "apple");
  Add(3, 0, "Pear");
  TDataCursor& cursor = Plain(0);
  // The literal is in capitals and neither stored name is, so both matches depend on the option.
  // "Pear" shows that the comparison still refuses other text.
  TFilter* filter =
      cursor.AddFilter("Name = 'APPLE'", {.CaseInsensitive = true, .EstimateCosts = true}, {},
                       nullptr);
  filter->Activate();
  Rebuild(cursor);
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{1, 2}));
}

TEST_F(FilterTest, ActiveFiltersCombineAsAnIntersection) {
  AddItems(20);
  TDataCursor& cursor = Plain(0);
  TFilter* even = AddText(cursor, "Grp = 0 OR Grp = 2");
  TFilter* high = AddText(cursor, "Id > 10");
  even->Activate();
  high->Activate();
  Rebuild(cursor);
  // The even filter passes 2, 4 up to 20 and the other 11 to 20, which leaves 12, 14, 16, 18 and
  // 20.
  EXPECT_EQ(VisibleIds(cursor), Range(12, 20, 2));
  // Combining writes to the cursor's FilterBitmap and leaves each filter's own RecordBitmap as it
  // was, which is what allows one filter to be taken out again later.
  EXPECT_EQ(IdsOf(cursor, even->RecordBitmap), Range(2, 20, 2));
  EXPECT_EQ(IdsOf(cursor, high->RecordBitmap), Range(11, 20));

  high->Deactivate();
  Rebuild(cursor);
  EXPECT_EQ(VisibleIds(cursor), Range(2, 20, 2));
}

TEST_F(FilterTest, InactiveFiltersLeaveAPhysicalOrderViewWithEveryRecord) {
  AddItems(10);
  ASSERT_TRUE(Remove(4));
  TDataCursor& cursor = Plain(PHYSICAL_ORDER_SLOT);
  AddText(cursor, "Grp = 2");
  // The filter on Grp 2 was added but never activated, so it must not narrow the view. Ten items
  // less the removed one leave 9.
  Rebuild(cursor);
  EXPECT_TRUE(cursor.Filtered);
  EXPECT_EQ(cursor.FilteredCount, 9);
  EXPECT_EQ(cursor.GetRecordCount(), 9);
}

TEST_F(FilterTest, IndexOrderWithoutActiveFiltersIsNotFiltered) {
  AddItems(3);
  TDataCursor& cursor = Plain(0);
  TFilter* filter = AddText(cursor, "Grp = 2");
  // An added filter changes nothing until it is active. Filtered is recomputed by UpdateFiltered,
  // so it has to be called again after Activate.
  cursor.UpdateFiltered();
  EXPECT_FALSE(cursor.Filtered);
  filter->Activate();
  cursor.UpdateFiltered();
  EXPECT_TRUE(cursor.Filtered);
}

TEST_F(FilterTest, DeletedSlotsNeverPassEvenATrueFilter) {
  AddItems(10);
  ASSERT_TRUE(Remove(3));
  ASSERT_TRUE(Remove(7));
  TDataCursor& cursor = Plain(0);
  AddText(cursor, "1 = 1")->Activate();
  Rebuild(cursor);
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{1, 2, 4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(cursor.FilteredCount, 8);
  // The bits are counted directly because VisibleIds skips deleted records and would hide a bit
  // left set for slot 3 or 7.
  EXPECT_EQ(cursor.FilterBitmap.CountSet(), 8u);
}

TEST_F(FilterTest, TableWithoutRecordsHasAnEmptyView) {
  TDataCursor& cursor = Plain(0);
  AddText(cursor, "1 = 1")->Activate();
  Rebuild(cursor);
  EXPECT_EQ(cursor.FilteredCount, 0);
  EXPECT_EQ(cursor.FilterBitmap.Size(), 0u);
  // With a bitmap of size 0 even slot 1 lies outside it. The test of a single record must answer
  // false there.
  EXPECT_FALSE(cursor.IsRecordVisible(1, cursor.GetRecordBuffer()));
}

// --- Callback filters ----------------------------------------------------------------------------

TEST_F(FilterTest, CallbackFilterIsAskedWithRecordSizeImageAndSlot) {
  AddItems(6);
  TDataCursor& cursor = Plain(0);
  std::vector<int32_t> slots;
  bool imagesMatch = true;
  TFilter* filter = AddCallback(cursor, [&](int32_t size, const uint8_t* record, int32_t n) {
    EXPECT_EQ(size, cursor.GetRecordSize());
    // Slots are noted in the order of the calls, so comparing with 1 to 6 shows that each record
    // is put to the callback once and in ascending slot order.
    slots.push_back(n);
    // The slot number is also stored inside the record image, and it must agree with the one
    // passed as an argument.
    imagesMatch = imagesMatch && TDataCursor::GetBufferRecordNumber(record) == n;
    return ItemId(cursor, record) % 2 == 0;
  });
  EXPECT_TRUE(filter->IsCallback);
  EXPECT_EQ(filter->OptimizationLevel, FILTER_NOT_OPTIMIZED);
  filter->Activate();
  Rebuild(cursor);
  EXPECT_EQ(slots, Range(1, 6));
  EXPECT_TRUE(imagesMatch);
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{2, 4, 6}));
  EXPECT_TRUE(cursor.HasActiveCallbackFilter());
  EXPECT_TRUE(cursor.CallbackFilterActive);
  filter->Deactivate();
  cursor.UpdateFiltered();
  EXPECT_FALSE(cursor.HasActiveCallbackFilter());
  EXPECT_FALSE(cursor.CallbackFilterActive);
}

// A server thread that takes the cursor over is the one its callback filters, added before
// the handover, see when they are asked.
TEST_F(FilterTest, CallbackFiltersSeeTheThreadThatTookTheCursorOver) {
  AddItems(4);
  TDataCursor& cursor = Plain(0);
  int threadObject = 0;
  // Only the identity matters; the server's thread type is never looked into here.
  auto* thread = reinterpret_cast<TCallbackThread*>(&threadObject);
  std::vector<TCallbackThread*> askedFor;
  TFilter* filter = AddCallback(cursor, [&](int32_t, const uint8_t*, int32_t) {
    askedFor.push_back(cursor.CallbackThread());
    return true;
  });
  EXPECT_EQ(cursor.CallbackThread(), nullptr);
  cursor.SetCallbackThread(thread);
  filter->Activate();
  Rebuild(cursor);
  // Without this check the loop below would pass when the callback was never asked at all.
  ASSERT_FALSE(askedFor.empty());
  for (TCallbackThread* t : askedFor) EXPECT_EQ(t, thread);
}

TEST_F(FilterTest, EvaluateLastCallbackIsAskedOnlyForRecordsEarlierFiltersPass) {
  AddItems(20);
  TDataCursor& cursor = Plain(0);
  std::vector<int32_t> asked;
  TFilter* callback = AddCallback(cursor, [&](int32_t, const uint8_t* record, int32_t) {
    asked.push_back(ItemId(cursor, record));
    return true;
  });
  TFilter* expression = AddText(cursor, "Grp = 1");
  // The callback was added first, yet the expression stands at the front: the list is ordered by
  // EvaluateLast before the order of adding.
  ASSERT_EQ(cursor.Filters.front().get(), expression);
  callback->Activate();
  expression->Activate();
  Rebuild(cursor);
  // Grp 1 passes 1, 5, 9, 13 and 17, and those are the only records the callback sees while the
  // sets are built.
  EXPECT_EQ(asked, Range(1, 17, 4));
  EXPECT_EQ(VisibleIds(cursor), Range(1, 17, 4));

  // Record by record the same holds: a record the expression refuses is not put to it.
  asked.clear();
  std::vector<uint8_t> image = cursortest::ItemRecord(cursor, {2, 2, "n2"});
  // The image was put together in memory, so it is given the slot number it would carry if it had
  // been read from slot 2.
  TDataCursor::SetBufferRecordNumber(image.data(), 2);
  EXPECT_FALSE(cursor.IsRecordVisible(2, image.data()));
  EXPECT_TRUE(asked.empty());
}

// Ordinary filters are inserted ahead of the first EvaluateLast one, and within each group the
// order of adding is kept. Here "first" goes before the callback, "last" behind it, and "second"
// after "first" but still before the callback.
TEST_F(FilterTest, EvaluateLastFiltersStayBehindTheOthers) {
  TDataCursor& cursor = Plain(0);
  auto keep = [](int32_t, const uint8_t*, int32_t) { return true; };
  TFilter* callback = AddCallback(cursor, keep, true);
  TFilter* first = AddText(cursor, "Id > 1");
  TFilter* last = AddText(cursor, "Id > 2", true);
  TFilter* second = AddText(cursor, "Id > 3");
  std::vector<TFilter*> order;
  for (const auto& f : cursor.Filters) order.push_back(f.get());
  EXPECT_EQ(order, (std::vector<TFilter*>{first, second, callback, last}));
}

TEST_F(FilterTest, ScanDropsRecordsChangedUnderTheTestAndStopsOnOtherErrors) {
  AddItems(6);
  TDataCursor& cursor = Plain(0);
  // The callback captures failing and code by reference, so the test can change the error raised
  // for item 3 without adding another filter.
  int32_t failing = 3;
  uint16_t code = TABRA_KEYORRECDELETED;
  TFilter* filter = AddCallback(cursor, [&](int32_t, const uint8_t* record, int32_t) {
    if (ItemId(cursor, record) == failing)
      GetDataEngine().RaiseError(code, {.Table = cursor.GetDisplayTableName()});
    return true;
  });
  filter->Activate();
  Rebuild(cursor);
  // An error saying that the record is gone counts as "does not pass" for that record alone. Item
  // 3 drops out and the scan carries on with 4, 5 and 6.
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{1, 2, 4, 5, 6}));

  // An error of another kind is not about one record, so it must end the scan and reach the caller
  // with its code unchanged.
  code = TABRA_HEADERCORRUPT;
  EXPECT_EQ(ErrorOf([&] { cursor.BuildAllFilterSets(); }).Code, TABRA_HEADERCORRUPT);
  // The scan gave the index back whatever happened.
  EXPECT_EQ(cursor.ActiveIndex(), 0);
  EXPECT_TRUE(cursor.Filtered);
}

// --- Adding filters: limits and errors -------------------------------------------------------------

TEST_F(FilterTest, SixtyFifthFilterIsRefusedAndTheListKeepsSixtyFour) {
  TDataCursor& cursor = Plain(0);
  // The loop adds exactly 64 filters, which is the limit, and inactive ones count towards it.
  for (int i = 0; i < 64; ++i) AddText(cursor, "Id > " + std::to_string(i));
  const TEngineError error = ErrorOf([&] { AddText(cursor, "Id > 100"); });
  EXPECT_EQ(error.Code, 9482);
  EXPECT_EQ(error.Text, "Too many filters defined for the table 'items'");
  // An empty callback with no text is invalid by itself and would give 10051. Getting 9482 shows
  // that the limit is checked before the content of the filter.
  EXPECT_EQ(ErrorOf([&] { AddCallback(cursor, {}); }).Code, 9482);
  EXPECT_EQ(cursor.Filters.size(), 64u);
}

struct TBadText {
  const char* Text;
  const char* Message;  // the engine message, whole
};

TEST_F(FilterTest, BadFilterTextIsFilterErrorWithItsPosition) {
  const TBadText cases[] = {
      {"Id = 1 AND",
       "Filter error for the table 'items' - Missing expression in filter expression at line 1, "
       "column 11"},
      {"Id * 1.5",
       "Filter error for the table 'items' - filter expression must be a boolean expression at "
       "line 0, column 0"},
      {"Name || 'x'",
       "Filter error for the table 'items' - filter expression must be a boolean expression at "
       "line 0, column 0"},
      {"Id = 1 )",
       "Filter error for the table 'items' - Invalid expression ) found  in filter expression at "
       "line 1, column 8"},
  };
  TDataCursor& cursor = Plain(0);
  for (const TBadText& c : cases) {
    const TEngineError error = ErrorOf([&] { AddText(cursor, c.Text); });
    EXPECT_EQ(error.Code, 10051) << c.Text;
    EXPECT_EQ(error.Text, c.Message) << c.Text;
  }
  // An unknown column is the verifier's error, placed at the name.
  const TEngineError unknown = ErrorOf([&] { AddText(cursor, "Nope = 1"); });
  EXPECT_EQ(unknown.Code, 10051);
  EXPECT_NE(unknown.Text.find("Nope"), std::string::npos) << unknown.Text;
  EXPECT_NE(unknown.Text.find("at line 1, column 1"), std::string::npos) << unknown.Text;
  // A refused text leaves nothing behind in the list, not even an inactive filter.
  EXPECT_TRUE(cursor.Filters.empty());
}

TEST_F(FilterTest, FilterWithoutTextTreeOrCallbackIsInvalid) {
  TDataCursor& cursor = Plain(0);
  const TEngineError error = ErrorOf([&] {
    cursor.AddFilter({}, {.EstimateCosts = true}, {}, nullptr);
  });
  EXPECT_EQ(error.Code, 10051);
  EXPECT_EQ(error.Text,
            "Filter error for the table 'items' - invalid filter specified at line 0, column 0");
  EXPECT_TRUE(cursor.Filters.empty());
}

TEST_F(FilterTest, IntegerOverflowWhileEvaluatingIsFilterError) {
  AddItems(3);
  TDataCursor& cursor = Plain(0);
  // Adding succeeds because the text is valid. For Id 1 the product is 2147483647, which still
  // fits into 32 bits. Id 2 needs 4294967294 and overflows, so the error appears only when records
  // are evaluated.
  AddText(cursor, "Id * 2147483647 > 0")->Activate();
  const TEngineError error = ErrorOf([&] { Rebuild(cursor); });
  EXPECT_EQ(error.Code, 10051);
  EXPECT_EQ(error.Text,
            "Filter error for the table 'items' - Integer overflow at line 0, column 0");
  // The index that was selected before the build is selected again although evaluation failed.
  EXPECT_EQ(cursor.ActiveIndex(), 0);
}

TEST_F(FilterTest, HandleOfAnotherCursorIsRefused) {
  TDataCursor& a = Plain(0);
  TDataCursor& b = Plain(0);
  TFilter* foreign = AddText(b, "Id > 1");
  // Each of the three calls has to look the handle up in its own cursor's list. The pointer is a
  // valid filter, but it belongs to b, so a must refuse it and leave it untouched.
  for (auto call : {&TDataCursor::DropFilter, &TDataCursor::ActivateFilter,
                    &TDataCursor::DeactivateFilter}) {
    const TEngineError error = ErrorOf([&] { (a.*call)(foreign); });
    EXPECT_EQ(error.Code, 10050);
    EXPECT_EQ(error.Text, "Invalid filter handle specified for the table 'items'");
  }
  EXPECT_EQ(b.Filters.size(), 1u);
}

TEST_F(FilterTest, TreeGivenWithoutOwnershipStaysTheCallers) {
  AddItems(4);
  TDataCursor& source = Plain(0);
  TFilter* parsed = AddText(source, "Id >= 3");
  TDataCursor& cursor = Plain(0);
  // The tree is lent by the filter in source, which still owns it. This filter must not free it,
  // or it would be deleted twice, and source has to stay alive while the tree is in use.
  TFilter* filter =
      cursor.AddFilter({}, {.EstimateCosts = true}, {}, parsed->ExpressionTree);
  EXPECT_FALSE(filter->OwnsTree());
  EXPECT_EQ(filter->ExpressionTree, parsed->ExpressionTree);
  filter->Activate();
  Rebuild(cursor);
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{3, 4}));
}

// --- Ranges and single-record changes ----------------------------------------------------------------

TEST_F(FilterTest, RangeBitmapRestrictsAFilteredView) {
  AddItems(20);
  TDataCursor& cursor = Plain(0);
  std::vector<uint8_t> low = cursortest::ItemRecord(cursor, {5, 0, {}});
  std::vector<uint8_t> high = cursortest::ItemRecord(cursor, {12, 0, {}});
  // The range is written straight into the cursor's fields, so no navigation takes part. The
  // selected index 0 is ordered by Id, so only the Ids 5 and 12 matter in the two records, and
  // both ends are included.
  cursor.BuildKey(low.data(), cursor.RangeStartKey.data());
  cursor.BuildKey(high.data(), cursor.RangeEndKey.data());
  cursor.RangeActive = true;
  AddText(cursor, "Grp = 1 OR Grp = 2")->Activate();
  Rebuild(cursor);
  EXPECT_EQ(IdsOf(cursor, cursor.RangeBitmap), Range(5, 12));
  // Within 5 to 12, Grp 1 gives 5 and 9 and Grp 2 gives 6 and 10.
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{5, 6, 9, 10}));
  EXPECT_EQ(cursor.FilteredCount, 4);
  EXPECT_TRUE(cursor.SortedKeys.empty());  // never with a range

  // A record outside the range is not visible whatever the filters say.
  std::vector<uint8_t> image = cursortest::ItemRecord(cursor, {13, 1, {}});
  // Id 13 has Grp 1 and would pass the filter, so only the range can be what refuses it.
  EXPECT_FALSE(cursor.IsRecordVisible(13, image.data()));
}

TEST_F(FilterTest, RecordLevelTestsCorrectTheBitmaps) {
  AddItems(8);
  TDataCursor& cursor = Plain(0);
  TFilter* filter = AddText(cursor, "Grp = 2");
  filter->Activate();
  Rebuild(cursor);
  ASSERT_EQ(VisibleIds(cursor), (std::vector<int32_t>{2, 6}));

  // Record 6 (slot 6) was changed elsewhere so that it no longer passes.
  std::vector<uint8_t> changed = cursortest::ItemRecord(cursor, {6, 3, "n6"});
  // The test goes by the image handed in and not by the stored record, and it writes its result
  // back: the bit for the slot in the filter's own set follows the answer.
  EXPECT_FALSE(cursor.IsRecordVisible(6, changed.data()));
  EXPECT_FALSE(filter->RecordBitmap.GetBit(6));

  // Record 3 now passes.
  std::vector<uint8_t> passing = cursortest::ItemRecord(cursor, {3, 2, "n3"});
  EXPECT_TRUE(cursor.IsRecordVisible(3, passing.data()));
  EXPECT_TRUE(filter->RecordBitmap.GetBit(3));

  // A deleted image is never visible and leaves every set.
  std::vector<uint8_t> deleted = cursortest::ItemRecord(cursor, {2, 2, "n2"});
  TDataCursor::SetBufferRecordStatus(deleted.data(), 1);
  EXPECT_FALSE(cursor.IsRecordVisible(2, deleted.data()));
  EXPECT_FALSE(filter->RecordBitmap.GetBit(2));
  EXPECT_FALSE(cursor.FilterBitmap.GetBit(2));

  // The single tests changed the filter's set bit by bit: 6 and 2 were cleared and 3 was set.
  // Combining again makes the total match, which leaves record 3 alone.
  cursor.CombineFilterSets();
  EXPECT_EQ(cursor.FilteredCount, 1);
}

TEST_F(FilterTest, AppendedAndDeletedRecordsFollowTheSets) {
  AddItems(4);
  TDataCursor& cursor = Plain(0);
  TFilter* filter = AddText(cursor, "Grp = 1");
  filter->Activate();
  Rebuild(cursor);
  ASSERT_EQ(VisibleIds(cursor), (std::vector<int32_t>{1}));

  const int32_t slot = Add(5, 1, "n5");
  std::vector<uint8_t> image = cursortest::ItemRecord(cursor, {5, 1, "n5"});
  // Adding the record does not touch this cursor's sets. The retest brings the filter's set up to
  // date for the one slot, and combining then carries it into the view and the count.
  cursor.RetestRecordInFilterSets(slot, image.data(), nullptr);
  cursor.CombineFilterSets();
  EXPECT_EQ(VisibleIds(cursor), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(cursor.FilteredCount, 2);

  // This lowers FilteredCount by itself, with no combining afterwards. It may do so only when the
  // record was visible, or a second call would count the same record twice.
  cursor.ClearRecordFromFilterSets(slot);
  EXPECT_EQ(cursor.FilteredCount, 1);
  cursor.ClearRecordFromFilterSets(slot);  // not visible any more: the count stays
  EXPECT_EQ(cursor.FilteredCount, 1);
}

// A view over a table of many records follows the records appended to it one by one (what a
// cursor does after each insert): it must show exactly the records that pass, whether the view
// holds nearly every record or a few, and a view of every record must not turn into bits over
// the whole table on the way.
TEST_F(FilterTest, ViewsOfALargeTableFollowAppendedRecordsExactly) {
  struct TCase {
    const char* Filter;
    int32_t FailingEvery;  // every this many appended records has Grp 9; 0 none
    bool EveryRecord;      // the view holds every record of the table
  };
  // The cases share one table and their order matters. The first must run before any record with
  // Grp 9 exists, since later cases append such records and "Grp <> 9" would then no longer show
  // every record.
  const TCase cases[] = {{"Grp <> 9", 0, true}, {"Grp <> 9", 3, false}, {"Grp = 1", 2, false}};
  constexpr int32_t kRecords = 3000;
  constexpr int32_t kAppended = 200;
  AddItems(kRecords);
  int32_t nextId = kRecords;
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Filter) + " failing every " + std::to_string(c.FailingEvery));
    TDataCursor& cursor = Plain(0);
    AddText(cursor, c.Filter)->Activate();
    Rebuild(cursor);
    for (int32_t i = 1; i <= kAppended; ++i) {
      const int32_t id = ++nextId;
      // With FailingEvery 3, appended records 3, 6, 9 and so on get Grp 9, which is 66 of the 200.
      // The rest get Grp 1, which passes both filter texts. The zero test comes first to avoid a
      // division by zero.
      const int32_t grp = c.FailingEvery != 0 && i % c.FailingEvery == 0 ? 9 : 1;
      const int32_t slot = Add(id, grp, "n" + std::to_string(id));
      // The name in this image differs from the stored one, which does no harm because the filters
      // of these cases read only Grp.
      std::vector<uint8_t> image = cursortest::ItemRecord(cursor, {id, grp, ""});
      cursor.RetestRecordInFilterSets(slot, image.data(), nullptr);
      cursor.CombineFilterSets();
    }
    const std::vector<int32_t> shown = VisibleIds(cursor);
    EXPECT_EQ(cursor.FilteredCount, int32_t(shown.size()));
    if (c.EveryRecord) {
      EXPECT_EQ(shown, Range(1, nextId));
      EXPECT_FALSE(cursor.FilterBitmap.IsDense());
    }
    // What a view built afresh shows.
    TDataCursor& fresh = Plain(0);
    AddText(fresh, c.Filter)->Activate();
    Rebuild(fresh);
    EXPECT_EQ(shown, VisibleIds(fresh));
  }
}

// --- The sorted key list ---------------------------------------------------------------------------

TEST_F(FilterTest, SortedKeyListIsKeptOnlyUnderTheThresholdPercent) {
  const TThresholdSetting threshold(5);
  // Grp falls as Id rises, so the order by Grp is the reverse of the order by Id and slot. A list
  // left in slot order would be noticed.
  for (int32_t id = 1; id <= 200; ++id) Add(id, 1000 - id);
  TDataCursor& cursor = Plain(INDEX_BY_GRP);
  // 11 of 200 slots are 5.5 percent, just above the limit of 5, so no list may be built.
  TFilter* filter = AddText(cursor, "Id <= 11");
  filter->Activate();
  Rebuild(cursor);
  EXPECT_EQ(cursor.FilteredCount, 11);  // 5.5 % of the slots
  EXPECT_TRUE(cursor.SortedKeys.empty());
  EXPECT_FALSE(cursor.SortedKeysInUse());
}

TEST_F(FilterTest, SortedKeyListHoldsTheVisibleKeysInIndexOrder) {
  const TThresholdSetting threshold(5);
  for (int32_t id = 1; id <= 200; ++id) Add(id, 1000 - id);
  TDataCursor& cursor = Plain(INDEX_BY_GRP);
  TFilter* filter = AddText(cursor, "Id <= 10");
  filter->Activate();
  Rebuild(cursor);
  // The limit itself still counts as few enough: 10 of 200 is exactly 5 percent and the list is
  // built.
  ASSERT_EQ(cursor.FilteredCount, 10);  // exactly 5 %
  ASSERT_EQ(cursor.SortedKeys.size(), 10u);
  EXPECT_TRUE(cursor.SortedKeysInUse());
  EXPECT_EQ(cursor.SortedKeyIndex, INDEX_BY_GRP);
  // ByGrp order: Grp 990 (Id 10) first.
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  std::vector<uint8_t> image = cursortest::ItemRecord(cursor, {10, 990, {}});
  cursor.BuildKey(image.data(), key.data());
  int32_t position = -1;
  // The key carries the record's ID suffix; built from a record of RecordID 0 it is not found,
  // but its insertion point is the first entry.
  cursor.FindSortedKey(key.data(), position);
  EXPECT_EQ(position, 0);
  // Neighbours must be strictly ascending, so the list holds neither a duplicate nor a pair out of
  // order. The binary order is what FindSortedKey depends on.
  for (size_t i = 1; i < cursor.SortedKeys.size(); ++i)
    EXPECT_LT(cursor.CompareKeys(cursor.SortedKeys[i - 1].data(), cursor.SortedKeys[i].data(),
                                 cursor.KeyDesc().GetKeySize()),
              0);
  for (size_t i = 0; i < cursor.SortedKeys.size(); ++i) {
    int32_t found = -1;
    EXPECT_TRUE(cursor.FindSortedKey(cursor.SortedKeys[i].data(), found));
    EXPECT_EQ(found, int32_t(i));
  }
}

TEST_F(FilterTest, DefaultThresholdIsOnePercentOfTheSlots) {
  // This holds only if tests that change the setting restore it, as TThresholdSetting does.
  ASSERT_EQ(GetDataEngine().TableFilterIndexThreshhold, 1);
  for (int32_t id = 1; id <= 1000; ++id) Add(id, id);
  TDataCursor& cursor = Plain(0);
  // 20 of 1000 slots are 2 percent, which is above the default limit. The 10 records further down
  // are exactly 1 percent and do get a list.
  TFilter* twenty = AddText(cursor, "Id <= 20");
  twenty->Activate();
  Rebuild(cursor);
  EXPECT_EQ(cursor.FilteredCount, 20);
  EXPECT_TRUE(cursor.SortedKeys.empty());
  twenty->Deactivate();
  AddText(cursor, "Id <= 10")->Activate();
  Rebuild(cursor);
  EXPECT_EQ(cursor.FilteredCount, 10);
  EXPECT_EQ(cursor.SortedKeys.size(), 10u);
}

TEST_F(FilterTest, SortedKeyListFollowsSingleRecordChanges) {
  AddItems(200);
  TDataCursor& cursor = Plain(0);
  TFilter* filter = AddText(cursor, "Id = 7 OR Id = 9");
  filter->Activate();
  Rebuild(cursor);
  ASSERT_EQ(cursor.SortedKeys.size(), 2u);  // 1 % of the slots
  // Builds an image for any Id, stored or not. That lets the test use Id 300 later as the changed
  // key of record 8.
  auto image = [&](int32_t id) { return cursortest::ItemRecord(cursor, {id, id % 4, {}}); };
  auto positionOf = [&](int32_t id) {
    std::vector<uint8_t> key(MAX_KEY_SIZE);
    cursor.BuildKey(image(id).data(), key.data());
    // FindSortedKey also sets the position when the key is missing, to the place where it would go
    // in. The lambda therefore goes by the return value and gives -1 for a missing key.
    int32_t position = -1;
    return cursor.FindSortedKey(key.data(), position) ? position : -1;
  };
  cursor.SortedPosition = 1;  // on Id 9
  cursor.RemoveSortedKey(image(7).data());
  EXPECT_EQ(cursor.SortedKeys.size(), 1u);
  EXPECT_EQ(cursor.SortedPosition, 1);  // navigation moves the position itself
  // The list now holds only Id 9, so position 1 is past its end. The test moves it back, as
  // navigation would.
  cursor.SortedPosition = 0;            // on Id 9

  // Record 8 was changed but the filter still refuses it: it is not listed.
  cursor.RetestRecordInFilterSets(8, image(8).data(), image(8).data());
  cursor.CombineFilterSets();
  // Whether the record is listed depends on its bit in FilterBitmap. That is why the retest and
  // the combining have to come first.
  cursor.UpdateSortedKeyForRecord(8, image(8).data(), nullptr);
  EXPECT_EQ(cursor.SortedKeys.size(), 1u);

  // A visible record joins at its sorted place, before the current entry.
  cursor.FilterBitmap.SetBit(8);
  cursor.UpdateSortedKeyForRecord(8, image(8).data(), nullptr);
  EXPECT_EQ(positionOf(8), 0);
  EXPECT_EQ(positionOf(9), 1);
  // The list is now 8, 9. The new entry went in ahead of the current one, so the position moves
  // from 0 to 1 to stay on Id 9.
  EXPECT_EQ(cursor.SortedPosition, 1);

  // Its key changes: the old entry goes, the new one comes at its place.
  cursor.UpdateSortedKeyForRecord(8, image(300).data(), image(8).data());
  // The third argument is the old image, whose key finds the entry to remove. Removing 8 moves the
  // position from 1 to 0, and 300 joins behind Id 9, so the position stays on 9 and the list is 9,
  // 300.
  EXPECT_EQ(positionOf(8), -1);
  EXPECT_EQ(positionOf(300), 1);
  EXPECT_EQ(cursor.SortedPosition, 0);

  // Record 9 is no longer visible: its entry is dropped.
  cursor.FilterBitmap.ClearBit(9);
  cursor.UpdateSortedKeyForRecord(9, image(9).data(), image(9).data());
  EXPECT_EQ(positionOf(9), -1);
  EXPECT_EQ(cursor.SortedKeys.size(), 1u);
}

// --- Through the view operations and navigation -------------------------------------------------------

TEST_F(FilterTest, ActivatedFilterIsWhatNavigationWalksInIndexOrder) {
  AddItems(12);
  TDataCursor& cursor = Open(INDEX_BY_GRP);
  TFilter* filter = AddText(cursor, "Id > 4");
  EXPECT_EQ(cursor.GetRecordCount(), 12);  // added, not active yet
  // Unlike Activate on the filter itself, this call also rebuilds the view, so the count is right
  // without a Rebuild.
  cursor.ActivateFilter(filter);
  EXPECT_GE(cursor.LastFilterDuration, 0.0);
  EXPECT_EQ(cursor.GetRecordCount(), 8);
  cursor.SetToBegin();
  // In the order by Grp, group 0 comes first with 8 and 12, then 5 and 9, 6 and 10, 7 and 11. Item
  // 4 would have led group 0 but the filter drops it.
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{8, 12, 5, 9, 6, 10, 7, 11}));
  // From the end (EOF) the prior record is the last one again.
  EXPECT_EQ(PriorIds(cursor), (std::vector<int32_t>{11, 7, 10, 6, 9, 5, 12, 8}));

  cursor.DeactivateFilter(filter);
  EXPECT_EQ(cursor.GetRecordCount(), 12);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor).size(), 12u);
  cursor.DropFilter(filter);
  EXPECT_TRUE(cursor.Filters.empty());
}

TEST_F(FilterTest, PhysicalOrderNavigationWalksTheFilterBitmap) {
  AddItems(10);
  ASSERT_TRUE(Remove(5));
  TDataCursor& cursor = Open(PHYSICAL_ORDER_SLOT);
  TFilter* filter = AddText(cursor, "Grp <> 0");
  cursor.ActivateFilter(filter);
  // Nine records are left after the removal, and items 4 and 8 have Grp 0, which leaves 7.
  EXPECT_EQ(cursor.GetRecordCount(), 7);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{1, 2, 3, 6, 7, 9, 10}));
  // A null handle means all filters. The view then shows every live record again, still without
  // the deleted slot 5.
  cursor.DropFilter(nullptr);
  EXPECT_EQ(cursor.GetRecordCount(), 9);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{1, 2, 3, 4, 6, 7, 8, 9, 10}));
}

TEST_F(FilterTest, AllFormsActOnEveryFilterAndNeverRaise) {
  AddItems(8);
  TDataCursor& cursor = Open(0);
  AddText(cursor, "Id > 2");
  AddText(cursor, "Id < 7");
  EXPECT_EQ(ErrorOf([&] { cursor.ActivateFilter(nullptr); }).Code, 0);
  EXPECT_EQ(cursor.GetRecordCount(), 4);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{3, 4, 5, 6}));
  EXPECT_EQ(ErrorOf([&] { cursor.DeactivateFilter(nullptr); }).Code, 0);
  EXPECT_EQ(cursor.GetRecordCount(), 8);
  EXPECT_EQ(ErrorOf([&] { cursor.DropFilter(nullptr); }).Code, 0);
  EXPECT_TRUE(cursor.Filters.empty());
  // Dropping all from an empty list is allowed as well and does nothing.
  EXPECT_EQ(ErrorOf([&] { cursor.DropFilter(nullptr); }).Code, 0);
}

TEST_F(FilterTest, DeactivatingAFilterBeforeAnEvaluateLastOneShowsItsOtherRecords) {
  AddItems(12);
  TDataCursor& cursor = Open(0);
  TFilter* expression = AddText(cursor, "Id <= 6");
  TFilter* callback = AddCallback(cursor, [&](int32_t, const uint8_t* record, int32_t) {
    return ItemId(cursor, record) % 2 == 0;
  });
  cursor.ActivateFilter(nullptr);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{2, 4, 6}));
  // While both were active, the callback was asked only about items 1 to 6. Its set says nothing
  // about 7 to 12, so it must be built again here, or the view would stay at 2, 4, 6.
  cursor.DeactivateFilter(expression);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), Range(2, 12, 2));
  cursor.ActivateFilter(expression);
  // Dropping an active filter has the same effect on the ones behind it as deactivating it, so the
  // callback's set must be renewed here too.
  cursor.DropFilter(expression);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), Range(2, 12, 2));
  EXPECT_EQ(cursor.Filters.front().get(), callback);
}

TEST_F(FilterTest, FailedActivationLeavesTheFilterInactive) {
  AddItems(3);
  TDataCursor& cursor = Open(0);
  TFilter* filter = AddText(cursor, "Id * 2147483647 > 0");
  EXPECT_EQ(ErrorOf([&] { cursor.ActivateFilter(filter); }).Code, 10051);
  // The activation is taken back when building the set fails. Otherwise the cursor would be left
  // filtered by a set that was never finished.
  EXPECT_FALSE(filter->Active);
  EXPECT_FALSE(cursor.Filtered);
  EXPECT_EQ(cursor.GetRecordCount(), 3);
}

TEST_F(FilterTest, SortedKeyListNavigationWalksTheFewVisibleRecords) {
  AddItems(300);
  TDataCursor& cursor = Open(INDEX_BY_GRP);
  // 3 of 300 slots are exactly the default limit of 1 percent, so navigation goes through the
  // sorted key list.
  cursor.ActivateFilter(AddText(cursor, "Id = 7 OR Id = 100 OR Id = 250"));
  ASSERT_TRUE(cursor.SortedKeysInUse());
  EXPECT_EQ(cursor.GetRecordCount(), 3);
  cursor.SetToBegin();
  // ByGrp: 100 (Grp 0), 250 (Grp 2), 7 (Grp 3).
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{100, 250, 7}));
  EXPECT_EQ(PriorIds(cursor), (std::vector<int32_t>{7, 250, 100}));
}

TEST_F(FilterTest, EvaluationReadsTheRecordsFieldValues) {
  Add(1, 5, {});
  Add(2, 6, "x");
  const TTextCase cases[] = {
      {"Name IS NULL", {1}},
      {"Name IS NOT NULL", {2}},
      {"Grp + Id = 8", {2}},
      {"UPPER(Name) = 'X'", {2}},
  };
  for (const TTextCase& c : cases) {
    TDataCursor& cursor = Plain(0);
    AddText(cursor, c.Text)->Activate();
    Rebuild(cursor);
    EXPECT_EQ(VisibleIds(cursor), c.Ids) << c.Text;
  }
}

// --- Memo columns, refresh storms and sub-query constants -------------------------------------------

// Notes: Id INTEGER (primary index), Notes MEMO.
void CreateNotesTable(TDataDirectory& db) {
  std::vector<TFieldDefinition> fields = {coretest::Field(1, "Id", FLD_INTEGER),
                                          coretest::Field(2, "Notes", FLD_BLOB, 0, FLDSUB_MEMO)};
  AssignFieldOffsets(fields);
  // Field numbers count from 1 while the vector counts from 0. A number outside the table's fields
  // gives null.
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  TIndexDefinition primary = EmptyIndexDefinition();
  primary.FieldNumbers[0] = 1;
  primary.Unique = 1;
  AssignIndexKeySize(primary, true, lookup, 4096, {.Table = "notes"});
  const std::vector<TIndexDefinition> indexes = {primary};
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  // The table returned by CreateTable is released at once, so the cursor of the fixture opens it
  // by name like any other.
  db.ReleaseTable(db.CreateTable("notes", std::string(), settings));
}

class FilterMemoTest : public FilterTest {
protected:
  void SetUp() override {
    FilterTest::SetUp();
    CreateNotesTable(Db());
    notes_ = std::make_unique<TDataCursor>(Db());
    notes_->SetTableName("notes");
    notes_->Open();
    notes_->SelectIndex(0);
    notes_->UpdateFiltered();
    AddNote(1, "alpha beta");
    AddNote(2, {});
    AddNote(3, std::string(3000, 'g'));  // a value of several blocks
    AddNote(4, "BETA");
  }
  // The cursor on the notes table goes first, since the base fixture takes down the database it
  // was opened on.
  void TearDown() override {
    notes_.reset();
    FilterTest::TearDown();
  }

  void AddNote(int32_t id, const std::string& text) {
    std::vector<uint8_t> image(size_t(notes_->GetRecordSize()), 0);
    notes_->SetField(1, image.data(), false, false, &id);
    // An empty text opens no BLOB, and the column is left NULL, which is what note 2 stands for in
    // the tests. For other texts the BLOB is opened in the image and filled before the record is
    // appended.
    if (!text.empty()) {
      notes_->OpenBlob(2, image.data(), 2, false, false, false);
      notes_->PutBlob(2, image.data(), false, 0, int32_t(text.size()), text.data());
    }
    notes_->AppendRecord(image.data());
  }

  // Reads the Id column through GetField and keeps the slot order. The notes are added with rising
  // Ids, so the result is ascending without a sort.
  std::vector<int32_t> NoteIds() {
    std::vector<int32_t> ids;
    uint32_t n = 0;
    while (notes_->FilterBitmap.FindNext(n, 1)) {
      TRecord* record = nullptr;
      EXPECT_TRUE(notes_->FetchRecordBuffer(int32_t(n), 0, true, record));
      int32_t id = 0;
      bool isNull = true;
      notes_->GetField(1, record->Data(), isNull, &id);
      notes_->ReleaseRecordBuffer(record);
      ids.push_back(id);
    }
    notes_->ReadUnlock();
    return ids;
  }

  std::unique_ptr<TDataCursor> notes_;
};

TEST_F(FilterMemoTest, MemoValuesAreReadWholeForTheTest) {
  const TTextCase cases[] = {
      {"Notes LIKE '%beta%'", {1}},
      {"UPPER(Notes) LIKE '%BETA%'", {1, 4}},
      {"Notes IS NULL", {2}},
      {"Notes LIKE '%ggg'", {3}},
  };
  for (const TTextCase& c : cases) {
    // The cases share the one notes cursor, so the filter of the case before has to go or it would
    // still take part.
    notes_->Filters.clear();
    AddText(*notes_, c.Text)->Activate();
    // Evaluating a memo opens BLOBs on the cursor. Comparing the number before and after the build
    // shows that none is left open.
    const size_t open = notes_->OpenBlobs.size();
    Rebuild(*notes_);
    EXPECT_EQ(NoteIds(), c.Ids) << c.Text;
    EXPECT_EQ(notes_->OpenBlobs.size(), open) << c.Text;  // every value read is given back
  }
}

TEST_F(FilterMemoTest, MemoReadsUnderStrictDetectionDoNotRestartTheBuild) {
  // Under strict change detection an active callback filter refreshes the view on every read
  // lock, and every BLOB read takes one: the build must still run once and finish.
  Session().SetStrictChangeDetection(true);
  int calls = 0;
  AddText(*notes_, "Notes LIKE '%beta%' OR Notes IS NULL")->Activate();
  AddCallback(*notes_, [&](int32_t, const uint8_t*, int32_t) {
    ++calls;
    return true;
  })->Activate();
  Rebuild(*notes_);
  EXPECT_EQ(NoteIds(), (std::vector<int32_t>{1, 2}));
  // The expression passes notes 1 and 2 only, so a build that runs once asks the callback twice. A
  // restart would raise the number.
  EXPECT_EQ(calls, 2);
  // Navigation in index order tests each record it meets again, reading its memo.
  notes_->SetToBegin();
  std::vector<int32_t> ids;
  std::vector<uint8_t> buffer(size_t(notes_->GetRecordSize()));
  while (notes_->GetNextRecord(buffer.data()) == 0) {
    int32_t id = 0;
    bool isNull = true;
    notes_->GetField(1, buffer.data(), isNull, &id);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 2}));
  Session().SetStrictChangeDetection(false);
}

// The value the provider of a refresh supplies for every column it is asked for.
int32_t gRefreshValue = 0;
// The value is reserved before it is written, since ValueData needs room for the 4 bytes of the
// integer. IsNull is cleared so that the supplied value counts.
void SupplyRefreshValue(void*, void*, TExpToken& column) {
  column.ReserveValue(4);
  std::memcpy(column.ValueData(), &gRefreshValue, 4);
  column.IsNull = 0;
}

TEST_F(FilterTest, RefreshComputesSubqueryConstantsAgain) {
  AddItems(10);
  TDataCursor& cursor = Open(0);
  TFilter* filter = AddText(cursor, "Id > 5");
  TFilter* source = AddText(cursor, "Grp = 1");  // lends a column node to fold from
  TExpToken* constant = filter->ExpressionTree->Right;
  ASSERT_NE(constant, nullptr);
  ASSERT_EQ(constant->Kind, EXP_CONSTANT);
  // Marks the constant 5 as computed from a column, as if a sub-query had supplied it. The node
  // belongs to the tree of the other filter, which must therefore stay in the list. That filter is
  // never activated, so it does not narrow the view.
  constant->FoldedFrom = source->ExpressionTree->Left;
  cursor.ActivateFilter(filter);
  EXPECT_EQ(cursor.GetRecordCount(), 5);
  gRefreshValue = 8;
  // The refresh asks the provider for the marked constant, so 8 replaces 5 and the condition
  // becomes Id > 8. It rebuilds the view too, and the count drops from 5 to 2.
  cursor.RefreshFilter(filter, &SupplyRefreshValue, nullptr, nullptr);
  EXPECT_EQ(cursor.GetRecordCount(), 2);
  cursor.SetToBegin();
  EXPECT_EQ(NextIds(cursor), (std::vector<int32_t>{9, 10}));
  // Null does not mean all filters here, unlike in the calls that activate, deactivate and drop.
  // It is refused as an invalid handle.
  EXPECT_EQ(ErrorOf([&] { cursor.RefreshFilter(nullptr, &SupplyRefreshValue, nullptr, nullptr); })
                .Code,
            10050);
}

}  // namespace
}  // namespace tb
