// The window of a form (menu bar over a client area of the form's client size) and the Qt menus
// built from menu items, for the menu bar and for pop-up menus.
#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <optional>

#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"
#include "platform/qt/qtmenus.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"

namespace tb::qt {

void FillMenu(QMenu& menu, TMenuItem& items, const std::function<void(TMenuItem&)>& onClick) {
  for (int i = 0; i < items.Count(); ++i) {
    TMenuItem& item = items.Item(i);
    if (!item.Visible()) continue;
    if (item.IsSeparator()) {
      menu.addSeparator();
      continue;
    }
    if (item.Count() > 0) {
      QMenu* sub = menu.addMenu(ToQ(item.Caption()));
      sub->setEnabled(item.Enabled());
      FillMenu(*sub, item, onClick);
      continue;
    }
    // The shortcut is shown after a tab; the form routes the key itself.
    QString text = ToQ(item.Caption());
    if (item.ShortCut() != 0) text += QLatin1Char('\t') + ShortCutText(item.ShortCut());
    QAction* action = menu.addAction(text);
    action->setObjectName(ToQ(item.Name()));
    action->setEnabled(item.Enabled());
    action->setCheckable(item.Checked());
    action->setChecked(item.Checked());
    action->setStatusTip(HintToQ(item.Hint));
    TMenuItem* target = &item;
    QObject::connect(action, &QAction::triggered, &menu, [onClick, target] { onClick(*target); });
  }
}

namespace {

class TFormWindow : public QWidget {
 public:
  TFormWindow() : QWidget(nullptr), client(new QWidget(this)) {
    client->setObjectName(QStringLiteral("client"));
  }
  std::function<void()> OnCloseBox;
  std::function<void(QSize)> OnResized;
  QWidget* client;
  QMenuBar* menuBar = nullptr;

 protected:
  // The user resized the window: the form's client area follows (anchored children move).
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (OnResized) OnResized(event->size());
  }
  // The close box asks the form; the front end hides the window once the form agrees.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (OnCloseBox) OnCloseBox();
  }
};

class TFormBinding : public TBinding {
 public:
  TFormBinding(THost& host, TForm& form) : TBinding(host, form), form_(form), w_(new TFormWindow) {
    SetWidget(w_);
    w_->setFocusPolicy(Qt::NoFocus);
    w_->OnCloseBox = [this] { User([this] { form_.Close(); }); };
    w_->OnResized = [this](QSize size) {
      const int menuHeight = w_->menuBar ? w_->menuBar->sizeHint().height() : 0;
      const int width = size.width(), height = size.height() - menuHeight;
      if (width == form_.ClientWidth() && height == form_.ClientHeight()) return;
      User([this, width, height] { form_.SetClientSize(width, height); });
    };
  }
  QWidget* ChildArea() const override { return w_->client; }

 protected:
  void ApplyBounds() override {
    const int menuHeight = w_->menuBar ? w_->menuBar->sizeHint().height() : 0;
    if (w_->menuBar) w_->menuBar->setGeometry(0, 0, form_.ClientWidth(), menuHeight);
    w_->client->setGeometry(0, menuHeight, form_.ClientWidth(), form_.ClientHeight());
    const QSize size(form_.ClientWidth(), form_.ClientHeight() + menuHeight);
    if (form_.BorderStyle() == TBorderStyle::Sizeable || form_.BorderStyle() == TBorderStyle::SizeToolWin) {
      w_->setMinimumSize(0, 0);
      w_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
      w_->resize(size);
    } else {
      w_->setFixedSize(size);
    }
    if (!w_->isVisible()) Place(size);
  }
  // The front end shows the window and hides it when the form closes. A form hidden while it is
  // shown (Hide() inside its own modal run while a log-in is asked over it, an about box put
  // away) takes its window off the screen, and Show() brings that window back.
  void ApplyVisible() override {
    if (!form_.Visible()) {
      if (w_->isVisible()) {
        w_->hide();
        hiddenHere_ = true;
      }
    } else if (hiddenHere_) {
      hiddenHere_ = false;
      w_->show();
      w_->raise();
      w_->activateWindow();
    }
  }
  void ApplyContent(TChange what) override {
    w_->setWindowTitle(ToQ(form_.Caption()));
    if (what == TChange::Items || what == TChange::Text) BuildMenu();
    if (!w_->isVisible() && border_ != form_.BorderStyle()) ApplyBorder();
  }

 private:
  void Place(QSize size) {
    const QRect screen = QGuiApplication::primaryScreen()
                             ? QGuiApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 1024, 768);
    // A form laid out without pixels names no place of its own (0, 0): it opens in the middle
    // of the screen, not over the main window's title bar.
    const bool placed = form_.Left() != 0 || form_.Top() != 0;
    if (form_.Position() == TFormPosition::Designed && placed) {
      w_->move(form_.Left(), form_.Top());
    } else {
      w_->move(screen.center() - QPoint(size.width() / 2, size.height() / 2));
    }
  }
  void ApplyBorder() {
    Qt::WindowFlags flags = Qt::Window;
    switch (form_.BorderStyle()) {
      case TBorderStyle::None: flags |= Qt::FramelessWindowHint; break;
      case TBorderStyle::Dialog: flags = Qt::Dialog; break;
      case TBorderStyle::ToolWindow:
      case TBorderStyle::SizeToolWin: flags = Qt::Tool; break;
      default: break;
    }
    w_->setWindowFlags(flags);
    border_ = form_.BorderStyle();
  }
  void BuildMenu() {
    TMainMenu* menu = form_.Menu();
    if (!menu) {
      delete w_->menuBar;
      w_->menuBar = nullptr;
      return;
    }
    if (!w_->menuBar) {
      w_->menuBar = new QMenuBar(w_);
      w_->menuBar->setObjectName(QStringLiteral("menu"));
      w_->menuBar->setFocusPolicy(Qt::NoFocus);
      w_->menuBar->show();
    }
    w_->menuBar->clear();
    TMenuItem& root = menu->Items();
    for (int i = 0; i < root.Count(); ++i) {
      TMenuItem& top = root.Item(i);
      if (!top.Visible()) continue;
      QMenu* sub = w_->menuBar->addMenu(ToQ(top.Caption()));
      sub->setObjectName(ToQ(top.Name()));
      sub->setEnabled(top.Enabled());
      FillMenu(*sub, top, [this](TMenuItem& item) { User([&item] { item.Click(); }); });
    }
    ApplyBounds();
  }

  TForm& form_;
  TFormWindow* w_;
  std::optional<TBorderStyle> border_;  // the style the window flags were made for
  bool hiddenHere_ = false;  // hidden by the form's Visible, shown again by it
};

}  // namespace

std::unique_ptr<TBinding> MakeFormBinding(THost& host, TControl& form) {
  return std::make_unique<TFormBinding>(host, dynamic_cast<TForm&>(form));
}

}  // namespace tb::qt
