/*
 * Rewrites a table from an older file format in the current one, file by file: data, then index,
 * then BLOB. UpgradeTable checks the cursor, reads the older header into a TLegacyTable and passes
 * that to the three file steps, which share it. A file step reads the older file, writes a work
 * file beside it and swaps the two names at the end, so the older file lives on under its upgrade
 * name. Order matters: the data step leaves the field definitions the index step needs and the
 * BLOB chain heads the BLOB step needs. A repair then rebuilds the indexes.
 */
#include "engine/sql/upgradetable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/remotelink.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/legacyheader.h"
#include "engine/sql/tabledefcheck.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/storage/base/cipher.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/numhelp.h"
#include "engine/storage/convert/textformat.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/engine/enginelocale.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/tableheader.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

const std::string kVersionText = "4.00";
const std::string kLatest = " upgraded to latest table version " + kVersionText;

// What the upgrade knows of the older table once its header is read.
struct TLegacyTable {
  // Byte 8 of the older header. It selects the older layouts: the tests below split at 2, 3 and 4,
  // and a few apply to version 5 alone.
  uint8_t Version = 0;
  std::string Name;          // the table name of the messages
  TDataFileHeader Header{};  // the older header in the current layout (legacyheader.h)
  std::string Password;
  bool Encrypted = false;
  // Slots in use by position, NextSlot - 1, and not the record count: the upgrade copies slot by
  // slot.
  int32_t Slots = 0;
  int32_t RecordSize = 0;     // older bytes per slot
  int32_t BlobBlockSize = 0;  // older bytes per BLOB block
  int32_t FieldCount = 0;
  int32_t BlobFieldCount = 0;
  int32_t DefsSize = 0;                  // bytes of all field definitions
  // Not owned: it belongs to the session's password entry. It stays null for a table that isn't
  // encrypted, which is why Encipher tests Encrypted before using it.
  TCipherContext* Cipher = nullptr;      // the session password's, when encrypted
  TFormatSettings Formats;               // the table locale's
  // Filled by UpgradeDataFile with the new offsets in place; UpgradeIndexFile checks the index
  // definitions against it.
  std::vector<TFieldDefinition> Fields;  // the upgraded definitions, once written
  // Collected by UpgradeRecords as block numbers, whatever the older version stored, and used by
  // RepackChain. Null fields and fields without a block are left out.
  std::vector<int32_t> ChainHeads;       // first blocks the records' BLOB fields name
};

// The older field definition, as read.
struct TLegacyField {
  TFieldDefinition Def{};  // the current definition built from it (offset: the new one)
  int32_t LegacyOffset = 0;
  uint8_t BcdDecimals = 0;
  int32_t BlobPosition = 0;  // 1.. among the BLOB fields, 0 for other fields
};

// Works in place with the same two seeds on each call, so data must be passed in the same pieces
// in which it was scrambled. A BLOB block, for example, takes two calls, one for its header and
// one for its data.
void Unscramble(TLegacyTable& t, void* data, size_t count) {
  if (t.Encrypted && count > 0)
    ScrambleBytes(data, count, LEGACY_DATA_SEED_LOW, LEGACY_DATA_SEED_HIGH);
}

// Works in place and does nothing for a table that isn't encrypted. A caller that still needs the
// plain bytes afterwards has to keep a copy, as both header writers do.
void Encipher(TLegacyTable& t, void* data, int64_t count) {
  if (t.Encrypted) GetDataEngine().EncryptBuffer(*t.Cipher, data, count);
}

// A short string of at most `capacity` characters (its length byte first) cut to `limit`.
std::string ReadShortString(const uint8_t* p, int32_t capacity, size_t limit) {
  // A length byte larger than the string's room, as in a damaged file, is capped, so the read
  // can't run into the next field.
  const auto length = static_cast<size_t>(std::min<int32_t>(p[0], capacity));
  std::string text(reinterpret_cast<const char*>(p + 1), length);
  if (text.size() > limit) text.resize(limit);
  return text;
}

// Reads exactly `count` bytes at `offset` (9217 when the file is shorter).
void ReadAt(TEngineFile& file, int64_t offset, void* buffer, int32_t count) {
  TFileSectionGuard guard(file);
  file.Seek(0, offset);
  file.Read(buffer, count);
}

void WriteAt(TEngineFile& file, int64_t offset, const void* buffer, int32_t count) {
  TFileSectionGuard guard(file);
  file.Seek(0, offset);
  file.Write(buffer, count);
}

// The older byte offset of a BLOB block as the block number; 0 stays 0.
int32_t BlockOfOffset(int32_t offset, int32_t blockSize) {
  // Blocks count from 1. With blocks of 512 bytes, an offset equal to the header size gives block
  // 1, and one 512 bytes further gives block 2. Zero means no block and must not reach the
  // division, which would turn it into a wrong number.
  return offset == 0 ? 0 : (offset - LEGACY_BLOB_HEADER_SIZE) / blockSize + 1;
}

// Stepped progress per item under `text`, in the session's steps, 100 at the end.
TPercentProgress Steps(TDataCursor& cursor, const std::string& text, int32_t total) {
  // The text is captured by copy because callers pass a temporary; the cursor is captured by
  // reference and must outlive the returned object.
  return TPercentProgress(total, cursor.GetProgressStep(), [&cursor, text](int32_t percent) {
    cursor.DoSteppedProgress(text, percent);
  });
}

// The files of one kind: the table's name, its upgrade name and a fresh work name.
struct TFileNames {
  std::string Table, Upgrade, Work;
};

TFileNames NamesFor(TDataDirectory& db, const std::string& table, const std::string& extension,
                    const std::string& upgradeExtension, const std::string& tempExtension) {
  // The table and upgrade names share the lower-cased table name. The work name is a unique one in
  // the same directory, so the later swap is a plain rename.
  const std::string base = db.Path() + AnsiLowerCase(table);
  return {base + extension, base + upgradeExtension,
          GetDataEngine().GetUniqueFileName(db.Path(), tempExtension, db.IsMemory())};
}

// The older file goes to its upgrade name (replacing an older one) and the work file takes the
// table's name.
void SwapInFile(TDataDirectory& db, const TFileNames& names) {
  TDataEngine& e = GetDataEngine();
  const bool memory = db.IsMemory();
  // File calls report failure as a negated error code, so -result is the code to raise.
  const auto check = [&](int32_t result, const std::string& name) {
    if (result < 0) e.RaiseError(static_cast<uint16_t>(-result), {.Table = name});
  };
  if (e.FileExists(names.Upgrade, memory))
    check(e.DeleteFile(names.Upgrade, memory), names.Upgrade);
  // The order is fixed: the older file has to leave the table's name before the work file can take
  // it. Callers close both files first.
  check(e.RenameFile(names.Table, memory, names.Upgrade), names.Table);
  check(e.RenameFile(names.Work, memory, names.Table), names.Work);
}

// A new file under the work name, deleted again unless Keep() is called.
class TWorkFile {
public:
  TWorkFile(const std::string& name, bool memory) {
    File.FileName = name;
    File.InMemory = memory;
    File.CreateFile();
  }
  ~TWorkFile() {
    // Runs while an error is on its way (or after Keep): that error is the one to report.
    SwallowError([&] { File.Close(); });
    // An upgrade step that fails before Keep leaves no work file behind, and the older file still
    // has the table's name.
    if (!kept_) SwallowError([&] { File.DeleteFile(); });
  }
  TWorkFile(const TWorkFile&) = delete;
  TWorkFile& operator=(const TWorkFile&) = delete;
  // The flag is set last, so a failing flush or close still leads to deletion. Keep must come
  // before SwapInFile, because afterwards the work name no longer belongs to this object.
  void Keep() {
    File.FlushFile();
    File.Close();
    kept_ = true;
  }
  TEngineFile File;

private:
  bool kept_ = false;
};

// Opened read-only, so the file that ends up under the upgrade name holds the older bytes
// unchanged; exclusive, so its contents can't shift during the copy.
void OpenOlder(TEngineFile& file, const std::string& name, bool memory) {
  file.FileName = name;
  file.InMemory = memory;
  file.Exclusive = true;
  file.ReadOnly = true;
  file.Open();
}

// --- Field definitions ---------------------------------------------------------------------------

TLegacyField ConvertFieldDef(TDataCursor& cursor, TLegacyTable& t, const uint8_t* p) {
  // The layout of versions up to 2 lacks two bytes before the record offset, so what follows sits
  // two bytes earlier: the offset at 88 instead of 90, the required flag at 90 instead of 92, the
  // constants at 92 instead of 94.
  const bool small = t.Version <= 2;
  TLegacyField f;
  TFieldDefinition& d = f.Def;
  d = EmptyFieldDefinition();
  d.FieldNo = LoadUnaligned<int16_t>(p + 0);
  std::string name = ReadShortString(p + 2, 30, MAX_FIELD_NAME_LENGTH);
  // The comparison ignores case, and the field's own spelling is kept: "recordid" becomes
  // "_recordid". The cut keeps a name that was already at the limit within it.
  if (SameText(name, "RecordID") || SameText(name, "RecordHash")) {
    const std::string renamed = ("_" + name).substr(0, MAX_FIELD_NAME_LENGTH);
    cursor.DoLog("Field name '" + name + "'" +
                 " is a reserved field name and has been changed to " + "'" + renamed + "'");
    name = renamed;
  }
  d.Name.Set(name);
  d.Description.Set(ReadShortString(p + 33, 50, 100));
  d.DataType = p[84];
  d.SubType = p[85];
  d.Size = p[86];
  d.Scale = p[87];
  // The small layout has no separate byte for the BCD decimals, so the scale byte serves for both.
  f.BcdDecimals = small ? p[87] : p[89];
  f.LegacyOffset = LoadUnaligned<uint16_t>(p + (small ? 88 : 90));
  d.Required = p[small ? 90 : 92];
  d.CharCase = t.Version >= 4 ? p[93] : 0;
  const int32_t texts = small ? 92 : 94;
  std::string values[3];
  // Default, minimum and maximum follow each other, 51 bytes apart: a length byte and 50
  // characters. In the larger layout they start at 94, 145 and 196.
  for (int32_t i = 0; i < 3; ++i) values[i] = ReadShortString(p + texts + 51 * i, 50, 100);
  // Up to version 4 the constants are text in the table's locale. Later ones are taken over as
  // they are.
  if (t.Version <= 4)
    for (std::string& v : values) v = ConvertLegacyConstant(v, d.DataType, t.Formats);
  d.DefaultValue.Set(values[0]);
  d.MinValue.Set(values[1]);
  d.MaxValue.Set(values[2]);
  d.Compression = 0;
  // Memo and graphic are the only BLOB subtypes carried over; others become plain BLOBs.
  if (d.DataType == FLD_BLOB && d.SubType != 0 && d.SubType != FLDSUB_MEMO &&
      d.SubType != FLDSUB_GRAPHIC)
    d.SubType = 0;
  // Type, subtype and size must be final before the physical size is worked out, since record
  // offsets and copy lengths depend on it.
  if (!FieldTypeHasSize(d.DataType)) d.Size = 0;
  CalcFieldPhysicalSize(d);
  CopyFieldScale(d);
  return f;
}

std::vector<TLegacyField> ReadFieldDefs(TDataCursor& cursor, TLegacyTable& t, TEngineFile& data) {
  const int32_t defSize = t.Version <= 2 ? LEGACY_SMALL_FIELD_DEF_SIZE : LEGACY_FIELD_DEF_SIZE;
  t.DefsSize = defSize * t.FieldCount;
  std::vector<uint8_t> defs(static_cast<size_t>(t.DefsSize));
  ReadAt(data, LEGACY_DATA_HEADER_SIZE, defs.data(), t.DefsSize);
  // Before version 4 only the area's size modulo 65536 was scrambled, as with a 16-bit count. Of
  // 70000 bytes, the first 4464 are unscrambled and the rest are already plain; unscrambling them
  // all would garble the rest.
  Unscramble(t, defs.data(), t.Version >= 4 ? defs.size() : defs.size() % 65536);
  std::vector<TLegacyField> fields;
  TPercentProgress steps = Steps(cursor, "Upgrading field definitions for " + t.Name, t.FieldCount);
  int32_t blobs = 0;
  for (int32_t i = 0; i < t.FieldCount; ++i) {
    fields.push_back(
        ConvertFieldDef(cursor, t, defs.data() + static_cast<size_t>(i) * size_t(defSize)));
    // Counted in definition order; ConvertField builds BLOB numbers from it for versions before 4.
    if (fields.back().Def.DataType == FLD_BLOB) fields.back().BlobPosition = ++blobs;
    steps.At(i + 1);
  }
  steps.Finish();
  return fields;
}

// --- Records -------------------------------------------------------------------------------------

// The hash of a record image: MD5 from byte 25 to the end, every BLOB field (flag and value)
// zeroed in the copy hashed.
TDigest RecordHash(std::vector<uint8_t> image, const std::vector<TLegacyField>& fields) {
  // The image is taken by value, so zeroing the BLOB fields here leaves the caller's record
  // intact. The added 1 covers the null flag in front of the value.
  for (const TLegacyField& f : fields)
    if (f.Def.DataType == FLD_BLOB)
      std::memset(image.data() + f.Def.Offset, 0, size_t(f.Def.PhysicalSize) + 1);
  return MD5DigestBuffer(image.data() + RECORD_HEADER_SIZE, image.size() - RECORD_HEADER_SIZE);
}

void ConvertField(TLegacyTable& t, const TLegacyField& f, int32_t slot, const uint8_t* from,
                  uint8_t* to) {
  // Offsets point at a field's null flag, with the value right behind it. The older autoincrement
  // field is the exception, having no flag.
  const TFieldDefinition& d = f.Def;
  const uint8_t* src = from + f.LegacyOffset;
  uint8_t* dst = to + static_cast<int32_t>(d.Offset);
  if (d.DataType == FLD_INTEGER && d.SubType == FLDSUB_AUTOINC) {
    // The older field is just the 4-byte number, so a flag saying that a value is present is put
    // in front.
    dst[0] = 1;
    std::memcpy(dst + 1, src, 4);
  } else if (d.DataType == FLD_BLOB && t.Version <= 4) {
    dst[0] = src[0];
    StoreUnaligned<int32_t>(dst + 1,
                            BlockOfOffset(LoadUnaligned<int32_t>(src + 1), t.BlobBlockSize));
    // Version 4 stores a number per BLOB; for earlier ones it is derived from slot and field,
    // which makes it unique in the table. With 3 BLOB fields, the second one in slot 5 gets 4 * 3
    // + 2 = 14. UpgradeDataFile sets LastBlobID by the same scheme, so the two must change
    // together.
    const int32_t number = t.Version == 4 ? LoadUnaligned<int32_t>(src + 5)
                                          : (slot - 1) * t.BlobFieldCount + f.BlobPosition;
    StoreUnaligned<int32_t>(dst + 5, number);
  } else if (d.DataType == FLD_BCD && t.Version <= 4) {
    dst[0] = src[0];
    // The older decimal takes 8 bytes and goes through Currency into the wider TBcd, with the
    // decimals named by the field definition.
    const Currency value = LegacyDecimalToCurrency(LoadUnaligned<int64_t>(src + 1), t.Formats);
    TBcd bcd{};
    CurrencyToBcd(f.BcdDecimals, bcd, value);
    std::memcpy(dst + 1, &bcd, sizeof bcd);
  } else {
    // The other types have the same width in both formats, so flag and value are copied as they
    // are.
    std::memcpy(dst, src, size_t(d.PhysicalSize) + 1);
  }
}

// Bytes a field takes in the older record, its null flag included.
int32_t LegacyValueWidth(const TLegacyTable& t, const TFieldDefinition& d) {
  // These widths mirror what ConvertField reads: 4 for a number without flag, 5 for flag and block
  // link, 9 for flag, link and BLOB number or for flag and 8-byte decimal. A new case there needs
  // its width here, or the bounds check in UpgradeRecords misses it.
  if (d.DataType == FLD_INTEGER && d.SubType == FLDSUB_AUTOINC) return 4;
  if (d.DataType == FLD_BLOB && t.Version <= 3) return 5;
  if ((d.DataType == FLD_BLOB || d.DataType == FLD_BCD) && t.Version <= 4) return 9;
  return d.PhysicalSize + 1;
}

// Copies slot by slot to the same slot number, converting each field to its new offset. The older
// bytes are unscrambled first, the hash is taken over the plain new image, and encryption comes
// last.
void UpgradeRecords(TDataCursor& cursor, TLegacyTable& t, TEngineFile& data, TEngineFile& work,
                    const std::vector<TLegacyField>& fields, int32_t recordSize) {
  std::vector<uint8_t> from(static_cast<size_t>(t.RecordSize));
  std::vector<uint8_t> to(static_cast<size_t>(recordSize));
  // File positions are computed in 64 bits, since slot number times record size can exceed 32
  // bits.
  const int64_t firstOld = LEGACY_DATA_HEADER_SIZE + int64_t(t.DefsSize);
  const int64_t firstNew = DATA_HEADER_SIZE + int64_t(FIELD_DEFINITION_SIZE) * t.FieldCount;
  TPercentProgress steps = Steps(cursor, "Upgrading records for " + t.Name, t.Slots);
  for (int32_t s = 1; s <= t.Slots; ++s) {
    ReadAt(data, firstOld + int64_t(s - 1) * t.RecordSize, from.data(), t.RecordSize);
    Unscramble(t, from.data(), from.size());
    // Clears what the previous slot left, so that bytes no field writes are zero in both the file
    // and the hash.
    std::fill(to.begin(), to.end(), uint8_t{0});
    // The first 9 bytes of the record header carry over. ReadLegacyHeader has refused records
    // shorter than that, so the copy stays in bounds.
    std::memcpy(to.data(), from.data(), 9);
    for (const TLegacyField& f : fields) {
      // Offsets come from the file and may be damaged. In a 100-byte record, a version 4 BLOB
      // field at offset 92 would end at 101 and is refused before anything is read past the
      // buffer.
      if (f.LegacyOffset + LegacyValueWidth(t, f.Def) > t.RecordSize)
        GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
      ConvertField(t, f, s, from.data(), to.data());
    }
    // Read from the converted image, so the links are block numbers here even where the older file
    // held byte offsets.
    for (const TLegacyField& f : fields) {
      const uint8_t* value = to.data() + static_cast<int32_t>(f.Def.Offset);
      if (f.Def.DataType == FLD_BLOB && value[0] != 0 && LoadUnaligned<int32_t>(value + 1) != 0)
        t.ChainHeads.push_back(LoadUnaligned<int32_t>(value + 1));
    }
    const TDigest hash = RecordHash(to, fields);
    // The 16 hash bytes fill 9 to 24, just before the part that is hashed, so the hash doesn't
    // cover itself.
    std::memcpy(to.data() + 9, hash.data(), hash.size());
    Encipher(t, to.data(), recordSize);
    WriteAt(work, firstNew + int64_t(s - 1) * recordSize, to.data(), recordSize);
    steps.At(s);
  }
  steps.Finish();
  cursor.DoLog(std::to_string(t.Slots) + " records of " + t.Name + kLatest);
}

// Writes header, field definitions and records to a work file, then swaps it in. It also closes
// the caller's data file, since the swap renames it. The size checks come before the work file is
// created.
void UpgradeDataFile(TDataCursor& cursor, TLegacyTable& t, TEngineFile& data) {
  TDataDirectory& db = cursor.Database();
  const TDataEngine& e = GetDataEngine();
  const TFileNames names = NamesFor(db, cursor.TableName(), e.TableDataExtension,
                                    e.TableDataUpgradeExtension, e.TableDataTempExtension);
  std::vector<TLegacyField> fields = ReadFieldDefs(cursor, t, data);
  std::vector<TFieldDefinition> defs;
  for (const TLegacyField& f : fields) defs.push_back(f.Def);
  const int32_t recordSize = AssignFieldOffsets(defs);
  if (recordSize >= MAX_RECORD_SIZE)
    GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
  // ConvertField and RecordHash use the offsets in fields, while AssignFieldOffsets set them in
  // defs, so they are copied back before any record is converted.
  for (size_t i = 0; i < fields.size(); ++i) fields[i].Def.Offset = defs[i].Offset;
  t.Fields = defs;

  TDataFileHeader header = t.Header;
  header.Version = TABLE_FORMAT_VERSION;
  header.RecordSize = static_cast<uint16_t>(recordSize);
  // A block of 100 bytes becomes 104. UpgradeBlobFile rounds the older size the same way; if the
  // two differed, the BLOB file wouldn't match this header.
  header.BlobBlockSize = RoundUpTo8(t.BlobBlockSize);
  // The highest number ConvertField can give out: with 3 BLOB fields and 10 slots, 30. Version 4
  // and later keep their stored value.
  if (t.Version < 4) header.LastBlobID = t.BlobFieldCount * t.Slots;
  header.IndexPageSize = 4096;
  header.RecordCount = 0;
  std::memset(header.PasswordCheck, 0, sizeof header.PasswordCheck);
  if (t.Encrypted) {
    // ObtainPassword has run by now, so the session has an entry for this password.
    const TDigest check = cursor.GetSession().FindPassword(t.Password)->PasswordCheck();
    std::memcpy(header.PasswordCheck, check.data(), check.size());
  }
  TWorkFile work(names.Work, db.IsMemory());
  // The header is written in plain form even for an encrypted table; the definitions and records
  // after it are enciphered.
  WriteAt(work.File, 0, &header, DATA_HEADER_SIZE);
  std::vector<uint8_t> image(defs.size() * FIELD_DEFINITION_SIZE);
  // The definitions are copied as raw bytes, so the struct's memory layout is the file layout and
  // its size must equal FIELD_DEFINITION_SIZE.
  std::memcpy(image.data(), defs.data(), image.size());
  Encipher(t, image.data(), static_cast<int64_t>(image.size()));
  WriteAt(work.File, DATA_HEADER_SIZE, image.data(), static_cast<int32_t>(image.size()));
  cursor.DoLog("Field definitions of " + t.Name + kLatest);
  UpgradeRecords(cursor, t, data, work.File, fields, recordSize);
  // The work file is flushed and closed, then the older one closed, so neither is open when the
  // names are swapped.
  work.Keep();
  data.Close();
  SwapInFile(db, names);
}

// --- Index file ----------------------------------------------------------------------------------

TIndexDefinition ConvertIndexDef(const uint8_t* p, bool small) {
  // The small layout has a one-byte key size, so the flags after it sit one byte earlier. It also
  // has no compression byte, which puts the field count at 35 instead of 37 and the field numbers
  // at 36 instead of 54.
  TIndexDefinition d = EmptyIndexDefinition();
  d.Name.Set(ReadShortString(p, 30, MAX_INDEX_NAME_LENGTH));
  d.KeySize = small ? p[31] : LoadUnaligned<uint16_t>(p + 31);
  d.Descending = p[small ? 32 : 33];
  d.CaseInsensitive = p[small ? 33 : 34];
  d.Unique = p[small ? 34 : 35];
  d.Compression = small ? 0 : p[36];
  d.FieldCount = p[small ? 35 : 37];
  const uint8_t* numbers = p + (small ? 36 : 54);
  for (int32_t e = 0; e < 16; ++e) {
    d.FieldNumbers[e] = LoadUnaligned<uint16_t>(numbers + 2 * e);
    // The older index has one direction for the whole key; the current one has a direction per
    // field, so it is repeated for all 16.
    d.DescendingFields[e] = d.Descending;
  }
  return d;
}

// Carries over the definitions and, for version 5, the text index pages. Pages of the other
// indexes are not copied; the forced rebuild in UpgradeTable makes them anew. A table without an
// index file is left without one here.
void UpgradeIndexFile(TDataCursor& cursor, TLegacyTable& t) {
  TDataDirectory& db = cursor.Database();
  const TDataEngine& e = GetDataEngine();
  const TFileNames names = NamesFor(db, cursor.TableName(), e.TableIndexExtension,
                                    e.TableIndexUpgradeExtension, e.TableIndexTempExtension);
  if (!GetDataEngine().FileExists(names.Table, db.IsMemory())) return;
  TEngineFile older;
  OpenOlder(older, names.Table, db.IsMemory());
  const bool small = t.Version <= 2;
  std::vector<uint8_t> block(size_t(small ? LEGACY_SMALL_INDEX_BLOCK : LEGACY_INDEX_BLOCK));
  ReadAt(older, 0, block.data(), static_cast<int32_t>(block.size()));
  Unscramble(t, block.data(), block.size());

  TIndexFileHeader header{};
  std::memcpy(&header, block.data(), 4);
  header.Version = TABLE_FORMAT_VERSION;
  std::memcpy(header.Signature, e.SignatureDigest.data(), e.SignatureDigest.size());
  header.FreePage = 0;
  // Pages count from 1, so 1 as the next page means that none is in use yet.
  header.NextPage = 1;
  // The count comes from the file and is capped, so the loop below stays within the definition
  // area.
  const int32_t count = std::min<int32_t>(block[13], MAX_SECONDARY_INDEXES);
  header.IndexCount = static_cast<uint8_t>(count);
  std::vector<TIndexDefinition> area(INDEX_SLOT_COUNT, EmptyIndexDefinition());
  const int32_t defSize = small ? 76 : 120;
  TPercentProgress steps = Steps(cursor, "Upgrading index definitions for " + t.Name, count);
  // Slot 0 is the primary index and isn't part of the count, so the loop makes count + 1 passes.
  // With 76-byte definitions, slot 2 starts at 14 + 2 * 76 = 166.
  for (int32_t slot = 0; slot <= count; ++slot) {
    area[size_t(slot)] = ConvertIndexDef(block.data() + 14 + slot * defSize, small);
    if (slot > 0) steps.At(slot);
  }
  steps.Finish();
  // A nonzero byte here overrides the stored primary index with the default one.
  if (!small && block[3978] != 0) area[0] = DefaultPrimaryIndexDefinition();
  TIndexDefinition& text = area[TEXT_INDEX_SLOT];
  text = EmptyTextIndexDefinition();
  text.FullText = 1;
  // Only version 5 has text index settings to take over; for the others the slot keeps the empty
  // definition set above.
  if (t.Version == 5) {
    // Capped at 16, the number of field entries a definition holds.
    text.FieldCount =
        static_cast<uint8_t>(std::min<uint16_t>(LoadUnaligned<uint16_t>(block.data() + 3891), 16));
    for (int32_t i = 0; i < 16; ++i)
      text.FieldNumbers[i] = LoadUnaligned<uint16_t>(block.data() + 3908 + 2 * i);
  }

  // Key sizes follow the current key layout that the rebuild writes, whatever the older engine
  // stored.
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> slots{};
  std::copy(area.begin(), area.end(), slots.begin());
  CheckIndexDefs(4096, slots, count, t.Fields,
                 {.Database = cursor.GetDatabaseName(), .Table = t.Name});
  // The definitions are copied back because area, and not the array handed to the check, is what
  // gets written.
  std::copy(slots.begin(), slots.end(), area.begin());

  TWorkFile work(names.Work, db.IsMemory());
  // Enciphers a copy, so that header stays plain and can be written again once the number of text
  // pages is known.
  const auto writeHeader = [&] {
    TIndexFileHeader image = header;
    Encipher(t, &image, INDEX_HEADER_SIZE);
    WriteAt(work.File, 0, &image, INDEX_HEADER_SIZE);
  };
  writeHeader();
  std::vector<uint8_t> image(static_cast<size_t>(INDEX_DEFINITION_AREA_SIZE));
  std::memcpy(image.data(), area.data(), image.size());
  Encipher(t, image.data(), INDEX_DEFINITION_AREA_SIZE);
  WriteAt(work.File, INDEX_HEADER_SIZE, image.data(), INDEX_DEFINITION_AREA_SIZE);
  cursor.DoLog("Index definitions of " + t.Name + kLatest);

  const int32_t firstPage = t.Version == 5 ? LoadUnaligned<int32_t>(block.data() + 3950) : 0;
  if (firstPage != 0) {
    std::vector<uint8_t> page(LEGACY_INDEX_BLOCK);
    int32_t pages = 0;
    // The file size bounds both the links and the chain length. In a file of 5 blocks, a link
    // above 4 is refused, and a chain that loops is stopped with an error after six reads.
    const int64_t olderSize = older.GetFileSize();
    for (int32_t next = firstPage; next != 0; ++pages) {
      // A chain longer than the file or pointing outside it is damage, not a loop to follow.
      if (int64_t(next) * LEGACY_INDEX_BLOCK + LEGACY_INDEX_BLOCK > olderSize ||
          int64_t(pages) * LEGACY_INDEX_BLOCK > olderSize)
        GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
      // An older page number is a position in whole blocks, block 0 being the definitions read
      // above.
      ReadAt(older, int64_t(next) * LEGACY_INDEX_BLOCK, page.data(), LEGACY_INDEX_BLOCK);
      Unscramble(t, page.data(), page.size());
      // The link has to be taken between the two calls: before them the page is scrambled, after
      // them it is enciphered.
      next = LoadUnaligned<int32_t>(page.data() + 7);
      Encipher(t, page.data(), LEGACY_INDEX_BLOCK);
      WriteAt(work.File, INDEX_PAGES_OFFSET + int64_t(pages) * 4096, page.data(),
              LEGACY_INDEX_BLOCK);
    }
    header.DataRootPages[TEXT_INDEX_SLOT] = 1;
    // Pages were written in chain order from page 1, so that is the root, and with 3 pages copied
    // the next unused one is 4. The first header said that no page was in use, so it is written
    // again.
    header.NextPage = pages + 1;
    writeHeader();
  }
  work.Keep();
  older.Close();
  SwapInFile(db, names);
}

// --- BLOB file -----------------------------------------------------------------------------------

// Blocks grown to a multiple of 8 hold more data than the older ones: a value of several
// blocks is written again packed into the same block numbers (every block but the last full, as
// the readers expect), its first block unchanged, and the blocks it no longer needs go to the
// free list. `head` is the free-list head, updated.
void RepackChain(TLegacyTable& t, TEngineFile& older, TEngineFile& work, int32_t first,
                 int32_t blocks, int32_t newSize, int32_t& head) {
  // Room is a block's size without its header. UpgradeBlobFile has made sure the older size
  // exceeds the header, so both values are positive and newRoom can be divided by.
  const int32_t oldRoom = t.BlobBlockSize - BlobBlockHeaderSize;
  const int32_t newRoom = newSize - BlobBlockHeaderSize;
  std::vector<int32_t> chain;
  std::vector<uint8_t> data;
  std::vector<uint8_t> header(BlobBlockHeaderSize);
  std::vector<uint8_t> part(static_cast<size_t>(oldRoom));
  // Reads from the older file, since the work file's blocks are already enciphered. Nothing is
  // written until the whole chain has been read, so returning on damage leaves the block-for-block
  // copy in the work file as it was.
  for (int32_t n = first; n != 0;) {
    // A link outside the file or a chain longer than the file is damage: left to the repair.
    if (n < 1 || n > blocks || static_cast<int32_t>(chain.size()) >= blocks) return;
    chain.push_back(n);
    const int64_t at = LEGACY_BLOB_HEADER_SIZE + int64_t(n - 1) * t.BlobBlockSize;
    ReadAt(older, at, header.data(), BlobBlockHeaderSize);
    ReadAt(older, at + BlobBlockHeaderSize, part.data(), oldRoom);
    Unscramble(t, header.data(), header.size());
    Unscramble(t, part.data(), part.size());
    // The stored byte count is capped at the block's room, so a damaged count can't read past the
    // buffer.
    const int32_t used = std::min<int32_t>(LoadUnaligned<uint16_t>(header.data() + 8), oldRoom);
    data.insert(data.end(), part.begin(), part.begin() + used);
    const int32_t next = LoadUnaligned<int32_t>(header.data() + 4);
    n = t.Version <= 4 ? BlockOfOffset(next, t.BlobBlockSize) : next;
  }
  // A value in a single block is already right as UpgradeBlobFile copied it.
  if (chain.size() < 2) return;
  std::vector<uint8_t> firstHeader(BlobBlockHeaderSize);
  ReadAt(older, LEGACY_BLOB_HEADER_SIZE + int64_t(first - 1) * t.BlobBlockSize, firstHeader.data(),
         BlobBlockHeaderSize);
  Unscramble(t, firstHeader.data(), firstHeader.size());
  // Rounds up. Thirty full blocks with room for 100 bytes hold 3000; with room for 104 they need
  // 29, and one block becomes free. An empty value keeps its first block, because the record still
  // names it. The result never exceeds the chain's length, as the new room isn't smaller than the
  // old.
  const size_t needed = std::max<size_t>(1, (data.size() + size_t(newRoom) - 1) / size_t(newRoom));
  std::vector<uint8_t> block(static_cast<size_t>(newSize));
  for (size_t i = 0; i < chain.size(); ++i) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    std::memcpy(block.data() + 10, firstHeader.data() + 10, 4);  // the owner
    if (i < needed) {
      const size_t from = i * size_t(newRoom);
      const size_t used = std::min(data.size() - from, size_t(newRoom));
      // Bytes 0 to 3 link to the previous block, 4 to 7 to the next, and 8 and 9 hold the bytes
      // used. The first and last block of the chain end it with 0.
      StoreUnaligned<int32_t>(block.data(), i == 0 ? 0 : chain[i - 1]);
      StoreUnaligned<int32_t>(block.data() + 4, i + 1 < needed ? chain[i + 1] : 0);
      StoreUnaligned<uint16_t>(block.data() + 8, static_cast<uint16_t>(used));
      if (i == 0) std::memcpy(block.data() + 14, firstHeader.data() + 14, 4);
      std::memcpy(block.data() + BlobBlockHeaderSize, data.data() + from, used);
    } else {
      // A freed block goes to the front of the free list and points to the former head. With head
      // 7, freeing 12 and then 13 gives 13, 12, 7.
      StoreUnaligned<int32_t>(block.data() + 4, head);
      head = chain[i];
    }
    Encipher(t, block.data(), newSize);
    // Replaces the block-for-block copy of the same block number, so the record's link to the
    // first block stays valid.
    WriteAt(work, BlobHeaderSize + int64_t(chain[i] - 1) * newSize, block.data(), newSize);
  }
}

// Copies the blocks one for one under their older numbers, then repacks chains if the block size
// has grown. It must run after UpgradeRecords, which collects the chain heads.
void UpgradeBlobFile(TDataCursor& cursor, TLegacyTable& t) {
  TDataDirectory& db = cursor.Database();
  const TDataEngine& e = GetDataEngine();
  const TFileNames names = NamesFor(db, cursor.TableName(), e.TableBlobExtension,
                                    e.TableBlobUpgradeExtension, e.TableBlobTempExtension);
  if (t.BlobFieldCount == 0 || !GetDataEngine().FileExists(names.Table, db.IsMemory())) return;
  // Also keeps the divisor in BlockOfOffset and the room sizes in RepackChain above zero.
  if (t.BlobBlockSize <= BlobBlockHeaderSize)
    GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
  TEngineFile older;
  OpenOlder(older, names.Table, db.IsMemory());
  std::vector<uint8_t> legacy(LEGACY_BLOB_HEADER_SIZE);
  ReadAt(older, 0, legacy.data(), LEGACY_BLOB_HEADER_SIZE);
  Unscramble(t, legacy.data(), legacy.size());
  const bool offsets = t.Version <= 4;
  // Up to version 4 links are byte offsets; later they are block numbers already.
  const auto link = [&](int32_t value) {
    return offsets ? BlockOfOffset(value, t.BlobBlockSize) : value;
  };
  const int32_t freeHead = link(LoadUnaligned<int32_t>(legacy.data() + 9));
  const int32_t nextNew = link(LoadUnaligned<int32_t>(legacy.data() + 13));
  std::vector<uint8_t> header(size_t(BlobHeaderSize), 0);
  std::memcpy(header.data(), legacy.data(), 4);
  header[8] = TABLE_FORMAT_VERSION;
  std::memcpy(header.data() + 9, e.SignatureDigest.data(), e.SignatureDigest.size());
  StoreUnaligned<int32_t>(header.data() + 25, freeHead);
  // An older file with no blocks may give 0 here, but block numbers start at 1.
  StoreUnaligned<int32_t>(header.data() + 29, std::max(nextNew, 1));
  cursor.DoLog("BLOB header of " + t.Name + kLatest);

  TWorkFile work(names.Work, db.IsMemory());
  // The plain header is kept because Encipher overwrites its buffer and repacking may change the
  // free-list head in it.
  const std::vector<uint8_t> plainHeader0 = header;
  Encipher(t, header.data(), BlobHeaderSize);
  WriteAt(work.File, 0, header.data(), BlobHeaderSize);
  std::vector<uint8_t> plainHeader = plainHeader0;
  const int32_t newSize = RoundUpTo8(t.BlobBlockSize);
  // The next new block is one past the last: 11 means 10 blocks to copy.
  const int32_t blocks = std::max(nextNew - 1, 0);
  const int64_t olderSize = older.GetFileSize();
  std::vector<uint8_t> block(static_cast<size_t>(newSize));
  TPercentProgress steps = Steps(cursor, "Upgrading BLOB blocks for " + t.Name, blocks);
  for (int32_t n = 1; n <= blocks; ++n) {
    const int64_t at = LEGACY_BLOB_HEADER_SIZE + int64_t(n - 1) * t.BlobBlockSize;
    if (at + t.BlobBlockSize > olderSize)
      GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
    // The older block may be shorter than the new one, so its tail must be zero and not bytes of
    // the previous block.
    std::fill(block.begin(), block.end(), uint8_t{0});
    ReadAt(older, at, block.data(), t.BlobBlockSize);
    // Header and data were scrambled separately, so they take a call each; one call over the whole
    // block would garble the data.
    Unscramble(t, block.data(), BlobBlockHeaderSize);
    Unscramble(t, block.data() + BlobBlockHeaderSize,
               size_t(t.BlobBlockSize - BlobBlockHeaderSize));
    if (offsets) {
      StoreUnaligned<int32_t>(block.data(), link(LoadUnaligned<int32_t>(block.data())));
      StoreUnaligned<int32_t>(block.data() + 4, link(LoadUnaligned<int32_t>(block.data() + 4)));
    }
    Encipher(t, block.data(), newSize);
    WriteAt(work.File, BlobHeaderSize + int64_t(n - 1) * newSize, block.data(), newSize);
    steps.At(n);
  }
  steps.Finish();
  // If the older size was already a multiple of 8, the blocks hold as much as before and the
  // copies stand as they are.
  if (newSize != t.BlobBlockSize) {
    int32_t head = freeHead;
    for (const int32_t first : t.ChainHeads)
      RepackChain(t, older, work.File, first, blocks, newSize, head);
    // Repacking freed at least one block, so the header already written names an outdated
    // free-list head.
    if (head != freeHead) {
      StoreUnaligned<int32_t>(plainHeader.data() + 25, head);
      Encipher(t, plainHeader.data(), BlobHeaderSize);
      WriteAt(work.File, 0, plainHeader.data(), BlobHeaderSize);
    }
  }
  cursor.DoLog(std::to_string(blocks) + " BLOB blocks of " + t.Name + kLatest);
  work.Keep();
  older.Close();
  SwapInFile(db, names);
}

std::string NowText() { return DateTimeToStr(Now(), DefaultFormatSettings()); }

// Reads the older header; false (with the log line) when there is nothing to upgrade.
bool ReadLegacyHeader(TDataCursor& cursor, TLegacyTable& t, TEngineFile& data) {
  std::vector<uint8_t> legacy(LEGACY_DATA_HEADER_SIZE, 0);
  TFileSectionGuard guard(data);
  data.Seek(0, 0);
  data.Read(legacy.data(), LEGACY_DATA_HEADER_SIZE, true);
  // The version is tested before the conversion, which is meant for older headers only. On false,
  // UpgradeTable returns without touching a file.
  t.Version = legacy[8];
  if (t.Version == TABLE_FORMAT_VERSION) {
    cursor.DoLog(t.Name + " is already at the highest " + "table version of " + kVersionText +
                 ", upgrade aborted");
    return false;
  }
  if (t.Version > TABLE_FORMAT_VERSION) {
    cursor.DoLog(t.Name + " is already at a higher " +
                 "table version then the current engine version" + ", upgrade aborted");
    return false;
  }
  ConvertLegacyDataHeader(legacy.data(), GetDataEngine().SignatureDigest, t.Header, t.Password);
  t.Encrypted = t.Header.Encrypted != 0;
  // NextSlot 11 gives 10 slots; a NextSlot of 0 gives 0 and not -1.
  t.Slots = std::max(0, static_cast<int32_t>(t.Header.NextSlot) - 1);
  t.RecordSize = t.Header.RecordSize;
  t.BlobBlockSize = t.Header.BlobBlockSize;
  t.FieldCount = t.Header.FieldCount;
  t.BlobFieldCount = t.Header.BlobFieldCount;
  // A record has at least the 9 header bytes that UpgradeRecords copies unconditionally.
  if (t.FieldCount < 1 || t.RecordSize < 9)
    GetDataEngine().RaiseError(TABRA_HEADERCORRUPT, {.Table = t.Name});
  t.Formats = GetLocaleFormats(t.Header.LocaleID);
  return true;
}

// The session must know the older table's password: its password event is asked until it does.
void ObtainPassword(TDataCursor& cursor, TLegacyTable& t) {
  if (!t.Encrypted) return;
  TDataSession& session = cursor.GetSession();
  // The event may supply a wrong password, so the session is asked again after each try. The loop
  // ends when the password is known or when the event gives up, which raises the rights error.
  while (!session.HasPassword(t.Password))
    if (!session.DoPassword())
      GetDataEngine().RaiseError(TABRA_NOTSUFFTABLERIGHTS,
                                 {.Database = cursor.GetDatabaseName(), .Table = t.Name});
  t.Cipher = session.FindPassword(t.Password)->CipherContext();
}

}  // namespace

// Turns a default, minimum or maximum written in the table's locale into the engine's own text,
// and the older date and time keywords into the current ones. Date and time text that can't be
// read is returned as it is; numbers have no such fallback.
std::string ConvertLegacyConstant(const std::string& text, uint8_t dataType,
                                  const TFormatSettings& fs) {
  // Empty means that no constant is set, and it must not reach the number parsers.
  if (text.empty()) return text;
  TDateTime value = 0;
  switch (dataType) {
    case FLD_DATE:
      if (SameText(text, "DATE")) return "CURRENT_DATE";
      if (TryStrToDate(text, value, fs)) return DateToEngineText(value);
      return text;
    case FLD_TIME:
      if (SameText(text, "TIME")) return "CURRENT_TIME";
      if (TryStrToTime(text, value, fs)) return TimeToEngineText(value);
      return text;
    case FLD_TIMESTAMP:
      if (SameText(text, "NOW")) return "CURRENT_TIMESTAMP";
      if (SameText(text, "DATE")) return "CURRENT_DATE";
      if (SameText(text, "TIME")) return "CURRENT_TIME";
      // The fullest form is tried first, then a date alone, then a time alone.
      if (TryStrToDateTime(text, value, fs)) return DateTimeToEngineText(value);
      if (TryStrToDate(text, value, fs)) return DateToEngineText(value);
      if (TryStrToTime(text, value, fs)) return TimeToEngineText(value);
      return text;
    case FLD_FLOAT:
      return FloatToEngineText(StrToFloat(text, fs));
    case FLD_BCD:
      return CurrencyToEngineText(StrToCurr(text, fs));
    default:
      return text;
  }
}

void UpgradeTable(TDataCursor& cursor, uint8_t option1, uint8_t option2) {
  (void)option1;  // both go to a server only
  (void)option2;
  // Runs on every way out, errors and early returns included, so the callbacks don't outlive this
  // call.
  auto clearCallbacks = ScopeExit([&] {
    cursor.OnLog = {};
    cursor.OnSteppedProgress = {};
  });
  // These checks come before any file is opened: the upgrade replaces the table's files, so the
  // cursor must be closed, exclusive and writable.
  cursor.CommitActiveTransaction();
  cursor.CheckClosed();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  TDataDirectory& db = cursor.Database();
  // For a remote table the server does the whole upgrade, and none of the file steps below run
  // here.
  if (db.IsRemote()) {
    db.Session().CheckedRemoteLink().UpgradeTable(db.RemoteHandle(), cursor.TableName(),
                                                  cursor.RemoteReports());
    return;
  }
  TLegacyTable t;
  t.Name = cursor.GetDisplayTableName();
  {
    TEngineFile data;
    OpenOlder(data,
              db.Path() + AnsiLowerCase(cursor.TableName()) + GetDataEngine().TableDataExtension,
              db.IsMemory());
    if (!ReadLegacyHeader(cursor, t, data)) return;
    cursor.DoLog("Upgrade of table " + t.Name + " to version " + kVersionText + " started at " +
                 NowText());
    // Must come before the data file is written, since it sets the cipher that Encipher uses.
    ObtainPassword(cursor, t);
    UpgradeDataFile(cursor, t, data);
  }
  // The index step relies on t.Fields and the BLOB step on t.ChainHeads, both filled by
  // UpgradeDataFile.
  UpgradeIndexFile(cursor, t);
  UpgradeBlobFile(cursor, t);
  // The repair closes the cursor, which forgets its callbacks: the last line still goes out.
  const auto log = cursor.OnLog;
  // The rebuild is forced because the new index file holds definitions but no pages for the
  // ordinary indexes. The owners are stamped anew because the BLOB step copied those bytes from
  // the older blocks unchanged.
  RepairTable(cursor, {.RestampBlobOwners = true, .ForceIndexRebuild = true});
  cursor.OnLog = log;
  cursor.DoLog("Upgrade of table " + t.Name + " to version " + kVersionText + " completed at " +
               NowText());
}

}  // namespace tb
