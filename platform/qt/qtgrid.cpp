// The grid: a table view over a model that reads the grid component's rows on demand, so a grid
// over any number of records opens at once (only the rows on screen are asked for) and scrolls
// with fixed row heights. A change of the rows' values (a post) only repaints what is on screen;
// the model is reset when the columns or the number of rows change. Group rows span the whole
// width; the footer is drawn under the columns it sums. A cell being edited shows the grid's own
// editing model in a line editor over the cell: every key goes to the grid component, as for
// any other control, and the line editor only draws its text and caret.
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/gridstyles.h"

namespace tb::qt {

namespace {

constexpr int kRowHeight = 18;

bool IsTrueText(const std::string& s) {
  return s == "True" || s == "T" || s == "1" || s == "Y" || s == "Yes";
}

class TGridModel : public QAbstractTableModel {
 public:
  explicit TGridModel(TDBGrid& grid) : grid_(grid) {}

  // Re-reads which columns show and how many rows there are. With both as they were, the
  // view is only told that the cells changed (it asks again for the rows it shows).
  void Refresh() {
    std::vector<int> columns;
    for (int i = 0; i < grid_.ColumnCount(); ++i) {
      if (grid_.Columns()[size_t(i)].Visible) columns.push_back(i);
    }
    if (columns == columns_ && rows_ == grid_.RowCount()) {
      if (rows_ > 0 && !columns_.empty())
        emit dataChanged(index(0, 0), index(rows_ - 1, int(columns_.size()) - 1));
      return;
    }
    beginResetModel();
    columns_ = std::move(columns);
    rows_ = grid_.RowCount();
    endResetModel();
  }
  int GridColumn(int modelColumn) const {
    return modelColumn >= 0 && modelColumn < int(columns_.size()) ? columns_[size_t(modelColumn)]
                                                                  : -1;
  }
  int ModelColumn(int gridColumn) const {
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i] == gridColumn) return int(i);
    }
    return -1;
  }

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : rows_;
  }
  int columnCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : int(columns_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= grid_.RowCount()) return {};
    const int row = index.row();
    const int col = GridColumn(index.column());
    const TGridRow& r = grid_.Row(row);
    const TGridColumn& column = grid_.Columns()[size_t(col)];
    const bool group = r.Kind == TGridRowKind::Group;
    const bool groupFooter = r.Kind == TGridRowKind::GroupFooter;
    switch (role) {
      case Qt::DisplayRole:
        if (groupFooter) return ToQ(grid_.CellText(row, col));
        if (group) {
          if (index.column() != 0) return {};
          return QStringLiteral("%1 %2 (%3)")
              .arg(r.Expanded ? QStringLiteral("\u25BC") : QStringLiteral("\u25B6"),
                   ToQ(r.GroupText))
              .arg(r.GroupSize);
        }
        if (column.EditKind == TGridEditKind::CheckBox) return {};
        return ToQ(grid_.CellText(row, col));
      case Qt::CheckStateRole:
        if (group || groupFooter || column.EditKind != TGridEditKind::CheckBox) return {};
        return IsTrueText(grid_.RecordValue(r.Record, column.FieldName)) ? Qt::Checked
                                                                          : Qt::Unchecked;
      case Qt::TextAlignmentRole:
        return group ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(ToQAlign(column.Alignment));
      case Qt::BackgroundRole:
      case Qt::ForegroundRole:
      case Qt::FontRole: {
        const TGridStyle* style =
            group ? FindGridStyle(grid_.StyleSheet.Group) : grid_.RowStyle(row);
        if (!style) return {};
        if (role == Qt::FontRole) {
          QFont f = ToQFont(GridStyleFont());
          f.setBold(style->Bold || group);
          return f;
        }
        const QColor c = ToQColor(role == Qt::BackgroundRole ? style->Background : style->TextColor);
        if (!c.isValid()) return {};
        return c;
      }
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal) return {};
    const int col = GridColumn(section);
    if (col < 0) return {};
    if (role == Qt::DisplayRole) return ToQ(grid_.ColumnCaption(col));
    if (role == Qt::TextAlignmentRole) {
      return int(ToQAlign(grid_.Columns()[size_t(col)].Alignment));
    }
    return {};
  }

 private:
  TDBGrid& grid_;
  std::vector<int> columns_;  // grid column of each model column
  int rows_ = 0;              // the rows the view was told of
};

// The footer row: each visible column's footer text under its header section.
class TFooter : public QWidget {
 public:
  TFooter(TDBGrid& grid, TGridModel& model, QTableView& view, QWidget* parent)
      : QWidget(parent), grid_(grid), model_(model), view_(view) {
    setFixedHeight(kRowHeight + 2);
    setAutoFillBackground(true);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const TGridStyle* style = FindGridStyle(grid_.StyleSheet.Footer);
    if (style) {
      if (QColor c = ToQColor(style->Background); c.isValid()) p.fillRect(rect(), c);
    }
    QFont f = ToQFont(GridStyleFont());
    f.setBold(style && style->Bold);
    p.setFont(f);
    const QColor text = style ? ToQColor(style->TextColor) : QColor();
    p.setPen(text.isValid() ? text : palette().color(QPalette::WindowText));
    const QHeaderView* header = view_.horizontalHeader();
    const int offset = view_.viewport()->mapTo(window(), QPoint(0, 0)).x() -
                       mapTo(window(), QPoint(0, 0)).x();
    for (int m = 0; m < model_.columnCount({}); ++m) {
      const int col = model_.GridColumn(m);
      if (grid_.Columns()[size_t(col)].Footer == TFooterKind::None) continue;
      const QRect cell(offset + header->sectionViewportPosition(m), 0, header->sectionSize(m),
                       height());
      p.drawText(cell.adjusted(3, 0, -3, 0), int(ToQAlign(grid_.Columns()[size_t(col)].Alignment)),
                 ToQ(grid_.FooterText(col)));
    }
  }

 private:
  TDBGrid& grid_;
  TGridModel& model_;
  QTableView& view_;
};

class TGridBinding : public TBinding {
 public:
  TGridBinding(THost& host, TDBGrid& grid, QWidget* parent)
      : TBinding(host, grid), grid_(grid), model_(new TGridModel(grid)) {
    auto* outer = new QWidget(parent);
    SetWidget(outer);
    auto* column = new QVBoxLayout(outer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    view_ = new QTableView(outer);
    view_->setObjectName(QStringLiteral("view"));
    model_->setParent(view_);
    view_->setModel(model_);
    view_->setFocusPolicy(Qt::StrongFocus);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setFocusPolicy(Qt::NoFocus);
    view_->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    column->addWidget(view_, 1);
    outer->setFocusProxy(view_);
    footer_ = new TFooter(grid, *model_, *view_, outer);
    column->addWidget(footer_);

    QObject::connect(view_, &QTableView::pressed, view_, [this](const QModelIndex& i) {
      Pressed(i.row(), model_->GridColumn(i.column()));
    });
    // The grid knows the column the user is on (a click, the arrow keys of the view).
    QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, view_,
                     [this](const QModelIndex& current, const QModelIndex&) {
                       if (current.isValid()) grid_.SetFocusedColumn(model_->GridColumn(current.column()));
                     });
    QObject::connect(view_, &QTableView::doubleClicked, view_, [this](const QModelIndex& i) {
      DoubleClicked(i.row(), model_->GridColumn(i.column()));
    });
    QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, view_,
                     [this](int section) {
                       const int col = model_->GridColumn(section);
                       User([this, col] { grid_.UserClickHeader(col); });
                     });
    QObject::connect(view_->horizontalHeader(), &QHeaderView::sectionResized, footer_,
                     [this] { footer_->update(); });
    QObject::connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, footer_,
                     [this] { footer_->update(); });
    // A cell editor moves with its cell.
    for (QScrollBar* bar : {view_->horizontalScrollBar(), view_->verticalScrollBar()})
      QObject::connect(bar, &QScrollBar::valueChanged, view_, [this] { SyncEditor(); });
  }

 protected:
  void ApplyContent(TChange what) override {
    if (what == TChange::Selection) {
      ShowFocusedRow();
      SyncEditor();
      return;
    }
    if (what == TChange::Value) {
      footer_->update();
      SyncEditor();
      return;
    }
    ApplyStyles();
    model_->Refresh();
    view_->clearSpans();
    for (int r = 0; r < grid_.RowCount() && grid_.GroupColumn() >= 0; ++r) {
      if (grid_.Row(r).Kind == TGridRowKind::Group) view_->setSpan(r, 0, 1, model_->columnCount({}));
    }
    for (int m = 0; m < model_->columnCount({}); ++m) {
      view_->setColumnWidth(m, grid_.Columns()[size_t(model_->GridColumn(m))].Width);
    }
    QHeaderView* header = view_->horizontalHeader();
    header->setStretchLastSection(grid_.StretchLastColumn());
    const int sortColumn = model_->ModelColumn(grid_.SortColumn());
    header->setSortIndicatorShown(sortColumn >= 0);
    if (sortColumn >= 0) {
      header->setSortIndicator(sortColumn,
                               grid_.SortDescending() ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
    footer_->setVisible(grid_.ShowFooter());
    footer_->update();
    ShowFocusedRow();
    SyncEditor();
  }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
  void ApplyBounds() override {
    TBinding::ApplyBounds();
    // Page keys move by the rows the view shows between its header and its footer.
    const int header = view_->horizontalHeader()->sizeHint().height();
    const int footer = grid_.ShowFooter() ? kRowHeight + 2 : 0;
    grid_.SetVisibleRowCount(std::max(1, (grid_.Height() - header - footer) / kRowHeight));
  }

 private:
  void ApplyStyles() {
    QPalette pal = view_->palette();
    if (const TGridStyle* s = FindGridStyle(grid_.StyleSheet.Selection)) {
      if (QColor c = ToQColor(s->Background); c.isValid()) pal.setColor(QPalette::Highlight, c);
      if (QColor c = ToQColor(s->TextColor); c.isValid()) pal.setColor(QPalette::HighlightedText, c);
    }
    view_->setPalette(pal);
    view_->setFont(ToQFont(GridStyleFont()));
  }

  void ShowFocusedRow() {
    const int row = grid_.FocusedRow();
    if (row < 0 || row >= grid_.RowCount() || model_->columnCount({}) == 0) {
      view_->clearSelection();
      return;
    }
    // The current cell is on the grid's focused column (moved by the Left and Right keys).
    const QModelIndex current = view_->currentIndex();
    const int focused = model_->ModelColumn(grid_.FocusedColumn());
    const QModelIndex target =
        model_->index(row, focused >= 0 ? focused : current.isValid() ? current.column() : 0);
    if (current != target) {
      view_->selectionModel()->setCurrentIndex(
          target, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else if (!view_->selectionModel()->isRowSelected(row, {})) {
      view_->selectRow(row);
    }
    view_->scrollTo(target);
  }

  void Pressed(int row, int col) {
    if (row < 0 || row >= grid_.RowCount()) return;
    if (grid_.Row(row).Kind == TGridRowKind::Group) {
      User([this, row] { grid_.UserToggleGroup(row); });
      return;
    }
    if (grid_.Row(row).Kind == TGridRowKind::GroupFooter) return;
    User([this, row] { grid_.UserSelectRow(row); });
    if (col >= 0 && grid_.Editable() &&
        grid_.Columns()[size_t(col)].EditKind == TGridEditKind::CheckBox) {
      User([this, row, col] { grid_.UserToggleCell(row, col); });
    }
  }

  void DoubleClicked(int row, int col) {
    if (row < 0 || row >= grid_.RowCount() || grid_.Row(row).Kind != TGridRowKind::Data) return;
    const TGridEditKind edit =
        col >= 0 ? grid_.Columns()[size_t(col)].EditKind : TGridEditKind::None;
    if (grid_.Editable() &&
        (edit == TGridEditKind::Number || edit == TGridEditKind::Date || edit == TGridEditKind::Text)) {
      User([this, row] { grid_.UserBeginCellEdit(row); });
      return;
    }
    User([this, row] { grid_.UserDblClickRow(row); });
  }

  // The line editor over the cell being edited shows the grid's editing model (text, caret,
  // selection); it is hidden when nothing is edited. Its keys reach the grid component through
  // the front end, as the view's do.
  void SyncEditor() {
    const int row = grid_.EditRow();
    const int column = row >= 0 ? model_->ModelColumn(grid_.EditColumn()) : -1;
    if (row < 0 || column < 0 || row >= model_->rowCount({})) {
      if (editor_ && editor_->isVisible()) {
        const bool hadFocus = editor_->hasFocus();
        editor_->hide();
        if (hadFocus) view_->setFocus();
      }
      return;
    }
    if (!editor_) {
      editor_ = new QLineEdit(view_->viewport());
      editor_->setObjectName(QStringLiteral("cellEditor"));
      editor_->setFrame(false);
      editor_->setContextMenuPolicy(Qt::PreventContextMenu);
      // A click into the text moves the model's caret, as in any edit.
      QObject::connect(editor_, &QLineEdit::selectionChanged, editor_, [this] { PushCaret(); });
      QObject::connect(editor_, &QLineEdit::cursorPositionChanged, editor_, [this] { PushCaret(); });
    }
    TApplying guard(*this);
    const TEdit& model = grid_.CellEditor();
    const QModelIndex cell = model_->index(row, column);
    if (!editor_->isVisible()) view_->scrollTo(cell);
    editor_->setGeometry(view_->visualRect(cell));
    editor_->setAlignment(ToQAlign(grid_.Columns()[size_t(grid_.EditColumn())].Alignment));
    const QString text = ToQ(model.Text());
    if (editor_->text() != text) editor_->setText(text);
    if (model.SelLength() > 0) {
      editor_->setSelection(model.SelStart(), model.SelLength());
    } else {
      editor_->setCursorPosition(model.SelStart());
    }
    if (!editor_->isVisible()) {
      const bool viewHadFocus = view_->hasFocus();
      editor_->show();
      if (viewHadFocus) editor_->setFocus();
    }
  }

  void PushCaret() {
    if (Applying() || !editor_ || !editor_->isVisible()) return;
    TEdit& model = grid_.CellEditor();
    const int start = editor_->hasSelectedText() ? editor_->selectionStart() : editor_->cursorPosition();
    const int length = editor_->hasSelectedText() ? int(editor_->selectedText().size()) : 0;
    if (start == model.SelStart() && length == model.SelLength()) return;
    model.SetSelStart(start);
    model.SetSelLength(length);
  }

  TDBGrid& grid_;
  TGridModel* model_;
  QTableView* view_ = nullptr;
  TFooter* footer_ = nullptr;
  QLineEdit* editor_ = nullptr;  // child of the view's viewport; shown while a cell is edited
};

}  // namespace

std::unique_ptr<TBinding> MakeGridBinding(THost& host, TControl& control, QWidget* parent) {
  return std::make_unique<TGridBinding>(host, dynamic_cast<TDBGrid&>(control), parent);
}

}  // namespace tb::qt
