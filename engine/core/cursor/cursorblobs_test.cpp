/*
 * Exercises a cursor's BLOB calls against a small table whose tiny blocks turn short values into
 * chains, and checks the open buffers, the record images, the chains and the free list. SetValue
 * fills an open buffer through a record image, Post moves changed buffers into chains and returns
 * an image with the stored references, and Append or Store then puts that image into a data slot.
 * What ties these steps together is the reference inside the image's BLOB field, so the order of
 * calls matters. The last test forks a second process, which has to happen before the parent
 * starts its own engine.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/indexdef.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::RaisedText;
using coretest::TDbUser;
using coretest::TStartedEngine;

// The blobs table: Id INTEGER (primary index), Grp INTEGER (secondary index 1, not unique),
// Memo BLOB, Packed BLOB stored compressed at level 6. Blocks of 64 bytes hold 46 data bytes,
// so short values already make chains of several blocks.
constexpr int32_t F_ID = 1;
// Also the field that one test alters to make a key of index 1 impossible to find.
constexpr int32_t F_GRP = 2;
constexpr int32_t F_MEMO = 3;
constexpr int32_t F_PACKED = 4;
constexpr int32_t BLOCK_SIZE = 64;
constexpr int32_t BLOCK_DATA = BLOCK_SIZE - BlobBlockHeaderSize;

// Builds the definitions in dependency order: field sizes first, then offsets over the whole list,
// then index key sizes, which look the finished fields up by number.
void CreateBlobTable(TDataDirectory& db, const std::string& name) {
  auto field = [](int16_t number, const char* fieldName, uint8_t type, uint8_t subType,
                  uint8_t compression) {
    TFieldDefinition d = EmptyFieldDefinition();
    d.FieldNo = number;
    d.Name.Set(fieldName);
    d.DataType = type;
    d.SubType = subType;
    d.Compression = compression;
    // Run after the type and subtype are set, since the physical size is derived from the
    // definition as it stands at this point.
    CalcFieldPhysicalSize(d);
    CopyFieldScale(d);
    return d;
  };
  std::vector<TFieldDefinition> fields = {
      field(F_ID, "Id", FLD_INTEGER, 0, 0), field(F_GRP, "Grp", FLD_INTEGER, 0, 0),
      field(F_MEMO, "Memo", FLD_BLOB, FLDSUB_MEMO, 0),
      field(F_PACKED, "Packed", FLD_BLOB, FLDSUB_MEMO, 6)};
  AssignFieldOffsets(fields);
  // Field numbers start at 1, so number n is element n - 1. With four fields, 4 gives Packed,
  // while 0 and 5 give null instead of reading outside the vector.
  TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
    return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
  };
  auto index = [&](const char* indexName, uint16_t fieldNo, bool unique, bool primary) {
    TIndexDefinition d = EmptyIndexDefinition();
    d.Name.Set(indexName);
    d.FieldNumbers[0] = fieldNo;
    d.Unique = unique ? 1 : 0;
    AssignIndexKeySize(d, primary, lookup, 4096, {.Table = name});
    return d;
  };
  // The position in this list is the index number the tests use: 0 is the unique primary index on
  // Id, 1 is ByGrp.
  std::vector<TIndexDefinition> indexes = {index("", F_ID, true, true),
                                           index("ByGrp", F_GRP, false, false)};
  TTableCreateSettings settings;
  settings.Fields = fields;
  settings.Indexes = indexes;
  settings.BlobBlockSize = BLOCK_SIZE;
  // CreateTable hands back a table that is given up at once; the cursors open it again by name.
  db.ReleaseTable(db.CreateTable(name, std::string(), settings));
}

// Makes values in which a misplaced or repeated block shows up. Each run of 26 letters starts one
// letter later than the run before: position 0 is 'a', position 26 is 'a' + (182 + 1) % 26 = 'b'.
// The text repeats only after 676 characters, and a shorter pattern is a prefix of a longer one.
std::string Pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
  return s;
}

using TImage = std::vector<uint8_t>;

// --- Working on record images the way the record operations do -----------------------------------

TImage NewImage(TDataCursor& c, int32_t id, int32_t grp = 0) {
  // Zero bytes leave both BLOB fields without a value: reference 0, not-null flag off, ID 0.
  TImage image(size_t(c.GetRecordSize()), 0);
  c.SetField(F_ID, image.data(), false, false, &id);
  c.SetField(F_GRP, image.data(), false, false, &grp);
  return image;
}

// The field's whole value := bytes (opened for writing by the client).
void SetValue(TDataCursor& c, TImage& edit, int32_t field, const std::string& bytes) {
  // Opening swaps the stored reference in `edit` for that of an open buffer, so the calls below
  // must get this same image. The value stays open until Post or a free call releases it.
  c.OpenBlob(field, edit.data(), BlobModeReadWrite, false, false, false);
  // Without the cut to zero, a shorter new value would keep the tail of the old one: writing 92
  // bytes over 460 would still leave 460.
  c.TruncateBlob(field, edit.data(), false, 0);
  c.PutBlob(field, edit.data(), false, 0, int32_t(bytes.size()), bytes.data());
}

// Writes the changed values of `edit` as a post does (under the write lock), and returns the
// record image to be stored; the client's buffers are released from `edit` afterwards.
TImage Post(TDataCursor& c, TImage& edit) {
  // Works on a copy, because `edit` must keep its references to the open buffers until
  // ReleaseRecordBlobs has used them to find those buffers.
  TImage image = edit;
  c.WriteLock();
  try {
    // The three steps depend on each other. Stamping puts the new ID into the image and the
    // changed buffers, writing puts the buffers into blocks under that ID, and only then are there
    // first block numbers for StoreBlobHandles to put in place of the open references.
    c.StampModifiedBlobs(image.data(), false);
    c.WriteModifiedBlobs();
    c.StoreBlobHandles(image.data(), false);
    // Drops just the engine's own buffers; those the client opened stay until the release after
    // the unlock.
    c.FreeAllBlobs(false, true);
    c.FlushBuffers({.BlobsWritten = true, .DataWritten = true});
  } catch (...) {
    // The lock is given back on failure too, so a test that expects an error can go on using the
    // cursor. In that case `edit` keeps its open values.
    c.WriteUnlock();
    throw;
  }
  c.WriteUnlock();
  c.ReleaseRecordBlobs(edit.data(), false);
  return image;
}

// Post, then the image into a new data slot with its keys; returns the stored image.
TImage Append(TDataCursor& c, TImage& edit) {
  // Post takes and returns the write lock by itself, so the slot and keys are written under a
  // second lock. The chains exist before any slot refers to them.
  TImage image = Post(c, edit);
  c.WriteLock();
  try {
    TDataCursor::SetBufferRecordID(image.data(), c.NextRecordID());
    TRecord* slot = nullptr;
    if (!c.AllocateRecordSlot(slot)) throw std::runtime_error("no slot");
    const int32_t n = slot->Number();
    // The number goes into the image before the copy, so that the slot and the returned image
    // agree. Store, Remove and the reading of stale copies find the slot again through it.
    TDataCursor::SetBufferRecordNumber(image.data(), n);
    // Copies the table's record size, not the cursor's, which is the size the image was allocated
    // with.
    std::memcpy(slot->Data(), image.data(), size_t(c.GetTableRecordSize()));
    // Status 0 marks a slot in use; the removal tests expect 1 for a freed one.
    slot->SetStatus(0);
    slot->SetSlotNumber(n);
    slot->Modified = true;
    c.ReleaseRecordBuffer(slot);
    c.IncrementRecordCount();
    const int32_t active = c.ActiveIndex();
    // The bound is inclusive because index 0 is the primary one and the secondary indexes are
    // numbered from 1.
    for (int32_t index = 0; index <= c.Table()->IndexFile().GetIndexCount(); ++index) {
      c.SelectIndex(index);
      std::vector<uint8_t> key(size_t(c.KeyDesc().GetKeySize()));
      c.BuildKey(image.data(), key.data());
      c.InsertKey(key.data(), n);
    }
    // The loop moved the cursor's active index, so the caller's choice is put back.
    c.SelectIndex(active);
    c.FlushBuffers({.BlobsWritten = true, .IndexWritten = true, .DataWritten = true});
  } catch (...) {
    c.WriteUnlock();
    throw;
  }
  c.WriteUnlock();
  return image;
}

// The stored slot := image (a post of a changed record).
void Store(TDataCursor& c, const TImage& image) {
  c.WriteLock();
  try {
    TRecord* slot = nullptr;
    if (!c.FetchRecordBuffer(TDataCursor::GetBufferRecordNumber(image.data()), 0, false, slot))
      throw std::runtime_error("slot unreadable");
    std::memcpy(slot->Data(), image.data(), size_t(c.GetTableRecordSize()));
    // Marks the slot as changed after the copy and before its release, so that the flush below has
    // something to write.
    slot->Modified = true;
    c.ReleaseRecordBuffer(slot);
    c.FlushBuffers({.BlobsWritten = true, .IndexWritten = true, .DataWritten = true});
  } catch (...) {
    c.WriteUnlock();
    throw;
  }
  c.WriteUnlock();
}

// The field's value as a reader of `image` sees it (through a copy of the image).
std::string ReadValue(TDataCursor& c, const TImage& image, int32_t field) {
  // Opening rewrites the field's reference. The copy takes that change, and the caller's image
  // keeps naming its chain and can be read again.
  TImage copy = image;
  const int32_t size = c.OpenBlob(field, copy.data(), BlobModeRead, false, false, false);
  std::string value(size_t(size), '\0');
  // The count returned must equal the size reported by the open, so a short read fails here even
  // before the text is compared.
  EXPECT_EQ(c.GetBlob(field, copy.data(), false, 0, size, value.data()), size);
  c.FreeBlob(field, copy.data(), false, false);
  return value;
}

// The sign of the result tells the field's state: 0 means no value, a positive number is the first
// block of a stored chain, and a negative one names a buffer open in some cursor.
int32_t Reference(const TDataCursor& c, int32_t field, const TImage& image) {
  bool isNull = true;
  int32_t reference = 0;
  c.GetField(field, image.data(), isNull, &reference);
  return reference;
}

// Gives each test a table of its own with nothing in it, so block numbers start at 1 and the tests
// can name exact blocks.
class CursorBlobsTest : public coretest::TDatabaseTest {
protected:
  void SetUp() override {
    CreateBlobTable(Db(), "blobs");
    cursor_ = OpenCursor();
  }

  // These references are valid as long as cursor_ is open on the table; BlobFile() goes through
  // the cursor to the shared table object.
  TDataCursor& C() { return *cursor_; }
  TDataTable& Table() { return *C().Table(); }
  TBlobFile& BlobFile() { return Table().BlobFile(); }

  // Each call gives an independent cursor with its own list of open values, which lets a test
  // check that references do not carry over from one cursor to another.
  std::unique_ptr<TDataCursor> OpenCursor() {
    auto cursor = std::make_unique<TDataCursor>(Db());
    cursor->SetTableName("blobs");
    cursor->Open();
    return cursor;
  }

  // The wrappers supply the fixture's cursor. The tb:: qualifier is needed: inside the class the
  // member names hide the free functions, which the process test at the end calls directly because
  // it has no fixture.
  TImage NewImage(int32_t id, int32_t grp = 0) { return tb::NewImage(C(), id, grp); }
  void SetValue(TImage& edit, int32_t field, const std::string& bytes) {
    tb::SetValue(C(), edit, field, bytes);
  }
  TImage Post(TImage& edit) { return tb::Post(C(), edit); }
  TImage Append(TImage& edit) { return tb::Append(C(), edit); }
  void Store(const TImage& image) { tb::Store(C(), image); }
  std::string ReadValue(TDataCursor& c, const TImage& image, int32_t field) {
    return tb::ReadValue(c, image, field);
  }
  std::string ReadValue(const TImage& image, int32_t field) {
    return tb::ReadValue(C(), image, field);
  }
  static int32_t Reference(const TDataCursor& c, int32_t field, const TImage& image) {
    return tb::Reference(c, field, image);
  }
  int32_t Reference(int32_t field, const TImage& image) { return Reference(C(), field, image); }
  // Reads the flag byte at the field's offset directly, so it shows what is in the image and not
  // what the cursor would answer.
  bool NotNull(int32_t field, const TImage& image) {
    return image[C().GetFieldDef(field)->Offset] != 0;
  }
  // The ID lies five bytes after the field's offset, behind the flag byte and the reference. It is
  // copied out with memcpy because that position need not be aligned for an int32_t.
  int32_t BlobID(int32_t field, const TImage& image) {
    int32_t id = 0;
    std::memcpy(&id, image.data() + C().GetFieldDef(field)->Offset + 5, 4);
    return id;
  }

  // Block n's header fields as the cache holds them.
  struct TBlockInfo {
    int32_t Prior, Next, BlobID, BlobSize;
    uint16_t Used;
  };
  // Copies the header out before the block is released, so the result stays valid whatever happens
  // to the cached block later.
  TBlockInfo Block(int32_t n) {
    TBlock* block = nullptr;
    EXPECT_TRUE(Table().GetBlobBlock(nullptr, n, 0, false, block));
    TBlockInfo info{block->GetPriorBlock(), block->GetNextBlock(), block->GetBlobID(),
                    block->GetBlobSize(), block->GetUsedBytes()};
    Table().ReleaseBlobBlock(block);
    return info;
  }
  // Follows the Next links from `first`; 0 gives an empty list. The limit of 1000 ends the walk if
  // the links form a loop, and is far above the longest chain here, 109 blocks.
  std::vector<int32_t> Chain(int32_t first) {
    std::vector<int32_t> blocks;
    for (int32_t n = first; n != 0 && blocks.size() < 1000; n = Block(n).Next) blocks.push_back(n);
    return blocks;
  }

  // Opened in SetUp once the table exists, and owned by the fixture.
  std::unique_ptr<TDataCursor> cursor_;
};

// --- Opening, reading and writing in memory ----------------------------------------------------

TEST_F(CursorBlobsTest, AnEmptyValueOpensWithSizeZeroAndItsNotNullFlagOff) {
  TImage edit = NewImage(1);
  edit[C().GetFieldDef(F_MEMO)->Offset] = 1;  // whatever the flag said before
  EXPECT_EQ(C().OpenBlob(F_MEMO, edit.data(), BlobModeReadWrite, false, false, false), 0);
  EXPECT_LT(Reference(F_MEMO, edit), 0);
  EXPECT_FALSE(NotNull(F_MEMO, edit));
  EXPECT_EQ(C().GetBlobSize(F_MEMO, edit.data(), false), 0);
  ASSERT_EQ(C().OpenBlobs.size(), 1u);
  // The negative reference, the buffer pointer and the position in OpenBlobs must all lead to the
  // same entry.
  EXPECT_EQ(C().FindOpenBlob(Reference(F_MEMO, edit)), C().OpenBlobs[0].get());
  EXPECT_EQ(C().IndexOfOpenBlob(C().OpenBlobs[0].get()), 0);
}

// The count copied is the smaller of the request and what lies beyond the offset. Of ten bytes, 20
// asked for at offset 3 give 7, and a request at 10 or 12 gives 0 without an error.
TEST_F(CursorBlobsTest, ReadsAtAnOffsetCopyOnlyWhatTheValueHolds) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "0123456789");
  struct Case {
    int32_t offset, count, copied;
  } cases[] = {{0, 10, 10}, {3, 20, 7}, {3, 4, 4}, {10, 5, 0}, {12, 1, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    char out[32] = {};
    EXPECT_EQ(C().GetBlob(F_MEMO, edit.data(), false, c.offset, c.count, out), c.copied)
        << c.offset << "+" << c.count;
    // The offset is capped at 10 because substr throws for a start beyond the end, as the case
    // with offset 12 would have it do.
    EXPECT_EQ(std::string(out, size_t(c.copied)),
              std::string("0123456789").substr(size_t(std::min(c.offset, 10)), size_t(c.copied)));
  }
}

// Follows one buffer through growing, cutting and growing again without a post, so it checks the
// value in memory alone.
TEST_F(CursorBlobsTest, WritingPastTheEndZeroFillsTheGapAndTruncationCutsOrZeroFills) {
  TImage edit = NewImage(1);
  C().OpenBlob(F_MEMO, edit.data(), BlobModeReadWrite, false, false, false);
  C().PutBlob(F_MEMO, edit.data(), false, 100, 5, "hello");
  ASSERT_EQ(C().GetBlobSize(F_MEMO, edit.data(), false), 105);
  EXPECT_TRUE(NotNull(F_MEMO, edit));
  // Filled with 'x' so that the hundred zero bytes must come from GetBlob and cannot be left over
  // from the string itself.
  std::string all(105, 'x');
  C().GetBlob(F_MEMO, edit.data(), false, 0, 105, all.data());
  EXPECT_EQ(all, std::string(100, '\0') + "hello");

  C().TruncateBlob(F_MEMO, edit.data(), false, 102);
  char tail[8] = {};
  EXPECT_EQ(C().GetBlob(F_MEMO, edit.data(), false, 100, 8, tail), 2);
  EXPECT_EQ(std::string(tail, 2), "he");
  // Growing from 102 to 104 must give zero bytes and not the "ll" that stood there before the cut.
  C().TruncateBlob(F_MEMO, edit.data(), false, 104);
  EXPECT_EQ(C().GetBlob(F_MEMO, edit.data(), false, 100, 8, tail), 4);
  // The explicit length 4 is needed, because the constructor would otherwise stop at the first
  // zero byte and compare "he" only.
  EXPECT_EQ(std::string(tail, 4), std::string("he\0\0", 4));
  C().TruncateBlob(F_MEMO, edit.data(), false, 0);
  EXPECT_FALSE(NotNull(F_MEMO, edit));
  // The two calls report a negative argument with different codes: 9998 for an offset in PutBlob,
  // 10029 for a length in TruncateBlob.
  EXPECT_EQ(RaisedCode([&] { C().PutBlob(F_MEMO, edit.data(), false, -1, 1, "x"); }), 9998);
  EXPECT_EQ(RaisedCode([&] { C().TruncateBlob(F_MEMO, edit.data(), false, -5); }), 10029);
}

// A value opened for reading takes writes and cuts silently: no error, the size stays 4, and
// Modified stays off, so a later post has nothing to write for it.
TEST_F(CursorBlobsTest, ChangesOutsideReadWriteModeAreIgnored) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "kept");
  TImage image = Append(edit);
  TImage reader = image;
  ASSERT_EQ(C().OpenBlob(F_MEMO, reader.data(), BlobModeRead, false, false, false), 4);
  EXPECT_NO_THROW(C().PutBlob(F_MEMO, reader.data(), false, 0, 6, "change"));
  EXPECT_NO_THROW(C().TruncateBlob(F_MEMO, reader.data(), false, 1));
  EXPECT_EQ(C().GetBlobSize(F_MEMO, reader.data(), false), 4);
  EXPECT_FALSE(C().FindOpenBlob(Reference(F_MEMO, reader))->Modified);
}

// --- Chains --------------------------------------------------------------------------------------

TEST_F(CursorBlobsTest, ValuesOfEverySizeComeBackFromTheirChains) {
  struct Case {
    size_t size;
    int32_t blocks;
  } cases[] = {{1, 1}, {BLOCK_DATA, 1}, {BLOCK_DATA + 1, 2}, {10 * BLOCK_DATA, 10}, {5000, 109}};
  int32_t id = 0;
  std::vector<std::pair<TImage, std::string>> written;
  for (const Case& c : cases) {
    // No value is shortened in this test, so the free list stays empty and the growth of the file
    // equals the blocks the new value took.
    const int32_t before = Table().GetBlobBlockCount();
    TImage edit = NewImage(++id);
    const std::string value = Pattern(c.size);
    SetValue(edit, F_MEMO, value);
    TImage image = Append(edit);
    EXPECT_EQ(Table().GetBlobBlockCount() - before, c.blocks) << c.size;
    EXPECT_GT(Reference(F_MEMO, image), 0);
    EXPECT_TRUE(NotNull(F_MEMO, image));
    // The length of the whole value is read from the first block of its chain.
    EXPECT_EQ(Block(Reference(F_MEMO, image)).BlobSize, int32_t(c.size));
    EXPECT_EQ(ReadValue(image, F_MEMO), value) << c.size;
    // Every block but the last is full, and all carry the stamped ID.
    const std::vector<int32_t> chain = Chain(Reference(F_MEMO, image));
    ASSERT_EQ(int32_t(chain.size()), c.blocks);
    for (size_t i = 0; i < chain.size(); ++i) {
      const TBlockInfo info = Block(chain[i]);
      EXPECT_EQ(info.BlobID, BlobID(F_MEMO, image));
      // The first block has no predecessor and holds 0; each later one must point back to the
      // block it was reached from.
      EXPECT_EQ(info.Prior, i == 0 ? 0 : chain[i - 1]);
      if (i + 1 < chain.size()) {
        EXPECT_EQ(info.Used, BLOCK_DATA);
      }
    }
    written.emplace_back(image, value);
  }
  // Another cursor of the session reads the same values, none of them disturbed by the others.
  auto other = OpenCursor();
  for (const auto& [image, value] : written) EXPECT_EQ(ReadValue(*other, image, F_MEMO), value);
}

// Checks exact block numbers, which depend on the free list being last in, first out. A change in
// the order of freeing or taking blocks shows up here first.
TEST_F(CursorBlobsTest, ShrinkingFreesBlocksAndGrowingReusesThemLastFreedFirst) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, Pattern(10 * BLOCK_DATA));
  TImage image = Append(edit);
  const std::vector<int32_t> long_chain = Chain(Reference(F_MEMO, image));
  ASSERT_EQ(long_chain, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(BlobFile().Header().FirstFreeBlock, 0);

  TImage shrink = image;
  SetValue(shrink, F_MEMO, Pattern(2 * BLOCK_DATA));
  // Posted but not stored in the slot. Reading through `image` still works, because its ID is the
  // one that block 1 now carries.
  image = Post(shrink);
  EXPECT_EQ(Chain(Reference(F_MEMO, image)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ReadValue(image, F_MEMO), Pattern(2 * BLOCK_DATA));
  // Blocks 3..10 went to the free list in chain order, so 10 heads it and 3 ends it.
  EXPECT_EQ(BlobFile().GetFreeBlock(), 10);
  EXPECT_EQ(Block(10).Next, 9);
  EXPECT_EQ(Block(3).Next, 0);
  // Freed blocks take the ID of the post that freed them, not the one they had while in use.
  EXPECT_EQ(Block(3).BlobID, BlobID(F_MEMO, image));

  TImage grow = image;
  SetValue(grow, F_MEMO, Pattern(9 * BLOCK_DATA));
  image = Post(grow);
  // Nine blocks are needed and 1 and 2 are kept, so seven come off the head of the free list: 10
  // down to 4. Block 3 is left for the next value.
  EXPECT_EQ(Chain(Reference(F_MEMO, image)), (std::vector<int32_t>{1, 2, 10, 9, 8, 7, 6, 5, 4}));
  EXPECT_EQ(BlobFile().GetFreeBlock(), 3);
  EXPECT_EQ(Table().GetBlobBlockCount(), 10);  // the file did not grow
  EXPECT_EQ(ReadValue(image, F_MEMO), Pattern(9 * BLOCK_DATA));

  // Another value takes the last free block, then the file grows.
  TImage second = NewImage(2);
  SetValue(second, F_MEMO, Pattern(2 * BLOCK_DATA));
  TImage secondImage = Append(second);
  EXPECT_EQ(Chain(Reference(F_MEMO, secondImage)), (std::vector<int32_t>{3, 11}));
  EXPECT_EQ(BlobFile().Header().FirstFreeBlock, 0);
  EXPECT_EQ(ReadValue(image, F_MEMO), Pattern(9 * BLOCK_DATA));
  EXPECT_EQ(ReadValue(secondImage, F_MEMO), Pattern(2 * BLOCK_DATA));
}

// A value cut to nothing still goes through the posting steps: its chain is freed and the field's
// reference becomes 0, though the field keeps the ID of that post.
TEST_F(CursorBlobsTest, TruncatingToZeroFreesTheWholeChainAndClearsTheField) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, Pattern(3 * BLOCK_DATA));
  TImage image = Append(edit);
  TImage cut = image;
  C().OpenBlob(F_MEMO, cut.data(), BlobModeReadWrite, false, false, false);
  C().TruncateBlob(F_MEMO, cut.data(), false, 0);
  image = Post(cut);
  EXPECT_EQ(Reference(F_MEMO, image), 0);
  EXPECT_FALSE(NotNull(F_MEMO, image));
  // Freed in chain order 1, 2, 3, each block becomes the new head, so the list reads 3, 2, 1.
  EXPECT_EQ(BlobFile().GetFreeBlock(), 3);
  EXPECT_EQ(Block(3).Next, 2);
  EXPECT_EQ(Block(2).Next, 1);
  EXPECT_EQ(Block(1).Next, 0);
  // Every freed block carries the ID the deletion was stamped with.
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(Block(n).BlobID, BlobID(F_MEMO, image));
  EXPECT_EQ(ReadValue(image, F_MEMO), "");
}

// Two lengths are in play: the cursor reports the plain 5500 bytes, while the chain records and
// holds the compressed ones. Mixing them up would give a wrong block count or a cut value.
TEST_F(CursorBlobsTest, ACompressedFieldStoresTheCompressedLengthAndReadsBackWhole) {
  const std::string value = std::string(3000, 'a') + Pattern(500) + std::string(2000, 'z');
  // Level 6 has to match the field's Compression in CreateBlobTable, or the expected length would
  // not be that of the stored bytes.
  const size_t packedSize = GetDataEngine().CompressBuffer(value.data(), value.size(), 6).size();
  ASSERT_LT(packedSize, value.size());

  TImage edit = NewImage(1);
  SetValue(edit, F_PACKED, value);
  // Posting without releasing: the client's open value stays the value it wrote.
  TImage image = edit;
  C().WriteLock();
  C().StampModifiedBlobs(image.data(), false);
  EXPECT_TRUE(C().WriteModifiedBlobs());
  C().StoreBlobHandles(image.data(), false);
  C().FlushBuffers({.BlobsWritten = true, .DataWritten = true});
  C().WriteUnlock();
  // Writing the compressed form must not replace the plain bytes in the buffer, as the client may
  // go on reading it after the post.
  EXPECT_EQ(C().GetBlobSize(F_PACKED, edit.data(), false), int32_t(value.size()));
  std::string stillOpen(value.size(), '\0');
  C().GetBlob(F_PACKED, edit.data(), false, 0, int32_t(value.size()), stillOpen.data());
  EXPECT_EQ(stillOpen, value);
  C().ReleaseRecordBlobs(edit.data(), false);

  const int32_t first = Reference(F_PACKED, image);
  EXPECT_EQ(Block(first).BlobSize, int32_t(packedSize));
  EXPECT_EQ(int32_t(Chain(first).size()), C().BlobBlocksNeeded(int64_t(packedSize)));
  EXPECT_EQ(ReadValue(image, F_PACKED), value);
  // The bytes in the chain are the compressed form.
  std::string stored;
  // Joins the used bytes of each block in chain order. Only the joined bytes can be decompressed,
  // since the compressed form runs across block borders.
  for (int32_t n : Chain(first)) {
    TBlock* block = nullptr;
    ASSERT_TRUE(Table().GetBlobBlock(nullptr, n, 0, false, block));
    stored.append(reinterpret_cast<const char*>(block->Data()), block->GetUsedBytes());
    Table().ReleaseBlobBlock(block);
  }
  const std::vector<uint8_t> plain = GetDataEngine().DecompressBuffer(stored.data(), stored.size());
  EXPECT_EQ(std::string(plain.begin(), plain.end()), value);
}

// Each kind of damage is undone before the next is made, so every error code belongs to one cause.
// The intact read halfway through shows that the repairs took effect.
TEST_F(CursorBlobsTest, DamagedChainsAreRefused) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, Pattern(3 * BLOCK_DATA));
  TImage image = Append(edit);
  // Changes a block held by the table, so later reads meet the damage. A failed ASSERT inside the
  // lambda leaves the lambda alone, not the test.
  auto patch = [&](int32_t n, const std::function<void(TBlock&)>& change) {
    TBlock* block = nullptr;
    ASSERT_TRUE(Table().GetBlobBlock(nullptr, n, 0, false, block));
    change(*block);
    Table().ReleaseBlobBlock(block);
  };
  // A length beyond what the chain holds.
  patch(1, [](TBlock& b) { b.SetBlobSize(3 * BLOCK_DATA + 10); });
  EXPECT_EQ(RaisedCode([&] { ReadValue(image, F_MEMO); }), 8711);
  EXPECT_TRUE(C().OpenBlobs.empty());  // nothing left behind by the failed open
  patch(1, [](TBlock& b) { b.SetBlobSize(3 * BLOCK_DATA); });
  // A link out of the file.
  patch(2, [](TBlock& b) { b.SetNextBlock(99); });
  EXPECT_EQ(RaisedCode([&] { ReadValue(image, F_MEMO); }), 8963);
  // A negative length.
  patch(2, [](TBlock& b) { b.SetNextBlock(3); });
  patch(1, [](TBlock& b) { b.SetBlobSize(-4); });
  EXPECT_EQ(RaisedCode([&] { ReadValue(image, F_MEMO); }), 10029);
  patch(1, [](TBlock& b) { b.SetBlobSize(3 * BLOCK_DATA); });
  EXPECT_EQ(ReadValue(image, F_MEMO), Pattern(3 * BLOCK_DATA));
  // A chain that runs back into itself is not freed into the free list twice.
  patch(3, [](TBlock& b) { b.SetNextBlock(2); });
  TImage cut = image;
  C().OpenBlob(F_MEMO, cut.data(), BlobModeReadWrite, false, false, false);
  C().TruncateBlob(F_MEMO, cut.data(), false, 0);
  EXPECT_EQ(RaisedCode([&] { Post(cut); }), 8963);
}

// --- Open counts, limits and references -------------------------------------------------------

TEST_F(CursorBlobsTest, OpeningTheSameFieldTwiceNeedsTwoFrees) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "twice");
  TImage image = Append(edit);
  TImage reader = image;
  const int32_t stored = Reference(F_MEMO, image);
  ASSERT_EQ(C().OpenBlob(F_MEMO, reader.data(), BlobModeRead, false, false, false), 5);
  const int32_t open = Reference(F_MEMO, reader);
  ASSERT_EQ(C().OpenBlob(F_MEMO, reader.data(), BlobModeRead, false, false, false), 5);
  EXPECT_EQ(Reference(F_MEMO, reader), open);
  EXPECT_EQ(C().OpenBlobs.size(), 1u);
  C().FreeBlob(F_MEMO, reader.data(), false, false);
  EXPECT_EQ(Reference(F_MEMO, reader), open);
  EXPECT_TRUE(NotNull(F_MEMO, reader));
  C().FreeBlob(F_MEMO, reader.data(), false, false);
  EXPECT_EQ(Reference(F_MEMO, reader), stored);
  EXPECT_TRUE(NotNull(F_MEMO, reader));
  EXPECT_TRUE(C().OpenBlobs.empty());
}

// A value opened by the engine is marked Internal. A client open for writing turns that mark off
// while OpenCount stays 1, so from then on it is the client's to free.
TEST_F(CursorBlobsTest, AClientOpeningAnEngineBufferForWritingTakesItOverWithoutAnotherUse) {
  TImage edit = NewImage(1);
  C().OpenBlob(F_MEMO, edit.data(), BlobModeReadWrite, false, true, false);
  TBlobBuffer* buffer = C().FindOpenBlob(Reference(F_MEMO, edit));
  ASSERT_TRUE(buffer->Internal);
  C().OpenBlob(F_MEMO, edit.data(), BlobModeReadWrite, false, false, false);
  EXPECT_FALSE(buffer->Internal);
  EXPECT_EQ(buffer->OpenCount, 1);
  // The buffer was taken over, so the call that drops internal buffers must pass it by; the call
  // below with both arguments true removes it.
  C().FreeAllBlobs(false, true);  // only the engine's own
  EXPECT_EQ(C().OpenBlobs.size(), 1u);
  C().FreeAllBlobs(true, true);
  EXPECT_TRUE(C().OpenBlobs.empty());
}

// The limit counts open buffers, not calls to OpenBlob. Each record image has a reference of its
// own, so each open in the loop takes a new place.
TEST_F(CursorBlobsTest, The129thOpenBlobRaises9494) {
  std::vector<TImage> records(MaxOpenBlobs + 1, NewImage(1));
  for (size_t i = 0; i < MaxOpenBlobs; ++i)
    C().OpenBlob(F_MEMO, records[i].data(), BlobModeRead, false, false, false);
  EXPECT_EQ(C().OpenBlobs.size(), MaxOpenBlobs);
  TImage& last = records.back();
  const std::string text =
      RaisedText([&] { C().OpenBlob(F_MEMO, last.data(), BlobModeRead, false, false, false); });
  EXPECT_NE(text.find("9494"), std::string::npos) << text;
  EXPECT_NE(text.find("Too many BLOBs opened in the table 'blobs'"), std::string::npos) << text;
  EXPECT_EQ(C().OpenBlobs.size(), MaxOpenBlobs);
  // The refused open must leave the image as it was, or the field would refer to a buffer that
  // does not exist.
  EXPECT_EQ(Reference(F_MEMO, last), 0);
  // An open value can still be opened again, and a freed place taken.
  EXPECT_NO_THROW(C().OpenBlob(F_MEMO, records[0].data(), BlobModeRead, false, false, false));
  C().FreeBlob(F_MEMO, records[1].data(), false, false);
  EXPECT_NO_THROW(C().OpenBlob(F_MEMO, last.data(), BlobModeRead, false, false, false));
}

// Builds images by hand with references that match no open value of C() and checks that the calls
// working on open values refuse them. Both of C()'s own values are released before the loop, so
// not one of the cases can match by chance.
TEST_F(CursorBlobsTest, ReferencesThatNameNoOpenBlobOfTheCursorRaise10030) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "value");
  TImage image = Append(edit);
  auto other = OpenCursor();
  TImage foreign = image;
  other->OpenBlob(F_MEMO, foreign.data(), BlobModeRead, false, false, false);
  TImage freed = image;
  C().OpenBlob(F_MEMO, freed.data(), BlobModeRead, false, false, false);
  const int32_t stale = Reference(F_MEMO, freed);
  C().FreeBlob(F_MEMO, freed.data(), false, false);

  struct Case {
    const char* what;
    int32_t reference;
  } cases[] = {{"no value", 0},
               {"a block number", Reference(F_MEMO, image)},
               {"a made-up reference", -12345},
               {"another cursor's value", Reference(*other, F_MEMO, foreign)},
               {"a freed value", stale}};
  for (const Case& c : cases) {
    TImage record = NewImage(2);
    // Plants the raw reference in a fresh image; no buffer is opened by this.
    C().SetField(F_MEMO, record.data(), false, false, &c.reference);
    char byte = 0;
    EXPECT_EQ(RaisedCode([&] { C().GetBlob(F_MEMO, record.data(), false, 0, 1, &byte); }), 10030)
        << c.what;
    EXPECT_EQ(RaisedCode([&] { C().PutBlob(F_MEMO, record.data(), false, 0, 1, "x"); }), 10030)
        << c.what;
    EXPECT_EQ(RaisedCode([&] { C().GetBlobSize(F_MEMO, record.data(), false); }), 10030) << c.what;
    EXPECT_EQ(RaisedCode([&] { C().TruncateBlob(F_MEMO, record.data(), false, 0); }), 10030)
        << c.what;
    EXPECT_EQ(RaisedCode([&] { C().FreeBlob(F_MEMO, record.data(), false, false); }), 10030)
        << c.what;
    // Limited to negative references, which claim an open buffer. Zero and a block number say
    // nothing of the kind, and an open treats them as an empty field and a stored chain.
    if (c.reference < 0) {
      // Opening a field that claims to be open elsewhere is refused too.
      EXPECT_EQ(RaisedCode([&] {
                  C().OpenBlob(F_MEMO, record.data(), BlobModeRead, false, false, false);
                }),
                9998)
          << c.what;
    }
  }
  EXPECT_EQ(RaisedCode([&] { C().FindOpenBlob(-1); }), 10030);
  EXPECT_NE(RaisedText([&] { C().FindOpenBlob(-1); })
                .find("Invalid BLOB handle for the table 'blobs' specified"),
            std::string::npos);
  // A field that holds no BLOB at all.
  TImage record = NewImage(3);
  EXPECT_EQ(RaisedCode([&] { C().GetBlobSize(F_ID, record.data(), false); }), 10030);
  // None of the refused calls may leave a buffer behind.
  EXPECT_EQ(C().OpenBlobs.size(), 0u);
}

// --- Releasing ----------------------------------------------------------------------------------

TEST_F(CursorBlobsTest, FreeBlobDiscardsUnwrittenChanges) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "hello");
  TImage image = Append(edit);
  const int32_t blocks = Table().GetBlobBlockCount();
  TImage change = image;
  SetValue(change, F_MEMO, Pattern(500));
  C().FreeBlob(F_MEMO, change.data(), false, false);
  EXPECT_EQ(Reference(F_MEMO, change), Reference(F_MEMO, image));
  EXPECT_TRUE(NotNull(F_MEMO, change));
  EXPECT_TRUE(C().OpenBlobs.empty());
  // False says there was no changed buffer to write, which proves that the 500 bytes went with the
  // freed one.
  EXPECT_FALSE(C().WriteModifiedBlobs());
  EXPECT_EQ(Table().GetBlobBlockCount(), blocks);
  EXPECT_EQ(ReadValue(change, F_MEMO), "hello");

  // A new value never written leaves the field empty again.
  TImage fresh = NewImage(2);
  SetValue(fresh, F_MEMO, "never written");
  C().FreeBlob(F_MEMO, fresh.data(), false, false);
  EXPECT_EQ(Reference(F_MEMO, fresh), 0);
  EXPECT_FALSE(NotNull(F_MEMO, fresh));
}

// Three cases are told apart: an open value without changes is freed, a client's changed value is
// kept for its post, and an engine's changed value is freed.
TEST_F(CursorBlobsTest, FreeRecordBlobsKeepsOnlyTheClientsChangedValues) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "memo");
  SetValue(edit, F_PACKED, "packed");
  TImage image = Append(edit);
  TImage record = image;
  C().OpenBlob(F_MEMO, record.data(), BlobModeRead, false, false, false);  // unchanged
  SetValue(record, F_PACKED, "changed by the client");
  C().FreeRecordBlobs(record.data());
  ASSERT_EQ(C().OpenBlobs.size(), 1u);
  EXPECT_EQ(Reference(F_MEMO, record), Reference(F_MEMO, image));
  EXPECT_EQ(C().OpenBlobs[0]->FieldDef.FieldNo, F_PACKED);
  C().FreeAllBlobs(true, true);

  // The same change made through an internal open is not kept, and the image gets its stored
  // reference back.
  TImage engine = image;
  C().OpenBlob(F_MEMO, engine.data(), BlobModeReadWrite, false, true, false);
  C().PutBlob(F_MEMO, engine.data(), false, 0, 3, "new");
  C().FreeRecordBlobs(engine.data());
  EXPECT_TRUE(C().OpenBlobs.empty());
  EXPECT_EQ(Reference(F_MEMO, engine), Reference(F_MEMO, image));
}

// A record error handed to the owner's callback: the other record's open values are released
// whether the callback answers or fails, and the callback's own error is the one that leaves.
TEST_F(CursorBlobsTest, TheErrorCallbackReleasesTheOtherRecordsOpenBlobsEvenWhenItFails) {
  TImage other = NewImage(1);
  SetValue(other, F_MEMO, "memo");
  SetValue(other, F_PACKED, "packed");
  ASSERT_EQ(C().OpenBlobs.size(), 2u);
  // Starts at a value other than the expected one, so the 0 after the call must have been set by
  // the call. No callback is registered yet at this point.
  int32_t action = 5;
  C().DoErrorCallback(1, nullptr, action, false, false, nullptr, other.data());
  EXPECT_EQ(action, 0);
  EXPECT_TRUE(C().OpenBlobs.empty());
  // These values were never written, so their release leaves the field empty instead of naming a
  // chain.
  EXPECT_EQ(Reference(F_MEMO, other), 0);

  SetValue(other, F_MEMO, "again");
  C().SetErrorCallback([](int32_t, int32_t, int32_t& a, bool, bool, std::exception_ptr, uint8_t*,
                          uint8_t*) {
    a = 2;
    throw std::runtime_error("owner gone");
  });
  EXPECT_THROW(C().DoErrorCallback(1, nullptr, action, false, false, nullptr, other.data()),
               std::runtime_error);
  EXPECT_TRUE(C().OpenBlobs.empty());
}

// Trigger copies are readable views of a record's values. Stamping, writing and storing references
// must all pass them by, which is checked through the ID, the block count, the update count and
// the reference.
TEST_F(CursorBlobsTest, TriggerCopiesAreNeverStampedNorWritten) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "original");
  TImage image = Append(edit);
  const int32_t blocks = Table().GetBlobBlockCount();
  const uint32_t counter = Table().GetBlobUpdateCount();
  TImage trigger = image;
  C().OpenRecordBlobs(trigger.data(), false);
  ASSERT_EQ(C().OpenBlobs.size(), 2u);  // Memo and the empty Packed
  for (const auto& buffer : C().OpenBlobs) EXPECT_EQ(buffer->Mode, BlobModeTriggerCopy);
  // Ignored, as in read mode: the size below stays 8, the length of "original".
  C().PutBlob(F_MEMO, trigger.data(), false, 0, 5, "XXXXX");
  EXPECT_EQ(C().GetBlobSize(F_MEMO, trigger.data(), false), 8);
  // Even a copy marked changed stays out of the posting steps.
  TBlobBuffer* copy = C().FindOpenBlob(Reference(F_MEMO, trigger));
  // Bypasses PutBlob and sets the buffer's fields directly. Now only the mode can keep the copy
  // from being posted.
  copy->Data.assign(3, 'y');
  copy->Modified = true;
  const int32_t id = copy->BlobID;
  TImage written = trigger;
  C().WriteLock();
  C().StampModifiedBlobs(written.data(), false);
  EXPECT_FALSE(C().WriteModifiedBlobs());
  C().StoreBlobHandles(written.data(), false);
  C().WriteUnlock();
  EXPECT_EQ(copy->BlobID, id);
  EXPECT_EQ(BlobID(F_MEMO, written), BlobID(F_MEMO, image));
  EXPECT_EQ(Reference(F_MEMO, written), Reference(F_MEMO, trigger));  // not replaced
  EXPECT_EQ(Table().GetBlobBlockCount(), blocks);
  EXPECT_EQ(Table().GetBlobUpdateCount(), counter);
  C().ReleaseRecordBlobs(trigger.data(), false);
  EXPECT_TRUE(C().OpenBlobs.empty());
  EXPECT_EQ(Reference(F_MEMO, trigger), Reference(F_MEMO, image));
  EXPECT_EQ(ReadValue(image, F_MEMO), "original");
}

// --- Posting -------------------------------------------------------------------------------------

TEST_F(CursorBlobsTest, ChangedValuesOfTwoRecordsRaise8963AndNothingIsWritten) {
  TImage a = NewImage(1);
  TImage b = NewImage(2);
  // WriteModifiedBlobs gets no record image, so the numbers are set before the values are opened
  // through these images.
  TDataCursor::SetBufferRecordNumber(a.data(), 5);
  TDataCursor::SetBufferRecordNumber(b.data(), 6);
  SetValue(a, F_MEMO, Pattern(100));
  SetValue(b, F_MEMO, Pattern(100));
  C().WriteLock();
  // RaisedText turns the exception into text, so the unlock on the next line is reached in spite
  // of the error.
  const std::string text = RaisedText([&] { C().WriteModifiedBlobs(); });
  C().WriteUnlock();
  EXPECT_NE(text.find("8963"), std::string::npos) << text;
  EXPECT_NE(text.find("BLOB block buffers corrupt in the table 'blobs'"), std::string::npos);
  EXPECT_EQ(Table().GetBlobBlockCount(), 0);
  for (const auto& buffer : C().OpenBlobs) EXPECT_TRUE(buffer->Modified);
}

// Both records have a Memo field, and record one's is open in the same cursor while record two is
// posted. Storing references must go by the field's own reference, not by the field number alone.
TEST_F(CursorBlobsTest, StoringReferencesLeavesFieldsOfOtherValuesAlone) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "record one");
  TImage one = Append(edit);
  TImage reader = one;
  C().OpenBlob(F_MEMO, reader.data(), BlobModeRead, false, false, false);

  // A second record whose memo is never opened: record one's open value must not reach it.
  TImage two = NewImage(2);
  SetValue(two, F_PACKED, "two");
  TImage stored = Post(two);
  EXPECT_EQ(Reference(F_MEMO, stored), 0);
  EXPECT_FALSE(NotNull(F_MEMO, stored));
  EXPECT_EQ(BlobID(F_MEMO, stored), 0);
  EXPECT_GT(Reference(F_PACKED, stored), 0);
  EXPECT_EQ(ReadValue(stored, F_PACKED), "two");
  EXPECT_LT(Reference(F_MEMO, reader), 0);  // still open for its reader
  C().FreeBlob(F_MEMO, reader.data(), false, false);
}

// An image taken before a change still names the right first block but carries an old ID. The
// mismatch makes the open look the record up by its number and take the reference and ID from the
// slot.
TEST_F(CursorBlobsTest, AStaleRecordCopyReadsTheValueItsStoredRecordHoldsNow) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, "first value");
  TImage image = Append(edit);
  TImage stale = image;
  TImage staleToo = image;

  TImage change = image;
  // The new text is exactly 46 bytes long, so it fits the one block that the old value had.
  SetValue(change, F_MEMO, "second value, longer than the first one by far");
  TImage changed = Post(change);
  ASSERT_EQ(Reference(F_MEMO, changed), Reference(F_MEMO, image));  // first block reused
  // Without a changed ID the stale copy would look current, and the test would not reach the
  // lookup it is about.
  ASSERT_NE(BlobID(F_MEMO, changed), BlobID(F_MEMO, image));
  // Needed because the lookup reads the slot; Post alone leaves the old reference and ID there.
  Store(changed);

  const int32_t size = C().OpenBlob(F_MEMO, stale.data(), BlobModeRead, false, false, false);
  std::string value(size_t(size), '\0');
  C().GetBlob(F_MEMO, stale.data(), false, 0, size, value.data());
  EXPECT_EQ(value, "second value, longer than the first one by far");
  EXPECT_EQ(BlobID(F_MEMO, stale), BlobID(F_MEMO, changed));  // the copy learnt the new ID
  C().FreeBlob(F_MEMO, stale.data(), false, false);
  EXPECT_EQ(Reference(F_MEMO, stale), Reference(F_MEMO, changed));

  // Once the record is gone, the copy's value is gone with it.
  C().WriteLock();
  TRecord* slot = nullptr;
  ASSERT_TRUE(C().FetchRecordBuffer(TDataCursor::GetBufferRecordNumber(image.data()), 0, false,
                                    slot));
  // The block still holds the text, but the slot that could confirm it is freed, so the open must
  // fail with 8708 and not return the text.
  C().FreeRecordSlot(slot);
  C().ReleaseRecordBuffer(slot);
  C().FlushBuffers({.DataWritten = true});
  C().WriteUnlock();
  EXPECT_EQ(RaisedCode([&] {
              C().OpenBlob(F_MEMO, staleToo.data(), BlobModeRead, false, false, false);
            }),
            8708);
  EXPECT_TRUE(C().OpenBlobs.empty());
  // A new record buffer cannot refer to a stored chain of another ID at all.
  TImage orphan = NewImage(9);
  const int32_t first = Reference(F_MEMO, changed);
  C().SetField(F_MEMO, orphan.data(), false, false, &first);
  EXPECT_EQ(RaisedCode([&] {
              C().OpenBlob(F_MEMO, orphan.data(), BlobModeRead, false, false, false);
            }),
            8708);
}

// The extra flag selects the table's own field definitions instead of the cursor's. Here both give
// Memo the same number and place, so a value opened with the flag can be measured without it.
TEST_F(CursorBlobsTest, TableFieldsAddressTheFieldsByTheTablesDefinitions) {
  TImage edit = NewImage(1);
  EXPECT_EQ(C().OpenBlob(F_MEMO, edit.data(), BlobModeReadWrite, true, false, false), 0);
  C().PutBlob(F_MEMO, edit.data(), true, 0, 3, "abc");
  EXPECT_EQ(C().GetBlobSize(F_MEMO, edit.data(), false), 3);
  TImage image = edit;
  C().WriteLock();
  // Post passes false for this flag, so the posting steps are written out here with true.
  C().StampModifiedBlobs(image.data(), true);
  C().WriteModifiedBlobs();
  C().StoreBlobHandles(image.data(), true);
  C().FlushBuffers({.BlobsWritten = true, .DataWritten = true});
  C().WriteUnlock();
  C().ReleaseRecordBlobs(edit.data(), true);
  EXPECT_TRUE(C().OpenBlobs.empty());
  EXPECT_EQ(ReadValue(image, F_MEMO), "abc");
}

// --- Removing records ----------------------------------------------------------------------------

class CursorRemoveRecordTest : public CursorBlobsTest {
protected:
  // Builds the key from an image and looks it up, which works for a removed record as long as an
  // image of it was kept. The active index is restored, because one test checks it afterwards.
  bool HasKey(int32_t index, const TImage& image) {
    const int32_t active = C().ActiveIndex();
    C().SelectIndex(index);
    std::vector<uint8_t> key(size_t(C().KeyDesc().GetKeySize()));
    C().BuildKey(image.data(), key.data());
    const bool found = C().KeyExists(key.data());
    C().SelectIndex(active);
    return found;
  }
  uint8_t SlotStatus(const TImage& image) {
    TRecord* slot = nullptr;
    EXPECT_TRUE(C().FetchRecordBuffer(TDataCursor::GetBufferRecordNumber(image.data()), 0, false,
                                      slot));
    const uint8_t status = slot->GetStatus();
    C().ReleaseRecordBuffer(slot);
    return status;
  }
  // Holds the write lock around the removal and the flush, as Post does. After an error nothing is
  // flushed, and the error goes on to the test.
  void Remove(TImage& image, int32_t keptIndex) {
    C().WriteLock();
    try {
      C().RemoveRecord(image.data(), keptIndex);
      C().FlushBuffers({.BlobsWritten = true, .IndexWritten = true, .DataWritten = true});
    } catch (...) {
      C().WriteUnlock();
      throw;
    }
    C().WriteUnlock();
  }
};

TEST_F(CursorRemoveRecordTest, RemovesKeysValuesAndSlotAndCountsTheRecordOut) {
  TImage a = NewImage(1, 10);
  SetValue(a, F_MEMO, Pattern(3 * BLOCK_DATA));
  SetValue(a, F_PACKED, Pattern(2000));
  TImage stored = Append(a);
  // Same Grp as the first record. The checks on index 1 below can tell the two apart only because
  // BuildKey gives them different keys.
  TImage b = NewImage(2, 10);
  SetValue(b, F_MEMO, "stays");
  TImage other = Append(b);
  ASSERT_EQ(C().GetTableRecordCount(), 2);
  // Removal has to go through both indexes; starting on 1 makes it visible if the active one is
  // not put back.
  C().SelectIndex(1);

  // RemoveRecord clears the BLOB references in the image it is given, so `stored` is kept
  // unchanged for the key and slot checks.
  TImage removed = stored;
  // PHYSICAL_ORDER_SLOT names no real index, so no key is kept.
  Remove(removed, PHYSICAL_ORDER_SLOT);
  EXPECT_FALSE(HasKey(0, stored));
  EXPECT_FALSE(HasKey(1, stored));
  EXPECT_TRUE(HasKey(0, other));
  EXPECT_TRUE(HasKey(1, other));
  EXPECT_EQ(SlotStatus(stored), 1);
  EXPECT_EQ(C().GetTableRecordCount(), 1);
  EXPECT_EQ(C().ActiveIndex(), 1);
  EXPECT_TRUE(C().OpenBlobs.empty());
  // Both chains went to the free list; the other record's value is untouched.
  EXPECT_EQ(Reference(F_MEMO, removed), 0);
  EXPECT_EQ(Reference(F_PACKED, removed), 0);
  const int32_t blocks = Table().GetBlobBlockCount();
  int32_t free = 0;
  // Counts the free list. The bound on n also ends the walk at a number past the last block.
  for (int32_t n = BlobFile().GetFreeBlock(); n != 0 && n <= blocks; n = Block(n).Next) ++free;
  // "stays" takes up one block of its own, so every block but that one must be free.
  EXPECT_EQ(free, blocks - 1);
  EXPECT_EQ(ReadValue(other, F_MEMO), "stays");
}

// The caller can name one index whose key is left in place; the slot, the count and the other
// index are handled as usual.
TEST_F(CursorRemoveRecordTest, TheKeptIndexKeepsItsKey) {
  TImage a = NewImage(1, 10);
  TImage stored = Append(a);
  TImage removed = stored;
  Remove(removed, 1);
  EXPECT_FALSE(HasKey(0, stored));
  EXPECT_TRUE(HasKey(1, stored));
  EXPECT_EQ(SlotStatus(stored), 1);
  EXPECT_EQ(C().GetTableRecordCount(), 0);
}

// The altered Grp gives a key that index 1 does not hold. The removal must fail without freeing
// the slot and without leaving the cursor on the index where it failed.
TEST_F(CursorRemoveRecordTest, AMissingKeyRaises8965AndTheActiveIndexComesBack) {
  TImage a = NewImage(1, 10);
  TImage stored = Append(a);
  TImage wrong = stored;
  const int32_t otherGrp = 77;
  C().SetField(F_GRP, wrong.data(), false, false, &otherGrp);
  C().SelectIndex(0);
  EXPECT_EQ(RaisedCode([&] { Remove(wrong, PHYSICAL_ORDER_SLOT); }), 8965);
  EXPECT_EQ(C().ActiveIndex(), 0);
  EXPECT_EQ(SlotStatus(stored), 0);
}

// --- Through the record operations ---------------------------------------------------------------

TEST_F(CursorBlobsTest, AnAppendedRecordCarriesItsValuesIntoTheirChains) {
  TImage edit = NewImage(1);
  SetValue(edit, F_MEMO, Pattern(300));
  SetValue(edit, F_PACKED, std::string(4000, 'q'));
  try {
    C().AppendRecord(edit.data(), {.ComputeHash = true});
  } catch (const std::logic_error& e) {
    // Skips on this one message; another logic_error is rethrown and fails the test.
    if (std::string(e.what()).find("not built yet") != std::string::npos)
      GTEST_SKIP() << e.what();
    throw;
  }
  TImage stored(size_t(C().GetRecordSize()), 0);
  // The first record of a new table is at physical position 1.
  C().ReadPhysicalRecord(1);
  std::memcpy(stored.data(), C().GetRecordBuffer(), stored.size());
  EXPECT_GT(Reference(F_MEMO, stored), 0);
  EXPECT_GT(Reference(F_PACKED, stored), 0);
  auto reader = OpenCursor();
  EXPECT_EQ(ReadValue(*reader, stored, F_MEMO), Pattern(300));
  EXPECT_EQ(ReadValue(*reader, stored, F_PACKED), std::string(4000, 'q'));
}

// --- Another process -----------------------------------------------------------------------------

// A child forked before the parent opens any file (so that it shares no file handle nor lock
// with it), which runs `work` with its own engine and session when told to.
class TChildWork {
public:
  // Runs `work` on the child's copy of memory as it was at the fork. What it captures by reference
  // must therefore have its final value before this constructor is called.
  explicit TChildWork(const std::function<int()>& work) {
    int go[2], done[2];
    if (pipe(go) != 0 || pipe(done) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      // The child must close its own copy of the write end. Otherwise its read would never see the
      // end of the pipe, and a parent that ends without calling Run would wait for it forever.
      close(go[1]);
      close(done[0]);
      char byte = 0;
      // Tells the failures apart for the parent: 100 means the start signal never came, 101 an
      // engine error, 102 any other exception.
      int result = 100;
      if (read(go[0], &byte, 1) == 1) {
        try {
          result = work();
        } catch (const ETabraEngineError&) {
          result = 101;
        } catch (...) {
          result = 102;
        }
      }
      if (write(done[1], &result, sizeof result) != sizeof result) _exit(2);
      // _exit skips the exit handlers and stream buffers copied from the parent, which would
      // otherwise be run and written a second time.
      _exit(0);
    }
    close(go[0]);
    // With its own write end closed, the parent's read ends when the child dies, and Run can
    // return -1 instead of waiting.
    close(done[1]);
    go_ = go[1];
    done_ = done[0];
  }
  ~TChildWork() {
    // Closed before the wait: a child that was never started is still reading here and goes on
    // only when this end is gone.
    close(go_);
    close(done_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  // A copy would close the same descriptors and wait for the same child a second time.
  TChildWork(const TChildWork&) = delete;
  TChildWork& operator=(const TChildWork&) = delete;

  // The work's result (0 success); -1 when the child is gone.
  int Run() {
    const char byte = 1;
    int result = -1;
    if (write(go_, &byte, 1) != 1 || read(done_, &result, sizeof result) != sizeof result)
      return -1;
    return result;
  }

private:
  pid_t pid_ = -1;
  int go_ = -1;
  int done_ = -1;
};

TEST(CursorBlobsProcessTest, AStaleCopyReadsTheValueAnotherProcessWroteSinceUnderStrictDetection) {
  TTestTempDir dir;
  // 32 characters and a pattern of 200 make 232 bytes, or 6 blocks, where the first text fits into
  // one. The read at the end must follow links that did not exist when the block was cached.
  const std::string rewritten = "rewritten by the other process, " + Pattern(200);
  // Built before the engine below, and after `dir` and `rewritten`, which the child uses from its
  // copy of memory.
  TChildWork other([&] {
    TStartedEngine engine(50);
    TDbUser user(dir.Path() + "/");
    TDataCursor c(user.Db());
    c.SetTableName("blobs");
    c.Open();
    c.ReadPhysicalRecord(1);
    TImage edit(c.GetRecordBuffer(), c.GetRecordBuffer() + c.GetRecordSize());
    SetValue(c, edit, F_MEMO, rewritten);
    // Post writes the chain and returns the image with the new ID; Store puts it into the slot,
    // where the parent's open will look it up.
    Store(c, Post(c, edit));
    c.Close();
    // The child's cursor, user and engine are destroyed on this return, before the result reaches
    // the parent.
    return 0;
  });

  TStartedEngine engine(50);
  TDbUser user(dir.Path() + "/");
  // Set before the table is created and opened, so it covers all that this session reads from it.
  user.Session().SetStrictChangeDetection(true);
  CreateBlobTable(user.Db(), "blobs");
  TDataCursor c(user.Db());
  c.SetTableName("blobs");
  c.Open();
  TImage edit = NewImage(c, 1);
  SetValue(c, edit, F_MEMO, "written here first");
  const TImage image = Append(c, edit);
  // Read once, so that this session holds the chain's blocks in its cache.
  ASSERT_EQ(ReadValue(c, image, F_MEMO), "written here first");

  ASSERT_EQ(other.Run(), 0);
  // The copy still names the first block with the old ID; the block now carries another ID,
  // so the stored record is read again for the field's reference and ID.
  TImage stale = image;
  const int32_t size = c.OpenBlob(F_MEMO, stale.data(), BlobModeRead, false, false, false);
  std::string value(size_t(size), '\0');
  c.GetBlob(F_MEMO, stale.data(), false, 0, size, value.data());
  EXPECT_EQ(value, rewritten);
  c.FreeBlob(F_MEMO, stale.data(), false, false);
  // The other process reused the first block, so the reference is the same as before and the ID
  // alone could show that the copy was out of date.
  EXPECT_EQ(Reference(c, F_MEMO, stale), Reference(c, F_MEMO, image));
  c.Close();
}

}  // namespace
}  // namespace tb
