#include "engine/core/index/btree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginelocale.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::TDbUser;
using coretest::TStartedEngine;
using TKey = std::vector<uint8_t>;

constexpr int32_t kPageSize = 1024;  // the smallest page: splits and merges come early

struct TTreeCase {
  const char* name;
  uint16_t field;  // 1 Id INTEGER, 2 Note VARCHAR(20)
  bool unique;
  uint8_t compression;
};

// Index slot 1 of a fresh table, with its key description, under the table's write lock.
class BTreeTest : public ::testing::TestWithParam<TTreeCase> {
protected:
  void SetUp() override { Open(true); }
  void TearDown() override { Close(); }

  void Open(bool create) {
    user_ = std::make_unique<TDbUser>(dir_.Path());
    if (create) {
      const std::vector<TFieldDefinition> fields = Fields();
      TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
        return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
      };
      TIndexDefinition index = EmptyIndexDefinition();
      index.Name.Set("ByValue");
      index.FieldNumbers[0] = GetParam().field;
      index.Unique = GetParam().unique ? 1 : 0;
      index.Compression = GetParam().compression;
      AssignIndexKeySize(index, false, lookup, kPageSize, {.Table = "t"});
      const std::vector<TIndexDefinition> indexes = {DefaultPrimaryIndexDefinition(), index};
      TTableCreateSettings settings;
      settings.Fields = fields;
      settings.Indexes = indexes;
      settings.IndexPageSize = kPageSize;
      user_->Db().ReleaseTable(user_->Db().CreateTable("t", std::string(), settings));
    }
    table_ = &user_->Table("t");
    table_->WriteLockAndCheck();
    const TDataTable& t = *table_;
    key_.Load(1, table_->IndexFile().GetIndexDef(1),
              [&t](int32_t n) { return t.GetFieldByNumber(n); }, 0,
              GetLocaleOrder(GetDataEngine(), 0), table_->DataFile().GetRecordSize(),
              {.Table = "t"});
    tree_ = std::make_unique<TIndexTree>(*table_, 1, key_);
  }

  void Close() {
    if (table_ == nullptr) return;
    tree_.reset();
    table_->FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
    table_->WriteUnlock();
    table_ = nullptr;
    user_.reset();
  }

  // The sample table's fields (Id at 25, Note at 30, as the shared helpers write them) and
  // Long VARCHAR(290) at 52: a key long enough that only three fit a page.
  static std::vector<TFieldDefinition> Fields() {
    std::vector<TFieldDefinition> fields = coretest::SampleFields();
    TFieldDefinition d = EmptyFieldDefinition();
    d.FieldNo = 3;
    d.Name.Set("Long");
    d.DataType = FLD_STRING;
    d.Size = 290;
    CalcFieldPhysicalSize(d);
    CopyFieldScale(d);
    fields.push_back(d);
    AssignFieldOffsets(fields);
    return fields;
  }

  // The index key of a record whose indexed field holds `value` (as text in the string
  // fields) and whose ID is `id`; `text` replaces the text when given.
  TKey KeyOf(int32_t value, int32_t id, const std::string& given = {}) const {
    std::vector<uint8_t> record(size_t(table_->DataFile().GetRecordSize()), 0);
    std::memcpy(record.data() + 5, &id, 4);
    record[25] = 1;
    std::memcpy(record.data() + 26, &value, 4);
    const std::string text = given.empty() ? std::to_string(value) : given;
    record[30] = 1;
    std::memcpy(record.data() + 31, text.data(), std::min<size_t>(text.size(), 20));
    record[52] = 1;
    std::memcpy(record.data() + 53, text.data(), std::min<size_t>(text.size(), 290));
    TKey key(size_t(key_.GetKeySize()));
    key_.BuildKey(record.data(), key.data());
    return key;
  }

  struct TLess {
    const TKeyDescription* k;
    bool operator()(const TKey& a, const TKey& b) const {
      return k->CompareKeys(a.data(), b.data(), k->GetKeySize()) < 0;
    }
  };
  using TModel = std::map<TKey, int32_t, TLess>;
  TModel NewModel() const { return TModel(TLess{&key_}); }

  TPage* Page(int32_t n) {
    TPage* page = nullptr;
    if (!table_->GetIndexPage(nullptr, 1, n, page) || page == nullptr) ADD_FAILURE() << n;
    return page;
  }

  // Checks the tree's shape against the rules and returns its leaf entries in link order.
  // Fills the pages of each level in key order as the branches name them.
  int32_t CheckSubtree(int32_t pageNo, int32_t level, const TKey* firstKey,
                       std::vector<std::vector<int32_t>>& levels, int32_t& leafLevel) {
    TPage* page = Page(pageNo);
    if (page == nullptr) return 0;
    if (levels.size() <= size_t(level)) levels.resize(size_t(level) + 1);
    levels[size_t(level)].push_back(pageNo);
    const int32_t n = page->GetCount();
    EXPECT_GT(n, 0) << "page " << pageNo;
    EXPECT_FALSE(page->IsOverfull()) << "page " << pageNo;
    EXPECT_EQ(page->IsRoot(), level == 0) << "page " << pageNo;
    if (firstKey != nullptr && n > 0) {
      EXPECT_EQ(key_.CompareKeys(page->GetEntryKey(1), firstKey->data(), key_.GetKeySize()), 0);
    }
    for (int32_t i = 2; i <= n; ++i)
      EXPECT_LT(key_.CompareKeys(page->GetEntryKey(i - 1), page->GetEntryKey(i),
                                 key_.GetKeySize()),
                0);
    int32_t count = 0;
    if (page->IsLeaf()) {
      if (leafLevel < 0) leafLevel = level;
      EXPECT_EQ(leafLevel, level) << "leaves on different levels";
      count = n;
    } else {
      for (int32_t i = 1; i <= n; ++i) {
        const TKey entryKey(page->GetEntryKey(i), page->GetEntryKey(i) + key_.GetKeySize());
        const int32_t under =
            CheckSubtree(page->GetEntryPointer(i), level + 1, &entryKey, levels, leafLevel);
        EXPECT_EQ(page->GetEntryCount(i), under) << "page " << pageNo << " entry " << i;
        count += under;
      }
    }
    table_->ReleaseIndexPage(page);
    return count;
  }

  // The whole tree equals the model: shape, counts, sibling links and leaf contents.
  void ExpectTreeEquals(const TModel& model) {
    const int32_t root = tree_->GetRootPage();
    if (model.empty()) {
      EXPECT_EQ(root, 0);
      return;
    }
    ASSERT_NE(root, 0);
    std::vector<std::vector<int32_t>> levels;
    int32_t leafLevel = -1;
    EXPECT_EQ(CheckSubtree(root, 0, nullptr, levels, leafLevel), int32_t(model.size()));
    for (const std::vector<int32_t>& level : levels) {
      for (size_t i = 0; i < level.size(); ++i) {
        TPage* page = Page(level[i]);
        EXPECT_EQ(page->GetPriorPage(), i == 0 ? 0 : level[i - 1]);
        EXPECT_EQ(page->GetNextPage(), i + 1 == level.size() ? 0 : level[i + 1]);
        table_->ReleaseIndexPage(page);
      }
    }
    // In-order walk through the leaf links.
    auto it = model.begin();
    for (int32_t leaf : levels.back()) {
      TPage* page = Page(leaf);
      for (int32_t i = 1; i <= page->GetCount() && it != model.end(); ++i, ++it) {
        EXPECT_EQ(key_.CompareKeys(page->GetEntryKey(i), it->first.data(), key_.GetKeySize()),
                  0);
        EXPECT_EQ(page->GetEntryPointer(i), it->second);
      }
      table_->ReleaseIndexPage(page);
    }
    EXPECT_TRUE(it == model.end());
  }

  // Descends from the root as positioning does; answers the leaf's entry key and record number
  // and the ordinal of that entry in the whole index.
  bool DescendNearest(const TKey& target, bool nearest, TKey& found, int32_t& record,
                      int32_t& ordinal) {
    int32_t pageNo = tree_->GetRootPage();
    ordinal = 1;
    for (;;) {
      TPage* page = Page(pageNo);
      int32_t position = 0;
      const bool equal =
          SearchPageNearest(*table_, key_, *page, target.data(), nearest, position, ordinal);
      if (page->IsLeaf()) {
        found.assign(page->GetEntryKey(position), page->GetEntryKey(position) + key_.GetKeySize());
        record = page->GetEntryPointer(position);
        table_->ReleaseIndexPage(page);
        return equal;
      }
      pageNo = page->GetEntryPointer(position);
      table_->ReleaseIndexPage(page);
    }
  }

  // Descends with the linear range scan (end key above every key) or by ordinal.
  void DescendScan(const TKey& target, bool nearest, TKey& found, int32_t& ordinal) {
    TKey end(size_t(key_.GetKeySize()));
    key_.FillKeyHigh(end.data(), 0);
    int32_t pageNo = tree_->GetRootPage();
    ordinal = 1;
    for (;;) {
      TPage* page = Page(pageNo);
      int32_t position = 0;
      ScanPageInRange(*table_, key_, *page, target.data(), nearest, position, ordinal,
                      end.data());
      const int32_t pointer = page->GetEntryPointer(position);
      const bool leaf = page->IsLeaf();
      if (leaf) found.assign(page->GetEntryKey(position),
                             page->GetEntryKey(position) + key_.GetKeySize());
      table_->ReleaseIndexPage(page);
      if (leaf) return;
      pageNo = pointer;
    }
  }
  bool DescendOrdinal(int32_t n, int32_t last, TKey& found, bool& eof) {
    int32_t pageNo = tree_->GetRootPage();
    int32_t ordinal = 1;
    eof = false;
    for (;;) {
      TPage* page = Page(pageNo);
      int32_t position = 0;
      const bool equal =
          SearchPageByOrdinal(*table_, *page, n, 1, last, position, ordinal, eof);
      const int32_t pointer = page->GetEntryPointer(position);
      const bool leaf = page->IsLeaf();
      if (leaf) found.assign(page->GetEntryKey(position),
                             page->GetEntryKey(position) + key_.GetKeySize());
      table_->ReleaseIndexPage(page);
      if (leaf) return equal;
      pageNo = pointer;
    }
  }

  void ExpectSearchesAgree(const TModel& model, std::mt19937& random) {
    for (const auto& [k, record] : model) ASSERT_TRUE(tree_->KeyExists(k.data()));
    std::vector<const TKey*> byOrdinal;
    for (const auto& entry : model) byOrdinal.push_back(&entry.first);
    for (int i = 0; i < 100; ++i) {
      const int32_t n = int32_t(random() % byOrdinal.size()) + 1;
      TKey found;
      bool eof = false;
      EXPECT_TRUE(DescendOrdinal(n, int32_t(byOrdinal.size()), found, eof)) << n;
      EXPECT_EQ(found, *byOrdinal[size_t(n - 1)]);
      EXPECT_FALSE(eof);
    }
    std::uniform_int_distribution<int32_t> value(-50, 5050);
    for (int i = 0; i < 200; ++i) {
      const TKey probe = KeyOf(value(random), value(random) + 100000);
      const auto ceiling = model.lower_bound(probe);
      const auto floor = ceiling == model.begin() ? model.begin() : std::prev(ceiling);
      EXPECT_EQ(tree_->KeyExists(probe.data()), model.count(probe) == 1);
      TKey found;
      int32_t record = 0;
      int32_t ordinal = 0;
      // Nearest: the first key at least the probe within the leaf the descent reaches; when
      // that key starts the next leaf (or none is), the last smaller key, from which the
      // caller steps on.
      DescendNearest(probe, true, found, record, ordinal);
      const auto expectNear = ceiling != model.end() && found == ceiling->first ? ceiling : floor;
      EXPECT_EQ(found, expectNear->first);
      EXPECT_EQ(record, expectNear->second);
      EXPECT_EQ(ordinal, std::distance(model.begin(), expectNear) + 1);
      TKey scanned;
      int32_t scanOrdinal = 0;
      DescendScan(probe, true, scanned, scanOrdinal);
      EXPECT_EQ(scanned, found);
      EXPECT_EQ(scanOrdinal, ordinal);
      // Without nearest: the equal key, else the last smaller one (the first when none is).
      const auto expectAtMost =
          ceiling != model.end() && model.count(probe) == 1 ? ceiling : floor;
      DescendNearest(probe, false, found, record, ordinal);
      EXPECT_EQ(found, expectAtMost->first);
      EXPECT_EQ(record, expectAtMost->second);
      EXPECT_EQ(ordinal, std::distance(model.begin(), expectAtMost) + 1);
    }
  }

  // Pages on the free list; with the pages of the tree, every page of the file.
  // `count` steps, each deleting a random key or inserting a new one (IDs from `id` on), the
  // model following.
  void MixInsertsAndDeletes(TModel& model, std::mt19937& random,
                            std::uniform_int_distribution<int32_t>& value, int32_t& id,
                            int count) {
    for (int i = 0; i < count; ++i, ++id) {
      if (random() % 2 == 0 && !model.empty()) {
        auto it = model.begin();
        std::advance(it, random() % model.size());
        tree_->DeleteKey(it->first.data());
        model.erase(it);
      } else {
        const TKey k = KeyOf(value(random), id);
        if (tree_->KeyExists(k.data())) continue;
        tree_->InsertKey(k.data(), id);
        model.emplace(k, id);
      }
    }
  }

  int32_t FreePages() {
    int32_t count = 0;
    const TIndexFile& file = table_->IndexFile();
    for (int32_t n = file.Header().FreePage; n != 0 && count < 100000; ++count) {
      TPage* page = Page(n);
      n = page->GetNextPage();
      table_->ReleaseIndexPage(page);
    }
    return count;
  }

  TStartedEngine engine_;
  TTestTempDir dir_;
  std::unique_ptr<TDbUser> user_;
  TDataTable* table_ = nullptr;
  TKeyDescription key_;
  std::unique_ptr<TIndexTree> tree_;
};

TEST_P(BTreeTest, RandomInsertsAndDeletesKeepTheTreeEqualToASortedModel) {
  std::mt19937 random(12345);
  TModel model = NewModel();
  std::uniform_int_distribution<int32_t> value(0, GetParam().unique ? 5000 : 300);
  int32_t id = 1;
  int duplicates = 0;
  for (int i = 0; i < 4000; ++i, ++id) {
    const TKey k = KeyOf(value(random), id);
    if (tree_->KeyExists(k.data())) {
      ASSERT_TRUE(model.count(k) == 1);
      ++duplicates;
      EXPECT_EQ(RaisedCode([&] { tree_->RaiseDuplicateKey(); }), TABRA_KEYVIOL);
      continue;
    }
    ASSERT_EQ(model.count(k), 0u);
    tree_->InsertKey(k.data(), id);
    model.emplace(k, id);
  }
  EXPECT_EQ(duplicates > 0, GetParam().unique);
  {
    // Splits made a root branch with leaves and branches under it.
    TPage* root = Page(tree_->GetRootPage());
    EXPECT_EQ(root->GetKind(), PAGE_ROOT_BRANCH);
    table_->ReleaseIndexPage(root);
  }
  ExpectTreeEquals(model);
  ExpectSearchesAgree(model, random);

  // Delete half in random order, then check, with the tree written out and read back.
  std::vector<TKey> keys;
  for (const auto& entry : model) keys.push_back(entry.first);
  std::shuffle(keys.begin(), keys.end(), random);
  for (size_t i = 0; i < keys.size() / 2; ++i) {
    tree_->DeleteKey(keys[i].data());
    model.erase(keys[i]);
  }
  ExpectTreeEquals(model);
  Close();
  Open(false);
  ExpectTreeEquals(model);
  ExpectSearchesAgree(model, random);

  // Mixed inserts and deletes, then everything goes: every page returns to the free list.
  MixInsertsAndDeletes(model, random, value, id, 3000);
  ExpectTreeEquals(model);
  keys.clear();
  for (const auto& entry : model) keys.push_back(entry.first);
  std::shuffle(keys.begin(), keys.end(), random);
  for (size_t i = 0; i < keys.size(); ++i) {
    tree_->DeleteKey(keys[i].data());
    model.erase(keys[i]);
    if (i % 500 == 0) ExpectTreeEquals(model);
  }
  ExpectTreeEquals(model);
  EXPECT_EQ(FreePages(), table_->IndexFile().Header().NextPage - 1);
}

// An insert given the place a search found for its key lands where it would without it, also
// when the tree changed between the search and the insert (other keys went in or out, pages
// split or merged): then the positions no longer fit and the insert searches.
TEST_P(BTreeTest, InsertAtTheSearchedPlaceKeepsTheTreeEqualToASortedModel) {
  std::mt19937 random(777);
  TModel model = NewModel();
  std::uniform_int_distribution<int32_t> value(0, GetParam().unique ? 6000 : 400);
  int32_t id = 1;
  int duplicates = 0;
  for (int i = 0; i < 3000; ++i, ++id) {
    const TKey k = KeyOf(value(random), id);
    TTreePath place;
    if (tree_->SearchExactKey(k.data(), &place)) {
      ASSERT_EQ(model.count(k), 1u);
      ++duplicates;
      continue;
    }
    ASSERT_EQ(model.count(k), 0u);
    ASSERT_GE(place.Depth, model.empty() ? 0 : 1);
    if (i % 5 == 0) MixInsertsAndDeletes(model, random, value, id, 3);
    if (model.count(k) == 1) continue;  // the key went in meanwhile
    tree_->InsertKey(k.data(), id, &place);
    model.emplace(k, id);
  }
  EXPECT_EQ(duplicates > 0, GetParam().unique);
  ExpectTreeEquals(model);
  // Ascending keys, each at its place: every one goes after the last entry.
  for (int32_t v = 7000; v < 8500; ++v, ++id) {
    const TKey k = KeyOf(v, id);
    TTreePath place;
    ASSERT_FALSE(tree_->SearchExactKey(k.data(), &place));
    tree_->InsertKey(k.data(), id, &place);
    model.emplace(k, id);
  }
  ExpectTreeEquals(model);
  ExpectSearchesAgree(model, random);
}

// A search that starts from a place carried over from earlier walks (of other keys, before the
// tree changed under it) answers as a search from nothing and leaves the same place, and an
// insert given that place puts its key where an insert without it would: runs of ascending
// keys (each after the last entry), runs below every key, random keys, keys present, with
// deletes and splits and merges in between.
TEST_P(BTreeTest, SearchFromACarriedPlaceAgreesWithAFreshOne) {
  std::mt19937 random(4242);
  TModel model = NewModel();
  std::uniform_int_distribution<int32_t> value(0, 6000);
  TTreePath carried;
  carried.Depth = 0;
  int32_t id = 1;
  int32_t ascending = 7000;
  int32_t descending = -1;
  auto expectSamePlace = [&](const TKey& k) {
    TTreePath fresh;
    const bool found = tree_->SearchExactKey(k.data(), &fresh);
    EXPECT_EQ(tree_->SearchExactKey(k.data(), &carried), found);
    EXPECT_EQ(carried.Depth, fresh.Depth);
    for (int32_t level = 1; level <= std::min(carried.Depth, fresh.Depth); ++level)
      EXPECT_EQ(carried.Position[size_t(level)], fresh.Position[size_t(level)]) << level;
    EXPECT_EQ(found, model.count(k) == 1);
    return found;
  };
  for (int i = 0; i < 4000; ++i, ++id) {
    if (i % 10 == 3 && !model.empty()) {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      EXPECT_TRUE(expectSamePlace(it->first));
      continue;
    }
    const int run = i / 400 % 3;
    const int32_t v = run == 0 ? ascending++ : run == 1 ? value(random) : descending--;
    const TKey k = KeyOf(v, id);
    if (expectSamePlace(k)) continue;
    tree_->InsertKey(k.data(), id, &carried);
    model.emplace(k, id);
    // The place the insert took, as an appending cursor keeps it for its next walk.
    carried.Depth = tree_->Path().Depth;
    for (int32_t level = 1; level <= carried.Depth; ++level)
      carried.Position[size_t(level)] = tree_->Path().Position[size_t(level)];
    if (i % 9 == 0) MixInsertsAndDeletes(model, random, value, id, 4);
    if (::testing::Test::HasFailure()) break;
  }
  ExpectTreeEquals(model);
  ExpectSearchesAgree(model, random);
}

TEST_P(BTreeTest, AscendingAndDescendingRunsSplitAndMergeAtTheEdges) {
  TModel model = NewModel();
  for (int32_t v = 3000; v >= 1; --v) {
    const TKey k = KeyOf(v, v);
    tree_->InsertKey(k.data(), v);
    model.emplace(k, v);
  }
  for (int32_t v = 3001; v <= 6000; ++v) {
    const TKey k = KeyOf(v, v);
    tree_->InsertKey(k.data(), v);
    model.emplace(k, v);
  }
  ExpectTreeEquals(model);
  // From the front: every deletion replaces the first separator key on every level.
  for (int32_t v = 1; v <= 5000; ++v) {
    tree_->DeleteKey(KeyOf(v, v).data());
    model.erase(KeyOf(v, v));
  }
  ExpectTreeEquals(model);
  for (int32_t v = 6000; v > 5000; --v) {
    tree_->DeleteKey(KeyOf(v, v).data());
    model.erase(KeyOf(v, v));
  }
  ExpectTreeEquals(model);
}

TEST_P(BTreeTest, MissingKeyOnDeleteOrReplaceIsACorruptIndex) {
  const TKey present = KeyOf(7, 1);
  const TKey absent = KeyOf(8, 2);
  EXPECT_EQ(RaisedCode([&] { tree_->DeleteKey(present.data()); }), TABRA_INDEXCORRUPT);
  tree_->InsertKey(present.data(), 1);
  EXPECT_EQ(RaisedCode([&] { tree_->DeleteKey(absent.data()); }), TABRA_INDEXCORRUPT);
  EXPECT_EQ(RaisedCode([&] { tree_->ReplaceKey(absent.data(), present.data(), 1); }),
            TABRA_INDEXCORRUPT);
  tree_->ReplaceKey(present.data(), absent.data(), 2);
  TModel model = NewModel();
  model.emplace(absent, 2);
  ExpectTreeEquals(model);
}

TEST_P(BTreeTest, SingleKeyTreeIsARootLeafAndDeletingItEmptiesTheSlot) {
  const TKey k = KeyOf(42, 1);
  tree_->InsertKey(k.data(), 1);
  TPage* root = Page(tree_->GetRootPage());
  EXPECT_EQ(root->GetKind(), PAGE_ROOT_LEAF);
  EXPECT_EQ(root->GetCount(), 1);
  table_->ReleaseIndexPage(root);
  tree_->DeleteKey(k.data());
  EXPECT_EQ(tree_->GetRootPage(), 0);
  EXPECT_FALSE(tree_->KeyExists(k.data()));
  EXPECT_EQ(FreePages(), 1);
}

TEST_P(BTreeTest, RepairChecksAcceptASoundTreeAndRejectWrongCountsAndRecords) {
  Close();
  {
    TDbUser writer(dir_.Path());
    for (int32_t id = 1; id <= 300; ++id) coretest::AppendRecord(writer.Table("t"), id);
  }
  Open(false);
  for (int32_t record = 1; record <= 300; ++record)
    tree_->InsertKey(KeyOf(record * 7 % 1000, record).data(), record);
  EXPECT_TRUE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, 300));
  EXPECT_FALSE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, 299));
  EXPECT_TRUE(tree_->VerifyIndexKey(KeyOf(7, 1).data(), 1));
  EXPECT_FALSE(tree_->VerifyIndexKey(KeyOf(7, 1).data(), 2));
  EXPECT_FALSE(tree_->VerifyIndexKey(KeyOf(8, 1000).data(), 1));
  // A record number beyond the data file's slots.
  tree_->InsertKey(KeyOf(5000, 301).data(), 301);
  EXPECT_FALSE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, 301));
  tree_->DeleteKey(KeyOf(5000, 301).data());
  // A branch entry whose count is off.
  TPage* root = Page(tree_->GetRootPage());
  ASSERT_TRUE(root->IsBranch());
  root->IncEntryCount(1);
  table_->ReleaseIndexPage(root);
  EXPECT_FALSE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, 301));
  EXPECT_FALSE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, 300));
  // Dropping the whole tree gives every page back.
  tree_->FreeTree();
  EXPECT_EQ(tree_->GetRootPage(), 0);
  EXPECT_EQ(FreePages(), table_->IndexFile().Header().NextPage - 1);
}

// A tree written from sorted keys is one the incremental code and the repair checks take as
// their own: same shape rules and contents as the model, and inserts and deletes go on from it
// until every page is free again. Sizes from empty over one page to several branch levels.
TEST_P(BTreeTest, TreeWrittenFromSortedKeysIsSoundAndKeepsChangingIncrementally) {
  constexpr int32_t kRecords = 2500;
  Close();
  {
    TDbUser writer(dir_.Path());
    for (int32_t id = 1; id <= kRecords; ++id) coretest::AppendRecord(writer.Table("t"), id);
  }
  Open(false);
  for (const int32_t size : {0, 1, 7, 60, kRecords}) {
    SCOPED_TRACE(size);
    std::mt19937 random(uint32_t(size) + 7);
    std::uniform_int_distribution<int32_t> value(0, GetParam().unique ? size * 2 + 1 : 40);
    TModel model = NewModel();
    TSortedKeys keys(key_);
    std::vector<int32_t> expectedDuplicates;
    // Descending record numbers within equal values would show a sort that loses their order.
    for (int32_t record = 1; record <= size; ++record) {
      const TKey k = KeyOf(value(random), record);
      keys.Add(k.data(), record);
      if (!model.emplace(k, record).second) expectedDuplicates.push_back(record);
    }
    keys.Sort();
    const std::vector<int32_t> duplicates =
        GetParam().unique ? keys.TakeDuplicates() : std::vector<int32_t>{};
    EXPECT_EQ(duplicates, expectedDuplicates);
    WriteSortedTree(*table_, 1, key_, keys);
    ExpectTreeEquals(model);
    if (size > 0) {
      EXPECT_TRUE(tree_->VerifyIndexPage(tree_->GetRootPage(), nullptr, int32_t(model.size())));
      for (const auto& [k, record] : model) ASSERT_TRUE(tree_->VerifyIndexKey(k.data(), record));
    }
    if (size > 0) {
      ExpectSearchesAgree(model, random);
      // A second build into a tree that is not empty is a fault of the caller.
      EXPECT_THROW(WriteSortedTree(*table_, 1, key_, keys), std::logic_error);
    }

    int32_t id = size + 1;
    MixInsertsAndDeletes(model, random, value, id, 600);
    ExpectTreeEquals(model);
    while (!model.empty()) {
      tree_->DeleteKey(model.begin()->first.data());
      model.erase(model.begin());
    }
    EXPECT_EQ(tree_->GetRootPage(), 0);
    EXPECT_EQ(FreePages(), table_->IndexFile().Header().NextPage - 1);
  }
}

// The sort of a build orders keys as the index compares them and equal keys by record number,
// whatever order they arrive in: random with many repeats, ascending, descending, ascending but
// for the last key, negative and positive numbers, and texts alike over their first 16 bytes and
// beyond; enough keys that the sort goes by the bytes of the prefix where few of them vary
// (short texts, numbers) and by comparisons where many do (long random texts).
TEST_P(BTreeTest, SortedKeysFollowTheIndexOrderThenTheRecordNumber) {
  constexpr int32_t kKeys = 12000;
  std::mt19937 random(11);
  std::uniform_int_distribution<int32_t> repeats(0, 50), wide(0, 999), letter('A', 'Z');
  const auto text = [&](size_t length) {
    std::string t;
    for (size_t i = 0; i < length; ++i) t += char(letter(random));
    return t;
  };
  const std::function<TKey(int32_t)> inputs[] = {
      [&](int32_t r) { return KeyOf(repeats(random), r); },
      [&](int32_t r) { return KeyOf(r / 3, r); },
      [&](int32_t r) { return KeyOf(kKeys - r, r); },
      // In order but for the last key, which sorts first.
      [&](int32_t r) { return KeyOf(r == kKeys ? -1 : r / 2, r); },
      [&](int32_t r) { return KeyOf(wide(random) * 40000 - 20000000, r); },
      [&](int32_t r) {
        const int32_t v = wide(random);
        return KeyOf(v, r, "abcdefghijklmnopq" + std::to_string(v % 97));
      },
      [&](int32_t r) { return KeyOf(repeats(random), r, text(3)); },
      [&](int32_t r) { return KeyOf(repeats(random), r, text(15)); },
  };
  for (size_t input = 0; input < std::size(inputs); ++input) {
    SCOPED_TRACE(input);
    TSortedKeys keys(key_);
    std::vector<std::pair<TKey, int32_t>> expected;
    for (int32_t r = 1; r <= kKeys; ++r) {
      expected.emplace_back(inputs[input](r), r);
      keys.Add(expected.back().first.data(), r);
    }
    std::stable_sort(expected.begin(), expected.end(), [this](const auto& a, const auto& b) {
      return key_.CompareKeys(a.first.data(), b.first.data(), key_.GetKeySize()) < 0;
    });
    keys.Sort();
    ASSERT_EQ(keys.Size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(keys.RecordNo(i), expected[i].second) << i;
      ASSERT_EQ(TKey(keys.Key(i), keys.Key(i) + key_.GetKeySize()), expected[i].first) << i;
    }
  }
}

TEST_P(BTreeTest, DuplicateKeyMessageNamesTheIndexOrPrimary) {
  auto textOf = [](const TIndexTree& tree) {
    try {
      tree.RaiseDuplicateKey();
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_KEYVIOL);
      return e.ErrorText();
    }
    return std::string();
  };
  EXPECT_EQ(textOf(*tree_), "Duplicate key found in the index 'ByValue' of the table 't'");
  TKeyDescription primaryKey;
  const TDataTable& t = *table_;
  primaryKey.Load(0, table_->IndexFile().GetIndexDef(0),
                  [&t](int32_t n) { return t.GetFieldByNumber(n); }, 0,
                  GetLocaleOrder(GetDataEngine(), 0), table_->DataFile().GetRecordSize(), {});
  const TIndexTree primary(*table_, 0, primaryKey);
  EXPECT_EQ(textOf(primary), "Duplicate key found in the index 'Primary' of the table 't'");
}

// A split by count can leave the left half of a compressed leaf over the usable size when its
// keys compress badly and the right half's well; entries then move right until both fit.
TEST_P(BTreeTest, CompressedSplitMovesEntriesUntilBothHalvesFit) {
  if (GetParam().field != 3 || GetParam().compression != KEY_COMPRESS_BOTH || !GetParam().unique)
    GTEST_SKIP();
  TModel model = NewModel();
  auto add = [&](const std::string& text, int32_t record) {
    const TKey k = KeyOf(0, record, text);
    tree_->InsertKey(k.data(), record);
    model.emplace(k, record);
  };
  // Three keys that share almost nothing, then 22 that share all but one character and end in
  // zeros, so that each packs into a few bytes: 1,008 of the 1,011 usable bytes.
  const std::string shared = "C" + std::string(251, 'y');
  add("A" + std::string(289, 'z'), 1);
  add("B" + std::string(289, 'z'), 2);
  add(shared + "0", 3);
  for (int i = 0; i < 22; ++i) add(shared + char('1' + i), 10 + i);
  TPage* root = Page(tree_->GetRootPage());
  EXPECT_EQ(root->GetKind(), PAGE_ROOT_LEAF);
  EXPECT_EQ(root->GetCount(), 25);
  table_->ReleaseIndexPage(root);
  // Another badly compressed key at the front: the count split keeps 13 entries, four of them
  // long, which cannot fit.
  add("@" + std::string(289, 'z'), 4);
  ExpectTreeEquals(model);
  root = Page(tree_->GetRootPage());
  EXPECT_EQ(root->GetKind(), PAGE_ROOT_BRANCH);
  EXPECT_EQ(root->GetCount(), 2);
  EXPECT_LT(root->GetEntryCount(1), 13);
  table_->ReleaseIndexPage(root);
  Close();
  Open(false);
  ExpectTreeEquals(model);
}

const TTreeCase kCases[] = {
    {"IntegerUnique", 1, true, KEY_COMPRESS_NONE},
    {"IntegerNonUnique", 1, false, KEY_COMPRESS_NONE},
    {"TextUnique", 2, true, KEY_COMPRESS_NONE},
    {"TextNonUniqueLeading", 2, false, KEY_COMPRESS_LEADING},
    {"TextUniqueTrailing", 2, true, KEY_COMPRESS_TRAILING},
    {"TextNonUniqueBoth", 2, false, KEY_COMPRESS_BOTH},
    {"TextUniqueBoth", 2, true, KEY_COMPRESS_BOTH},
    // Three keys a page: branches that fall to one entry have no sibling under their parent.
    {"LongTextUnique", 3, true, KEY_COMPRESS_NONE},
    {"LongTextNonUniqueLeading", 3, false, KEY_COMPRESS_LEADING},
    {"LongTextUniqueBoth", 3, true, KEY_COMPRESS_BOTH},
};
INSTANTIATE_TEST_SUITE_P(Shapes, BTreeTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tb
