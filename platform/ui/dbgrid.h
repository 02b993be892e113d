// TDBGrid: the list view over a data source.
//
// Rows are the dataset's records in its own order. Over a dataset that numbers its records
// (IsSequenced, with record numbers), the grid keeps no copy of them: row r is record number
// r + 1, and the values of a record (display text per column, number for footers and sorting,
// AsString) are read when first asked for, a block of records at a time, so a grid over many
// records opens at once, a page costs only its own records, and a post or cancel only re-counts
// and forgets what was read. Over any other dataset, and while sorted or grouped, the grid keeps a
// snapshot of every record's bookmark, taken in one walk on each data change. Sorting, grouping,
// searching and footers need every record's values and read the missing ones in one pass. Rows
// on display are the records sorted by the sort column and, when grouped, split under group rows
// that expand and collapse. The focused row is the dataset's current record: moving the row
// moves the dataset, and a scroll of the dataset moves the row. Sorting and grouping change only
// the display order, never the dataset's record under the cursor. Updates are suspended between
// BeginUpdate and EndUpdate.
//
// Keys: Up/Down/PgUp/PgDn/Home/End move the row; typed characters extend the incremental search
// (on the sort column, else IncSearchColumn), which positions the dataset on the first row whose
// text starts with the typed text (ignoring case); Backspace shortens it; Esc clears it first.
// Enter, Delete and Esc not used by the search go to the form's handlers (OnKeyDown) as usual.
//
// Cell editing: the editable column's cells (EditKind Number, Date or Text, in a grid that allows
// editing) are edited in place through the same editing model as every edit (CellEditor, a
// TEdit): F2, a double click or a typed character the search does not take starts editing the
// focused row's cell, with the record put into edit state and the cell's text selected. Typing,
// Backspace, Delete and the caret keys work on the editor as in any edit; Enter, a move to
// another row or leaving the grid writes the text into the field and posts the record (a value
// the field or the engine refuses keeps the editor open); Esc cancels the record's edit, and
// nothing is written. A front end draws the editor over the cell and sends it nothing of its own.
// Space on a check box column (reached by the Left and Right keys or a click) ticks or unticks
// the focused row's box, as a click on the box does.
//
// A data source destroyed first leaves the grid unbound (its link is told).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/dbtypes.h"
#include "platform/ui/control.h"
#include "platform/ui/gridstyles.h"

namespace tb {

class TDataSource;
class TDataSet;
class TEdit;
class TGridLink;  // the grid's data link (dbgrid.cpp)

enum class TGridEditKind : uint8_t { None, CheckBox, Number, Date, Text };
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
  // Format of the column's value in a group's footer row (ShowGroupFooters); empty: FooterFormat.
  std::string GroupFooterFormat;
  // The user may filter the rows by this column's value: a click on a check-box column's header
  // steps through its filters (ticked rows, unticked rows, every row) instead of sorting.
  bool Filterable = false;
};

// GroupFooter: the row under an expanded group's records (ShowGroupFooters), holding each footer
// column's value over that group.
enum class TGridRowKind : uint8_t { Data, Group, GroupFooter };

struct TGridRow {
  TGridRowKind Kind = TGridRowKind::Data;
  int Record = -1;        // Data: index into the snapshot
  std::string GroupText;  // Group: the grouped column's text
  int GroupSize = 0;      // Group: number of records under it
  bool Expanded = true;   // Group
  std::string GroupKey;   // Group: the grouped field's value (AsString)
  std::vector<std::string> FooterTexts;  // GroupFooter: the text per column ("" where none)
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
  // The last visible column takes the width the others leave (a list that fills its window).
  bool StretchLastColumn() const { return stretchLast_; }
  void SetStretchLastColumn(bool on) { stretchLast_ = on; }
  bool ShowFooter() const { return showFooter_; }
  void SetShowFooter(bool on);

  // --- Rows on display
  int RowCount() const { return int(rows_.size()); }
  const TGridRow& Row(int index) const { return rows_.at(size_t(index)); }
  // Display text of a cell (empty for group rows).
  std::string CellText(int row, int column) const;
  // Number of records the rows show.
  int RecordCount() const { return recordCount_; }
  // True while rows are read by record number (no snapshot kept).
  bool ReadsByRecordNumber() const { return live_; }
  // Full passes over the dataset so far (a snapshot taken, or every record's values read).
  int Walks() const { return walks_; }
  // The field's AsString in a record (for style callbacks and tests).
  std::string RecordValue(int record, std::string_view fieldName) const;
  // The display row of the dataset's current record (-1 when none or collapsed away).
  int FocusedRow() const { return focusedRow_; }
  // Moves the dataset to the record of a data row (a group row focuses without moving).
  void SetFocusedRow(int row);
  // The column the user is on (a column index; 0 at first): a click on a cell and Left or Right
  // on a data row move it over the visible columns.
  int FocusedColumn() const { return focusedColumn_; }
  void SetFocusedColumn(int column);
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

  // --- Column filters (display only, like sorting): only the records whose value in the
  // column reads `value` (the field's AsString: "True", "False" for a check box) are rows; the
  // dataset keeps every record. std::nullopt shows every record again. A filtered column's
  // header reads its caption and the filter ("Hide=Yes" for a check box ticked, "Hide=No").
  void SetColumnFilter(int column, std::optional<std::string> value);
  const std::optional<std::string>& ColumnFilter(int column) const;

  // --- Grouping
  int GroupColumn() const { return groupColumn_; }
  void SetGroupColumn(int column);  // -1: no grouping
  void SetExpanded(int row, bool expanded);
  void ExpandAll();
  void CollapseAll();
  // A footer row under each expanded group with the footer columns' values over the group.
  bool ShowGroupFooters() const { return showGroupFooters_; }
  void SetShowGroupFooters(bool on);

  // --- Incremental search
  bool IncSearch() const { return incSearch_; }
  void SetIncSearch(bool on) { incSearch_ = on; }
  int IncSearchColumn() const { return incSearchColumn_; }
  void SetIncSearchColumn(int column) { incSearchColumn_ = column; }
  const std::string& SearchText() const { return searchText_; }
  void ClearSearch();

  // --- Styles: the named style of a snapshot record (empty: even/odd colouring)
  std::function<std::string(TDBGrid& grid, int record)> OnGetRowStyle;
  // Whether a record without a named style is drawn in the sheet's bold even/odd style.
  std::function<bool(TDBGrid& grid, int record)> OnGetRowBold;
  // The style a row is drawn with (per-row style, else the sheet's even/odd), never null.
  const TGridStyle* RowStyle(int row);
  TGridStyleSheet StyleSheet;

  // --- Events (OnDblClick, OnKeyDown of the base: Enter, Delete, Esc, double click)
  TNotifyEvent OnFocusedRowChanged;

  // --- Cell editing (see the top)
  // The editable column: the first with EditKind Number, Date or Text; -1 when none or not Editable.
  int EditColumn() const;
  bool Editing() const { return editing_; }
  // The row being edited (-1 when not editing).
  int EditRow() const { return editing_ ? focusedRow_ : -1; }
  // The editing model of the cell being edited.
  TEdit& CellEditor() const { return *editor_; }
  // Starts editing the focused data row's cell of the editable column; false when there is
  // nothing to edit (no editable column, a group row, a dataset that cannot be edited).
  bool BeginCellEdit();
  // Ends editing: accept writes the editor's text into the field and posts (a refusal of the
  // value or of the post leaves the editor open and propagates); else the record's edit is
  // cancelled and nothing is written.
  void EndCellEdit(bool accept);

  // --- Suspended updates
  void BeginUpdate();
  void EndUpdate();  // rebuilds once when the count reaches 0

  // --- What the user did
  void UserSelectRow(int row);  // a click on a row (focus moves here first)
  void UserDblClickRow(int row);
  // Toggles a check-box cell, or puts a whole value into the editable column of a row and posts
  // it (as typing it into the cell and pressing Enter does).
  void UserToggleCell(int row, int column);
  void UserEditCell(int row, int column, const std::string& text);
  // A double click or F2 on a row's editable cell: the row is focused and its cell edited.
  void UserBeginCellEdit(int row);
  void UserToggleGroup(int row);

  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoKeyPress(char key) override;
  void DoExit() override;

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
  // The footer value of a column over some records (all: FooterValue).
  long double Aggregate(int column, const std::vector<int>& records) const;
  int PageRows() const;
  void Rebuild();
  void BuildRows();
  void SyncFocusToDataSet(int hint = -1);
  void MoveToRecord(int record);
  // The snapshot record of the dataset's current record (-1: none); `hint` is tried first.
  int RecordOfCurrent(int hint = -1) const;
  // Whether the rows can be read by record number now (unsorted, ungrouped, a sequenced dataset).
  bool CanReadByRecordNumber(TDataSet& ds) const;
  // Re-reads when the way rows are read must change (sorting or grouping switched).
  void RebuildOrBuildRows();
  int FocusedRecord() const;  // the record of the focused row (-1: none or a group row)
  int SearchColumn() const;
  bool Search(const std::string& text);

  std::unique_ptr<TGridLink> link_;
  std::vector<TGridColumn> columns_;
  bool live_ = false;   // rows are record numbers: no bookmarks kept
  int recordCount_ = 0;
  mutable int walks_ = 0;
  std::vector<TBookmark> bookmarks_;                      // snapshot: per record, dataset order
  mutable std::vector<std::unique_ptr<TValues>> values_;  // per record; null until read
  mutable TValues scratch_;  // values handed out while the dataset cannot move (editing)
  std::vector<int> rowOfRecord_;  // per record: its display row (-1 when collapsed away)
  std::vector<int> dataIndex_;    // per display row: data rows above it (even/odd colouring)
  std::vector<TGridRow> rows_;
  std::vector<std::string> collapsed_;  // group texts collapsed by the user
  std::vector<std::optional<std::string>> filters_;  // by column; empty or nullopt: no filter
  bool Filtered() const;
  int focusedRow_ = -1;
  int focusedColumn_ = 0;
  int sortColumn_ = -1;
  bool sortDescending_ = false;
  int groupColumn_ = -1;
  bool incSearch_ = false;
  int incSearchColumn_ = 0;
  std::string searchText_;
  bool editable_ = false;
  bool stretchLast_ = false;
  bool showFooter_ = false;
  bool showGroupFooters_ = false;
  int updateCount_ = 0;
  bool pendingRebuild_ = false;
  int visibleRowCount_ = 0;
  int rebuilds_ = 0;
  // The grid itself walks the dataset (its notifications are ignored).
  mutable bool reading_ = false;
  std::vector<bool> numeric_;  // per column: sorts and sums by number
  std::unique_ptr<TEdit> editor_;  // the cell editor's model (no parent: drawn by the grid)
  bool editing_ = false;
};

}  // namespace tb
