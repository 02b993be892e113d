// Bindings of the containers and display kinds: group box, panel, page control and tab sheets,
// image, status bar with its gauge, progress gauge, tool ribbon, side bar and record navigator.
#include <algorithm>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionProgressBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/menus.h"

namespace tb::qt {

namespace {

// None removes the frame altogether, so the Raised shadow that BevelShadow returns for that kind
// has nothing to act on.
QFrame::Shape BevelShape(TBevelKind b) { return b == TBevelKind::None ? QFrame::NoFrame : QFrame::Panel; }
QFrame::Shadow BevelShadow(TBevelKind b) {
  return b == TBevelKind::Lowered ? QFrame::Sunken : QFrame::Raised;
}

class TGroupBoxBinding : public TBinding {
 public:
  TGroupBoxBinding(THost& host, TGroupBox& box, QWidget* parent)
      : TBinding(host, box), w_(new QGroupBox(parent)) {
    SetWidget(w_);
  }

 protected:
  void ApplyContent(TChange /*what*/) override { w_->setTitle(ToQ(control_.Caption())); }

 private:
  // Typed alias of the widget given to SetWidget. It does not own the widget and, unlike the
  // QPointer in the base class, does not turn null when Qt deletes the widget with its parent.
  QGroupBox* w_;
};

// A panel is a frame with its caption drawn in it; children sit on top.
class TPanelBinding : public TBinding {
 public:
  TPanelBinding(THost& host, TPanel& panel, QWidget* parent)
      : TBinding(host, panel), panel_(panel), w_(new QLabel(parent)) {
    SetWidget(w_);
    // QLabel otherwise guesses the format, and a caption that looks like markup would be rendered
    // as rich text instead of being shown as typed.
    w_->setTextFormat(Qt::PlainText);
  }
  bool TakesPlainClicks() const override { return true; }

 protected:
  void ApplyContent(TChange /*what*/) override {
    w_->setText(ToQ(panel_.Caption()));
    w_->setAlignment(ToQAlign(panel_.Alignment()));
    w_->setFrameShape(BevelShape(panel_.BevelOuter()));
    w_->setFrameShadow(BevelShadow(panel_.BevelOuter()));
  }

 private:
  TPanel& panel_;
  QLabel* w_;
};

// The page of one tab is a bare widget. The tab that carries its caption, colour and visibility
// belongs to the page control's widget, so a content change here is passed on to the page
// control's binding, which re-reads all its tabs.
class TTabSheetBinding : public TBinding {
 public:
  TTabSheetBinding(THost& host, TTabSheet& sheet, QWidget* parent) : TBinding(host, sheet) {
    SetWidget(new QWidget(parent));
  }

 protected:
  // The page control places and shows its pages.
  void ApplyBounds() override {}
  // QTabWidget shows the current page and hides the others; setting visibility here as well would
  // work against it.
  void ApplyVisible() override {}
  void ApplyContent(TChange /*what*/) override {
    // Either link may be absent: a sheet without a page control, or a page control without a
    // binding. Nothing is shown then, and ChildAdded makes the page control re-read its tabs when
    // a sheet's widget arrives.
    if (TPageControl* pages = dynamic_cast<TTabSheet&>(control_).PageControl()) {
      if (TBinding* b = host_.BindingOf(pages)) b->Apply(TChange::Items);
    }
  }
};

// Eats clicks on the tabs: the component decides whether the page changes.
class TTabClickFilter : public QObject {
 public:
  // The bar is the filter's QObject parent, so the filter is deleted with the bar and needs no
  // other owner.
  TTabClickFilter(QTabBar* bar, std::function<void(int)> onClick)
      : QObject(bar), bar_(bar), onClick_(std::move(onClick)) {}
  // Returning true keeps the press from QTabBar, which would otherwise switch the tab by itself.
  // Presses of other buttons and presses beside the tabs are swallowed too; only a left press on a
  // tab, where tabAt gives an index of 0 or more, reaches onClick_.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && event->type() == QEvent::MouseButtonPress) {
      const auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() == Qt::LeftButton) {
        const int index = bar_->tabAt(me->position().toPoint());
        if (index >= 0) onClick_(index);
      }
      return true;
    }
    return false;
  }

 private:
  QTabBar* bar_;
  std::function<void(int)> onClick_;
};

// A click travels from the filter through User to UserSelectPage and does not touch the widget.
// The visible page changes only when the component reports a change and ApplyContent sets the
// current index, so a page change the component refuses leaves the tabs as they were.
class TPageControlBinding : public TBinding {
 public:
  TPageControlBinding(THost& host, TPageControl& pages, QWidget* parent)
      : TBinding(host, pages), pages_(pages), w_(new QTabWidget(parent)) {
    SetWidget(w_);
    // The components hold the keyboard focus model, so a click on the tabs must not pull Qt's
    // focus to the bar.
    w_->tabBar()->setFocusPolicy(Qt::NoFocus);
    w_->tabBar()->installEventFilter(new TTabClickFilter(w_->tabBar(), [this](int index) {
      User([this, index] { pages_.UserSelectPage(index); });
    }));
  }
  QWidget* ChildArea() const override { return w_; }
  void ChildAdded(TBinding& /*child*/) override { Apply(TChange::Items); }

 protected:
  void ApplyContent(TChange /*what*/) override {
    // Pages gives the tab order. The widgets are looked up through the host, and a page whose
    // binding does not exist yet yields null and gets no tab in this pass.
    const std::vector<TTabSheet*> pages = pages_.Pages();
    std::vector<QWidget*> want;
    for (TTabSheet* p : pages) {
      TBinding* b = host_.BindingOf(p);
      want.push_back(b ? b->Widget() : nullptr);
    }
    // The tabs are rebuilt only if their number, order or widgets differ from the component's
    // list. A mere caption or colour change thus leaves the pages in place instead of taking out
    // the current one.
    bool same = w_->count() == int(want.size());
    for (int i = 0; same && i < w_->count(); ++i) same = w_->widget(i) == want[size_t(i)];
    // removeTab takes a page out without deleting it, so the sheets' bindings keep their widgets
    // and the same widgets can be added again in the new order.
    if (!same) {
      while (w_->count() > 0) w_->removeTab(0);
      for (size_t i = 0; i < pages.size(); ++i) {
        // The text stays empty here because the loop below sets the caption of old and new tabs
        // alike.
        if (want[i]) w_->addTab(want[i], QString());
      }
    }
    for (int i = 0; i < w_->count(); ++i) {
      const TTabSheet* p = pages[size_t(i)];
      w_->setTabText(i, ToQ(p->Caption()));
      // A hidden tab keeps its index, whereas removing it would shift the later ones and break the
      // match between tab index and page index that UserSelectPage relies on.
      w_->setTabVisible(i, p->TabVisible());
      // An invalid colour leaves the tab to the bar's own colours, which follow its enabled state
      // (a colour read from the palette while the form was disabled would stay grey).
      w_->tabBar()->setTabTextColor(i, p->Highlighted() ? QColor(Qt::blue) : QColor());
    }
    // Done last, since rebuilding or hiding tabs can move Qt's current tab. An index outside the
    // tabs, such as -1, leaves the current tab alone.
    const int active = pages_.ActivePageIndex();
    if (active >= 0 && active < w_->count()) w_->setCurrentIndex(active);
  }

 private:
  TPageControl& pages_;
  QTabWidget* w_;
};

class TImageBinding : public TBinding {
 public:
  TImageBinding(THost& host, TImage& image, QWidget* parent)
      : TBinding(host, image), image_(image), w_(new QLabel(parent)) {
    SetWidget(w_);
  }
  bool TakesPlainClicks() const override { return true; }

 protected:
  // Picture data held in memory wins over a file name. With neither, or when loading fails, pix
  // stays null and setting it clears the label, so an old picture does not linger.
  void ApplyContent(TChange /*what*/) override {
    QPixmap pix;
    if (!image_.PictureData().empty()) {
      pix.loadFromData(reinterpret_cast<const uchar*>(image_.PictureData().data()),
                       uint(image_.PictureData().size()));
    } else if (!image_.PictureFile().empty()) {
      pix.load(ToQ(image_.PictureFile()));
    }
    w_->setPixmap(pix);
    // Scaled contents fill the whole label without keeping the aspect ratio, so the alignment
    // below matters only when Stretch is off.
    w_->setScaledContents(image_.Stretch);
    w_->setAlignment(image_.Center ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
  }

 private:
  TImage& image_;
  QLabel* w_;
};

// The status bar draws its panels itself: each with its own colours, boldness and alignment,
// one of them holding the gauge.
class TStatusWidget : public QWidget {
 public:
  TStatusWidget(TStatusBar& bar, QWidget* parent) : QWidget(parent), bar_(bar) {}

 protected:
  // Reads the component afresh at each paint and keeps no copy of the panels, so the binding only
  // has to ask for a repaint after a change.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (bar_.SimplePanel() || bar_.PanelCount() == 0) {
      p.setPen(palette().color(QPalette::WindowText));
      p.drawText(rect().adjusted(4, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter,
                 ToQ(bar_.SimpleText()));
      return;
    }
    int x = 0;
    for (int i = 0; i < bar_.PanelCount(); ++i) {
      const TStatusPanel& panel = bar_.Panel(i);
      const bool last = i + 1 == bar_.PanelCount();
      // The last panel takes whatever width is left and its own Width is ignored. With a bar 300
      // wide and panels of 100, 80 and 50, the last one starts at 180 and is 120 wide. If the
      // earlier panels already pass the right edge, it gets 0 rather than a negative width.
      const QRect r(x, 1, last ? std::max(0, width() - x) : panel.Width, height() - 2);
      x += panel.Width;
      if (QColor back = ToQColor(panel.Color); back.isValid()) p.fillRect(r, back);
      p.setPen(palette().color(QPalette::Mid));
      // drawRect with a thin pen covers one pixel more than the rectangle's size, so it is shrunk
      // by one to stay inside the panel.
      p.drawRect(r.adjusted(0, 0, -1, -1));
      if (i == bar_.GaugePanel()) {
        QStyleOptionProgressBar opt;
        opt.initFrom(this);
        opt.rect = r.adjusted(2, 2, -2, -2);
        opt.minimum = 0;
        opt.maximum = 1000;
        // The gauge is scaled to thousandths: position 3 of 8 gives 3 * 1000 / 8 = 375. A maximum
        // of zero or less shows an empty gauge and avoids the division.
        opt.progress = bar_.GaugeMax() > 0 ? int(bar_.GaugePosition() * 1000 / bar_.GaugeMax()) : 0;
        opt.state |= QStyle::State_Horizontal;
        style()->drawControl(QStyle::CE_ProgressBar, &opt, &p, this);
        // The gauge replaces the panel's text, which is not drawn.
        continue;
      }
      // Starts from the widget's font for each panel, so one panel's boldness does not carry over
      // to the next.
      QFont f = font();
      f.setBold(panel.Bold);
      p.setFont(f);
      const QColor text = ToQColor(panel.FontColor);
      p.setPen(text.isValid() ? text : palette().color(QPalette::WindowText));
      p.drawText(r.adjusted(3, 0, -3, 0), int(ToQAlign(panel.Alignment)), ToQ(panel.Text));
    }
  }

 private:
  TStatusBar& bar_;
};

class TStatusBarBinding : public TBinding {
 public:
  TStatusBarBinding(THost& host, TStatusBar& bar, QWidget* parent) : TBinding(host, bar) {
    SetWidget(new TStatusWidget(bar, parent));
  }
  bool TakesPlainClicks() const override { return true; }

 protected:
  // update only schedules a paint; several changes in a row end in one repaint by TStatusWidget.
  void ApplyContent(TChange /*what*/) override { Widget()->update(); }
};

class TProgressBinding : public TBinding {
 public:
  TProgressBinding(THost& host, TProgressBar& bar, QWidget* parent)
      : TBinding(host, bar), bar_(bar), w_(new QProgressBar(parent)) {
    SetWidget(w_);
    // The range stays fixed and positions are scaled into it, because QProgressBar counts in int
    // while the component's span is 64-bit.
    w_->setRange(0, 1000);
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    const int64_t span = bar_.Max() - bar_.Min();
    // With Min 50, Max 250 and Position 100 the value is 50 * 1000 / 200 = 250, a quarter of the
    // bar. An empty or reversed range shows 0.
    w_->setValue(span > 0 ? int((bar_.Position() - bar_.Min()) * 1000 / span) : 0);
    // The text is the component's own Percent, not the figure Qt would work out from the scaled
    // value.
    w_->setFormat(QStringLiteral("%1%").arg(bar_.Percent()));
    w_->setTextVisible(bar_.ShowText);
    QPalette pal = w_->palette();
    pal.setColor(QPalette::Highlight, ToQColor(bar_.ForeColor));
    w_->setPalette(pal);
  }

 private:
  TProgressBar& bar_;
  QProgressBar* w_;
};

// Ribbon: a row of framed button groups. Side bar: group headers down the side, the active
// group's buttons under its header. Both rebuild their buttons on every change of the list.
class TToolBinding : public TBinding {
 public:
  TToolBinding(THost& host, TToolBarBase& bar, QWidget* parent)
      : TBinding(host, bar), bar_(bar) {
    SetWidget(new QWidget(parent));
  }

 protected:
  void ApplyContent(TChange /*what*/) override {
    // Deleting the content widget takes its layouts, buttons and connections with it. On the first
    // call the pointer is null and the delete does nothing.
    delete content_.data();
    content_ = new QWidget(Widget());
    // Null for a ribbon; the rest of the method uses this pointer to choose between the two
    // layouts.
    auto* side = dynamic_cast<TSideBar*>(&bar_);
    QBoxLayout* outer = side ? static_cast<QBoxLayout*>(new QVBoxLayout(content_))
                             : static_cast<QBoxLayout*>(new QHBoxLayout(content_));
    outer->setContentsMargins(2, 2, 2, 2);
    outer->setSpacing(2);
    for (int g = 0; g < bar_.GroupCount(); ++g) {
      const TToolGroup& group = bar_.Group(g);
      // Skipped groups still count in g, so the index a header passes to SetActiveGroup is the
      // component's own.
      if (!group.Visible) continue;
      if (side) {
        auto* header = new QPushButton(ToQ(group.Caption), content_);
        header->setFocusPolicy(Qt::NoFocus);
        // The header is the connection's context object, so the connection ends when the header is
        // deleted in a rebuild.
        QObject::connect(header, &QPushButton::clicked, header,
                         [this, side, g] { User([side, g] { side->SetActiveGroup(g); }); });
        outer->addWidget(header);
        if (g == side->ActiveGroup()) AddButtons(group, outer, Qt::ToolButtonTextUnderIcon);
      } else {
        auto* box = new QGroupBox(ToQ(group.Caption), content_);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(2, 2, 2, 2);
        AddButtons(group, row, Qt::ToolButtonTextOnly);
        outer->addWidget(box);
      }
    }
    outer->addStretch(1);
    PlaceContent();
    // A child created after its parent is already on screen stays hidden until it is shown
    // explicitly.
    content_->show();
  }
  void ApplyBounds() override {
    TBinding::ApplyBounds();
    // Bounds may be applied before any content has been built; ApplyContent places the content
    // itself once it exists.
    if (content_) PlaceContent();
  }

 private:
  // A ribbon narrower than its groups keeps every button at its caption's width: the groups
  // that do not fit run past the window's right edge, whole, instead of every caption being cut.
  void PlaceContent() {
    int width = bar_.Width();
    // A ribbon 400 wide whose groups need 520 gets content 520 wide, clipped by the outer widget.
    // A side bar always takes the component's width.
    if (!dynamic_cast<TSideBar*>(&bar_)) width = std::max(width, content_->minimumSizeHint().width());
    content_->setGeometry(0, 0, width, bar_.Height());
  }

  void AddButtons(const TToolGroup& group, QBoxLayout* into, Qt::ToolButtonStyle style) {
    for (const TToolButton& b : group.Buttons) {
      if (!b.Visible) continue;
      auto* tb = new QToolButton(content_);
      tb->setObjectName(ToQ(b.Name));
      tb->setText(ToQ(b.Caption));
      tb->setToolTip(HintToQ(b.Hint));
      tb->setEnabled(b.Enabled);
      tb->setToolButtonStyle(style);
      tb->setFocusPolicy(Qt::NoFocus);
      if (dynamic_cast<TSideBar*>(&bar_)) tb->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // The click handler keeps its own copy of the name, because b refers into the component's
      // list, which may have changed by the time of the click.
      const std::string name = b.Name;
      QObject::connect(tb, &QToolButton::clicked, tb,
                       [this, name] { User([this, name] { bar_.UserClickButton(name); }); });
      into->addWidget(tb);
    }
  }

  TToolBarBase& bar_;
  // A QPointer, so it reads null if Qt has already deleted the content along with the outer
  // widget.
  QPointer<QWidget> content_;
};

class TNavigatorBinding : public TBinding {
 public:
  TNavigatorBinding(THost& host, TDBNavigator& nav, QWidget* parent)
      : TBinding(host, nav), nav_(nav) {
    auto* w = new QWidget(parent);
    SetWidget(w);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Glyphs, hints and the loop below share one order, that of TNavigateBtn: position i is cast
    // to the button it stands for. A change to the order or number of one must be made in all of
    // them.
    static const char* const glyphs[] = {"|\u25C0", "\u25C0", "\u25B6", "\u25B6|", "+",
                                         "\u2212",  "\u25B2", "\u2714", "\u2718", "\u21BB"};
    static const char* const hints[] = {"First record", "Prior record", "Next record",
                                        "Last record",  "Insert record", "Delete record",
                                        "Edit record",  "Post edit",    "Cancel edit",
                                        "Refresh data"};
    for (int i = 0; i < 10; ++i) {
      auto* b = new QToolButton(w);
      b->setText(QString::fromUtf8(glyphs[i]));
      b->setToolTip(QString::fromLatin1(hints[i]));
      b->setFocusPolicy(Qt::NoFocus);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      const auto which = TNavigateBtn(i);
      QObject::connect(b, &QToolButton::clicked, b,
                       [this, which] { User([this, which] { nav_.UserClickButton(which); }); });
      row->addWidget(b);
      buttons_.push_back(b);
    }
  }

 protected:
  // The buttons are made once; only visibility and enabled state follow the component. The layout
  // gives the room of a hidden button to the remaining ones.
  void ApplyContent(TChange /*what*/) override {
    for (int i = 0; i < int(buttons_.size()); ++i) {
      buttons_[size_t(i)]->setVisible(nav_.ButtonVisible(TNavigateBtn(i)));
      buttons_[size_t(i)]->setEnabled(nav_.ButtonEnabled(TNavigateBtn(i)));
    }
  }

 private:
  TDBNavigator& nav_;
  std::vector<QToolButton*> buttons_;
};

}  // namespace

// Kind chooses the binding class and the cast must agree with it: a control whose class does not
// match its Kind makes dynamic_cast throw std::bad_cast. A form ignores parent, and a kind not
// listed ends in the EUiError below.
std::unique_ptr<TBinding> MakeContainerBinding(THost& host, TControl& c, QWidget* parent) {
  switch (c.Kind()) {
    case TControlKind::Form: return MakeFormBinding(host, c);
    case TControlKind::GroupBox:
      return std::make_unique<TGroupBoxBinding>(host, dynamic_cast<TGroupBox&>(c), parent);
    case TControlKind::Panel:
      return std::make_unique<TPanelBinding>(host, dynamic_cast<TPanel&>(c), parent);
    case TControlKind::PageControl:
      return std::make_unique<TPageControlBinding>(host, dynamic_cast<TPageControl&>(c), parent);
    case TControlKind::TabSheet:
      return std::make_unique<TTabSheetBinding>(host, dynamic_cast<TTabSheet&>(c), parent);
    case TControlKind::Image:
      return std::make_unique<TImageBinding>(host, dynamic_cast<TImage&>(c), parent);
    case TControlKind::StatusBar:
      return std::make_unique<TStatusBarBinding>(host, dynamic_cast<TStatusBar&>(c), parent);
    case TControlKind::ProgressBar:
      return std::make_unique<TProgressBinding>(host, dynamic_cast<TProgressBar&>(c), parent);
    case TControlKind::Ribbon:
    case TControlKind::SideBar:
      return std::make_unique<TToolBinding>(host, dynamic_cast<TToolBarBase&>(c), parent);
    case TControlKind::Navigator:
      return std::make_unique<TNavigatorBinding>(host, dynamic_cast<TDBNavigator&>(c), parent);
    default: break;
  }
  throw EUiError("The Qt front end cannot show a control of this kind: " + c.Name());
}

}  // namespace tb::qt
