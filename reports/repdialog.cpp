/*
 * Carries out the steps that report dialogs have in common, from reading the output buttons to
 * opening the template designer. The functions keep no state of their own: they work on the
 * controls handed in and on the settings block, the company database and the globals
 * ReportDesignUnlocked and frmRepcon.
 */
#include "reports/repdialog.h"

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/versionfile.h"
#include "app/forms/format.h"
#include "app/forms/runlayout.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/uihelp.h"
#include "app/services/dslookup.h"
#include "app/services/moduleaccess.h"
#include "app/services/userlog.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/frontend.h"
#include "reports/designer.h"
#include "reports/repcon.h"

namespace tb {

OutputChoice OutputChoiceOf(const TRadioButton& printer, const TRadioButton& file, const TRadioButton& email,
                            const TFileNameEdit& fileName) {
  if (printer.Checked()) return {OutputKind::Printer, {}};
  if (file.Checked()) return {OutputKind::File, fileName.Text()};
  // A button that is checked but hidden does not count; the choice then falls through to the
  // screen.
  if (email.Checked() && email.Visible()) return {OutputKind::Email, fileName.Text()};
  return {OutputKind::Screen, {}};
}

bool BrowseOutputFile(TFileNameEdit& fileName) {
  TFileDialogRequest request;
  request.Kind = TFileDialogKind::Save;
  request.Title = fileName.DialogTitle;
  request.Filter = fileName.Filter;
  request.FileName = fileName.Text();
  const auto chosen = SaveDialog(request);
  if (!chosen) return false;
  fileName.SetText(ChangeExportExtension(chosen->FileName, chosen->FilterIndex));
  return true;
}

void LayoutPrintDialog(TForm& form, const TFieldGrid& grid, const std::vector<TControl*>& blocks, TButton& print,
                       TButton& format, TButton& close, TStatusBar& status) {
  print.SetCaption("&Print");
  format.SetCaption("For&mat");
  format.SetVisible(false);
  close.SetCaption("Close");
  close.SetCancel(true);
  close.SetModalResult(TModalResult::Cancel);
  LayoutDialog(form, grid, blocks, {&print, &format, &close});
  PlaceStatusBarUnder(form, grid, {&print, &format, &close}, status);
  status.SetPanels({{.Text = "Ready", .Width = form.ClientWidth() / 2}, {.Width = form.ClientWidth() / 2}});
  status.SetGaugePanel(1);
}

bool FormatLockKey(uint16_t& key, TShiftState shift) {
  // F9 to F12 are VK_F1 + 8 to VK_F1 + 11. Other keys leave here, before the database is asked.
  if (!(shift & ssShift) || key < VK_F1 + 8 || key > VK_F1 + 11) return false;
  const std::string text = SqlScalarString("select key4rep from prefer ", "key4rep", "Default", kDataDatabase);
  int wanted = 0;
  // Digits are gathered wherever they stand, so "F10" and "10" both give 10, which matches VK_F1 +
  // 9. A text without digits gives 0 and fails the range test.
  for (char c : text)
    if (c >= '0' && c <= '9') wanted = wanted * 10 + (c - '0');
  if (wanted < 9 || wanted > 12 || key != VK_F1 + wanted - 1) return false;
  // The key is consumed even when the lock is already open and no window appears.
  key = 0;
  if (!ReportDesignUnlocked) ShowReportFormatLock("Report Format Access Control");
  return true;
}

bool OpenTemplateDesigner(const std::string& templateName, const std::string& pipeline) {
  return OpenTemplateDesigner(templateName, pipeline, "Format Report", "FORMAT", UpperCase(templateName));
}

bool OpenTemplateDesigner(const std::string& templateName, const std::string& pipeline, const std::string& logModule,
                          const std::string& logAction, const std::string& logRemarks) {
  // Access comes before the log row, so a refused attempt writes no row here.
  if (!CheckModuleAccess(code::ReportFormatsChange, false, "")) return false;
  WriteUserLog(logModule, logAction, logRemarks);
  const std::string path = ReportTemplatePath(templateName, SettingsBlock[slot::DataDir].AsString());
  std::unique_ptr<TfrmDesigner> designer;
  {
    TCursorGuard hourglass;
    // Without the report container the designer gets a null pipeline list. The hourglass ends with
    // this block, before the modal window opens.
    designer = TForm::Create<TfrmDesigner>(OSPath(path), frmRepcon ? &frmRepcon->Pipelines() : nullptr, pipeline);
  }
  designer->ShowModal();
  return true;
}

}  // namespace tb
