/*
 * Tests an index file byte by byte on disk and through its in-memory image. Most tests start from
 * CreateStandard, which writes a small file with one secondary index and reopens it, then change
 * the image, flush it, and compare the raw bytes or open the file again. Errors are compared by
 * engine code and often by full text. The file on disk is a 512-byte header, 32 definition slots
 * of 768 bytes and then the pages, so page 1 starts at 25,088. Changes reach the disk only after
 * FlushBuffers for pages, WriteHeader for the header and WriteDefinitions for the slots.
 */
#include "engine/storage/files/indexfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/testing/testtable.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

constexpr int32_t kPageSize = 1024;
// Slot 31 follows the 512 header bytes and 31 slots of 768 bytes: 512 + 31 * 768 = 24,320.
constexpr int32_t kAreaSlot31 = 24320;  // file offset of the full-text definition

using filetest::TestField;
using TFakeTable = filetest::TTestTable;
using TLogCursor = filetest::TTestCursor;

// The orders table as the index file sees it: names, page size and fields.
TFakeTable OrdersTable() {
  TFakeTable table("orders");
  table.PageSize = kPageSize;
  // Fields are numbered from 1 in list order, and the tests use these numbers directly, so a new
  // field belongs at the end. One test also counts on 7 being a number the table does not have.
  table.Fields = {
      TestField("Code", FLD_STRING, FLDSUB_NONE, 10),     // 1: key width 11
      TestField("Amount", FLD_INTEGER, FLDSUB_NONE, 0),   // 2: 4
      TestField("Notes", FLD_BLOB, FLDSUB_MEMO, 0),       // 3: memo
      TestField("Picture", FLD_BLOB, FLDSUB_GRAPHIC, 0),  // 4: BLOB, not a memo
      TestField("Remark", FLD_STRING, FLDSUB_NONE, 500),  // 5: key width 501
      TestField("Price", FLD_BCD, FLDSUB_NONE, 0),        // 6: keyed as 8 bytes
  };
  return table;
}


// A definition whose key size is the one its fields give.
TIndexDefinition MakeDef(const TFakeTable& table, const std::string& name,
                         std::initializer_list<uint16_t> fields, bool unique,
                         uint8_t compression = 0) {
  // Starting from the empty definition keeps every byte not set below equal to what the file
  // object stores, which the byte comparisons through DefBytes need.
  TIndexDefinition d = EmptyIndexDefinition();
  d.Name.Set(name);
  int32_t i = 0, keySize = 0;
  for (uint16_t f : fields) {
    d.FieldNumbers[i++] = f;
    const TFieldDefinition* field = table.GetFieldByNumber(f);  // nil for 0 (a gap)
    // Each field costs its key width plus one byte, and a gap or unknown field costs nothing. A
    // non-unique key gets 4 bytes more at the end: fields {2, 1}, non-unique, give 5 + 12 + 4 =
    // 21.
    keySize += f == INDEX_FIELD_RECORDID     ? 5
               : f == INDEX_FIELD_RECORDHASH ? 17
               : field != nullptr            ? FieldKeySize(*field) + 1
                                             : 0;
  }
  // Gaps count here too: {2, 0, 1} gives a field count of 3 although only two fields make up the
  // key. The tests of gaps depend on that.
  d.FieldCount = static_cast<uint8_t>(i);
  d.Unique = unique ? 1 : 0;
  d.Compression = compression;
  d.KeySize = static_cast<uint16_t>(keySize + (unique ? 0 : 4));
  return d;
}

// A code of 0 with an empty text means that nothing was raised.
struct TRaised {
  uint16_t Code = 0;
  std::string Text;
};

// Turns an engine error into plain values, so that one expectation can compare code and text. An
// exception of another type passes through and fails the test.
TRaised Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const ETabraEngineError& e) {
    return {e.ErrorCode(), e.ErrorText()};
  }
  return {};
}

// Copies the whole definition as raw bytes, so a comparison also covers the reserved bytes and the
// unused field numbers, not just the members a test names.
std::vector<uint8_t> DefBytes(const TIndexDefinition& d) {
  std::vector<uint8_t> v(sizeof d);
  std::memcpy(v.data(), &d, sizeof d);
  return v;
}

// Bytes from a hex text; blanks are ignored.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (c != ' ') digits += c;
  // Takes the digits in pairs once the blanks are gone, so blanks may stand anywhere, even inside
  // a byte. A single digit left at the end is dropped.
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// Owns the temporary directory, the table and the one index file a test works on. The engine
// object is shared by the whole process, so what a test changes in it has to be put back.
class IndexFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedMaxFileSize_ = GetDataEngine().MaxFileSize;
    // Gives each test the same high limit, whatever the engine held before; the table-full test
    // lowers it for itself.
    GetDataEngine().MaxFileSize = 4'000'000'000;
    name_ = dir_ / "orders.idx";
  }
  void TearDown() override {
    // The file goes first, while the limit it was used under still holds.
    file_.reset();
    GetDataEngine().MaxFileSize = savedMaxFileSize_;
  }

  // Replaces the current file object with a closed one on the same path. A reference from an
  // earlier call dangles afterwards, which is why tests take the returned one.
  TIndexFile& NewFile() {
    file_.reset();
    file_ = std::make_unique<TIndexFile>(table_);
    file_->FileName = name_;
    return *file_;
  }

  // A new file with a primary index on Code, secondary ByAmount (non-unique, compression 1)
  // and an empty full-text definition, written and opened again.
  TIndexFile& CreateStandard() {
    TIndexFile& f = NewFile();
    f.CreateFile();
    f.AddPrimaryIndexDef(MakeDef(table_, "", {1}, true));
    f.AddSecondaryIndexDef(MakeDef(table_, "ByAmount", {2}, false, 1));
    f.SetIndexDef(TEXT_INDEX_SLOT, EmptyTextIndexDefinition());
    f.WriteHeader(true);
    // Header and definitions are written separately. The secondary count is in the header, so
    // leaving out either write would make the reopened file differ from the image.
    f.WriteDefinitions(true);
    f.Close();
    // This destroys the object that f refers to, so the result has to be taken from file_ and not
    // from f. Reopening makes the tests start from what the disk holds.
    NewFile().Open();
    return *file_;
  }

  // Reads the file through a stream of its own, so it shows what has really been written and not
  // what the file object still buffers. A file that cannot be opened gives an empty vector.
  std::vector<uint8_t> DiskBytes() const {
    std::ifstream in(name_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteDisk(const std::vector<uint8_t>& bytes) const {
    // Truncating matters for the tests that write a shorter file: without it the old tail could
    // remain.
    std::ofstream out(name_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Changes the header bytes of the file on disk (the file must be closed).
  void PatchDisk(size_t offset, const std::vector<uint8_t>& bytes) const {
    // Reads, overwrites and rewrites the whole file, so its size stays the same. The offset plus
    // the new bytes must lie inside the file, as the copy does not extend the vector.
    std::vector<uint8_t> disk = DiskBytes();
    std::copy(bytes.begin(), bytes.end(), disk.begin() + static_cast<ptrdiff_t>(offset));
    WriteDisk(disk);
  }

  TTestTempDir dir_;
  std::string name_;
  // The file object is built on this table and sees later changes to it, as the page size and
  // cipher tests need. It is declared before file_ so that it outlives it.
  TFakeTable table_ = OrdersTable();
  std::unique_ptr<TIndexFile> file_;
  TLogCursor cursor_;

private:
  int64_t savedMaxFileSize_ = 0;
};

// --- Layout ------------------------------------------------------------------------------

TEST_F(IndexFileTest, HeaderBytesSitAtTheirOffsets) {
  // The write in CreateStandard leaves the counter at 1; marking the header changed and writing it
  // each add one, which gives the 3 expected on disk.
  TIndexFile& f = CreateStandard();
  f.MarkHeaderChanged();  // change counter 2
  ASSERT_TRUE(f.WriteHeader(false));  // 3
  const std::vector<uint8_t> disk = DiskBytes();
  ASSERT_EQ(disk.size(), 25088u);

  const TDigest sig = MD5DigestString(TDataEngine::DefaultSignature);
  // Starts from zeros and sets only the known bytes, so the comparison of all 512 also proves that
  // the rest of the header is zero.
  std::vector<uint8_t> expected(512, 0);
  // The counter 3 is stored low byte first in bytes 0 to 3, and byte 8 is the format version, 6.
  // The 16 signature bytes follow from offset 9.
  const std::vector<uint8_t> head = Hex("03000000 00000000 06");
  std::copy(head.begin(), head.end(), expected.begin());
  std::copy(sig.begin(), sig.end(), expected.begin() + 9);
  // Nine bytes at offset 25: the free page (0, no freed pages) at 25, the next page number (1) at
  // 29 and the count of secondary indexes (1) at 33. Other tests patch or read these same offsets.
  const std::vector<uint8_t> rest = Hex("00000000 01000000 01");  // free page, next page, count
  std::copy(rest.begin(), rest.end(), expected.begin() + 25);
  expected[290] = 1;  // the marker is written as it stands
  EXPECT_EQ(std::vector<uint8_t>(disk.begin(), disk.begin() + 512), expected);
  EXPECT_FALSE(f.IsHeaderModified());
}

TEST_F(IndexFileTest, DefinitionSlotBytesSitAtTheirOffsets) {
  CreateStandard();
  const std::vector<uint8_t> disk = DiskBytes();
  // Copies the 768 bytes of slot n out of the file image: slot 1 begins at 512 + 768 = 1,280.
  auto slot = [&](int32_t n) {
    auto first = disk.begin() + 512 + n * 768;
    return std::vector<uint8_t>(first, first + 768);
  };
  std::vector<uint8_t> expected(768, 0);
  // Names are stored with their length in front: 8, then the eight characters. The bytes after the
  // name must be zero, since the expected slot was filled with zeros.
  const std::vector<uint8_t> name = Hex("08 42 79 41 6D 6F 75 6E 74");  // "ByAmount"
  std::copy(name.begin(), name.end(), expected.begin());
  expected[61] = 0x09;  // key size 4 + 1 + 4 (non-unique)
  expected[129] = 1;    // compression
  expected[130] = 1;    // one field
  expected[259] = 0x02;  // field number 2
  EXPECT_EQ(slot(1), expected);

  std::vector<uint8_t> text(768, 0);
  const std::vector<uint8_t> textName = Hex("08 53 79 73 20 54 65 78 74");  // "Sys Text"
  std::copy(textName.begin(), textName.end(), text.begin());
  text[61] = 68;
  text[129] = 3;
  text[515] = 1;
  EXPECT_EQ(std::vector<uint8_t>(disk.begin() + kAreaSlot31, disk.begin() + kAreaSlot31 + 768),
            text);
  EXPECT_EQ(slot(0)[61], 12);  // primary on Code: 11 + 1
  EXPECT_EQ(slot(0)[128], 1);
}

TEST_F(IndexFileTest, UnusedSlotsAreWrittenAsZerosWhateverTheImageHolds) {
  TIndexFile& f = CreateStandard();
  // ByCode goes to slot 2 and raises the count to 2. Lowering the count to 1 below leaves it in
  // memory, so slots 2 and 5 both hold data that the write must not pass on.
  f.AddSecondaryIndexDef(MakeDef(table_, "ByCode", {1}, true));
  f.SetIndexDef(5, MakeDef(table_, "Stray", {2}, true));  // beyond the count
  f.SetIndexCount(1);                                      // slot 2 stays in the image
  ASSERT_TRUE(f.WriteDefinitions(false));
  const std::vector<uint8_t> disk = DiskBytes();
  // Slots 2 to 30 lie past the count of 1. Slot 31 is left out, because the full-text definition
  // is written whatever the count is.
  for (int32_t slot = 2; slot <= 30; ++slot)
    for (int32_t i = 0; i < 768; ++i)
      ASSERT_EQ(disk[512 + slot * 768 + i], 0) << "slot " << slot << " byte " << i;
  EXPECT_NE(disk[kAreaSlot31], 0);

  f.Close();
  TIndexFile& g = NewFile();
  g.Open();
  EXPECT_EQ(g.GetIndexCount(), 1);
  EXPECT_EQ(g.GetIndexDef(1).Name.Get(), "ByAmount");
  EXPECT_EQ(DefBytes(g.GetIndexDef(2)), DefBytes(EmptyIndexDefinition()));
}

// One file object through creations, opens, reads and closes, with definitions written past
// the index count in between: whatever skips clearing slots that are empty already, no slot
// ever shows a definition its file does not hold.
TEST_F(IndexFileTest, NoSlotKeepsADefinitionFromBeforeAClearOrARead) {
  const std::vector<uint8_t> empty = DefBytes(EmptyIndexDefinition());
  // Gives the first slot in the range whose bytes differ from an empty definition, or -1 if there
  // is none, so a failure names the slot. Both ends belong to the range.
  const auto emptyFrom = [&](const TIndexFile& f, int32_t first, int32_t last) {
    for (int32_t slot = first; slot <= last; ++slot)
      if (DefBytes(f.GetIndexDef(slot)) != empty) return slot;
    return -1;
  };
  TIndexFile& f = NewFile();
  f.CreateFile();
  EXPECT_EQ(emptyFrom(f, 0, TEXT_INDEX_SLOT), -1);
  f.AddPrimaryIndexDef(MakeDef(table_, "", {1}, true));
  f.AddSecondaryIndexDef(MakeDef(table_, "ByAmount", {2}, false, 1));
  f.SetIndexDef(TEXT_INDEX_SLOT, EmptyTextIndexDefinition());
  f.WriteHeader(true);
  f.WriteDefinitions(true);
  // SetIndexDef takes any slot without raising the count. The stray is made after the write, so it
  // exists in memory only and closing must clear it.
  f.SetIndexDef(5, MakeDef(table_, "Stray", {2}, true));  // beyond the count, never written
  f.Close();
  EXPECT_EQ(emptyFrom(f, 0, TEXT_INDEX_SLOT), -1);  // a closed file shows none

  f.Open();
  EXPECT_EQ(f.GetIndexDef(1).Name.Get(), "ByAmount");
  EXPECT_EQ(emptyFrom(f, 2, TEXT_INDEX_SLOT - 1), -1);
  f.SetIndexDef(9, MakeDef(table_, "Stray", {2}, true));
  // Slot 9 is past the count of 1, so the read has nothing to put there. It must clear the slot
  // all the same, or the stray would survive.
  f.ReadDefinitions();  // read again over a written slot
  EXPECT_EQ(emptyFrom(f, 2, TEXT_INDEX_SLOT - 1), -1);
  // The same through UpdateIndexDef, another way into a slot past the count: closing and opening
  // again must clear slot 12 as well.
  f.UpdateIndexDef(12, MakeDef(table_, "Stray", {1}, true));
  f.Close();
  f.Open();
  EXPECT_EQ(emptyFrom(f, 2, TEXT_INDEX_SLOT - 1), -1);
  EXPECT_NE(DefBytes(f.GetIndexDef(TEXT_INDEX_SLOT)), empty);

  // Removing the only secondary index empties slot 1 too, so the range checked now starts at 1
  // instead of 2.
  f.RemoveIndexDef(1, true);
  EXPECT_EQ(emptyFrom(f, 1, TEXT_INDEX_SLOT - 1), -1);
  f.Close();
  f.FileName = dir_ / "other.idx";
  f.CreateFile();  // the same object creates another file
  EXPECT_EQ(emptyFrom(f, 0, TEXT_INDEX_SLOT), -1);
  // Leaves a stray in a file that was just created, so the next CreateFile on this object has to
  // clear the slots again although it did so a moment ago.
  f.SetIndexDef(3, MakeDef(table_, "Stray", {2}, true));
  f.Close();
  f.FileName = dir_ / "third.idx";
  f.CreateFile();
  EXPECT_EQ(emptyFrom(f, 0, TEXT_INDEX_SLOT), -1);
}

TEST_F(IndexFileTest, PageImageCarriesItsHeaderAtTheStartOfThePage) {
  TIndexFile& f = CreateStandard();
  // The values set below have different bytes throughout, so a swapped byte order or a field at
  // the wrong offset shows up in the comparison.
  TPage* page = f.AllocatePage(1);
  page->SetKind(PAGE_DATA);  // a data page keeps its bytes as they are
  page->SetCount(0x0102);
  page->SetPriorPage(0x03040506);
  page->SetNextPage(0x0708090A);
  page->Data()[0] = 0xAB;
  // The page header takes 13 bytes, so data index 1024 - 14 = 1010 is byte 1,023, the last one of
  // the page.
  page->Data()[kPageSize - 14] = 0xCD;
  f.ReleaseBuffer(page);
  f.FlushBuffers(false);
  f.WriteHeader(false);
  const std::vector<uint8_t> disk = DiskBytes();
  // Page 1 comes directly after the definitions, so the file grows by exactly one page size. The
  // bytes are kind, count, prior page, next page, two zeros and then the data.
  ASSERT_EQ(disk.size(), 25088u + kPageSize);
  EXPECT_EQ(std::vector<uint8_t>(disk.begin() + 25088, disk.begin() + 25088 + 14),
            Hex("04 0201 06050403 0A090807 0000 AB"));
  EXPECT_EQ(disk.back(), 0xCD);
  EXPECT_EQ(disk[29], 2);  // next page number
}

// --- Open-time checks ----------------------------------------------------------------------

TEST_F(IndexFileTest, OlderVersionsAreNotTheCorrectVersionAndOthersAreNotValid) {
  CreateStandard();
  file_->Close();
  // The version in use, 6, is missing from the list. Lower numbers give 12035, higher ones 12036,
  // with 5 and 7 as the nearest on both sides.
  const std::vector<std::pair<uint8_t, uint16_t>> cases = {
      {0, 12035}, {1, 12035}, {2, 12035}, {3, 12035}, {4, 12035}, {5, 12035},
      {7, 12036}, {200, 12036}, {255, 12036}};
  for (const auto& [version, code] : cases) {
    PatchDisk(8, {version});
    const TRaised r = Raised([&] { NewFile().Open(); });
    EXPECT_EQ(r.Code, code) << int(version);
    EXPECT_EQ(r.Text, code == 12035 ? "The table 'orders' is not the correct version"
                                    : "The table or backup file 'orders' is not valid");
    // file_ is the object NewFile made inside the lambda; an open that fails must leave it closed.
    EXPECT_FALSE(file_->IsOpen());
  }
}

TEST_F(IndexFileTest, ForeignSignatureIsRefusedButTheDefaultSignatureStaysReadable) {
  CreateStandard();
  file_->Close();
  TDataEngine& engine = GetDataEngine();
  engine.SetEngineSignature("another engine");
  // The signature belongs to the shared engine, so a destructor restores it even if the test is
  // left by an exception. Otherwise later tests would write their files under the other signature.
  struct TRestore {
    ~TRestore() { GetDataEngine().SetEngineSignature(TDataEngine::DefaultSignature); }
  } restore;
  EXPECT_NO_THROW(NewFile().Open());  // written under the default signature
  file_->Close();

  const TDigest foreign = MD5DigestString("somebody else");
  PatchDisk(9, std::vector<uint8_t>(foreign.begin(), foreign.end()));
  EXPECT_EQ(Raised([&] { NewFile().Open(); }).Code, 12036);
  // A signature is accepted if it is the engine's current one or the default one. This is the
  // current one, put over the default the file was created with.
  const TDigest current = MD5DigestString("another engine");
  PatchDisk(9, std::vector<uint8_t>(current.begin(), current.end()));
  EXPECT_NO_THROW(NewFile().Open());
}

TEST_F(IndexFileTest, SecondaryCountAbove30IsACorruptHeader) {
  CreateStandard();
  file_->Close();
  // Byte 33 is the secondary count. Slots 1 to 30 are for secondary indexes and 31 is the
  // full-text slot, so 31 is the first count that cannot be right.
  PatchDisk(33, {31});
  const TRaised r = Raised([&] { NewFile().Open(); });
  EXPECT_EQ(r.Code, 8961);
  EXPECT_EQ(r.Text, "Header information corrupt in the table 'orders'");
}

TEST_F(IndexFileTest, TruncatedFilesGiveTheReadErrorNeverACrash) {
  CreateStandard();
  file_->Close();
  const std::vector<uint8_t> whole = DiskBytes();
  // The sizes lie around the boundaries: 511 is one byte short of the header, 512 has the header
  // but no definitions, and 25,087 lacks the last byte of the last slot.
  for (size_t size : {size_t{0}, size_t{1}, size_t{100}, size_t{511}, size_t{512},
                      size_t{5000}, size_t{25087}}) {
    WriteDisk(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(size)));
    EXPECT_EQ(Raised([&] { NewFile().Open(); }).Code, 9217) << size;
  }
}

TEST_F(IndexFileTest, GarbageFilesGiveEngineErrorsNeverACrash) {
  CreateStandard();
  file_->Close();
  const std::vector<uint8_t> whole = DiskBytes();
  // A fixed seed gives the same 200 files in each run, so a failing round can be repeated.
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> bytes = whole;
    // Keep version and signature now and then, so that the definitions get checked too.
    const size_t from = round % 2 == 0 ? 25 : 0;
    for (size_t i = from; i < bytes.size(); ++i)
      if (random() % 4 == 0) bytes[i] = static_cast<uint8_t>(random());
    WriteDisk(bytes);
    try {
      TIndexFile& f = NewFile();
      f.Open();
      // Caught here and not outside, so that VerifyHeader still runs on a header that the stricter
      // check has refused.
      try {
        f.CheckHeader();
      } catch (const ETabraEngineError&) {
      }
      // With true the verify only reports; with false it also repairs. Three rounds in four
      // therefore run the repair on damaged definitions.
      f.VerifyHeader(&cursor_, round % 4 == 0);
      // Pointer 0 counts as valid and means no page, so the second condition is needed before a
      // page is fetched.
      if (f.IsPagePointerValid(f.GetRootPage(1)) && f.GetRootPage(1) > 0) {
        TBuffer* b = nullptr;
        f.GetBuffer(nullptr, 1, b, 0, false, f.GetRootPage(1));
        f.ReleaseBuffer(b);
      }
    } catch (const ETabraEngineError&) {
    }
  }
}

TEST_F(IndexFileTest, FreshFileHasNoPagesSoOnlyPointerZeroIsValid) {
  TIndexFile& f = CreateStandard();
  EXPECT_EQ(f.GetLastBufferNumber(), 0);
  // The stored free page is 0, yet the answer is 1: with no freed pages, this is the page number
  // the next allocation takes.
  EXPECT_EQ(f.GetFreePage(), 1);
  EXPECT_TRUE(f.IsPagePointerValid(0));
  EXPECT_FALSE(f.IsPagePointerValid(1));
  EXPECT_FALSE(f.IsPagePointerValid(-1));
  f.ReleaseBuffer(f.AllocatePage(0));
  // The allocation alone widens the valid range. Neither the page nor the header has been written
  // at this point.
  EXPECT_TRUE(f.IsPagePointerValid(1));
  EXPECT_FALSE(f.IsPagePointerValid(2));
}

// --- Header writes -------------------------------------------------------------------------

TEST_F(IndexFileTest, HeaderWritesAdvanceTheChangeCounterAndAnotherHandleNoticesThem) {
  TIndexFile& f = CreateStandard();
  EXPECT_FALSE(f.WriteHeader(false));  // nothing changed
  const uint32_t before = f.GetUpdateCount();
  // Setting a value that is already there must not mark the header modified, or a write would
  // advance the counter and other handles would read again for nothing.
  f.SetFreePage(0);  // unchanged value: not modified
  EXPECT_FALSE(f.IsHeaderModified());
  f.SetRootPage(3, 0);
  EXPECT_FALSE(f.IsHeaderModified());

  // The second handle gets a table of its own, so that the Written mark tested below comes from f
  // alone.
  TFakeTable otherTable = OrdersTable();
  TIndexFile other(otherTable);
  other.FileName = name_;
  other.Open();
  EXPECT_FALSE(other.HeaderChanged());

  table_.Written = false;
  f.MarkHeaderChanged();
  EXPECT_TRUE(table_.Written);
  EXPECT_EQ(f.GetUpdateCount(), before + 1);
  EXPECT_TRUE(f.WriteHeader(false));
  EXPECT_EQ(f.GetUpdateCount(), before + 2);
  // HeaderChanged does more than answer: on a change it also takes over the header from disk.
  // Hence the new counter in the next line, and false when asked again.
  EXPECT_TRUE(other.HeaderChanged());
  EXPECT_EQ(other.GetUpdateCount(), before + 2);
  EXPECT_FALSE(other.HeaderChanged());
}

TEST_F(IndexFileTest, EmptyFileDropsThePagesButKeepsTheDefinitions) {
  TIndexFile& f = CreateStandard();
  for (int i = 0; i < 3; ++i) f.ReleaseBuffer(f.AllocatePage(1));
  // Gives the index a root page, so that the test can tell that emptying sets it back to 0. The
  // pages and header are written first, which makes the file really longer than 25,088 bytes.
  f.SetRootPage(1, 2);
  f.FlushBuffers(false);
  f.WriteHeader(true);
  f.DropBuffers();
  f.EmptyFile();
  EXPECT_EQ(DiskBytes().size(), 25088u);
  EXPECT_EQ(f.GetUpdateCount(), 0u);
  EXPECT_EQ(f.GetLastBufferNumber(), 0);
  EXPECT_EQ(f.GetRootPage(1), 0);
  // Reads the stored field itself, because GetFreePage gives the next page to take when there are
  // no freed pages and so would not show the 0.
  EXPECT_EQ(static_cast<int32_t>(f.Header().FreePage), 0);
  // Emptying resets the header in memory and leaves it modified, so a caller still has to write
  // it.
  EXPECT_TRUE(f.IsHeaderModified());
  EXPECT_EQ(f.GetIndexCount(), 1);
  EXPECT_EQ(f.GetIndexDef(1).Name.Get(), "ByAmount");
}

// --- Pages and the free-page list ----------------------------------------------------------

TEST_F(IndexFileTest, FreedPagesAreReusedLastFreedFirstBeforeTheFileGrows) {
  TIndexFile& f = CreateStandard();
  std::vector<int32_t> taken;
  for (int i = 0; i < 4; ++i) {
    TPage* p = f.AllocatePage(1);
    EXPECT_TRUE(p->Modified);
    // A new page carries the key description of the index slot it was allocated for. Slot 1 is
    // ByAmount: 4 + 1 + 4 = 9, compression 1.
    EXPECT_EQ(p->KeyDescription().KeySize, 9);
    EXPECT_EQ(p->KeyDescription().Compression, 1);
    taken.push_back(p->Number());
    f.ReleaseBuffer(p);
  }
  EXPECT_EQ(taken, (std::vector<int32_t>{1, 2, 3, 4}));

  auto freePage = [&](int32_t n, uint16_t count) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(nullptr, 1, b, 0, false, n));
    auto* p = static_cast<TPage*>(b);
    // Gives the page an entry count first, so that the zero found on disk later proves that
    // freeing cleared it.
    p->SetCount(count);
    // Freeing puts the page at the head of the list and links it to the former head. Freeing 2, 4
    // and 1 in this order gives 1 -> 4 -> 2.
    f.FreePage(*p);
    f.ReleaseBuffer(p);
  };
  freePage(2, 7);
  freePage(4, 3);
  freePage(1, 0);
  EXPECT_EQ(f.GetFreePage(), 1);
  f.FlushBuffers(false);
  f.WriteHeader(false);

  // On disk: head 1 -> 4 -> 2 -> end, each freed page with entry count 0.
  const std::vector<uint8_t> disk = DiskBytes();
  auto link = [&](int32_t n) {
    int32_t v = 0;
    // The next page pointer is at byte 7 of a page, after the kind (1 byte), count (2) and prior
    // page (4). Page 4 starts at 25,088 + 3 * 1,024 = 28,160.
    std::memcpy(&v, disk.data() + 25088 + (n - 1) * kPageSize + 7, 4);
    return v;
  };
  // Reads only the low byte of the two-byte count, which is enough for the small counts set above.
  auto count = [&](int32_t n) { return disk[25088 + (n - 1) * kPageSize + 1]; };
  EXPECT_EQ(link(1), 4);
  EXPECT_EQ(link(4), 2);
  EXPECT_EQ(link(2), 0);
  EXPECT_EQ(count(4), 0);
  EXPECT_EQ(count(2), 0);

  f.Close();
  TIndexFile& g = NewFile();
  g.Open();
  taken.clear();
  for (int i = 0; i < 4; ++i) {
    // Now allocated for the primary index, so the reused pages must show its key size of 12 and
    // not the 9 they had before.
    TPage* p = g.AllocatePage(0);
    EXPECT_EQ(p->GetNextPage(), 0);  // cleared for its new use
    EXPECT_EQ(p->KeyDescription().KeySize, 12);
    taken.push_back(p->Number());
    g.ReleaseBuffer(p);
  }
  // The list survives the reopen and gives 1, 4 and 2. Only then does the file grow, and the
  // fourth page is the new number 5.
  EXPECT_EQ(taken, (std::vector<int32_t>{1, 4, 2, 5}));
  EXPECT_EQ(static_cast<int32_t>(g.Header().FreePage), 0);
}

TEST_F(IndexFileTest, FreeListThatLinksAPageToItselfIsCorruptNotReusedTwice) {
  TIndexFile& f = CreateStandard();
  for (int i = 0; i < 2; ++i) f.ReleaseBuffer(f.AllocatePage(1));
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(nullptr, 1, b, 0, false, 2));
  auto* p = static_cast<TPage*>(b);
  f.FreePage(*p);
  // Freeing the head again would link it to itself.
  const TRaised twice = Raised([&] { f.FreePage(*p); });
  EXPECT_EQ(twice.Code, 8965);
  EXPECT_EQ(twice.Text, "Index page buffers corrupt in the table 'orders'");
  // Page 2 is the head of the free list and now links to itself. Taking it would leave it as the
  // head, and the next allocation would hand out the same page again.
  p->SetNextPage(2);
  f.ReleaseBuffer(p);
  EXPECT_EQ(Raised([&] { f.AllocatePage(1); }).Code, 8965);
  // The test relies on the released page staying in the buffers, so that this change reaches the
  // image AllocatePage looks at. The file has two pages, so 9 is out of range.
  p->SetNextPage(9);  // beyond the file
  EXPECT_EQ(Raised([&] { f.AllocatePage(1); }).Code, 8965);
  // Both failed allocations must have given the page back; a use count left above 0 would mean it
  // is still held.
  EXPECT_EQ(p->UseCount(), 0);
}

TEST_F(IndexFileTest, TableFullWhenTheFileAlreadyEndsBeyondTheMaximumSize) {
  TIndexFile& f = CreateStandard();
  GetDataEngine().MaxFileSize = 25088 + 2 * kPageSize;
  // Ends at 25,088, 26,112 and 27,136 (= the maximum, still allowed) before each append.
  for (int i = 0; i < 3; ++i) f.ReleaseBuffer(f.AllocatePage(1));
  // The limit is compared with the end before the append, so the third page may pass it: the file
  // now ends at 25,088 + 3 * 1,024 = 28,160, beyond 27,136, and the fourth is refused.
  const TRaised r = Raised([&] { f.AllocatePage(1); });
  EXPECT_EQ(r.Code, 9479);
  EXPECT_EQ(r.Text, "The table 'orders' is full and cannot contain any more data");
  EXPECT_EQ(f.GetLastBufferNumber(), 3);
}

TEST_F(IndexFileTest, PageSizeOutsideTheFormatIsRefusedBeforeAnyPageIsMade) {
  TIndexFile& f = CreateStandard();
  for (int32_t size : {0, 1000, 1025, 16392}) {
    // Changes the table after the file was opened. The page size is taken from the table on
    // allocation, so each value must be refused there.
    table_.PageSize = size;
    EXPECT_EQ(Raised([&] { f.AllocatePage(1); }).Code, 8965) << size;
  }
}

TEST_F(IndexFileTest, EncryptedHeaderDefinitionsAndPagesRoundTrip) {
  // The cipher has to be in the table before CreateStandard, because both the writing and the
  // reopening there use it.
  table_.Cipher = GetDataEngine().CryptoInit("secret", 6);
  TIndexFile& f = CreateStandard();  // created and reopened with the cipher
  EXPECT_EQ(f.GetIndexDef(1).Name.Get(), "ByAmount");
  TPage* page = f.AllocatePage(1);
  page->SetKind(PAGE_DATA);
  // Fills all 1,011 data bytes after the 13-byte page header. The values are cut to a byte, so
  // index 37 gives 259 - 256 = 3.
  for (int32_t i = 0; i < kPageSize - 13; ++i) page->Data()[i] = static_cast<uint8_t>(i * 7);
  f.ReleaseBuffer(page);
  f.FlushBuffers(false);
  f.WriteHeader(false);
  f.Close();

  const std::vector<uint8_t> disk = DiskBytes();
  EXPECT_EQ(std::string(disk.begin(), disk.end()).find("ByAmount"), std::string::npos);
  // These are the first 16 bytes the page would have if written plainly: kind 4, zeros for the
  // rest of the page header, then data bytes 0, 7 and 14.
  EXPECT_NE(std::vector<uint8_t>(disk.begin() + 25088, disk.begin() + 25088 + 16),
            Hex("04 0000 00000000 00000000 0000 00 07 0E"));

  TIndexFile& g = NewFile();
  g.Open();
  EXPECT_EQ(g.GetIndexDef(1).Name.Get(), "ByAmount");
  EXPECT_EQ(g.GetLastBufferNumber(), 1);
  TBuffer* b = nullptr;
  ASSERT_TRUE(g.GetBuffer(nullptr, 1, b, 0, false, 1));
  auto* p = static_cast<TPage*>(b);
  EXPECT_EQ(p->GetKind(), PAGE_DATA);
  for (int32_t i = 0; i < kPageSize - 13; ++i)
    ASSERT_EQ(p->Data()[i], static_cast<uint8_t>(i * 7)) << i;
  g.ReleaseBuffer(p);
  g.Close();

  table_.Cipher.reset();  // without the password the file is not this engine's
  const uint16_t code = Raised([&] { NewFile().Open(); }).Code;
  // The version byte is now read without being decrypted, so its value depends on the cipher. A
  // value below 6 gives 12035; a higher one, or a 6 followed by a signature that does not match,
  // gives 12036.
  EXPECT_TRUE(code == 12035 || code == 12036) << code;
}

// --- Definition operations -----------------------------------------------------------------

TEST_F(IndexFileTest, DefinitionChecksRaiseTheirCodesAndLeaveTheImageUnchanged) {
  TIndexFile& f = CreateStandard();
  TIndexDefinition tooMany = MakeDef(table_, "Wide", {1}, true);
  // Set by hand on a definition with a single valid field, so that only the count can be the
  // reason for the error.
  tooMany.FieldCount = 129;
  struct TCase {
    const char* Hunt;
    std::function<void()> Run;
    uint16_t Code;
    const char* Text;
  };
  // All cases run on the same file one after another, which works only because a refused call
  // leaves the image as it was.
  const std::vector<TCase> cases = {
      {"primary over a defined primary",
       [&] { f.AddPrimaryIndexDef(MakeDef(table_, "", {2}, true)); },
       9993, "A primary index is already defined for the table 'orders' and cannot be added again"},
      {"secondary with 129 fields", [&] { f.AddSecondaryIndexDef(tooMany); }, 9487,
       "Maximum or minimum limits on the index page size, the number of indexes, or the number "
       "of fields in an index exceeded in the table 'orders'"},
      {"nameless secondary", [&] { f.AddSecondaryIndexDef(MakeDef(table_, "", {1}, true)); },
       10010, "The secondary index name is missing or not specified for the table 'orders'"},
      {"name starting with a digit",
       [&] { f.AddSecondaryIndexDef(MakeDef(table_, "1st", {1}, true)); }, 10022,
       "Invalid secondary index name '1st' specified for the table 'orders'"},
      {"name starting with a blank",
       [&] { f.AddSecondaryIndexDef(MakeDef(table_, " ByCode", {1}, true)); }, 10022,
       "Invalid secondary index name ' ByCode' specified for the table 'orders'"},
      {"name taken, other case and a trailing blank",
       [&] { f.AddSecondaryIndexDef(MakeDef(table_, "byamount ", {1}, true)); }, 10027,
       "The secondary index 'byamount ' already exists for the table 'orders'"},
      {"BLOB key field in a secondary",
       [&] { f.AddSecondaryIndexDef(MakeDef(table_, "ByNotes", {1, 3}, true)); }, 12292,
       "Invalid field 'Notes' specified for the index 'ByNotes' in the table 'orders'"},
  };
  for (const TCase& c : cases) {
    // Slot 0 is where a primary index would go, and slot 2 is the next free one while the count is
    // 1. These are the slots a refused call could have touched.
    const std::vector<uint8_t> before0 = DefBytes(f.GetIndexDef(0));
    const std::vector<uint8_t> before2 = DefBytes(f.GetIndexDef(2));
    const TRaised r = Raised(c.Run);
    EXPECT_EQ(r.Code, c.Code) << c.Hunt;
    EXPECT_EQ(r.Text, c.Text) << c.Hunt;
    EXPECT_EQ(f.GetIndexCount(), 1) << c.Hunt;
    EXPECT_EQ(DefBytes(f.GetIndexDef(0)), before0) << c.Hunt;
    EXPECT_EQ(DefBytes(f.GetIndexDef(2)), before2) << c.Hunt;
  }
}

TEST_F(IndexFileTest, PrimaryChecksOnAFreshFile) {
  TIndexFile& f = NewFile();
  f.CreateFile();
  TIndexDefinition wide = MakeDef(table_, "", {1}, true);
  wide.FieldCount = 200;
  EXPECT_EQ(Raised([&] { f.AddPrimaryIndexDef(wide); }).Code, 9487);
  // Field 2 is a valid key field, so the error has to come from the second one, the BLOB. A
  // primary index has no name, and the message calls it 'Primary'.
  const TRaised blob = Raised([&] { f.AddPrimaryIndexDef(MakeDef(table_, "", {2, 4}, true)); });
  EXPECT_EQ(blob.Code, 12292);
  EXPECT_EQ(blob.Text,
            "Invalid field 'Picture' specified for the index 'Primary' in the table 'orders'");

  // Over the default primary index a real one may be added; it is always unique and nameless.
  f.RemoveIndexDef(0, false);
  ASSERT_TRUE(f.HasDefaultPrimaryIndex());
  // Made with a name and non-unique on purpose: adding it as the primary index must drop the name
  // and set Unique to 1.
  TIndexDefinition named = MakeDef(table_, "Named", {1, 2}, false);
  f.SetRootPage(0, 0);
  f.AddPrimaryIndexDef(named);
  EXPECT_EQ(f.GetIndexDef(0).Name.Get(), "");
  EXPECT_EQ(f.GetIndexDef(0).Unique, 1);
  EXPECT_EQ(f.GetIndexDef(0).FieldCount, 2);
  EXPECT_FALSE(f.HasDefaultPrimaryIndex());
  EXPECT_TRUE(f.DefinitionsModified());
}

TEST_F(IndexFileTest, ThirtyFirstSecondaryIndexExceedsTheLimit) {
  TIndexFile& f = CreateStandard();
  // ByAmount already takes slot 1, so these 29 bring the count to 30. The full-text definition in
  // slot 31 does not count.
  for (int i = 2; i <= 30; ++i)
    f.AddSecondaryIndexDef(MakeDef(table_, "Ix" + std::to_string(i), {2}, false));
  EXPECT_EQ(f.GetIndexCount(), 30);
  EXPECT_EQ(Raised([&] { f.AddSecondaryIndexDef(MakeDef(table_, "Ix31", {2}, false)); }).Code,
            9487);
}

TEST_F(IndexFileTest, RemovingASecondaryMovesTheHigherSlotsAndTheirPointersDown) {
  TIndexFile& f = CreateStandard();
  for (int i = 2; i <= 30; ++i)
    f.AddSecondaryIndexDef(MakeDef(table_, "Ix" + std::to_string(i), {2}, false));
  // The numbers tell which slot a pointer came from: 130 and 230 found in slot 29 later can only
  // have moved there from slot 30.
  for (int32_t slot = 0; slot < 32; ++slot) {
    f.SetRootPage(slot, 100 + slot);
    f.SetDataRootPage(slot, 200 + slot);
  }
  f.RemoveIndexDef(29, true);
  EXPECT_EQ(f.GetIndexCount(), 29);
  EXPECT_EQ(f.GetIndexDef(29).Name.Get(), "Ix30");
  EXPECT_EQ(f.GetRootPage(29), 130);
  EXPECT_EQ(f.GetDataRootPage(29), 230);
  EXPECT_EQ(DefBytes(f.GetIndexDef(30)), DefBytes(EmptyIndexDefinition()));
  EXPECT_EQ(f.GetRootPage(30), 0);
  EXPECT_EQ(f.GetDataRootPage(30), 0);
  EXPECT_EQ(f.GetRootPage(31), 131);  // the full-text slot never moves
  EXPECT_EQ(f.GetIndexDef(31).Name.Get(), "Sys Text");

  f.RemoveIndexDef(3, false);  // without the remove flag only the tree goes
  EXPECT_EQ(f.GetIndexCount(), 29);
  EXPECT_EQ(f.GetIndexDef(3).Name.Get(), "Ix3");
  EXPECT_EQ(f.GetRootPage(3), 0);
}

TEST_F(IndexFileTest, RemovingThePrimaryLeavesTheDefaultPrimaryWithAnEmptyTree) {
  TIndexFile& f = CreateStandard();
  f.SetRootPage(0, 7);
  f.RemoveIndexDef(0, true);
  EXPECT_EQ(DefBytes(f.GetIndexDef(0)), DefBytes(DefaultPrimaryIndexDefinition()));
  EXPECT_EQ(f.GetRootPage(0), 0);
  // A new root value shows that the second removal does nothing: had it cleared the tree again,
  // the pointer would be 0 and not 5.
  f.SetRootPage(0, 5);
  f.RemoveIndexDef(0, true);  // the default primary index is left as it is
  EXPECT_EQ(f.GetRootPage(0), 5);
  EXPECT_TRUE(f.HasDefaultPrimaryIndex());
}

TEST_F(IndexFileTest, IndexExistsComparesUntrimmedWithoutRegardToCase) {
  TIndexFile& f = CreateStandard();
  EXPECT_TRUE(f.IndexExists(""));  // the primary index
  EXPECT_TRUE(f.IndexExists("BYAMOUNT"));
  // The trailing blank makes the name a different one here, whereas AddSecondaryIndexDef refuses
  // "byamount " as taken. The two calls do not compare names in the same way.
  EXPECT_FALSE(f.IndexExists("ByAmount "));
  EXPECT_FALSE(f.IndexExists("Sys Text"));
}

TEST_F(IndexFileTest, SetAndUpdateStoreOnlyTheirParts) {
  TIndexFile& f = CreateStandard();
  TIndexDefinition d = MakeDef(table_, "ByBoth", {2, 1}, true, 2);
  // Reserved members are set to 9 to show that storing a definition leaves them out, while the
  // compression and the descending marks are kept.
  d.Reserved2 = 9;
  d.Reserved3[0] = 9;
  d.DescendingFields[1] = 1;
  f.SetRootPage(1, 0);
  f.SetIndexDef(1, d);
  EXPECT_EQ(f.GetIndexDef(1).Reserved2, 0);
  EXPECT_EQ(f.GetIndexDef(1).Reserved3[0], 0);
  EXPECT_EQ(f.GetIndexDef(1).Compression, 2);
  EXPECT_EQ(f.GetIndexDef(1).DescendingFields[1], 1);

  TIndexDefinition renamed = MakeDef(table_, "Renamed", {1}, false, 0);
  // Differs from the stored definition in name, fields, compression and uniqueness. Only the name
  // and the field numbers are taken over, and the second number of the old list {2, 1} becomes 0.
  f.UpdateIndexDef(1, renamed);
  EXPECT_EQ(f.GetIndexDef(1).Name.Get(), "Renamed");
  EXPECT_EQ(f.GetIndexDef(1).FieldNumbers[0], 1);
  EXPECT_EQ(f.GetIndexDef(1).FieldNumbers[1], 0);
  EXPECT_EQ(f.GetIndexDef(1).Compression, 2);  // kept
  EXPECT_EQ(f.GetIndexDef(1).Unique, 1);       // kept
}

// --- Header check, verify and repair -------------------------------------------------------

TEST_F(IndexFileTest, SoundHeaderPassesTheCheckAndTheVerify) {
  TIndexFile& f = CreateStandard();
  // Field number 65535 passes as part of a key although the table has only six fields.
  f.AddSecondaryIndexDef(MakeDef(table_, "ByText", {1, 6, 65535}, true, 3));
  EXPECT_NO_THROW(f.CheckHeader());
  EXPECT_TRUE(f.VerifyHeader(&cursor_, true));
  EXPECT_TRUE(cursor_.Lines.empty());
}

TEST_F(IndexFileTest, EachBrokenRuleFailsTheOpenTimeCheck) {
  struct TCase {
    const char* Hunt;
    std::function<void(TIndexFile&)> Break;
  };
  const std::vector<TCase> cases = {
      {"free page beyond the file", [](TIndexFile& f) { f.SetFreePage(3); }},
      {"name not starting an identifier",
       [&](TIndexFile& f) { f.UpdateIndexDef(1, MakeDef(table_, " lead", {2}, false)); }},
      {"duplicate secondary names",
       [&](TIndexFile& f) { f.AddSecondaryIndexDef(MakeDef(table_, "Other", {2}, false));
                            // Adding refuses a name that is taken, so the index is added as Other
                            // and renamed by an update, which does not look for duplicates.
                            f.UpdateIndexDef(2, MakeDef(table_, "BYAMOUNT", {2}, false)); }},
      {"named primary",
       [&](TIndexFile& f) { f.UpdateIndexDef(0, MakeDef(table_, "P", {1}, true)); }},
      {"BLOB key field",
       [&](TIndexFile& f) { f.UpdateIndexDef(1, MakeDef(table_, "X", {3}, false)); }},
      {"gap in the key fields",
       [&](TIndexFile& f) { f.UpdateIndexDef(1, MakeDef(table_, "X", {2, 0, 1}, false)); }},
      {"field the table does not have",
       [&](TIndexFile& f) { TIndexDefinition d = MakeDef(table_, "X", {2}, false);
                            // The table has fields 1 to 6. The number is set after MakeDef, so the
                            // key size remains that of a valid field.
                            d.FieldNumbers[0] = 7; f.UpdateIndexDef(1, d); }},
      {"key too big for the page",
       [&](TIndexFile& f) { f.SetIndexDef(1, MakeDef(table_, "X", {5}, false)); }},
      {"root pointer beyond the file", [](TIndexFile& f) { f.SetRootPage(1, 1); }},
      {"data root pointer beyond the file", [](TIndexFile& f) { f.SetDataRootPage(31, 1); }},
      {"full-text slot renamed",
       [](TIndexFile& f) { TIndexDefinition d = EmptyTextIndexDefinition();
                           d.Name.Set("Text"); f.SetIndexDef(31, d); }},
      {"full-text on a non-string field",
       [](TIndexFile& f) { TIndexDefinition d = EmptyTextIndexDefinition();
                           d.FieldNumbers[0] = 2; d.FieldCount = 1; f.SetIndexDef(31, d); }},
  };
  for (const TCase& c : cases) {
    // A fresh file for each case, so that the damage does not add up. The check that passes first
    // proves that the error comes from Break alone.
    TIndexFile& f = CreateStandard();
    EXPECT_NO_THROW(f.CheckHeader()) << c.Hunt;
    c.Break(f);
    EXPECT_EQ(Raised([&] { f.CheckHeader(); }).Code, 8961) << c.Hunt;
  }
}

TEST_F(IndexFileTest, VerifyLogsEveryFindingAndRepairMendsTheImage) {
  TIndexFile& f = CreateStandard();
  f.AddSecondaryIndexDef(MakeDef(table_, "ByCode", {1}, true));
  f.AddSecondaryIndexDef(MakeDef(table_, "BigKey", {2}, true));
  f.AddSecondaryIndexDef(MakeDef(table_, "Last", {2}, true));
  // Slot 1: starts with a digit, one gap in its fields, stored key size and count wrong.
  TIndexDefinition bad = MakeDef(table_, " 1x", {2, 0, 1}, false);
  bad.KeySize = 99;
  bad.FieldCount = 3;
  f.SetIndexDef(1, bad);
  // Slot 2 carries the name of slot 4 in other case; slot 3's key cannot fit on a page.
  f.UpdateIndexDef(2, MakeDef(table_, "last", {1}, true));
  // Field 5 is 501 bytes wide and the index is unique, so its key size is 501 + 1 = 502, the
  // number the log reports.
  f.SetIndexDef(3, MakeDef(table_, "BigKey", {5}, true));
  f.UpdateIndexDef(0, MakeDef(table_, "Named", {1}, true));
  TIndexDefinition text = EmptyTextIndexDefinition();
  text.KeySize = 70;
  f.SetIndexDef(31, text);
  f.SetRootPage(4, 9);

  // The findings come in slot order, with the primary index first and the full-text slot last.
  // While nothing is repaired, both slots that share a name are reported, 2 as well as 4.
  const std::vector<std::string> found = {
      "Invalid primary index definition",
      "Invalid index name for index  1x",
      "Invalid field number 0 in index  1x",
      "Invalid key size of 99 for index  1x",
      "Invalid key field count of 3 for index  1x",
      "Duplicate index name for index last",
      "Invalid key size of 502 for index BigKey",
      "Duplicate index name for index Last",
      "Invalid root page pointer for index Last",
      "Invalid index definition for index Sys Text",
  };
  EXPECT_FALSE(f.VerifyHeader(&cursor_, true));
  EXPECT_EQ(cursor_.Lines, found);
  EXPECT_EQ(f.GetIndexCount(), 4);  // verifying changes nothing
  EXPECT_EQ(f.GetIndexDef(2).Name.Get(), "last");

  cursor_.Lines.clear();
  EXPECT_FALSE(f.VerifyHeader(&cursor_, false));
  // Repairs take effect at once, so later lines show the new name "_ 1x". Slot 2 has become
  // "_last" before slot 4 is looked at, which is why the second duplicate line is missing.
  const std::vector<std::string> fixed = {
      "Invalid primary index definition, error fixed",
      "Invalid index name for index  1x, error fixed",
      "Invalid field number 0 in index _ 1x, error fixed and field removed from index",
      "Invalid key size of 99 for index _ 1x, error fixed",
      "Invalid key field count of 3 for index _ 1x, error fixed",
      "Duplicate index name for index last, error fixed",
      "Invalid key size of 502 for index BigKey, error fixed and index removed",
      "Invalid root page pointer for index Last, error fixed",
      "Invalid index definition for index Sys Text, error fixed",
  };
  EXPECT_EQ(cursor_.Lines, fixed);

  EXPECT_EQ(f.GetIndexDef(0).Name.Get(), "");
  // The index with the oversized key is removed as a whole, and slot 4 moves to 3 with its root
  // pointer, so the 9 is found there below.
  EXPECT_EQ(f.GetIndexCount(), 3);  // BigKey removed, Last moved down to slot 3
  EXPECT_EQ(f.GetIndexDef(1).Name.Get(), "_ 1x");
  EXPECT_EQ(f.GetIndexDef(1).FieldNumbers[1], 1);
  EXPECT_EQ(f.GetIndexDef(1).KeySize, 5 + 12 + 4);
  EXPECT_EQ(f.GetIndexDef(1).FieldCount, 2);
  EXPECT_EQ(f.GetIndexDef(2).Name.Get(), "_last");
  EXPECT_EQ(f.GetIndexDef(3).Name.Get(), "Last");
  EXPECT_EQ(f.GetRootPage(3), 9);  // pointers are left to the table repair
  EXPECT_EQ(f.GetIndexDef(31).KeySize, 68);
  // The mark may be used only during a repair; one left in a slot would be part of the stored
  // definition.
  for (int32_t slot = 0; slot < 32; ++slot) EXPECT_EQ(f.GetIndexDef(slot).RemoveMark, 0);
  // The repair changes the image only, so both parts have to be reported as modified for the
  // caller to write them.
  EXPECT_TRUE(f.IsHeaderModified());
  EXPECT_TRUE(f.DefinitionsModified());

  // What repair cannot mend here is all that a second pass finds.
  cursor_.Lines.clear();
  EXPECT_FALSE(f.VerifyHeader(&cursor_, true));
  EXPECT_EQ(cursor_.Lines, std::vector<std::string>{"Invalid root page pointer for index Last"});
}

TEST_F(IndexFileTest, LeadingBlankIsForgivenByTheVerifyButNotByTheOpenTimeCheck) {
  TIndexFile& f = CreateStandard();
  // The verify accepts this name because a letter follows the blank; " 1x" in the test above fails
  // there because a digit does. The open-time check refuses the blank itself.
  f.UpdateIndexDef(1, MakeDef(table_, " lead", {2}, false));
  EXPECT_TRUE(f.VerifyHeader(&cursor_, true));
  EXPECT_EQ(Raised([&] { f.CheckHeader(); }).Code, 8961);
}

TEST_F(IndexFileTest, RepairOfAPrimaryWithoutFieldsMakesItTheDefaultPrimary) {
  TIndexFile& f = CreateStandard();
  TIndexDefinition empty = EmptyIndexDefinition();
  f.SetIndexDef(0, empty);
  EXPECT_FALSE(f.VerifyHeader(&cursor_, false));
  EXPECT_EQ(cursor_.Lines.front(), "Invalid primary index definition, error fixed");
  EXPECT_TRUE(f.HasDefaultPrimaryIndex());
  // A default primary index has a 5-byte key, the size MakeDef gives a record ID, with no 4 extra
  // bytes because it is unique.
  EXPECT_EQ(f.GetIndexDef(0).KeySize, 5);
  cursor_.Lines.clear();
  EXPECT_TRUE(f.VerifyHeader(&cursor_, true));
}


// The definitions read at open: the slots up to the header's count and the full-text slot as the
// file holds them, every other slot empty whatever bytes the file has there; a read that fails
// leaves the slots as they were.
TEST_F(IndexFileTest, DefinitionsReadAreTheCountedSlotsAndTheFullTextSlot) {
  CreateStandard();
  file_->Close();
  file_.reset();
  // Bytes in the slots past the count (1 secondary index) that no definition may show.
  std::vector<uint8_t> disk = DiskBytes();
  // Fills slots 2 to 30 with a byte that would show up in any definition read from them. Slots 0,
  // 1 and 31 keep their real contents.
  for (int32_t slot = 2; slot < TEXT_INDEX_SLOT; ++slot)
    std::memset(disk.data() + INDEX_HEADER_SIZE + slot * INDEX_DEFINITION_SIZE, 0x5A,
                INDEX_DEFINITION_SIZE);
  WriteDisk(disk);
  TIndexFile& f = NewFile();
  f.Open();
  EXPECT_EQ(DefBytes(f.GetIndexDef(0)), DefBytes(MakeDef(table_, "", {1}, true)));
  EXPECT_EQ(DefBytes(f.GetIndexDef(1)), DefBytes(MakeDef(table_, "ByAmount", {2}, false, 1)));
  for (int32_t slot = 2; slot < TEXT_INDEX_SLOT; ++slot)
    EXPECT_EQ(DefBytes(f.GetIndexDef(slot)), DefBytes(EmptyIndexDefinition())) << slot;
  EXPECT_EQ(DefBytes(f.GetIndexDef(TEXT_INDEX_SLOT)), DefBytes(EmptyTextIndexDefinition()));
  // The file cut inside the definitions: the re-read raises and the slots stay.
  const std::vector<uint8_t> before = DefBytes(f.GetIndexDef(1));
  // Cuts the file exactly where the full-text slot starts. Slots 0 to 30 can still be read, so the
  // read fails late, and the image must not have been touched before that.
  disk.resize(kAreaSlot31);
  WriteDisk(disk);
  EXPECT_EQ(Raised([&] { f.ReadDefinitions(); }).Code, TABRA_READERR);
  EXPECT_EQ(DefBytes(f.GetIndexDef(1)), before);
  EXPECT_EQ(DefBytes(f.GetIndexDef(TEXT_INDEX_SLOT)), DefBytes(EmptyTextIndexDefinition()));
}

}  // namespace
}  // namespace tb
