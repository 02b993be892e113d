// TDataSource and the data links: how grids, edits and detail datasets follow a dataset.
//
// A TDataSource names one dataset; data links attach to the source and receive its dataset's
// notifications: state changes, record and field changes, scrolling, layout changes. A link
// may ask for several record buffers (grids show BufferCount records) and sees them as
// ActiveRecord 0 .. RecordCount-1 of its own window over the dataset's buffers.
//
// Master / detail: a TMasterDataLink (the detail table owns it) reports a change of the master
// fields' values to OnMasterChange, which sets the detail's range; a TParamsDataLink (the
// detail query owns it) calls OnMasterChange too, where the query fills its parameters from
// the master record and re-opens.
//
// Ownership: a data source is a component (its owner frees it); it does not own its dataset or
// its links. A link belongs to whatever made it (a grid, an edit, a detail dataset) and leaves
// its source when destroyed; a source going away detaches its links (DataSource becomes null).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/db/classes.h"
#include "platform/db/dataset.h"
#include "platform/db/dbtypes.h"

namespace tb {

class TDataLink;
class TDataSource;

using TDataSourceNotifyEvent = std::function<void(TDataSource& sender)>;
// field: the field that changed, or null for a change of the record / dataset.
using TDataChangeEvent = std::function<void(TDataSource& sender, TField* field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  // Detaches every link (their DataSource becomes null) and leaves the dataset.
  ~TDataSource() override;
  std::string ClassName() const override { return "TDataSource"; }

  TDataSet* DataSet() const { return dataSet_; }
  // Moves to another dataset (null: none). A dataset that follows this source (directly or
  // through its own source) raises "Circular datalinks are not allowed".
  void SetDataSet(TDataSet* value);
  // Disabled: links see an inactive dataset.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // Edit() puts the dataset into edit state only when AutoEdit (default True).
  bool AutoEdit() const { return autoEdit_; }
  void SetAutoEdit(bool value) { autoEdit_ = value; }
  // dsInactive when there is no dataset or the source is disabled, else the dataset's state.
  TDataSetState State() const { return state_; }
  // Starts editing the dataset when AutoEdit and the state is browse.
  void Edit();
  bool IsLinkedTo(const TDataSet* dataSet) const;
  int LinkCount() const { return static_cast<int>(links_.size()); }

  TDataSourceNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TDataSourceNotifyEvent OnUpdateData;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  // From the dataset: passes event to every link and fires the source's events.
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);
  void UpdateState();

  TDataSet* dataSet_ = nullptr;  // not owned; free-notified
  std::vector<TDataLink*> links_;  // not owned; each leaves when destroyed
  TDataSetState state_ = dsInactive;
  bool enabled_ = true;
  bool autoEdit_ = true;
};

// A client of a data source: a grid, an edit control or a detail dataset.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  // Leaves its data source.
  virtual ~TDataLink();

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* value);
  TDataSet* DataSet() const;
  // The source's dataset is open and the source enabled.
  bool Active() const { return active_; }
  // The dataset is in an edit state through this link.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  // Index of the current record within this link's window (0..RecordCount-1).
  int ActiveRecord() const;
  // Makes record index of the window the dataset's active buffer for reading (grids paint
  // several records this way); restore it afterwards.
  void SetActiveRecord(int value);
  // How many records this link wants buffered (grids: their visible rows).
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int value);
  // Filled records in the window.
  int RecordCount() const;
  // Asks the source to edit; True when the dataset is now in an edit state.
  bool Edit();
  // Writes the control's value into its field (UpdateData), once per update cycle.
  void UpdateRecord();

 protected:
  // Hooks (base: nothing).
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* field) { (void)field; }
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  // The dataset this link's dataset follows must not feed back (circular check).
  virtual TDataSet* DetailDataSet() const { return nullptr; }

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;  // not owned; tells us when it goes
  int firstRecord_ = 0;  // dataset buffer index of this window's first record
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

// Base of the links a detail dataset keeps to its master.
class TDetailDataLink : public TDataLink {
 public:
  TDataSet* DetailDataSet() const override { return nullptr; }
};

// The detail table's link: MasterFields ("A;B") of the master dataset; OnMasterChange fires
// when the link becomes active and whenever the record changes or one of those fields changes;
// OnMasterDisable when the master closes.
class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}
  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& value);
  // The master fields resolved while active.
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* DetailDataSet() const override { return detail_; }

  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void ResolveFields();
  TDataSet* detail_;  // not owned: the detail dataset owns this link
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

// The detail query's link: OnMasterChange on activation and on every record change of the
// master (the query then takes its unbound parameters from the master's fields of the same
// names, TParams::SetFromDataSet).
class TParamsDataLink : public TDetailDataLink {
 public:
  explicit TParamsDataLink(TDataSet* detail) : detail_(detail) {}
  TDataSet* DetailDataSet() const override { return detail_; }

  std::function<void()> OnMasterChange;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;  // not owned: the detail dataset owns this link
};

}  // namespace tb
