/*
 * Shows a dataset as grid rows without reading all its values up front. Rebuild takes the list of
 * records, as plain record numbers where the dataset allows it and as bookmarks otherwise;
 * BuildRows filters, sorts and groups that list into display rows; SyncFocusToDataSet then puts
 * the focus on the row of the dataset's current record. Cell values are read in blocks when first
 * asked for, or in one pass when all are compared. While the grid moves the dataset for its own
 * reading, reading_ holds back the link's notices. A cell edit keeps the dataset in edit state,
 * and the grid does not walk it until that ends.
 */
#include "platform/ui/dbgrid.h"

#include <algorithm>
#include <numeric>

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/db/fieldkinds.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {

// The grid's link to its data source: every change re-reads (re-counts when rows are record
// numbers), a scroll moves the focused row.
class TGridLink : public TDataLink {
 public:
  explicit TGridLink(TDBGrid& grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_.DataChanged(); }
  void DataSetChanged() override { grid_.DataChanged(); }
  void LayoutChanged() override { grid_.DataChanged(); }
  void RecordChanged(TField* /*field*/) override { grid_.DataChanged(); }
  void DataSetScrolled(int /*distance*/) override { grid_.RecordMoved(); }

 private:
  TDBGrid& grid_;
};

namespace {

bool IsNumericType(TFieldType t) {
  switch (t) {
    // Dates and times count as numeric here, so they sort by value and take part in totals such as
    // the earliest or latest date.
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
    case ftAutoInc: case ftLargeint: case ftFMTBcd: case ftDate: case ftTime: case ftDateTime:
    case ftTimeStamp:
      return true;
    default: return false;
  }
}

bool IsDateType(TFieldType t) {
  return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp;
}

// Records read in one go when a record's values are first asked for (about a few pages).
constexpr int kReadBlock = 64;

const TGridStyle& PlainStyle() {
  // Static, because RowStyle hands out its address.
  static const TGridStyle plain{"", clDefault, clDefault, false};
  return plain;
}

}  // namespace

// The cell editor has no parent; the grid passes keys to it from its own key handlers.
TDBGrid::TDBGrid(TWinControl* parent, std::string name)
    : TControl(parent, std::move(name)),
      link_(std::make_unique<TGridLink>(*this)),
      editor_(std::make_unique<TEdit>(nullptr, this->Name() + ".CellEditor")) {
  // Each change of the editor shows in the grid's cell.
  editor_->OnChange = [this](TUiComponent&) { Changed(TChange::Value); };
}

TDBGrid::~TDBGrid() = default;

TDataSource* TDBGrid::DataSource() const { return link_->DataSource(); }

TDataSet* TDBGrid::DataSet() const { return link_->DataSource() ? link_->DataSet() : nullptr; }

void TDBGrid::SetDataSource(TDataSource* source) {
  // Binding to an open dataset re-reads through the link already: read once.
  const int before = rebuilds_;
  link_->SetDataSource(source);
  // An unchanged count means that the link caused no rebuild, so the grid still shows the former
  // source and must refresh itself.
  if (rebuilds_ == before) Refresh();
}

// --- Columns ---

void TDBGrid::SetColumns(std::vector<TGridColumn> columns) {
  columns_ = std::move(columns);
  // Filters are held by column position and would otherwise apply to whichever columns now stand
  // there.
  filters_.clear();
  Changed(TChange::Items);
  Refresh();
}

void TDBGrid::AddColumn(TGridColumn column) {
  columns_.push_back(std::move(column));
  Changed(TChange::Items);
  Refresh();
}

TGridColumn& TDBGrid::Column(int index) { return columns_.at(size_t(index)); }

int TDBGrid::ColumnByField(std::string_view fieldName) const {
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (SameText(columns_[i].FieldName, fieldName)) return int(i);
  }
  return -1;
}

void TDBGrid::SetColumnVisible(int index, bool visible) {
  Column(index).Visible = visible;
  Changed(TChange::Items);
}

std::string TDBGrid::ColumnCaption(int index) const {
  const TGridColumn& c = columns_.at(size_t(index));
  std::string caption = c.FieldName;
  if (!c.Caption.empty()) {
    caption = c.Caption;
  } else if (TDataSet* ds = DataSet()) {
    if (TField* f = ds->FindField(c.FieldName)) caption = f->DisplayLabel();
  }
  if (const std::optional<std::string>& filter = ColumnFilter(index)) {
    // A check box's filter reads as the box does: ticked "Yes", unticked "No".
    const bool box = c.EditKind == TGridEditKind::CheckBox;
    // A text column captioned City and filtered on Oslo reads "City=Oslo"; a check box column
    // Active filtered on True reads "Active=Yes".
    caption += "=" + (!box ? *filter : *filter == "True" ? std::string("Yes") : std::string("No"));
  }
  return caption;
}

bool TDBGrid::Filtered() const {
  return std::any_of(filters_.begin(), filters_.end(), [](const auto& f) { return f.has_value(); });
}

const std::optional<std::string>& TDBGrid::ColumnFilter(int column) const {
  // A static empty value lets the function return a reference even for a column without a slot in
  // filters_, which may be shorter than columns_.
  static const std::optional<std::string> kNone;
  return column >= 0 && column < int(filters_.size()) ? filters_[size_t(column)] : kNone;
}

void TDBGrid::SetColumnFilter(int column, std::optional<std::string> value) {
  if (column < 0 || column >= int(columns_.size())) return;
  if (filters_.size() < columns_.size()) filters_.resize(columns_.size());
  // nullopt removes the filter. An empty string is still a filter and keeps the records whose raw
  // value is empty, null fields among them.
  filters_[size_t(column)] = std::move(value);
  RebuildOrBuildRows();
  // The dataset's record may now be filtered out: the first row shown becomes current.
  if (focusedRow_ < 0 && !rows_.empty()) SetFocusedRow(0);
  Changed(TChange::Items);
}

void TDBGrid::SetShowFooter(bool on) {
  showFooter_ = on;
  Changed(TChange::Rows);
}

bool TDBGrid::NumericColumn(int column) const {
  // numeric_ dates from the last Rebuild, so a column added while updates are held back counts as
  // not numeric until then.
  return column >= 0 && column < int(numeric_.size()) && numeric_[size_t(column)];
}

// --- Snapshot ---

TDBGrid::TValues TDBGrid::ReadValues(TDataSet& ds) const {
  // Three lists run parallel to the columns: Texts for display, Raw for filters, groups and text
  // order, Numbers for numeric order and totals. A null leaves Raw empty and Numbers at 0, so it
  // counts as 0 in a sum or an average.
  TValues r;
  const TFormatSettings& fs = ds.FormatSettings();
  for (const TGridColumn& c : columns_) {
    TField* f = ds.FindField(c.FieldName);
    std::string text, raw;
    long double number = 0;
    if (f && !f->IsNull()) {
      raw = f->AsString();
      if (IsNumericType(f->DataType())) number = f->AsFloat();
      if (c.DisplayFormat.empty()) {
        text = f->DisplayText();
      } else if (IsDateType(f->DataType())) {
        // Dates are tested before numbers because IsNumericType accepts them as well, and
        // FormatFloat would then show the bare day number.
        text = FormatDateTime(c.DisplayFormat, f->AsDateTime(), fs);
      } else if (IsNumericType(f->DataType())) {
        text = FormatFloat(c.DisplayFormat, number, fs);
      } else {
        text = f->DisplayText();
      }
    } else if (f) {
      text = f->DisplayText();
    }
    r.Texts.push_back(std::move(text));
    r.Raw.push_back(std::move(raw));
    r.Numbers.push_back(number);
  }
  return r;
}

const TDBGrid::TValues& TDBGrid::Values(int record) const {
  const std::unique_ptr<TValues>& held = values_.at(size_t(record));
  // Reads ahead from the wanted record: asking for record 200 reads up to 64 records, 200 to 263,
  // so painting the following rows needs no further pass.
  if (!held) LoadValues(record, kReadBlock);
  if (held) return *held;
  // The dataset cannot move now (a record is being edited): the current record is read in
  // place, any other shows empty until the edit ends.
  TDataSet* ds = DataSet();
  scratch_ = ds && ds->Active() && RecordOfCurrent(record) == record ? ReadValues(*ds) : TValues{};
  // An unreadable record still gets one entry per column, so callers can index by column without
  // checking.
  if (scratch_.Texts.empty()) {
    scratch_.Texts.assign(columns_.size(), {});
    scratch_.Raw.assign(columns_.size(), {});
    scratch_.Numbers.assign(columns_.size(), 0);
  }
  return scratch_;
}

void TDBGrid::LoadValues(int first, int count) const {
  TDataSet* ds = DataSet();
  // Only a browsing dataset may be walked, since moving off an edited record would post it. The
  // call then returns with the values still unread, which Values allows for.
  if (!ds || !ds->Active() || ds->State() != dsBrowse || first < 0 || first >= int(values_.size())) {
    return;
  }
  // A negative count means up to the last record. Otherwise the end is cut to the list: first 200
  // with count 64 in a list of 230 stops at 230.
  const int end = count < 0 ? int(values_.size()) : std::min(int(values_.size()), first + count);
  while (first < end && values_[size_t(first)]) ++first;
  if (first >= end) return;
  // When the starting record can no longer be found there is no place to begin, so nothing is
  // read.
  if (!live_ && !ds->BookmarkValid(bookmarks_[size_t(first)])) return;
  if (count < 0) ++walks_;
  // Set before the walk moves anything: a scroll or change notice would otherwise rebuild the
  // lists this loop is filling.
  reading_ = true;
  try {
    TDataSetWalk walk(*ds);
    if (live_) {
      // Record indexes start at 0 and the dataset's record numbers at 1.
      ds->SetRecNo(first + 1);
    } else {
      ds->GotoBookmark(bookmarks_[size_t(first)]);
    }
    // Records follow in dataset order; a record that is not the one expected ends the pass.
    for (int i = first; i < end && !ds->Eof(); ++i) {
      if (!values_[size_t(i)]) {
        // Guards against values landing under the wrong record when the dataset has changed since
        // the list was taken. The first record needs no check by bookmark, as the walk has just
        // gone to it.
        if (live_ ? ds->RecNo() != i + 1
                  : i != first && ds->GetBookmark() != bookmarks_[size_t(i)])
          break;
        values_[size_t(i)] = std::make_unique<TValues>(ReadValues(*ds));
      }
      ds->Next();
    }
    // Finish moves the dataset back, so it has to run while reading_ is still set.
    walk.Finish();
  } catch (...) {
    // A flag left set would make the grid ignore every later notice from its data source.
    reading_ = false;
    throw;
  }
  reading_ = false;
}

void TDBGrid::Refresh() { Rebuild(); }

void TDBGrid::DataChanged() {
  if (reading_) return;
  Rebuild();
}

void TDBGrid::RecordMoved() {
  if (reading_) return;
  SyncFocusToDataSet();
}

void TDBGrid::Rebuild() {
  // Between BeginUpdate and EndUpdate the request is only noted, so many changes cost one rebuild
  // at the end.
  if (updateCount_ > 0) {
    pendingRebuild_ = true;
    return;
  }
  pendingRebuild_ = false;
  ++rebuilds_;
  TDataSet* ds = DataSet();
  numeric_.assign(columns_.size(), false);
  if (ds && ds->Active()) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (TField* f = ds->FindField(columns_[i].FieldName)) numeric_[i] = IsNumericType(f->DataType());
    }
  }
  if (!ds || !ds->Active()) {
    live_ = false;
    recordCount_ = 0;
    bookmarks_.clear();
    values_.clear();
  } else if (ds->State() == dsEdit || ds->State() == dsInsert) {
    // Walking would post the pending change: only the record being edited is refreshed.
    const int current = RecordOfCurrent(FocusedRecord());
    if (current >= 0) values_[size_t(current)] = std::make_unique<TValues>(ReadValues(*ds));
  } else if (CanReadByRecordNumber(*ds)) {
    // Rows are record numbers: a count is all there is to take; values are read when asked.
    live_ = true;
    bookmarks_.clear();
    // A negative count would turn into a huge size in the cast below, so it is taken as 0.
    recordCount_ = std::max(ds->RecordCount(), 0);
    // Cleared before resizing, because resize alone would keep the old values of the records that
    // remain.
    values_.clear();
    values_.resize(size_t(recordCount_));
  } else {
    // One pass keeps each record's bookmark; values are read when asked for.
    live_ = false;
    ++walks_;
    reading_ = true;
    try {
      // Collected aside and moved into place only after the whole pass, so an error midway leaves
      // the former record list intact.
      std::vector<TBookmark> fresh;
      {
        TDataSetWalk walk(*ds);
        // The count only sizes the reservation; the walk itself decides how many records there
        // are.
        if (const int n = ds->RecordCount(); n > 0) fresh.reserve(size_t(n));
        ds->First();
        while (!ds->Eof()) {
          fresh.push_back(ds->GetBookmark());
          ds->Next();
        }
        walk.Finish();
      }
      bookmarks_ = std::move(fresh);
      recordCount_ = int(bookmarks_.size());
      values_.clear();
      values_.resize(bookmarks_.size());
    } catch (...) {
      reading_ = false;
      throw;
    }
    reading_ = false;
  }
  BuildRows();
  // Comes after BuildRows, which fills the record-to-row map that the focus is looked up in.
  SyncFocusToDataSet();
}

void TDBGrid::BuildRows() {
  const bool sorted = sortColumn_ >= 0 && sortColumn_ < int(columns_.size());
  const bool grouped = groupColumn_ >= 0 && groupColumn_ < int(columns_.size());
  const bool filtered = Filtered();
  // Sorting, grouping and filtering compare every record: the unread ones are read in one pass.
  if (sorted || grouped || filtered) LoadValues(0, -1);
  // Holds record indexes, starting in dataset order; filtering and sorting rearrange these and
  // leave the records and their values where they are.
  std::vector<int> order(static_cast<size_t>(recordCount_));
  std::iota(order.begin(), order.end(), 0);
  if (filtered) {
    std::erase_if(order, [&](int record) {
      const TValues& v = Values(record);
      // A record has to match every set filter, by exact comparison of the raw text.
      for (size_t c = 0; c < filters_.size() && c < columns_.size(); ++c)
        if (filters_[c] && v.Raw[c] != *filters_[c]) return true;
      return false;
    });
  }
  auto less = [&](int column, int a, int b) {
    const TValues& x = Values(a);
    const TValues& y = Values(b);
    if (NumericColumn(column)) return x.Numbers[size_t(column)] < y.Numbers[size_t(column)];
    return CompareText(x.Raw[size_t(column)], y.Raw[size_t(column)]) < 0;
  };
  if (sorted) {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      // Descending swaps the arguments instead of negating the result, which keeps the order
      // strict and equal records in dataset order. Values 5, 7, 7 become the two 7s in their
      // original order, then 5.
      return sortDescending_ ? less(sortColumn_, b, a) : less(sortColumn_, a, b);
    });
  }
  rows_.clear();
  if (!grouped) {
    rows_.resize(order.size());
    for (size_t r = 0; r < order.size(); ++r) rows_[r].Record = order[r];
  } else {
    // Sorting by group second, and stably, keeps the order made by the sort column inside each
    // group. Groups themselves run ascending whatever the sort direction.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return less(groupColumn_, a, b); });
    for (size_t i = 0; i < order.size();) {
      const TValues& first = Values(order[i]);
      size_t j = i;
      // Finds the end of the run with the same raw value: for keys A, A, B the first group spans 0
      // to 2 and holds two records, the next spans 2 to 3.
      while (j < order.size() && Values(order[j]).Raw[size_t(groupColumn_)] == first.Raw[size_t(groupColumn_)]) {
        ++j;
      }
      const std::string& key = first.Raw[size_t(groupColumn_)];
      // Collapsed groups are remembered by key and not by row, so they stay collapsed when sorting
      // or a rebuild moves them.
      const bool expanded = std::find(collapsed_.begin(), collapsed_.end(), key) == collapsed_.end();
      // The header shows the formatted text but is identified by the raw value, and it carries the
      // record count even when collapsed.
      rows_.push_back(TGridRow{TGridRowKind::Group, -1, first.Texts[size_t(groupColumn_)],
                               int(j - i), expanded, key});
      if (expanded) {
        for (size_t k = i; k < j; ++k) rows_.push_back(TGridRow{TGridRowKind::Data, order[k], {}, 0, true, {}});
        if (showGroupFooters_) {
          const std::vector<int> records(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(j));
          TGridRow footer{TGridRowKind::GroupFooter, -1, {}, int(j - i), true, key};
          footer.FooterTexts.resize(columns_.size());
          TDataSet* ds = DataSet();
          const TFormatSettings fs = ds ? ds->FormatSettings() : TFormatSettings{};
          for (size_t c = 0; c < columns_.size(); ++c) {
            const TGridColumn& col = columns_[c];
            if (col.Footer == TFooterKind::None) continue;
            // A group footer without a format of its own uses the one of the grid's footer.
            const std::string& format = col.GroupFooterFormat.empty() ? col.FooterFormat : col.GroupFooterFormat;
            const long double v = Aggregate(int(c), records);
            footer.FooterTexts[c] = format.empty() ? FloatToStr(v, fs) : FormatFloat(format, v, fs);
          }
          rows_.push_back(std::move(footer));
        }
      }
      i = j;
    }
  }
  // Records hidden by a filter or a collapsed group keep -1, which later means that they have no
  // row to focus.
  rowOfRecord_.assign(size_t(recordCount_), -1);
  dataIndex_.assign(rows_.size(), 0);
  int data = 0;
  for (size_t r = 0; r < rows_.size(); ++r) {
    // Counts the data rows above each row, so that group rows do not disturb the striping: Group,
    // Data, Data, Group, Data gives 0, 0, 1, 2, 2.
    dataIndex_[r] = data;
    if (rows_[r].Kind == TGridRowKind::Data) {
      rowOfRecord_[size_t(rows_[r].Record)] = int(r);
      ++data;
    }
  }
  Changed(TChange::Rows);
}

bool TDBGrid::CanReadByRecordNumber(TDataSet& ds) const {
  // Record numbers can serve as rows only while the grid shows the dataset's own order in full.
  if (sortColumn_ >= 0 || groupColumn_ >= 0 || Filtered() || !ds.IsSequenced()) return false;
  // A dataset that gives no record numbers (the framework's default) is walked.
  return ds.IsEmpty() || ds.RecNo() > 0;
}

void TDBGrid::RebuildOrBuildRows() {
  TDataSet* ds = DataSet();
  // A full rebuild is needed only when the change switches between record numbers and bookmarks,
  // for example when the first sort is set. Otherwise the record list still holds and only the
  // rows are arranged again.
  if (ds && ds->Active() && ds->State() == dsBrowse && CanReadByRecordNumber(*ds) != live_) {
    Rebuild();
    return;
  }
  BuildRows();
  SyncFocusToDataSet();
}

int TDBGrid::RecordOfCurrent(int hint) const {
  TDataSet* ds = DataSet();
  if (!ds || !ds->Active() || ds->IsEmpty()) return -1;
  if (live_) {
    const int record = ds->RecNo() - 1;
    // A position outside the counted records, such as one the dataset gives no number for, has no
    // record here.
    return record >= 0 && record < recordCount_ ? record : -1;
  }
  const TBookmark bm = ds->GetBookmark();
  if (bm.empty()) return -1;
  // The record the grid just moved to, or the dataset's own position, before a full search.
  if (hint >= 0 && hint < int(bookmarks_.size()) && bookmarks_[size_t(hint)] == bm) return hint;
  for (size_t i = 0; i < bookmarks_.size(); ++i) {
    if (bookmarks_[i] == bm) return int(i);
  }
  return -1;
}

int TDBGrid::FocusedRecord() const {
  if (focusedRow_ < 0 || focusedRow_ >= int(rows_.size())) return -1;
  // Group and footer rows carry no record, so they also give -1.
  return rows_[size_t(focusedRow_)].Kind == TGridRowKind::Data ? rows_[size_t(focusedRow_)].Record : -1;
}

void TDBGrid::SyncFocusToDataSet(int hint) {
  const int record = RecordOfCurrent(hint >= 0 ? hint : FocusedRecord());
  // The current record may be filtered out or lie in a collapsed group; then no row has the focus.
  const int row = record >= 0 && record < int(rowOfRecord_.size()) ? rowOfRecord_[size_t(record)] : -1;
  if (row == focusedRow_) return;
  focusedRow_ = row;
  Changed(TChange::Selection);
  if (OnFocusedRowChanged) OnFocusedRowChanged(*this);
}

void TDBGrid::MoveToRecord(int record) {
  TDataSet* ds = DataSet();
  if (!ds || record < 0 || record >= recordCount_) return;
  // Another row ends the cell's edit as Enter does (the dataset cannot move while editing).
  if (editing_) EndCellEdit(true);
  if (live_) {
    ds->SetRecNo(record + 1);
  } else {
    ds->GotoBookmark(bookmarks_[size_t(record)]);
  }
  // Does nothing if the link's scroll notice has already moved the focus; the hint spares a search
  // through all bookmarks.
  SyncFocusToDataSet(record);
}

void TDBGrid::SetFocusedColumn(int column) {
  if (column >= 0 && column < int(columns_.size()) && columns_[size_t(column)].Visible) focusedColumn_ = column;
}

void TDBGrid::SetFocusedRow(int row) {
  if (row < 0 || row >= int(rows_.size())) return;
  if (rows_[size_t(row)].Kind == TGridRowKind::Data) {
    // For a data row the dataset moves and the focus follows it. A group or footer row only takes
    // the grid's focus, and the dataset stays on its record.
    MoveToRecord(rows_[size_t(row)].Record);
    return;
  }
  if (row == focusedRow_) return;
  focusedRow_ = row;
  Changed(TChange::Selection);
  if (OnFocusedRowChanged) OnFocusedRowChanged(*this);
}

std::string TDBGrid::CellText(int row, int column) const {
  const TGridRow& r = rows_.at(size_t(row));
  if (r.Kind == TGridRowKind::GroupFooter) return r.FooterTexts.at(size_t(column));
  if (r.Kind != TGridRowKind::Data) return {};
  return Values(r.Record).Texts.at(size_t(column));
}

std::string TDBGrid::RecordValue(int record, std::string_view fieldName) const {
  const int column = ColumnByField(fieldName);
  // Takes a record index and not a row, so values of filtered or collapsed records can be read
  // too.
  if (column < 0) throw EUiError("Grid " + Name() + " has no column for field " + std::string(fieldName));
  if (record < 0 || record >= recordCount_) throw EUiError("Grid " + Name() + " has no record " + std::to_string(record));
  return Values(record).Raw.at(size_t(column));
}

// --- Footer ---

long double TDBGrid::FooterValue(int column) const {
  const TGridColumn& c = columns_.at(size_t(column));
  // A count needs no values, so nothing is read for it. Footer totals cover the whole record list,
  // whatever filter or collapsed group is in force.
  if (c.Footer == TFooterKind::Count) return static_cast<long double>(recordCount_);
  if (c.Footer == TFooterKind::None || recordCount_ == 0) return 0;
  // One pass reads everything still missing, instead of a block at a time as Values would.
  LoadValues(0, -1);
  std::vector<int> all(static_cast<size_t>(recordCount_));
  std::iota(all.begin(), all.end(), 0);
  return Aggregate(column, all);
}

long double TDBGrid::Aggregate(int column, const std::vector<int>& records) const {
  const TGridColumn& c = columns_.at(size_t(column));
  if (c.Footer == TFooterKind::Count) return static_cast<long double>(records.size());
  // An empty list leaves here, before front() and the division for the average.
  if (c.Footer == TFooterKind::None || records.empty()) return 0;
  long double sum = 0;
  // Both extremes start from the first record and not from 0; otherwise the minimum of 5 and 8
  // would come out as 0.
  long double lo = Values(records.front()).Numbers[size_t(column)];
  long double hi = lo;
  for (const int i : records) {
    const long double v = Values(i).Numbers[size_t(column)];
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  switch (c.Footer) {
    case TFooterKind::Sum: return sum;
    case TFooterKind::Min: return lo;
    case TFooterKind::Max: return hi;
    case TFooterKind::Average: return sum / static_cast<long double>(records.size());
    default: return 0;
  }
}

std::string TDBGrid::FooterText(int column) const {
  const TGridColumn& c = columns_.at(size_t(column));
  if (c.Footer == TFooterKind::None) return {};
  TDataSet* ds = DataSet();
  const TFormatSettings fs = ds ? ds->FormatSettings() : TFormatSettings{};
  const long double v = FooterValue(column);
  return c.FooterFormat.empty() ? FloatToStr(v, fs) : FormatFloat(c.FooterFormat, v, fs);
}

// --- Sorting and grouping ---

void TDBGrid::SetSort(int column, bool descending) {
  // A column of -1 turns sorting off, after which the grid can go back to reading by record
  // number.
  sortColumn_ = column;
  sortDescending_ = descending;
  RebuildOrBuildRows();
}

void TDBGrid::UserClickHeader(int column) {
  if (!BeginUserAction()) {
    EndUserAction();
    return;
  }
  const bool checkFilter = column >= 0 && column < int(columns_.size()) && columns_[size_t(column)].Filterable &&
                           columns_[size_t(column)].EditKind == TGridEditKind::CheckBox;
  if (checkFilter) {
    // Every row -> the ticked rows -> the unticked rows -> every row.
    const std::optional<std::string>& now = ColumnFilter(column);
    // The next value is complete before SetColumnFilter runs, which matters because now refers to
    // the very entry that call overwrites.
    SetColumnFilter(column, !now ? std::optional<std::string>("True")
                            : *now == "True" ? std::optional<std::string>("False")
                                             : std::nullopt);
  } else {
    // The first click on a column sorts it ascending and further clicks flip the direction;
    // another column starts ascending again.
    SetSort(column, column == sortColumn_ ? !sortDescending_ : false);
  }
  EndUserAction();
}

void TDBGrid::SetGroupColumn(int column) {
  groupColumn_ = column;
  // The remembered keys are values of the former group column and mean nothing for the new one.
  collapsed_.clear();
  RebuildOrBuildRows();
}

void TDBGrid::SetShowGroupFooters(bool on) {
  if (showGroupFooters_ == on) return;
  showGroupFooters_ = on;
  if (groupColumn_ >= 0) RebuildOrBuildRows();
}

void TDBGrid::SetExpanded(int row, bool expanded) {
  const TGridRow& r = rows_.at(size_t(row));
  if (r.Kind != TGridRowKind::Group || r.Expanded == expanded) return;
  const std::string key = r.GroupKey;
  if (expanded) {
    collapsed_.erase(std::remove(collapsed_.begin(), collapsed_.end(), key), collapsed_.end());
  } else {
    collapsed_.push_back(key);
  }
  BuildRows();
  // The value is -2 and not -1, because a current record hidden by the collapse gives -1 and that
  // change has to be announced as well.
  focusedRow_ = -2;  // force the notification below when the row index moved
  SyncFocusToDataSet();
}

void TDBGrid::ExpandAll() {
  collapsed_.clear();
  BuildRows();
  SyncFocusToDataSet();
}

void TDBGrid::CollapseAll() {
  // Nothing is lost by clearing first, since collapsed groups still have their header row and are
  // collected again below.
  collapsed_.clear();
  for (const TGridRow& r : rows_) {
    if (r.Kind == TGridRowKind::Group) collapsed_.push_back(r.GroupKey);
  }
  BuildRows();
  SyncFocusToDataSet();
}

// --- Incremental search ---

int TDBGrid::SearchColumn() const { return sortColumn_ >= 0 ? sortColumn_ : incSearchColumn_; }

bool TDBGrid::Search(const std::string& text) {
  const int column = SearchColumn();
  if (column < 0 || column >= int(columns_.size())) return false;
  const std::string want = AnsiUpperCase(text);
  LoadValues(0, -1);
  // Looks through the rows from the top, as displayed; records in collapsed groups have no row and
  // are not found.
  for (const TGridRow& r : rows_) {
    if (r.Kind != TGridRowKind::Data) continue;
    const std::string& cell = Values(r.Record).Texts[size_t(column)];
    // Matches the beginning of the displayed text, ignoring case: "an" finds "Anna". A cell
    // shorter than the search text cannot match.
    if (AnsiUpperCase(cell.substr(0, want.size())) == want) {
      MoveToRecord(r.Record);
      return true;
    }
  }
  return false;
}

void TDBGrid::ClearSearch() {
  if (searchText_.empty()) return;
  // Changes no focus; only the search text goes.
  searchText_.clear();
  Changed(TChange::Rows);
}

// --- Styles ---

const TGridStyle* TDBGrid::RowStyle(int row) {
  const TGridRow& r = rows_.at(size_t(row));
  if (r.Kind == TGridRowKind::Group) {
    const TGridStyle* g = FindGridStyle(StyleSheet.Group);
    return g ? g : &PlainStyle();
  }
  if (r.Kind == TGridRowKind::GroupFooter) {
    const TGridStyle* f = FindGridStyle(StyleSheet.Footer);
    return f ? f : &PlainStyle();
  }
  if (OnGetRowStyle) {
    // A style named by the handler wins; a name without a style falls through to the alternating
    // row styles.
    if (const TGridStyle* s = FindGridStyle(OnGetRowStyle(*this, r.Record))) return s;
  }
  const int dataIndex = dataIndex_.at(size_t(row));
  const bool bold = OnGetRowBold && OnGetRowBold(*this, r.Record);
  const TGridStyle* s = FindGridStyle(dataIndex % 2 == 0 ? (bold ? StyleSheet.EvenRowsBold : StyleSheet.EvenRows)
                                                         : (bold ? StyleSheet.OddRowsBold : StyleSheet.OddRows));
  // Callers get a usable style in every case, never null.
  return s ? s : &PlainStyle();
}

// --- Updates ---

void TDBGrid::BeginUpdate() { ++updateCount_; }

void TDBGrid::EndUpdate() {
  // An EndUpdate without a BeginUpdate is ignored. With nested pairs only the outermost one
  // rebuilds, and only if a rebuild was asked for meanwhile.
  if (updateCount_ == 0) return;
  if (--updateCount_ == 0 && pendingRebuild_) Rebuild();
}

// --- What the user did ---

void TDBGrid::UserSelectRow(int row) {
  // EndUserAction follows even when BeginUserAction refuses, and the other user handlers of the
  // grid do the same.
  if (BeginUserAction()) SetFocusedRow(row);
  EndUserAction();
}

void TDBGrid::UserDblClickRow(int row) {
  if (BeginUserAction()) {
    SetFocusedRow(row);
    if (OnDblClick) OnDblClick(*this);
  }
  EndUserAction();
}

namespace {

// Writes one field of the focused record in its own edit; a failure cancels the edit.
template <class Fn>
void EditField(TDataSet& ds, TField& field, Fn write) {
  ds.Edit();
  try {
    write(field);
    ds.Post();
  } catch (...) {
    // Cancelling before the error goes on returns the dataset to browsing, so the grid can read it
    // again. This covers a refused post as well as a refused value.
    ds.Cancel();
    throw;
  }
}

}  // namespace

void TDBGrid::UserToggleCell(int row, int column) {
  if (BeginUserAction() && editable_ && columns_.at(size_t(column)).EditKind == TGridEditKind::CheckBox) {
    // Has to come first: it moves the dataset to that row, and the field below belongs to
    // whichever record is current.
    SetFocusedRow(row);
    if (TDataSet* ds = DataSet()) {
      TField* f = ds->FieldByName(columns_[size_t(column)].FieldName);
      EditField(*ds, *f, [](TField& fld) { fld.SetAsBoolean(!fld.AsBoolean()); });
    }
  }
  EndUserAction();
}

void TDBGrid::UserEditCell(int row, int column, const std::string& text) {
  if (BeginUserAction() && column == EditColumn()) {
    SetFocusedRow(row);
    if (BeginCellEdit()) {
      // Uses the same editor path as typing, so a refused text stays open in the cell for
      // correction.
      editor_->SetText(text);
      EndCellEdit(true);
    }
  }
  EndUserAction();
}

void TDBGrid::UserBeginCellEdit(int row) {
  if (BeginUserAction()) {
    SetFocusedRow(row);
    BeginCellEdit();
  }
  EndUserAction();
}

// --- Cell editing ---

int TDBGrid::EditColumn() const {
  if (!editable_) return -1;
  // One column is edited by typing: the first visible one of these kinds. Check box columns are
  // left out because they are toggled instead.
  for (size_t i = 0; i < columns_.size(); ++i) {
    const TGridEditKind kind = columns_[i].EditKind;
    if (columns_[i].Visible &&
        (kind == TGridEditKind::Number || kind == TGridEditKind::Date || kind == TGridEditKind::Text))
      return int(i);
  }
  return -1;
}

bool TDBGrid::BeginCellEdit() {
  // An edit already under way counts as success and keeps what has been typed so far.
  if (editing_) return true;
  const int column = EditColumn();
  TDataSet* ds = DataSet();
  if (column < 0 || !ds || !ds->Active() || FocusedRecord() < 0) return false;
  TField* field = ds->FieldByName(columns_[size_t(column)].FieldName);
  if (field->ReadOnly() || !ds->CanModify()) return false;
  // Called before editing_ is set, so if the dataset refuses by throwing, the grid is not left in
  // editing mode.
  ds->Edit();
  editing_ = true;
  // Starts from the field's editing text, not the formatted cell text, because EndCellEdit passes
  // the result to the field's SetText.
  editor_->SetText(field->Text());
  editor_->SelectAll();
  editor_->SetModified(false);
  Changed(TChange::Value);
  return true;
}

void TDBGrid::EndCellEdit(bool accept) {
  if (!editing_) return;
  TDataSet* ds = DataSet();
  // The dataset was closed or unbound during the edit; there is no record left to write to, so
  // only the grid's own state ends.
  if (!ds || !ds->Active()) {
    editing_ = false;
    Changed(TChange::Value);
    return;
  }
  if (!accept) {
    // Cleared before Cancel, so the notices it raises find the grid no longer editing.
    editing_ = false;
    ds->Cancel();
    Changed(TChange::Value);
    return;
  }
  // A value the field refuses, or a post the engine refuses (a key violation), writes nothing
  // and leaves the editor open on the typed text, the record in edit state: the user corrects
  // it, or Esc cancels.
  TField* field = ds->FieldByName(columns_[size_t(EditColumn())].FieldName);
  // The record may have left edit state by another way while the editor was open; the write needs
  // it back.
  if (ds->State() != dsEdit && ds->State() != dsInsert) ds->Edit();
  field->SetText(editor_->Text());
  ds->Post();
  editing_ = false;
  Changed(TChange::Value);
}

void TDBGrid::UserToggleGroup(int row) {
  if (BeginUserAction() && row >= 0 && row < int(rows_.size())) {
    SetExpanded(row, !rows_[size_t(row)].Expanded);
  }
  EndUserAction();
}

// Ten rows serve as the page until a visible row count is known.
int TDBGrid::PageRows() const { return visibleRowCount_ > 0 ? visibleRowCount_ : 10; }

bool TDBGrid::DoKeyDown(uint16_t key, TShiftState shift) {
  if (editing_) {
    switch (key) {
      case VK_RETURN: EndCellEdit(true); return true;
      case VK_ESCAPE: EndCellEdit(false); return true;
      case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
        break;  // the row moves below, which ends the edit as Enter does
      case VK_BACK: return false;  // typed as '\b' into the editor
      default: {
        const bool used = editor_->DoKeyDown(key, shift);
        if (used) Changed(TChange::Value);
        return used;
      }
    }
  } else if (key == VK_F2 && shift == 0) {
    return BeginCellEdit();
  }
  if (key == VK_BACK && !searchText_.empty()) {
    searchText_.pop_back();
    // The shorter text is searched from the top again, so the focus may go back to an earlier row.
    if (!searchText_.empty()) Search(searchText_);
    Changed(TChange::Rows);
    return true;
  }
  if (key == VK_ESCAPE && !searchText_.empty()) {
    ClearSearch();
    return true;
  }
  if (rows_.empty()) return false;
  const int last = int(rows_.size()) - 1;
  int target = -1;
  switch (key) {
    // Targets are held within the rows: with no focus (-1) Down gives row 0, and Page Down from
    // row 3 with ten rows a page and last row 8 gives 8 instead of 13.
    case VK_DOWN: target = std::min(focusedRow_ + 1, last); break;
    case VK_UP: target = std::max(focusedRow_ - 1, 0); break;
    case VK_NEXT: target = std::min(focusedRow_ + PageRows(), last); break;
    case VK_PRIOR: target = std::max(focusedRow_ - PageRows(), 0); break;
    case VK_HOME: target = 0; break;
    case VK_END: target = last; break;
    case VK_LEFT:
    case VK_RIGHT:
      if (focusedRow_ >= 0 && rows_[size_t(focusedRow_)].Kind == TGridRowKind::Group) {
        // Right expands the group and Left collapses it; on other rows the same keys move the
        // focused column.
        SetExpanded(focusedRow_, key == VK_RIGHT);
        return true;
      }
      // The next visible column that way; the renderer shows its cell as the current one.
      for (int c = focusedColumn_ + (key == VK_RIGHT ? 1 : -1); c >= 0 && c < int(columns_.size());
           c += key == VK_RIGHT ? 1 : -1) {
        if (columns_[size_t(c)].Visible) {
          focusedColumn_ = c;
          Changed(TChange::Selection);
          break;
        }
      }
      // Returns false even after the column changed, so the caller still treats the key as
      // unhandled.
      return false;
    default: return false;
  }
  // Moving by key ends the incremental search, so the next character starts a new one.
  ClearSearch();
  SetFocusedRow(target);
  return true;
}

void TDBGrid::DoKeyPress(char key) {
  if (editing_) {
    editor_->DoKeyPress(key);
    Changed(TChange::Value);
    return;
  }
  // Space on a check box column ticks or unticks the row's box, as a click on it does (the
  // arrow keys bring the user to that column).
  if (key == ' ' && editable_ && focusedColumn_ >= 0 && focusedColumn_ < int(columns_.size()) &&
      columns_[size_t(focusedColumn_)].Visible &&
      columns_[size_t(focusedColumn_)].EditKind == TGridEditKind::CheckBox && FocusedRecord() >= 0) {
    if (TDataSet* ds = DataSet(); ds != nullptr && ds->Active()) {
      TField* f = ds->FieldByName(columns_[size_t(focusedColumn_)].FieldName);
      EditField(*ds, *f, [](TField& fld) { fld.SetAsBoolean(!fld.AsBoolean()); });
    }
    return;
  }
  // A character the search does not take starts editing the cell with it.
  if (!incSearch_ && static_cast<unsigned char>(key) >= 32 && BeginCellEdit()) {
    // BeginCellEdit has selected the whole old text, so this first character replaces it.
    editor_->DoKeyPress(key);
    Changed(TChange::Value);
    return;
  }
  if (!incSearch_ || static_cast<unsigned char>(key) < 32) return;
  searchText_ += key;
  // A character that leads to no row is taken back: with Adam and Anna in the grid, typing A, n, x
  // leaves "An" and the focus on Anna.
  if (!Search(searchText_)) searchText_.pop_back();
  Changed(TChange::Rows);
}

void TDBGrid::DoExit() {
  // Leaving the grid writes the cell as Enter does.
  if (editing_) EndCellEdit(true);
}

}  // namespace tb
