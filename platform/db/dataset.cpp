/*
 * Runs a dataset as a state machine over a sliding window of record buffers. Slots 0 to
 * recordCount_ - 1 of buffers_ hold fetched records, activeRecord_ is the slot of the current one,
 * and currentRecord_ is the slot the underlying cursor stands on, or -1 if that is not known. The
 * slot at recordCount_ is a spare that new records are read into before they join the window.
 * Navigation and record operations settle a pending edit through CheckBrowseMode, move the cursor
 * with the Internal calls, then refill the window by fetching or by Resync. DataEvent carries
 * changes to the attached data sources, unless disableCount_ or a block read mutes them.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstring>

#include "platform/db/datasource.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Upper limit for the window in SetBufferCount: a link that asks for 5000 rows gets 1024, and
// AllocateBuffers adds the spare on top.
constexpr int kMaxBufferCount = 1024;

// Restores a temporary state on every path (SetTempState / RestoreState in one scope).
class TempState {
 public:
  // saved_ is initialised before the body overwrites the state. The state is written directly, so
  // no deUpdateState goes out, and the raised count mutes field events while the scope lasts.
  // modified_ is not saved: it is false on entry and again on exit.
  TempState(TDataSetState& state, int& disableCount, bool& modified, TDataSetState value)
      : state_(state), disableCount_(disableCount), modified_(modified), saved_(state) {
    state_ = value;
    ++disableCount_;
    modified_ = false;
  }
  ~TempState() {
    state_ = saved_;
    --disableCount_;
    modified_ = false;
  }
  TempState(const TempState&) = delete;
  TempState& operator=(const TempState&) = delete;

 private:
  TDataSetState& state_;
  int& disableCount_;
  bool& modified_;
  TDataSetState saved_;
};

// Symmetric, since pair tests both orders: an ftAutoInc column accepts an ftInteger field and the
// reverse. Types outside these pairs must match exactly, or BindFields raises a type mismatch.
bool CompatibleTypes(TFieldType fieldType, TFieldType defType) {
  if (fieldType == defType) return true;
  auto pair = [&](TFieldType a, TFieldType b) {
    return (fieldType == a && defType == b) || (fieldType == b && defType == a);
  };
  return pair(ftString, ftFixedChar) || pair(ftInteger, ftAutoInc) || pair(ftMemo, ftBlob) ||
         pair(ftDateTime, ftTimeStamp) || pair(ftString, ftGuid);
}

}  // namespace

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fieldDefs_(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
  // Subclasses closed us in their destructor (Destroying); what is left is bookkeeping.
  while (!dataSources_.empty()) {
    // The source leaves the list and loses its dataset pointer before UpdateState runs, so it
    // already sees itself as detached.
    TDataSource* source = dataSources_.back();
    dataSources_.pop_back();
    source->RemoveFreeNotification(this);
    source->dataSet_ = nullptr;
    source->UpdateState();
  }
  // Fields owned by the dataset are deleted after fields_ is cleared, so the list is not walked
  // while they go. Fields with another owner are just detached.
  std::vector<TField*> owned;
  for (TField* f : fields_) {
    f->dataSet_ = nullptr;
    if (f->Owner() == this) owned.push_back(f);
  }
  fields_.Clear();
  for (TField* f : owned) delete f;
}

// Must run while the subclass is still whole, because in the base destructor virtual calls no
// longer reach its overrides. destroying_ is set first so that closing skips the BeforeClose and
// AfterClose hooks.
void TDataSet::Destroying() {
  destroying_ = true;
  if (Active()) SetActive(false);
}

// ---------------------------------------------------------------- opening and closing

void TDataSet::SetActive(bool value) {
  // While properties are being streamed in, the request is just remembered; Loaded opens the
  // dataset later.
  if (ComponentState().Contains(csReading)) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    DoBeforeOpen();
    // The state stays inactive while the cursor opens (fields are created and bound then);
    // links learn of the open dataset once it is browsable.
    try {
      OpenCursor(false);
      DoInternalOpen();
    } catch (...) {
      // Assigned directly rather than through SetState: the links were not told of an opening, so
      // there is nothing to take back. CloseCursor then releases whatever the failed open had
      // built.
      state_ = dsInactive;
      CloseCursor();
      throw;
    }
    SetState(dsBrowse);
    DoAfterOpen();
    if (!IsEmpty()) DoAfterScroll();
  } else {
    if (!destroying_) DoBeforeClose();
    // Links hear of the closing while the buffers still exist; CloseCursor frees them afterwards.
    SetState(dsInactive);
    CloseCursor();
    if (!destroying_) DoAfterClose();
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery) InternalInitFieldDefs();
}

void TDataSet::DoInternalOpen() {
  // Has to be read before InternalOpen, because fields may be created during it and the count
  // would no longer be zero.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  // CloseCursor left bufferCount_ at 0, so a wanted size of at least 1 differs from it, and
  // SetBufferCount allocates and fetches the first records.
  UpdateBufferCount();
  // Set after the fetch, since ActivateBuffers clears bof_ when the first record arrives.
  bof_ = true;
}

// Also cleans up after a failed open, hence the test before InternalClose. Buffers are released
// while the cursor is still open, and bufferCount_ returns to 0 so that the next open allocates
// again.
void TDataSet::CloseCursor() {
  blockReadSize_ = 0;
  internalOpenComplete_ = false;
  ClearBuffers();
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
  bufferCount_ = 0;
  defaultFields_ = false;
}

// An open cursor can supply the definitions itself; otherwise OpenCursor(true) fetches them
// without opening the dataset.
void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  OpenCursor(true);
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(SDataSetClosed, this);
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(SDataSetOpen, this);
}

void TDataSet::CheckCanModify() {
  if (!CanModify()) DatabaseError(SDataSetReadOnly, this);
}

// ClearBuffers sets both numbers to 0, and 0 >= 0 makes the dataset empty.
bool TDataSet::IsEmpty() const { return activeRecord_ >= recordCount_; }

// ---------------------------------------------------------------- states and notifications

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  state_ = value;
  // Entering a new state starts with no changes recorded, so CheckBrowseMode cancels an edit in
  // which nothing was written.
  modified_ = false;
  DataEvent(deUpdateState);
}

// Needs a matching RestoreState with the returned value, or the controls stay muted. No event is
// sent, and disableState_ and enableEvent_ keep their values, unlike with DisableControls.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState saved = state_;
  state_ = value;
  ++disableCount_;
  modified_ = false;
  return saved;
}

void TDataSet::RestoreState(TDataSetState value) {
  state_ = value;
  --disableCount_;
  modified_ = false;
}

void TDataSet::DisableControls() {
  // Just the outermost call records the state and resets the event to replay; nested calls only
  // count.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = deDataSetChange;
  }
  ++disableCount_;
}

// Surplus calls are ignored, and nothing is sent until the count reaches 0. Example: disabled in
// dsBrowse, then SetState(dsEdit) turns enableEvent_ into deLayoutChange. Enabling sends
// deUpdateState because the states differ, then deLayoutChange because neither state is
// dsInactive.
void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ != 0) return;
  if (disableState_ != state_) DataEvent(deUpdateState);
  if (disableState_ != dsInactive && state_ != dsInactive) DataEvent(enableEvent_);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // A block read silences the links, even for the change into dsBlockRead itself. The bookkeeping
  // in the switch below still runs when notify is false.
  bool notify = !(ControlsDisabled() || state_ == dsBlockRead);
  switch (event) {
    case deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      // Calculated and lookup values do not count as edits, so they cannot make CheckBrowseMode
      // post a record.
      if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) modified_ = true;
      if (state_ != dsSetKey) {
        // The fkData test also prevents recursion: a lookup field written during the recalculation
        // can come back here as deFieldChange, but does not start another one.
        if (calcFieldsSize_ != 0 && autoCalcFields_ && field->FieldKind() == fkData)
          CalculateFields(ActiveBuffer());
        field->Change();
      }
      break;
    }
    case dePropertyChange:
      fieldDefs_->SetUpdated(false);
      break;
    case deLayoutChange:
      // Remembered for EnableControls, which then replays a layout change in place of a plain data
      // change.
      if (ControlsDisabled()) enableEvent_ = deLayoutChange;
      break;
    case deUpdateState:
      if (ControlsDisabled()) {
        // Controls still learn that the dataset opened or closed.
        event = deDisabledStateChange;
        info = state_ != dsInactive ? 1 : 0;
        notify = true;
        enableEvent_ = deLayoutChange;
      }
      break;
    default:
      break;
  }
  if (notify) NotifyDataLinks(event, info);
}

void TDataSet::NotifyDataLinks(TDataEvent event, intptr_t info) {
  // A source may leave during the notification (its handler frees it): walk a copy.
  std::vector<TDataSource*> sources = dataSources_;
  // The lookup in the live list skips sources that left during the walk. Sources attached
  // meanwhile miss this event, but AddDataSource updates their state itself.
  for (TDataSource* s : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end())
      s->DataEvent(event, info);
}

// Follows the chain from a source to its dataset and on to the source that dataset depends on,
// until it meets this dataset or the chain ends.
bool TDataSet::IsLinkedTo(const TDataSource* source) const {
  while (source != nullptr) {
    const TDataSet* ds = source->DataSet();
    if (ds == nullptr) break;
    if (ds == this) return true;
    source = ds->GetDataSource();
  }
  return false;
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  source->dataSet_ = this;
  // Runs once the source is in the list, so that its links count towards the window size.
  UpdateBufferCount();
  source->UpdateState();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  // Cleared before UpdateState, so the source sees itself detached. The window is resized last,
  // when the links of this source no longer count.
  source->dataSet_ = nullptr;
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source),
                     dataSources_.end());
  source->UpdateState();
  UpdateBufferCount();
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
}

// ---------------------------------------------------------------- buffers

TRecordBuffer TDataSet::ActiveBuffer() const {
  // On an empty window this is slot 0, which is then the spare and holds no record, so callers
  // need IsEmpty to tell the difference.
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)];
}

// The spare slot just past the window. Its content lasts until the next fetch or Resync overwrites
// it.
TRecordBuffer TDataSet::TempBuffer() const {
  return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(recordCount_)];
}

// The widest link decides: links asking for 5 and 12 rows give 12, and without links the window is
// one record.
void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  int wanted = 1;
  for (TDataSource* s : dataSources_)
    for (TDataLink* l : s->links_) wanted = std::max(wanted, l->bufferCount_);
  SetBufferCount(wanted);
}

void TDataSet::AllocateBuffers(int count) {
  // count record buffers plus the spare one.
  size_t want = static_cast<size_t>(count) + 1;
  while (buffers_.size() > want) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  while (buffers_.size() < want) buffers_.push_back(AllocRecordBuffer());
}

void TDataSet::FreeBuffers() {
  while (!buffers_.empty()) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
}

// Resizes the window without changing the current record. Shrinking drops delta records from the
// top and some from the bottom; growing fetches more in both directions.
void TDataSet::SetBufferCount(int value) {
  value = std::clamp(value, 1, kMaxBufferCount);
  if (value == bufferCount_) return;
  // Links store the window index of their first row, so it must move by as much as the records do.
  auto adjustLinks = [&](int delta) {
    if (delta == 0) return;
    for (TDataSource* s : dataSources_)
      for (TDataLink* l : s->links_)
        if (l->active_) l->firstRecord_ += delta;
  };
  if (bufferCount_ > value && recordCount_ > 0) {
    // Keep the current record and the windows of the links inside the smaller ring.
    int delta = activeRecord_;
    for (TDataSource* s : dataSources_)
      for (TDataLink* l : s->links_)
        if (l->active_ && l->firstRecord_ < delta) delta = l->firstRecord_;
    delta = std::min(delta, recordCount_ - 1);
    // The current record has priority over the rows of the links. With activeRecord_ 6, a new size
    // of 3 and a link starting at 0, delta becomes 4, and the current record ends in slot 2, the
    // last one.
    if (activeRecord_ - delta >= value) delta = activeRecord_ - value + 1;
    for (int i = 0; i < value && i + delta <= recordCount_; ++i) MoveBuffer(i + delta, i);
    activeRecord_ -= delta;
    if (currentRecord_ != -1) currentRecord_ -= delta;
    // The cursor's record fell outside the smaller window; -1 makes the next SetCurrentRecord
    // position the cursor again.
    if (currentRecord_ >= value || currentRecord_ < -1) currentRecord_ = -1;
    recordCount_ = std::min(recordCount_ - delta, value);
    adjustLinks(-delta);
  }
  AllocateBuffers(value);
  bufferCount_ = value;
  // Fetching moves the underlying cursor, so the refill is skipped during an insert or edit.
  // Records added in front push the others down, and the links follow by that number.
  if (!destroying_ && state_ != dsInsert && state_ != dsEdit) {
    GetNextRecords();
    adjustLinks(GetPriorRecords());
  }
}

void TDataSet::SetBlockReadSize(int value) {
  if (value > 0) {
    CheckActive();
    SetState(dsBlockRead);
    SetBufferCount(value);
  } else if (state_ == dsBlockRead) {
    // The state changes before Resync, because DataEvent is mute in dsBlockRead and the links need
    // the final deDataSetChange to catch up.
    SetState(dsBrowse);
    blockReadSize_ = 0;
    UpdateBufferCount();
    Resync({});
    return;
  }
  blockReadSize_ = value;
}

// Moves one slot and keeps the order of the others. For A B C D, moving 0 to 3 gives B C D A, and
// moving 3 to 0 gives D A B C.
void TDataSet::MoveBuffer(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  auto first = buffers_.begin();
  if (curIndex < newIndex)
    std::rotate(first + curIndex, first + curIndex + 1, first + newIndex + 1);
  else
    std::rotate(first + newIndex, first + curIndex, first + curIndex + 1);
}

// Declares slot 0 the sole and current record. It clears both end flags, so callers that know they
// are at an end set theirs again afterwards.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  eof_ = false;
  bof_ = false;
}

// Empties the window but keeps the memory. Both flags true is the mark of an empty dataset.
void TDataSet::ClearBuffers() {
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Leaves an empty window of the same capacity; the records have to be fetched again.
void TDataSet::ReallocateBuffers() {
  ClearBuffers();
  FreeBuffers();
  AllocateBuffers(bufferCount_);
}

void TDataSet::SetCurrentRecord(int index) {
  if (currentRecord_ == index) return;
  TRecordBuffer buffer = buffers_[static_cast<size_t>(index)];
  // The flag tells how to find the place. An inserted record uses the bookmark Insert copied into
  // it, while bfBOF and bfEOF, set for a record inserted into an empty dataset or appended, stand
  // for the ends.
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  currentRecord_ = index;
}

void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

// Reads the record after the window into the spare slot. On failure the window is unchanged.
bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    if (state_ == dsInsert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], mode, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else if (recordCount_ < bufferCount_) {
    ++recordCount_;
  } else {
    // The window is full: the oldest record becomes the spare and the rest slide up a slot.
    // activeRecord_ keeps its number and so now names the following record; lastShift_ counts the
    // slide for MoveBy.
    MoveBuffer(0, recordCount_);
    --lastShift_;
  }
  currentRecord_ = recordCount_ - 1;
  return true;
}

// Mirror of GetNextRecord: the record read goes to slot 0 and activeRecord_ rises by one to stay
// on the same record. In a full window the last record becomes the spare.
bool TDataSet::GetPriorRecord() {
  if (recordCount_ > 0) SetCurrentRecord(0);
  if (GetRecord(buffers_[static_cast<size_t>(recordCount_)], gmPrior, true) != grOK) {
    CursorPosChanged();
    return false;
  }
  if (recordCount_ == 0) {
    ActivateBuffers();
  } else {
    MoveBuffer(recordCount_, 0);
    ++lastShift_;
    if (recordCount_ < bufferCount_) ++recordCount_;
    ++activeRecord_;
  }
  currentRecord_ = 0;
  return true;
}

// Fills free slots and stops when the window is full, so it does not slide it. Returns the number
// of records added.
int TDataSet::GetNextRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int TDataSet::GetPriorRecords() {
  int n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

// Rebuilds the window around the place where the underlying cursor stands, so callers position the
// cursor first.
void TDataSet::Resync(TResyncModes mode) {
  TRecordBuffer spare = buffers_[static_cast<size_t>(recordCount_)];
  if (mode.Contains(rmExact)) {
    CursorPosChanged();
    // With rmExact the record itself must still exist. Otherwise the following one and then the
    // preceding one will do, which is how Delete finds its neighbour.
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange);
    return;
  }
  // Number of records wanted above the current one: for 10 buffers, centring gives 4; otherwise
  // the record keeps its row on the screen.
  int count = mode.Contains(rmCenter) ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  currentRecord_ = 0;
  while (count > 0 && GetPriorRecord()) --count;
  // Fill downwards first; if the data ends early, the second call uses the remaining slots for
  // records above.
  GetNextRecords();
  GetPriorRecords();
  DataEvent(deDataSetChange);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  // With an empty window, GetNextRecord reads from where InternalFirst put the cursor rather than
  // from the last slot.
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // The old window is already gone, so the links must be told even when the read fails.
    bof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  bof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // The first record read lands in slot 0; each further one goes in front and raises
    // activeRecord_, which leaves the last record current.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(deDataSetChange);
    throw;
  }
  eof_ = true;
  DataEvent(deDataSetChange);
  DoAfterScroll();
}

void TDataSet::Next() { MoveBy(1); }

void TDataSet::Prior() { MoveBy(-1); }

// Returns the signed number of records really passed: MoveBy(5) with three records left returns 3
// and sets eof_.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  int moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && eof_) || (distance < 0 && bof_) || distance == 0) return 0;
  bof_ = false;
  eof_ = false;
  lastShift_ = 0;
  try {
    while (distance > 0) {
      if (activeRecord_ < recordCount_ - 1) {
        ++activeRecord_;
      } else if (GetNextRecord()) {
        // If the window grew, the new record is one slot further on. If it slid, activeRecord_ is
        // already on it and must not be raised.
        if (activeRecord_ < recordCount_ - 1) ++activeRecord_;
      } else {
        eof_ = true;
        break;
      }
      --distance;
      ++moved;
    }
    while (distance < 0) {
      if (activeRecord_ > 0) {
        --activeRecord_;
      } else if (GetPriorRecord()) {
        // GetPriorRecord raised activeRecord_ to stay on the old record, so one step back reaches
        // the new one.
        if (activeRecord_ > 0) --activeRecord_;
      } else {
        bof_ = true;
        break;
      }
      ++distance;
      --moved;
    }
  } catch (...) {
    // Records may have been shifted before the failure, so the links still get the shift.
    DataEvent(deDataSetScroll, lastShift_);
    throw;
  }
  if (moved != 0) {
    DataEvent(deDataSetScroll, lastShift_);
    DoAfterScroll();
  }
  return moved;
}

void TDataSet::Refresh() {
  DoBeforeRefresh();
  CheckBrowseMode();
  // Resync rebuilds around the cursor, so the cursor has to be on the active record before the
  // refresh.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  DoAfterRefresh();
}

// ---------------------------------------------------------------- record operations

void TDataSet::CheckOperation(void (TDataSet::*op)(), const TDataSetErrorEvent& event) {
  // Retries until the operation succeeds or the handler gives up. Without a handler the action
  // stays daFail and the original exception goes on; an action other than daFail or daAbort runs
  // it again, after repositioning the cursor.
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*op)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = daFail;
      if (event) event(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  // The state must be dsInsert before OnNewRecord runs, since field writes are refused in
  // dsBrowse.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    InternalCancel();
    SetState(dsBrowse);
    CursorPosChanged();
    UpdateCursorPos();
    Resync({});
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes, so leaving an untouched new record
  // cancels it.
  modified_ = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before the buffers move, because afterwards the active slot holds the new record.
  TBookmark current = GetBookmark();
  // The spare becomes the new record and pushes the current one down. With four buffers and slot 1
  // active, A B C D becomes A new B C, and D ends up in the spare slot.
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // In an empty dataset there is no neighbour to borrow a bookmark from, so the record is marked
  // as lying at the beginning.
  if (recordCount_ == 0) SetBookmarkFlag(buffer, bfBOF);
  else if (!current.empty()) SetBookmarkData(buffer, current.data());
  if (recordCount_ < bufferCount_) ++recordCount_;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  // GetPriorRecords relies on this flag: it makes SetCurrentRecord go to the end of the data, and
  // the window fills backwards from there above the new record.
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  if (recordCount_ == 0) {
    Append();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  // The state changes once InternalEdit has succeeded; after a failure the dataset is still
  // browsing.
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::Post() {
  // Gives the links a chance to write pending input into the fields, and raises an error outside
  // the edit modes.
  UpdateRecord();
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  // Reached when InternalPost succeeded. A failed post leaves the record in its edit state, so it
  // can be corrected or cancelled.
  SetState(dsBrowse);
  Resync({});
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // Noted before SetState changes it. Cancelling an insert makes another record current, so it
  // counts as a scroll; cancelling an edit does not.
  bool scrolls = state_ == dsInsert;
  if (scrolls) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
  if (scrolls) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A record still being inserted is not stored yet, so deleting it just means cancelling.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(SDataSetEmpty, this);
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Must come before the test of modified_, since a link that writes its pending input here
      // sets that flag.
      UpdateRecord();
      if (modified_) Post();
      else Cancel();
      break;
    case dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!dsEditModes.Contains(state_)) DatabaseError(SNotEditing, this);
  DataEvent(deUpdateRecord);
}

void TDataSet::ClearFields() {
  if (!dsEditModes.Contains(state_)) DatabaseError(SNotEditing, this);
  for (TField* f : fields_)
    if (f->FieldKind() == fkData && !f->IsNull()) f->Clear();
}

// Assigns values by field position. Null or empty values are skipped and keep what OnNewRecord
// set, and surplus values are ignored. If assigning or posting fails, the new record is cancelled
// and the error passed on.
void TDataSet::AddRecordFromValues(const std::vector<Variant>& values, bool append) {
  append ? Append() : Insert();
  try {
    for (size_t i = 0; i < values.size() && i < static_cast<size_t>(fields_.Count()); ++i)
      if (!values[i].IsNullOrEmpty()) fields_[static_cast<int>(i)]->SetAsVariant(values[i]);
    Post();
  } catch (...) {
    if (state_ == dsInsert) Cancel();
    throw;
  }
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) { AddRecordFromValues(values, true); }
void TDataSet::InsertRecord(const std::vector<Variant>& values) { AddRecordFromValues(values, false); }

// Called through CheckOperation, so a missing required value reaches OnPostError like other
// database errors.
void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::CheckRequiredFields() {
  for (TField* f : fields_)
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
      DatabaseErrorFmt(SFieldRequired, f->DisplayName(), this);
}

namespace {
std::function<void(std::exception_ptr)>& ApplicationExceptionHandler() {
  // Created on the first call, so a handler can be registered from static initialisers in other
  // files, whatever their order.
  static std::function<void(std::exception_ptr)> handler;
  return handler;
}
}  // namespace

void SetApplicationExceptionHandler(std::function<void(std::exception_ptr)> handler) {
  ApplicationExceptionHandler() = std::move(handler);
}

// Meant for use inside a catch block; elsewhere there is no current exception and it returns.
// Without a registered handler the exception goes on to the caller.
void TDataSet::InternalHandleException() {
  std::exception_ptr e = std::current_exception();
  if (!e) return;
  if (ApplicationExceptionHandler()) {
    ApplicationExceptionHandler()(e);
    return;
  }
  std::rethrow_exception(e);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) SetActive(true);
}

// -1 means the number is not known, as opposed to 0 for an empty dataset.
int TDataSet::GetRecordCount() { return -1; }

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() {
  if (!Active() || IsEmpty() || bookmarkSize_ == 0) return {};
  TRecordBuffer buffer = ActiveBuffer();
  // A record being inserted has no bookmark of its own, so the result is empty, as it is for a
  // closed or empty dataset.
  if (GetBookmarkFlag(buffer) != bfCurrent) return {};
  TBookmark b(static_cast<size_t>(bookmarkSize_));
  GetBookmarkData(buffer, b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  // rmExact raises an error if the bookmarked record is gone, instead of settling on a neighbour.
  Resync(TResyncModes{rmExact, rmCenter});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  (void)bookmark;
  return false;
}

// Compares bytes, and on a tie the shorter comes first: {1,2} against {1,2,0} gives -1. An empty
// bookmark sorts after one with content. Byte order need not be record order.
int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a.empty() && b.empty()) return 0;
  if (b.empty()) return -1;
  if (a.empty()) return 1;
  int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  if (c == 0) c = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// ---------------------------------------------------------------- fields

void TDataSet::CreateFields() {
  for (int i = 0; i < fieldDefs_->Count(); ++i) {
    TFieldDef* def = fieldDefs_->Items(i);
    if (def->DataType() == ftUnknown || def->Attributes().Contains(faHiddenCol)) continue;
    def->CreateField(this);
  }
}

void TDataSet::DestroyFields() {
  // Collected first, so that fields_ is not walked while its fields are being destroyed.
  std::vector<TField*> owned;
  for (TField* f : fields_)
    if (f->Owner() == this) owned.push_back(f);
  for (TField* f : owned) delete f;
}

void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  internalCalcFields_ = false;
  for (TField* f : fields_) {
    if (!binding) {
      f->Bind(false);
      f->fieldNo_ = 0;
      continue;
    }
    if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
      f->fieldNo_ = -1;
      f->offset_ = calcFieldsSize_;
      // One byte for the null flag precedes each value. A 4-byte field followed by an 8-byte one
      // gets offsets 0 and 5, and the area is 14 bytes long.
      calcFieldsSize_ += f->DataSize() + 1;
    } else {
      auto* def = static_cast<TFieldDef*>(
          static_cast<TDefCollection*>(fieldDefs_.get())->Find(f->FieldName()));
      if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, f->DisplayName(), this);
      if (!CompatibleTypes(f->DataType(), def->DataType()))
        throw EDatabaseError(DatabaseErrorText("Type mismatch for field '" + f->DisplayName() +
                                                   "', expecting: " + FieldTypeName(f->DataType()) +
                                                   " actual: " + FieldTypeName(def->DataType()),
                                               this));
      f->fieldNo_ = def->FieldNo();
      // The dataset's layout decides the value's width.
      if (f->DataType() != ftBCD || def->Size() != 0) f->size_ = def->Size();
      if (def->InternalCalcField()) internalCalcFields_ = true;
    }
    f->Bind(true);
  }
}

bool TDataSet::GetIsIndexField(TField* field) const {
  (void)field;
  return false;
}

// Splits at semicolons, trims, and skips empty parts: "ID; ;Name" gives two fields, in the order
// written.
std::vector<TField*> TDataSet::GetFieldList(std::string_view fieldNames) const {
  std::vector<TField*> list;
  size_t pos = 0;
  while (pos <= fieldNames.size()) {
    size_t end = fieldNames.find(';', pos);
    if (end == std::string_view::npos) end = fieldNames.size();
    std::string name = Trim(fieldNames.substr(pos, end - pos));
    if (!name.empty()) list.push_back(FieldByName(name));
    pos = end + 1;
  }
  return list;
}

Variant TDataSet::FieldValues(std::string_view names) const {
  std::vector<TField*> list = GetFieldList(names);
  // A single name gives the plain value; several give an array in the order of the names, the form
  // LocateScan accepts as key values.
  if (list.size() == 1) return list[0]->AsVariant();
  std::vector<Variant> values;
  for (TField* f : list) values.push_back(f->AsVariant());
  return Variant::ArrayOf(std::move(values));
}

void TDataSet::SetFieldValues(std::string_view names, const Variant& values) {
  std::vector<TField*> list = GetFieldList(names);
  // Several names need an array with an element for each of them. A single name also accepts an
  // array and then takes its first element.
  if (list.size() == 1 && !values.IsArray()) {
    list[0]->SetAsVariant(values);
    return;
  }
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetAsVariant(values[static_cast<int>(i)]);
}

// ---------------------------------------------------------------- field data

TRecordBuffer TDataSet::GetActiveRecBuf() {
  // The state decides which record field access sees. In dsCalcFields that is calcBuffer_, which
  // lets LocateScan and Lookup read fields from a record outside the window.
  switch (state_) {
    case dsCalcFields:
    case dsInternalCalc:
      return calcBuffer_;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
      return ActiveBuffer();
    case dsBrowse:
    case dsBlockRead:
      return IsEmpty() ? nullptr : ActiveBuffer();
    default:
      return nullptr;
  }
}

bool TDataSet::ReadCalcField(const uint8_t* calcArea, const TField* field, void* dest) {
  const uint8_t* p = calcArea + field->Offset();
  // The leading flag byte is 0 for null. A null dest just asks whether there is a value.
  if (p[0] == 0) return false;
  if (dest != nullptr) std::memcpy(dest, p + 1, static_cast<size_t>(field->DataSize()));
  return true;
}

void TDataSet::WriteCalcField(uint8_t* calcArea, const TField* field, const void* source) {
  uint8_t* p = calcArea + field->Offset();
  p[0] = source != nullptr ? 1 : 0;
  if (source != nullptr) std::memcpy(p + 1, source, static_cast<size_t>(field->DataSize()));
  else std::memset(p + 1, 0, static_cast<size_t>(field->DataSize()));
}

bool TDataSet::GetFieldData(TField* field, void* buffer) {
  if (field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup) return false;
  TRecordBuffer rec = GetActiveRecBuf();
  uint8_t* area = rec != nullptr ? GetCalcArea(rec) : nullptr;
  if (area == nullptr) return false;
  return ReadCalcField(area, field, buffer);
}

void TDataSet::SetFieldData(TField* field, const void* buffer) {
  if (field->FieldKind() != fkCalculated && field->FieldKind() != fkLookup)
    DatabaseError(SNotEditing, this);
  if (state_ != dsCalcFields && state_ != dsInternalCalc && state_ != dsEdit && state_ != dsInsert)
    DatabaseError(SNotEditing, this);
  TRecordBuffer rec = GetActiveRecBuf();
  uint8_t* area = rec != nullptr ? GetCalcArea(rec) : nullptr;
  if (area == nullptr) DatabaseError(SNotEditing, this);
  // Runs before the write, so a rejected value leaves the old one in place.
  field->Validate(buffer);
  WriteCalcField(area, field, buffer);
  // Values filled in during dsCalcFields raise no event; they are derived, not edited.
  if (state_ != dsCalcFields) DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  (void)mode;
  DatabaseErrorFmt(SBlobStreamUnsupported, field->DisplayName(), this);
}

int TDataSet::GetBlobFieldData(int fieldNo, TBlobByteData& buffer) {
  TField* field = fields_.FieldByNumber(fieldNo);
  if (field == nullptr) DatabaseErrorFmt(SFieldNotFound, IntToStr(fieldNo), this);
  std::string bytes = CreateBlobStream(field, bmRead)->ReadAll();
  // The buffer grows when needed but is not shrunk, so the return value, not its size, gives the
  // length of the data.
  if (buffer.size() < bytes.size()) buffer.resize(bytes.size());
  std::memcpy(buffer.data(), bytes.data(), bytes.size());
  return static_cast<int>(bytes.size());
}

bool TDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  (void)buffer;
  return false;
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, TField* field) {
  if (field->FieldKind() != fkData && field->FieldKind() != fkInternalCalc) return Variant::Null();
  TDataSetState saved = state_;
  // Set directly, without an event, so that reading the field picks the buffer belonging to that
  // state. Both paths put the old state back.
  state_ = state;
  try {
    Variant v = field->AsVariant();
    state_ = saved;
    return v;
  } catch (...) {
    state_ = saved;
    throw;
  }
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
  if (field->FieldKind() != fkData) return;
  TDataSetState saved = state_;
  state_ = state;
  try {
    field->SetAsVariant(value);
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
}

// ---------------------------------------------------------------- calculated fields

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  uint8_t* area = GetCalcArea(buffer);
  if (area != nullptr && calcFieldsSize_ > 0)
    std::memset(area, 0, static_cast<size_t>(calcFieldsSize_));
}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ == 0 && !internalCalcFields_) return;
  TDataSetState saved = state_;
  // Makes field access use the given buffer, so a record other than the active one can be
  // calculated.
  state_ = dsCalcFields;
  try {
    CalculateFields(buffer);
  } catch (...) {
    state_ = saved;
    throw;
  }
  state_ = saved;
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  calcBuffer_ = buffer;
  if (state_ != dsInternalCalc) {
    ClearCalcFields(buffer);
    // Lookup fields are filled before OnCalcFields runs, so its handler can use their values.
    for (TField* f : fields_)
      if (f->FieldKind() == fkLookup) CalculateLookupField(f);
  }
  DoOnCalcFields();
}

void TDataSet::CalculateLookupField(TField* field) {
  TDataSet* lookup = field->LookupDataSet();
  // When there is no open lookup dataset, or the key is empty, the field stays null as
  // ClearCalcFields left it.
  if (lookup == nullptr || !lookup->Active()) return;
  Variant key = FieldValues(field->KeyFields());
  if (key.IsNullOrEmpty()) return;
  Variant value = lookup->Lookup(field->LookupKeyFields(), key, field->LookupResultField());
  field->SetAsVariant(value);
}

void TDataSet::DoOnCalcFields() {
  if (OnCalcFields) OnCalcFields(*this);
}

// ---------------------------------------------------------------- searching and filters

bool TDataSet::LocateScan(std::string_view keyFields, const Variant& keyValues,
                          TLocateOptions options, bool keepPosition) {
  CheckBrowseMode();
  std::vector<TField*> keys = GetFieldList(keyFields);
  if (keys.empty()) return false;
  std::vector<Variant> values;
  if (keyValues.IsArray()) values = keyValues.Items();
  else values.push_back(keyValues);
  // Scanning into the spare slot leaves the window and the active record alone, though the
  // underlying cursor moves.
  TRecordBuffer scratch = TempBuffer();
  TRecordBuffer savedCalc = calcBuffer_;
  bool found = false;
  {
    TempState temp(state_, disableCount_, modified_, dsCalcFields);
    CursorPosChanged();
    InternalFirst();
    while (!found && GetRecord(scratch, gmNext, true) == grOK) {
      calcBuffer_ = scratch;
      found = true;
      for (size_t i = 0; i < keys.size() && found; ++i) {
        // Keys without a value are compared with null: with two key fields and one value, the
        // second field must be null to match.
        const Variant want = i < values.size() ? values[i] : Variant::Null();
        Variant have = keys[i]->AsVariant();
        if (want.IsNullOrEmpty() || have.IsNull()) {
          found = want.IsNullOrEmpty() && have.IsNull();
        } else if (have.VarType() == varString) {
          std::string a = have.AsString(), b = want.AsString(formatSettings_);
          bool last = i + 1 == keys.size();
          // Partial matching applies to the last key field. Searching for "Smith" cuts "Smithson"
          // to five characters before comparing.
          if (options.Contains(loPartialKey) && last && a.size() > b.size()) a.resize(b.size());
          found = options.Contains(loCaseInsensitive) ? SameText(a, b) : a == b;
        } else {
          // The sought value is converted to the type of the field, so the text 42 can match a
          // numeric column.
          found = have == want.AsType(have.VarType(), formatSettings_);
        }
      }
    }
    calcBuffer_ = savedCalc;
  }
  if (found && !keepPosition) {
    TBookmark b(static_cast<size_t>(bookmarkSize_));
    GetBookmarkData(scratch, b.data());
    // The cursor is placed on the match for the Resync in Locate. Lookup passes keepPosition and
    // skips this.
    InternalGotoBookmark(b.data());
  }
  CursorPosChanged();
  return found;
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                      TLocateOptions options) {
  CheckBrowseMode();
  DoBeforeScroll();
  // When nothing matches, the window is not rebuilt, and the record that was current remains so.
  found_ = LocateScan(keyFields, keyValues, options, false);
  if (found_) {
    Resync(TResyncModes{rmExact, rmCenter});
    DoAfterScroll();
  }
  return found_;
}

Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields) {
  if (!LocateScan(keyFields, keyValues, {}, true)) return Variant::Null();
  // The scan left the matching record in the spare slot, so nothing may be fetched before the
  // result fields are read.
  TRecordBuffer scratch = TempBuffer();
  TRecordBuffer savedCalc = calcBuffer_;
  TempState temp(state_, disableCount_, modified_, dsCalcFields);
  calcBuffer_ = scratch;
  try {
    Variant v = FieldValues(resultFields);
    calcBuffer_ = savedCalc;
    return v;
  } catch (...) {
    calcBuffer_ = savedCalc;
    throw;
  }
}

bool TDataSet::FindRecord(bool restart, bool goForward) {
  (void)restart;
  (void)goForward;
  return false;
}

void TDataSet::SetFilterText(const std::string& value) {
  if (value == filterText_) return;
  filterText_ = value;
  if (Active() && filtered_) First();
}

void TDataSet::SetFiltered(bool value) {
  if (Active()) {
    // Settles a pending edit while the old filter setting still applies; First then rebuilds the
    // window under the new one.
    CheckBrowseMode();
    filtered_ = value;
    First();
  } else {
    filtered_ = value;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions value) {
  if (value == filterOptions_) return;
  filterOptions_ = value;
  if (Active() && filtered_) First();
}

void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
  onFilterRecord_ = value;
  // There is no equality test as in the other filter setters, so assigning the same handler again
  // also rereads the records.
  if (Active() && filtered_) First();
}

// ---------------------------------------------------------------- event hooks

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(*this);
}

// Generates one Do method per event, which calls the handler if one is set. Exceptions are not
// caught, so a handler that throws in a Before event stops the operation: from BeforePost, the
// record stays in its edit state.
#define TB_EVENT_HOOK(Name) \
  void TDataSet::Do##Name() { \
    if (Name) Name(*this); \
  }
TB_EVENT_HOOK(BeforeOpen)
TB_EVENT_HOOK(AfterOpen)
TB_EVENT_HOOK(BeforeClose)
TB_EVENT_HOOK(AfterClose)
TB_EVENT_HOOK(BeforeInsert)
TB_EVENT_HOOK(AfterInsert)
TB_EVENT_HOOK(BeforeEdit)
TB_EVENT_HOOK(AfterEdit)
TB_EVENT_HOOK(BeforePost)
TB_EVENT_HOOK(AfterPost)
TB_EVENT_HOOK(BeforeCancel)
TB_EVENT_HOOK(AfterCancel)
TB_EVENT_HOOK(BeforeDelete)
TB_EVENT_HOOK(AfterDelete)
TB_EVENT_HOOK(BeforeScroll)
TB_EVENT_HOOK(AfterScroll)
TB_EVENT_HOOK(BeforeRefresh)
TB_EVENT_HOOK(AfterRefresh)
#undef TB_EVENT_HOOK

}  // namespace tb
