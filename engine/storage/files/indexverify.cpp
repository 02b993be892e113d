// The consistency rules of an index file's header and definitions: the open-time check that
// raises at the first broken rule, and the verify-and-repair pass of the table repair, which
// logs every finding and, when repairing, mends the in-memory images.
//
// Rules, in checking order: the free-page pointer; then per slot 0..count: the name of a
// secondary index (identifier start, length, uniqueness), the shape of the primary index, the
// key field numbers, the key size computed from them, the stored key size and field count, the
// root and data root pointers; then the full-text slot 31: its fixed values, field numbers,
// field count and pointers.
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/storage/convert/charclass.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/tableheader.h"
#include "platform/os/ostext.h"
#include "platform/rtl/strutils.h"

namespace tb {

// One pass of the rules over the images of one index file.
class TIndexFile::TRuleRun {
public:
  TRuleRun(TIndexFile& file, TBufferCursor* cursor, TCheckMode mode)
      : file_(file), cursor_(cursor), mode_(mode) {}

  void CheckFreePage() {
    if (!file_.IsPagePointerValid(file_.header_.FreePage)) Found("Invalid free index page pointer");
  }

  void CheckIndexSlot(int32_t slot, int32_t count) {
    if (slot == PRIMARY_INDEX_SLOT)
      CheckPrimaryShape();
    else
      CheckSecondaryName(slot, count);
    TIndexDefinition& d = file_.definitions_[slot];
    // Only slot 31 is a full-text index, and a key is stored plain or in one of the three
    // compressed forms: anything else would make the index's pages unreadable or unwritable.
    if (mode_ != TCheckMode::Check && (d.FullText != 0 || d.Compression > KEY_COMPRESS_BOTH) &&
        Found("Invalid index definition for index " + d.Name.Get())) {
      d.FullText = 0;
      if (d.Compression > KEY_COMPRESS_BOTH) d.Compression = KEY_COMPRESS_NONE;
    }
    int32_t keySize = 0;
    const int32_t found = CheckFieldNumbers(d, false, keySize);
    CheckKeySize(d, keySize);
    if (mode_ == TCheckMode::Check) {
      if (d.FieldCount < 1 || d.FieldCount > MAX_INDEX_FIELDS) Found("");
    } else {
      CheckStoredCount(d, found);
    }
    CheckPointers(slot);
  }

  void CheckTextSlot() {
    TIndexDefinition& d = file_.definitions_[TEXT_INDEX_SLOT];
    if (d.Name.Get() != TEXT_INDEX_NAME || d.KeySize != TEXT_INDEX_KEY_SIZE ||
        d.Compression != TEXT_INDEX_COMPRESSION || d.FullText != 1) {
      if (Found("Invalid index definition for index " + d.Name.Get())) {
        d.Name.Set(TEXT_INDEX_NAME);
        d.KeySize = TEXT_INDEX_KEY_SIZE;
        d.Compression = TEXT_INDEX_COMPRESSION;
        d.FullText = 1;
      }
    }
    int32_t keySize = 0;
    const int32_t found = CheckFieldNumbers(d, true, keySize);
    if (mode_ == TCheckMode::Check) {
      if (d.FieldCount > MAX_INDEX_FIELDS) Found("");
    } else {
      CheckStoredCount(d, found);
    }
    CheckPointers(TEXT_INDEX_SLOT);
  }

  // Slots marked for removal go from the highest down, so that the lower ones keep their
  // places while the higher ones move; then the images are this format's again.
  void FinishRepair() {
    for (int32_t slot = MAX_SECONDARY_INDEXES; slot >= 0; --slot)
      if (file_.definitions_[slot].RemoveMark != 0) file_.RemoveIndexDef(slot, true);
    for (TIndexDefinition& d : file_.definitions_) d.RemoveMark = 0;
    file_.header_.Version = TABLE_FORMAT_VERSION;
    file_.SetDefinitionsChanged();
  }

  bool Sound() const { return sound_; }

private:
  // A broken rule: raises 8961 when checking; logs the text when verifying; logs it with the
  // suffix and answers True (mend it) when repairing.
  bool Found(const std::string& text, std::string_view repairSuffix = ", error fixed") {
    sound_ = false;
    if (mode_ == TCheckMode::Check) file_.RaiseBufferError(TABRA_HEADERCORRUPT);
    if (mode_ == TCheckMode::Verify) {
      Log(text);
      return false;
    }
    Log(text + std::string(repairSuffix));
    return true;
  }

  void Log(const std::string& text) {
    if (cursor_ != nullptr) cursor_->DoLog(text);
  }

  void CheckSecondaryName(int32_t slot, int32_t count) {
    TIndexDefinition& d = file_.definitions_[slot];
    std::string name = d.Name.Get();
    // The open-time check takes the name as stored; the repair forgives leading blanks and
    // tests the upper-cased form.
    const std::string tested =
        mode_ == TCheckMode::Check ? name : AnsiUpperCase(Trim(name));
    if (tested.empty() || !IsIdentStartChar(static_cast<unsigned char>(tested[0]))) {
      if (Found("Invalid index name for index " + name)) d.Name.Set("_" + name);
    }
    if (d.Name.Length > MAX_INDEX_NAME_LENGTH) {
      if (Found("Invalid index name (too long) for index " + d.Name.Get()))
        d.Name.Length = MAX_INDEX_NAME_LENGTH;
    }
    name = d.Name.Get();
    const std::string trimmed = Trim(name);
    for (int32_t other = 1; other <= count; ++other) {
      if (other == slot) continue;
      if (CompareTextShort(trimmed, Trim(file_.definitions_[other].Name.Get())) != 0) continue;
      if (Found("Duplicate index name for index " + name)) d.Name.Set("_" + name);
      break;
    }
  }

  void CheckPrimaryShape() {
    TIndexDefinition& d = file_.definitions_[PRIMARY_INDEX_SLOT];
    if (d.Name.Length == 0 && d.Unique != 0 && d.FieldNumbers[0] != 0) return;
    if (!Found("Invalid primary index definition")) return;
    if (d.FieldNumbers[0] == 0) {
      d = DefaultPrimaryIndexDefinition();
    } else {
      d.Name.Set("");
      d.Unique = 1;
    }
  }

  // Whether number may stand in a key of the slot: a pseudo field or a field of the table;
  // the open-time check also refuses BLOB fields, and for the full-text index anything that is
  // not a string field or a memo.
  bool IsValidKeyField(uint16_t number, bool textSlot, int32_t& width) const {
    if (number == INDEX_FIELD_RECORDID || number == INDEX_FIELD_RECORDHASH) {
      width = number == INDEX_FIELD_RECORDID ? RECORDID_KEY_WIDTH : RECORDHASH_KEY_WIDTH;
      return !(textSlot && mode_ == TCheckMode::Check);
    }
    if (number > file_.Table().GetFieldCount()) return false;
    const TFieldDefinition* field = file_.Table().GetFieldByNumber(number);
    if (field == nullptr) return false;
    width = FieldKeySize(*field) + 1;
    // A BLOB can never be a key: a repair that kept one would leave an index no key can be
    // built for (only a memo may be text-indexed).
    if (mode_ != TCheckMode::Check)
      return field->DataType != FLD_BLOB || (textSlot && field->SubType == FLDSUB_MEMO);
    if (textSlot)
      return field->DataType == FLD_STRING ||
             (field->DataType == FLD_BLOB && field->SubType == FLDSUB_MEMO);
    return field->DataType != FLD_BLOB;
  }

  // Walks the key field numbers: 0 ends the list, unless a number follows it (a gap). Returns
  // the number of valid fields and their key size; when repairing, invalid numbers are removed
  // and the later ones move up with their descending flags.
  int32_t CheckFieldNumbers(TIndexDefinition& d, bool textSlot, int32_t& keySize) {
    int32_t found = 0;
    keySize = 0;
    int32_t i = 0;
    while (i < MAX_INDEX_FIELDS) {
      const uint16_t number = d.FieldNumbers[i];
      int32_t width = 0;
      bool valid = false;
      if (number == 0) {
        if (!AnyFieldAfter(d, i)) break;
      } else {
        valid = IsValidKeyField(number, textSlot, width);
      }
      if (valid) {
        ++found;
        keySize += width;
        ++i;
        continue;
      }
      if (Found("Invalid field number " + IntToStr(number) + " in index " + d.Name.Get(),
                ", error fixed and field removed from index")) {
        RemoveKeyField(d, i);
        continue;  // the next number moved into place i
      }
      ++i;
    }
    return found;
  }

  static bool AnyFieldAfter(const TIndexDefinition& d, int32_t i) {
    for (int32_t j = i + 1; j < MAX_INDEX_FIELDS; ++j)
      if (d.FieldNumbers[j] != 0) return true;
    return false;
  }

  static void RemoveKeyField(TIndexDefinition& d, int32_t i) {
    for (int32_t j = i; j + 1 < MAX_INDEX_FIELDS; ++j) {
      d.FieldNumbers[j] = d.FieldNumbers[j + 1];
      d.DescendingFields[j] = d.DescendingFields[j + 1];
    }
    d.FieldNumbers[MAX_INDEX_FIELDS - 1] = 0;
    d.DescendingFields[MAX_INDEX_FIELDS - 1] = 0;
  }

  // A key must fit at least three times into a page's usable bytes.
  void CheckKeySize(TIndexDefinition& d, int32_t keySize) {
    const int32_t limit =
        std::min(MAX_KEY_SIZE, (file_.GetBufferSize() - PAGE_HEADER_SIZE) / 3);
    if (keySize >= 1 && keySize <= limit) {
      if (mode_ != TCheckMode::Check && d.RemoveMark == 0) {
        const int32_t expected = keySize + (d.Unique != 0 ? 0 : KEY_RECORDID_SUFFIX);
        if (d.KeySize != expected &&
            Found("Invalid key size of " + IntToStr(d.KeySize) + " for index " + d.Name.Get()))
          d.KeySize = static_cast<uint16_t>(expected);
      }
      return;
    }
    if (Found("Invalid key size of " + IntToStr(keySize) + " for index " + d.Name.Get(),
              ", error fixed and index removed"))
      d.RemoveMark = 1;
  }

  void CheckStoredCount(TIndexDefinition& d, int32_t found) {
    if (d.FieldCount == found) return;
    if (Found("Invalid key field count of " + IntToStr(d.FieldCount) + " for index " +
              d.Name.Get()))
      d.FieldCount = static_cast<uint8_t>(found);
  }

  void CheckPointers(int32_t slot) {
    const std::string name = file_.definitions_[slot].Name.Get();
    if (!file_.IsPagePointerValid(file_.header_.RootPages[slot]))
      Found("Invalid root page pointer for index " + name);
    if (!file_.IsPagePointerValid(file_.header_.DataRootPages[slot]))
      Found("Invalid data root page pointer for index " + name);
  }

  TIndexFile& file_;
  TBufferCursor* cursor_;
  TCheckMode mode_;
  bool sound_ = true;
};

bool TIndexFile::RunHeaderRules(TBufferCursor* cursor, TCheckMode mode) {
  // A repair may write to any slot.
  definitionsCleared_ = false;
  TRuleRun run(*this, cursor, mode);
  run.CheckFreePage();
  const int32_t count = std::min<int32_t>(header_.IndexCount, MAX_SECONDARY_INDEXES);
  for (int32_t slot = 0; slot <= count; ++slot) run.CheckIndexSlot(slot, count);
  run.CheckTextSlot();
  if (mode == TCheckMode::Repair) run.FinishRepair();
  return run.Sound();
}

void TIndexFile::CheckHeader() {
  // The open refuses counts above 30, but a header re-read since may carry anything.
  if (header_.IndexCount > MAX_SECONDARY_INDEXES) RaiseBufferError(TABRA_HEADERCORRUPT);
  RunHeaderRules(nullptr, TCheckMode::Check);
}

bool TIndexFile::VerifyHeader(TBufferCursor* cursor, bool verifyOnly) {
  return RunHeaderRules(cursor, verifyOnly ? TCheckMode::Verify : TCheckMode::Repair);
}

}  // namespace tb
