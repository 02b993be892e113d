// Upgrading older tables: each older format is built here byte by byte from its layout
// (upgradetable.h), upgraded, and must then read back every record, BLOB and index, verify clean,
// keep the older files under the upgrade extensions and log the fixed lines.
#include "engine/sql/upgradetable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/legacyheader.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/storage/base/cipher.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/engine/enginelocale.h"

namespace tb {
namespace {

using Bytes = std::vector<uint8_t>;

// The buffer grows with zero bytes when the value ends beyond it and never shrinks, so the layouts
// can be filled in any order, and bytes that no call writes stay zero.
template <class T>
void Put(Bytes& b, size_t offset, T value) {
  if (b.size() < offset + sizeof(T)) b.resize(offset + sizeof(T));
  StoreUnaligned<T>(b.data() + offset, value);
}

// Writes a short string, one length byte and then the characters with no terminator: "Id" at
// offset 2 gives 2, 'I', 'd' in bytes 2 to 4. The text must fit the one-byte length, so at most
// 255 characters.
void PutText(Bytes& b, size_t offset, const std::string& text) {
  if (b.size() < offset + 1 + text.size()) b.resize(offset + 1 + text.size());
  b[offset] = static_cast<uint8_t>(text.size());
  std::memcpy(b.data() + offset + 1, text.data(), text.size());
}

void WriteFile(const std::string& name, const Bytes& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// One field of the sample table, from which BuildOldTable derives both the definition and the
// place in the record. Size counts for strings and Scale for the BCD field; the other types leave
// them 0.
struct TOldField {
  const char* Name;
  uint8_t Type, Sub, Size, Scale;
  const char* Default;
};

// The sample: Id, Name, a field called recordid, Born (a date defaulting to today), Amount
// (BCD, 2 decimals), two memos A and B; three slots, the middle one with NULL memos, the last
// with a memo longer than one block.
const std::vector<TOldField> kFields = {
    {"Id", FLD_INTEGER, 0, 0, 0, ""},       {"Name", FLD_STRING, 0, 10, 0, ""},
    {"recordid", FLD_INTEGER, 0, 0, 0, ""}, {"Born", FLD_DATE, 0, 0, 0, "DATE"},
    {"Amount", FLD_BCD, 0, 0, 2, ""},       {"A", FLD_BLOB, FLDSUB_MEMO, 0, 0, ""},
    {"B", FLD_BLOB, FLDSUB_MEMO, 0, 0, ""}};
// One row per slot, memo A then memo B. An empty text stands for a NULL memo. The long text has
// 1,503 bytes, which needs two blocks of 983 data bytes: 983 and then 520.
const std::vector<std::array<std::string, 2>> kMemos = {
    {"alpha", "beta"}, {"", ""}, {std::string(1500, 'x') + "end", "gamma"}};
constexpr int32_t kBlockSize = 1001;

// Bytes of a field's value in an older record (after its null flag).
int32_t OldValueSize(uint8_t version, const TOldField& f) {
  // A string takes one byte more than its declared size. A BCD is a 64-bit integer up to version 4
  // and a whole TBcd in version 5. A BLOB grows from 4 to 8 bytes in version 4, where its BLOB
  // number joins the link.
  switch (f.Type) {
    case FLD_STRING:
      return f.Size + 1;
    case FLD_BCD:
      return version <= 4 ? 8 : 34;
    case FLD_BLOB:
      return version <= 3 ? 4 : 8;
    default:
      return 4;
  }
}

// Writes t.dat, t.idx and t.blb of an older table of `version`.
void BuildOldTable(const std::string& dir, uint8_t version, const std::string& password = "") {
  const bool encrypted = !password.empty();
  // Does nothing for a table without a password. Each call starts again from the seeds, so a run
  // must be scrambled with the same start and length with which it will be read, and only after
  // its last byte is written.
  const auto scramble = [&](uint8_t* p, size_t n) {
    if (encrypted && n > 0) ScrambleBytes(p, n, LEGACY_DATA_SEED_LOW, LEGACY_DATA_SEED_HIGH);
  };
  const bool small = version <= 2;
  const int32_t defSize = small ? LEGACY_SMALL_FIELD_DEF_SIZE : LEGACY_FIELD_DEF_SIZE;
  // BLOB file: each non-empty memo a chain of blocks.
  Bytes blob(LEGACY_BLOB_HEADER_SIZE, 0);
  blob[8] = version;
  // Turns a block number into the link the version stores. Block 2 becomes 512 + 1 x 1001 = 1513
  // up to version 4 and stays 2 in version 5; 0, the end of a chain, is 0 in both.
  const auto link = [&](int32_t block) {
    return block == 0 ? 0
                      : (version <= 4 ? LEGACY_BLOB_HEADER_SIZE + (block - 1) * kBlockSize : block);
  };
  // Shared by all chains, so blocks are handed out without gaps and the blocks of one chain are
  // neighbours; the prior and next links below rely on that.
  int32_t nextBlock = 1;
  // Appends the text as a chain of blocks and returns the number of its first block. The text must
  // not be empty: with no block written, the returned number would belong to the next chain.
  const auto writeChain = [&](const std::string& text, int32_t owner) {
    const int32_t room = kBlockSize - 18;
    const int32_t first = nextBlock;
    // Rounds up to whole blocks: 5 bytes give (5 + 982) / 983 = 1 block, 1,503 bytes give 2485 /
    // 983 = 2.
    const auto count = static_cast<int32_t>((text.size() + size_t(room) - 1) / size_t(room));
    for (int32_t i = 0; i < count; ++i) {
      const int32_t n = nextBlock++;
      const size_t at = LEGACY_BLOB_HEADER_SIZE + size_t(n - 1) * kBlockSize;
      blob.resize(at + kBlockSize, 0);
      const size_t from = size_t(i) * size_t(room);
      const auto used = static_cast<uint16_t>(std::min(text.size() - from, size_t(room)));
      Put<int32_t>(blob, at, i == 0 ? 0 : link(n - 1));
      Put<int32_t>(blob, at + 4, i + 1 < count ? link(n + 1) : 0);
      Put<uint16_t>(blob, at + 8, used);
      Put<int32_t>(blob, at + 10, version >= 4 ? owner : 0);
      // Only the first block of a chain carries the length of the whole memo; the later ones hold
      // 0 here and just their own used bytes at offset 8.
      Put<int32_t>(blob, at + 14, i == 0 ? int32_t(text.size()) : 0);
      std::memcpy(blob.data() + at + 18, text.data() + from, used);
      // Block header and data are two separate runs, so the data starts with fresh seeds. One call
      // over all 1,001 bytes would give the data other bytes than the format has.
      scramble(blob.data() + at, 18);
      scramble(blob.data() + at + 18, size_t(kBlockSize - 18));
    }
    return first;
  };

  // Field definitions and offsets.
  Bytes dat(LEGACY_DATA_HEADER_SIZE, 0);
  std::vector<int32_t> offsets;
  // The fields follow the 9-byte record header.
  int32_t offset = 9;
  for (size_t i = 0; i < kFields.size(); ++i) {
    const TOldField& f = kFields[i];
    const size_t at = LEGACY_DATA_HEADER_SIZE + i * size_t(defSize);
    dat.resize(at + size_t(defSize), 0);
    Put<int16_t>(dat, at, static_cast<int16_t>(i + 1));
    PutText(dat, at + 2, f.Name);
    dat[at + 84] = f.Type;
    dat[at + 85] = f.Sub;
    dat[at + 86] = f.Size;
    dat[at + 87] = f.Scale;
    // The larger layout keeps the decimals of a BCD conversion in a byte of its own. In the
    // smaller one it is the same byte 87 as the declared decimals, so nothing more is written.
    if (!small) dat[at + 89] = f.Scale;
    Put<uint16_t>(dat, at + (small ? 88 : 90), static_cast<uint16_t>(offset));
    // Version 5 already holds the current keyword, while the older versions hold DATE and need
    // converting. CheckUpgraded expects CURRENT_DATE from both.
    const std::string def =
        version == 5 && std::string(f.Default) == "DATE" ? "CURRENT_DATE" : f.Default;
    PutText(dat, at + (small ? 92 : 94), def);
    dat.resize(at + size_t(defSize), 0);
    offsets.push_back(offset);
    // One byte for the null flag and then the value. In version 2 the fields start at 9, 14, 26,
    // 31, 36, 45 and 50, which makes a record of 55 bytes; in version 5 the wider BCD and BLOB
    // values make it 89.
    offset += 1 + OldValueSize(version, f);
  }
  const int32_t recordSize = offset;
  const size_t defsBytes = kFields.size() * size_t(defSize);
  // With seven fields the definitions take 1,855 or 5,376 bytes, below 65,536, so both branches
  // scramble the same bytes for this sample.
  scramble(dat.data() + LEGACY_DATA_HEADER_SIZE, version >= 4 ? defsBytes : defsBytes % 65536);
  for (int32_t slot = 1; slot <= 3; ++slot) {
    // Starts as zeros, so a field whose flag is not set reads as NULL and a short string is
    // followed by zero bytes.
    Bytes rec(size_t(recordSize), 0);
    Put<int32_t>(rec, 5, slot);
    const auto flag = [&](size_t i) { rec[size_t(offsets[i])] = 1; };
    const auto at = [&](size_t i) { return size_t(offsets[i]) + 1; };
    flag(0), Put<int32_t>(rec, at(0), slot);
    const std::string name = "n" + std::to_string(slot);
    flag(1), std::memcpy(rec.data() + at(1), name.data(), name.size());
    flag(2), Put<int32_t>(rec, at(2), slot * 10);
    flag(3), Put<int32_t>(rec, at(3), 738000 + slot);
    flag(4);
    if (version <= 4) {
      Put<int64_t>(rec, at(4), 123452);  // 123.45
    } else {
      TBcd bcd;
      // A Currency counts ten-thousandths, so the raw value 1234500 is 123.45, the same amount as
      // the 64-bit form above.
      CurrencyToBcd(2, bcd, Currency::FromRaw(1234500));
      std::memcpy(rec.data() + at(4), &bcd, sizeof bcd);
    }
    for (size_t m = 0; m < 2; ++m) {
      const std::string& text = kMemos[size_t(slot - 1)][m];
      // Every memo position uses up a number, NULL or not: slot 2 takes 3 and 4, so the last
      // number is 6 although only four memos have data.
      const int32_t number = (slot - 1) * 2 + int32_t(m) + 1;
      // Stands before the check for an empty text, because from version 4 a NULL memo also keeps
      // its BLOB number in the record.
      if (version >= 4) Put<int32_t>(rec, at(5 + m) + 4, number);
      if (text.empty()) continue;
      const int32_t first = writeChain(text, number);
      flag(5 + m);
      Put<int32_t>(rec, at(5 + m), link(first));
    }
    // Done last, and for each record on its own, so every slot starts again from the seeds.
    scramble(rec.data(), rec.size());
    dat.insert(dat.end(), rec.begin(), rec.end());
  }
  Put<int32_t>(dat, 4, kBlockSize);
  dat[8] = version;
  // One more than the number of slots, so 4 stands for three slots.
  Put<int32_t>(dat, 13, 4);
  Put<int32_t>(dat, 17, 3);
  Put<uint16_t>(dat, 21, static_cast<uint16_t>(recordSize));
  Put<uint16_t>(dat, 23, static_cast<uint16_t>(kFields.size()));
  Put<uint16_t>(dat, 25, 2);
  PutText(dat, 35, "old items");
  if (encrypted) {
    dat[86] = 1;
    PutText(dat, 87, password);
    // Only the nine characters of the description are scrambled, and below only those of the
    // password. Their length bytes at 35 and 87 stay readable, as does the rest of the header.
    ScrambleBytes(dat.data() + 36, 9, LEGACY_TEXT_SEED_LOW, LEGACY_TEXT_SEED_HIGH);
    ScrambleBytes(dat.data() + 88, password.size(), LEGACY_TEXT_SEED_LOW, LEGACY_TEXT_SEED_HIGH);
  }
  Put<uint16_t>(dat, 107, 3);
  Put<int32_t>(dat, 112, 6);
  WriteFile(dir + "/t.dat", dat);

  Put<int32_t>(blob, 9, 0);
  Put<int32_t>(blob, 13, version <= 4 ? link(nextBlock) : nextBlock);
  scramble(blob.data(), LEGACY_BLOB_HEADER_SIZE);
  WriteFile(dir + "/t.blb", blob);

  Bytes idx(size_t(small ? LEGACY_SMALL_INDEX_BLOCK : LEGACY_INDEX_BLOCK), 0);
  // Counts secondary indexes only. Two definitions follow: the primary at byte 14 and ByName right
  // behind it, at 90 or 134 depending on the definition size.
  idx[13] = 1;
  const size_t size = small ? 76 : 120;
  const auto index = [&](size_t at, const std::string& name, uint8_t unique, uint16_t field) {
    PutText(idx, at, name);
    idx[at + (small ? 34 : 35)] = unique;
    idx[at + (small ? 35 : 37)] = 1;
    Put<uint16_t>(idx, at + (small ? 36 : 54), field);
  };
  index(14, "", 1, 1);
  index(14 + size, "ByName", 0, 2);
  scramble(idx.data(), idx.size());
  WriteFile(dir + "/t.idx", idx);
}

std::set<std::string> FileNames(const std::string& dir) {
  std::set<std::string> names;
  // The lock file is left out, so the name sets compare table files only and the clean-up loops do
  // not remove it.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().filename() != "tabra.lck") names.insert(e.path().filename().string());
  return names;
}

class UpgradeTableTest : public coretest::TDatabaseTest {
protected:
  std::string Dir() const { return dir_.Path(); }
  // Runs the upgrade on a cursor that is named and exclusive but not opened, as UpgradeTable wants
  // a closed table, and returns the log lines in order. When the upgrade raises, the exception
  // passes through and the lines are lost.
  std::vector<std::string> Upgrade() {
    std::vector<std::string> log;
    auto c = std::make_unique<TDataCursor>(Db());
    c->SetTableName("t");
    c->Exclusive = true;
    c->OnLog = [&](const std::string& text) { log.push_back(text); };
    UpgradeTable(*c, 0, 0);
    EXPECT_FALSE(c->OnLog);  // cleared at the end
    return log;
  }
  // The sample's records, BLOBs, index and log lines after an upgrade.
  void CheckUpgraded(const std::vector<std::string>& log);
};

// Looks for a part of a line, so lines that end in a time can be matched by their fixed beginning.
bool Contains(const std::vector<std::string>& log, const std::string& text) {
  for (const std::string& line : log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST_F(UpgradeTableTest, EveryOlderVersionReadsBackWhole) {
  for (const uint8_t version : {0, 1, 2, 3, 4, 5}) {
    SCOPED_TRACE("version " + std::to_string(version));
    BuildOldTable(Dir(), version);
    CheckUpgraded(Upgrade());
    Db().ReleaseUnusedTables();
    // All versions share one directory. Files left behind would break the exact set of names that
    // CheckUpgraded expects in the next round.
    for (const std::string& name : FileNames(Dir())) std::filesystem::remove(Dir() + "/" + name);
  }
}

// An encrypted older table (scrambled) needs its password in the session: without it 10498 and
// nothing changes; with it every value reads back through the new table's cipher.
TEST_F(UpgradeTableTest, EncryptedOlderTableNeedsItsPassword) {
  // One version from each side of the format changes: 2 has small definitions and byte-offset
  // links, 5 has large definitions and block numbers.
  for (const uint8_t version : {2, 5}) {
    SCOPED_TRACE("version " + std::to_string(version));
    BuildOldTable(Dir(), version, "secret");
    const Bytes before = coretest::ReadBytes(Dir() + "/t.dat");
    EXPECT_EQ(coretest::RaisedCode([&] { Upgrade(); }), 10498);
    EXPECT_EQ(coretest::ReadBytes(Dir() + "/t.dat"), before);
    Session().AddPassword("secret");
    CheckUpgraded(Upgrade());
    // Without this the next version would find the password already in the session, and its first
    // attempt would not fail.
    Session().RemovePassword("secret");
    Db().ReleaseUnusedTables();
    for (const std::string& name : FileNames(Dir())) std::filesystem::remove(Dir() + "/" + name);
  }
}

void UpgradeTableTest::CheckUpgraded(const std::vector<std::string>& log) {
  {
    EXPECT_TRUE(Contains(log, "Upgrade of table t to version 4.00 started at "));
    EXPECT_TRUE(Contains(log,
                         "Field name 'recordid' is a reserved field name and has been "
                         "changed to '_recordid'"));
    EXPECT_TRUE(Contains(log, "Field definitions of t upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "3 records of t upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "Index definitions of t upgraded to latest table version 4.00"));
    EXPECT_TRUE(Contains(log, "BLOB blocks of t upgraded to latest table version 4.00"));
    ASSERT_FALSE(log.empty());
    // A result of 0 from rfind at position 0 means that the line starts with this text; the time
    // behind it is not compared.
    EXPECT_EQ(log.back().rfind("Upgrade of table t to version 4.00 completed at ", 0), 0u);
    EXPECT_EQ(FileNames(Dir()),
              (std::set<std::string>{"t.dat", "t.idx", "t.blb", "t.dup", "t.iup", "t.bup"}));

    auto c = std::make_unique<TDataCursor>(Db());
    c->SetTableName("t");
    c->Exclusive = true;
    c->Open();
    EXPECT_EQ(c->GetBlobBlockSize(), 1008);  // 1001 rounded up
    EXPECT_EQ(std::string(c->GetTableFieldDefByPosition(3)->Name.Get()), "_recordid");
    EXPECT_EQ(std::string(c->GetTableFieldDefByPosition(4)->DefaultValue.Get()), "CURRENT_DATE");
    EXPECT_EQ(c->GetRecordCount(), 3);
    EXPECT_EQ(c->GetDescription(), "old items");
    std::vector<uint8_t> rec(size_t(c->GetRecordSize()));
    for (int32_t slot = 1; slot <= 3; ++slot) {
      c->ReadPhysicalRecord(slot);
      std::memcpy(rec.data(), c->CurrentRecord()->Data(), rec.size());
      // Record IDs equal slot numbers in the sample, so this also shows that the records kept
      // their order.
      EXPECT_EQ(TDataCursor::GetBufferRecordID(rec.data()), slot);
      int32_t id = 0, rid = 0;
      bool isNull = true;
      c->GetField(1, rec.data(), isNull, &id);
      c->GetField(3, rec.data(), isNull, &rid);
      EXPECT_EQ(id, slot);
      EXPECT_EQ(rid, slot * 10);
      TBcd bcd;
      c->GetField(5, rec.data(), isNull, &bcd);
      EXPECT_EQ(BcdToCurrency(bcd).Value, 1234500);
      for (int32_t m = 0; m < 2; ++m) {
        // Returns the length of the memo, which must be 0 for the NULL memos of slot 2. The read
        // is then skipped and the empty text compared.
        const int32_t size = c->OpenBlob(6 + m, rec.data(), BlobModeRead, false, false, false);
        std::string text(size_t(size), '\0');
        if (size > 0) c->GetBlob(6 + m, rec.data(), false, 0, size, text.data());
        c->FreeAllBlobs(true, true);
        // Compared as a bool so that a failure prints the length instead of 1,503 characters.
        EXPECT_TRUE(text == kMemos[size_t(slot - 1)][size_t(m)]) << text.size();
        // BLOB numbers by slot and position: slot 1 has 1 and 2, slot 3 has 5 and 6.
        EXPECT_EQ(c->GetBlobChainID(6 + m, rec.data(), true), (slot - 1) * 2 + m + 1);
      }
    }
    c->SetIndexName("ByName");
    EXPECT_EQ(c->GetRecordCount(), 3);
    // The header is read and the verification run on the closed table, after the open cursor has
    // shown that the data reads back.
    c->Close();
    TDataFileHeader header;
    std::string password;
    c->GetDataHeader(header, password);
    EXPECT_EQ(header.Version, 6);
    EXPECT_EQ(int32_t(header.LastBlobID), 6);
    std::vector<std::string> verifyLog;
    c->OnLog = [&](const std::string& text) { verifyLog.push_back(text); };
    EXPECT_TRUE(RepairTable(*c, {.VerifyOnly = true}))
        << (verifyLog.empty() ? std::string() : verifyLog.front());
  }
}

// Damaged older files end the upgrade with an engine error, never a crash or a read out of
// bounds, and the older data file keeps its name and bytes.
TEST_F(UpgradeTableTest, DamagedOlderFilesFailCleanly) {
  // Each entry changes the bytes of a sound version 2 data file. The first leaves 35 of the 55
  // bytes of the third record, the second moves field Id to offset 60000 of that 55-byte record,
  // and the last keeps 100 of the 265 bytes of the first definition.
  const std::vector<std::pair<const char*, std::function<void(Bytes&)>>> damages = {
      {"cut in the records", [](Bytes& dat) { dat.resize(dat.size() - 20); }},
      {"field beyond the record",
       [](Bytes& dat) { Put<uint16_t>(dat, LEGACY_DATA_HEADER_SIZE + 88, 60000); }},
      {"no fields", [](Bytes& dat) { Put<uint16_t>(dat, 23, 0); }},
      {"cut in the definitions", [](Bytes& dat) { dat.resize(LEGACY_DATA_HEADER_SIZE + 100); }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    Db().ReleaseUnusedTables();
    for (const std::string& file : FileNames(Dir())) std::filesystem::remove(Dir() + "/" + file);
    // The version must be 0, 1 or 2 here: the damage at definition byte 88 hits the record offset
    // only in the small layout.
    BuildOldTable(Dir(), 2);
    Bytes dat = coretest::ReadBytes(Dir() + "/t.dat");
    damage(dat);
    WriteFile(Dir() + "/t.dat", dat);
    EXPECT_NE(coretest::RaisedCode([&] { Upgrade(); }), 0);
    EXPECT_EQ(coretest::ReadBytes(Dir() + "/t.dat"), dat);
    // Also shows that no work file stays behind and that nothing was renamed.
    EXPECT_EQ(FileNames(Dir()), (std::set<std::string>{"t.dat", "t.idx", "t.blb"}));
  }
}

TEST_F(UpgradeTableTest, CurrentAndLaterVersionsAreLeftAlone) {
  TTableDefinition d;
  TFieldDefinition f = EmptyFieldDefinition();
  f.FieldNo = 1;
  f.Name.Set("Id");
  f.DataType = FLD_INTEGER;
  d.Fields = {f};
  auto c = std::make_unique<TDataCursor>(Db());
  c->SetTableName("t");
  c->Exclusive = true;
  CreateTable(*c, d, false);
  Db().ReleaseUnusedTables();
  const Bytes before = coretest::ReadBytes(Dir() + "/t.dat");
  // Comparing the whole log proves that no start line was written before the upgrade gave up.
  EXPECT_EQ(Upgrade(), std::vector<std::string>{
                           "t is already at the highest table version of 4.00, upgrade aborted"});
  EXPECT_EQ(coretest::ReadBytes(Dir() + "/t.dat"), before);
  Bytes later = before;
  // Byte 8 is the format version, and 7 is one above the current one. The other bytes are those of
  // a valid current table.
  later[8] = 7;
  WriteFile(Dir() + "/t.dat", later);
  EXPECT_EQ(Upgrade(), std::vector<std::string>{"t is already at a higher table version then the "
                                                "current engine version, upgrade aborted"});
}

TEST(ConvertLegacyConstant, TextsOfEachType) {
  const TFormatSettings fs = GetLocaleFormats(0);
  struct TCase {
    const char* Text;
    uint8_t Type;
    const char* Expected;
  };
  // The keywords match in any letter case, and the keyword decides the result, not the field type:
  // DATE in a timestamp field becomes CURRENT_DATE.
  const std::vector<TCase> cases = {
      {"", FLD_DATE, ""},
      {"abc", FLD_STRING, "abc"},
      {"12", FLD_INTEGER, "12"},
      {"date", FLD_DATE, "CURRENT_DATE"},
      {"TIME", FLD_TIME, "CURRENT_TIME"},
      {"Now", FLD_TIMESTAMP, "CURRENT_TIMESTAMP"},
      {"DATE", FLD_TIMESTAMP, "CURRENT_DATE"},
      {"TIME", FLD_TIMESTAMP, "CURRENT_TIME"},
      {"not a date", FLD_DATE, "not a date"},
      {"1.5", FLD_FLOAT, "1.5"},
      {"2.25", FLD_BCD, "2.25"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ConvertLegacyConstant(c.Text, c.Type, fs), c.Expected) << c.Text;
  // Unlike the date text above, which is kept as it stands, a float text that cannot be read must
  // raise.
  EXPECT_THROW(ConvertLegacyConstant("x1", FLD_FLOAT, fs), std::exception);
}

}  // namespace
}  // namespace tb
