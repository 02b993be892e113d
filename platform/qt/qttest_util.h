// What the Qt front end's tests share: the off-screen platform, answering the next dialog, and
// the folder the screenshots go to.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/qt/qtconv.h"
#include "platform/qt/qtfrontend.h"
#include "platform/ui/form.h"

namespace tb::qttest {

// Tests open no real window unless asked: the platform is chosen before the first QApplication
// exists, "offscreen" unless TB_QT_PLATFORM names another ("xcb" under Xvfb).
inline const bool kOffscreen = [] {
  const QByteArray wanted = qgetenv("TB_QT_PLATFORM");
  qputenv("QT_QPA_PLATFORM", wanted.isEmpty() ? QByteArray("offscreen") : wanted);
  return true;
}();

// Runs fn on the next dialog (a QDialog shown modally) once it is open: a chain of zero-time
// timers looks for it from inside the dialog's own event loop.
inline void WhenDialog(std::function<void(QDialog&)> fn) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, fn = std::move(fn)] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    fn(*dialog);
  });
  poll->start();
}

// Runs fn on the window of the next form shown modally under that name, once it holds the
// keyboard: the same chain of zero-time timers, from inside the form's modal run.
inline void WhenModalForm(const std::string& name, std::function<void(QWidget&)> fn) {
  auto* poll = new QTimer(qApp);
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, wanted = QString::fromStdString(name), fn = std::move(fn)] {
    QWidget* window = QApplication::activeModalWidget();
    const QWidget* focus = QApplication::focusWidget();
    if (!window || window->objectName() != wanted || !focus || focus->window() != window) return;
    poll->stop();
    poll->deleteLater();
    fn(*window);
  });
  poll->start();
}

// The focusable control of the form whose widget holds the keyboard (null when none does); the
// innermost when one holds another (a field on a page).
inline const TControl* KeyboardControl(const TQtFrontEnd& fe, const TForm& form) {
  const TControl* found = nullptr;
  for (TControl* c : form.TabSequence()) {
    const QWidget* w = fe.WidgetOf(*c);
    for (const QWidget* f = QApplication::focusWidget(); w && f; f = f->parentWidget()) {
      if (f == w && (!found || fe.WidgetOf(*found)->isAncestorOf(w))) found = c;
    }
  }
  return found;
}

// Makes the form's window the active one, as a person's click on its frame does, and waits until
// it is (false when it never becomes active).
inline bool ActivateWindow(TQtFrontEnd& fe, const TForm& form) {
  QWidget* window = fe.WidgetOf(form);
  if (window == nullptr) return false;
  window->activateWindow();
  if (!QTest::qWaitForWindowActive(window)) return false;
  fe.ProcessMessages();
  return true;
}

// One key pressed and released on `widget`, without the character a keyboard would give.
inline void KeyOn(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  ASSERT_NE(widget, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(widget, &release);
}

// A person's key: pressed on the widget that holds the keyboard and released on the one that
// holds it then, with the character a keyboard gives (none with Ctrl). A key that opens a modal
// window returns once the window closed.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QCoreApplication::processEvents();  // what came before the key (a window activated) is done
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr) << "no widget holds the keyboard";
  QString text;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) {
    text = QChar((modifiers & Qt::ShiftModifier) ? int(key) : int(key) - Qt::Key_A + 'a');
  } else if ((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) {
    text = QChar(int(key));
  } else if (key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Escape) {
    text = QChar(key == Qt::Key_Tab ? '\t' : key == Qt::Key_Return ? '\r' : '\x1b');
  }
  if (modifiers & Qt::ControlModifier) text.clear();
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &release);
}

// Types text into a widget as a keyboard does, one key press and release per character, also for
// characters QTest::keyClicks does not know (the euro sign).
inline void TypeText(QWidget* widget, const QString& text) { qt::SendTypedText(widget, text); }

inline std::string ScreenshotPath(const std::string& name) {
  QDir().mkpath(QStringLiteral(TB_SCREENSHOT_DIR));
  return std::string(TB_SCREENSHOT_DIR) + "/" + name + ".png";
}

// The Qt front end of a screen test and the pictures it takes. Started once the test's company
// is open and stopped after it closed, so that every form of the test is rendered in it.
class TScreenshots {
 public:
  void Start() { qt_ = std::make_unique<TQtFrontEnd>(); }
  void Stop() { qt_.reset(); }
  TQtFrontEnd& FrontEnd() const { return *qt_; }
  // Renders the form as it stands now (events handled first) into <name>.png of the folder.
  void Shot(const TForm& form, const std::string& name) const {
    qt_->ProcessMessages();
    if (qt_->WidgetOf(form) == nullptr) {
      ADD_FAILURE() << "no window for " << form.Name() << " (" << name << ")";
      return;
    }
    qt_->SaveScreenshot(form, ScreenshotPath(name));
  }

 private:
  std::unique_ptr<TQtFrontEnd> qt_;
};

// A test fixture on Base with the Qt front end up for each case's screenshots (shots_), started
// after Base's set-up and stopped after its tear-down.
template <typename Base>
class TScreenshotTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    Base::TearDown();
    shots_.Stop();
  }
  TScreenshots shots_;
};

}  // namespace tb::qttest
