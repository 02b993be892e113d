// What the forms share of the user interface beyond the front end's own calls: the report
// template check, starting a program with the user told when it fails, the "please wait" window
// from any thread, and keyboard and text-measure helpers.
//
// The busy window itself (ShowBusyWindow, CloseBusyWindow) and the hourglass (TCursorGuard,
// Application().SetCursor) belong to the user-interface layer (platform/ui). ShowWaitMessage and
// CloseWaitMessage are the same two operations, callable from a worker thread as well: off the
// user-interface thread they wait until that thread has run them.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/frontend.h"
#include "platform/ui/uitypes.h"

namespace tb {

class TMemo;

// --- Report templates

// The template file of a report: a name without "\" or "/" is taken from the data directory
// (dataPath + "\" + name); any other name is used as it is.
std::string ReportTemplatePath(const std::string& fileName, const std::string& dataPath);
// True when the template file exists; otherwise shows the error "Report file " + the path in
// upper case + " not found" (OK button) and returns False.
bool ReportTemplateFound(const std::string& path);

// Sets the report's template file name and, with load, loads the template when the file exists.
// False (after the error above) when it must be loaded and does not exist; True otherwise.
// TReport: SetTemplateFileName(path) and LoadTemplate() of the report engine.
template <class TReport>
bool LoadReportTemplate(TReport& report, const std::string& fileName, bool load,
                        const std::string& dataPath) {
  const std::string path = ReportTemplatePath(fileName, dataPath);
  report.SetTemplateFileName(path);
  if (!load) return true;
  if (!ReportTemplateFound(path)) return false;
  report.LoadTemplate();
  return true;
}

// Called when the bank reconciliation print dialog closes; there is nothing to release.
template <class TReport>
void ReleaseReportData(TReport& /*report*/) {}

// --- Programs

// Starts the program without arguments (programs.h StartProgram); when it cannot be started,
// the warning "Unable to start program" (OK button). True when it started.
bool RunProgram(const std::string& path);
// Opens a file or address with the desktop's handler (programs.h OpenDocument); when no handler
// can be started, the same warning. True when it started.
bool OpenWithDesktop(const std::string& fileOrAddress);

// --- The busy window and threads

// Runs fn on the user-interface thread: at once on that thread, else queued there while the
// calling thread waits for it to finish. An exception of fn is raised in the caller.
void RunOnUiThread(const std::function<void()>& fn);
// The busy window of the user-interface layer, from any thread.
int ShowWaitMessage(const std::string& message);
void CloseWaitMessage(int handle);

// --- Keyboard and text

// Drops the keyboard input the user typed ahead.
void FlushKeyboardMessages();
// The caption's width in the font, plus the width of one "&" when the caption holds one.
int CaptionTextWidth(const std::string& caption, const TFont& font);
// Puts the memo's caret at the start of the line (the last line when the number is larger) and
// brings it into view.
void MemoGotoLine(TMemo& memo, int line);

}  // namespace tb
