// A cursor's appends start each tree walk at the place its previous append took, and the key
// insertion into the first index written takes the way down that index's unique check kept
// (cursorrecords.cpp, TTreeWalk): they must find every duplicate and write every page exactly as
// walks from the root would. Two databases take the same script of writes: in the first, two
// cursors open throughout, so that each append of the first starts from its last place, which
// the other's writes and the first's own out-of-order keys make stale; in the second, each
// write through a cursor opened for it alone, whose walks start from nothing, and every
// insertion walks down from the root again. The answers (slots, 9729 refusals) and the tables'
// files must be the same, byte for byte. With a unique code index the check of that index lets
// go of the kept way down; with a non-unique one the insertion takes it; with a cache of a few
// index pages the check lets go of it half way, where a page is not cached.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::TDbUser;
using recordtest::TRecordImage;

using recordtest::kCode;
using recordtest::kId;
using recordtest::kQty;

// One write of the script. Kinds: 0 append through the first cursor, ascending codes; 1 the
// same through the second cursor; 2 a code below every other; 3 a random code (sometimes
// taken); 4 a code taken; 5 a record ID of the caller's (taken or freed, or new: the tree's
// middle), or on the auto-increment primary key an Id of the caller's; 6 a delete through the
// second cursor.
struct TStep {
  int Kind = 0;
  std::string Code;
  int32_t Qty = 0;
  int32_t Value = 0;  // kind 5: the record ID or Id; kind 6: which live record, modulo their count
};

std::vector<TStep> MakeScript(int32_t count) {
  std::mt19937 random(2026);
  std::vector<TStep> steps;
  int32_t ascending = 0;
  int32_t low = 99999;
  auto pad = [](int32_t n) {
    std::string digits = std::to_string(n);
    return std::string(5 - std::min<size_t>(digits.size(), 5), '0') + digits;
  };
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t roll = random() % 100;
    TStep step;
    step.Qty = random() % 4 == 0 ? int32_t(random() % 50) : i;
    step.Kind = roll < 60 ? 0 : roll < 68 ? 1 : roll < 74 ? 2 : roll < 82 ? 3 : roll < 86 ? 4
                : roll < 92 ? 5 : 6;
    step.Value = int32_t(random() % uint32_t(i + 2)) + 1;
    switch (step.Kind) {
      case 0: step.Code = "C" + pad(ascending++); break;
      case 1: step.Code = "D" + pad(ascending++); break;
      case 2: step.Code = "A" + pad(low--); break;
      case 3: step.Code = "C" + pad(int32_t(random() % uint32_t(ascending + 1))); break;
      case 4: step.Code = "C" + pad(ascending > 0 ? ascending - 1 : 0); break;
      case 5: step.Code = "K" + pad(i); break;
      default: break;
    }
    steps.push_back(step);
  }
  return steps;
}

// A data file's image with what differs between the runs whatever the appends do zeroed: the
// time of the last header write (8 bytes at 63), and the link bytes (1..4) of the slots in use,
// where a read of the record stamps its slot number into the cached image (an open cursor
// reads its current record again after another's write; inside a transaction that image is
// still to be written). The link of a free slot, which carries the free list, stays.
void MaskDataFile(std::string& bytes) {
  if (bytes.size() < DATA_HEADER_SIZE) return;
  bytes.replace(63, 8, 8, '\0');
  const auto u16 = [&](size_t at) {
    return size_t(uint8_t(bytes[at])) | size_t(uint8_t(bytes[at + 1])) << 8;
  };
  const size_t recordSize = u16(45);
  if (recordSize < 25) return;
  for (size_t at = DATA_HEADER_SIZE + 768 * u16(47); at + recordSize <= bytes.size();
       at += recordSize)
    if (bytes[at] != RECORD_FREE) bytes.replace(at + 1, 4, 4, '\0');
}

// The files of a directory by name, data files masked.
std::map<std::string, std::string> FilesOf(const std::string& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (entry.path().extension() == ".dat") MaskDataFile(bytes);
    files[entry.path().filename().string()] = std::move(bytes);
  }
  return files;
}

struct TRunCase {
  const char* Name;
  bool InTransaction;    // one transaction committed every 150 writes, as INSERT ... SELECT does
  bool RecordIDPrimary;  // the primary index on the record ID, else on the auto-increment Id
  bool CodeUnique = true;
  bool SmallCache = false;  // the index file caches a few pages only
};

// The engine's index cache size for a test, put back afterwards.
class TIndexCacheSize {
public:
  explicit TIndexCacheSize(bool small) : saved_(GetDataEngine().MaxTableIndexBufferCount) {
    if (small) GetDataEngine().MaxTableIndexBufferCount = 3;
  }
  ~TIndexCacheSize() { GetDataEngine().MaxTableIndexBufferCount = saved_; }
  TIndexCacheSize(const TIndexCacheSize&) = delete;
  TIndexCacheSize& operator=(const TIndexCacheSize&) = delete;

private:
  int32_t saved_;
};

// Whether appends keep their check's way down, put back afterwards.
class TKeptWalks {
public:
  explicit TKeptWalks(bool on) : saved_(AppendKeepsTreeWalks) { AppendKeepsTreeWalks = on; }
  ~TKeptWalks() { AppendKeepsTreeWalks = saved_; }
  TKeptWalks(const TKeptWalks&) = delete;
  TKeptWalks& operator=(const TKeptWalks&) = delete;

private:
  bool saved_;
};

class AppendPlacesTest : public ::testing::TestWithParam<TRunCase> {
protected:
  // Runs the script in a new database; answers each write's slot or error code (negative).
  // With `carried`, two cursors serve every write; else each write opens its own.
  std::vector<int32_t> Run(const std::string& directory, const std::vector<TStep>& steps,
                           bool carried) {
    std::vector<int32_t> answers;
    const TKeptWalks walks(carried);
    TDbUser user(directory);
    TDataDirectory& db = user.Db();
    recordtest::CreateItemsTable(db, "t", 1024, GetParam().RecordIDPrimary,
                                 GetParam().CodeUnique);
    std::unique_ptr<TDataCursor> first;
    std::unique_ptr<TDataCursor> second;
    auto cursor = [&](std::unique_ptr<TDataCursor>& kept) -> TDataCursor& {
      if (!kept) kept = recordtest::OpenCursor(db, "t");
      return *kept;
    };
    std::vector<int32_t> live;  // slots, in the order their records went in
    if (GetParam().InTransaction) db.StartTransaction(false);
    for (size_t i = 0; i < steps.size(); ++i) {
      const TStep& step = steps[i];
      TDataCursor& writer = cursor(step.Kind == 1 || step.Kind == 6 ? second : first);
      if (step.Kind == 6) {
        if (live.empty()) continue;
        const size_t at = size_t(step.Value) % live.size();
        writer.ReadPhysicalRecord(live[at]);
        TRecordImage r(writer);
        r.LoadCurrent();
        writer.DeleteRecord(r.Data(), false);
        answers.push_back(live[at]);
        live.erase(live.begin() + std::ptrdiff_t(at));
      } else {
        TRecordImage r(writer);
        r.SetText(kCode, step.Code);
        r.SetInt(kQty, step.Qty);
        const bool kept = step.Kind == 5;
        if (kept && GetParam().RecordIDPrimary) {
          TDataCursor::SetBufferRecordID(r.Data(), step.Value);
          writer.KeepRecordIDs = true;
        } else if (kept) {
          r.SetInt(kId, step.Value);
        }
        const int32_t code = RaisedCode([&] {
          writer.AppendRecord(r.Data(), {.KeepAutoIncValues = kept, .ComputeHash = true});
        });
        writer.KeepRecordIDs = false;
        answers.push_back(code != 0 ? -code : r.Slot());
        if (code == 0) live.push_back(r.Slot());
      }
      if (!carried) {
        first.reset();
        second.reset();
      }
      if (GetParam().InTransaction && i % 150 == 149) db.Commit({});
    }
    if (GetParam().InTransaction) db.Commit({.End = true});
    const std::string problems = recordtest::VerifyTable(cursor(first));
    EXPECT_EQ(problems, "");
    return answers;
  }

  coretest::TStartedEngine engine_{50};
  TIndexCacheSize cacheSize_{GetParam().SmallCache};
  TTestTempDir carriedDir_;
  TTestTempDir freshDir_;
};

TEST_P(AppendPlacesTest, AppendsFromTheirLastPlaceWriteTheFilesOfAppendsFromTheRoot) {
  const std::vector<TStep> steps = MakeScript(1500);
  const std::vector<int32_t> carried = Run(carriedDir_.Path(), steps, true);
  const std::vector<int32_t> fresh = Run(freshDir_.Path(), steps, false);
  EXPECT_EQ(carried, fresh);
  // Every kind of answer came up: duplicates of the code (where unique) and of the record ID
  // or Id refused.
  int refused = 0;
  for (int32_t answer : carried) refused += answer == -9729 ? 1 : 0;
  EXPECT_GT(refused, GetParam().CodeUnique ? 50 : 10);
  const std::map<std::string, std::string> carriedFiles = FilesOf(carriedDir_.Path());
  const std::map<std::string, std::string> freshFiles = FilesOf(freshDir_.Path());
  ASSERT_FALSE(carriedFiles.empty());
  ASSERT_EQ(carriedFiles.size(), freshFiles.size());
  for (const auto& [name, bytes] : carriedFiles) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(freshFiles.count(name));
    EXPECT_EQ(bytes.size(), freshFiles.at(name).size());
    EXPECT_TRUE(bytes == freshFiles.at(name));
  }
}

const TRunCase kRuns[] = {
    {"RecordIDPrimaryOneWriteAtATime", false, true},
    {"RecordIDPrimaryInOneTransaction", true, true},
    {"IdPrimaryOneWriteAtATime", false, false},
    {"IdPrimaryInOneTransaction", true, false},
    {"RecordIDPrimaryAloneUniqueOneWriteAtATime", false, true, false},
    {"RecordIDPrimaryAloneUniqueInOneTransaction", true, true, false},
    {"IdPrimaryAloneUniqueOneWriteAtATime", false, false, false},
    {"IdPrimaryAloneUniqueInOneTransaction", true, false, false},
    {"RecordIDPrimaryAloneUniqueSmallCacheOneWriteAtATime", false, true, false, true},
    {"IdPrimaryAloneUniqueSmallCacheInOneTransaction", true, false, false, true}};

INSTANTIATE_TEST_SUITE_P(Runs, AppendPlacesTest, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tb
