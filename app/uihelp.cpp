/*
 * Resolves and checks report files, starts programs, and passes window, keyboard and text-width
 * requests to the front end. The two wait-message functions go through RunOnUiThread, so a worker
 * thread can call them; the other helpers run on the caller's own thread.
 */
#include "app/uihelp.h"

#include <exception>
#include <future>
#include <memory>

#include "app/programs.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/edits.h"

namespace tb {

std::string ReportTemplatePath(const std::string& fileName, const std::string& dataPath) {
  // Either separator marks a path: "sub/inv.rpt" comes back unchanged, while "inv.rpt" gets the
  // data directory in front.
  if (fileName.find('\\') != std::string::npos || fileName.find('/') != std::string::npos) {
    return fileName;
  }
  return dataPath + "\\" + fileName;
}

bool ReportTemplateFound(const std::string& path) {
  if (OSFileExists(path)) return true;
  MessageDlg("Report file " + UpperCase(path) + " not found", TMsgDlgType::Error, mbOK);
  return false;
}

bool RunProgram(const std::string& path) {
  if (StartProgram(path)) return true;
  MessageDlg("Unable to start program", TMsgDlgType::Warning, mbOK);
  return false;
}

void RunOnUiThread(const std::function<void()>& fn) {
  // Queueing from the UI thread and then waiting would block the very thread that has to run the
  // call.
  if (Application().IsUiThread()) {
    fn();
    return;
  }
  // Shared with the queued call, which may outlive this frame only if the caller is torn down
  // while waiting; the promise stays valid either way.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  Application().QueueCall([fn, done] {
    try {
      fn();
      done->set_value();
    } catch (...) {
      // Handed over to the waiting thread, which raises it.
      done->set_exception(std::current_exception());
    }
  });
  finished.get();
}

int ShowWaitMessage(const std::string& message) {
  int handle = 0;
  // Writing to the local by reference works because RunOnUiThread waits for the call to finish.
  RunOnUiThread([&] { handle = ShowBusyWindow(message); });
  return handle;
}

void CloseWaitMessage(int handle) {
  RunOnUiThread([handle] { CloseBusyWindow(handle); });
}

void FlushKeyboardMessages() { Application().FrontEnd().FlushKeyboard(); }

int CaptionTextWidth(const std::string& caption, const TFont& font) {
  const TFrontEnd& frontEnd = Application().FrontEnd();
  int width = frontEnd.TextWidth(caption, font);
  // One "&" width is added however many the caption holds.
  if (caption.find('&') != std::string::npos) width += frontEnd.TextWidth("&", font);
  return width;
}

void MemoGotoLine(TMemo& memo, int line) { memo.GotoLine(line); }

}  // namespace tb
