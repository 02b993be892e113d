// Bindings of the simple kinds: labels, buttons, check and radio boxes, the edit family, combo
// and list boxes. Containers are in qtcontainers.cpp, the grid in qtgrid.cpp.
#include <array>
#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QHeaderView>
#include <QTextBlock>
#include <QToolButton>

#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::qt {

// --- TBinding ---

TBinding::TBinding(THost& host, TControl& control) : host_(host), control_(control) {}

// The widget goes down together with its Qt children, such as an inner editor, buttons or a list
// view. Derived bindings are already gone by then, so no signal of the dying widget may still
// reach their members.
TBinding::~TBinding() { delete widget_.data(); }

// Each binding's constructor calls this once its outer widget exists. The component's name becomes
// the object name, so the widget can be looked up by it. PreventContextMenu makes a right click
// arrive as plain mouse events instead of opening Qt's own menu.
void TBinding::SetWidget(QWidget* widget) {
  widget_ = widget;
  widget->setObjectName(ToQ(control_.Name()));
  widget->setFocusPolicy(control_.Focusable() ? Qt::StrongFocus : Qt::NoFocus);
  widget->setContextMenuPolicy(Qt::PreventContextMenu);
}

// Brings one aspect of the component into the widget. The guard holds for the whole switch, so
// signals that the setters raise are recognised by User and the caret handlers as the program's
// own and are not sent back as input.
void TBinding::Apply(TChange what) {
  if (!widget_) return;
  TApplying guard(*this);
  switch (what) {
    case TChange::Bounds: ApplyBounds(); break;
    case TChange::Visible: ApplyVisible(); break;
    case TChange::Enabled: widget_->setEnabled(control_.Enabled()); break;
    case TChange::Font:
    case TChange::Color: ApplyStyle(); break;
    case TChange::Hint:
      widget_->setToolTip(control_.ShowHint() ? HintToQ(control_.Hint()) : QString());
      break;
    case TChange::Focus:
    case TChange::Children: break;  // the front end's
    // Any other change is treated as content. The bindings of the simple kinds ignore which one it
    // was and read their whole content afresh.
    default: ApplyContent(what); break;
  }
}

// Brings a new widget up to date. Text stands for all the content here, and Visible comes last, so
// that the widget appears only with its place, style and text already set.
void TBinding::ApplyAll() {
  for (TChange c : {TChange::Font, TChange::Bounds, TChange::Enabled, TChange::Hint,
                    TChange::Text, TChange::Visible}) {
    Apply(c);
  }
}

void TBinding::ApplyBounds() {
  widget_->setGeometry(control_.Left(), control_.Top(), control_.Width(), control_.Height());
}

void TBinding::ApplyVisible() { widget_->setVisible(control_.Visible()); }

// Builds on the widget's present palette, so a component colour that does not convert to a valid
// one must be overwritten with the application's colour; otherwise a colour set earlier would
// stay.
void TBinding::ApplyStyle() {
  widget_->setFont(ToQFont(control_.Font()));
  QPalette pal = widget_->palette();
  const QPalette app = QApplication::palette();
  const QColor text = ToQColor(control_.Font().Color);
  // Text colours are set for the Active and Inactive groups only. The Disabled group is left
  // alone, so a disabled control keeps its greyed text whatever its font colour.
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    pal.setColor(QPalette::Active, role, text.isValid() ? text : app.color(QPalette::Active, role));
    pal.setColor(QPalette::Inactive, role,
                 text.isValid() ? text : app.color(QPalette::Inactive, role));
  }
  const QColor back = ToQColor(control_.Color());
  const QPalette::ColorRole role = BackgroundRole();
  pal.setColor(role, back.isValid() ? back : app.color(role));
  widget_->setPalette(pal);
  // Only widgets painted on the Window role need this: without it Qt leaves their background to
  // the parent. Edits and buttons paint their Base or Button colour themselves.
  if (role == QPalette::Window) widget_->setAutoFillBackground(back.isValid());
}

// The way from a widget's signal to a component's action. While Apply is running the action is
// dropped, since the signal then comes from a setter; otherwise the host decides how to run it for
// this control.
void TBinding::User(const std::function<void()>& action) {
  if (applying_) return;
  host_.Dispatch(control_, action);
}

namespace {

// --- Labels ---

// A label whose caption has an accelerator shows its letter underlined. The widget's text stays
// the caption as read ("Name:"); only the painting draws the marked caption ("&Name:") with the
// letter underlined, as a label with a partner control shows it.
class TCaptionLabel : public QLabel {
 public:
  explicit TCaptionLabel(QWidget* parent) : QLabel(parent) {}
  // The caption with its "&" marker; empty when it has no accelerator or is not plain text.
  QString Marked;

 protected:
  // Repeats QLabel's layout of plain text by hand, because QLabel would have to be given the
  // marked caption as its text to underline the letter. Without a marker, or with rich text,
  // QLabel paints as usual.
  void paintEvent(QPaintEvent* event) override {
    if (Marked.isEmpty() || textFormat() != Qt::PlainText) {
      QLabel::paintEvent(event);
      return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // QLabel's indent of a framed label: half an "x" from the frame.
    const int x = fontMetrics().horizontalAdvance(QLatin1Char('x'));
    // A negative indent means Qt's automatic one. With an "x" 7 pixels wide, a framed label gets 7
    // / 2 = 3 and an unframed one gets 0.
    const int in = indent() >= 0 ? indent() : (frameWidth() > 0 ? x / 2 : 0);
    // Resolves leading and trailing alignment for the layout direction, so that the tests below
    // see the real left or right side in a right-to-left layout too.
    const Qt::Alignment a = QStyle::visualAlignment(layoutDirection(), alignment());
    if (a & Qt::AlignLeft) r.setLeft(r.left() + in);
    if (a & Qt::AlignRight) r.setRight(r.right() - in);
    if (a & Qt::AlignTop) r.setTop(r.top() + in);
    if (a & Qt::AlignBottom) r.setBottom(r.bottom() - in);
    // TextShowMnemonic makes the style read "&" as a marker: "&Name:" is drawn as "Name:" with the
    // N underlined.
    const int flags = int(a) | Qt::TextShowMnemonic | (wordWrap() ? Qt::TextWordWrap : 0);
    style()->drawItemText(&painter, r, flags, palette(), isEnabled(), Marked, foregroundRole());
  }
};

class TLabelBinding : public TBinding {
 public:
  TLabelBinding(THost& host, TLabel& label, QWidget* parent)
      : TBinding(host, label), label_(label), w_(new TCaptionLabel(parent)) {
    SetWidget(w_);
  }
  bool TakesPlainClicks() const override { return true; }

 protected:
  // HTML labels and plain ones share this binding. The text format is set before the text, so that
  // a plain caption containing tags is not taken for rich text.
  void ApplyContent(TChange /*what*/) override {
    if (auto* html = dynamic_cast<THtmlLabel*>(&label_)) {
      w_->setTextFormat(Qt::RichText);
      w_->setText(HtmlText(*html));
      // An HTML label leaves no marker behind, so its painting stays with QLabel.
      w_->Marked.clear();
    } else {
      w_->setTextFormat(Qt::PlainText);
      w_->setText(ToQ(label_.DisplayText()));
      w_->Marked = label_.Mnemonic() != '\0' ? ToQ(label_.Caption()) : QString();
      // QLabel knows nothing of Marked. When "&Name:" becomes "N&ame:" the text stays "Name:", and
      // without this call the underline could remain under the old letter.
      w_->update();
    }
    // Only the horizontal part of the component's alignment is taken. The vertical part follows
    // from wrapping: wrapped text starts at the top, a single line is centred.
    w_->setAlignment((ToQAlign(label_.Alignment()) & Qt::AlignHorizontal_Mask) |
                     (label_.WordWrap() ? Qt::AlignTop : Qt::AlignVCenter));
    w_->setWordWrap(label_.WordWrap());
    w_->setFrameStyle(label_.BorderStyle() == TBevelKind::None ? QFrame::NoFrame
                      : label_.BorderStyle() == TBevelKind::Lowered
                          ? (QFrame::Panel | QFrame::Sunken)
                          : (QFrame::Panel | QFrame::Raised));
  }
  // The base turns on background filling for any valid colour, so transparency has to be applied
  // after it.
  void ApplyStyle() override {
    TBinding::ApplyStyle();
    if (label_.Transparent()) w_->setAutoFillBackground(false);
  }

 private:
  // Turns the runs into one div per line with one styled span per run. Three runs, the third with
  // LineBreak set, give two divs: the first holds two spans, the second holds one. No runs give an
  // empty string.
  static QString HtmlText(const THtmlLabel& label) {
    QString out;
    bool open = false;
    auto alignName = [](TAlignment a) {
      return a == taCenter ? "center" : a == taRightJustify ? "right" : "left";
    };
    const std::vector<THtmlRun> runs = label.Runs();
    for (size_t i = 0; i < runs.size(); ++i) {
      const THtmlRun& r = runs[i];
      // The first run opens a line even without LineBreak. A line takes its alignment from the run
      // that opens it; the Align of later runs in that line is not used.
      if (i == 0 || r.LineBreak) {
        if (open) out += QStringLiteral("</div>");
        out += QStringLiteral("<div align=\"%1\">").arg(QLatin1String(alignName(r.Align)));
        open = true;
      }
      QString style;
      if (r.Bold) style += QStringLiteral("font-weight:bold;");
      if (r.Italic) style += QStringLiteral("font-style:italic;");
      if (r.Underline) style += QStringLiteral("text-decoration:underline;");
      if (QColor c = ToQColor(r.Color); c.isValid()) {
        style += QStringLiteral("color:%1;").arg(c.name());
      }
      if (!r.Face.empty()) style += QStringLiteral("font-family:'%1';").arg(ToQ(r.Face));
      if (r.Size > 0) style += QStringLiteral("font-size:%1pt;").arg(r.Size);
      // The text is escaped so that "<" and "&" show as themselves. Both arguments go into one arg
      // call, which fills the places in a single pass: a "%1" or "%2" inside the text is not
      // replaced in turn.
      out += QStringLiteral("<span style=\"%1\">%2</span>")
                 .arg(style, ToQ(r.Text).toHtmlEscaped());
    }
    if (open) out += QStringLiteral("</div>");
    return out;
  }

  TLabel& label_;
  TCaptionLabel* w_;
};

// --- Buttons ---

class TButtonBinding : public TBinding {
 public:
  TButtonBinding(THost& host, TButton& button, QWidget* parent)
      : TBinding(host, button), button_(button), w_(new QPushButton(parent)) {
    SetWidget(w_);
    // Inside a dialog Qt makes push buttons auto-default, and a focused one would then become the
    // default button. Here only the component's Default decides that.
    w_->setAutoDefault(false);
    // The clicked signal comes from a real or simulated click, not from setText or setDefault, so
    // applying content cannot press the button.
    QObject::connect(w_, &QPushButton::clicked, w_, [this] { User([this] { button_.UserClick(); }); });
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    w_->setText(ToQ(button_.Caption()));
    // Must follow setText, which makes a shortcut of its own from an "&" in the caption; cleared
    // earlier, it would come back.
    w_->setShortcut(QKeySequence());  // mnemonics are routed by the form
    w_->setDefault(button_.Default());
  }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Button; }

 private:
  TButton& button_;
  QPushButton* w_;
};

class TCheckBoxBinding : public TBinding {
 public:
  TCheckBoxBinding(THost& host, TCheckBox& box, QWidget* parent)
      : TBinding(host, box), box_(box), w_(new QCheckBox(parent)) {
    SetWidget(w_);
    // Qt has already moved the box to its next state when this arrives. The component makes its
    // own change in UserClick, and ApplyContent writes that state back without raising clicked.
    QObject::connect(w_, &QCheckBox::clicked, w_, [this] { User([this] { box_.UserClick(); }); });
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    w_->setText(ToQ(box_.Caption()));
    w_->setShortcut(QKeySequence());
    // Worked out anew on each change: a box grayed by code needs the third state even without
    // AllowGrayed, and loses it again once it is checked or cleared, so that a user's clicks
    // cannot reach it.
    w_->setTristate(box_.AllowGrayed() || box_.State() == TCheckBoxState::Grayed);
    w_->setCheckState(box_.State() == TCheckBoxState::Checked  ? Qt::Checked
                      : box_.State() == TCheckBoxState::Grayed ? Qt::PartiallyChecked
                                                               : Qt::Unchecked);
  }

 private:
  TCheckBox& box_;
  QCheckBox* w_;
};

class TRadioButtonBinding : public TBinding {
 public:
  TRadioButtonBinding(THost& host, TRadioButton& radio, QWidget* parent)
      : TBinding(host, radio), radio_(radio), w_(new QRadioButton(parent)) {
    SetWidget(w_);
    w_->setAutoExclusive(false);  // the components uncheck the siblings
    QObject::connect(w_, &QRadioButton::clicked, w_,
                     [this] { User([this] { radio_.UserClick(); }); });
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    w_->setText(ToQ(radio_.Caption()));
    // As with push buttons, this has to come after setText to remove the shortcut made from the
    // caption.
    w_->setShortcut(QKeySequence());
    w_->setChecked(radio_.Checked());
  }

 private:
  TRadioButton& radio_;
  QRadioButton* w_;
};

class TRadioGroupBinding : public TBinding {
 public:
  TRadioGroupBinding(THost& host, TRadioGroup& group, QWidget* parent)
      : TBinding(host, group), group_(group), w_(new QGroupBox(parent)) {
    SetWidget(w_);
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    w_->setTitle(ToQ(group_.Caption()));
    const int n = int(group_.Items().size());
    // The buttons are replaced only when their number changes. Otherwise they are updated in
    // place, which also keeps a button alive while its own clicked signal is still running.
    if (int(buttons_.size()) != n) Rebuild();
    for (int i = 0; i < n; ++i) {
      buttons_[size_t(i)]->setText(ToQ(group_.Items()[size_t(i)]));
      buttons_[size_t(i)]->setShortcut(QKeySequence());
      // An ItemIndex of -1 matches no button and leaves all of them unchecked.
      buttons_[size_t(i)]->setChecked(i == group_.ItemIndex());
      buttons_[size_t(i)]->setEnabled(group_.ItemEnabled(i));
    }
    Place();
  }
  // The buttons are placed by hand rather than by a layout, so a new size of the group has to move
  // them as well.
  void ApplyBounds() override {
    TBinding::ApplyBounds();
    Place();
  }

 private:
  void Rebuild() {
    for (QRadioButton* b : buttons_) delete b;
    buttons_.clear();
    for (size_t i = 0; i < group_.Items().size(); ++i) {
      auto* b = new QRadioButton(w_);
      // With auto-exclusive on, Qt refuses to uncheck the checked button of a set, and
      // ApplyContent could not bring back a group with nothing chosen.
      b->setAutoExclusive(false);
      // The keyboard stays with the group box, the widget that stands for the component; a click
      // on an item does not take it away.
      b->setFocusPolicy(Qt::NoFocus);
      // The connection keeps the item's position, not its text. It stays right because Rebuild
      // makes all the buttons anew when the count changes.
      const int index = int(i);
      QObject::connect(b, &QRadioButton::clicked, b,
                       [this, index] { User([this, index] { group_.UserSelect(index); }); });
      // A child added to a parent that is already visible stays hidden until it is shown.
      b->show();
      buttons_.push_back(b);
    }
  }
  // Items fill the columns top to bottom, as the classic radio group lays them out.
  void Place() {
    const int n = int(buttons_.size());
    // Without items rows would be 0, and the row height below would divide by it.
    if (n == 0) return;
    const int cols = std::max(1, group_.Columns());
    // Rounded up: 5 items in 2 columns give 3 rows, items 0 to 2 in the first column and 3 to 4 in
    // the second. In a group of 200 by 100 a column is (200 - 16) / 2 = 92 wide and a row (100 -
    // 20) / 3 = 26 high, so item 4 sits at x 100, y 42, with its height held to 20.
    const int rows = (n + cols - 1) / cols;
    const int top = 16, left = 8;
    const int colWidth = std::max(1, (group_.Width() - 2 * left) / cols);
    const int rowHeight = std::max(1, (group_.Height() - top - 4) / rows);
    for (int i = 0; i < n; ++i) {
      const int col = i / rows, row = i % rows;
      buttons_[size_t(i)]->setGeometry(left + col * colWidth, top + row * rowHeight, colWidth,
                                       std::min(rowHeight, 20));
    }
  }

  TRadioGroup& group_;
  QGroupBox* w_;
  std::vector<QRadioButton*> buttons_;
};

// --- The edit family ---

// A single-line editor showing the component's text and caret; the outer widget may hold it
// together with buttons. Qt's own caret moves (a mouse click, a drag) go back to the component.
class TLineBinding : public TBinding {
 public:
  TLineBinding(THost& host, TCustomEdit& edit) : TBinding(host, edit), edit_(edit) {}
  // The base deletes the widgets after this part is gone; an editor that still holds selected
  // text signals its selection away while it dies, and must not reach this binding then.
  ~TLineBinding() override {
    for (const QMetaObject::Connection& c : caretConnections_) QObject::disconnect(c);
  }
  QLineEdit* LineEditor() const override { return line_; }
  bool TakesPlainClicks() const override { return true; }

 protected:
  // Derived constructors call this after SetWidget, and ApplyContent relies on it having run. The
  // menu policy is repeated because the editor may be a child of the widget that SetWidget
  // prepared.
  void SetEditor(QLineEdit* line) {
    line_ = line;
    line_->setContextMenuPolicy(Qt::PreventContextMenu);
    caretConnections_[0] =
        QObject::connect(line_, &QLineEdit::selectionChanged, line_, [this] { PushCaret(); });
    caretConnections_[1] =
        QObject::connect(line_, &QLineEdit::cursorPositionChanged, line_, [this] { PushCaret(); });
  }
  void ApplyContent(TChange /*what*/) override {
    if (pushingCaret_) return;
    // One star stands for each element of the stored string, so the component's SelStart and
    // SelLength fit the masked text too.
    const QString text = edit_.PasswordChar() ? QString(int(edit_.Text().size()), QChar('*'))
                                              : ToQ(edit_.Text());
    // Written only when different: setText puts the caret at the end and clears the editor's undo
    // history. The selection is set after it for the same reason.
    if (line_->text() != text) line_->setText(text);
    line_->setReadOnly(edit_.ReadOnly());
    if (edit_.SelLength() > 0) {
      line_->setSelection(edit_.SelStart(), edit_.SelLength());
    } else {
      line_->setCursorPosition(edit_.SelStart());
    }
  }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

  TCustomEdit& edit_;
  QLineEdit* line_ = nullptr;
  // Kept so that the destructor can cut exactly these two signals before the editor dies.
  std::array<QMetaObject::Connection, 2> caretConnections_;
  // While the editor's own caret goes to the component: the editor already shows what the
  // component is told, and Qt may be half-way through a change of its own (a drop-down's row
  // being taken sets the editor's text first, then reports the row), which writing the
  // component's older content back would undo.
  bool pushingCaret_ = false;

 private:
  void PushCaret() {
    if (Applying()) return;
    // selectionStart is the lower end whichever way the user dragged: characters 2 to 5 give start
    // 2 and length 3. Without a selection the caret position counts, with length 0.
    const int start = line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    const int length = line_->hasSelectedText() ? int(line_->selectedText().size()) : 0;
    // One move can raise both signals. The second finds the component already up to date and ends
    // here.
    if (start == edit_.SelStart() && length == edit_.SelLength()) return;
    // Both marks are needed while the component is told. This one stops signals from the editor
    // from being pushed again; pushingCaret_ stops ApplyContent from writing to the editor.
    TApplying guard(*this);
    TValueRestore pushing(pushingCaret_, true);
    edit_.SetSelStart(start);
    edit_.SetSelLength(length);
  }
};

class TEditBinding : public TLineBinding {
 public:
  // The simple case: the outer widget and the editor are one and the same QLineEdit.
  TEditBinding(THost& host, TCustomEdit& edit, QWidget* parent) : TLineBinding(host, edit) {
    auto* line = new QLineEdit(parent);
    SetWidget(line);
    SetEditor(line);
    if (edit.Kind() == TControlKind::MoneyEdit) line->setAlignment(Qt::AlignRight);
  }
};

// An editor with buttons on its right (browse, calendar, spin).
class TComposite : public QWidget {
 public:
  explicit TComposite(QWidget* parent) : QWidget(parent), line(new QLineEdit(this)) {
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives the editor all the width the buttons leave. Later buttons line up to
    // its right in the order they are added.
    layout->addWidget(line, 1);
    // Focus given to the outer widget, which is the one the binding knows, lands in the editor.
    setFocusProxy(line);
  }
  QToolButton* AddButton(const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    // A click on the button leaves the keyboard where it is; moving the focus is left to the
    // component's action.
    b->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(b);
    return b;
  }
  QLineEdit* line;
  QHBoxLayout* layout;
};

class TButtonEditBinding : public TLineBinding {
 public:
  TButtonEditBinding(THost& host, TButtonEdit& edit, QWidget* parent) : TLineBinding(host, edit) {
    auto* box = new TComposite(parent);
    SetWidget(box);
    SetEditor(box->line);
    box->line->setFocusPolicy(Qt::StrongFocus);
    QToolButton* browse = box->AddButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("browse"));
    QObject::connect(browse, &QToolButton::clicked, browse,
                     [this, &edit] { User([&edit] { edit.UserButtonClick(); }); });
  }
};

class TSpinBinding : public TLineBinding {
 public:
  TSpinBinding(THost& host, TSpinEdit& spin, QWidget* parent) : TLineBinding(host, spin) {
    auto* box = new TComposite(parent);
    SetWidget(box);
    SetEditor(box->line);
    box->line->setAlignment(Qt::AlignRight);
    // The loop makes the up button first, then the down button. With a value of 10 and an
    // increment of 5 they ask for 15 and 5.
    for (int step : {1, -1}) {
      QToolButton* b = box->AddButton(step > 0 ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC"));
      b->setObjectName(step > 0 ? QStringLiteral("up") : QStringLiteral("down"));
      QObject::connect(b, &QToolButton::clicked, b, [this, &spin, step] {
        User([&spin, step] {
          // The buttons take no focus themselves, so the component is asked to take it first. If
          // it does not get it, for instance because it cannot be focused, the value stays as it
          // was.
          spin.UserFocus();
          if (spin.Focused()) spin.SetValue(spin.Value() + step * spin.Increment());
        });
      });
    }
  }
};

class TDateBinding : public TLineBinding {
 public:
  TDateBinding(THost& host, TDateEdit& date, QWidget* parent)
      : TLineBinding(host, date), date_(date) {
    auto* box = new TComposite(parent);
    SetWidget(box);
    SetEditor(box->line);
    QToolButton* drop = box->AddButton(QStringLiteral("\u25BC"));
    drop->setObjectName(QStringLiteral("calendar"));
    QObject::connect(drop, &QToolButton::clicked, drop, [this, box] { OpenCalendar(box); });
  }
  // The calendar is made without a parent, so no other widget deletes it. It has to go before the
  // members that its clicked handler uses.
  ~TDateBinding() override { delete calendar_.data(); }

 private:
  void OpenCalendar(QWidget* box) {
    // Made on the first opening and kept for later ones, so its signal is connected once.
    if (!calendar_) {
      calendar_ = new QCalendarWidget(nullptr);
      // As a popup it is a window of its own above the form, and Qt closes it when the user clicks
      // outside.
      calendar_->setWindowFlags(Qt::Popup);
      calendar_->setProperty(kOwnInput, true);
      calendar_->setObjectName(QStringLiteral("calendar"));
      QObject::connect(calendar_, &QCalendarWidget::clicked, calendar_, [this](QDate d) {
        // The calendar is put away before the date is handed over, so that anything the
        // component's handlers open does not find the popup still up.
        calendar_->hide();
        User([this, d] { date_.UserPickDate(EncodeDate(d.year(), d.month(), d.day())); });
      });
    }
    // With a blank date the calendar keeps its own selection: today when it is new, else the day
    // it last showed as selected.
    if (!date_.IsBlank()) {
      int y = 0, m = 0, d = 0;
      DecodeDate(date_.Date(), y, m, d);
      calendar_->setSelectedDate(QDate(y, m, d));
    }
    // The point below the box's lower left corner, turned into screen coordinates because the
    // calendar has no parent.
    calendar_->move(box->mapToGlobal(QPoint(0, box->height())));
    calendar_->show();
  }

  TDateEdit& date_;
  QPointer<QCalendarWidget> calendar_;
};

// --- Memo ---

class TMemoBinding : public TBinding {
 public:
  TMemoBinding(THost& host, TMemo& memo, QWidget* parent)
      : TBinding(host, memo), memo_(memo), w_(new QPlainTextEdit(parent)) {
    SetWidget(w_);
    // The text area of a scrolling editor is its viewport, a separate widget that gets the mouse
    // events, so it needs the same policy.
    w_->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    QObject::connect(w_, &QPlainTextEdit::cursorPositionChanged, w_, [this] { PushCaret(); });
  }
  bool TakesPlainClicks() const override { return true; }

 protected:
  void ApplyContent(TChange /*what*/) override {
    QString text = ToQ(memo_.Text());
    // The editor reports its line breaks as a bare LF. Compared with CR LF the text would differ
    // each time, and setPlainText would throw away caret and undo history on every change.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (w_->toPlainText() != text) w_->setPlainText(text);
    w_->setReadOnly(memo_.ReadOnly());
    w_->setLineWrapMode(memo_.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    QTextCursor c = w_->textCursor();
    // The first position sets both anchor and caret, the second moves only the caret, which leaves
    // the range between them selected.
    c.setPosition(CharPos(memo_.SelStart()));
    c.setPosition(CharPos(memo_.SelStart() + memo_.SelLength()), QTextCursor::KeepAnchor);
    w_->setTextCursor(c);
  }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

 private:
  // Byte offsets count CR LF as two; the editor keeps one line break.
  int CharPos(int bytes) const {
    // In "ab\r\ncd" byte 4, the start of "cd", becomes position 3: a, b and the line break. The CR
    // adds nothing, so byte 3, between CR and LF, gives 2, the end of the first line. Offsets
    // beyond the text stop at its end.
    const std::string& t = memo_.Text();
    int pos = 0;
    for (int i = 0; i < bytes && i < int(t.size()); ++i) {
      if (!(t[size_t(i)] == '\r' && i + 1 < int(t.size()) && t[size_t(i) + 1] == '\n')) ++pos;
    }
    return pos;
  }
  // The reverse of CharPos: in "ab\r\ncd" position 3 gives byte 4. Position 2 gives byte 2, in
  // front of the CR, because the loop stops as soon as enough positions are counted; a result
  // never falls between CR and LF.
  int BytePos(int chars) const {
    const std::string& t = memo_.Text();
    int pos = 0, i = 0;
    for (; i < int(t.size()) && pos < chars; ++i) {
      if (!(t[size_t(i)] == '\r' && i + 1 < int(t.size()) && t[size_t(i) + 1] == '\n')) ++pos;
    }
    return i;
  }
  void PushCaret() {
    if (Applying()) return;
    const QTextCursor c = w_->textCursor();
    const int start = BytePos(c.selectionStart());
    // Both ends are converted before subtracting, since a selected line break is one position but
    // two bytes. In "ab\r\ncd" the positions 1 to 3 are bytes 1 to 4, a length of 3.
    const int length = BytePos(c.selectionEnd()) - start;
    if (start == memo_.SelStart() && length == memo_.SelLength()) return;
    TApplying guard(*this);
    memo_.SetSelStart(start);
    memo_.SetSelLength(length);
  }

  TMemo& memo_;
  QPlainTextEdit* w_;
};

// --- Combo boxes ---

// A combo box that tells its component when its list drops and closes.
class TCombo : public QComboBox {
 public:
  explicit TCombo(QWidget* parent) : QComboBox(parent) {}
  std::function<void(bool)> OnDrop;
  bool Opening = false;  // inside showPopup: the component is being told, the list shows next
  // The component hears of the drop before the list appears, so whatever it changes in its rows on
  // that occasion is already there when Qt shows them.
  void showPopup() override {
    Opening = true;
    if (OnDrop) OnDrop(true);
    Opening = false;
    QComboBox::showPopup();
  }
  // Here Qt closes the list first and the component hears of it afterwards. Qt may also call this
  // for a list that is not open, so the receiver has to compare with the state it knows.
  void hidePopup() override {
    QComboBox::hidePopup();
    if (OnDrop) OnDrop(false);
  }
};

// Runs a function on the key presses a widget gets; true from it eats the key.
class TKeyWatch : public QObject {
 public:
  TKeyWatch(QObject* parent, std::function<bool(const QKeyEvent&)> onKey)
      : QObject(parent), onKey_(std::move(onKey)) {}
  // The function is asked about key presses only; for any other event the result is false and the
  // event goes on to the widget.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    return event->type() == QEvent::KeyPress && onKey_(*static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(const QKeyEvent&)> onKey_;
};

// The row of the drop-down's list that holds its value (-1 when none).
int ChosenRow(const TComboBox& combo) { return combo.ItemIndex(); }
// The value is compared with the first column and the first match wins when it occurs twice. A
// list without columns has no chosen row.
int ChosenRow(const TDBLookupComboBox& combo) {
  for (int r = 0; r < combo.ListRowCount(); ++r) {
    if (!combo.ListColumns().empty() && combo.ListCell(r, 0) == combo.Text()) return r;
  }
  return -1;
}

// The drop-down kinds: an editable combo whose list picks are the component's UserSelect.
template <class C>
class TDropBinding : public TLineBinding {
 public:
  TDropBinding(THost& host, C& combo, QWidget* parent)
      : TLineBinding(host, combo), combo_(combo), w_(new TCombo(parent)) {
    SetWidget(w_);
    // Must come before SetEditor: a QComboBox has no line editor until it is editable.
    w_->setEditable(true);
    SetEditor(w_->lineEdit());
    // Qt raises activated for a user's pick only, even of the row already current, and not for the
    // setCurrentIndex calls in ApplyContent.
    QObject::connect(w_, qOverload<int>(&QComboBox::activated), w_,
                     [this](int i) { User([this, i] { combo_.UserSelect(i); }); });
    w_->OnDrop = [this](bool on) {
      // Passes on only drops and closings that the user caused and the component does not know of
      // yet. A list moved by ApplyDrop reports back while Applying is true and ends here.
      if (!Applying() && on != combo_.DroppedDown()) {
        User([this, on] { combo_.SetDroppedDown(on); });
      }
    };
  }

 protected:
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }
  // The list shows while the component says it is dropped (Alt+Down, F4 or a handler), and
  // closes when it says so; the kinds call it after their content.
  // Only a change of the component's state moves the list: a list Qt closed by itself (a click
  // elsewhere) does not open again when other content is applied.
  void ApplyDrop() {
    const bool dropped = combo_.DroppedDown();
    // When the user opens the list, showPopup tells the component, whose change can lead back here
    // while Opening is set. The state is only noted then, since Qt shows the list right after;
    // calling showPopup again would nest the two.
    if (dropped == appliedDrop_ || w_->Opening) {
      appliedDrop_ = dropped;
      return;
    }
    // Noted before the list moves, so that a call coming back from showPopup or hidePopup finds
    // nothing left to do.
    appliedDrop_ = dropped;
    const bool shown = w_->view() != nullptr && w_->view()->isVisible();
    // A box that is not visible itself opens no list. The state counts as applied all the same, so
    // the list does not spring open when the box is shown later.
    if (dropped && !shown && w_->isVisible()) {
      w_->showPopup();
    } else if (!dropped && shown) {
      w_->hidePopup();
    }
  }
  // The keys an open list has no use for close it and then reach the component as pressed in
  // the box: Tab and Shift+Tab take the highlighted row and go on to the next control; Alt with a
  // letter or digit runs its accelerator (Alt+Up and Alt+Down stay the list's: they close it).
  void WatchListKeys(QAbstractItemView* view) {
    // The filter belongs to the view and goes with it.
    view->installEventFilter(new TKeyWatch(view, [this, view](const QKeyEvent& key) {
      const int k = key.key();
      // Qt reports Shift+Tab as Key_Backtab, so both have to be tested.
      const bool tab = k == Qt::Key_Tab || k == Qt::Key_Backtab;
      const bool accelerator = (key.modifiers() & Qt::AltModifier) &&
                               ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9));
      if (!tab && !accelerator) return false;
      const int row = view->currentIndex().row();
      // Tabbing out on the row already chosen picks nothing, so the component sees no selection
      // where nothing changed. A row of -1 means that nothing is highlighted.
      if (tab && row >= 0 && row != ChosenRow(combo_)) User([this, row] { combo_.UserSelect(row); });
      if (view->isVisible()) w_->hidePopup();
      // The key is sent anew to the box after the list has closed, as a fresh event with the same
      // modifiers and text. Returning true keeps the list from handling the original as well.
      QKeyEvent again(QEvent::KeyPress, k, key.modifiers(), key.text());
      QApplication::sendEvent(w_, &again);
      return true;
    }));
  }

  C& combo_;
  TCombo* w_;
  // The component's state as last seen by ApplyDrop, not whether the list is showing; the two
  // differ after Qt has closed a list by itself.
  bool appliedDrop_ = false;
};

class TComboBinding : public TDropBinding<TComboBox> {
 public:
  TComboBinding(THost& host, TComboBox& combo, QWidget* parent)
      : TDropBinding(host, combo, parent) {
    w_->view()->setProperty(kOwnInput, true);
    WatchListKeys(w_->view());
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    if (pushingCaret_) return;
    QStringList items;
    for (const std::string& s : combo_.Items()) items << ToQ(s);
    QStringList have;
    for (int i = 0; i < w_->count(); ++i) have << w_->itemText(i);
    // Refilling resets the current row and the editor's text, so it is done only when the items
    // really differ.
    if (have != items) {
      w_->clear();
      w_->addItems(items);
    }
    // This writes the row's text into the editor, so the component's own text is applied after it:
    // typed text that matches no item would be lost the other way round. The drop comes last, when
    // the list is complete.
    w_->setCurrentIndex(combo_.ItemIndex());
    TLineBinding::ApplyContent(TChange::Text);
    ApplyDrop();
  }
};

// The look-up box drops a table of the list dataset's columns.
class TLookupBinding : public TDropBinding<TDBLookupComboBox> {
 public:
  TLookupBinding(THost& host, TDBLookupComboBox& combo, QWidget* parent)
      : TDropBinding(host, combo, parent), model_(new QStandardItemModel(w_)) {
    auto* view = new QTableView;
    view->setProperty(kOwnInput, true);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setShowGrid(false);
    w_->setModel(model_);
    // The combo box takes over the view and gives it the model set just before. The model itself
    // is a child of the combo box.
    w_->setView(view);
    WatchListKeys(view);
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    if (pushingCaret_) return;
    const int rows = combo_.ListRowCount();
    // At least one column is kept, even when the component lists none, because the combo box takes
    // its item text from column 0.
    const int cols = std::max<int>(1, int(combo_.ListColumns().size()));
    if (model_->rowCount() != rows || model_->columnCount() != cols) {
      model_->clear();
      model_->setColumnCount(cols);
      model_->setRowCount(rows);
    }
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c) {
        const QString cell = ToQ(combo_.ListCell(r, c));
        // An unchanged cell keeps its item, so applying other content does not disturb the open
        // list. After a change of size there are no items yet and each is made new.
        if (QStandardItem* it = model_->item(r, c); it && it->text() == cell) continue;
        model_->setItem(r, c, new QStandardItem(cell));
      }
    }
    auto* view = static_cast<QTableView*>(w_->view());
    int total = 0;
    for (int c = 0; c < int(combo_.ListColumns().size()); ++c) {
      view->setColumnWidth(c, combo_.ListColumns()[size_t(c)].Width);
      total += combo_.ListColumns()[size_t(c)].Width;
    }
    // The list may be wider than the box it drops from: columns of 60 and 180 ask for at least
    // 240.
    view->setMinimumWidth(total);
    // The list opens on the row of the value.
    w_->setCurrentIndex(ChosenRow(combo_));
    // Setting the row has put its first cell into the editor, or emptied it for -1; the
    // component's text goes back in here before the list may open.
    TLineBinding::ApplyContent(TChange::Text);
    ApplyDrop();
  }

 private:
  QStandardItemModel* model_;
};

// --- List boxes ---

class TListBinding : public TBinding {
 public:
  TListBinding(THost& host, TListBox& list, QWidget* parent)
      : TBinding(host, list), list_(list), w_(new QListWidget(parent)) {
    SetWidget(w_);
    w_->viewport()->setContextMenuPolicy(Qt::PreventContextMenu);
    // The row is taken when the mouse goes down, not on release. It is copied out of the model
    // index first, because the action may change the list.
    QObject::connect(w_, &QListWidget::pressed, w_, [this](const QModelIndex& i) {
      const int row = i.row();
      User([this, row] { list_.UserSelect(row); });
    });
    QObject::connect(w_, &QListWidget::doubleClicked, w_,
                     [this] { User([this] { list_.UserDblClick(); }); });
    QObject::connect(w_, &QListWidget::itemChanged, w_, [this](QListWidgetItem* item) {
      auto* checks = dynamic_cast<TCheckListBox*>(&list_);
      // itemChanged is raised for any change to an item, its text included. While content is
      // applied it is ignored, and afterwards only a check mark that differs from the component's
      // counts as the user's toggle.
      if (!checks || Applying()) return;
      const int row = w_->row(item);
      if ((item->checkState() == Qt::Checked) != checks->Checked(row)) {
        User([checks, row] { checks->UserToggle(row); });
      }
    });
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    auto* checks = dynamic_cast<TCheckListBox*>(&list_);
    const std::vector<std::string>& items = list_.Items();
    if (w_->count() != int(items.size())) {
      w_->clear();
      // The new rows start empty; the loop below fills them the same way as rows that were already
      // there.
      for (size_t i = 0; i < items.size(); ++i) w_->addItem(QString());
    }
    for (int i = 0; i < int(items.size()); ++i) {
      QListWidgetItem* it = w_->item(i);
      const QString text = ToQ(items[size_t(i)]);
      if (it->text() != text) it->setText(text);
      if (checks) {
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(checks->Checked(i) ? Qt::Checked : Qt::Unchecked);
      }
    }
    // An ItemIndex of -1 leaves no current row. Setting the row does not raise pressed, so it is
    // not taken for a user's choice.
    w_->setCurrentRow(list_.ItemIndex());
  }
  QPalette::ColorRole BackgroundRole() const override { return QPalette::Base; }

 private:
  TListBox& list_;
  QListWidget* w_;
};

}  // namespace

// Picks the binding by Kind alone. The casts to references throw std::bad_cast when a control's
// class does not match its Kind. The bindings made here have their widget but not yet the
// component's content, which comes with ApplyAll.
std::unique_ptr<TBinding> MakeBinding(THost& host, TControl& c, QWidget* parent) {
  std::unique_ptr<TBinding> b;
  switch (c.Kind()) {
    case TControlKind::Label:
    case TControlKind::HtmlLabel:
      b = std::make_unique<TLabelBinding>(host, dynamic_cast<TLabel&>(c), parent);
      break;
    case TControlKind::Edit:
    case TControlKind::MaskEdit:
    case TControlKind::MoneyEdit:
      b = std::make_unique<TEditBinding>(host, dynamic_cast<TCustomEdit&>(c), parent);
      break;
    case TControlKind::Memo:
      b = std::make_unique<TMemoBinding>(host, dynamic_cast<TMemo&>(c), parent);
      break;
    case TControlKind::Button:
      b = std::make_unique<TButtonBinding>(host, dynamic_cast<TButton&>(c), parent);
      break;
    case TControlKind::CheckBox:
      b = std::make_unique<TCheckBoxBinding>(host, dynamic_cast<TCheckBox&>(c), parent);
      break;
    case TControlKind::RadioButton:
      b = std::make_unique<TRadioButtonBinding>(host, dynamic_cast<TRadioButton&>(c), parent);
      break;
    case TControlKind::RadioGroup:
      b = std::make_unique<TRadioGroupBinding>(host, dynamic_cast<TRadioGroup&>(c), parent);
      break;
    case TControlKind::ComboBox:
      b = std::make_unique<TComboBinding>(host, dynamic_cast<TComboBox&>(c), parent);
      break;
    case TControlKind::LookupComboBox:
      b = std::make_unique<TLookupBinding>(host, dynamic_cast<TDBLookupComboBox&>(c), parent);
      break;
    case TControlKind::ListBox:
    case TControlKind::CheckListBox:
      b = std::make_unique<TListBinding>(host, dynamic_cast<TListBox&>(c), parent);
      break;
    case TControlKind::DateEdit:
      b = std::make_unique<TDateBinding>(host, dynamic_cast<TDateEdit&>(c), parent);
      break;
    case TControlKind::SpinEdit:
      b = std::make_unique<TSpinBinding>(host, dynamic_cast<TSpinEdit&>(c), parent);
      break;
    case TControlKind::FileNameEdit:
    case TControlKind::DirectoryEdit:
      b = std::make_unique<TButtonEditBinding>(host, dynamic_cast<TButtonEdit&>(c), parent);
      break;
    case TControlKind::Grid: return MakeGridBinding(host, c, parent);
    case TControlKind::PageViewer: return MakePageViewerBinding(host, c, parent);
    // Any kind not named above is treated as a container, so a new simple kind needs a case of its
    // own here.
    default: return MakeContainerBinding(host, c, parent);
  }
  return b;
}

}  // namespace tb::qt
