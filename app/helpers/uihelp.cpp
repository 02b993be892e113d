/*
 * Thin layer between the forms and the user interface: it settles report paths, tells the user
 * when a file is missing or a program does not start, and passes the remaining calls to the
 * application and its front end. Failures come back as False after the message has been shown, so
 * callers need not show their own.
 */
#include "app/helpers/uihelp.h"

#include "app/helpers/programs.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/edits.h"

namespace tb {

std::string ReportTemplatePath(const std::string& fileName, const std::string& dataPath) {
  // Either slash marks a name that carries its own path, so "sub\a.rtm" is not put under dataPath.
  if (fileName.find('\\') != std::string::npos || fileName.find('/') != std::string::npos) {
    return fileName;
  }
  return dataPath + "\\" + fileName;
}

bool ReportTemplateFound(const std::string& path) {
  if (OSFileExists(path)) return true;
  MessageDlg("Report file " + path + " not found", TMsgDlgType::Error, mbOK);
  return false;
}

namespace {

// Passes the result through unchanged, so both start functions can return it directly after the
// warning.
bool Started(bool started) {
  if (!started) MessageDlg("Unable to start program", TMsgDlgType::Warning, mbOK);
  return started;
}

}  // namespace

bool RunProgram(const std::string& path) { return Started(StartProgram(path)); }

bool OpenWithDesktop(const std::string& fileOrAddress) { return Started(OpenDocument(fileOrAddress)); }

void RunOnUiThread(const std::function<void()>& fn) { Application().Synchronize(fn); }

// The busy-window functions hand the call to the user-interface thread themselves.
int ShowWaitMessage(const std::string& message) { return ShowBusyWindow(message); }

void CloseWaitMessage(int handle) { CloseBusyWindow(handle); }

void FlushKeyboardMessages() { Application().FrontEnd().FlushKeyboard(); }

int CaptionTextWidth(const std::string& caption, const TFont& font) {
  const TFrontEnd& frontEnd = Application().FrontEnd();
  int width = frontEnd.TextWidth(caption, font);
  // Adds the width once, however many "&" the caption holds.
  if (caption.find('&') != std::string::npos) width += frontEnd.TextWidth("&", font);
  return width;
}

void MemoGotoLine(TMemo& memo, int line) { memo.GotoLine(line); }

}  // namespace tb
