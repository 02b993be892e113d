// TfrmRepdlgr: the ledger report dialog. One form serves the 49 codes of repdlgrcodes.h (the
// debtors' and creditors' ledgers, statements, ageing, letters and lists, and the general-ledger,
// stock, asset, expense-claim and warranty reports): the code in Tag picks the caption, the range,
// dates and criteria shown, the data query, the template and the default output file. Print runs
// the common head (overwrite and e-mail questions, report variables, user log), the code's data
// step (ledgerrep.h for the ledgers, statement and ageing; a producer another area registers for
// the others) and the output stage (e-mailed debtors left out, device, or the per-debtor PDF
// e-mail queue), and always puts the dialog back afterwards.
//
//   auto d = TForm::Create<TfrmRepdlgr>();
//   d->SetTag(code::DebtorsLedgerPrint);
//   d->ShowModal();
//
// The Remarks, Change and Refresh buttons open TfrmStmtremarks, TfrmChgLetter and TfrmRfshstk
// through the screen registry (app/forms/screens.h). Printing the stock movement or valuation
// report while an item of the range has movements the cost refresh has not revalued asks
// "Stock costs are not up to date. Refresh them now?": Yes runs TfrmRfshstk by itself on the
// changed items before the report; No prints the costs as posted, the heading saying so.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "reports/fieldmarks.h"
#include "reports/repdlgrcodes.h"
#include "reports/repout.h"

namespace tb {

class TTabraQuery;
class TStatementRunLock;
class TfrmRepdlgr;
struct TReportRun;

// The data step of a code that another area produces: fills the report variables and the
// dialog's report query (ReportQuery), leaves it open; false stops the run (after telling the
// user why). A code without one answers SReportNotBuilt and logs nothing.
using TLedgerReportProducer = std::function<bool(TfrmRepdlgr&)>;
void RegisterLedgerReportProducer(int code, TLedgerReportProducer producer);  // empty removes

// The date check of the dialog when a picker is left: the message, empty when right. `starting`
// names the picker left; `firstFiscal` is the group report's first fiscal date.
std::string LedgerDateCheck(int code, bool starting, bool blank, TDateTime date1, TDateTime date2,
                            TDateTime firstFiscal);

class TfrmRepdlgr : public TForm {
 public:
  TfrmRepdlgr();
  ~TfrmRepdlgr() override;

  TGroupBox grpRange;
  TGroupBox grpCode;
  TLabel lblStarting, lblEnding;
  TEdit edtStarting, edtEnding;
  TGroupBox grpDate;
  TLabel lblDate1, lblDate2;
  TDateEdit datStarting, datEnding;
  TSpinEdit spnFiscal1, spnFiscal2;
  TGroupBox grpCriteria;
  TCheckBox chkZero, chkUnpaid, chkOrderbyinv, chkSummary, chkBydays;
  TButton cmdRemarks;
  TLabel lblGltype;
  TComboBox cboGltype;
  TLabel lblLines;
  TSpinEdit spnLines;
  TGroupBox grpRemind;
  TCheckBox chkLetterhead;
  TLabel lblSelectby;
  TRadioButton rdbDay, rdbAmt;
  TSpinEdit spnRemindamt;
  TLabel lblRemind;
  TDateEdit datRemind;
  TLabel lblLetterno;
  TSpinEdit spnLetterno;
  TButton cmdChange;
  TGroupBox grpOutput;
  TRadioButton rdbScreen, rdbPrinter, rdbFile, rdbEmail;
  TFileNameEdit edtFilename;
  TCheckBox chkInclude;
  TLabel lblRfshcost;
  TButton cmdLog, cmdFormat, cmdOK, cmdCancel;
  TStatusBar staBar;

  // The run's data step when set (tests); else the code's own.
  TLedgerReportProducer OnProduce;
  TTabraQuery* ReportQuery() const { return reportQuery_; }
  report::Report& WorkReport() { return *report_; }
  const TLedgerCodeLayout& Layout() const { return layout_; }
  const std::string& TemplateName() const { return template_; }
  const std::string& DefaultFileName() const { return defaultFile_; }
  int InvalidFieldCount() const { return marks_.Count(); }
  // Files queued for e-mail by the last run.
  int LastRunQueued() const { return lastQueued_; }
  // The run's code range and dates, as Print read them.
  const std::string& Code1() const { return code1_; }
  const std::string& Code2() const { return code2_; }

  void FormShow();
  void FormActivate();
  void FormClose();
  void FormKeyDown(uint16_t& key, TShiftState shift);
  void cmdOKClick();
  void cmdFormatClick();
  void cmdRemarksClick();
  void cmdChangeClick();
  void cmdLogClick();
  void edtStartingKeyDown(TEdit& field);
  void edtStartingExit(TEdit& field);
  void chkZeroClick();
  void datStartingExit(bool starting);
  void spnFiscal1Exit(bool first);
  void chkBydaysClick();
  void chkOrderbyinvClick(TCheckBox& box);
  void rdbFileClick();
  void edtFilenameExit();
  void edtFilenameClickBtn();

 private:
  void Arrange();
  void MarkFieldValidity(TControl& field, const std::string& message);
  OutputChoice Choice() const;
  bool ProduceOwn();
  void FillRun(TReportRun& run) const;
  bool ProduceGl();
  bool ProduceStock();
  bool ProduceList();
  bool CostsBroughtUpToDate();
  bool FilterEmailedDebtors(const TLedgerEmailKind& kind);
  void FocusFirstField();
  void SetTemplate(const std::string& name);

  TLedgerCodeLayout layout_;
  std::unique_ptr<report::Report> report_;
  TTabraQuery* reportQuery_ = nullptr;
  std::string savedSql_;
  std::string template_ = "repDlgr.rtm", defaultFile_ = "DLEDGER.PDF";
  std::string code1_ = "!!", code2_ = "zz";
  TDateTime firstFiscal_ = 0;
  bool firstShow_ = true, closing_ = false, fileDialogUsed_ = false;
  bool costsNotRefreshed_ = false;  // this print of a stock report runs on stale costs
  bool opened_[4] = {};  // glac, prefer, ardata/apdata, and repctrl/stmtage opened by the dialog
  int64_t lastSpin_[3] = {0, 12, 10};
  int lastQueued_ = 0;
  std::unique_ptr<TStatementRunLock> stmtLock_;
  TFieldMarks marks_;
  std::unique_ptr<TFieldSet> fields_;  // declared last: its labels go before the controls
};

}  // namespace tb
