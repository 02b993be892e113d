// Weak stand-ins for cursor operations whose units are being written: each raises until the
// unit that defines the operation is linked. Test programs link their layer whole, so the real
// definition replaces the stand-in.
#include <stdexcept>
#include <string>

#include "engine/core/datacursor.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace tb {

namespace {
[[noreturn]] void Pending(const char* name) {
  // Pending("SetRange") gives the text "not built yet: TDataCursor::SetRange". It is a
  // std::logic_error, so a handler for std::exception or a catch-all swallows it like any other
  // failure.
  throw std::logic_error(std::string("not built yet: TDataCursor::") + name);
}
}  // namespace

// A weak definition yields to an ordinary one of the same signature at link time, without a
// duplicate-symbol error. Once the weak one has satisfied a reference, though, a linker does not
// pull a member out of a static library just to override it, which is why the real unit has to be
// linked in whole. The choice is made per function, so real and pending methods can be mixed in
// one program.
__attribute__((weak)) bool TDataCursor::FindNearestKey(const uint8_t* key, bool nearest, bool keepFlags) { Pending("FindNearestKey"); }
__attribute__((weak)) bool TDataCursor::FindExactKey(const uint8_t* key) { Pending("FindExactKey"); }
// restart is an output, but the throw comes before anything is assigned, so it keeps whatever the
// caller put there.
__attribute__((weak)) bool TDataCursor::PositionOnKey(const uint8_t* key, bool& restart) { Pending("PositionOnKey"); }
__attribute__((weak)) void TDataCursor::GotoOrdinal(int32_t n) { Pending("GotoOrdinal"); }
__attribute__((weak)) void TDataCursor::SetPhysicalRecord(int32_t n) { Pending("SetPhysicalRecord"); }
// Neither the keys nor the counts are looked at, so nil for an open end raises the same error as a
// real key.
__attribute__((weak)) void TDataCursor::SetRange(bool isKey, const uint8_t* start, int32_t startCount, const uint8_t* end, int32_t endCount) { Pending("SetRange"); }
__attribute__((weak)) void TDataCursor::ResetRange() { Pending("ResetRange"); }
__attribute__((weak)) void TDataCursor::ComputeRangeBounds() { Pending("ComputeRangeBounds"); }
__attribute__((weak)) const uint8_t* TDataCursor::GetCurrentKey() const { Pending("GetCurrentKey"); }
__attribute__((weak)) bool TDataCursor::CurrentRecordMatchesKey(const uint8_t* key, int32_t length) { Pending("CurrentRecordMatchesKey"); }
__attribute__((weak)) void TDataCursor::SetRangeStartKey(const uint8_t* key) { Pending("SetRangeStartKey"); }
__attribute__((weak)) void TDataCursor::SetRangeEndKey(const uint8_t* key) { Pending("SetRangeEndKey"); }
__attribute__((weak)) void TDataCursor::ClearRange() { Pending("ClearRange"); }
// The header assigns this group to a different unit from the key positioning methods above. When
// only one of the two is linked, a real method that calls a pending one fails with the name of the
// inner method, not of the one the test called.
__attribute__((weak)) void TDataCursor::SetToBegin() { Pending("SetToBegin"); }
__attribute__((weak)) void TDataCursor::SetToEnd() { Pending("SetToEnd"); }
__attribute__((weak)) bool TDataCursor::SetToRecNo(int32_t n) { Pending("SetToRecNo"); }
__attribute__((weak)) void TDataCursor::SetToCursor(TDataCursor& other) { Pending("SetToCursor"); }
// The real contract returns its end and error codes instead of raising them, so a loop that runs
// while the result is 0 is left here by an exception. The buffer is neither filled nor zeroed.
__attribute__((weak)) int32_t TDataCursor::GetNextRecord(uint8_t* buffer) { Pending("GetNextRecord"); }
__attribute__((weak)) int32_t TDataCursor::GetPriorRecord(uint8_t* buffer) { Pending("GetPriorRecord"); }
__attribute__((weak)) void TDataCursor::MoveToFirst() { Pending("MoveToFirst"); }
__attribute__((weak)) void TDataCursor::MoveToLast() { Pending("MoveToLast"); }
__attribute__((weak)) void TDataCursor::MoveBy(int32_t n) { Pending("MoveBy"); }
// GetBookmarkSize is inline and answers from the key description, so a caller can size its buffer
// successfully and still fail here.
__attribute__((weak)) void TDataCursor::GetBookmark(uint8_t* out) const { Pending("GetBookmark"); }
__attribute__((weak)) void TDataCursor::ClearBookmark(uint8_t* buffer) const { Pending("ClearBookmark"); }
__attribute__((weak)) bool TDataCursor::SetToBookmark(const uint8_t* bookmark, bool keepFlags, bool skipChangeCheck) { Pending("SetToBookmark"); }
__attribute__((weak)) int TDataCursor::CompareBookmarks(const uint8_t* a, const uint8_t* b) const { Pending("CompareBookmarks"); }
__attribute__((weak)) void TDataCursor::ClearPosition() { Pending("ClearPosition"); }
__attribute__((weak)) void TDataCursor::ResyncPhysical() { Pending("ResyncPhysical"); }
__attribute__((weak)) void TDataCursor::ResyncByKey() { Pending("ResyncByKey"); }
__attribute__((weak)) void TDataCursor::SkipRejectedRecords(int direction) { Pending("SkipRejectedRecords"); }
__attribute__((weak)) void TDataCursor::UpdateFiltered() { Pending("UpdateFiltered"); }
__attribute__((weak)) void TDataCursor::BuildAllFilterSets() { Pending("BuildAllFilterSets"); }
__attribute__((weak)) void TDataCursor::CombineFilterSets() { Pending("CombineFilterSets"); }
// SortedKeys and SortedKeyIndex are not touched; on a fresh cursor they stay an empty list and -1.
__attribute__((weak)) void TDataCursor::BuildSortedKeys() { Pending("BuildSortedKeys"); }
__attribute__((weak)) void TDataCursor::ClearSortedKeys() { Pending("ClearSortedKeys"); }
// Even a plain query throws instead of answering false, so a caller cannot slip quietly into its
// branch for no sorted list.
__attribute__((weak)) bool TDataCursor::SortedKeysInUse() const { Pending("SortedKeysInUse"); }
__attribute__((weak)) bool TDataCursor::FindSortedKey(const uint8_t* key, int32_t& position) const { Pending("FindSortedKey"); }
__attribute__((weak)) void TDataCursor::RemoveSortedKey(const uint8_t* record) { Pending("RemoveSortedKey"); }
__attribute__((weak)) bool TDataCursor::IsRecordVisible(int32_t n, const uint8_t* record) { Pending("IsRecordVisible"); }
__attribute__((weak)) void TDataCursor::RetestRecordInFilterSets(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord) { Pending("RetestRecordInFilterSets"); }
__attribute__((weak)) void TDataCursor::UpdateSortedKeyForRecord(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord) { Pending("UpdateSortedKeyForRecord"); }
__attribute__((weak)) void TDataCursor::ClearRecordFromFilterSets(int32_t n) { Pending("ClearRecordFromFilterSets"); }
__attribute__((weak)) bool TDataCursor::HasActiveCallbackFilter() const { Pending("HasActiveCallbackFilter"); }
__attribute__((weak)) // 0-based position in the list  void TDataCursor::ClearRecord(uint8_t* buffer) const { Pending("ClearRecord"); }
__attribute__((weak)) void TDataCursor::InitRecord(uint8_t* buffer) { Pending("InitRecord"); }
__attribute__((weak)) int32_t TDataCursor::GetCurrentRecord(uint8_t* buffer, bool forEdit) { Pending("GetCurrentRecord"); }
__attribute__((weak)) int32_t TDataCursor::CloneCurrentRecord(uint8_t* buffer) { Pending("CloneCurrentRecord"); }
__attribute__((weak)) void TDataCursor::CancelRecord() { Pending("CancelRecord"); }
// Nothing is undone on the way out: a write lock or transaction the caller took beforehand is
// still held when this throws, so its release belongs on the exception path too.
__attribute__((weak)) void TDataCursor::AppendRecord(uint8_t* record, bool reposition, bool keepRecordNumber, bool keepAutoIncValues, bool skipUniqueCheck, bool computeHash) { Pending("AppendRecord"); }
// The three flags are positional bools that the compiler accepts in any order: unlockAfter,
// skipUniqueCheck, reposition.
__attribute__((weak)) void TDataCursor::ModifyRecord(uint8_t* record, bool unlockAfter, bool skipUniqueCheck, bool reposition) { Pending("ModifyRecord"); }
__attribute__((weak)) void TDataCursor::DeleteRecord(uint8_t* record, bool reposition) { Pending("DeleteRecord"); }
__attribute__((weak)) void TDataCursor::CheckConstraints(const uint8_t* record) { Pending("CheckConstraints"); }
__attribute__((weak)) void TDataCursor::AssignAutoIncValues(uint8_t* record, bool updateHeader) { Pending("AssignAutoIncValues"); }
__attribute__((weak)) void TDataCursor::AssignRecordID(uint8_t* record, bool updateHeader) { Pending("AssignRecordID"); }
// out keeps its earlier contents, so a digest read after catching the error is not a hash of this
// record.
__attribute__((weak)) void TDataCursor::ComputeRecordHash(const uint8_t* record, TDigest& out) { Pending("ComputeRecordHash"); }
__attribute__((weak)) void TDataCursor::UpdateFilterSetsForRecord(int32_t n, const uint8_t* newRecord, const uint8_t* oldRecord) { Pending("UpdateFilterSetsForRecord"); }
__attribute__((weak)) void TDataCursor::RemoveRecordFromFilterSets(int32_t n, const uint8_t* record) { Pending("RemoveRecordFromFilterSets"); }
// No entry is added to OpenBlobs, and mode is not checked: 0 fails just as 1 does.
__attribute__((weak)) int32_t TDataCursor::OpenBlob(int32_t field, uint8_t* record, uint8_t mode, bool tableFields, bool internal, bool noRequest) { Pending("OpenBlob"); }
__attribute__((weak)) int32_t TDataCursor::GetBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset, int32_t count, void* destination) { Pending("GetBlob"); }
__attribute__((weak)) void TDataCursor::PutBlob(int32_t field, uint8_t* record, bool tableFields, int32_t offset, int32_t count, const void* source) { Pending("PutBlob"); }
__attribute__((weak)) void TDataCursor::TruncateBlob(int32_t field, uint8_t* record, bool tableFields, int32_t newSize) { Pending("TruncateBlob"); }
// Throwing keeps a pending size from being mistaken for 0, an empty BLOB.
__attribute__((weak)) int32_t TDataCursor::GetBlobSize(int32_t field, uint8_t* record, bool tableFields) { Pending("GetBlobSize"); }
__attribute__((weak)) void TDataCursor::FreeBlob(int32_t field, uint8_t* record, bool tableFields, bool flag) { Pending("FreeBlob"); }
// Destructors are noexcept by default, so if cleanup reaches this from one and the exception
// escapes it, the program terminates.
__attribute__((weak)) void TDataCursor::FreeAllBlobs(bool all, bool noRequest) { Pending("FreeAllBlobs"); }
__attribute__((weak)) void TDataCursor::FreeRecordBlobs(uint8_t* record) { Pending("FreeRecordBlobs"); }
__attribute__((weak)) void TDataCursor::ReleaseRecordBlobs(uint8_t* record, bool tableFields) { Pending("ReleaseRecordBlobs"); }
__attribute__((weak)) void TDataCursor::OpenRecordBlobs(uint8_t* record, bool tableFields) { Pending("OpenRecordBlobs"); }
__attribute__((weak)) void TDataCursor::EmptyRecordBlobs(uint8_t* record) { Pending("EmptyRecordBlobs"); }
__attribute__((weak)) void TDataCursor::StampModifiedBlobs(uint8_t* record, bool tableFields) { Pending("StampModifiedBlobs"); }
__attribute__((weak)) bool TDataCursor::WriteModifiedBlobs() { Pending("WriteModifiedBlobs"); }
__attribute__((weak)) void TDataCursor::StoreBlobHandles(uint8_t* record, bool tableFields) { Pending("StoreBlobHandles"); }
__attribute__((weak)) void TDataCursor::RemoveRecord(uint8_t* record, int32_t keptIndex) { Pending("RemoveRecord"); }
__attribute__((weak)) // in opening order, at most 128  bool TDataCursor::IsTextIndexedField(int32_t fieldNo) const { Pending("IsTextIndexedField"); }
__attribute__((weak)) void TDataCursor::IndexNewRecordText(uint8_t* record) { Pending("IndexNewRecordText"); }
__attribute__((weak)) bool TDataCursor::ReindexRecordText(uint8_t* newRecord, uint8_t* oldRecord) { Pending("ReindexRecordText"); }
__attribute__((weak)) void TDataCursor::UnindexRecordText(uint8_t* record) { Pending("UnindexRecordText"); }
__attribute__((weak)) void TDataCursor::IndexRecordText(uint8_t* record) { Pending("IndexRecordText"); }
// A false result would read as a damaged text index; the exception keeps that apart from a check
// that never ran.
__attribute__((weak)) bool TDataCursor::VerifyRecordText(uint8_t* record) { Pending("VerifyRecordText"); }
__attribute__((weak)) bool TDataCursor::TextSearchMatch(const std::string& fieldName, const std::string& text, const std::string& searchText) { Pending("TextSearchMatch"); }
__attribute__((weak)) int32_t TDataCursor::TextOccursCount(const std::string& fieldName, const std::string& text, const std::string& searchText) { Pending("TextOccursCount"); }
// This throws for code 0 as well, where the real method does nothing, so CheckError(0) on a
// success path also fails. The default for extra is given in the class and must not be repeated
// here.
__attribute__((weak)) void TDataCursor::CheckError(int32_t code, const std::string& extra) const { Pending("CheckError"); }

// The header only forward-declares TBlobBuffer; these signatures need no more, as they take it by
// pointer or reference and never look inside.
__attribute__((weak)) TBlobBuffer* TDataCursor::FindOpenBlob(int32_t reference, size_t* position) const { Pending("FindOpenBlob"); }
__attribute__((weak)) int32_t TDataCursor::IndexOfOpenBlob(const TBlobBuffer* buffer) const { Pending("IndexOfOpenBlob"); }
__attribute__((weak)) bool TDataCursor::ReadBlobChain(TBlobBuffer& buffer) { Pending("ReadBlobChain"); }
__attribute__((weak)) void TDataCursor::WriteBlobChain(TBlobBuffer& buffer) { Pending("WriteBlobChain"); }
__attribute__((weak)) void TDataCursor::DeleteBlobChain(TBlobBuffer& buffer) { Pending("DeleteBlobChain"); }

}  // namespace tb
