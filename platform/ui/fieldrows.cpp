/*
 * Lays out captioned fields on a grid and carries values between their controls and named columns.
 * Free functions turn grid places into bounds without touching a control; TFieldSet and the two
 * form layouts at the end apply the results. A field set keeps its rows and, at the same index,
 * the value each control showed when last loaded or applied, and changes are found by comparing
 * with that. Values reach a control through the row's Shown map and go back through its Stored
 * map. Arranging also remembers whether hidden rows are closed up, and later size questions answer
 * in that mode.
 */
#include "platform/ui/fieldrows.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "platform/rtl/strutils.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {

// --- Metrics and places ---------------------------------------------------------------------

TFieldGrid TFieldGrid::For(TControlKind container) const {
  // Works on a copy, so the caller's grid keeps its own Top for other containers.
  TFieldGrid g = *this;
  if (container == TControlKind::GroupBox) g.Top = GroupTop;
  return g;
}

namespace {

int ColumnLeft(const TFieldGrid& grid, const TFieldPlace& place) {
  return grid.Left + place.Column * grid.ColumnPitch();
}

int RowTop(const TFieldGrid& grid, const TFieldPlace& place) { return grid.Top + place.Row * grid.RowHeight; }

// Fixed kinds return from the switch; only Fill goes on to the span arithmetic. Each column past
// the first adds a whole pitch: with FieldWidth 100 and a pitch of 220, a span of 2 is 320 wide. A
// span below 1 counts as 1.
int FieldWidthOf(const TFieldGrid& grid, const TFieldPlace& place) {
  switch (place.Width) {
    case TFieldWidth::Code: return grid.CodeWidth;
    case TFieldWidth::Date: return grid.DateWidth;
    case TFieldWidth::Amount: return grid.AmountWidth;
    case TFieldWidth::Short: return grid.ShortWidth;
    case TFieldWidth::Units: return place.Units * grid.Unit;
    case TFieldWidth::Fill: break;
  }
  // A control with its own caption starts at the column's left edge, so it also gets the width of
  // label and gap and ends level with the captioned fields.
  const int own = place.Caption == TCaptionPlace::Own ? grid.LabelWidth + grid.LabelGap : 0;
  return own + grid.FieldWidth + (std::max(place.Span, 1) - 1) * grid.ColumnPitch();
}

}  // namespace

namespace {

int LabelWidthOf(const TFieldGrid& grid, const TFieldPlace& place) {
  return place.LabelUnits > 0 ? place.LabelUnits * grid.Unit : grid.LabelWidth;
}

// Each extra line adds a full row height, so a field of three lines ends level with a one-line
// field two rows further down.
int FieldHeightOf(const TFieldGrid& grid, const TFieldPlace& place) {
  return grid.ControlHeight + (std::max(place.Lines, 1) - 1) * grid.RowHeight;
}

}  // namespace

TBounds FieldBounds(const TFieldGrid& grid, const TFieldPlace& place) {
  // Only Own starts at the column edge. A field with no caption still leaves the label's space
  // free, so it lines up with the captioned fields above and below.
  const int left = place.Caption == TCaptionPlace::Own
                       ? ColumnLeft(grid, place)
                       : ColumnLeft(grid, place) + LabelWidthOf(grid, place) + grid.LabelGap;
  return {left, RowTop(grid, place), FieldWidthOf(grid, place), FieldHeightOf(grid, place)};
}

TBounds LabelBounds(const TFieldGrid& grid, const TFieldPlace& place) {
  return {ColumnLeft(grid, place), RowTop(grid, place) + grid.LabelDrop, LabelWidthOf(grid, place),
          grid.LabelHeight};
}

// Gives one entry per place, in the same order, so callers can match them by index. A following
// place is put to the right of the entry before it and its own row and column are not used; with
// nothing before it, it is placed like an ordinary one.
std::vector<TRowBounds> PlaceRows(const TFieldGrid& grid, const std::vector<TFieldPlace>& places) {
  std::vector<TRowBounds> out;
  for (const TFieldPlace& p : places) {
    if (!p.Follows || out.empty()) {
      out.push_back({FieldBounds(grid, p), LabelBounds(grid, p)});
      continue;
    }
    const TBounds before = out.back().Field;
    // Unlike an ordinary row, a follower with no label units gets no label space at all, not the
    // grid's default width.
    const int labelWidth = p.Caption == TCaptionPlace::Label ? p.LabelUnits * grid.Unit : 0;
    const TBounds label{before.Right() + grid.FollowGap, before.Top + grid.LabelDrop, labelWidth, grid.LabelHeight};
    // For example, a field ending at 200 with FollowGap 8, a 40 wide label and LabelGap 4 puts the
    // label at 208 and the field at 252. Without a label the field itself starts at 208.
    const int left = labelWidth > 0 ? label.Right() + grid.LabelGap : label.Left;
    out.push_back({{left, before.Top, FieldWidthOf(grid, p), FieldHeightOf(grid, p)}, label});
  }
  return out;
}

// Returns indexes into places. Across reads row by row; otherwise each column is read from top to
// bottom before the next, but not past a row that spans all columns.
std::vector<size_t> ReadingOrder(const std::vector<TFieldPlace>& places, bool across) {
  int columns = 1;
  for (const TFieldPlace& p : places) columns = std::max(columns, p.Column + p.Span);
  // With a single column no row counts as full, since sorting by row is enough there.
  const auto full = [&](const TFieldPlace& p) { return columns > 1 && p.Column == 0 && p.Span >= columns; };
  // A band is what lies between two rows spanning every column; such a row is a band of its own.
  const auto band = [&](const TFieldPlace& p) {
    // Bands between full rows get even numbers, full rows odd ones. With one full row at 3, rows 0
    // to 2 are band 0, row 3 is band 1 and the rows below are band 2. A narrower place on the full
    // row itself also gets band 2, so it is read after it.
    int before = 0;
    for (const TFieldPlace& q : places)
      if (full(q) && (full(p) ? q.Row < p.Row : q.Row <= p.Row)) ++before;
    return 2 * before + (full(p) ? 1 : 0);
  };
  std::vector<size_t> order(places.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The sort must be stable: followers carry the row and column of the field they follow, and only
  // the given order keeps them behind it.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const TFieldPlace& p = places[a];
    const TFieldPlace& q = places[b];
    if (across) return std::tuple(p.Row, p.Column) < std::tuple(q.Row, q.Column);
    return std::tuple(band(p), p.Column, p.Row) < std::tuple(band(q), q.Column, q.Row);
  });
  return order;
}

// With no places the result is just the margins. Label bounds count only where a caption label is
// really shown, because PlaceRows fills them in for every place.
TClientSize GridClientSize(const TFieldGrid& grid, const std::vector<TFieldPlace>& places) {
  int right = grid.Left, bottom = grid.Top;
  const std::vector<TRowBounds> placed = PlaceRows(grid, places);
  for (size_t i = 0; i < places.size(); ++i) {
    right = std::max(right, placed[i].Field.Right());
    bottom = std::max(bottom, placed[i].Field.Bottom());
    if (places[i].Caption == TCaptionPlace::Label) right = std::max(right, placed[i].Label.Right());
  }
  return {right + grid.Right, bottom + grid.Bottom};
}

// Closes the rows in which nothing is shown. Both vectors must have the same length, and hidden
// places stay in the result so that indexes still match.
std::vector<TFieldPlace> ClosedUpPlaces(const std::vector<TFieldPlace>& places, const std::vector<bool>& shown) {
  std::set<int> taken, all;
  for (size_t i = 0; i < places.size(); ++i) {
    // A place of several lines covers several rows, and one shown control is enough to keep a row
    // open.
    for (int r = places[i].Row; r < places[i].Row + std::max(1, places[i].Lines); ++r) {
      all.insert(r);
      if (shown[i]) taken.insert(r);
    }
  }
  std::vector<TFieldPlace> out = places;
  for (TFieldPlace& p : out) {
    const int row = p.Row;
    // Moves up by the number of closed rows above. Rows that no place covers are in neither set,
    // so intended gaps survive: with places on rows 0, 1 and 3 and row 1 hidden, row 3 becomes 2
    // and one empty row remains.
    p.Row -= int(std::count_if(all.begin(), all.end(), [&](int r) { return r < row && !taken.contains(r); }));
  }
  return out;
}

TClientSize PageControlSize(const TFieldGrid& grid, TClientSize sheet) {
  return {sheet.Width + 2 * grid.PageFrame, sheet.Height + grid.TabsHeight + 2 * grid.PageFrame};
}

// Stacks the blocks from top to bottom, all as wide as the widest. With a gap of 8, blocks 100 and
// 50 high start at 8 and 116.
std::vector<TBounds> StackBounds(const TFieldGrid& grid, const std::vector<TClientSize>& blocks) {
  int width = 0;
  for (const TClientSize& b : blocks) width = std::max(width, b.Width);
  std::vector<TBounds> out;
  int top = grid.BlockGap;
  for (const TClientSize& b : blocks) {
    out.push_back({grid.BlockGap, top, width, b.Height});
    top += b.Height + grid.BlockGap;
  }
  return out;
}

std::vector<TBounds> DialogButtonBounds(const TFieldGrid& grid, TClientSize client, int count) {
  std::vector<TBounds> out;
  const int top = client.Height - grid.BlockGap - grid.ButtonHeight;
  // Works back from the right edge, so the last button ends one BlockGap before it. In a client
  // 400 wide, two buttons of 75 with gaps of 8 and 6 start at 236 and 317, and the second ends at
  // 392.
  int left = client.Width - grid.BlockGap - count * grid.ButtonWidth - (count - 1) * grid.ButtonGap;
  for (int i = 0; i < count; ++i) {
    out.push_back({left, top, grid.ButtonWidth, grid.ButtonHeight});
    left += grid.ButtonWidth + grid.ButtonGap;
  }
  return out;
}

TClientSize DialogClientSize(const TFieldGrid& grid, TClientSize content, int count) {
  // content holds the blocks and their margins above, left and right; the button row adds its
  // height and a gap under it.
  const int buttons = count * grid.ButtonWidth + (count - 1) * grid.ButtonGap + 2 * grid.BlockGap;
  // The wider of the two wins, so a row of buttons wider than the blocks still fits.
  return {std::max(content.Width, buttons), content.Height + grid.ButtonHeight + grid.BlockGap};
}

// Stacks the buttons down the right edge. With closeAtBottom the last one leaves the stack and
// sits at the bottom edge.
std::vector<TBounds> ListButtonBounds(const TFieldGrid& grid, TClientSize client, int count,
                                      bool closeAtBottom) {
  std::vector<TBounds> out;
  const int left = client.Width - grid.BlockGap - grid.ButtonWidth;
  for (int i = 0; i < count; ++i) {
    int top = grid.BlockGap + i * (grid.ButtonHeight + grid.ButtonGap);
    if (closeAtBottom && i == count - 1) top = client.Height - grid.BlockGap - grid.ButtonHeight;
    out.push_back({left, top, grid.ButtonWidth, grid.ButtonHeight});
  }
  return out;
}

TBounds ListGridBounds(const TFieldGrid& grid, TClientSize client) {
  // The three gaps are the left margin, the space between list and buttons, and the margin right
  // of the buttons.
  return {grid.BlockGap, grid.BlockGap, client.Width - 3 * grid.BlockGap - grid.ButtonWidth,
          client.Height - 2 * grid.BlockGap};
}

// --- Values of controls ---------------------------------------------------------------------

Variant ControlValue(const TControl& control) {
  if (const auto* box = dynamic_cast<const TCheckBox*>(&control)) return Variant(box->Checked());
  if (const auto* radio = dynamic_cast<const TRadioButton*>(&control)) return Variant(radio->Checked());
  if (const auto* group = dynamic_cast<const TRadioGroup*>(&control)) return Variant(int32_t(group->ItemIndex()));
  if (const auto* list = dynamic_cast<const TListBox*>(&control)) return Variant(int32_t(list->ItemIndex()));
  if (const auto* date = dynamic_cast<const TDateEdit*>(&control)) {
    // Null keeps a blank date apart from a real one.
    return date->IsBlank() ? Variant::Null() : Variant::FromDate(date->Date());
  }
  // Spin and money edits are also TCustomEdits, so they must be tested before the general edit
  // below, which would return their text instead of a number.
  if (const auto* spin = dynamic_cast<const TSpinEdit*>(&control)) return Variant(spin->Value());
  if (const auto* money = dynamic_cast<const TMoneyEdit*>(&control)) return Variant(money->Value());
  if (const auto* lookup = dynamic_cast<const TDBLookupComboBox*>(&control)) return Variant(lookup->KeyValue());
  if (const auto* edit = dynamic_cast<const TCustomEdit*>(&control)) return Variant(edit->Text());
  // Reading a control of another kind gives an empty value, whereas SetControlValue throws for it.
  return Variant();
}

void SetControlValue(TControl& control, const Variant& value) {
  // Null and empty values clear the control: unchecked, no item, blank date, zero or empty text,
  // depending on its kind.
  const bool none = value.IsNullOrEmpty();
  if (auto* box = dynamic_cast<TCheckBox*>(&control)) {
    box->SetChecked(!none && value.AsBoolean());
  } else if (auto* radio = dynamic_cast<TRadioButton*>(&control)) {
    radio->SetChecked(!none && value.AsBoolean());
  } else if (auto* group = dynamic_cast<TRadioGroup*>(&control)) {
    group->SetItemIndex(none ? -1 : value.AsInteger());
  } else if (auto* list = dynamic_cast<TListBox*>(&control)) {
    list->SetItemIndex(none ? -1 : value.AsInteger());
  } else if (auto* date = dynamic_cast<TDateEdit*>(&control)) {
    // A date value of 0 is shown as blank too.
    if (none || value.AsDateTime() == 0) date->SetBlank();
    else date->SetDate(value.AsDateTime());
  } else if (auto* spin = dynamic_cast<TSpinEdit*>(&control)) {
    spin->SetValue(none ? 0 : value.AsInt64());
  } else if (auto* money = dynamic_cast<TMoneyEdit*>(&control)) {
    money->SetValue(none ? Currency() : value.AsCurrency());
  } else if (auto* lookup = dynamic_cast<TDBLookupComboBox*>(&control)) {
    lookup->SetKeyValue(none ? std::string() : TrimRight(value.AsString()));
  } else if (auto* edit = dynamic_cast<TCustomEdit*>(&control)) {
    // Trailing blanks are dropped here. LoadRow goes around this for rows marked with KeepsBlanks.
    edit->SetText(none ? std::string() : TrimRight(value.AsString()));
  } else {
    throw EUiError("SetControlValue: control " + control.Name() + " holds no value");
  }
}

// --- Rows -----------------------------------------------------------------------------------

TFieldRow& TFieldRow::At(int row, int column, int span) {
  Place.Row = row;
  Place.Column = column;
  Place.Span = span;
  return *this;
}

TFieldRow& TFieldRow::Lines(int lines) {
  Place.Lines = lines;
  return *this;
}

TFieldRow& TFieldRow::Width(TFieldWidth width) {
  Place.Width = width;
  return *this;
}

// Also switches the width kind, because the number of units is read only for TFieldWidth::Units.
TFieldRow& TFieldRow::Units(int units) {
  Place.Width = TFieldWidth::Units;
  Place.Units = units;
  return *this;
}

TFieldRow& TFieldRow::LabelUnits(int units) {
  Place.LabelUnits = units;
  return *this;
}

// The row and column are filled in later by RowsIn from the row before it in the same container.
TFieldRow& TFieldRow::Follows(int labelUnits) {
  Place.Follows = true;
  Place.LabelUnits = labelUnits;
  return *this;
}

TFieldRow& TFieldRow::CaptionAt(TCaptionPlace place) {
  Place.Caption = place;
  return *this;
}

TFieldRow& TFieldRow::Checked(TRowCheck check) {
  Check = std::move(check);
  return *this;
}

// Shown turns a column's value into what the control takes, Stored turns it back. Either may be
// left empty, and the value then passes unchanged.
TFieldRow& TFieldRow::Maps(TValueMap shown, TValueMap stored) {
  Shown = std::move(shown);
  Stored = std::move(stored);
  return *this;
}

TFieldRow& TFieldRow::KeepsBlanks() {
  Blanks = true;
  return *this;
}

TWinControl* TFieldRow::Container() const { return Control ? Control->Parent() : nullptr; }

namespace {

// What a row's column holds for what its control shows now.
Variant ColumnValue(const TFieldRow& row, Variant shown) {
  return row.Stored ? row.Stored(shown) : shown;
}

}  // namespace

namespace {

// For these kinds Add puts the caption into the control itself instead of creating a label beside
// it.
bool ShowsOwnCaption(const TControl& control) {
  switch (control.Kind()) {
    case TControlKind::CheckBox:
    case TControlKind::RadioButton:
    case TControlKind::RadioGroup:
    case TControlKind::Button:
    case TControlKind::Label:
    case TControlKind::HtmlLabel: return true;
    default: return false;
  }
}

// Swaps a three-letter prefix: edtCode gives lblCode. A name of three letters or fewer is kept
// whole after lbl.
std::string LabelName(const std::string& controlName) {
  return "lbl" + (controlName.size() > 3 ? controlName.substr(3) : controlName);
}

}  // namespace

TFieldSet::TFieldSet(TFieldGrid grid) : grid_(grid) {}

TFieldSet::~TFieldSet() = default;

// Appends a row below those already in the same container. The control must have a parent, since
// the container decides both the numbering and where the label is created.
TFieldRow& TFieldSet::Add(std::string caption, TControl& control, std::string column) {
  TWinControl* parent = control.Parent();
  if (!parent) throw EUiError("TFieldSet::Add: control " + control.Name() + " has no container");
  int next = 0;
  for (const TFieldRow& r : rows_) {
    // A row at 2 with three lines makes the next one 5. Followers are skipped because they share
    // the row of the field before them.
    if (r.Container() == parent && !r.Place.Follows) next = std::max(next, r.Place.Row + std::max(r.Place.Lines, 1));
  }
  TFieldRow& row = rows_.emplace_back();
  row.Caption = std::move(caption);
  row.Control = &control;
  row.Column = std::move(column);
  row.Place.Row = next;
  if (ShowsOwnCaption(control)) {
    row.Place.Caption = TCaptionPlace::Own;
    // An empty caption leaves the one the control already has.
    if (!row.Caption.empty()) control.SetCaption(row.Caption);
  } else if (row.Caption.empty()) {
    row.Place.Caption = TCaptionPlace::None;
  } else {
    auto label = std::make_unique<TLabel>(parent, LabelName(control.Name()));
    label->SetCaption(row.Caption);
    label->SetFocusControl(&control);
    row.Label = label.get();
    // The set owns the label; the row keeps only a plain pointer to it.
    labels_.push_back(std::move(label));
  }
  // Exactly one entry per row, also for rows without a column, because the other methods walk
  // rows_ and applied_ with one index. Until the first load, the value at the time of adding is
  // what changes are measured against.
  applied_.push_back(row.Column.empty() ? Variant() : ControlValue(control));
  return row;
}

const TFieldRow* TFieldSet::RowOf(const TControl& control) const {
  for (const TFieldRow& r : rows_) {
    if (r.Control == &control) return &r;
  }
  return nullptr;
}

const TFieldRow* TFieldSet::RowOf(const std::string& column) const {
  // Without this, an empty name would match the first row that has no column.
  if (column.empty()) return nullptr;
  for (const TFieldRow& r : rows_) {
    if (SameText(r.Column, column)) return &r;
  }
  return nullptr;
}

// Each container once, in the order of its first row.
std::vector<TWinControl*> TFieldSet::Containers() const {
  std::vector<TWinControl*> out;
  for (const TFieldRow& r : rows_) {
    TWinControl* c = r.Container();
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  }
  return out;
}

// Changes rows as it collects them: a follower's place is overwritten so that tab order and row
// closing treat it as part of its leader's row.
std::vector<TFieldRow*> TFieldSet::RowsIn(const TWinControl& container) {
  std::vector<TFieldRow*> out;
  for (TFieldRow& r : rows_) {
    if (r.Container() != &container) continue;
    // A following row takes the row and column of the one before it.
    if (r.Place.Follows && !out.empty()) {
      r.Place.Row = out.back()->Place.Row;
      r.Place.Column = out.back()->Place.Column;
    }
    out.push_back(&r);
  }
  return out;
}

void TFieldSet::OrderTabs(TWinControl& container, const std::vector<TFieldRow*>& rows) const {
  std::vector<TFieldPlace> places;
  for (const TFieldRow* r : rows) places.push_back(r->Place);
  const bool across = std::find(across_.begin(), across_.end(), &container) != across_.end();
  std::vector<TControl*> reading;
  for (size_t i : ReadingOrder(places, across)) reading.push_back(rows[i]->Control);
  // The rows' controls fill the tab positions they held, in reading order.
  std::vector<TControl*> list = container.TabList();
  size_t next = 0;
  // Controls outside the set keep their positions. With a tab list X, B, A, Y and a reading order
  // A, B, the result is X, A, B, Y.
  for (TControl*& c : list)
    if (std::find(reading.begin(), reading.end(), c) != reading.end()) c = reading[next++];
  for (size_t i = 0; i < list.size(); ++i) list[i]->SetTabOrder(int(i));
}

std::vector<TFieldPlace> TFieldSet::PlacesOf(const std::vector<const TFieldRow*>& rows) const {
  std::vector<TFieldPlace> places;
  std::vector<bool> shown;
  for (const TFieldRow* r : rows) {
    places.push_back(r->Place);
    shown.push_back(r->Control->Visible());
  }
  // Visibility matters only after ArrangeShown; after Arrange, hidden rows keep their space.
  return shownOnly_ ? ClosedUpPlaces(places, shown) : places;
}

void TFieldSet::Arrange() { Place(false); }

void TFieldSet::ArrangeShown() { Place(true); }

void TFieldSet::Place(bool shownOnly) {
  // Kept for PlacesOf, which NeededSize also uses after this call has ended.
  shownOnly_ = shownOnly;
  for (TWinControl* c : Containers()) {
    const std::vector<TFieldRow*> rows = RowsIn(*c);
    // Followers must have taken their leader's row by now, or closing up would count the wrong
    // rows; RowsIn has done that.
    const std::vector<TFieldPlace> places = PlacesOf({rows.begin(), rows.end()});
    const TFieldGrid g = grid_.For(c->Kind());
    const std::vector<TRowBounds> placed = PlaceRows(g, places);
    for (size_t i = 0; i < rows.size(); ++i) {
      TBounds f = placed[i].Field;
      if (dynamic_cast<const TLabel*>(rows[i]->Control)) {  // text on the captions' line
        f.Top += g.LabelDrop;
        f.Height = g.LabelHeight;
      }
      rows[i]->Control->SetBounds(f.Left, f.Top, f.Width, f.Height);
      if (TLabel* label = rows[i]->Label) {
        const TBounds& l = placed[i].Label;
        label->SetBounds(l.Left, l.Top, l.Width, l.Height);
      }
    }
    OrderTabs(*c, rows);
    // Other containers, such as forms and tab sheets, are not resized here; FitPages handles the
    // sheets.
    if (c->Kind() != TControlKind::GroupBox && c->Kind() != TControlKind::Panel) continue;
    const TClientSize need = GridClientSize(g, places);
    // The shown-only mode sets the exact size, so a box shrinks when rows are hidden. The other
    // mode only lets it grow and respects a larger size it already has.
    if (shownOnly) c->SetBounds(c->Left(), c->Top(), need.Width, need.Height);
    else c->SetBounds(c->Left(), c->Top(), std::max(c->Width(), need.Width), std::max(c->Height(), need.Height));
  }
}

// Counts only rows whose control sits directly in this container, in the closing mode of the last
// arrangement.
TClientSize TFieldSet::NeededSize(const TWinControl& container) const {
  std::vector<const TFieldRow*> rows;
  for (const TFieldRow& r : rows_) {
    if (r.Container() == &container) rows.push_back(&r);
  }
  return GridClientSize(grid_.For(container.Kind()), PlacesOf(rows));
}

// All sheets get the largest width and the largest height needed, which may come from different
// pages.
void TFieldSet::FitPages(TPageControl& pages) const {
  TClientSize sheet;
  for (const TTabSheet* page : pages.Pages()) {
    const TClientSize need = NeededSize(*page);
    sheet.Width = std::max(sheet.Width, need.Width);
    sheet.Height = std::max(sheet.Height, need.Height);
  }
  const TClientSize size = PageControlSize(grid_, sheet);
  pages.SetBounds(pages.Left(), pages.Top(), size.Width, size.Height);
  // The front end places the pages itself; the model's sheets say their client area too.
  for (TTabSheet* page : pages.Pages()) page->SetBounds(0, 0, sheet.Width, sheet.Height);
}

namespace {

// Puts a column's value into the row's control through its Shown map.
void LoadRow(TFieldRow& r, const Variant& value) {
  const Variant shown = r.Shown ? r.Shown(value) : value;
  auto* edit = dynamic_cast<TCustomEdit*>(r.Control);
  // Sets the text directly to avoid the trimming in SetControlValue. Null and empty values still
  // take the ordinary way, which clears the field.
  if (r.Blanks && edit != nullptr && !shown.IsNullOrEmpty()) edit->SetText(shown.AsString());
  else SetControlValue(*r.Control, shown);
}

}  // namespace

void TFieldSet::Load(const std::function<Variant(const std::string& column)>& get) {
  size_t i = 0;
  for (TFieldRow& r : rows_) {
    if (!r.Column.empty()) {
      LoadRow(r, get(r.Column));
      // Records what the control shows, not the value it was given. Loading "ABC" with trailing
      // blanks into an ordinary edit shows "ABC", and this must not count as a change.
      applied_[i] = ControlValue(*r.Control);
    }
    ++i;
  }
}

// Reloads only the named columns. Other rows keep both their present input and the value they are
// compared with, so their pending changes survive.
void TFieldSet::Load(const std::vector<std::string>& columns,
                     const std::function<Variant(const std::string& column)>& get) {
  size_t i = 0;
  for (TFieldRow& r : rows_) {
    const bool named = std::any_of(columns.begin(), columns.end(),
                                   [&r](const std::string& c) { return !r.Column.empty() && SameText(c, r.Column); });
    if (named) {
      LoadRow(r, get(r.Column));
      applied_[i] = ControlValue(*r.Control);
    }
    ++i;
  }
}

// A column missing from the map loads as an empty value, which clears its control unless a Shown
// map says otherwise. The map is searched with the row's exact spelling of the name.
void TFieldSet::Load(const std::map<std::string, Variant>& values) {
  Load([&values](const std::string& column) {
    const auto it = values.find(column);
    return it == values.end() ? Variant() : it->second;
  });
}

// Makes what the controls show now the new base for comparison, so nothing counts as changed until
// the next edit.
void TFieldSet::Apply() {
  size_t i = 0;
  for (const TFieldRow& r : rows_) {
    if (!r.Column.empty()) applied_[i] = ControlValue(*r.Control);
    ++i;
  }
}

// All bound columns in row order, changed or not, as the Stored maps give them.
TColumnValues TFieldSet::Values() const {
  TColumnValues out;
  for (const TFieldRow& r : rows_) {
    if (!r.Column.empty()) out.emplace_back(r.Column, ColumnValue(r, ControlValue(*r.Control)));
  }
  return out;
}

Variant TFieldSet::Value(const TControl& control) const {
  const TFieldRow* row = RowOf(control);
  if (row == nullptr) throw EUiError("TFieldSet::Value: no row holds " + control.Name());
  return ColumnValue(*row, ControlValue(control));
}

Variant TFieldSet::Value(const std::string& column) const {
  const TFieldRow* row = RowOf(column);
  if (row == nullptr) throw EUiError("TFieldSet::Value: no row binds the column " + column);
  return ColumnValue(*row, ControlValue(*row->Control));
}

TColumnValues TFieldSet::ChangedValues() const {
  TColumnValues out;
  size_t i = 0;
  for (const TFieldRow& r : rows_) {
    if (!r.Column.empty()) {
      Variant now = ControlValue(*r.Control);
      // Compared before the Stored map runs, so a map that does not exactly undo Shown cannot make
      // an untouched field look changed.
      if (!(now == applied_[i])) out.emplace_back(r.Column, ColumnValue(r, std::move(now)));
    }
    ++i;
  }
  return out;
}

std::vector<std::string> TFieldSet::ChangedColumns() const {
  std::vector<std::string> out;
  for (auto& [column, value] : ChangedValues()) out.push_back(column);
  return out;
}

bool TFieldSet::Changed() const { return !ChangedValues().empty(); }

// Gives the control's value as recorded, without the Stored map. An unknown column yields an empty
// value here, while Value throws.
Variant TFieldSet::Applied(const std::string& column) const {
  size_t i = 0;
  for (const TFieldRow& r : rows_) {
    if (!r.Column.empty() && SameText(r.Column, column)) return applied_[i];
    ++i;
  }
  return Variant();
}

const TFieldRow* TFieldSet::FirstWrong() const {
  for (const TFieldRow& r : rows_) {
    // A check returns its message, and an empty one means the row is fine. Rows are tried in the
    // order they were added, stopping at the first that fails.
    if (r.Check && !r.Check().empty()) return &r;
  }
  return nullptr;
}

// --- Whole forms ----------------------------------------------------------------------------

void LayoutDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks,
                  const std::vector<TControl*>& buttons) {
  std::vector<TClientSize> sizes;
  // The blocks' present sizes are the input, so field sets inside them have to be arranged first.
  for (const TControl* b : blocks) sizes.push_back({b->Width(), b->Height()});
  const std::vector<TBounds> placed = StackBounds(grid, sizes);
  // The margins alone, for a form without blocks.
  TClientSize content{2 * grid.BlockGap, grid.BlockGap};
  for (size_t i = 0; i < blocks.size(); ++i) {
    const TBounds& b = placed[i];
    blocks[i]->SetBounds(b.Left, b.Top, b.Width, b.Height);
    // Overwriting is enough: the blocks share one width and go downwards, so the last one gives
    // the full extent.
    content = {b.Right() + grid.BlockGap, b.Bottom() + grid.BlockGap};
  }
  const TClientSize client = DialogClientSize(grid, content, int(buttons.size()));
  form.SetClientSize(client.Width, client.Height);
  const std::vector<TBounds> row = DialogButtonBounds(grid, client, int(buttons.size()));
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->SetBounds(row[i].Left, row[i].Top, row[i].Width, row[i].Height);
    // Keeps the buttons in the bottom right corner when the form is resized.
    buttons[i]->SetAnchors(akRight | akBottom);
  }
}

void LayoutBrowse(TForm& form, const TFieldGrid& grid, TControl& list,
                  const std::vector<TControl*>& buttons) {
  // Unlike LayoutDialog, this fits the controls into the form's present size and does not change
  // it.
  const TClientSize client{form.ClientWidth(), form.ClientHeight()};
  const TBounds l = ListGridBounds(grid, client);
  list.SetBounds(l.Left, l.Top, l.Width, l.Height);
  list.SetAnchors(akLeft | akTop | akRight | akBottom);
  const std::vector<TBounds> column = ListButtonBounds(grid, client, int(buttons.size()));
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->SetBounds(column[i].Left, column[i].Top, column[i].Width, column[i].Height);
    // The last button is anchored to the bottom edge, so it moves down as the form grows while the
    // others stay at the top. A single button counts as the last.
    const bool close = i + 1 == buttons.size();
    buttons[i]->SetAnchors(close ? TAnchors(akRight | akBottom) : TAnchors(akRight | akTop));
  }
}

}  // namespace tb
