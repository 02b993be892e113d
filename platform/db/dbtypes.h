// The enumerations and small value types of the dataset framework.
//
// TFieldType keeps the runtime's order: its ordinal is written as one byte in older parameter
// streams, so values must never be reordered.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace tb {

// A set of up to 64 members of an enumeration (the runtime's "set of").
template <typename E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) bits_ |= Bit(e);
  }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet& Include(E e) { bits_ |= Bit(e); return *this; }
  constexpr TSet& Exclude(E e) { bits_ &= ~Bit(e); return *this; }
  constexpr friend TSet operator+(TSet a, TSet b) { a.bits_ |= b.bits_; return a; }
  constexpr friend TSet operator-(TSet a, TSet b) { a.bits_ &= ~b.bits_; return a; }
  constexpr friend TSet operator*(TSet a, TSet b) { a.bits_ &= b.bits_; return a; }
  constexpr friend bool operator==(TSet a, TSet b) = default;
  constexpr uint64_t Bits() const { return bits_; }

 private:
  static constexpr uint64_t Bit(E e) {
    return uint64_t{1} << static_cast<std::underlying_type_t<E>>(e);
  }
  uint64_t bits_ = 0;
};

enum class TFieldType : uint8_t {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint, ftADT, ftArray, ftReference, ftDataSet, ftOraBlob, ftOraClob, ftVariant,
  ftInterface, ftIDispatch, ftGuid, ftTimeStamp, ftFMTBcd, ftFixedWideChar, ftWideMemo,
};
using enum TFieldType;
// "String", "Integer", ... : the name of a type in messages ("Unknown" for ftUnknown).
const char* FieldTypeName(TFieldType t);
// True for the BLOB types (ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
// ftTypedBinary, ftOraBlob, ftOraClob, ftWideMemo).
bool IsBlobType(TFieldType t);

enum class TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
using enum TFieldKind;

enum class TFieldAttribute : uint8_t { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
using enum TFieldAttribute;
using TFieldAttributes = TSet<TFieldAttribute>;

enum class TIndexOption : uint8_t {
  ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained
};
using enum TIndexOption;
using TIndexOptions = TSet<TIndexOption>;

// Every state a dataset can be in. dsInactive: closed. dsBrowse: open, no pending change.
// dsEdit / dsInsert: a record is being changed / added. dsSetKey: a key buffer is being edited.
// dsCalcFields: OnCalcFields runs. dsFilter: OnFilterRecord runs. dsNewValue / dsOldValue /
// dsCurValue: field reads go to the new / old / current value of the record. dsBlockRead:
// a block of records is read without notifications. dsInternalCalc: internal calculated fields
// are computed. dsOpening: the dataset is being opened.
enum class TDataSetState : uint8_t {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening,
};
using enum TDataSetState;
using TDataSetStates = TSet<TDataSetState>;
inline constexpr TDataSetStates dsEditModes{dsEdit, dsInsert, dsSetKey};
inline constexpr TDataSetStates dsWriteModes{dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
                                             dsNewValue, dsInternalCalc};

// Notifications of a dataset to its data sources and links.
enum class TDataEvent : uint8_t {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange,
};
using enum TDataEvent;

// Record-buffer protocol: what GetRecord fetches and what it found.
enum class TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
using enum TGetMode;
enum class TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
using enum TGetResult;
// Where a buffer stands: on a record, before the first, after the last, or a new record.
enum class TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
using enum TBookmarkFlag;
// How the buffers are re-read around the current record.
enum class TResyncMode : uint8_t { rmExact, rmCenter };
using enum TResyncMode;
using TResyncModes = TSet<TResyncMode>;

// The answer of OnEditError, OnPostError and OnDeleteError.
enum class TDataAction : uint8_t { daFail, daAbort, daRetry };
using enum TDataAction;
enum class TUpdateKind : uint8_t { ukModify, ukInsert, ukDelete };
using enum TUpdateKind;

enum class TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };
using enum TLocateOption;
using TLocateOptions = TSet<TLocateOption>;
enum class TFilterOption : uint8_t { foCaseInsensitive, foNoPartialCompare };
using enum TFilterOption;
using TFilterOptions = TSet<TFilterOption>;

enum class TBlobStreamMode : uint8_t { bmRead, bmWrite, bmReadWrite };
using enum TBlobStreamMode;

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

// Pointer to one record buffer of a dataset (allocated and freed by the concrete dataset).
using TRecordBuffer = uint8_t*;
// A bookmark: the bookmark bytes of a record (BookmarkSize of its dataset); empty = none.
using TBookmark = std::vector<uint8_t>;
// Bytes of a BLOB read in one piece.
using TBlobByteData = std::vector<uint8_t>;

}  // namespace tb
