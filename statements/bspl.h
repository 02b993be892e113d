// TfrmBspl, "Print Profit and Loss Account" (module code 4001020 in Tag) or "Print Balance
// Sheet" (4001025): the month ended and the options of one statement, checked field by field
// (a failing field turns yellow with its message as hint and keeps Print disabled), and Print
// runs the statement (bsplrules.h) to the screen, the printer or a PDF or Excel file. Shift with
// the company's format key opens the report-format lock, and For&mat then opens the designer.
// Grouping, the title and the capitals flag are kept in the preferences on close, the month
// ended and the file per user. User-interface thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/screenform.h"
#include "platform/report/report.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "reports/fieldmarks.h"
#include "reports/repout.h"

namespace tb::statements {

class TfrmBspl : public TScreenForm {
 public:
  TfrmBspl();
  ~TfrmBspl() override;

  TGroupBox grpOptions{this, "grpOptions"};
  TDateEdit datDate{&grpOptions, "datDate"};
  TSpinEdit spnYtdmonths{&grpOptions, "spnYtdmonths"};
  TLabel lblYtdfromdate{&grpOptions, "lblYtdfromdate"};
  TCheckBox chkSkipzero{&grpOptions, "chkSkipzero"};
  TCheckBox chkGrouping{&grpOptions, "chkGrouping"};
  TCheckBox chkCurryear{&grpOptions, "chkCurryear"};
  TCheckBox chk12month{&grpOptions, "chk12month"};
  TLabel lbl12monthfrom{&grpOptions, "lbl12monthfrom"};
  TCheckBox chkCumulate{&grpOptions, "chkCumulate"};
  TCheckBox chkCyly{&grpOptions, "chkCyly"};
  TSpinEdit spnMonths{&grpOptions, "spnMonths"};
  TLabel lblCylyfrom{&grpOptions, "lblCylyfrom"};
  TEdit edtPltitle{&grpOptions, "edtPltitle"};
  TCheckBox chkCaps{&grpOptions, "chkCaps"};
  TMemo memMessage{&grpOptions, "memMessage"};
  TGroupBox grpOutput{this, "grpOutput"};
  TRadioButton rdbScreen{&grpOutput, "rdbScreen"};
  TRadioButton rdbPrinter{&grpOutput, "rdbPrinter"};
  TRadioButton rdbFile{&grpOutput, "rdbFile"};
  TFileNameEdit edtFilename{&grpOutput, "edtFilename"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TButton cmdFormat{this, "cmdFormat"};
  TStatusBar staBar{this, "staBar"};
  TProgressBar gauPrg{this, "gauPrg"};
  TFieldSet options, output;

  bool BalanceSheet() const;
  int InvalidCount() const { return invalid_; }
  const std::string& TemplateName() const { return template_; }
  report::Report& ReportObject() { return *report_; }

  void datDateExit();
  void RefreshPeriodLabels();
  void edtPltitleExit();
  void edtFilenameExit();
  void rdbScreenClick();
  void chk12monthClick();
  void chkCylyClick();
  void chkCurryearClick();
  void cmdOKClick();
  void cmdFormatClick();
  void FormKeyDown(uint16_t& key, TShiftState shift);
  void SaveOnClose();

 protected:
  void FirstShow() override;

 private:
  void Mark(TControl& field, const std::string& message);
  void SetTemplate(const std::string& name);
  OutputChoice Choice() const;

  std::unique_ptr<report::Report> report_;
  std::string template_ = "repBspl.rtm", defaultFile_ = "PL.PDF";
  TDateTime firstFiscal_ = 0;
  TFieldMarks marks_;
  int invalid_ = 0;
  bool exclusive_ = false;  // an option is unchecking the others
};

}  // namespace tb::statements
