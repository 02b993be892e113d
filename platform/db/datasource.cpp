/*
 * Passes what happens in a dataset on to the links that display or follow it. The dataset's events
 * enter at TDataSource::DataEvent; the source refreshes its state, tells its links, and then fires
 * its own handlers. Each link keeps a window over the dataset's buffers, starting at firstRecord_,
 * and turns events into virtual hooks. AddDataLink and RemoveDataLink keep the source's list and
 * the link's back pointer in step. The detail links use the hooks to report a new master record.
 */
#include "platform/db/datasource.h"

#include <algorithm>

namespace tb {

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Links see an inactive source and forget it.
  std::vector<TDataLink*> links = links_;
  // Runs over a copy because each call ends in RemoveDataLink, which erases the link from links_.
  for (TDataLink* l : links) l->SetDataSource(nullptr);
  if (dataSet_ != nullptr) {
    RemoveFreeNotification(dataSet_);
    dataSet_->RemoveDataSource(this);
  }
}

void TDataSource::SetDataSet(TDataSet* value) {
  if (value == dataSet_) return;
  if (IsLinkedTo(value)) DatabaseError(SCircularDataLink, this);
  if (dataSet_ != nullptr) {
    RemoveFreeNotification(dataSet_);
    dataSet_->RemoveDataSource(this);
  }
  if (value != nullptr) {
    FreeNotification(value);
    value->AddDataSource(this);
  }
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_ != nullptr) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  // Climbs from dataset to source to dataset until it meets this source or the chain ends. With
  // detail D following this source, IsLinkedTo(D) is true, so SetDataSet(D) is refused; null gives
  // false, so detaching passes.
  while (dataSet != nullptr) {
    const TDataSource* source = dataSet->GetDataSource();
    if (source == nullptr) break;
    if (source == this) return true;
    dataSet = source->DataSet();
  }
  return false;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == dataSet_) {
    // The dataset is going: it already dropped us from its list.
    dataSet_ = nullptr;
    UpdateState();
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  // The link reads this pointer in UpdateState, so it comes first. The buffer count is refreshed
  // before the link activates, since UpdateRange places the window by it.
  link->dataSource_ = this;
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  // Cleared first so that UpdateState finds no source and turns the link inactive; its hooks then
  // run with DataSource() null.
  link->dataSource_ = nullptr;
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  link->UpdateState();
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
  TDataSetState value = enabled_ && dataSet_ != nullptr ? dataSet_->State() : dsInactive;
  if (value == state_) return;
  TDataSetState prior = state_;
  state_ = value;
  // state_ is already stored, because links read State() while handling this. They are told even
  // during destruction, when the handlers below are skipped.
  NotifyLinks(deUpdateState, 0);
  if (ComponentState().Contains(csDestroying)) return;
  if (OnStateChange) OnStateChange(*this);
  if (prior == dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // A hook may attach or detach links during the loop. The copy keeps the iteration valid, and the
  // lookup in links_ skips a link that has left, comparing only its pointer. Links added meanwhile
  // miss this event.
  std::vector<TDataLink*> links = links_;
  for (TDataLink* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  // State events pass even while the source is inactive, or links could never become active; the
  // rest stop below.
  if (event == deUpdateState || event == deDisabledStateChange) {
    if (event == deUpdateState) UpdateState();
    else NotifyLinks(event, info);
    return;
  }
  if (state_ == dsInactive) return;
  NotifyLinks(event, info);
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* value) {
  if (value == dataSource_) return;
  if (value != nullptr && value->IsLinkedTo(DetailDataSet()))
    DatabaseError(SCircularDataLink, value);
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  if (value != nullptr) value->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  if (value == readOnly_) return;
  readOnly_ = value;
  UpdateState();
}

int TDataLink::ActiveRecord() const {
  if (dataSource_ == nullptr || dataSource_->State() == dsSetKey || DataSet() == nullptr) return 0;
  return DataSet()->activeRecord_ - firstRecord_;
}

void TDataLink::SetActiveRecord(int value) {
  if (dataSource_ == nullptr || dataSource_->State() == dsSetKey || DataSet() == nullptr) return;
  DataSet()->activeRecord_ = value + firstRecord_;
}

void TDataLink::SetBufferCount(int value) {
  if (value == bufferCount_) return;
  bufferCount_ = std::max(value, 1);
  if (active_) {
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

int TDataLink::RecordCount() const {
  if (dataSource_ == nullptr || DataSet() == nullptr) return 0;
  if (dataSource_->State() == dsSetKey) return 1;
  return std::min(DataSet()->recordCount_ - firstRecord_, bufferCount_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_ != nullptr) dataSource_->Edit();
  // editing_ is set by UpdateState when the dataset's state change comes back through the source,
  // so a read-only link returns false.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While UpdateData writes the field, DataEvent ignores the field change that the write causes.
  // The flag is reset on an exception too, or the link would stop hearing record changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::UpdateState() {
  SetActive(dataSource_ != nullptr && dataSource_->State() != dsInactive);
  SetEditing(dataSource_ != nullptr && dsEditModes.Contains(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  if (value) UpdateRange();
  else firstRecord_ = 0;
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (value == editing_) return;
  editing_ = value;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (ds == nullptr) return;
  // lo is the lowest start that still shows the active record, hi the highest that keeps the
  // window inside the buffers. With active record 7, a window of 5 and 10 buffers they are 3 and
  // 5, so a start of 0 becomes 3. The max keeps the bounds ordered, as std::clamp requires.
  int lo = std::max(ds->activeRecord_ - bufferCount_ + 1, 0);
  int hi = std::clamp(ds->bufferCount_ - bufferCount_, 0, ds->activeRecord_);
  firstRecord_ = std::clamp(firstRecord_, lo, std::max(lo, hi));
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      int count = 0;
      if (dataSource_->State() != dsSetKey) {
        // Keep the window over the same records (they moved by info buffers), then move it
        // just enough to show the current record.
        int active = DataSet()->activeRecord_;
        // Example: five rows from 0, active record 4, info -1. Here first becomes -1 and last 3,
        // so count is 1, firstRecord_ returns to 0 and the hook gets DataSetScrolled(1).
        int first = firstRecord_ + static_cast<int>(event == deDataSetScroll ? info : 0);
        int last = first + bufferCount_ - 1;
        if (active > last) count = active - last;
        else if (active < first) count = active - first;
        firstRecord_ = std::max(first + count, 0);
      }
      if (event == deDataSetChange) DataSetChanged();
      else if (event == deDataSetScroll) DataSetScrolled(count);
      else LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- master / detail links

void TMasterDataLink::SetFieldNames(const std::string& value) {
  if (value == fieldNames_) return;
  fieldNames_ = value;
  ActiveChanged();
}

void TMasterDataLink::ResolveFields() {
  fields_.clear();
  if (Active() && !fieldNames_.empty()) fields_ = DataSet()->GetFieldList(fieldNames_);
}

void TMasterDataLink::ActiveChanged() {
  ResolveFields();
  // Fields are resolved even for a closed detail, but it gets no events. An open one gets
  // OnMasterDisable when the master closes or no field names are set.
  if (!detail_->Active()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange();
  } else if (OnMasterDisable) {
    OnMasterDisable();
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || !detail_->Active() || fields_.empty()) return;
  // Null means the whole record changed and passes this test. With fields A and B linked, a change
  // to C is ignored.
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange();
}

void TParamsDataLink::ActiveChanged() {
  if (detail_->Active() && Active() && OnMasterChange) OnMasterChange();
}

void TParamsDataLink::CheckBrowseMode() {
  if (detail_->Active()) detail_->CheckBrowseMode();
}

void TParamsDataLink::RecordChanged(TField* field) {
  if (field != nullptr) return;  // a field edit in progress is not a new master record
  if (DataSource()->State() == dsSetKey || !detail_->Active()) return;
  if (OnMasterChange) OnMasterChange();
}

}  // namespace tb
