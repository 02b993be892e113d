// The data file of a table: its header, its field definitions and its record slots.
//
//   OFFSET               SIZE                 DESCRIPTION
//   0                    512                  header (below), always in clear
//   512                  768 x field count    field definitions in field-number order (the
//                                             768-byte image of fieldtypes.h); enciphered as
//                                             one buffer in an encrypted table
//   512 + 768 x fc       record size x        slot n (n = 1 .. next slot - 1) at
//                        (next slot - 1)      512 + 768 x fc + (n - 1) x record size; each
//                                             enciphered on its own in an encrypted table
//
// Header, all integers little-endian:
//
//   OFFSET SIZE  FIELD             MEANING
//        0    4  UpdateCount       advanced by every header write and marked change; other
//                                  sessions and processes compare it to learn of changes
//        4    4  Reserved1         zero when created
//        8    1  Version           6 (tableheader.h)
//        9   16  SignatureDigest   MD5 of the signature of the engine that created the file
//       25    4  FirstFreeSlot     head of the free-slot list; 0 when empty
//       29    4  NextSlot          slots in the file + 1 (1 without records)
//       33    4  LastRecordID      last RecordID handed out; wraps from 2,147,483,647 to 1
//       37    4  LastAutoInc       last value given to an auto-increment field
//       41    4  RecordCount       records in use
//       45    2  RecordSize        bytes per slot: 25 + (stored size + 1) per field, rounded
//                                  up to a multiple of 8, below 65,535
//       47    2  FieldCount        1 to 1,024
//       49    2  BlobFieldCount    fields of type BLOB, at most 128
//       51    4  BlobBlockSize     bytes per block of the BLOB file
//       55    4  LastBlobID        last BLOB ID handed out; wraps like LastRecordID
//       59    4  IndexPageSize     bytes per page of the index file
//       63    8  LastUpdated       IEEE double: local date and time of the last header write
//                                  as a day number since 30 December 1899, minus 693,594
//       71  101  Description       short string of up to 100 characters
//      172    1  Encrypted         1 when the definitions and slots are enciphered
//      173   16  PasswordCheck     MD5 of the table's password enciphered with that password;
//                                  zero when not encrypted
//      189    4  LocaleID          locale of the table; 0 = "ANSI Standard"
//      193    2  UserMajorVersion  kept for the application
//      195    2  UserMinorVersion  kept for the application
//      197    1  Changed           the in-memory "header changed" marker, written as it stands
//                                  (1 when written because it changed, 0 when a forced write
//                                  found it unchanged); reset to 0 by every read and write
//      198  314  Reserved2         zero when created
//
// A slot holds a record image (fieldtypes.h): status (0 in use, 1 free), the next free slot of
// a free slot or the slot's own number, RecordID, RecordHash, then the field slots. Free slots
// form a list through their link, last freed first reused; the file grows only when the list
// is empty and shrinks only by EmptyFile, a repair's truncation or a rebuild of the table.
//
// Record and semaphore locks are byte-range locks on the data file itself, far beyond its end
// (the engine's lock layout, dataengine.cpp): record n at LockRegionTop - n, all records at
// once as the MaxRecordCount bytes below LockRegionTop, semaphore n at SemaphoreLockBase - n.
//
// Threading: a data file belongs to one table object of one session and is used by one thread
// at a time; header, definitions and cache take no lock of their own. Every seek plus transfer
// runs under the shared file object's I/O guard. Other sessions and processes are kept apart by
// the table's locks and learn of changes through UpdateCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/storage/base/digest.h"
#include "engine/storage/base/shortstring.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/bufferedfile.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TDataFile;

// The 512-byte header image, byte for byte (layout at the top of this file). Every member has
// alignment 1, so file bytes are copied in and out with memcpy.
struct TDataFileHeader {
  TUnaligned<uint32_t> UpdateCount;
  uint8_t Reserved1[4];
  uint8_t Version;
  uint8_t SignatureDigest[16];
  TUnaligned<int32_t> FirstFreeSlot;
  TUnaligned<int32_t> NextSlot;
  TUnaligned<int32_t> LastRecordID;
  TUnaligned<int32_t> LastAutoInc;
  TUnaligned<int32_t> RecordCount;
  TUnaligned<uint16_t> RecordSize;
  TUnaligned<uint16_t> FieldCount;
  TUnaligned<uint16_t> BlobFieldCount;
  TUnaligned<int32_t> BlobBlockSize;
  TUnaligned<int32_t> LastBlobID;
  TUnaligned<int32_t> IndexPageSize;
  TUnaligned<double> LastUpdated;
  TShortString<100> Description;
  uint8_t Encrypted;
  uint8_t PasswordCheck[16];
  TUnaligned<uint32_t> LocaleID;
  TUnaligned<uint16_t> UserMajorVersion;
  TUnaligned<uint16_t> UserMinorVersion;
  uint8_t Changed;
  uint8_t Reserved2[314];
};

static_assert(sizeof(TDataFileHeader) == 512 && alignof(TDataFileHeader) == 1);
static_assert(offsetof(TDataFileHeader, Version) == 8);
static_assert(offsetof(TDataFileHeader, SignatureDigest) == 9);
static_assert(offsetof(TDataFileHeader, FirstFreeSlot) == 25);
static_assert(offsetof(TDataFileHeader, RecordSize) == 45);
static_assert(offsetof(TDataFileHeader, BlobBlockSize) == 51);
static_assert(offsetof(TDataFileHeader, LastUpdated) == 63);
static_assert(offsetof(TDataFileHeader, Description) == 71);
static_assert(offsetof(TDataFileHeader, Encrypted) == 172);
static_assert(offsetof(TDataFileHeader, LocaleID) == 189);
static_assert(offsetof(TDataFileHeader, Changed) == 197);

constexpr int32_t DATA_HEADER_SIZE = 512;
// Difference between the stored LastUpdated and the engine's date-time value.
constexpr double DATA_LAST_UPDATED_DELTA = 693594.0;

// Whether data files made from now on move their records straight to and from the bytes of a
// file this process holds in memory (TBufferedFile::DirectBlocks). On in the engine; tests turn
// it off to compare with the way through the cache.
inline bool DirectRecordTransfers = true;

// The buffer of one slot: a record image of record size bytes. It always holds at least the
// 25-byte record header, so the accessors below stay inside it whatever the file claims.
class TRecord : public TBuffer {
public:
  explicit TRecord(TDataFile& file);

  // Record size bytes of the slot image in, deciphered when the table is encrypted.
  void LoadFromImage(const uint8_t* image) override;
  // Record size bytes out into the slot image, enciphered there when the table is encrypted.
  void SaveToImage(uint8_t* image) override;

  uint8_t GetStatus() const { return Data()[0]; }
  void SetStatus(uint8_t status);
  // The link of a free slot (status 1); 0 for a slot in use.
  int32_t GetNextFreeSlot() const;
  void SetNextFreeSlot(int32_t n);
  // The slot's own number into the link bytes, without marking the buffer modified.
  void SetSlotNumber(int32_t n);
  int32_t GetRecordID() const;
  void SetRecordID(int32_t id);
  TDigest GetRecordHash() const;
  void SetRecordHash(const TDigest& digest);

private:
  TDataFile& DataFile() const;
};

// A table's data file. The table object owns it and must outlive it; definitions handed out
// by the lookups below belong to the file and stay valid until the definitions are freed
// (Close, FreeFieldDefinitions, SetFieldDefinitions).
class TDataFile final : public TBufferedFile {
public:
  explicit TDataFile(TBufferedTable& table);
  ~TDataFile() override;

  // Opens the file and loads header and definitions. Errors: 12035 older version, 12036 other
  // version or foreign signature, 8961 corrupt header, 10498 no fitting password, 9217 a file
  // too short for its header or definitions. A failed open leaves the file for the table object
  // to close.
  void Open() override;
  // Frees the definitions, then closes (dropping the cache).
  void Close() override;
  // A new empty file: zero header and no definitions, version 6, the engine's current
  // signature digest, next slot 1, header marked changed. Nothing is written yet.
  void CreateFile() override;

  // --- Slots of the buffered file ------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseCorrupt() override;  // 8962
  // 9479 when the last slot number has reached MaxRecordCount or the file end MaxFileSize.
  void CheckCanGrow() override;
  void BufferAppended() override;
  int32_t GetMaxBufferCount() const override;
  int32_t GetMaxReadAhead() const override;
  int32_t GetBufferSize() const override { return Header_.RecordSize; }
  int32_t GetBufferDataSize() const override { return Header_.RecordSize; }
  int64_t GetHeaderSize() const override;
  // Next slot - 1; a next slot below 1 (only a damaged header has one) counts as no slots.
  int32_t GetLastBufferNumber() const override {
    const int32_t next = Header_.NextSlot;
    return next < 1 ? 0 : next - 1;
  }
  uint32_t GetUpdateCount() const override { return Header_.UpdateCount; }
  int32_t GetCapacityStep() const override { return 64; }
  int32_t GetReadAheadCount(TBufferCursor* cursor, int direction) override;
  void GetScatteredReadAhead(TBufferCursor* cursor, int32_t n, int direction, int32_t limit,
                             std::vector<int32_t>& blocks) override;
  // Reads the 512 header bytes (9217 when the file is shorter); the changed marker becomes 0.
  void ReadHeader() override;
  // When forced or changed: advances the update counter, stamps LastUpdated with the local
  // time, writes the header and returns True. Otherwise False.
  bool WriteHeader(bool force) override;
  // Counts a change without writing (inside transactions): update counter + 1, marker on.
  void MarkHeaderChanged() override;
  // Truncates after the definitions and resets the counters (next slot 1, marker on).
  void EmptyFile() override;
  // Full consistency check of header and definitions: 15878 for a locale that is not
  // installed, 8961 for anything else found.
  void CheckHeader() override;
  // Verify (verifyOnly) or repair the header and definitions, logging each finding through
  // the cursor; True when nothing was found. Repair leaves header and definitions marked for
  // rewriting.
  bool VerifyHeader(TBufferCursor* cursor, bool verifyOnly) override;
  // Whether a repair could fix every finding of the header rules; nothing is changed. With a
  // cursor each finding is logged as the repair would log it.
  bool HeaderRepairable(TBufferCursor* cursor);
  // Re-reads the header; True when the update counter moved.
  bool HeaderChanged() override;

  // --- Header ---------------------------------------------------------------------------
  const TDataFileHeader& Header() const { return Header_; }
  void GetHeader(void* dest) const;
  // Locale, user versions, encryption, password check, description (cut to 100 characters),
  // index page size, BLOB block size and last auto-increment value; marks the header changed.
  void SetHeaderInfo(uint32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion,
                     bool encrypted, const TDigest& passwordCheck, const std::string& description,
                     int32_t indexPageSize, int32_t blobBlockSize, int32_t lastAutoInc);
  bool IsHeaderChanged() const { return Header_.Changed != 0; }

  // Appends `count` records after the last slot from their images in clear (count x record
  // size bytes), enciphered as their slots would be, with one copy into the bytes of a file this
  // process holds in memory (AppendHeldImages); the next slot moves on by `count`. False,
  // nothing changed, when the file takes no blocks that way now, would pass its size limits or
  // cannot encipher; the caller then appends the records one by one. Free slots and the record
  // count are the caller's.
  bool AppendRecordImages(const uint8_t* records, int32_t count);
  // Slot n's record (record size bytes) deciphered into dest straight from the bytes of a file
  // this process holds in memory (CopyHeldImage); false, when it must be fetched through the
  // cache. The slot number is not stamped.
  bool CopyHeldRecord(TBufferCursor* cursor, int32_t n, uint8_t* dest);
  // The slot an allocation takes: the first free slot, else next slot (an append).
  int32_t GetFreeSlot() const;
  void SetFreeSlot(int32_t n);
  int32_t GetRecordCount() const { return Header_.RecordCount; }
  void SetRecordCount(int32_t n);
  void IncRecordCount();
  void DecRecordCount();
  int32_t GetLastRecordID() const { return Header_.LastRecordID; }
  void SetLastRecordID(int32_t n);
  int32_t NextRecordID();
  int32_t GetLastAutoInc() const { return Header_.LastAutoInc; }
  void SetLastAutoInc(int32_t n);
  int32_t NextBlobID();
  int32_t GetRecordSize() const { return Header_.RecordSize; }
  int32_t GetFieldCount() const { return Header_.FieldCount; }
  int32_t GetBlobFieldCount() const { return Header_.BlobFieldCount; }
  int32_t GetBlobBlockSize() const { return Header_.BlobBlockSize; }
  int32_t GetIndexPageSize() const { return Header_.IndexPageSize; }
  uint32_t GetLocaleID() const { return Header_.LocaleID; }
  uint16_t GetUserMajorVersion() const { return Header_.UserMajorVersion; }
  uint16_t GetUserMinorVersion() const { return Header_.UserMinorVersion; }
  std::string GetDescription() const { return Header_.Description.Get(); }
  bool IsEncrypted() const { return Header_.Encrypted != 0; }
  TDigest GetPasswordCheck() const;
  // The engine's date-time value of the last header write.
  TDateTime GetLastUpdated() const { return Header_.LastUpdated + DATA_LAST_UPDATED_DELTA; }

  // --- Field definitions -----------------------------------------------------------------
  // Takes the definitions of a new table (stored sizes and offsets already set) and computes
  // the record size. Errors: 9492 for a count outside 0 .. 1,024, 9498 for a 129th BLOB field,
  // 9477 for a record size of 65,535 or more; definitions copied so far stay until freed.
  void SetFieldDefinitions(std::span<const TFieldDefinition> definitions);
  // Reads field count definitions after the header (9217 when the file is too short).
  void ReadFieldDefinitions();
  // Writes the definitions when they changed; returns whether it wrote.
  bool WriteFieldDefinitions();
  void FreeFieldDefinitions();
  bool DefinitionsChanged() const { return definitionsChanged_; }
  // A table of a remote session has no file here: its header and definitions are those the
  // server described, taken as they are (nothing is marked changed, nothing is ever written).
  void AdoptRemoteHeader(const TDataFileHeader& header,
                         std::span<const TFieldDefinition> definitions);
  // Definition i (1 .. field count); -1 and -2 give the RecordID and RecordHash pseudo
  // definitions; nil otherwise.
  TFieldDefinition* GetFieldByPosition(int32_t i);
  // The definition whose field number is n, its Position recorded; -1 and -2 the pseudo
  // definitions; nil when none.
  TFieldDefinition* GetFieldByNumber(int32_t n);
  // "RecordID" and "RecordHash" (any case) give the pseudo definitions; otherwise the first
  // definition of that name regardless of case, its Position recorded; nil when none.
  TFieldDefinition* FindFieldByName(const std::string& name);
  // -1 for "RecordID", -2 for "RecordHash", else the 1-based position; 0 when none.
  int32_t GetFieldIndex(const std::string& name);
  // Copies number, name, subtype, description, required flag and the minimum, maximum and
  // default texts of `definition` into definition i (9985 when i is not a position).
  void ChangeFieldDefinition(int32_t i, const TFieldDefinition& definition);

  // --- Locks (called through the table object only) ----------------------------------------
  // Each returns whether the byte range was locked or unlocked.
  bool LockRecord(int32_t n);
  bool UnlockRecord(int32_t n);
  bool LockAllRecords();
  bool UnlockAllRecords();
  // The bytes of `records` (each locked through this file) become part of the lock of every
  // record, taken at once; False, nothing changed, when another holder has any record byte.
  bool AbsorbRecordLocks(const std::vector<int32_t>& records);
  // Releases that lock except the bytes of `records`, which stay locked one by one.
  bool SplitRecordLocks(const std::vector<int32_t>& records);
  bool LockSemaphore(int32_t n);
  bool UnlockSemaphore(int32_t n);

  // The table's cipher state (10498 when the table holds no password); for TRecord.
  TCipherContext& CipherContext();

private:
  void SetChanged() { Header_.Changed = 1; }
  // Positions the file for a transfer (under the caller's I/O guard).
  void SeekTo(int64_t offset, uint16_t errorCode);
  void ReadHeaderImage();
  [[noreturn]] void RaiseHeaderCorrupt() const;
  // One verify finding: logged through the cursor (when there is one) with its ending.
  struct TVerifyLog;
  // The header rules, once for the check of an open, verify and repair (the log's mode).
  void ApplyHeaderRules(TVerifyLog& log);
  void VerifyField(TVerifyLog& log, int32_t i, std::vector<std::string>& names,
                   int32_t& runningOffset);
  void VerifyFile(TVerifyLog& log, int32_t runningOffset);

  TDataFileHeader Header_{};
  // The field count definitions, each a 768-byte block owned here; empty while closed.
  std::vector<std::unique_ptr<TFieldDefinition>> definitions_;
  // The definitions differ from the file and must be written.
  bool definitionsChanged_ = false;
  // GetFieldByNumber's last answer per field number (1-based position, 0 none), a hint that is
  // checked against the definition before use; emptied whenever the definitions are replaced.
  static constexpr int32_t MAX_HINTED_FIELD_NUMBER = 4 * MAX_FIELD_COUNT;
  static constexpr size_t HEAD_SEARCHED_DIRECTLY = 4;  // definitions searched before the hint
  std::vector<uint16_t> positionHints_;
  // Enciphered images of AppendRecordImages, kept between calls.
  std::vector<uint8_t> enciphered_;
  TFieldDefinition recordIDDefinition_;
  TFieldDefinition recordHashDefinition_;
};

}  // namespace tb
