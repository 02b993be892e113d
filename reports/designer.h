// TfrmDesigner: the report writer, a small honest template editor. The template's text in a
// memo; Check parses it and binds it to the container's pipelines (faults named by line);
// Preview prints it to the screen on the open data; Save writes it atomically (a temporary file
// beside the template, synced, then renamed over the old one), so a crash mid-save leaves the
// old template whole. Templates hold no SQL: there is nothing of the queries to edit here.
#pragma once

#include <functional>
#include <string>

#include "platform/report/pipeline.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"

namespace tb {

// The fault of a template text ("line n: ..."), empty when it parses and binds. `mainPipeline`:
// the dialog's pipeline (a template's main= wins).
std::string CheckTemplateText(const std::string& text, report::PipelineRegistry* pipelines,
                              const std::string& mainPipeline);

// Writes text to path through a temporary file in the same folder renamed over the old file.
// Raises std::runtime_error naming the file when it cannot be written (the old file stays).
void SaveTemplateAtomic(const std::string& path, const std::string& text);
// Tests only: runs after the first half of the temporary file is written.
extern std::function<void()> OnTemplateHalfWritten;

class TfrmDesigner : public TForm {
 public:
  TfrmDesigner(std::string templateFile, report::PipelineRegistry* pipelines,
               std::string mainPipeline);

  TMemo memText;
  TButton cmdCheck, cmdPreview, cmdSave, cmdClose;
  TStatusBar staBar;

  void FormShow();
  void cmdCheckClick();
  void cmdPreviewClick();
  void cmdSaveClick();

 private:
  std::string file_;
  report::PipelineRegistry* pipelines_;
  std::string main_;
};

}  // namespace tb
