// TfrmReports: the report selection dialog most printed output goes through. The module code
// in Tag picks the caption, the template, the default output file and the groups shown; the
// Print button runs the common head (overwrite question, report variables, ranges, user log),
// hands over to the code's data production (OnProduce, set by the area that owns the code) and
// runs the common output stage (device from the choice, the print, the printed marks).
//
//   TfrmReports dlg;
//   dlg.SetTag(1000945);
//   dlg.OnProduce = [&](TfrmReports& d) { ...open the data query...; return rows > 0; };
//   dlg.ShowModal();
//
// The dialog's report reads the container's pipelines (frmRepcon); its template is loaded from
// the data directory when the dialog activates and again before every print: a missing one is
// reported ("Report file <PATH> not found") and the dialog closes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "reports/repout.h"

namespace tb {

class TDataSet;

// What the dialog knows of a module code.
struct TReportCode {
  int Code;
  const char* Caption;  // empty: the code has no setting of its own
  bool BatchCaption;    // " (Batch ID: ...)" while batches are in use
  const char* Template;
  const char* DefaultFile;
};
// Every code of the dialog; null for an unknown code.
const TReportCode* FindReportCode(int code);
const std::vector<TReportCode>& ReportCodes();

class TfrmReports : public TForm {
 public:
  TfrmReports();
  ~TfrmReports() override;

  TGroupBox grpRange;
  TGroupBox grpInvoice;
  TLabel lblStarting, lblEnding;
  TEdit edtStarting, edtEnding;
  TCheckBox chkByinv;
  TGroupBox grpDate;
  TLabel lblDate1, lblDate2;
  TDateEdit datStarting, datEnding;
  TCheckBox chkBydate;
  TGroupBox grpOutput;
  TRadioButton rdbScreen, rdbPrinter, rdbFile, rdbEmail;
  TFileNameEdit edtFilename;
  TCheckBox chkInclude;
  TButton cmdFormat, cmdOK, cmdCancel;
  TStatusBar staBar;

  // The code's data production: fills the report variables and the data query, leaves it
  // open; false stops the run (no rows, or refused).
  std::function<bool(TfrmReports&)> OnProduce;
  // The dataset the run prints (closed after the run); null: none to close.
  TDataSet* DataQuery = nullptr;
  report::Report& ReportObject() { return *report_; }
  const std::string& TemplateName() const { return template_; }
  const std::string& DefaultFile() const { return defaultFile_; }
  void SetMainPipeline(const std::string& pipeline) { report_->SetMainPipeline(pipeline); }
  // Fields counted invalid (Print is enabled only at zero).
  int InvalidCount() const { return invalid_; }
  // True when the last run printed (to the printer, or the preview's print button was used).
  bool LastRunMarked() const { return lastMarked_; }

  void FormShow();
  void FormActivate();
  void FormClose();
  void rdbFileClick();
  void edtFilenameExit();
  void datStartingExit(bool starting);
  void chkByinvClick(bool byInvoice);
  void cmdOKClick();

 private:
  void Mark(TControl& field, const std::string& message);
  OutputChoice Choice() const;
  PrintSelection Selection() const;

  std::unique_ptr<report::Report> report_;
  std::string template_, defaultFile_;
  bool firstShow_ = true;
  int invalid_ = 0;
  std::vector<TControl*> invalidFields_;
  bool lastMarked_ = false;
};

}  // namespace tb
