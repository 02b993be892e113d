/*
 * Checks a table's data file by comparing its raw bytes, its answers and its error codes with the
 * documented layout. The fixture keeps a small four-field table in an in-memory file; tests either
 * work on it through the data file object or take its bytes, patch them, write them back as a
 * damaged file and open that. Slots are taken and freed by helpers that follow the free list as
 * record operations would, and a flush must come before raw bytes show cached slots. Engine
 * limits, lock layout and signature are global state, so they are set before a test and restored
 * after it.
 */
#include "engine/storage/files/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/tableheader.h"
#include "engine/storage/files/testing/testtable.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using TBytes = std::vector<uint8_t>;
using filetest::TTestCursor;
using filetest::TTestTable;

// Verify reads the slots as far ahead as the file allows.
constexpr int32_t kReadAll = INT32_MAX;



// Runs the body and hands back a copy of the engine error it raises, so a test can look at both
// code and context. When nothing is raised the test is marked as failed and an error with an empty
// context is returned, which lets the caller's own comparison still run. Exceptions of other types
// pass through to the test framework.
template <class F>
ETabraEngineError CatchEngineError(F body) {
  try {
    body();
  } catch (const ETabraEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no engine error raised";
  return ETabraEngineError(TErrorContext{});
}

// Builds a definition as a table creation would: the stored size is computed from type and size,
// so a string of size 20 gets 21 bytes. The offset is not settled here, because it depends on the
// fields in front; AssignFieldOffsets must run over the whole list before the definitions describe
// a record.
TFieldDefinition Field(int16_t number, const std::string& name, uint8_t type, uint16_t size = 0,
                       uint8_t scale = 0) {
  TFieldDefinition d = EmptyFieldDefinition();
  d.FieldNo = number;
  d.Name.Set(name);
  d.DataType = type;
  d.Size = size;
  d.Scale = scale;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  return d;
}

// Id INTEGER at 25, Name VARCHAR(20) at 30, Amount DECIMAL(2) at 52, Notes BLOB at 87:
// record size 96.
std::vector<TFieldDefinition> SampleFields() {
  std::vector<TFieldDefinition> fields = {Field(1, "Id", FLD_INTEGER),
                                          Field(2, "Name", FLD_STRING, 20),
                                          Field(3, "Amount", FLD_BCD, 0, 2),
                                          Field(4, "Notes", FLD_BLOB)};
  // Each field starts where the previous one ends, and a field takes its stored size plus one
  // byte. Id at 25 with 4 stored bytes therefore puts Name at 30, and Name with 21 stored bytes
  // puts Amount at 52.
  AssignFieldOffsets(fields);
  return fields;
}
constexpr int32_t kSampleRecordSize = 96;
// 3,584: the header plus four definitions. Slot n begins at 3,584 + (n - 1) x 96 in the sample
// table.
constexpr int64_t kSampleSlotsStart = 512 + 4 * 768;

// Two upper-case digits per byte in file order, so little-endian integers read low byte first: 96
// in two bytes is "6000". Reading stops at the end of the bytes, so an image that is too short
// gives a shorter string and fails the comparison.
std::string Hex(const TBytes& bytes, size_t offset, size_t count) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (size_t i = offset; i < offset + count && i < bytes.size(); ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// The inverse of Hex for fixtures written as digit pairs; a single digit left at the end is
// ignored.
TBytes FromHex(const std::string& hex) {
  TBytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The fixture owns one table object and at most one data file on it. CreateSample, OpenRaw,
// OpenError and SampleImage each replace or drop file_, so a reference returned by an earlier call
// is dead once one of them runs again.
class DataFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The engine object is shared by the whole process. Its limits are saved before they are
    // changed, so that other tests see them as they were.
    TDataEngine& e = GetDataEngine();
    saved_ = {e.MaxRecordCount, e.MaxFileSize, e.LockRegionTop, e.SemaphoreLockBase,
              e.MaxSemaphores};
    // The layout the engine computes at start without large-file support.
    e.MaxRecordCount = 200'000'000;
    e.MaxFileSize = 4'000'000'000;
    e.LockRegionTop = 0xFFFFFFFF;
    // 4,294,967,295 - 200,000,000 = 4,094,967,295. Record locks fill the bytes from there up to
    // the one below LockRegionTop, and semaphores 1 to 1,024 lie just under it, still above the
    // 4,000,000,000 bytes a file may reach, so lock bytes never meet data.
    e.SemaphoreLockBase = e.LockRegionTop - e.MaxRecordCount;
    e.MaxSemaphores = 1024;
    // The running test's name is part of the file name, so tests do not find each other's files.
    name_ = std::string("datafile_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".dat";
  }
  void TearDown() override {
    // The data file has to be closed before its file can be deleted by name.
    file_.reset();
    TDataEngine& e = GetDataEngine();
    if (e.FileExists(name_, true)) e.DeleteFile(name_, true);
    e.MaxRecordCount = saved_.MaxRecordCount;
    e.MaxFileSize = saved_.MaxFileSize;
    e.LockRegionTop = saved_.LockRegionTop;
    e.SemaphoreLockBase = saved_.SemaphoreLockBase;
    e.MaxSemaphores = saved_.MaxSemaphores;
    // One test configures other signatures; left in place, they would change the digest stamped
    // into files created by later tests.
    e.SetEngineSignature(TDataEngine::DefaultSignature);
  }

  std::unique_ptr<TDataFile> NewFile() {
    auto f = std::make_unique<TDataFile>(table_);
    f->FileName = name_;
    // Files held in process memory are found by name like others, so two objects opened on the
    // same name see the same bytes. Several tests use that to play a second session.
    f->InMemory = true;
    return f;
  }

  // A new table of the sample fields, header and definitions written; stays open in file_.
  TDataFile& CreateSample(bool encrypted = false) {
    file_ = NewFile();
    // CreateFile zeroes the header, so it has to come before SetHeaderInfo.
    file_->CreateFile();
    // The password is set before anything is written: the check stored in the header comes from
    // it, and the definitions are enciphered with the table's cipher when they go out.
    const TDigest check = encrypted ? table_.UsePassword("secret") : TDigest{};
    file_->SetHeaderInfo(0, 3, 4, encrypted, check, "Customers", 4096, 512, 7);
    const auto fields = SampleFields();
    file_->SetFieldDefinitions(fields);
    // The header is written after SetFieldDefinitions because that call computes record size,
    // field count and BLOB field count. This is the first header write, so the sample's update
    // counter stands at 1 afterwards.
    file_->WriteHeader(true);
    file_->WriteFieldDefinitions();
    return *file_;
  }

  // Appends or reuses a slot as the cursor's record operations do; returns its number.
  static int32_t AllocateSlot(TDataFile& f, const std::string& text = "") {
    // The head of the free list, or next slot when the list is empty. In the second case GetBuffer
    // appends the slot and next slot moves on.
    const int32_t n = f.GetFreeSlot();
    TBuffer* buffer = nullptr;
    EXPECT_TRUE(f.GetBuffer(nullptr, 0, buffer, 0, false, n));
    auto* record = static_cast<TRecord*>(buffer);
    // The link must be read before the next two lines: the slot number goes into the same bytes,
    // and a slot in use reports a link of 0. With the list 7 -> 3, taking slot 7 makes 3 the new
    // head; an appended slot gives 0 and the list stays empty.
    f.SetFreeSlot(record->GetNextFreeSlot());
    record->SetSlotNumber(n);
    record->SetStatus(RECORD_IN_USE);
    record->SetRecordID(f.NextRecordID());
    // Name's slot starts at 30 and its text one byte later. Text beyond 20 characters is cut, so
    // it cannot run into Amount at 52.
    if (!text.empty()) std::memcpy(record->Data() + 31, text.data(), std::min<size_t>(text.size(), 20));
    f.IncRecordCount();
    f.ReleaseBuffer(buffer);
    return n;
  }

  // Puts slot n at the head of the free list, linked to the former head, which gives the
  // last-freed-first-reused order.
  static void FreeSlot(TDataFile& f, int32_t n) {
    TBuffer* buffer = nullptr;
    ASSERT_TRUE(f.GetBuffer(nullptr, 0, buffer, 0, false, n));
    auto* record = static_cast<TRecord*>(buffer);
    record->SetStatus(RECORD_FREE);
    // GetFreeSlot answers next slot when the list is empty, and that must not be stored as a link.
    // With 8 slots and no free one it returns 9 = 8 + 1, so the first freed slot gets link 0 and
    // ends the list; after slot 3 was freed it returns 3, which becomes the link of the next one.
    const int32_t link = f.GetFreeSlot() == f.GetLastBufferNumber() + 1 ? 0 : f.GetFreeSlot();
    record->SetNextFreeSlot(link);
    f.SetFreeSlot(n);
    f.DecRecordCount();
    f.ReleaseBuffer(buffer);
  }

  // Writes cached slots, then the header and the definitions if they are marked changed. Without
  // it RawBytes shows the file as it was before the latest slot changes.
  static void Flush(TDataFile& f) {
    f.FlushBuffers(false);
    f.WriteHeader(false);
    f.WriteFieldDefinitions();
  }

  // Every byte of the file as it stands, read through the open file's own handle.
  static TBytes RawBytes(TDataFile& f) {
    TBytes bytes(static_cast<size_t>(f.GetFileSize()));
    // Seek and read have to run under one guard, since the position belongs to the shared file
    // object and another user could move it between the two calls.
    TFileSectionGuard guard(f);
    f.Seek(0, 0);
    if (!bytes.empty()) f.Read(bytes.data(), static_cast<int32_t>(bytes.size()));
    return bytes;
  }

  // Replaces the file by `bytes` (the data file must be closed).
  void WriteRaw(const TBytes& bytes) {
    TEngineFile raw;
    raw.FileName = name_;
    raw.InMemory = true;
    // A plain engine file is used, so the bytes land exactly as given, without a header being
    // built or checked. Empty input leaves a file of length 0.
    raw.CreateFile();
    if (!bytes.empty()) raw.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    raw.Close();
  }

  // The sample table's bytes after `records` appended records, closed again.
  TBytes SampleImage(int records = 0) {
    TDataFile& f = CreateSample();
    // Record IDs and slot numbers both run from 1 here, as the table starts without records.
    for (int i = 0; i < records; ++i) AllocateSlot(f);
    Flush(f);
    TBytes bytes = RawBytes(f);
    // The file itself stays behind under name_, and some tests call this only to have a closed
    // sample file they can open.
    file_.reset();
    return bytes;
  }

  // Lets a test change header members by name inside a raw image: the 512 bytes are copied into a
  // header, changed and copied back. The image must hold at least that many bytes.
  static void PatchHeader(TBytes& bytes, const std::function<void(TDataFileHeader&)>& change) {
    TDataFileHeader h;
    std::memcpy(&h, bytes.data(), sizeof h);
    change(h);
    std::memcpy(bytes.data(), &h, sizeof h);
  }

  // The same for definition i, counted from 1: definition 2 is at 512 + 768 = 1,280. It works on
  // images in clear only, because an encrypted table has its definitions enciphered as one buffer.
  static void PatchField(TBytes& bytes, int i,
                         const std::function<void(TFieldDefinition&)>& change) {
    TFieldDefinition d;
    const size_t at = 512 + static_cast<size_t>(i - 1) * 768;
    std::memcpy(&d, bytes.data() + at, sizeof d);
    change(d);
    std::memcpy(bytes.data() + at, &d, sizeof d);
  }

  // Replaces the file by the given bytes and opens it with a new data file object. An image that
  // Open refuses raises here, so damage meant for CheckHeader or VerifyHeader must be of a kind
  // that Open lets through.
  TDataFile& OpenRaw(const TBytes& bytes) {
    file_.reset();
    WriteRaw(bytes);
    file_ = NewFile();
    file_->Open();
    return *file_;
  }

  // Opens the bytes expecting a refusal and returns its code. The object whose open failed stays
  // in file_ and is dropped by the next helper or by TearDown.
  uint16_t OpenError(const TBytes& bytes) {
    file_.reset();
    WriteRaw(bytes);
    file_ = NewFile();
    return CatchEngineError([&] { file_->Open(); }).ErrorCode();
  }

  // SetUp fills this by position, so the order of the members must match the order of its
  // initialiser list.
  struct TSaved {
    int32_t MaxRecordCount;
    int64_t MaxFileSize, LockRegionTop, SemaphoreLockBase, MaxSemaphores;
  } saved_{};
  std::string name_;
  // Declared before file_, because the data file refers to its table and members are destroyed in
  // reverse order.
  TTestTable table_{"customers"};
  std::unique_ptr<TDataFile> file_;
};

// --- Layout ----------------------------------------------------------------------------------

TEST_F(DataFileTest, HeaderFieldsLandAtTheirByteOffsets) {
  // Taken before the sample is written, so that the time stamp can be bracketed from both sides.
  const TDateTime before = Now();
  TDataFile& f = CreateSample();
  const TBytes b = RawBytes(f);
  ASSERT_EQ(b.size(), 512u + 4 * 768);
  EXPECT_EQ(Hex(b, 0, 4), "01000000");   // update counter: one write
  EXPECT_EQ(Hex(b, 4, 4), "00000000");   // reserved
  EXPECT_EQ(Hex(b, 8, 1), "06");         // version
  const TDigest signature = MD5DigestString(TDataEngine::DefaultSignature);
  EXPECT_EQ(Hex(b, 9, 16), Hex(TBytes(signature.begin(), signature.end()), 0, 16));
  EXPECT_EQ(Hex(b, 25, 4), "00000000");  // first free slot
  EXPECT_EQ(Hex(b, 29, 4), "01000000");  // next slot
  EXPECT_EQ(Hex(b, 33, 4), "00000000");  // last record ID
  EXPECT_EQ(Hex(b, 37, 4), "07000000");  // last auto-increment value
  EXPECT_EQ(Hex(b, 41, 4), "00000000");  // record count
  EXPECT_EQ(Hex(b, 45, 2), "6000");      // record size 96
  EXPECT_EQ(Hex(b, 47, 2), "0400");      // field count
  EXPECT_EQ(Hex(b, 49, 2), "0100");      // BLOB field count
  EXPECT_EQ(Hex(b, 51, 4), "00020000");  // BLOB block size 512
  EXPECT_EQ(Hex(b, 55, 4), "00000000");  // last BLOB ID
  EXPECT_EQ(Hex(b, 59, 4), "00100000");  // index page size 4096
  double stored;
  std::memcpy(&stored, b.data() + 63, 8);
  // The file holds the day number minus 693,594, so the difference is added back before comparing.
  // One second (1/86,400 of a day) is allowed on either side.
  EXPECT_GE(stored + 693594, before - 1.0 / 86400);
  EXPECT_LE(stored + 693594, Now() + 1.0 / 86400);
  EXPECT_NEAR(f.GetLastUpdated(), stored + 693594, 1e-9);
  // The first byte is the length of the short string, 9, followed by the nine characters.
  EXPECT_EQ(Hex(b, 71, 10), "09437573746F6D657273");  // "Customers"
  EXPECT_EQ(Hex(b, 172, 1), "00");                    // not encrypted
  EXPECT_EQ(Hex(b, 173, 16), std::string(32, '0'));   // no password check
  EXPECT_EQ(Hex(b, 189, 4), "00000000");              // locale
  EXPECT_EQ(Hex(b, 193, 4), "03000400");              // user versions 3.4
  // The marker goes into the image before the write clears it in memory, so the file says 1 while
  // IsHeaderChanged already answers False at the end of the test.
  EXPECT_EQ(Hex(b, 197, 1), "01");                    // written because it changed
  EXPECT_EQ(Hex(b, 198, 314), std::string(628, '0'));
  EXPECT_FALSE(f.IsHeaderChanged());
}

TEST_F(DataFileTest, FieldDefinitionsFollowTheHeaderInFieldOrder) {
  const TBytes b = SampleImage();
  // Definition 2 ("Name", VARCHAR(20)) at 512 + 768.
  const size_t d2 = 512 + 768;
  EXPECT_EQ(Hex(b, 512, 5), "0100024964");          // 1, "Id"
  EXPECT_EQ(Hex(b, 512 + 164, 1), "06");            // INTEGER
  EXPECT_EQ(Hex(b, 512 + 172, 2), "1900");          // offset 25
  EXPECT_EQ(Hex(b, d2, 7), "0200044E616D65");       // 2, "Name"
  EXPECT_EQ(Hex(b, d2 + 164, 1), "01");             // string
  EXPECT_EQ(Hex(b, d2 + 166, 2), "1400");           // size 20
  EXPECT_EQ(Hex(b, d2 + 169, 2), "1500");           // stored size 21
  EXPECT_EQ(Hex(b, d2 + 172, 2), "1E00");           // offset 30
  EXPECT_EQ(Hex(b, 512 + 3 * 768 + 164, 1), "03");  // Notes: BLOB
}

// The fixed bytes are laid over a sound image in two pieces, 0 to 8 and 25 to 62, so that the
// signature digest between them stays valid and the file opens. Record size and field counts
// repeat the sample's values because the definitions behind the header still have to fit.
TEST_F(DataFileTest, HandWrittenHeaderReadsBackFieldByField) {
  TBytes b = SampleImage();
  const TBytes fixture = FromHex(
      "2A000000"      // update counter 42
      "00000000" "06" // reserved, version
  );
  std::copy(fixture.begin(), fixture.end(), b.begin());
  const TBytes counters = FromHex(
      "00000000"  // first free slot
      "01000000"  // next slot
      "39300000"  // last record ID 12345
      "FFFFFFFF"  // last auto-increment -1
      "00000000"  // record count
      "6000" "0400" "0100"  // record size, field count, BLOB field count
      "00040000"  // BLOB block size 1024
      "05000000"  // last BLOB ID 5
      "00080000"  // index page size 2048
  );
  std::copy(counters.begin(), counters.end(), b.begin() + 25);
  b[193] = 9;   // user major version
  b[195] = 11;  // user minor version
  b[197] = 1;   // a stored changed marker means nothing
  TDataFile& f = OpenRaw(b);
  EXPECT_EQ(f.GetUpdateCount(), 42u);
  // 39 30 00 00 is 0x3039 = 12,345, low byte first.
  EXPECT_EQ(f.GetLastRecordID(), 12345);
  EXPECT_EQ(f.GetLastAutoInc(), -1);
  EXPECT_EQ(f.GetRecordSize(), 96);
  EXPECT_EQ(f.GetFieldCount(), 4);
  EXPECT_EQ(f.GetBlobFieldCount(), 1);
  EXPECT_EQ(f.GetBlobBlockSize(), 1024);
  // Handing out an ID advances the stored last one, so 5 in the file gives 6.
  EXPECT_EQ(f.NextBlobID(), 6);
  EXPECT_EQ(f.GetIndexPageSize(), 2048);
  EXPECT_EQ(f.GetUserMajorVersion(), 9);
  EXPECT_EQ(f.GetUserMinorVersion(), 11);
  EXPECT_EQ(f.GetDescription(), "Customers");
  EXPECT_EQ(f.GetHeaderSize(), kSampleSlotsStart);
  ASSERT_NE(f.FindFieldByName("NAME"), nullptr);
  // Lookups by name ignore case, for ordinary fields and for the two pseudo fields, which answer
  // with negative positions.
  EXPECT_EQ(f.FindFieldByName("NAME")->Offset, 30);
  EXPECT_EQ(f.GetFieldIndex("amount"), 3);
  EXPECT_EQ(f.GetFieldIndex("recordhash"), -2);
  EXPECT_EQ(f.GetFieldByNumber(4)->Position, 4);
  EXPECT_EQ(f.GetFieldByPosition(-1)->Name.Get(), "RecordID");
  EXPECT_EQ(f.GetFieldByPosition(5), nullptr);
  EXPECT_EQ(f.FindFieldByName("Missing"), nullptr);
}

// Each write that takes place adds one to the update counter, whether it was forced or due to a
// change. A call that finds nothing changed and is not forced must leave the counter alone, or
// other sessions would take an untouched table for a changed one.
TEST_F(DataFileTest, NewTableStartsEmptyAndTheFirstFlushCountsOneUpdate) {
  file_ = NewFile();
  file_->CreateFile();
  EXPECT_EQ(file_->Header().NextSlot, 1);
  EXPECT_EQ(file_->Header().FirstFreeSlot, 0);
  EXPECT_EQ(file_->GetRecordCount(), 0);
  EXPECT_EQ(file_->GetUpdateCount(), 0u);
  EXPECT_EQ(file_->Header().Version, 6);
  EXPECT_TRUE(file_->IsHeaderChanged());
  EXPECT_TRUE(file_->WriteHeader(false));
  EXPECT_EQ(file_->GetUpdateCount(), 1u);
  EXPECT_FALSE(file_->WriteHeader(false));  // unchanged: nothing written
  EXPECT_TRUE(file_->WriteHeader(true));    // forced: written with a clear marker
  EXPECT_EQ(RawBytes(*file_)[197], 0);
  EXPECT_EQ(file_->GetUpdateCount(), 2u);
}

// Three appended slots lie at 3,584, 3,680 and 3,776 and the file ends at 3,872. In each slot byte
// 0 is the status, bytes 1 to 4 the slot's own number and bytes 5 to 8 the RecordID; the two
// numbers agree because no slot was reused.
TEST_F(DataFileTest, SlotsStartAfterTheDefinitionsAtRecordSizeSteps) {
  TDataFile& f = CreateSample();
  for (int i = 0; i < 3; ++i) AllocateSlot(f, "row" + std::to_string(i + 1));
  Flush(f);
  const TBytes b = RawBytes(f);
  ASSERT_EQ(b.size(), static_cast<size_t>(kSampleSlotsStart + 3 * kSampleRecordSize));
  for (int n = 1; n <= 3; ++n) {
    const size_t at = static_cast<size_t>(kSampleSlotsStart + (n - 1) * kSampleRecordSize);
    EXPECT_EQ(b[at], RECORD_IN_USE);
    EXPECT_EQ(Hex(b, at + 1, 4), Hex(TBytes{uint8_t(n), 0, 0, 0}, 0, 4)) << "own slot number";
    EXPECT_EQ(Hex(b, at + 5, 4), Hex(TBytes{uint8_t(n), 0, 0, 0}, 0, 4)) << "record ID";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[at + 31]), 4), "row" + std::to_string(n));
  }
  EXPECT_EQ(f.Header().NextSlot, 4);
  EXPECT_EQ(f.GetRecordCount(), 3);
  EXPECT_EQ(f.GetFileEnd(), static_cast<int64_t>(b.size()));
}

// --- Free slots and counters -----------------------------------------------------------------

TEST_F(DataFileTest, FreedSlotsAreReusedLastFreedFirstThenTheFileGrows) {
  TDataFile& f = CreateSample();
  for (int i = 0; i < 8; ++i) AllocateSlot(f);
  FreeSlot(f, 3);
  FreeSlot(f, 7);
  Flush(f);
  EXPECT_EQ(f.Header().FirstFreeSlot, 7);
  const TBytes b = RawBytes(f);
  const auto slot = [&](int n) { return static_cast<size_t>(kSampleSlotsStart + (n - 1) * kSampleRecordSize); };
  EXPECT_EQ(b[slot(7)], RECORD_FREE);
  EXPECT_EQ(Hex(b, slot(7) + 1, 4), "03000000");  // 7 links to 3
  EXPECT_EQ(b[slot(3)], RECORD_FREE);
  EXPECT_EQ(Hex(b, slot(3) + 1, 4), "00000000");  // 3 ends the list
  EXPECT_EQ(AllocateSlot(f), 7);
  EXPECT_EQ(AllocateSlot(f), 3);
  EXPECT_EQ(AllocateSlot(f), 9);
  EXPECT_EQ(f.GetRecordCount(), 9);
}

TEST_F(DataFileTest, RecordAndBlobIDsWrapFromTheLargestValueToOne) {
  TDataFile& f = CreateSample();
  f.SetLastRecordID(2147483646);
  EXPECT_EQ(f.NextRecordID(), 2147483647);
  EXPECT_EQ(f.NextRecordID(), 1);
  EXPECT_EQ(f.NextRecordID(), 2);
  TBytes b = SampleImage();
  // The last BLOB ID is set in the raw header because the data file offers no setter for it. The
  // wrap goes to 1, as with record IDs, so 0 is never handed out as an ID.
  PatchHeader(b, [](TDataFileHeader& h) { h.LastBlobID = 2147483647; });
  EXPECT_EQ(OpenRaw(b).NextBlobID(), 1);
}

TEST_F(DataFileTest, SettersMarkTheHeaderOnlyWhenAValueChanges) {
  TDataFile& f = CreateSample();
  ASSERT_FALSE(f.IsHeaderChanged());
  // 7 is the value CreateSample stored; the other setters repeat the zeros of a new table. An
  // equal value must not mark the header, since that would cause a write and a counter step that
  // others read as a change.
  f.SetLastAutoInc(7);
  f.SetFreeSlot(0);
  f.SetRecordCount(0);
  f.SetLastRecordID(0);
  EXPECT_FALSE(f.IsHeaderChanged());
  f.SetLastAutoInc(8);
  EXPECT_TRUE(f.IsHeaderChanged());
  f.WriteHeader(false);
  // One up and one down leave the count as it was, yet the marker is set: these two calls do not
  // compare values as the setters do.
  f.IncRecordCount();
  f.DecRecordCount();
  EXPECT_TRUE(f.IsHeaderChanged()) << "increments always mark";
}

// Two data files on the same in-memory file stand for two sessions. Each needs a table object of
// its own, and otherTable is declared before writer so that it outlives it.
TEST_F(DataFileTest, AnotherWritersHeaderShowsAsAChange) {
  SampleImage();
  TTestTable otherTable{"customers"};
  TDataFile reader(table_), writer(otherTable);
  for (TDataFile* f : {&reader, &writer}) {
    f->FileName = name_;
    f->InMemory = true;
    f->Open();
  }
  // HeaderChanged re-reads the header and compares update counters. The reader takes over what it
  // read, so the same change is reported once and the next call answers False.
  EXPECT_FALSE(reader.HeaderChanged());
  writer.NextRecordID();
  writer.WriteHeader(false);
  EXPECT_TRUE(reader.HeaderChanged());
  EXPECT_EQ(reader.GetLastRecordID(), 1);
  EXPECT_FALSE(reader.HeaderChanged());
  // The step is made in the writer's memory only, and the reader compares with the file, so it
  // sees nothing until a header write follows.
  writer.MarkHeaderChanged();  // counted, not written
  EXPECT_FALSE(reader.HeaderChanged());
  EXPECT_TRUE(otherTable.Written);
}

TEST_F(DataFileTest, EmptyingCutsAfterTheDefinitionsAndResetsTheCounters) {
  TDataFile& f = CreateSample();
  for (int i = 0; i < 4; ++i) AllocateSlot(f);
  FreeSlot(f, 2);
  Flush(f);
  // Cached slots are dropped first, so that no image of a slot behind the cut remains to be served
  // or written.
  f.DropBuffers();
  f.EmptyFile();
  EXPECT_EQ(f.GetFileSize(), kSampleSlotsStart);
  EXPECT_EQ(f.GetUpdateCount(), 0u);
  EXPECT_EQ(f.GetRecordCount(), 0);
  EXPECT_EQ(f.GetLastRecordID(), 0);
  EXPECT_EQ(f.GetLastAutoInc(), 0);
  // With no free slot and next slot back at 1, the next allocation appends slot 1. The
  // auto-increment value also falls from the sample's 7 to 0.
  EXPECT_EQ(f.GetFreeSlot(), 1);
  EXPECT_TRUE(f.IsHeaderChanged());
  EXPECT_EQ(AllocateSlot(f), 1);
}

// --- Definitions -----------------------------------------------------------------------------

TEST_F(DataFileTest, RecordSizeIsTheFieldSlotsRoundedUpToEight) {
  file_ = NewFile();
  file_->CreateFile();
  std::vector<TFieldDefinition> fields = {Field(1, "A", FLD_INTEGER)};
  AssignFieldOffsets(fields);
  file_->SetFieldDefinitions(fields);
  // 25 + (4 + 1) = 30, rounded up to 32. The boolean field then takes the sum past 32, so the next
  // multiple of 8 is 40.
  EXPECT_EQ(file_->GetRecordSize(), 32);
  fields.push_back(Field(2, "B", FLD_BOOLEAN));
  AssignFieldOffsets(fields);
  file_->SetFieldDefinitions(fields);
  EXPECT_EQ(file_->GetRecordSize(), 40);
  EXPECT_TRUE(file_->DefinitionsChanged());
}

TEST_F(DataFileTest, DefinitionLimitsRaiseTheirErrors) {
  file_ = NewFile();
  file_->CreateFile();
  std::vector<TFieldDefinition> blobs;
  // Only the BLOB count is over its limit here: 129 such fields are far from the record size
  // limit.
  for (int i = 1; i <= 129; ++i) blobs.push_back(Field(int16_t(i), "B" + std::to_string(i), FLD_BLOB));
  EXPECT_EQ(CatchEngineError([&] { file_->SetFieldDefinitions(blobs); }).ErrorCode(), TABRA_BLOBLIMIT);
  std::vector<TFieldDefinition> wide;
  // A string of size 512 takes 513 + 1 bytes, so 130 of them need 25 + 130 x 514 = 66,845 bytes,
  // more than the 16-bit record size can hold.
  for (int i = 1; i <= 130; ++i) wide.push_back(Field(int16_t(i), "S" + std::to_string(i), FLD_STRING, 512));
  const ETabraEngineError big = CatchEngineError([&] { file_->SetFieldDefinitions(wide); });
  EXPECT_EQ(big.ErrorCode(), TABRA_RECTOOBIG);
  EXPECT_EQ(big.Context().Items.Table, "customers");
  EXPECT_EQ(big.Context().Items.Database, "Sales");
  // 1,025 small integers stay far below the record size limit, so the field count is the one rule
  // they break.
  std::vector<TFieldDefinition> many(1025, Field(1, "X", FLD_INTEGER));
  EXPECT_EQ(CatchEngineError([&] { file_->SetFieldDefinitions(many); }).ErrorCode(), TABRA_FLDLIMIT);
}

TEST_F(DataFileTest, ChangeFieldDefinitionCopiesOnlyTheDescriptiveParts) {
  TDataFile& f = CreateSample();
  // Type INTEGER and size 99 are given on purpose and must be ignored. Type, size and offset
  // decide where values lie in slots already written; changing them here would make existing
  // records unreadable.
  TFieldDefinition change = Field(2, "FullName", FLD_INTEGER, 99);
  change.DefaultValue.Set("x");
  change.Required = 1;
  f.ChangeFieldDefinition(2, change);
  const TFieldDefinition& d = *f.GetFieldByPosition(2);
  EXPECT_EQ(d.Name.Get(), "FullName");
  EXPECT_EQ(d.DefaultValue.Get(), "x");
  EXPECT_EQ(d.Required, 1);
  EXPECT_EQ(d.DataType, FLD_STRING);
  EXPECT_EQ(d.Size, 20);
  EXPECT_TRUE(f.DefinitionsChanged());
  EXPECT_EQ(CatchEngineError([&] { f.ChangeFieldDefinition(5, change); }).ErrorCode(), TABRA_OUTOFRANGE);
}

// Field numbers differ from positions once a table was restructured, and lookups by number
// remember where they found each one: every answer must be the first definition that has the
// number now, after the definitions were replaced, re-read or renumbered.
TEST_F(DataFileTest, FieldByNumberFindsTheFirstDefinitionWithTheNumberAfterEveryChange) {
  TDataFile& f = CreateSample();
  // Four fields searched directly, then numbers out of position order; 7 twice (a damaged
  // header), 30000 past the hints' reach.
  std::vector<TFieldDefinition> fields = {
      Field(11, "A1", FLD_INTEGER), Field(12, "A2", FLD_INTEGER), Field(13, "A3", FLD_INTEGER),
      Field(14, "A4", FLD_INTEGER), Field(5, "E", FLD_INTEGER),   Field(2, "B", FLD_INTEGER),
      Field(7, "G1", FLD_INTEGER),  Field(7, "G2", FLD_INTEGER),  Field(30000, "Far", FLD_INTEGER)};
  AssignFieldOffsets(fields);
  struct TCase {
    int32_t number;
    const char* name;  // nullptr: none
    uint16_t position;
  };
  // Each list is run twice: the first round may search the definitions and store hints, the second
  // may answer from them, and both must agree. A null name means that no definition may be found.
  const auto check = [&f](const std::vector<TCase>& cases, const char* when) {
    for (int round = 0; round < 2; ++round) {  // the second round answers from the hints
      for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(when) + ", number " + std::to_string(c.number));
        const TFieldDefinition* d = f.GetFieldByNumber(c.number);
        if (c.name == nullptr) {
          EXPECT_EQ(d, nullptr);
          continue;
        }
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Name.Get(), c.name);
        EXPECT_EQ(d->Position, c.position);
      }
    }
  };
  check({{1, "Id", 1}, {4, "Notes", 4}, {2, "Name", 2}, {9, nullptr, 0}}, "sample");
  f.SetFieldDefinitions(fields);
  // Numbers 1 and 4 existed in the sample and must be gone now, so nothing remembered from the old
  // definitions may survive. Of the two fields with number 7 the one at position 7 wins, and 30000
  // lies beyond the 4,096 numbers that hints cover.
  check({{5, "E", 5}, {2, "B", 6}, {7, "G1", 7}, {30000, "Far", 9}, {12, "A2", 2},
         {1, nullptr, 0}, {4, nullptr, 0}, {0, nullptr, 0}, {-3, nullptr, 0}},
        "replaced");
  // Renumbered in place: the old number is gone, the new one found where it now is.
  TFieldDefinition change = fields[5];
  change.FieldNo = 9;
  f.ChangeFieldDefinition(6, change);
  check({{2, nullptr, 0}, {9, "B", 6}, {5, "E", 5}}, "renumbered");
  // The first of two with the same number wins again once the earlier one takes it.
  change = fields[4];
  change.FieldNo = 7;
  // E at position 5 now has number 7 as well. A hint remembered for 7 points at position 7, where
  // G1 still has that number, so checking a hint against its definition would not reveal it as
  // stale; the change itself has to make the lookup search again.
  f.ChangeFieldDefinition(5, change);
  check({{7, "E", 5}, {5, nullptr, 0}}, "duplicate made earlier");
  // Written and read back: the definitions are new blocks.
  f.WriteHeader(true);
  f.WriteFieldDefinitions();
  f.ReadFieldDefinitions();
  check({{7, "E", 5}, {9, "B", 6}, {30000, "Far", 9}, {11, "A1", 1}, {2, nullptr, 0}},
        "re-read");
  EXPECT_EQ(f.GetFieldByNumber(-1)->Name.Get(), "RecordID");
  EXPECT_EQ(f.GetFieldByNumber(-2)->Name.Get(), "RecordHash");
}

// --- Opening damaged and foreign files -------------------------------------------------------

TEST_F(DataFileTest, OlderVersionsAndUnknownVersionsAreRefused) {
  const TBytes sound = SampleImage();
  const struct {
    uint8_t version;
    uint16_t code;
  } cases[] = {{0, TABRA_OLDVERSION}, {5, TABRA_OLDVERSION}, {7, TABRA_BADSIGNATURE},
               {9, TABRA_BADSIGNATURE}, {255, TABRA_BADSIGNATURE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.version));
    TBytes b = sound;
    b[8] = c.version;
    EXPECT_EQ(OpenError(b), c.code);
  }
  TBytes foreign = sound;
  const TDigest other = MD5DigestString("another engine");
  std::memcpy(foreign.data() + 9, other.data(), 16);
  // OpenError returns only the code, so the steps are repeated here to keep the whole error and
  // check that it names the table.
  const ETabraEngineError e = [&] {
    file_.reset();
    WriteRaw(foreign);
    file_ = NewFile();
    return CatchEngineError([&] { file_->Open(); });
  }();
  EXPECT_EQ(e.ErrorCode(), TABRA_BADSIGNATURE);
  EXPECT_EQ(e.Context().Items.Table, "customers");
}

// Open accepts the digest of the current signature and that of the default one. A file stamped
// under "Configured" is therefore refused once the engine uses "Third", while files of the default
// signature stay readable.
TEST_F(DataFileTest, FilesOfTheDefaultSignatureStayReadableUnderAConfiguredOne) {
  const TBytes byDefault = SampleImage();
  GetDataEngine().SetEngineSignature("Configured");
  EXPECT_NO_THROW(OpenRaw(byDefault));
  const TBytes byConfigured = SampleImage();
  TDigest stored;
  std::memcpy(stored.data(), byConfigured.data() + 9, 16);
  EXPECT_EQ(stored, MD5DigestString("Configured"));
  EXPECT_NO_THROW(OpenRaw(byConfigured));
  GetDataEngine().SetEngineSignature("Third");
  EXPECT_EQ(OpenError(byConfigured), TABRA_BADSIGNATURE);
}

TEST_F(DataFileTest, TruncatedAndGarbageFilesRaiseEngineErrorsAndNeverCrash) {
  const TBytes sound = SampleImage();
  // Each size is below the 512 header bytes, 0 being a file without content. They fail as short
  // reads before any header value is used.
  for (size_t size : {0, 1, 8, 24, 200, 511}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(OpenError(TBytes(sound.begin(), sound.begin() + static_cast<ptrdiff_t>(size))),
              TABRA_READERR);
  }
  // Header sound, definitions cut short.
  EXPECT_EQ(OpenError(TBytes(sound.begin(), sound.begin() + 512 + 768 * 2 + 5)), TABRA_READERR);

  const struct {
    const char* what;
    std::function<void(TDataFileHeader&)> change;
  } corrupt[] = {
      {"too many fields", [](TDataFileHeader& h) { h.FieldCount = 1025; }},
      {"every field count bit", [](TDataFileHeader& h) { h.FieldCount = 0xFFFF; }},
      {"no record size", [](TDataFileHeader& h) { h.RecordSize = 0; }},
      {"record smaller than its header", [](TDataFileHeader& h) { h.RecordSize = 24; }},
  };
  for (const auto& c : corrupt) {
    SCOPED_TRACE(c.what);
    TBytes b = sound;
    PatchHeader(b, c.change);
    EXPECT_EQ(OpenError(b), TABRA_HEADERCORRUPT);
  }

  // Random bytes after a valid version and signature.
  uint32_t seed = 12345;
  for (int round = 0; round < 50; ++round) {
    TBytes b(512 + 768 * 3);
    for (uint8_t& byte : b) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    // Valid version and signature bytes carry the open past its first checks; without them the
    // rounds would end there.
    StampTableHeader(GetDataEngine(), b.data());
    if (round % 2 == 1) {
      // Plausible counts, so that the definitions and slots behind them get read too.
      PatchHeader(b, [&](TDataFileHeader& h) {
        // On odd rounds the remainder is 1 or 3, so the definitions fit the three that the image
        // has room for. Record sizes fall between 25 and 224, and encryption is off because a
        // random non-zero byte would make the open ask for a password.
        h.FieldCount = static_cast<uint16_t>(round % 4);
        h.RecordSize = static_cast<uint16_t>(25 + h.RecordSize % 200);
        h.Encrypted = 0;
      });
    }
    file_.reset();
    WriteRaw(b);
    file_ = NewFile();
    TTestCursor cursor(kReadAll);
    // Any engine error is an acceptable outcome, and so is success. Another exception type, a
    // crash or a hang would be the failure.
    try {
      file_->Open();
      file_->VerifyHeader(&cursor, true);
      file_->CheckHeader();
      TBuffer* buffer = nullptr;
      file_->GetBuffer(nullptr, 0, buffer, 1, true, file_->GetFreeSlot());
      file_->ReleaseBuffer(buffer);
    } catch (const ETabraEngineError&) {
    }
  }
}

TEST_F(DataFileTest, SlotsPromisedBeyondTheEndOfTheFileAreAnErrorNotAnOverread) {
  TBytes b = SampleImage(2);
  // Next slot 6 claims five slots, but the file ends after two, at 3,776. Slot 4 would begin at
  // 3,872.
  PatchHeader(b, [](TDataFileHeader& h) { h.NextSlot = 6; });
  TDataFile& f = OpenRaw(b);
  TBuffer* buffer = nullptr;
  const uint16_t code = CatchEngineError([&] { f.GetBuffer(nullptr, 0, buffer, 1, true, 4); }).ErrorCode();
  EXPECT_TRUE(code == TABRA_READERR || code == TABRA_FILECORRUPT) << code;
  // Slot 8 is beyond even the claimed slots and is not the next one to append (6), so it is
  // refused as corruption rather than treated as growth.
  EXPECT_EQ(CatchEngineError([&] { f.GetBuffer(nullptr, 0, buffer, 0, false, 8); }).ErrorCode(),
            TABRA_FILECORRUPT);
  EXPECT_EQ(CatchEngineError([&] { f.CheckHeader(); }).ErrorCode(), TABRA_HEADERCORRUPT);
}

// --- Consistency check -----------------------------------------------------------------------

TEST_F(DataFileTest, CheckHeaderPassesASoundTableAndRefusesEachKindOfDamage) {
  const TBytes sound = SampleImage(2);
  EXPECT_NO_THROW(OpenRaw(sound).CheckHeader());
  // Each change breaks one rule and leaves the file openable. " id " duplicates "Id" because names
  // are compared without surrounding blanks and case; Amount belongs at 52, not 53; ten extra
  // bytes leave a remainder after two slots of 96; next slot 2 claims one slot where two exist;
  // and a free slot 3 points past the last one.
  const struct {
    const char* what;
    std::function<void(TBytes&)> change;
    uint16_t code;
  } cases[] = {
      {"locale not installed", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.LocaleID = 0x7FFF1234; }); }, TABRA_CANNOTLOADLDDRV},
      {"duplicate number", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.FieldNo = 1; }); }, TABRA_HEADERCORRUPT},
      {"duplicate name", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set(" id "); }); }, TABRA_HEADERCORRUPT},
      {"name start", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set("1x"); }); }, TABRA_HEADERCORRUPT},
      {"type 0", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) { d.DataType = 0; }); }, TABRA_HEADERCORRUPT},
      {"string too long", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Size = 513; }); }, TABRA_HEADERCORRUPT},
      {"bad default", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) { d.DefaultValue.Set("abc"); }); }, TABRA_HEADERCORRUPT},
      {"scale", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) { d.Scale = 1; }); }, TABRA_HEADERCORRUPT},
      {"offset", [](TBytes& b) { PatchField(b, 3, [](TFieldDefinition& d) { d.Offset = 53; }); }, TABRA_HEADERCORRUPT},
      {"record size", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.RecordSize = 104; }); }, TABRA_HEADERCORRUPT},
      {"partial record", [](TBytes& b) { b.resize(b.size() + 10); }, TABRA_HEADERCORRUPT},
      {"slot count", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.NextSlot = 2; }); }, TABRA_HEADERCORRUPT},
      {"free slot", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.FirstFreeSlot = 3; }); }, TABRA_HEADERCORRUPT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes b = sound;
    c.change(b);
    TDataFile& f = OpenRaw(b);
    EXPECT_EQ(CatchEngineError([&] { f.CheckHeader(); }).ErrorCode(), c.code);
  }
}

// --- Verify and repair -----------------------------------------------------------------------

struct TVerifyCase {
  // One kind of damage, the lines expected from a verify and from a repair in the order they are
  // logged, and whether a second verify finds the repaired definitions in order.
  const char* what;
  std::function<void(TBytes&)> change;
  std::vector<std::string> verifyLines;
  std::vector<std::string> repairLines;
  bool soundAfterRepair;
};

TEST_F(DataFileTest, VerifyLogsEachFindingAndRepairFixesWhatItCan) {
  const std::string n60(60, 'N');
  // One fault can cause several lines, because the rules run over the fields with a running
  // offset: a string with another size moves the fields behind it and the record length. A type
  // that is unknown or a string without a size cannot be guessed, so those repairs fix the
  // consequences and the table stays unsound.
  const TVerifyCase cases[] = {
      {"blank name", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set(""); }); },
       {"Invalid field name (blank) for field # 2 in table header"},
       {"Invalid field name (blank) for field # 2 in table header, error fixed"}, true},
      {"first character", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set("9Name"); }); },
       {"Invalid field name (first character) for field 9Name in table header"},
       {"Invalid field name (first character) for field 9Name in table header, error fixed"}, true},
      {"too long", [&](TBytes& b) { PatchField(b, 2, [&](TFieldDefinition& d) { d.Name.Set(n60); d.Name.Length = 70; }); },
       {"Invalid field name (too long) for field " + n60 + " in table header"},
       {"Invalid field name (too long) for field " + n60 + " in table header, error fixed"}, true},
      {"unknown type", [](TBytes& b) { PatchField(b, 4, [](TFieldDefinition& d) { d.DataType = 0; }); },
       {"Invalid field data type (Unknown) for field Notes in table header",
        "Invalid physical record length in table header", "Invalid BLOB field count in table header"},
       {"Invalid field data type (Unknown) for field Notes in table header, error cannot be fixed",
        "Invalid physical record length in table header, error fixed",
        "Invalid BLOB field count in table header, error fixed"}, false},
      {"string too long", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Size = 600; }); },
       {"Invalid field length for field Name in table header (600)",
        "Invalid field offset for field Amount in table header",
        "Invalid field offset for field Notes in table header",
        "Invalid physical record length in table header"},
       {"Invalid field length for field Name in table header (600), error fixed",
        "Invalid field offset for field Amount in table header, error fixed",
        "Invalid field offset for field Notes in table header, error fixed",
        "Invalid physical record length in table header, error fixed"}, true},
      {"string without size", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Size = 0; }); },
       {"Invalid field length for field Name in table header (0)",
        "Invalid field offset for field Amount in table header",
        "Invalid field offset for field Notes in table header",
        "Invalid physical record length in table header"},
       {"Invalid field length for field Name in table header (0), error cannot be fixed",
        "Invalid field offset for field Amount in table header, error fixed",
        "Invalid field offset for field Notes in table header, error fixed",
        "Invalid physical record length in table header, error fixed"}, false},
      {"integer with a size", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) { d.Size = 4; }); },
       {"Invalid field length for field Id in table header"},
       {"Invalid field length for field Id in table header, error fixed"}, true},
      {"constants", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) {
         d.DefaultValue.Set("abc"); d.MinValue.Set("1.5"); d.MaxValue.Set("x"); }); },
       {"Invalid default value for field Id in table header",
        "Invalid minimum value for field Id in table header",
        "Invalid maximum value for field Id in table header"},
       {"Invalid default value for field Id in table header, error fixed",
        "Invalid minimum value for field Id in table header, error fixed",
        "Invalid maximum value for field Id in table header, error fixed"}, true},
      {"decimals", [](TBytes& b) { PatchField(b, 1, [](TFieldDefinition& d) { d.Scale = 2; }); },
       {"Invalid field decimals for field Id in table header"},
       {"Invalid field decimals for field Id in table header, error fixed"}, true},
      {"offset", [](TBytes& b) { PatchField(b, 2, [](TFieldDefinition& d) { d.Offset = 31; }); },
       {"Invalid field offset for field Name in table header"},
       {"Invalid field offset for field Name in table header, error fixed"}, true},
      {"number", [](TBytes& b) { PatchField(b, 3, [](TFieldDefinition& d) { d.FieldNo = 7; }); },
       {"Invalid field number for field Amount in table header"},
       {"Invalid field number for field Amount in table header, error fixed"}, true},
      {"record length", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.RecordSize = 104; }); },
       {"Invalid physical record length in table header"},
       {"Invalid physical record length in table header, error fixed"}, true},
      {"record count", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.NextSlot = 5; }); },
       {"Physical record count not correct"},
       {"Physical record count not correct, error fixed"}, true},
      {"free pointer beyond", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.FirstFreeSlot = 3; }); },
       {"Invalid next free record pointer"}, {"Invalid next free record pointer, error fixed"}, true},
      {"free pointer negative", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.FirstFreeSlot = -1; }); },
       {"Invalid next free record pointer"}, {"Invalid next free record pointer, error fixed"}, true},
      {"BLOB count", [](TBytes& b) { PatchHeader(b, [](TDataFileHeader& h) { h.BlobFieldCount = 2; }); },
       {"Invalid BLOB field count in table header"},
       {"Invalid BLOB field count in table header, error fixed"}, true},
  };
  // The image has no records, so a changed record size leaves no slot bytes that could be
  // misaligned, and the logs hold only findings about header and definitions.
  const TBytes sound = SampleImage();
  {
    TTestCursor cursor(kReadAll);
    EXPECT_TRUE(OpenRaw(sound).VerifyHeader(&cursor, true));
    EXPECT_TRUE(cursor.Lines.empty());
  }
  for (const TVerifyCase& c : cases) {
    SCOPED_TRACE(c.what);
    TBytes b = sound;
    c.change(b);
    TDataFile& f = OpenRaw(b);
    // The three passes run on the same open object, so the last one judges the repaired header and
    // definitions in memory; nothing is written in between.
    TTestCursor verify(kReadAll), repair(kReadAll), again(kReadAll);
    EXPECT_FALSE(f.VerifyHeader(&verify, true));
    EXPECT_EQ(verify.Lines, c.verifyLines);
    // A repair also answers False when it fixed everything: the result says whether something was
    // found, not whether something is still wrong.
    EXPECT_FALSE(f.VerifyHeader(&repair, false));
    EXPECT_EQ(repair.Lines, c.repairLines);
    EXPECT_TRUE(f.IsHeaderChanged());
    EXPECT_TRUE(f.DefinitionsChanged());
    EXPECT_EQ(f.VerifyHeader(&again, true), c.soundAfterRepair) << (again.Lines.empty() ? "" : again.Lines[0]);
  }
}

// Definitions that add up to a record of 65,535 bytes or more: the record size (a 16-bit header
// value) and the offsets beyond 65,535 cannot be written, and are left alone rather than cut to
// 16 bits, which would point them into other fields.
TEST_F(DataFileTest, RepairLeavesSizesNoHeaderCanHoldUnfixed) {
  TBytes b = SampleImage();
  constexpr int kExtra = 130;  // 4 + 130 fields, most of them 513 bytes
  for (int i = 0; i < kExtra; ++i) {
    TFieldDefinition d = EmptyFieldDefinition();
    d.FieldNo = static_cast<int16_t>(5 + i);
    d.Name.Set("Text" + std::to_string(5 + i));
    d.DataType = FLD_STRING;
    d.Size = 512;
    // The offsets of the added fields are not assigned, so the repair has to work them out from
    // the sizes.
    CalcFieldPhysicalSize(d);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&d);
    b.insert(b.end(), bytes, bytes + sizeof d);
  }
  PatchHeader(b, [](TDataFileHeader& h) { h.FieldCount = static_cast<uint16_t>(4 + kExtra); });
  TDataFile& f = OpenRaw(b);
  // Still the sample's 96, although the fields now need more than 65,535 bytes; the repair must
  // leave this value as it is instead of storing a sum cut to 16 bits.
  const int32_t recordSize = f.GetRecordSize();
  TTestCursor repair(kReadAll);
  EXPECT_FALSE(f.VerifyHeader(&repair, false));
  EXPECT_NE(std::find(repair.Lines.begin(), repair.Lines.end(),
                      "Invalid physical record length in table header, error cannot be fixed"),
            repair.Lines.end());
  EXPECT_EQ(f.GetRecordSize(), recordSize);
  // The test walks the offsets by the same rule the layout uses: start behind the 25-byte record
  // header, then add stored size + 1 per field.
  int32_t running = RECORD_HEADER_SIZE;
  int cannot = 0;
  for (int32_t i = 1; i <= f.GetFieldCount(); ++i) {
    const TFieldDefinition& d = *f.GetFieldByPosition(i);
    // The sample's fields end by byte 96 and each added one takes 514. The 128th therefore starts
    // at 65,374 at the latest and can be stored, while the 129th and 130th start beyond 65,535 and
    // are counted as unfixable.
    if (running <= UINT16_MAX) EXPECT_EQ(d.Offset, running) << d.Name.Get();
    else ++cannot;
    running += d.PhysicalSize + 1;
  }
  EXPECT_GT(cannot, 0);
  // Each offset that cannot be stored must have its own line in the log, neither passed over nor
  // reported as fixed.
  EXPECT_EQ(std::count_if(repair.Lines.begin(), repair.Lines.end(),
                          [](const std::string& line) {
                            return line.rfind("Invalid field offset", 0) == 0 &&
                                   line.find("cannot be fixed") != std::string::npos;
                          }),
            cannot);
}

TEST_F(DataFileTest, RepairNamesBlankAndBadlyStartingFieldsValidly) {
  TBytes b = SampleImage();
  PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set(""); });
  PatchField(b, 3, [](TFieldDefinition& d) { d.Name.Set("$Amount"); });
  TDataFile& f = OpenRaw(b);
  // A repair may run without a cursor; it then fixes the same things and logs nothing.
  f.VerifyHeader(nullptr, false);
  // A blank name offers nothing to keep, so a new one is made with the field's number in it. A bad
  // first character is kept and covered by a leading "_", which makes the name valid.
  EXPECT_EQ(f.GetFieldByPosition(2)->Name.Get(), "Repaired_Fld2");
  EXPECT_EQ(f.GetFieldByPosition(3)->Name.Get(), "_$Amount");
}

TEST_F(DataFileTest, VerifyOnlyChangesNothing) {
  TBytes b = SampleImage();
  // Damage of several kinds, each of which a repair would change, so that a write slipping into
  // verify mode shows up in the values or in the two markers.
  PatchField(b, 2, [](TFieldDefinition& d) { d.Size = 600; d.Offset = 31; });
  PatchHeader(b, [](TDataFileHeader& h) { h.NextSlot = 9; h.FirstFreeSlot = 4; });
  TDataFile& f = OpenRaw(b);
  TTestCursor cursor(kReadAll);
  EXPECT_FALSE(f.VerifyHeader(&cursor, true));
  EXPECT_EQ(f.GetFieldByPosition(2)->Size, 600);
  EXPECT_EQ(f.GetFieldByPosition(2)->Offset, 31);
  EXPECT_EQ(f.Header().NextSlot, 9);
  EXPECT_EQ(f.Header().FirstFreeSlot, 4);
  EXPECT_FALSE(f.IsHeaderChanged());
  EXPECT_FALSE(f.DefinitionsChanged());
}

TEST_F(DataFileTest, PartialLastRecordIsReportedAndRepairCutsItOff) {
  TBytes b = SampleImage(2);
  // The file ends at 3,786, ten bytes behind the second slot. A repair cuts it back to 3,776 and
  // keeps both whole slots.
  b.resize(b.size() + 10, 0xAB);
  TDataFile& f = OpenRaw(b);
  TTestCursor verify(kReadAll);
  EXPECT_FALSE(f.VerifyHeader(&verify, true));
  EXPECT_EQ(verify.Lines,
            std::vector<std::string>{"Physical records not aligned on even record size boundaries"});
  EXPECT_EQ(f.GetFileSize(), static_cast<int64_t>(b.size())) << "verify only leaves the file";
  TTestCursor repair(kReadAll);
  table_.ForceFlush = true;
  EXPECT_FALSE(f.VerifyHeader(&repair, false));
  EXPECT_EQ(repair.Lines, std::vector<std::string>{
                              "Physical records not aligned on even record size boundaries, error fixed"});
  EXPECT_EQ(f.GetFileSize(), kSampleSlotsStart + 2 * kSampleRecordSize);
  TTestCursor again(kReadAll);
  EXPECT_TRUE(f.VerifyHeader(&again, true));
  EXPECT_NO_THROW(f.CheckHeader());
}

TEST_F(DataFileTest, DuplicateNamesAreReportedForBothAndRepairRenamesTheFirst) {
  TBytes b = SampleImage();
  PatchField(b, 2, [](TFieldDefinition& d) { d.Name.Set("Amount"); });
  // "Amount" and "amount " count as the same name, since case and the trailing blank are ignored.
  PatchField(b, 3, [](TFieldDefinition& d) { d.Name.Set("amount "); });
  TDataFile& f = OpenRaw(b);
  TTestCursor verify(kReadAll);
  EXPECT_FALSE(f.VerifyHeader(&verify, true));
  EXPECT_EQ(verify.Lines, (std::vector<std::string>{
                              "Invalid field name (duplicate) for field Amount in table header",
                              "Invalid field name (duplicate) for field amount  in table header"}));
  TTestCursor repair(kReadAll);
  EXPECT_FALSE(f.VerifyHeader(&repair, false));
  // A verify reports both fields because the names stay as they are. The repair renames the first
  // one as it reaches it, so the second is no longer a duplicate when its turn comes and only one
  // line is logged.
  EXPECT_EQ(repair.Lines,
            std::vector<std::string>{
                "Invalid field name (duplicate) for field Amount in table header, error fixed"});
  // The field number leads the new name; "_" keeps it a valid name.
  EXPECT_EQ(f.GetFieldByPosition(2)->Name.Get(), "_2Amount");
  EXPECT_EQ(f.GetFieldByPosition(3)->Name.Get(), "amount ");
  TTestCursor again(kReadAll);
  EXPECT_TRUE(f.VerifyHeader(&again, true));
  // Until here the repair exists in memory only. Writing, reopening and checking shows that the
  // new name also holds in the file.
  f.WriteFieldDefinitions();
  f.WriteHeader(false);
  file_.reset();
  file_ = NewFile();
  file_->Open();
  EXPECT_NO_THROW(file_->CheckHeader());
  EXPECT_EQ(file_->GetFieldIndex("_2amount"), 2);
}

TEST_F(DataFileTest, RepairResetsTheFreeListAndVersionEvenOfASoundFile) {
  TDataFile& f = CreateSample();
  for (int i = 0; i < 3; ++i) AllocateSlot(f);
  FreeSlot(f, 2);
  Flush(f);
  TTestCursor repair(kReadAll);
  // True means that no rule was broken, not that nothing was touched: the head of the free list
  // goes from 2 to 0 and both header and definitions are marked for rewriting.
  EXPECT_TRUE(f.VerifyHeader(&repair, false));
  EXPECT_TRUE(repair.Lines.empty());
  EXPECT_EQ(f.Header().FirstFreeSlot, 0);
  EXPECT_TRUE(f.IsHeaderChanged());
  EXPECT_TRUE(f.DefinitionsChanged());
}

// --- Encryption ------------------------------------------------------------------------------

bool Contains(const TBytes& bytes, const std::string& text) {
  return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST_F(DataFileTest, EncryptedTableKeepsDefinitionsAndRecordsUnreadableOnDisk) {
  TDataFile& f = CreateSample(true);
  AllocateSlot(f, "CONFIDENTIALDATA");
  Flush(f);
  const TBytes b = RawBytes(f);
  EXPECT_TRUE(Contains(b, "Customers")) << "the header stays in clear";
  EXPECT_EQ(b[172], 1);
  EXPECT_EQ(Hex(b, 173, 16), Hex(TBytes(table_.PasswordCheck.begin(), table_.PasswordCheck.end()), 0, 16));
  EXPECT_FALSE(Contains(b, "Amount"));
  EXPECT_FALSE(Contains(b, "CONFIDENTIAL"));
  // The slot is one buffer enciphered on its own with the table's cipher.
  TBytes slot(b.begin() + kSampleSlotsStart, b.end());
  GetDataEngine().DecryptBuffer(*table_.Cipher, slot.data(), kSampleRecordSize);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&slot[31]), 16), "CONFIDENTIALDATA");
  file_.reset();

  // A new object has to bring the definitions and the slot back in clear through the table's
  // password.
  file_ = NewFile();
  file_->Open();
  EXPECT_EQ(table_.PasswordAsks, 1);
  EXPECT_EQ(file_->GetFieldIndex("Amount"), 3);
  TBuffer* buffer = nullptr;
  ASSERT_TRUE(file_->GetBuffer(nullptr, 0, buffer, 0, false, 1));
  auto* record = static_cast<TRecord*>(buffer);
  EXPECT_EQ(record->GetRecordID(), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record->Data() + 31), 16), "CONFIDENTIALDATA");
  file_->ReleaseBuffer(buffer);
}

TEST_F(DataFileTest, EncryptedTableWithoutItsPasswordDoesNotOpen) {
  CreateSample(true);
  Flush(*file_);
  file_.reset();
  // The password no longer fits the check in the header, so the open is refused before definitions
  // deciphered with the wrong key could be used.
  table_.UsePassword("wrong");
  file_ = NewFile();
  const ETabraEngineError e = CatchEngineError([&] { file_->Open(); });
  EXPECT_EQ(e.ErrorCode(), TABRA_NOTSUFFTABLERIGHTS);
  EXPECT_EQ(e.Context().Items.Table, "customers");
  // A table that lost its password never writes a slot in clear.
  table_.UsePassword("secret");
  file_ = NewFile();
  file_->Open();
  AllocateSlot(*file_, "CONFIDENTIALDATA");
  // The record is still only in the cache when the cipher goes. The flush must raise an error
  // instead of writing the slot as it stands, and the raw bytes confirm that no text reached the
  // file.
  table_.Cipher.reset();
  EXPECT_EQ(CatchEngineError([&] { file_->FlushBuffers(false); }).ErrorCode(),
            TABRA_NOTSUFFTABLERIGHTS);
  EXPECT_FALSE(Contains(RawBytes(*file_), "CONFIDENTIAL"));
}

// --- Growth limits and locks -----------------------------------------------------------------

TEST_F(DataFileTest, AppendBeyondTheRecordLimitRaisesTableFull) {
  GetDataEngine().MaxRecordCount = 2;
  TDataFile& f = CreateSample();
  AllocateSlot(f);
  AllocateSlot(f);
  TBuffer* buffer = nullptr;
  // Slot 3 is next slot, so this is an append. The last slot number has reached the limit of 2 and
  // the append is refused before next slot moves.
  const ETabraEngineError e = CatchEngineError([&] { f.GetBuffer(nullptr, 0, buffer, 0, false, 3); });
  EXPECT_EQ(e.ErrorCode(), TABRA_TABLEFULL);
  EXPECT_EQ(e.Context().Items.Table, "customers");
  EXPECT_EQ(f.Header().NextSlot, 3);
}

TEST_F(DataFileTest, AppendBeyondTheFileSizeLimitRaisesTableFull) {
  TDataFile& f = CreateSample();
  // 3,584 + 96 - 1 = 3,679. The empty file ends at 3,584, below the limit, so one append passes
  // and takes the end to 3,680; the next one finds the end at or beyond the limit. The check looks
  // at the end before the append, not after it.
  GetDataEngine().MaxFileSize = kSampleSlotsStart + kSampleRecordSize - 1;
  AllocateSlot(f);  // appended while the file still ends below the limit
  TBuffer* buffer = nullptr;
  EXPECT_EQ(CatchEngineError([&] { f.GetBuffer(nullptr, 0, buffer, 0, false, 2); }).ErrorCode(), TABRA_TABLEFULL);
  FreeSlot(f, 1);
  // Taking a slot from the free list does not lengthen the file, so a full table still accepts
  // records in place of deleted ones.
  EXPECT_EQ(AllocateSlot(f), 1) << "a free slot is reused without growing";
}

TEST_F(DataFileTest, RecordAndSemaphoreLocksTakeTheirBytesBeyondTheFile) {
  SampleImage();
  TDataFile f(table_);
  f.FileName = name_;
  f.InMemory = true;
  f.Open();
  TEngineFile other;
  other.FileName = name_;
  other.InMemory = true;
  other.Open();
  const int64_t top = 0xFFFFFFFF;
  ASSERT_TRUE(f.LockRecord(5));
  // Record 5 is the single byte at 4,294,967,290. A second file object is refused on that byte but
  // gets both neighbours, which shows that the lock covers no more than the one record.
  EXPECT_FALSE(other.SetRangeLock(true, 1, top - 5));
  EXPECT_TRUE(other.SetRangeLock(true, 1, top - 6));
  EXPECT_TRUE(other.SetRangeLock(true, 1, top - 4));
  EXPECT_FALSE(f.LockRecord(5)) << "the same byte twice";
  EXPECT_TRUE(f.UnlockRecord(5));
  EXPECT_TRUE(other.SetRangeLock(true, 1, top - 5));
  // The other object holds the bytes of records 4, 5 and 6, and one foreign byte is enough to
  // refuse the lock on the whole range.
  EXPECT_FALSE(f.LockAllRecords());
  ASSERT_TRUE(other.SetRangeLock(false, 1, top - 4));
  ASSERT_TRUE(other.SetRangeLock(false, 1, top - 5));
  ASSERT_TRUE(other.SetRangeLock(false, 1, top - 6));
  ASSERT_TRUE(f.LockAllRecords());
  // The lock on every record reaches down to the byte of record 200,000,000. The next byte down
  // belongs to semaphore 1, so the other object can take it, and f is then refused that semaphore
  // but gets number 2.
  EXPECT_FALSE(other.SetRangeLock(true, 1, top - 200'000'000));
  EXPECT_TRUE(other.SetRangeLock(true, 1, top - 200'000'001)) << "semaphore 1 lies below";
  EXPECT_FALSE(f.LockSemaphore(1));
  EXPECT_TRUE(f.LockSemaphore(2));
  EXPECT_FALSE(other.SetRangeLock(true, 1, top - 200'000'002));
  EXPECT_TRUE(f.UnlockSemaphore(2));
  EXPECT_TRUE(f.UnlockAllRecords());
  // Semaphores run from 1 to MaxSemaphores and records start at 1. Numbers outside are refused,
  // since their bytes would fall into a neighbouring lock range or outside the layout.
  EXPECT_FALSE(f.LockSemaphore(0));
  EXPECT_FALSE(f.LockSemaphore(1025));
  EXPECT_FALSE(f.LockRecord(0));
}

TEST_F(DataFileTest, CacheLimitFollowsTheDataBufferSettings) {
  TDataEngine& e = GetDataEngine();
  const int32_t size = e.MaxTableDataBufferSize, count = e.MaxTableDataBufferCount;
  // The memory limit is charged with 96 + 36 bytes per buffer, so 1,320 bytes allow 10 buffers.
  // The smaller of this and the count limit applies: 10 against 100, then 4 against 10.
  e.MaxTableDataBufferSize = 96 * 10 + 36 * 10;
  e.MaxTableDataBufferCount = 100;
  TDataFile& f = CreateSample();
  EXPECT_EQ(f.GetMaxBufferCount(), 10);
  e.MaxTableDataBufferCount = 4;
  EXPECT_EQ(f.GetMaxBufferCount(), 4);
  e.MaxTableDataBufferSize = 10;
  // Ten bytes do not pay for a single buffer, but the cache must hold at least one or no slot
  // could be read.
  EXPECT_EQ(f.GetMaxBufferCount(), 1);
  // TearDown does not restore these two settings, so the test does it itself.
  e.MaxTableDataBufferSize = size;
  e.MaxTableDataBufferCount = count;
}

}  // namespace
}  // namespace tb
