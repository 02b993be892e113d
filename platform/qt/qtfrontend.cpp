#include "platform/qt/qtfrontend.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/db/classes.h"
#include "platform/os/cp1252.h"
#include "platform/qt/qtbinding.h"
#include "platform/qt/qtconv.h"
#include "platform/qt/qtdialogs.h"
#include "platform/qt/qtmenus.h"
#include "platform/qt/qtprint.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/menus.h"
#include "platform/ui/timer.h"

namespace tb {

using namespace qt;

namespace {

// Qt allows one application object per process, and tests make several front ends in turn:
// the one made here lives as long as the process.
QApplication& EnsureQApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return *app;
  if (QCoreApplication::instance()) throw EUiError("The Qt front end needs a widget application");
  static int argc = 1;
  static char name[] = "tallobremo";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  return *app;
}

}  // namespace

class TQtFrontEnd::TImpl : public QObject, public THost, public TControlObserver {
 public:
  explicit TImpl(TQtFrontEnd& owner) : owner_(owner) {
    EnsureQApplication();
    Application().SetFrontEnd(&owner_);
    Application().SetUiThread();
    qApp->installEventFilter(this);
    for (TTimer* t : Application().Timers()) TimerChanged(*t);
    preview::SetPrintSink(&printSink_);  // reports print through the system's printers
  }

  ~TImpl() override {
    if (preview::PrintSink() == &printSink_) preview::SetPrintSink(nullptr);
    qApp->removeEventFilter(this);
    for (TForm* f : forms_) f->SetObserver(nullptr);
    forms_.clear();
    bindings_.clear();
    for (auto& [handle, window] : busy_) delete window;
    busy_.clear();
    if (overrideCursor_) QApplication::restoreOverrideCursor();
    if (Application().HasFrontEnd() && &Application().FrontEnd() == &owner_) {
      Application().SetFrontEnd(nullptr);
    }
  }

  // --- THost
  void Dispatch(TControl& control, const std::function<void()>& action) override {
    RunAction(&control, action);
  }

  TBinding* BindingOf(const TControl* control) const override {
    auto it = bindings_.find(control);
    return it == bindings_.end() ? nullptr : it->second.Binding.get();
  }

  // --- TControlObserver
  void ControlChanged(TControl& control, TChange what) override {
    if (what == TChange::Children) {
      // Reported while a child is still being made: its widget is made once events resume.
      if (TForm* f = control.ParentForm(); f && BindingOf(f)) SchedulePending(*f);
      return;
    }
    if (what == TChange::Focus) {
      if (auto* f = dynamic_cast<TForm*>(&control)) SyncFocus(*f);
      return;
    }
    if (TBinding* b = BindingOf(&control)) b->Apply(what);
  }

  void ControlDestroyed(TControl& control) override { bindings_.erase(&control); }

  // --- Forms
  TBinding& EnsureForm(TForm& form) {
    if (TBinding* b = BindingOf(&form)) return *b;
    TBinding& b = Register(form, form, MakeFormBinding(*this, form));
    form.SetObserver(this);
    forms_.push_back(&form);
    b.ApplyAll();
    BuildChildren(form, form);
    return b;
  }

  void ShowWindow(TForm& form, bool modal) {
    QWidget* window = EnsureForm(form).Widget();
    // A window takes another modality only while hidden (a form shown again by Show() comes back
    // with the modality of its last run).
    const Qt::WindowModality modality = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (window->windowModality() != modality) {
      if (window->isVisible()) window->hide();
      window->setWindowModality(modality);
    }
    switch (form.WindowState()) {
      case TWindowState::Maximized: window->showMaximized(); break;
      case TWindowState::Minimized: window->showMinimized(); break;
      case TWindowState::Normal: window->show(); break;
    }
    window->raise();
    window->activateWindow();
    SyncFocus(form);
  }

  void HideForm(TForm& form) {
    if (TBinding* b = BindingOf(&form); b && b->Widget()) b->Widget()->hide();
    GiveBackKeyboard(form);
    if (&form == Application().MainForm && mainLoop_) mainLoop_->quit();
  }

  void RunModal(TForm& form) {
    // The window the person was in gets the keyboard back when the modal form closes, as a
    // dialog gives it back to its owner: forms are windows of their own, and a window manager
    // left to choose may give it to a window the modal run still blocks.
    if (QWidget* active = QApplication::activeWindow(); active && active != WidgetOf(form)) {
      owners_[&form] = active;
    }
    ShowWindow(form, true);
    QEventLoop loop;
    modal_.push_back({&form, &loop});
    struct TPop {
      std::vector<TModalRun>& runs;
      ~TPop() { runs.pop_back(); }
    } pop{modal_};
    while (!form.ModalFinished()) loop.exec();
  }

  void FormDestroyed(TForm& form) {
    owners_.erase(&form);
    form.SetObserver(nullptr);
    pending_.erase(&form);
    forms_.erase(std::remove(forms_.begin(), forms_.end(), &form), forms_.end());
    // Every binding of the form goes, also those of children the form still owns.
    for (auto it = bindings_.begin(); it != bindings_.end();) {
      if (it->second.Form == &form && it->first != &form) {
        it = bindings_.erase(it);
      } else {
        ++it;
      }
    }
    bindings_.erase(&form);
    if (&form == Application().MainForm && mainLoop_) mainLoop_->quit();
  }

  int Run() {
    TForm* main = Application().MainForm;
    if (!main) throw EUiError("No main form to run");
    if (!main->Visible()) main->Show();
    if (!main->Visible()) return 0;
    QEventLoop loop;
    mainLoop_ = &loop;
    loop.exec();
    mainLoop_ = nullptr;
    return 0;
  }

  QWidget* WidgetOf(const TControl& control) const {
    TBinding* b = BindingOf(&control);
    return b ? b->Widget() : nullptr;
  }

  // --- Actions
  // Runs what the user did, then brings the widgets in step before the next event.
  void RunAction(TControl* acted, const std::function<void()>& action) {
    try {
      if (action) action();
    } catch (...) {
      ReportError(std::current_exception());
    }
    try {
      FlushPending();
      if (acted) {
        // Undo whatever the widget did on its own (a check box Qt toggled, a row Qt selected).
        if (TBinding* b = BindingOf(acted)) b->Apply(TChange::Selection);
      }
      for (TForm* f : forms_) SyncFocus(*f);
      CheckModalRuns();
    } catch (...) {
      ReportError(std::current_exception());
    }
  }

  void ProcessMessages() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    RunAction(nullptr, [] { Application().ProcessQueuedCalls(); });
  }

  void WakeUp() {
    QMetaObject::invokeMethod(
        this, [this] { RunAction(nullptr, [] { Application().ProcessQueuedCalls(); }); },
        Qt::QueuedConnection);
  }

  // --- Timers
  void TimerChanged(TTimer& timer) {
    QTimer*& q = timers_[&timer];
    if (!q) {
      q = new QTimer(this);
      TTimer* t = &timer;
      QObject::connect(q, &QTimer::timeout, this, [this, t] { RunAction(nullptr, [t] { t->Fire(); }); });
    }
    // The handler may be set after the timer was enabled: Fire checks it.
    if (timer.Enabled() && timer.Interval() > 0) {
      if (!q->isActive() || q->interval() != timer.Interval()) q->start(timer.Interval());
    } else {
      q->stop();
    }
  }

  void TimerDestroyed(TTimer& timer) {
    auto it = timers_.find(&timer);
    if (it == timers_.end()) return;
    delete it->second;
    timers_.erase(it);
  }

  // --- Odds and ends
  void ShowPopup(TPopupMenu& menu, int x, int y) {
    QMenu qmenu;
    qmenu.setProperty(kOwnInput, true);
    FillMenu(qmenu, menu.Items(),
             [this](TMenuItem& item) { RunAction(nullptr, [&item] { item.Click(); }); });
    qmenu.exec(QPoint(x, y));
  }

  int ShowBusyWindow(const std::string& message) {
    auto* w = new QLabel(ToQ(message));
    w->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setObjectName(QStringLiteral("busy"));
    w->setFrameStyle(QFrame::Panel | QFrame::Raised);
    w->setLineWidth(2);
    w->setAlignment(Qt::AlignCenter);
    w->setWordWrap(true);
    w->setFixedSize(400, 164);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    w->move(screen.center() - QPoint(200, 82));
    w->show();
    w->repaint();
    const int handle = nextBusy_++;
    busy_[handle] = w;
    return handle;
  }

  void CloseBusyWindow(int handle) {
    auto it = busy_.find(handle);
    if (it == busy_.end()) return;
    delete it->second;
    busy_.erase(it);
  }

  void CursorChanged(TCursor cursor) {
    if (QThread::currentThread() != qApp->thread()) {
      QMetaObject::invokeMethod(this, [this, cursor] { ApplyCursor(cursor); }, Qt::QueuedConnection);
      return;
    }
    ApplyCursor(cursor);
  }

  std::vector<QWidget*> BusyWindows() const {
    std::vector<QWidget*> out;
    for (const auto& [handle, w] : busy_) out.push_back(w);
    return out;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ApplicationStateChange:
        // Back from another program's window (another workstation's, say): the window in front
        // is activated, and shows what changed meanwhile (its OnActivate). On X11 the program is
        // told it is active before it is told which window is: the window's own activation,
        // which follows, does it then.
        if (watched == qApp) {
          const bool active =
              static_cast<QApplicationStateChangeEvent*>(event)->applicationState() == Qt::ApplicationActive;
          comingBack_ = active && QApplication::activeWindow() == nullptr;
          if (active && !comingBack_) ActivateFrontForm();
        }
        return false;
      case QEvent::WindowActivate:
        if (comingBack_ && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
          comingBack_ = false;
          ActivateFrontForm();
        }
        return false;
      case QEvent::ShortcutOverride:
        // Keys on the components' widgets are the form's: no Qt shortcut takes them first.
        if (!ControlFor(watched)) return false;
        event->accept();
        return true;
      case QEvent::KeyPress:
        if (TControl* c = ControlFor(watched)) {
          KeyPressed(*c, *static_cast<QKeyEvent*>(event));
          return true;
        }
        return false;
      case QEvent::InputMethod:
        // An input method's word goes in as typed text, whatever its script, so the component
        // hears of it (the editor would otherwise change on its own) and refuses what the code
        // page cannot hold. The word being composed is not drawn in the editor meanwhile.
        if (TControl* c = ControlFor(watched)) {
          const QString word = static_cast<QInputMethodEvent*>(event)->commitString();
          if (!word.isEmpty()) TypedUnicode(*c, word);
          return true;
        }
        return false;
      case QEvent::KeyRelease:
        if (TControl* c = ControlFor(watched)) {
          KeyReleased(*c, *static_cast<QKeyEvent*>(event));
          return true;
        }
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
        return Mouse(watched, *static_cast<QMouseEvent*>(event));
      case QEvent::ContextMenu: {
        TControl* c = ControlFor(watched);
        if (!c) return false;
        for (TControl* p = c; p; p = p->Parent()) {
          if (TPopupMenu* menu = p->PopupMenu()) {
            const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            RunAction(p, [menu, at] { menu->Popup(at.x(), at.y()); });
            break;
          }
        }
        return true;
      }
      default: return false;
    }
  }

 private:
  struct TEntry {
    std::unique_ptr<TBinding> Binding;
    TForm* Form = nullptr;  // the form the component was shown on
  };
  struct TModalRun {
    TForm* Form;
    QEventLoop* Loop;
  };

  TBinding& Register(TControl& control, TForm& form, std::unique_ptr<TBinding> binding) {
    TBinding& ref = *binding;
    if (QWidget* w = ref.Widget()) {
      controlOf_.insert(w, &control);
      QObject::connect(w, &QObject::destroyed, this, [this, w] { controlOf_.remove(w); });
    }
    bindings_[&control] = TEntry{std::move(binding), &form};
    return ref;
  }

  // Makes the widgets of children that have none yet (and moves those that changed parent).
  void BuildChildren(TWinControl& container, TForm& form) {
    TBinding* parent = BindingOf(&container);
    if (!parent || !parent->ChildArea()) return;
    for (TControl* c : container.Controls()) {
      TBinding* b = BindingOf(c);
      if (!b) {
        b = &Register(*c, form, MakeBinding(*this, *c, parent->ChildArea()));
        b->ApplyAll();
        parent->ChildAdded(*b);
      } else if (b->Widget() && c->Kind() != TControlKind::TabSheet &&
                 b->Widget()->parentWidget() != parent->ChildArea()) {
        b->Widget()->setParent(parent->ChildArea());
        b->ApplyAll();
      }
      if (auto* w = dynamic_cast<TWinControl*>(c)) BuildChildren(*w, form);
    }
  }

  void SchedulePending(TForm& form) {
    pending_.insert(&form);
    if (flushPosted_) return;
    flushPosted_ = true;
    QTimer::singleShot(0, this, [this] { RunAction(nullptr, {}); });
  }

  void FlushPending() {
    flushPosted_ = false;
    const std::set<TForm*> forms = std::move(pending_);
    pending_.clear();
    for (TForm* f : forms) BuildChildren(*f, *f);
  }

  void SyncFocus(TForm& form) {
    TBinding* fb = BindingOf(&form);
    if (!fb || !fb->Widget() || !fb->Widget()->isVisible()) return;
    TControl* active = form.ActiveControl();
    TBinding* b = active ? BindingOf(active) : nullptr;
    if (!b || !b->Widget()) return;
    if (!b->Widget()->hasFocus()) b->Widget()->setFocus(Qt::OtherFocusReason);
  }

  void GiveBackKeyboard(TForm& form) {
    const auto it = owners_.find(&form);
    if (it == owners_.end()) return;
    const QPointer<QWidget> owner = it->second;
    owners_.erase(it);
    if (!owner || !owner->isVisible()) return;
    owner->raise();
    owner->activateWindow();
  }

  void CheckModalRuns() {
    for (size_t i = 0; i < modal_.size(); ++i) {
      if (modal_[i].Form->CheckModalEnd()) modal_[i].Loop->quit();
    }
  }

  // A handler's failure reaches the user through the application's exception handler (the
  // program's report), or else as an error message with its text, as the classic application
  // object shows an exception no handler caught; the silent abort shows nothing.
  void ReportError(std::exception_ptr error) {
    std::string text;
    try {
      std::rethrow_exception(error);
    } catch (const EAbort&) {
      return;  // the silent exception: its raiser has told the user already
    } catch (...) {
      if (Application().OnException) {
        try {
          Application().OnException(error);
          return;
        } catch (...) {
          error = std::current_exception();  // the report itself failed: its error is shown
        }
      }
    }
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
      text = "Unknown error";
    }
    TMessageRequest r;
    r.Kind = TMsgDlgType::Error;
    r.Caption = Application().Title;
    r.Text = text;
    RunMessageDialog(r);
  }

  // The component a widget (or a widget inside it) shows; null for dialogs and pop-ups.
  void ActivateFrontForm() {
    QWidget* window = QApplication::activeWindow();
    TControl* c = window ? ControlFor(window) : nullptr;
    auto* form = dynamic_cast<TForm*>(c);
    if (form == nullptr || !form->Visible()) return;
    RunAction(form, [form] { form->Activate(); });
  }

  TControl* ControlFor(QObject* object) const {
    if (!object->isWidgetType()) return nullptr;
    for (auto* w = static_cast<QWidget*>(object); w; w = w->parentWidget()) {
      if (auto it = controlOf_.constFind(w); it != controlOf_.constEnd()) return it.value();
      if (w->isWindow() || w->property(kOwnInput).toBool()) return nullptr;
    }
    return nullptr;
  }

  // A printable character is typed text (as the scripted front end types it); every other key
  // is a key stroke routed by the form.
  void KeyPressed(TControl& c, const QKeyEvent& event) {
    if (!(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && !InCodePage(event.text())) {
      TypedUnicode(c, event.text());
      return;
    }
    const TKeyStroke k = KeyStrokeOf(event);
    if (k.Char != '\0' && k.Char != ' ' && !(k.Shift & (ssCtrl | ssAlt))) {
      const std::string text(1, k.Char);
      RunAction(&c, [&c, text] { c.UserTypeText(text); });
    } else if (k.Key != 0) {
      bool used = false;
      RunAction(&c, [&c, k, &used] { used = c.UserKey(k.Key, k.Shift, k.Char); });
      if (!used && k.Shift == ssAlt) OpenMenuByMnemonic(c, k.Key);
    }
  }

  // Text from outside the code page (a key of another script, an input method's word): the
  // component refuses it whole and names what it cannot store (TControl::UserTypeUnicode).
  void TypedUnicode(TControl& c, const QString& text) {
    RunAction(&c, [&c, typed = Utf8Of(text)] { c.UserTypeUnicode(typed); });
  }
  static bool InCodePage(const QString& text) { return UnstorableCharacters(Utf8Of(text)).empty(); }
  static std::string Utf8Of(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
  }

  // The release of a key that went in as a key (not as typed text) reaches OnKeyUp, as the
  // scripted front end's KeyUp does; auto-repeat sends no release of its own.
  void KeyReleased(TControl& c, const QKeyEvent& event) {
    if (event.isAutoRepeat()) return;
    const TKeyStroke k = KeyStrokeOf(event);
    if (k.Char != '\0' && k.Char != ' ' && !(k.Shift & (ssCtrl | ssAlt))) return;
    if (k.Key != 0) RunAction(&c, [&c, k] { c.UserKeyUp(k.Key, k.Shift); });
  }

  // Alt+letter that no control of the form took opens the menu of the menu bar with that
  // mnemonic, as the window's system key handling does.
  void OpenMenuByMnemonic(TControl& c, uint16_t key) {
    TForm* form = c.ParentForm();
    QWidget* window = form ? WidgetOf(*form) : nullptr;
    auto* bar = window ? window->findChild<QMenuBar*>(QStringLiteral("menu")) : nullptr;
    if (!bar) return;
    for (QAction* a : bar->actions()) {
      const QString text = a->text();
      const qsizetype amp = text.indexOf(QLatin1Char('&'));
      if (amp >= 0 && amp + 1 < text.size() && text[amp + 1].toUpper().unicode() == key &&
          a->isVisible() && a->isEnabled()) {
        bar->setActiveAction(a);
        return;
      }
    }
  }

  // Plain clicks on kinds without a click signal of their own. Qt offers one mouse event to
  // each parent in turn: only the first offer counts.
  bool Mouse(QObject* watched, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    TControl* c = ControlFor(watched);
    if (!c) return false;
    const auto key = std::tuple(event.type(), event.timestamp(), event.globalPosition().toPoint());
    if (key == lastMouse_) return false;
    lastMouse_ = key;
    TBinding* b = BindingOf(c);
    if (!b || !b->TakesPlainClicks()) return false;
    switch (event.type()) {
      case QEvent::MouseButtonPress:
        if (!c->Focusable()) return false;
        RunAction(c, [c] { c->UserFocus(); });
        return !c->Focused();  // an exit handler kept the focus elsewhere: the click is lost
      case QEvent::MouseButtonRelease:
        if (b->Widget() && b->Widget()->rect().contains(b->Widget()->mapFromGlobal(
                               event.globalPosition().toPoint()))) {
          RunAction(c, [c] { c->UserClick(); });
        }
        return false;
      default:
        RunAction(c, [c] { c->UserDblClick(); });
        return false;
    }
  }

  void ApplyCursor(TCursor cursor) {
    Qt::CursorShape shape = Qt::ArrowCursor;
    switch (cursor) {
      case TCursor::Default:
        if (overrideCursor_) QApplication::restoreOverrideCursor();
        overrideCursor_ = false;
        return;
      case TCursor::HourGlass:
      case TCursor::Wait: shape = Qt::WaitCursor; break;
      case TCursor::IBeam: shape = Qt::IBeamCursor; break;
      case TCursor::HandPoint: shape = Qt::PointingHandCursor; break;
      case TCursor::Arrow: break;
    }
    if (overrideCursor_) {
      QApplication::changeOverrideCursor(QCursor(shape));
    } else {
      QApplication::setOverrideCursor(QCursor(shape));
      overrideCursor_ = true;
    }
  }

  TQtFrontEnd& owner_;
  TQtPrintSink printSink_;
  QHash<const QWidget*, TControl*> controlOf_;  // outer widget of each binding
  std::unordered_map<const TControl*, TEntry> bindings_;
  std::vector<TForm*> forms_;  // forms with a window, observed by this front end
  std::set<TForm*> pending_;   // forms with children that may still need widgets
  bool flushPosted_ = false;
  bool comingBack_ = false;  // the program became active and its active window is not known yet
  std::vector<TModalRun> modal_;  // innermost last
  std::map<TForm*, QPointer<QWidget>> owners_;  // the window active when each modal run began
  std::unordered_map<TTimer*, QTimer*> timers_;
  std::map<int, QWidget*> busy_;
  int nextBusy_ = 1;
  QEventLoop* mainLoop_ = nullptr;
  bool overrideCursor_ = false;
  std::tuple<QEvent::Type, quint64, QPoint> lastMouse_{QEvent::None, 0, {}};
};

// --- TQtFrontEnd ---

TQtFrontEnd::TQtFrontEnd() : impl_(std::make_unique<TImpl>(*this)) {}
TQtFrontEnd::~TQtFrontEnd() = default;

int TQtFrontEnd::Run() { return impl_->Run(); }

QWidget* TQtFrontEnd::WidgetOf(const TControl& control) const { return impl_->WidgetOf(control); }

void TQtFrontEnd::SaveScreenshot(const TForm& form, const std::string& pngPath) const {
  QWidget* window = impl_->WidgetOf(form);
  if (!window) throw EUiError("The form has no window: " + form.Name());
  if (!window->grab().save(QString::fromLocal8Bit(pngPath.c_str()), "PNG")) {
    throw EUiError("Cannot write the picture " + pngPath);
  }
}

TModalResult TQtFrontEnd::ShowMessage(const TMessageRequest& request) {
  return RunMessageDialog(request);
}
std::optional<std::string> TQtFrontEnd::InputQuery(const TInputRequest& request) {
  return RunInputDialog(request);
}
std::optional<TFileDialogResult> TQtFrontEnd::FileDialog(const TFileDialogRequest& request) {
  return RunFileDialog(request);
}
std::optional<std::string> TQtFrontEnd::DirectoryDialog(const TDirectoryRequest& request) {
  return RunDirectoryDialog(request);
}
void TQtFrontEnd::ShowForm(TForm& form) { impl_->ShowWindow(form, false); }
void TQtFrontEnd::HideForm(TForm& form) { impl_->HideForm(form); }
void TQtFrontEnd::RunModal(TForm& form) { impl_->RunModal(form); }
void TQtFrontEnd::FormDestroyed(TForm& form) { impl_->FormDestroyed(form); }
void TQtFrontEnd::RepaintForm(TForm& form) {
  if (QWidget* w = impl_->WidgetOf(form)) w->repaint();
}
void TQtFrontEnd::BringToFront(TForm& form) {
  if (QWidget* w = impl_->WidgetOf(form)) {
    w->raise();
    w->activateWindow();
  }
}
void TQtFrontEnd::ShowPopup(TPopupMenu& menu, int x, int y) { impl_->ShowPopup(menu, x, y); }
int TQtFrontEnd::ShowBusyWindow(const std::string& message) {
  return impl_->ShowBusyWindow(message);
}
void TQtFrontEnd::CloseBusyWindow(int handle) { impl_->CloseBusyWindow(handle); }
void TQtFrontEnd::ProcessMessages() { impl_->ProcessMessages(); }
void TQtFrontEnd::WakeUp() { impl_->WakeUp(); }
void TQtFrontEnd::TimerChanged(TTimer& timer) { impl_->TimerChanged(timer); }
void TQtFrontEnd::TimerDestroyed(TTimer& timer) { impl_->TimerDestroyed(timer); }
void TQtFrontEnd::CursorChanged(TCursor cursor) { impl_->CursorChanged(cursor); }

int TQtFrontEnd::ScreenWidth() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().width() : TFrontEnd::ScreenWidth();
}
int TQtFrontEnd::ScreenHeight() const {
  const QScreen* s = QGuiApplication::primaryScreen();
  return s ? s->geometry().height() : TFrontEnd::ScreenHeight();
}
int TQtFrontEnd::TextWidth(const std::string& text, const TFont& font) const {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(ToQ(text));
}
std::string TQtFrontEnd::ClipboardText() const {
  return FromQ(QGuiApplication::clipboard()->text());
}
void TQtFrontEnd::SetClipboardText(const std::string& text) {
  QGuiApplication::clipboard()->setText(ToQ(text));
}
void TQtFrontEnd::Beep() { QApplication::beep(); }

}  // namespace tb
