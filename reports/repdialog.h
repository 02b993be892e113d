// What the report dialogs (TfrmReports, TfrmRepdlgr and the print dialogs of the areas) share
// beside the output stage of repout.h: the output choice their radio buttons make, the file-name
// browse, the report-format lock key, the template designer behind the Format button and a print
// dialog's frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "reports/repout.h"

namespace tb {

// Printer, File (the edit's name), Email (when shown; the edit's name) or else Screen.
OutputChoice OutputChoiceOf(const TRadioButton& printer, const TRadioButton& file, const TRadioButton& email,
                            const TFileNameEdit& fileName);
// The file dialog of the edit; a chosen name gets the extension of its filter (".PDF" / ".XLS").
// True when a name was chosen and put into the edit.
bool BrowseOutputFile(TFileNameEdit& fileName);
// Shift with the company's format key (prefer.key4rep: 9 to 12 for F9 to F12) opens the
// report-format lock unless it is open. True (the key consumed) when it was that key; the
// caller then shows its Format button by ReportDesignUnlocked.
bool FormatLockKey(uint16_t& key, TShiftState shift);
// The frame of a print dialog whose fields are arranged: the blocks stacked, Print, Format
// (hidden until the report-format lock is open) and Close in the bottom row, and under them a
// status bar as wide as the form, "Ready" and a gauge.
void LayoutPrintDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks, TButton& print,
                       TButton& format, TButton& close, TStatusBar& status);
// The Format button: after the access check, logs the template and opens the report writer on
// it with the pipeline. False when access was refused.
bool OpenTemplateDesigner(const std::string& templateName, const std::string& pipeline);
// The same, logging the dialog's own user-log row (module, action, remarks) instead.
bool OpenTemplateDesigner(const std::string& templateName, const std::string& pipeline, const std::string& logModule,
                          const std::string& logAction, const std::string& logRemarks);

}  // namespace tb
