// TQtFrontEnd: the desktop front end. It renders every shown form from its components as Qt
// widgets, keeps both in step (a property a handler changes shows at once; a click, key or typed
// text in a window reaches the components' "user did X" entry points), runs the message loop,
// modal runs, timers and the calls other threads queue, and shows the dialogs of the front-end
// interface. Text crosses its boundary as Windows-1252 bytes.
//
// This header includes no Qt header: the program's start-up includes it without seeing Qt.
//
// Construction uses the running QApplication or makes one for the rest of the process (the
// platform plug-in comes from QT_QPA_PLATFORM: "offscreen" for tests, the X server or Xvfb in
// DISPLAY otherwise). It installs itself as the application's front end and makes the calling
// thread the user-interface thread; destruction removes it. One front end at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/frontend.h"

class QWidget;

namespace tb {

class TControl;

class TQtFrontEnd : public TFrontEnd {
 public:
  TQtFrontEnd();
  ~TQtFrontEnd() override;
  TQtFrontEnd(const TQtFrontEnd&) = delete;
  TQtFrontEnd& operator=(const TQtFrontEnd&) = delete;

  // Shows the application's main form (when not yet shown) and runs the message loop until it
  // is closed or freed. Returns 0.
  int Run();

  // The widget showing a component of a shown form, the window of a form (null when none).
  QWidget* WidgetOf(const TControl& control) const;
  // Writes the form's window as a PNG picture; raises EUiError when it cannot.
  void SaveScreenshot(const TForm& form, const std::string& pngPath) const;

  // --- TFrontEnd
  TModalResult ShowMessage(const TMessageRequest& request) override;
  std::optional<std::string> InputQuery(const TInputRequest& request) override;
  std::optional<TFileDialogResult> FileDialog(const TFileDialogRequest& request) override;
  std::optional<std::string> DirectoryDialog(const TDirectoryRequest& request) override;
  void ShowForm(TForm& form) override;
  void HideForm(TForm& form) override;
  void RunModal(TForm& form) override;
  void FormDestroyed(TForm& form) override;
  void RepaintForm(TForm& form) override;
  void BringToFront(TForm& form) override;
  void ShowPopup(TPopupMenu& menu, int x, int y) override;
  int ShowBusyWindow(const std::string& message) override;
  void CloseBusyWindow(int handle) override;
  void ProcessMessages() override;
  void WakeUp() override;
  void TimerChanged(TTimer& timer) override;
  void TimerDestroyed(TTimer& timer) override;
  void CursorChanged(TCursor cursor) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  int TextWidth(const std::string& text, const TFont& font) const override;
  std::string ClipboardText() const override;
  void SetClipboardText(const std::string& text) override;
  void Beep() override;

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace tb
