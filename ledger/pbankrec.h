// TfrmPbankrec, "Print Bank Reconciliation Statement": the output dialog of the reconciliation
// statement of one bank account as at a date. Print builds the statement (bankrecrules.h) and
// produces "repBankr.rtm" over the report container's pipeline pDbbankrec on the screen, the
// printer or a file; the file name, device, overwrite question and user-log remark are the
// shared output stage of the report dialogs (reports/repout.h). Shift with the company's format
// key opens the report-format lock; while it is open, Format opens the template designer on the
// statement's template (after the access check, with its own user-log row).
//
// Created by TfrmBankrec for each Print and freed after it; user-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/report/report.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "reports/repout.h"

namespace tb::ledger {

// The account and date a statement is printed for.
struct TBankrecPrint {
  int32_t Glrecno = 0;
  std::string Glcode;
  std::string Glname;
  TDateTime AsAt = 0;
};

class TfrmPbankrec : public TEntryForm {
 public:
  explicit TfrmPbankrec(TBankrecPrint print);
  ~TfrmPbankrec() override;

  TGroupBox grpData{this, "grpData"};
  TLabel staBank{&grpData, "staBank"};
  TRadioGroup rdgOutput{&grpData, "rdgOutput"};
  TEdit edtFilename{&grpData, "edtFilename"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdFormat{this, "cmdFormat"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staBar{this, "staBar"};
  TFieldSet fields;

  // The output chosen (the file name as normalised).
  OutputChoice Choice() const;
  void cmdOKClick();
  void cmdFormatClick();
  std::string CheckFilename();
  report::Report& Report() { return report_; }

 protected:
  void FirstShow() override;

 private:
  TBankrecPrint print_;
  report::Report report_;
};

}  // namespace tb::ledger
