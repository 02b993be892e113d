/*
 * Finds the Qt widget behind a shown control, then paints it, sends it input or reads its state.
 * The control calls go through ShownWidget, which throws when there is no widget, and grid work
 * goes on through ViewOf to the table view inside. No pointer is kept between calls, so each one
 * looks the widget up afresh.
 */
#include "platform/qt/testing/qtprobe.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>

#include "platform/qt/qtconv.h"
#include "platform/qt/qtfrontend.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/control.h"

namespace tb::testing {

namespace {

QWidget* ShownWidget(const TQtFrontEnd& frontEnd, const TControl& control) {
  QWidget* widget = frontEnd.WidgetOf(control);
  if (widget == nullptr) throw EUiError("The control has no widget: its form is not shown");
  return widget;
}

QTableView* ViewOf(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  auto* view = ShownWidget(frontEnd, grid)->findChild<QTableView*>();
  if (view == nullptr) throw EUiError("The grid's widget has no table view");
  return view;
}

}  // namespace

// A variable set to an empty string counts as unset. Qt reads it while QApplication is
// constructed, so a later change has no effect.
void UseOffscreenPlatform() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

void PaintNow(const TQtFrontEnd& frontEnd, const TControl& control) {
  (void)ShownWidget(frontEnd, control)->grab();
}

void SendKey(const TQtFrontEnd& frontEnd, const TControl& control, uint16_t vk) {
  QWidget* widget = ShownWidget(frontEnd, control);
  // The grid's own widget only holds the table view, so the keys must be aimed at the view.
  if (auto* grid = dynamic_cast<const TDBGrid*>(&control)) widget = ViewOf(frontEnd, *grid);
  const auto key = Qt::Key(qt::QtKeyOf(vk));
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  // sendEvent delivers before it returns and takes no ownership, which is why the event can live
  // on the stack.
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

void TypeText(const TQtFrontEnd& frontEnd, const TControl& control, const std::string& text) {
  QWidget* widget = ShownWidget(frontEnd, control);
  if (auto* grid = dynamic_cast<const TDBGrid*>(&control)) widget = ViewOf(frontEnd, *grid);
  qt::SendTypedText(widget, qt::ToQ(text));
}

namespace {

// Null when the view has no such child; both callers check for it.
QLineEdit* CellEditorOf(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  return ViewOf(frontEnd, grid)->findChild<QLineEdit*>(QStringLiteral("cellEditor"));
}

}  // namespace

bool GridCellEditorShown(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  QLineEdit* editor = CellEditorOf(frontEnd, grid);
  return editor != nullptr && editor->isVisible();
}

std::string GridCellEditorText(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  QLineEdit* editor = CellEditorOf(frontEnd, grid);
  // An empty result means either no visible editor or an empty one; GridCellEditorShown tells them
  // apart.
  return editor != nullptr && editor->isVisible() ? qt::FromQ(editor->text()) : std::string();
}

int GridModelRows(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  return ViewOf(frontEnd, grid)->model()->rowCount();
}

bool GridScrollPage(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  QTableView* view = ViewOf(frontEnd, grid);
  QScrollBar* bar = view->verticalScrollBar();
  // Tested before moving, so a loop on the result ends; a bar with nothing to scroll returns false
  // at once.
  if (bar->value() >= bar->maximum()) return false;
  // The slider stops at its maximum: from 90 with a page of 20 and a maximum of 100 it goes to
  // 100, and the next call returns false.
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  (void)view->viewport()->grab();
  return true;
}

void GridScrollTop(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  ViewOf(frontEnd, grid)->verticalScrollBar()->setValue(0);
}

int GridRowsPerPage(const TQtFrontEnd& frontEnd, const TDBGrid& grid) {
  return ViewOf(frontEnd, grid)->verticalScrollBar()->pageStep();
}

}  // namespace tb::testing
