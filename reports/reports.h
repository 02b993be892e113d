// TfrmReports: the report selection dialog most printed output goes through. The module code
// in Tag picks the caption, the template, the default output file and the groups shown
// (repsel.h); the Print button runs the common head (overwrite and e-mail questions, report
// variables, ranges, user log), hands over to the code's data production (OnProduce, or the
// producer the area that owns the code registered) and runs the common output stage (the
// e-mailed parties filtered out, device from the choice or the per-party PDF queue, the print,
// the printed marks).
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
#include <utility>
#include <vector>

#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "reports/fieldmarks.h"
#include "reports/repout.h"
#include "reports/repsel.h"

namespace tb {

class TDataSet;
class TTabraQuery;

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

class TfrmReports;

// The data production of a code (each business area registers its own): fills the report
// variables and the data query (DataQuery), leaves it open; false stops the run (no rows, or
// refused). Print on a code with no production says SReportNotBuilt and logs nothing. For the
// six documents that may go out by e-mail the data query is a TTabraQuery with an `arpcode`
// column: the output stage leaves out, or queues, the rows by their party.
using TReportProducer = std::function<bool(TfrmReports&)>;
void RegisterReportProducer(int code, TReportProducer producer);  // an empty one removes
bool ReportProducerRegistered(int code);
// The set-up of a code at the dialog's first showing, after its layout (an area registers its
// own: a proposed range, the shared query texts it adapts); an empty one removes.
using TReportSetup = std::function<void(TfrmReports&)>;
void RegisterReportSetup(int code, TReportSetup setup);
inline constexpr const char* SReportNotBuilt = "This report is not available yet";
// Shown instead for the sales analysis by credit card types: the invoices keep no card type, so
// no data step can ever produce it.
inline constexpr const char* SCreditCardAnalysisUnavailable =
    "The sales analysis by credit card types cannot be produced: invoices do not record the credit card type";

// The GST submission list opened by "Upd. Sub." (its screen sets it; unset: SReportNotBuilt).
extern std::function<void()> ShowGstSubmissions;

// The ranges of a run as Print read them: an empty start is "!!", an empty end "zz".
struct TReportRanges {
  std::string Start = "!!", End = "zz";      // number or code range
  std::string Stock1 = "!!", Stock2 = "zz";  // edtCode1/edtCode2
  std::string Stock3 = "!!", Stock4 = "zz";  // edtCode3/edtCode4
  std::string Sp1 = "!!", Sp2 = "zz";        // salesmen
  bool Chosen = false;                       // the number range is not the whole range
};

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
  TGroupBox grpStock2;
  TLabel lblCode3, lblCode4;
  TEdit edtCode3, edtCode4;
  TGroupBox grpRange2;
  TGroupBox grpStock;
  TLabel lblCode1, lblCode2;
  TEdit edtCode1, edtCode2;
  TGroupBox grpSp;
  TLabel lblSpcode1, lblSpcode2;
  TEdit edtSpcode1, edtSpcode2;
  TRadioGroup rdgOrder;
  TGroupBox grpArpcode;
  std::vector<std::unique_ptr<TEdit>> edtArpcode;  // edtArpcode1 .. edtArpcode10
  TButton cmdReset;
  TLabel staArpname;
  TGroupBox grpCriteria;
  TCheckBox chkSummary, chkTaxformat, chkSimple;
  TGroupBox grpAtrail;
  TLabel lblAction;
  TComboBox cboAction;
  TLabel lblDesc;
  TEdit edtDesc;
  TGroupBox grpFile;
  TLabel lblTapfile, lblTapdir;
  TDirectoryEdit edtTapdir;
  TLabel lblMsic;
  TEdit edtMsic;
  TLabel lblMsicnote, staName;
  TGroupBox grpOutput;
  TRadioButton rdbScreen, rdbPrinter, rdbFile, rdbEmail;
  TFileNameEdit edtFilename;
  TCheckBox chkInclude;
  TButton cmdFormat, cmdGstsub, cmdOK, cmdCancel;
  TStatusBar staBar;

  // The run's own production (tests, callers with a query of their own); when empty, the
  // producer registered for the code.
  TReportProducer OnProduce;
  // The dataset the run prints (closed after the run); null: none to close.
  TDataSet* DataQuery = nullptr;
  // Set by a production for the end of its run, after the output (cleared before each run).
  std::function<void()> AfterOutput;
  report::Report& ReportObject() { return *report_; }
  const std::string& TemplateName() const { return template_; }
  const std::string& DefaultFile() const { return defaultFile_; }
  const std::string& MainPipeline() const { return pipeline_; }
  void SetMainPipeline(const std::string& pipeline);
  // Keeps the query's present text, put back when the dialog closes (a code's set-up or
  // production adapts it).
  void KeepQueryText(TTabraQuery& query);
  // The template of this run, chosen by a production (loaded by the output stage).
  void SetTemplateName(const std::string& name) { template_ = name; }
  const TReportRanges& Ranges() const { return ranges_; }
  // Fields counted invalid (Print is enabled only at zero).
  int InvalidCount() const { return invalid_; }
  // True when the last run printed (to the printer, or the preview's print button was used).
  bool LastRunMarked() const { return lastMarked_; }
  // Files queued for e-mail by the last run.
  int LastRunQueued() const { return lastQueued_; }

  void FormShow();
  void FormActivate();
  void FormClose();
  void FormKeyDown(uint16_t& key, TShiftState shift);
  void rdbFileClick();
  void edtFilenameExit();
  void edtFilenameClickBtn();
  void datStartingExit(bool starting);
  void chkByinvClick(bool byInvoice);
  void chkSummaryClick();
  // F2 in a selection field.
  void edtStartingKeyDown(TEdit& field, TSelectionField kind);
  // Leaving a number or stock-code edit: a barcode becomes its item's code.
  void edtStartingExit(TEdit& field, bool stockField);
  void edtArpcode1Exit(TEdit& field);
  void cmdResetClick();
  void edtMsicExit();
  void edtTapdirExit();
  void cmdGstsubClick();
  void cmdFormatClick();
  void cmdOKClick();

 private:
  void Build(const TSelectionLayout& layout);
  void Arrange();
  void Mark(TControl& field, const std::string& message);
  OutputChoice Choice() const;
  PrintSelection Selection() const;
  void ReadRanges();
  bool FilterEmailedParties(TTabraQuery& query);
  void QueueEmail(TTabraQuery& query);
  void RunOutput(const OutputChoice& choice);
  void ClearUserLogs();

  std::unique_ptr<report::Report> report_;
  // Shared queries the dialog opened for the templates (closed again at close), and the SQL texts
  // of the shared list queries a code may adapt (put back at close).
  bool preferWasOpen_ = true, repctrlWasOpen_ = true;
  std::vector<std::pair<TTabraQuery*, std::string>> savedSql_;
  std::string template_, defaultFile_, pipeline_ = "pDbsumsales";
  TReportRanges ranges_;
  bool firstShow_ = true;
  bool settingUp_ = false;
  bool closing_ = false;
  int invalid_ = 0;
  TFieldMarks marks_;
  bool lastMarked_ = false;
  int lastQueued_ = 0;
};

}  // namespace tb
