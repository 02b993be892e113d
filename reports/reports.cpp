#include "reports/reports.h"

#include <algorithm>

#include "app/data/settings.h"
#include "app/services/entrydate.h"
#include "app/services/repctrl.h"
#include "app/services/userlog.h"
#include "platform/db/dataset.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/repcon.h"

namespace tb {

namespace {

const std::vector<TReportCode> kCodes = {
    {1000945, "Print Invoices", true, "repInv.rtm", "INVOICE.PDF"},
    {1002035, "Print Quotation", false, "repInv.rtm", "QUOTE.PDF"},
    {2002035, "Print Purchase Order", false, "repInv.rtm", "PORDER.PDF"},
    {1003040, "Print Credit Note", true, "reparcn.rtm", "CN.PDF"},
    {1004040, "Print Debtors' Debit Note", true, "reparcn.rtm", "DN.PDF"},
    {2002240, "Print Creditors' Debit Note", true, "reparcn.rtm", "CDN.PDF"},
    {1002250, "Print Consignment Note", false, "repcsn.rtm", "CSN.PDF"},
    {2000240, "Print Statement Of Sales", false, "repcsncs.rtm", "CSNCSALE.PDF"},
    {2000340, "Print Statement Of Returns", false, "repcsncs.rtm", "CSNCRETN.PDF"},
    {2001037, "Print Self-Billed Invoices (For RMCD Approved Creditors Only)", false, "repsbi.rtm", "SBINV.PDF"},
    {2012045, "Print Warranty Claim Invoices", true, "repOpr.rtm", "WCINV.PDF"},
    {1000975, "Print Sales Invoice List", true, "repSums.rtm", "SUMMSALE.PDF"},
    {2001035, "Print Creditors' Invoice List", true, "repSums.rtm", "SUMMSALE.PDF"},
    {1003035, "Print Debtors' Credit Note List", true, "repSums.rtm", "SUMMARCN.PDF"},
    {1004035, "Print Debtors' Debit Note List", true, "repSums.rtm", "SUMMARDN.PDF"},
    {2002335, "Print Creditors' Credit Note List", true, "repSums.rtm", "SUMMAPCN.PDF"},
    {2002235, "Print Creditors' Debit Note List", true, "repSums.rtm", "SUMMAPDN.PDF"},
    {1002030, "Print Quotation List", false, "repIvlst.rtm", "INVLIST.PDF"},
    {2002030, "Print Purchase Order List", false, "repIvlst.rtm", "INVLIST.PDF"},
    {1002245, "Print Consignment Delivery List", true, "repivlst.rtm", "CSNLST.PDF"},
    {1001735, "Print Stock Receipt List", false, "repStrct.rtm", "STOKRCT.PDF"},
    {1001835, "Print Stock Adjustment List", true, "repStadj.rtm", "STOKADJ.PDF"},
    {2002135, "Print Summary Payment List", false, "repSumr.rtm", "SUMMPAY.PDF"},
    {2008045, "Print GL Transaction List", true, "repGltls.rtm", "GLTRANLS.PDF"},
    {2022040, "Print Expense Claims Payment List", false, "repExpyl.rtm", "EXPAYLST.PDF"},
    {2012040, "", false, "repSums.rtm", "SUMMSALE.PDF"},
    {1000580, "Print ", false, "repsumgl.rtm", "SUMGLB.PDF"},
    {4000000, "Print Sales Analysis By Debtors", false, "repSaarp.rtm", "SUMSAARP.PDF"},
    {4000005, "Print Sales Analysis By Stocks", false, "repSaarp.rtm", "SUMSASTK.PDF"},
    {4000010, "Print Sales Analysis By States", false, "repSaarp.rtm", "SUMAREA.PDF"},
    {4000015, "Print Sales Analysis By Invoice Dates", false, "repSaarp.rtm", "SUMDATE.PDF"},
    {4000020, "Print Sales Analysis By Salesmen", false, "repSaarp.rtm", "SUMSP.PDF"},
    {4000025, "Print Sales Analysis By MSIC Codes", false, "repSaarp.rtm", "SUMTYPE.PDF"},
    {4000030, "Print Sales Analysis By Credit Card Types", false, "repSanly.rtm", "SABYCTYP.PDF"},
    {4000035, "Print Sales Analysis By Payment Modes", false, "repSaarp.rtm", "SUMPTYPE.PDF"},
    {4000003, "Print Sales Analysis By Debtors And Stocks", false, "repsads.rtm", "SABYDRST.PDF"},
    {4000055, "Print Stock Price List", false, "repStpr.rtm", "STKPRICE.PDF"},
    {4001105, "Print Stock Reorder Report", false, "repReord.rtm", "REORDER.PDF"},
    {4001110, "Print Excess Stock Report", false, "repReord.rtm", "EXCESS.PDF"},
    {4001125, "Print Bin Labels", false, "repBlbl.rtm", "BINLABEL.PDF"},
    {4001130, "Print Stock Expiry Report", false, "repStexp.rtm", "STEXPIRY.PDF"},
    {4001050, "Print Asset List", false, "repAlsts.rtm", "ASSETSUM.PDF"},
    {4001052, "Print Cost, Depreciation And Net Book Value Report", false, "repCostd.rtm", "COSTDEPN.PDF"},
    {4001054, "Print Gain/Loss On Asset Disposal Report", false, "repGainl.rtm", "GAINLOSS.PDF"},
    {4000045, "Print Price Table List", false, "repprtbl.rtm", "PRTABLE.PDF"},
    {4000050, "Print Debtors' List", false, "repCustl.rtm", "CUSTLIST.PDF"},
    {4001030, "Print Creditors' List", false, "repCustl.rtm", "CRLIST.PDF"},
    {1002275, "Print Debtor Consignment Status Report", false, "repCsnst.rtm", "CSNSTAT.PDF"},
    {2000365, "Print Creditor Consignment Status Report", false, "repCsnst.rtm", "CSNSTAT.PDF"},
    {1002340, "Print Debtors' Consignment Sales List", false, "repcsnls.rtm", "CSNSLST.PDF"},
    {1002435, "Print Debtors' Consignment Returns List", false, "repcsnls.rtm", "CSNRLST.PDF"},
    {2000135, "Print Creditors' Consignment Receipts List", false, "repcsnls.rtm", "CSNCRCT.PDF"},
    {2000235, "Print Creditors' Consignment Sales List", false, "repcsnls.rtm", "CSNCSALE.PDF"},
    {2000335, "Print Creditors' Consignment Returns List", false, "repcsnls.rtm", "CSNCRETN.PDF"},
    {1002125, "Print List Of Items To Invoice", false, "repitem2.rtm", "ITEM2INV.PDF"},
    {1002130, "Print Delivery Note For Items To Invoice", false, "repitdn.rtm", "ITEMDN.PDF"},
    {2003055, "Print Cheque Payment List", false, "repChqpy.rtm", "CHQPAY.PDF"},
    {2003060, "Print Allocated Cheque List", false, "repAlchq.rtm", "ALLOCHQ.PDF"},
    {2004320, "Print Asset Transaction List", false, "repGltls.rtm", "GLTRANLS.PDF"},
    {2005023, "Print List Of Employees", false, "repemp.rtm", "EMPLIST.PDF"},
    {2008530, "Print Format Listing", false, "repForm.rtm", "FORMAT.XLS"},
    {2008535, "Print Financial Statement", false, "repFinst.rtm", "FINSTMT.XLS"},
    {5000013, "Print Validation Error List", false, "repverr.rtm", "VALERROR.PDF"},
    {5000070, "Print List Of Imported GI Data", false, "repimpgi.rtm", "IMPGILST.PDF"},
    {6000015, "Print Audit Trail", false, "repatrai.rtm", "AUDTRAIL.PDF"},
    {4000925, "Print Capital Goods Adjustment Report", false, "repCga.rtm", "CGA.PDF"},
    {4000800, "Print GST Summary Sheet For Total Acquisitions And Input Tax", false, "repSacq.rtm", "SUMACQ.PDF"},
    {4000805, "Print GST Summary Sheet For Total Supplies And Output Tax", false, "repSsup.rtm", "SUMSUP.PDF"},
    {4000810, "Print GST Summary Sheet For Additional Information", false, "repSadd.rtm", "SUMADD.PDF"},
    {4000815, "Print Credit/Debit Note Working Sheet", false, "repWkcdn.rtm", "WKCDN.PDF"},
    {4000820, "Print Bad Debts Working Sheet", false, "repWkbd.rtm", "WKBD.PDF"},
    {4000825, "Print Other Working Sheets", false, "repWork.rtm", "WKSHEET.PDF"},
    {4000830, "Print Supply/Expense Tax Analysis Report", false, "repSupex.rtm", "SUPPEXP.PDF"},
    {4000840, "Print Annual Adjustment Report", false, "repAnadj.rtm", "ANADJ.PDF"},
    {4000845, "Print GST-03 Tax Return And Export TAP File", false, "repGst3r.rtm", "GST03.PDF"},
    {4000860, "Print Purchase Listing", false, "repPurls.rtm", "PURLIST.PDF"},
    {4000865, "Print Supply Listing", false, "repPurls.rtm", "SUPLIST.PDF"},
    {4000870, "Print Transactions Without Tax Codes Listing", false, "reptwotx.rtm", "TWOTLIST.PDF"},
};

// The document codes, whose dates are hidden (their range is the document chosen).
bool HidesDates(int code) {
  return IsDocumentCode(code) || code == 2012045;
}

bool OffersEmail(int code) {
  for (int c : {1000945, 1002035, 1003040, 1004040, 2002035, 2002240})
    if (c == code) return true;
  return false;
}

std::string JoinDir(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

const std::vector<TReportCode>& ReportCodes() { return kCodes; }

const TReportCode* FindReportCode(int code) {
  for (const TReportCode& c : kCodes)
    if (c.Code == code) return &c;
  return nullptr;
}

TfrmReports::TfrmReports()
    : TForm("frmReports"),
      grpRange(this, "grpRange"),
      grpInvoice(&grpRange, "grpInvoice"),
      lblStarting(&grpInvoice, "lblStarting"),
      lblEnding(&grpInvoice, "lblEnding"),
      edtStarting(&grpInvoice, "edtStarting"),
      edtEnding(&grpInvoice, "edtEnding"),
      chkByinv(&grpInvoice, "chkByinv"),
      grpDate(&grpRange, "grpDate"),
      lblDate1(&grpDate, "lblDate1"),
      lblDate2(&grpDate, "lblDate2"),
      datStarting(&grpDate, "datStarting"),
      datEnding(&grpDate, "datEnding"),
      chkBydate(&grpDate, "chkBydate"),
      grpOutput(this, "grpOutput"),
      rdbScreen(&grpOutput, "rdbScreen"),
      rdbPrinter(&grpOutput, "rdbPrinter"),
      rdbFile(&grpOutput, "rdbFile"),
      rdbEmail(&grpOutput, "rdbEmail"),
      edtFilename(&grpOutput, "edtFilename"),
      chkInclude(&grpOutput, "chkInclude"),
      cmdFormat(this, "cmdFormat"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar"),
      report_(std::make_unique<report::Report>()) {
  SetCaption("Print Online Payment Receipt");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(452, 330);
  SetKeyPreview(true);

  grpRange.SetBounds(8, 6, 436, 150);
  grpRange.SetCaption("Selection Ranges");
  grpInvoice.SetBounds(8, 18, 420, 62);
  grpInvoice.SetCaption("Invoice Numbers (Press F2 To Select)");
  lblStarting.SetBounds(10, 21, 58, 18);
  lblStarting.SetCaption("&Starting:");
  lblEnding.SetBounds(220, 21, 58, 18);
  lblEnding.SetCaption("&Ending:");
  edtStarting.SetBounds(70, 18, 120, 22);
  edtEnding.SetBounds(280, 18, 120, 22);
  chkByinv.SetBounds(10, 42, 250, 18);
  chkByinv.SetCaption("&Order By Invoice N&umber");
  chkByinv.SetChecked(true);
  grpDate.SetBounds(8, 84, 420, 60);
  grpDate.SetCaption("Invoice Dates");
  lblDate1.SetBounds(10, 21, 58, 18);
  lblDate1.SetCaption("St&arting:");
  lblDate2.SetBounds(220, 21, 58, 18);
  lblDate2.SetCaption("En&ding:");
  datStarting.SetBounds(70, 18, 120, 22);
  datEnding.SetBounds(280, 18, 120, 22);
  chkBydate.SetBounds(10, 40, 250, 18);
  chkBydate.SetCaption("&Order By Date");

  grpOutput.SetBounds(8, 160, 436, 100);
  grpOutput.SetCaption("Output Options");
  rdbScreen.SetBounds(10, 20, 90, 20);
  rdbScreen.SetCaption("S&creen");
  rdbPrinter.SetBounds(110, 20, 160, 20);
  rdbPrinter.SetCaption("P&rinter ");
  rdbEmail.SetBounds(280, 20, 80, 20);
  rdbEmail.SetCaption("E&mail");
  rdbEmail.SetFont({.Bold = true});
  rdbFile.SetBounds(10, 46, 60, 20);
  rdbFile.SetCaption("&File");
  edtFilename.SetBounds(72, 44, 354, 22);
  edtFilename.SetText("REPORT.PDF");
  edtFilename.SetEnabled(false);
  edtFilename.DialogTitle = "Select File Name";
  edtFilename.Filter = "PDF files (*.PDF)|*.PDF|Excel files (*.XLS)|*.XLS";
  edtFilename.SaveDialog = true;
  chkInclude.SetBounds(10, 72, 250, 20);
  chkInclude.SetCaption("Include Emailed Debtors");
  rdbScreen.SetChecked(true);

  cmdFormat.SetBounds(188, 268, 80, 26);
  cmdFormat.SetCaption("For&mat");
  cmdFormat.SetVisible(false);
  cmdOK.SetBounds(276, 268, 80, 26);
  cmdOK.SetCaption("&Print");
  cmdCancel.SetBounds(364, 268, 80, 26);
  cmdCancel.SetCaption("Close");
  cmdCancel.SetCancel(true);
  staBar.SetBounds(0, 304, 452, 26);
  staBar.SetPanels({{.Text = "Ready", .Width = 300}, {.Text = "", .Width = 152}});
  staBar.SetGaugePanel(1);

  report_->Passes = 1;
  OnShow = [this](TUiComponent&) { FormShow(); };
  OnActivate = [this](TUiComponent&) { FormActivate(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  for (TRadioButton* r : {&rdbScreen, &rdbPrinter, &rdbFile, &rdbEmail})
    r->OnClick = [this](TUiComponent&) { rdbFileClick(); };
  edtFilename.OnExit = [this](TUiComponent&) { edtFilenameExit(); };
  datStarting.OnExit = [this](TUiComponent&) { datStartingExit(true); };
  datEnding.OnExit = [this](TUiComponent&) { datStartingExit(false); };
  chkByinv.OnClick = [this](TUiComponent&) { chkByinvClick(true); };
  chkBydate.OnClick = [this](TUiComponent&) { chkByinvClick(false); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
}

TfrmReports::~TfrmReports() = default;

void TfrmReports::FormShow() {
  if (!firstShow_) return;
  firstShow_ = false;
  invalid_ = 0;
  const int code = static_cast<int>(Tag());
  const TReportCode* rc = FindReportCode(code);
  template_ = rc ? rc->Template : "repSums.rtm";
  defaultFile_ = rc ? rc->DefaultFile : "SUMMSALE.PDF";
  std::string caption = rc && *rc->Caption ? rc->Caption : Caption();
  if (rc && rc->BatchCaption && SettingsBlock[slot::BatchesOn].AsBoolean())
    caption += " (Batch ID: " + SettingsBlock[slot::CurrentBatchId].AsString() + ")";
  SetCaption(caption);
  if (frmRepcon) report_->SetPipelines(&frmRepcon->Pipelines());
  report_->SetMainPipeline("pDbsumsales");
  if (IsDocumentCode(code)) {
    grpRange.SetCaption("Selection Range (Cancelled Transactions Will Be Skipped)");
    report_->Passes = 2;
  }
  const bool dates = !HidesDates(code);
  grpDate.SetVisible(dates);
  chkByinv.SetVisible(false);
  chkBydate.SetVisible(false);
  rdbEmail.SetVisible(OffersEmail(code));
  chkInclude.SetVisible(OffersEmail(code));
  const std::string dataDir = SettingsBlock[slot::DataDir].AsString();
  std::string file = LoadDefaultExportFile(std::to_string(code));
  if (file.empty()) file = UpperCase(JoinDir(dataDir, defaultFile_));
  edtFilename.SetText(file);
  grpOutput.SetCaption("Output Options (" + UpperCase(template_) + ")");
  if (dates) {
    const auto [d1, d2] = LoadReportDates(CurrentUserName, std::to_string(code));
    datStarting.SetDate(d1);
    datEnding.SetDate(d2);
  }
}

void TfrmReports::FormActivate() {
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) Close();
}

void TfrmReports::FormClose() {
  const std::string code = std::to_string(static_cast<int>(Tag()));
  SaveDefaultExportFile(code, edtFilename.Text());
  if (grpDate.Visible())
    SaveReportDates(CurrentUserName, code, datStarting.Date(), datEnding.Date());
}

void TfrmReports::Mark(TControl& field, const std::string& message) {
  const auto it = std::find(invalidFields_.begin(), invalidFields_.end(), &field);
  if (message.empty()) {
    if (it != invalidFields_.end()) invalidFields_.erase(it);
    field.SetColor(clWindow);
    field.SetHint({});
  } else {
    if (it == invalidFields_.end()) invalidFields_.push_back(&field);
    field.SetColor(clYellow);
    field.SetHint(message);
  }
  invalid_ = static_cast<int>(invalidFields_.size());
  cmdOK.SetEnabled(invalid_ == 0);
}

void TfrmReports::rdbFileClick() {
  edtFilename.SetEnabled(rdbFile.Checked());
  if (rdbFile.Checked() && Visible()) edtFilename.SetFocus();
}

void TfrmReports::edtFilenameExit() {
  const OutputFile f = NormaliseOutputFile(edtFilename.Text(), defaultFile_);
  edtFilename.SetText(f.Name);
  Mark(edtFilename, f.Error);
}

void TfrmReports::datStartingExit(bool starting) {
  TDateEdit& field = starting ? datStarting : datEnding;
  std::string message;
  if (field.IsBlank())
    message = "Date cannot be blank";
  else if (!datStarting.IsBlank() && !datEnding.IsBlank() && datEnding.Date() < datStarting.Date())
    message = starting ? "Starting date must be earlier than or equal to the ending date"
                       : "Ending date must be later than or equal to the starting date";
  Mark(field, message);
}

void TfrmReports::chkByinvClick(bool byInvoice) {
  TCheckBox& other = byInvoice ? chkBydate : chkByinv;
  TCheckBox& self = byInvoice ? chkByinv : chkBydate;
  if (other.Checked() == self.Checked()) other.SetChecked(!self.Checked());
}

OutputChoice TfrmReports::Choice() const {
  if (rdbPrinter.Checked()) return {OutputKind::Printer, {}};
  if (rdbFile.Checked()) return {OutputKind::File, edtFilename.Text()};
  if (rdbEmail.Checked()) return {OutputKind::Email, edtFilename.Text()};
  return {OutputKind::Screen, {}};
}

PrintSelection TfrmReports::Selection() const {
  PrintSelection s;
  if (grpInvoice.Visible()) s.Range = std::make_pair(edtStarting.Text(), edtEnding.Text());
  if (grpDate.Visible()) {
    s.Date1 = datStarting.Date();
    s.Date2 = datEnding.Date();
  }
  return s;
}

void TfrmReports::cmdOKClick() {
  if (invalid_ > 0) return;
  const int code = static_cast<int>(Tag());
  const OutputChoice choice = Choice();
  lastMarked_ = false;
  SettingsBlock[slot::PreviewPrinted] = Variant(false);
  if (!ConfirmOverwrite(choice)) return;
  ResetReportVariables();
  const auto [start, end] = RangeDefaults(edtStarting.Text(), edtEnding.Text());
  WriteUserLog(Caption(), "PRINT", PrintRemarks(Selection(), choice));

  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  struct Restore {
    TfrmReports& f;
    ~Restore() {
      SettingsBlock[slot::DetailSyncOn] = Variant(false);
      SettingsBlock[slot::PreviewPrinted] = Variant(false);
      f.staBar.SetPanelText(0, "Ready");
      f.cmdOK.SetEnabled(f.invalid_ == 0);
      f.cmdCancel.SetEnabled(true);
    }
  } restore{*this};
  staBar.SetPanelText(0, "Extracting ...");
  if (OnProduce && !OnProduce(*this)) return;

  staBar.SetPanelText(0, "Printing ...");
  if (!LoadDialogTemplate(*report_, template_, SettingsBlock[slot::DataDir].AsString())) return;
  SetReportOutput(*report_, choice);
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  report_->Reset();
  const bool printed = report_->Print();
  if (DataQuery) DataQuery->Close();
  const bool marks = printed && (choice.Kind == OutputKind::Printer ||
                                 SettingsBlock[slot::PreviewPrinted].AsBoolean());
  if (marks && IsDocumentCode(code)) {
    staBar.SetPanelText(0, "Updating...");
    MarkDocumentsPrinted(code, start, end, false,
                         code == 1000945 &&
                             SettingsBlock[slot::CurrentTranType].AsString() == "CSNS");
    lastMarked_ = true;
  }
}

}  // namespace tb
