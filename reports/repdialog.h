// What the two report dialogs (TfrmReports, TfrmRepdlgr) share beside the output stage of
// repout.h: the output choice their radio buttons make, the file-name browse, the report-format
// lock key and the template designer behind the Format button.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"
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
// The Format button: after the access check, logs the template and opens the report writer on
// it with the pipeline. False when access was refused.
bool OpenTemplateDesigner(const std::string& templateName, const std::string& pipeline);

}  // namespace tb
