// Record counts, record reads, maintenance callbacks and the full-text settings of a cursor
// (datacursor.h). The settings' stream format is described in textparamchain.h.
#include <algorithm>
#include <cstring>
#include <exception>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/textparamchain.h"

namespace tb {

// --- Counts ------------------------------------------------------------------------------------------

int32_t TDataCursor::GetRecordCount() const {
  if (remote_ != nullptr) return remote_->RecordCount();
  if (Filtered) return FilteredCount;
  if (RangeFirst > 0 && RangeLast > 0) return std::max(RangeLast - RangeFirst + 1, 0);
  return 0;
}

int32_t TDataCursor::GetRecNo() const {
  if (remote_ != nullptr) return remote_->RecNo();
  if (GetRecordCount() == 0) return 0;
  // The ordinal of a listed position is the index's: the entry is placed now.
  if (listedPosition_) PlaceListedWhenAsked();
  return Ordinal > 0 ? Ordinal - RangeFirst + 1 : 0;
}

void TDataCursor::PlaceListedWhenAsked() const {
  // Asked between operations, the read lock a page fetch takes on a miss is let go again;
  // inside one the operation lets go of it.
  TDataCursor& self = const_cast<TDataCursor&>(*this);
  const bool held = self.ReadLockHeld();
  try {
    // Strict change detection reads only under the lock an operation takes at its start.
    if (!held && GetSession().StrictChangeDetection()) self.OpenTable().ReadLockAndCheck();
    self.PlaceListedPosition();
  } catch (...) {
    if (!held) self.ReadUnlock();
    throw;
  }
  if (!held) self.ReadUnlock();
}

int32_t TDataCursor::GetRecordNumber() const {
  if (remote_ != nullptr) return remote_->RecordNumber();
  if (GetRecordCount() == 0) return 0;
  if (IsPhysicalOrder()) return RecordNumber;
  if (listedPosition_) return listedRecord_;
  if (currentPage_ == nullptr || Entry < 1 || Entry > currentPage_->GetCount()) return 0;
  return currentPage_->GetEntryPointer(Entry);
}

int32_t TDataCursor::GetTableRecordCount() const {
  if (remote_ != nullptr) return remote_->TableRecordCount();
  return OpenTable().DataFile().GetRecordCount();
}
void TDataCursor::SetTableRecordCount(int32_t n) { OpenTable().DataFile().SetRecordCount(n); }
void TDataCursor::IncrementRecordCount() { OpenTable().DataFile().IncRecordCount(); }
void TDataCursor::DecrementRecordCount() { OpenTable().DataFile().DecRecordCount(); }

// --- Record reads --------------------------------------------------------------------------------------

// One fetch, and a second when the first found the table changed by another process (the
// caches were reloaded, so the second reads the new state).
bool TDataCursor::FetchRecordOnce(int32_t n, int direction, TRecord*& out) {
  if (FetchRecordBuffer(n, direction, true, out)) return true;
  return FetchRecordBuffer(n, direction, true, out);
}

int32_t TDataCursor::ReadCurrentRecord(int direction) {
  positionUnread_ = false;
  TRecord& current = *currentRecord_;
  current.SetSize(static_cast<uint16_t>(recordSize_));
  const int32_t n = GetRecordNumber();
  if (n != 0) {
    positionPending_ = false;
    if (const uint8_t* image = direction == 1 && readInRuns_ ? RunImage(n) : nullptr) {
      std::memcpy(current.Data(), image, size_t(recordSize_));  // a run's images are record size
      current.SetNumber(n);
    } else if (ReadHeldRecord(n)) {
    } else {
      TRecord* record = nullptr;
      if (!FetchRecordOnce(n, direction, record)) RaiseTableError(TABRA_HEADERCORRUPT);
      std::memcpy(current.Data(), record->Data(),
                  std::min<size_t>(record->Size(), size_t(recordSize_)));
      current.SetNumber(n);
      ReleaseRecordBuffer(record);
    }
  } else {
    current.Clear(0);
    current.SetSize(static_cast<uint16_t>(recordSize_));
  }
  if (!HasComputedFields) return n;
  CalculateFields(current.Data());
  return -1;
}

void TDataCursor::ReadPhysicalRecord(int32_t slot) {
  TRecord& current = *currentRecord_;
  current.SetSize(static_cast<uint16_t>(recordSize_));
  try {
    if (slot < 1 || slot > OpenTable().DataFile().GetLastBufferNumber()) {
      current.Clear(0);
      current.SetSize(static_cast<uint16_t>(recordSize_));
    } else {
      RecordNumber = slot;
      positionPending_ = false;
      TRecord* record = nullptr;
      if (!FetchRecordOnce(slot, 1, record)) RaiseTableError(TABRA_HEADERCORRUPT);
      std::memcpy(current.Data(), record->Data(),
                  std::min<size_t>(record->Size(), size_t(recordSize_)));
      current.SetNumber(slot);
      ReleaseRecordBuffer(record);
      BOF = EOF_ = false;
    }
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
  CalculateFields(current.Data());
}

// --- Callbacks -------------------------------------------------------------------------------------------

void TDataCursor::DoProgress(int32_t percent) {
  if (OnProgress) OnProgress(percent);
}

void TDataCursor::DoSteppedProgress(const std::string& step, int32_t percent) {
  if (OnSteppedProgress) OnSteppedProgress(step, percent);
}

void TDataCursor::DoLog(const std::string& message) {
  if (OnLog) OnLog(message);
}

void TDataCursor::DoDataLost(int32_t cause, const std::string& context, bool& stopAsking,
                             bool& doContinue) {
  if (OnDataLost) OnDataLost(cause, context, stopAsking, doContinue);
}

TRemoteReports TDataCursor::RemoteReports() {
  TRemoteReports reports;
  if (OnProgress) reports.Progress = [this](int32_t percent) { DoProgress(percent); };
  if (OnSteppedProgress) {
    reports.SteppedProgress = [this](const std::string& step, int32_t percent) {
      DoSteppedProgress(step, percent);
    };
  }
  if (OnLog) reports.Log = [this](const std::string& text) { DoLog(text); };
  if (OnDataLost) {
    reports.DataLost = [this](int32_t cause, const std::string& context, bool& stopAsking,
                              bool& doContinue) {
      DoDataLost(cause, context, stopAsking, doContinue);
    };
  }
  return reports;
}

void TDataCursor::SetErrorCallback(std::function<TRecordErrorProc> callback) {
  errorCallback_ = std::move(callback);
}

void TDataCursor::DoErrorCallback(int32_t operation, uint8_t* record, int32_t& action,
                                  bool flag1, bool flag2, std::exception_ptr error,
                                  uint8_t* otherRecord) {
  action = 0;
  // The other record's open BLOBs go whatever the callback did; its error is the one reported.
  std::exception_ptr failure;
  try {
    if (errorCallback_)
      errorCallback_(operation, recordSize_, action, flag1, flag2, error, otherRecord, record);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    if (otherRecord != nullptr && table_ != nullptr && table_->HasBlobFields())
      ReleaseRecordBlobs(otherRecord, false);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

// --- Full-text settings ------------------------------------------------------------------------------------

std::function<void(TLocaleStringList&, TCharSet&, TCharSet&)> TDataCursor::DefaultTextIndexParams;

namespace {

// The settings chain's pages through the cursor: fetches repeat after a restart, new pages come
// from the index file's free list.
class TCursorTextParamPages final : public TTextParamPages {
public:
  explicit TCursorTextParamPages(TDataCursor& cursor) : cursor_(cursor) {}
  TPage* FetchPage(int32_t n) override {
    TPage* page = nullptr;
    if (!cursor_.FetchTextParamPage(n, page) && !cursor_.FetchTextParamPage(n, page))
      GetDataEngine().RaiseError(TABRA_INDEXCORRUPT,
                                 {.Database = cursor_.GetDatabaseName(),
                                  .Table = cursor_.GetDisplayTableName()});
    return page;
  }
  TPage* AllocatePage() override { return cursor_.AllocateTextParamPage(); }
  void ReleasePage(TPage* page) override { cursor_.ReleaseIndexPage(page); }

private:
  TDataCursor& cursor_;
};

}  // namespace

void TDataCursor::GetTextIndexParams() {
  if (textParamsLoaded_) return;
  ReadTextIndexParams();
  textParamsLoaded_ = true;
}

void TDataCursor::ReadTextIndexParams() {
  stopWords_.SetLocaleID(localeId_);
  stopWords_.Clear();
  spaceChars_.reset();
  includeChars_.reset();
  try {
    const int32_t first = GetTextParamRootPage();
    if (first != 0) {
      TCursorTextParamPages pages(*this);
      const TTextParamContent content = ReadTextParamChain(pages, first);
      for (const std::string& word : content.StopWords) stopWords_.Add(word);
      spaceChars_ = content.SpaceChars;
      includeChars_ = content.IncludeChars;
    } else if (DefaultTextIndexParams) {
      DefaultTextIndexParams(stopWords_, spaceChars_, includeChars_);
    } else {
      // A table that never stored settings indexes with the engine's defaults.
      std::vector<std::string> defaults;
      GetDataEngine().GetDefaultTextIndexParams(defaults, spaceChars_, includeChars_);
      for (const std::string& word : defaults) stopWords_.Add(word);
    }
  } catch (...) {
    ReadUnlock();
    throw;
  }
  textParamsChanged_ = false;
  ReadUnlock();
}

const TLocaleStringList& TDataCursor::GetTextIndexStopWords() {
  GetTextIndexParams();
  return stopWords_;
}

TCharSet TDataCursor::GetTextIndexSpaceChars() {
  GetTextIndexParams();
  return spaceChars_;
}

TCharSet TDataCursor::GetTextIndexIncludeChars() {
  GetTextIndexParams();
  return includeChars_;
}

void TDataCursor::SetTextIndexParams(const std::vector<std::string>* stopWords,
                                     const TCharSet& spaceChars, const TCharSet& includeChars) {
  stopWords_.SetLocaleID(localeId_);
  stopWords_.Clear();
  if (stopWords != nullptr)
    for (const std::string& word : *stopWords) stopWords_.Add(word);
  spaceChars_ = spaceChars;
  includeChars_ = includeChars;
  textParamsChanged_ = true;
  textParamsLoaded_ = true;  // what was set is what the cursor now holds
}

void TDataCursor::SaveTextIndexParams() {
  if (!textParamsChanged_ || table_ == nullptr) return;
  TTextParamContent content;
  content.StopWords = stopWords_.Items();
  content.SpaceChars = spaceChars_;
  content.IncludeChars = includeChars_;
  CheckWritable();
  // A shared table writes nothing at close, so the chain is written and flushed here under
  // the table's write lock; an exclusive table writes its caches when it closes.
  TDataTable& table = *table_;
  const bool shared = !table.Exclusive && !table.InTransaction();
  if (shared) table.WriteLockAndCheck();
  try {
    TCursorTextParamPages pages(*this);
    const int32_t first = WriteTextParamChain(pages, GetTextParamRootPage(), content);
    SetTextParamRootPage(first);
    if (shared) table.FlushBuffers({.ForceIndexHeader = true});
  } catch (...) {
    if (shared) table.WriteUnlock();
    throw;
  }
  if (shared) table.WriteUnlock();
  textParamsChanged_ = false;
}

}  // namespace tb
