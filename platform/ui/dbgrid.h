// TDBGrid: the list view over a data source.
//
// The grid keeps a snapshot of the dataset's records and rebuilds it when the data link reports a
// data change, unless updates are suspended (BeginUpdate/EndUpdate). Binding walks the dataset
// once and keeps only each record's bookmark; the values of a record (display text per column,
// number for footers and sorting, AsString) are read when first asked for, a block of records
// in dataset order at a time, so a grid over many records opens at once and a page costs only
// its own records. Sorting, grouping and searching need every record's values and read the
// missing ones in one pass when they are switched on. Rows on display are that snapshot sorted by the sort column and, when
// grouped, split under group rows that expand and collapse. The focused row is the dataset's
// current record: moving the row moves the dataset, and a scroll of the dataset moves the row.
// Sorting and grouping change only the display order, never the dataset's record under the
// cursor.
//
// Keys: Up/Down/PgUp/PgDn/Home/End move the row; typed characters extend the incremental search
// (on the sort column, else IncSearchColumn), which positions the dataset on the first row whose
// text starts with the typed text (ignoring case); Backspace shortens it; Esc clears it first.
// Enter, Delete and Esc not used by the search go to the form's handlers (OnKeyDown) as usual.
//
// A data source destroyed first leaves the grid unbound (its link is told).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/ui/control.h"
#include "platform/ui/gridstyles.h"

namespace tb {

class TDataSource;
class TDataSet;
class TGridLink;  // the grid's data link (dbgrid.cpp)

enum class TGridEditKind : uint8_t { None, CheckBox, Number, Date };
enum class TFooterKind : uint8_t { None, Sum, Count, Min, Max, Average };

struct TGridColumn {
  std::string FieldName;
  std::string Caption;  // header text; empty: the field's display label
  int Width = 64;
  // Format of the value (FormatFloat for numbers, FormatDateTime for dates); empty: the field's
  // own display text.
  std::string DisplayFormat;
  TAlignment Alignment = taLeftJustify;
  bool Visible = true;
  // The one editable column of a grid that allows editing.
  TGridEditKind EditKind = TGridEditKind::None;
  TFooterKind Footer = TFooterKind::None;
  std::string FooterFormat;  // FormatFloat format of the footer value; empty: plain
};

enum class TGridRowKind : uint8_t { Data, Group };

struct TGridRow {
  TGridRowKind Kind = TGridRowKind::Data;
  int Record = -1;        // Data: index into the snapshot
  std::string GroupText;  // Group: the grouped column's text
  int GroupSize = 0;      // Group: number of records under it
  bool Expanded = true;   // Group
  std::string GroupKey;   // Group: the grouped field's value (AsString)
};

class TDBGrid : public TControl {
 public:
  TDBGrid(TWinControl* parent, std::string name);
  ~TDBGrid() override;
  TControlKind Kind() const override { return TControlKind::Grid; }
  bool Focusable() const override { return true; }
  bool WantsArrows() const override { return true; }

  // --- Binding
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;

  // --- Columns
  const std::vector<TGridColumn>& Columns() const { return columns_; }
  void SetColumns(std::vector<TGridColumn> columns);
  void AddColumn(TGridColumn column);
  TGridColumn& Column(int index);
  int ColumnCount() const { return int(columns_.size()); }
  int ColumnByField(std::string_view fieldName) const;  // -1 when none
  void SetColumnVisible(int index, bool visible);
  // Header text (the caption, else the field's display label).
  std::string ColumnCaption(int index) const;
  bool Editable() const { return editable_; }
  void SetEditable(bool on) { editable_ = on; }
  bool ShowFooter() const { return showFooter_; }
  void SetShowFooter(bool on);

  // --- Rows on display
  int RowCount() const { return int(rows_.size()); }
  const TGridRow& Row(int index) const { return rows_.at(size_t(index)); }
  // Display text of a cell (empty for group rows).
  std::string CellText(int row, int column) const;
  // Number of records in the snapshot.
  int RecordCount() const { return int(bookmarks_.size()); }
  // The field's AsString in a snapshot record (for style callbacks and tests).
  std::string RecordValue(int record, std::string_view fieldName) const;
  // The display row of the dataset's current record (-1 when none or collapsed away).
  int FocusedRow() const { return focusedRow_; }
  // Moves the dataset to the record of a data row (a group row focuses without moving).
  void SetFocusedRow(int row);
  // Re-reads the dataset now (also done on each data change outside an update bracket).
  void Refresh();

  // Rows one PgDn/PgUp moves: the rows the renderer shows at once (0 or unset: 10).
  int VisibleRowCount() const { return visibleRowCount_; }
  void SetVisibleRowCount(int rows) { visibleRowCount_ = rows; }

  // --- Footer
  std::string FooterText(int column) const;
  long double FooterValue(int column) const;

  // --- Sorting (display only)
  int SortColumn() const { return sortColumn_; }
  bool SortDescending() const { return sortDescending_; }
  void SetSort(int column, bool descending);  // column -1: the dataset's order
  // The user clicked a header: sorts by it, a second click reverses.
  void UserClickHeader(int column);

  // --- Grouping
  int GroupColumn() const { return groupColumn_; }
  void SetGroupColumn(int column);  // -1: no grouping
  void SetExpanded(int row, bool expanded);
  void ExpandAll();
  void CollapseAll();

  // --- Incremental search
  bool IncSearch() const { return incSearch_; }
  void SetIncSearch(bool on) { incSearch_ = on; }
  int IncSearchColumn() const { return incSearchColumn_; }
  void SetIncSearchColumn(int column) { incSearchColumn_ = column; }
  const std::string& SearchText() const { return searchText_; }
  void ClearSearch();

  // --- Styles: the named style of a snapshot record (empty: even/odd colouring)
  std::function<std::string(TDBGrid& grid, int record)> OnGetRowStyle;
  // The style a row is drawn with (per-row style, else the sheet's even/odd), never null.
  const TGridStyle* RowStyle(int row);
  TGridStyleSheet StyleSheet;

  // --- Events (OnDblClick, OnKeyDown of the base: Enter, Delete, Esc, double click)
  TNotifyEvent OnFocusedRowChanged;

  // --- Suspended updates
  void BeginUpdate();
  void EndUpdate();  // rebuilds once when the count reaches 0

  // --- What the user did
  void UserSelectRow(int row);  // a click on a row (focus moves here first)
  void UserDblClickRow(int row);
  // Toggles a check-box cell or types a value into the editable column of the focused row.
  void UserToggleCell(int row, int column);
  void UserEditCell(int row, int column, const std::string& text);
  void UserToggleGroup(int row);

  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoKeyPress(char key) override;

  // Called by the data link (dbgrid.cpp).
  void DataChanged();
  void RecordMoved();

 private:
  // The values of one record, read when first needed.
  struct TValues {
    std::vector<std::string> Texts;     // display text per column
    std::vector<long double> Numbers;   // numeric value per column (0 when not a number)
    std::vector<std::string> Raw;       // AsString per column
  };
  TValues ReadValues(TDataSet& ds) const;
  // The values of a snapshot record, reading it (and the records after it) when not yet read.
  const TValues& Values(int record) const;
  // Reads the unread records from `first` on, at most `count` of them (all: -1).
  void LoadValues(int first, int count) const;
  bool NumericColumn(int column) const;
  int PageRows() const;
  void Rebuild();
  void BuildRows();
  void SyncFocusToDataSet(int hint = -1);
  void MoveToRecord(int record);
  // The snapshot record of the dataset's current record (-1: none); `hint` is tried first.
  int RecordOfCurrent(int hint = -1) const;
  int FocusedRecord() const;  // the record of the focused row (-1: none or a group row)
  int SearchColumn() const;
  bool Search(const std::string& text);

  std::unique_ptr<TGridLink> link_;
  std::vector<TGridColumn> columns_;
  std::vector<TBookmark> bookmarks_;                      // per record, in dataset order
  mutable std::vector<std::unique_ptr<TValues>> values_;  // per record; null until read
  mutable TValues scratch_;  // values handed out while the dataset cannot move (editing)
  std::vector<int> rowOfRecord_;  // per record: its display row (-1 when collapsed away)
  std::vector<int> dataIndex_;    // per display row: data rows above it (even/odd colouring)
  std::vector<TGridRow> rows_;
  std::vector<std::string> collapsed_;  // group texts collapsed by the user
  int focusedRow_ = -1;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  int groupColumn_ = -1;
  bool incSearch_ = false;
  int incSearchColumn_ = 0;
  std::string searchText_;
  bool editable_ = false;
  bool showFooter_ = false;
  int updateCount_ = 0;
  bool pendingRebuild_ = false;
  int visibleRowCount_ = 0;
  int rebuilds_ = 0;
  // The grid itself walks the dataset (its notifications are ignored).
  mutable bool reading_ = false;
  std::vector<bool> numeric_;  // per column: sorts and sums by number
};

}  // namespace tb
