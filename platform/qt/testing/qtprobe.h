// What benchmarks and scenario programs outside the front end need of the rendered widgets,
// without including Qt: they drive and paint shown components through these calls only.
//
// Every call runs on the thread of the front end's application; the controls must belong to a
// form the given front end shows.
#pragma once

#include <cstdint>
#include <string>

namespace tb {
class TControl;
class TDBGrid;
class TQtFrontEnd;
}  // namespace tb

namespace tb::testing {

// Picks the off-screen platform for the application still to be made, unless the environment
// names one already. Call before the first TQtFrontEnd.
void UseOffscreenPlatform();

// Paints the control's widget into an off-screen picture, as a first paint does.
void PaintNow(const TQtFrontEnd& frontEnd, const TControl& control);

// A key press and release of a virtual key (VK_NEXT, VK_HOME ...) as the keyboard sends them to
// the control's widget (for a grid, its table view).
void SendKey(const TQtFrontEnd& frontEnd, const TControl& control, uint16_t vk);

// Characters typed on the control's widget as the keyboard sends them (for a grid, its table
// view), one key press and release each.
void TypeText(const TQtFrontEnd& frontEnd, const TControl& control, const std::string& text);

// Whether the line editor over a grid's cell is shown, and the text it shows.
bool GridCellEditorShown(const TQtFrontEnd& frontEnd, const TDBGrid& grid);
std::string GridCellEditorText(const TQtFrontEnd& frontEnd, const TDBGrid& grid);

// The rows the model of a shown grid's view holds.
int GridModelRows(const TQtFrontEnd& frontEnd, const TDBGrid& grid);
// One page down of the grid's vertical scroll bar and the paint of its viewport; false (and
// nothing done) when the bar is already at its end.
bool GridScrollPage(const TQtFrontEnd& frontEnd, const TDBGrid& grid);
// Back to the top of the grid's vertical scroll bar.
void GridScrollTop(const TQtFrontEnd& frontEnd, const TDBGrid& grid);
// The rows one page of the grid's vertical scroll bar moves.
int GridRowsPerPage(const TQtFrontEnd& frontEnd, const TDBGrid& grid);

}  // namespace tb::testing
