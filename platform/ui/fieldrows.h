// Field rows and layout: a screen declares each of its fields once, as a row, and the rows drive
// placement, captions, load, save, checks and change-watching.
//
// A row is: the caption ("&" mnemonic; "" for none), the control, the column it is bound to (""
// for none), the check (the message of what is wrong, "" when right; may be empty) and its place
// on a grid of rows and columns (row, column, column span, width, height in lines). The row's
// container is the control's parent (a group box, tab sheet, panel or the form itself); each
// container has its own grid, starting at its top-left margin.
//
// Placement is a pure function of the grid metrics (TFieldGrid) and the place (TFieldPlace):
// FieldBounds and LabelBounds say where a control and its caption go, GridClientSize what client
// area a container needs, and the button helpers where a dialog's Save/Cancel row and a browse
// list's button column go. A new screen holds no literal pixel: the metrics live in TFieldGrid.
//
// Caption rule: a check box, radio button, radio group, button or label shows the caption itself
// and starts at the caption's place (a label as a row's control sits on the caption line); every
// other kind gets a TLabel left of it (FocusControl set to the control, so the mnemonic focuses
// it), named "lbl" + the control's name without its three-letter prefix ("edtCode" ->
// "lblCode"). A row without a caption keeps its control in the field column, under the fields
// above it. A following row (Follows) continues the row of the field before it: "To:" after a
// From date, "&2:" after a first telephone.
//
// Forms: Arrange() places the rows and grows their group boxes; FitPages sizes a page control;
// LayoutDialog stacks the blocks and puts Save/Cancel at the bottom right; LayoutBrowse puts a
// list beside its button column (Close at the bottom).
//
// Values: ControlValue / SetControlValue read and write any kind the rows hold (text of edits,
// masked edits, memos and combo boxes; a check box as a boolean; a date edit as a date, Null
// when blank; a spin edit as a whole number; a money edit as Currency; a radio group or list box
// as its item index; a look-up combo box as its key value). Load() fills the bound controls and
// keeps what each control then holds as the applied value, so Changed() and ChangedColumns()
// compare with it and need no flag (until the first Load, the applied value is what the control
// held when its row was declared); Apply() makes the current values the applied ones after a
// save, so a save writes only changed columns.
//
// A row whose control shows something other than what its column holds (a code or a name for a
// record number) carries a pair of maps (Maps): Load puts Shown(the column's value) into the
// control, and Value, Values and ChangedValues give Stored(what the control shows). Whether the
// row changed is judged on what the control shows, so a look-up runs only when a value is asked.
//
// Load puts text in without its trailing blanks; a row that KeepsBlanks (a memo whose line breaks
// are the user's) takes its column's text as it is. Load(columns, get) fills only some rows (the
// defaults of a new entry), leaving the others as they stand.
//
// Ownership: the set owns the caption labels it creates; the controls are borrowed and must
// outlive the set (declare the set after the controls in the form, so it is destroyed first and
// its labels leave their parents while those still exist).
// Thread: the user-interface thread only.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/rtl/variant.h"
#include "platform/ui/control.h"

namespace tb {

class TForm;
class TLabel;
class TPageControl;

// --- Metrics and places (pure) ------------------------------------------------------------------

// The grid every screen shares. Columns repeat at ColumnPitch(): a caption LabelWidth wide, a
// gap, the field (FieldWidth at one column), then ColumnGap to the next column.
struct TFieldGrid {
  int Left = 10;          // left margin of the first column in its container
  int Top = 10;           // top margin of the first row (a form, tab sheet or panel)
  int GroupTop = 24;      // top margin inside a group box (below its caption and frame)
  int Right = 10;         // margin right of the widest row
  int Bottom = 10;        // margin under the lowest row
  int RowHeight = 26;     // distance between row tops
  int ControlHeight = 22; // an edit's height
  int LabelHeight = 16;
  int LabelDrop = 3;      // a caption sits this much below its control's top (text baselines)
  int LabelWidth = 96;
  int LabelGap = 4;       // between a caption and its field
  int FieldWidth = 180;   // a field filling one column
  int ColumnGap = 24;
  int Unit = 10;          // one grid unit of a width given in units
  // Width classes.
  int CodeWidth = 120;
  int DateWidth = 110;
  int AmountWidth = 100;
  int ShortWidth = 80;
  // Buttons of a dialog row and of a browse list's column.
  int ButtonWidth = 80;
  int ButtonHeight = 28;
  int ButtonGap = 4;
  int BlockGap = 8;       // between stacked blocks (group boxes, page controls, the button row)
  int FollowGap = 6;      // between a field and a field following it in the same row
  // Chrome of a page control around a tab sheet's client area (tabs above, frame around).
  int TabsHeight = 24;
  int PageFrame = 4;

  int ColumnPitch() const { return LabelWidth + LabelGap + FieldWidth + ColumnGap; }
  // The grid of a container of this kind (a group box starts under its caption).
  TFieldGrid For(TControlKind container) const;
  bool operator==(const TFieldGrid&) const = default;
};

// How wide a field is: filling its columns, a class, or Units grid units.
enum class TFieldWidth : uint8_t { Fill, Code, Date, Amount, Short, Units };

// Where a caption goes relative to its control.
enum class TCaptionPlace : uint8_t {
  Label,  // a TLabel left of the control (the default for edits, lists, dates)
  Own,    // the control shows the caption itself, starting where a label would (check boxes ...)
  None,   // no caption: the control stays in the field column (a check box keeps its own text)
};

struct TFieldPlace {
  int Row = 0;
  int Column = 0;
  int Span = 1;   // columns taken
  int Lines = 1;  // rows taken (memos, radio groups, lists)
  TFieldWidth Width = TFieldWidth::Fill;
  int Units = 0;  // the width in grid units when Width is Units
  TCaptionPlace Caption = TCaptionPlace::Label;
  // The caption's width in grid units (0: the grid's LabelWidth); a following field's caption
  // takes no room unless given units.
  int LabelUnits = 0;
  // Continues the row of the field declared before it in the same container, right of it ("To:"
  // after a From date); Row and Column are then taken from that field.
  bool Follows = false;
  bool operator==(const TFieldPlace&) const = default;
};

struct TBounds {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool operator==(const TBounds&) const = default;
};

struct TClientSize {
  int Width = 0, Height = 0;
  bool operator==(const TClientSize&) const = default;
};

// Where the control of a row goes in its container (a row that does not follow another).
TBounds FieldBounds(const TFieldGrid& grid, const TFieldPlace& place);
// Where the caption label of a row goes (meaningful for TCaptionPlace::Label).
TBounds LabelBounds(const TFieldGrid& grid, const TFieldPlace& place);

struct TRowBounds {
  TBounds Field;
  TBounds Label;
  bool operator==(const TRowBounds&) const = default;
};
// Where each of a container's rows goes, in declaration order: FieldBounds and LabelBounds, or,
// for a following row, right of the field before it (its caption FollowGap after that field).
std::vector<TRowBounds> PlaceRows(const TFieldGrid& grid, const std::vector<TFieldPlace>& places);
// The order in which Tab visits a container's rows (indices into places, whose following rows
// carry the row and column of the field they follow): the reading order of a form in columns.
// Rows spanning every column cut the container into bands, top to bottom; within a band Tab goes
// down the first column, then down the next, a following field right after the field it follows.
// Across: the fields of a row are pairs read together (Telephone 1 beside Telephone 2), so Tab
// goes along each row, left to right, and then to the next row.
std::vector<size_t> ReadingOrder(const std::vector<TFieldPlace>& places, bool across = false);
// The client size a container needs for these places: the right and lowest edges plus margins.
TClientSize GridClientSize(const TFieldGrid& grid, const std::vector<TFieldPlace>& places);
// The places with the grid rows that no shown place takes (shown[i] for places[i]) closed up:
// each place moves up by the number of such rows above it. A hidden place keeps its row's new
// position.
std::vector<TFieldPlace> ClosedUpPlaces(const std::vector<TFieldPlace>& places, const std::vector<bool>& shown);
// The size of a page control whose largest tab sheet needs this client size.
TClientSize PageControlSize(const TFieldGrid& grid, TClientSize sheet);
// Blocks (group boxes, page controls) stacked from the top margin down, each as wide as the
// widest, at the left margin. The last block's bottom plus BlockGap is where a button row starts.
std::vector<TBounds> StackBounds(const TFieldGrid& grid, const std::vector<TClientSize>& blocks);
// A dialog's button row (Save, Cancel ...) at the bottom right of a client area, left to right.
std::vector<TBounds> DialogButtonBounds(const TFieldGrid& grid, TClientSize client, int count);
// The client size of a dialog whose content (stacked blocks) needs content and has count buttons
// in its bottom row.
TClientSize DialogClientSize(const TFieldGrid& grid, TClientSize content, int count);
// A browse list's button column at the right of a client area: count buttons stacked from the
// top, the last one (Close) at the bottom when closeAtBottom.
std::vector<TBounds> ListButtonBounds(const TFieldGrid& grid, TClientSize client, int count,
                                      bool closeAtBottom = true);
// The list (grid) of a browse form: the client area left of the button column.
TBounds ListGridBounds(const TFieldGrid& grid, TClientSize client);

// --- Values of controls -------------------------------------------------------------------------

// The value a control holds, by kind (see the header comment); Empty for a kind without one.
Variant ControlValue(const TControl& control);
// Puts a value into a control by kind. Text is trimmed of trailing blanks (fixed-width columns);
// Null or Empty clears (a blank date, an unchecked box, item -1).
void SetControlValue(TControl& control, const Variant& value);

// --- Rows ---------------------------------------------------------------------------------------

// A field check: the message of what is wrong, "" when the field is right.
using TRowCheck = std::function<std::string()>;
// One way of a row's value map: from the column's value to what the control shows, or back.
using TValueMap = std::function<Variant(const Variant& value)>;

struct TFieldRow {
  std::string Caption;
  TControl* Control = nullptr;  // borrowed
  std::string Column;           // "" when the row is not bound
  TRowCheck Check;              // may be empty
  TValueMap Shown;              // column value -> control value (empty: the value itself)
  TValueMap Stored;             // control value -> column value (empty: the value itself)
  TFieldPlace Place;
  TLabel* Label = nullptr;      // the caption label the set made (null for Own or None)
  bool Blanks = false;          // Load keeps the text's trailing blanks (KeepsBlanks)

  // Fluent setters for declaring a row in one statement.
  TFieldRow& At(int row, int column = 0, int span = 1);
  TFieldRow& Lines(int lines);
  TFieldRow& Width(TFieldWidth width);
  TFieldRow& Units(int units);
  TFieldRow& LabelUnits(int units);
  // Continues the row of the field declared before it (see TFieldPlace::Follows).
  TFieldRow& Follows(int labelUnits = 0);
  TFieldRow& CaptionAt(TCaptionPlace place);
  TFieldRow& Checked(TRowCheck check);
  // The control shows shown(value) of its column and gives back stored(what it shows).
  TFieldRow& Maps(TValueMap shown, TValueMap stored);
  // Load puts the column's text into the control as it is, trailing blanks and line breaks too.
  TFieldRow& KeepsBlanks();
  TWinControl* Container() const;  // the control's parent
};

using TColumnValues = std::vector<std::pair<std::string, Variant>>;

class TFieldSet {
 public:
  explicit TFieldSet(TFieldGrid grid = {});
  ~TFieldSet();
  TFieldSet(const TFieldSet&) = delete;
  TFieldSet& operator=(const TFieldSet&) = delete;

  const TFieldGrid& Grid() const { return grid_; }

  // Declares a row at the next row of the control's container (column 0) and makes its caption
  // label (kinds that show their own caption get it as Caption instead). Refine the place with
  // the returned row's setters before Arrange. Raises EUiError for a null control or a control
  // without a parent.
  TFieldRow& Add(std::string caption, TControl& control, std::string column = {});
  const std::deque<TFieldRow>& Rows() const { return rows_; }
  // The row of a control or of a column, or null.
  const TFieldRow* RowOf(const TControl& control) const;
  const TFieldRow* RowOf(const std::string& column) const;

  // Places every row's label and control in its container by the container kind's grid, then
  // grows each group box and panel holding rows to what its rows need (keeping its left and top;
  // a box the screen made larger stays so). The rows' controls take the tab positions their
  // container gave them in its reading order (ReadingOrder); other children keep theirs.
  void Arrange();
  // Arranges again once rows were hidden (a feature switched off): a grid row whose controls
  // are all hidden takes no room, the rows under it move up, and each group box and panel
  // holding rows takes the size its shown rows need. NeededSize then measures the same way.
  void ArrangeShown();
  // The client size the rows of this container need (by its kind's grid).
  TClientSize NeededSize(const TWinControl& container) const;
  // Sizes a page control to hold its largest tab sheet's rows, and every sheet to that client
  // area (keeping the page control's left and top).
  void FitPages(TPageControl& pages) const;
  // Tab in this container goes along the rows rather than down the columns (ReadingOrder's
  // across); takes effect at the next Arrange.
  void ReadAcross(const TWinControl& container) { across_.push_back(&container); }

  // --- Values by column
  // Fills each bound control from get(column); what the control then holds becomes the applied
  // value.
  void Load(const std::function<Variant(const std::string& column)>& get);
  void Load(const std::map<std::string, Variant>& values);  // a missing column clears
  // Fills only the rows bound to these columns (a column no row binds is passed over); the other
  // rows keep what they show and their applied values.
  void Load(const std::vector<std::string>& columns, const std::function<Variant(const std::string& column)>& get);
  // The current values become the applied ones (after a save).
  void Apply();
  // (column, value) of every bound row, in declaration order.
  TColumnValues Values() const;
  // The column value of the row of this control, or of this column (through the row's Stored
  // map). Raises EUiError when no row holds the control or binds the column.
  Variant Value(const TControl& control) const;
  Variant Value(const std::string& column) const;
  // Only the bound rows whose value differs from the applied one.
  TColumnValues ChangedValues() const;
  std::vector<std::string> ChangedColumns() const;
  bool Changed() const;
  // The applied value of a column (Empty when not loaded).
  Variant Applied(const std::string& column) const;

  // --- Checks
  // The first row whose check gives a message, or null when every field is right.
  const TFieldRow* FirstWrong() const;

 private:
  std::vector<TWinControl*> Containers() const;
  std::vector<TFieldRow*> RowsIn(const TWinControl& container);
  // The places of rows as Arrange puts them (closed up when shownOnly_).
  std::vector<TFieldPlace> PlacesOf(const std::vector<const TFieldRow*>& rows) const;
  void Place(bool shownOnly);
  void OrderTabs(TWinControl& container, const std::vector<TFieldRow*>& rows) const;
  TFieldGrid grid_;
  std::vector<const TWinControl*> across_;  // ReadAcross
  bool shownOnly_ = false;
  std::deque<TFieldRow> rows_;
  std::vector<Variant> applied_;  // by row index (Empty for unbound rows)
  std::vector<std::unique_ptr<TLabel>> labels_;
};

// Lays out a dialog: blocks (group boxes, page controls already sized) stacked at the margins, the
// buttons in a row at the bottom right, and the form's client size to fit.
void LayoutDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks,
                  const std::vector<TControl*>& buttons);
// Lays out a browse list in the form's current client size: the list filling the left, the
// buttons stacked at the right, the last (Close) at the bottom.
void LayoutBrowse(TForm& form, const TFieldGrid& grid, TControl& list,
                  const std::vector<TControl*>& buttons);

}  // namespace tb
