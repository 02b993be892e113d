// The kit of the form templates' golden tests: a real company seeded with a few rows of every
// document and ledger a form prints, the report container over the company's query modules, and
// one routine that runs a form on its query as its dialog would (the text the dialog runs, the
// parameters of the range, the report control row of the run) and prints it to PDF, checking
// its texts (pdftotext -layout) and its page count, and writing page 1 as PNG to report-png/.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"
#include "platform/rtl/variant.h"
#include "reports/repcon.h"
#include "reports/testing/fullwidth.h"

namespace tb {

struct FormCase {
  std::string Template;  // file name, as the dialogs load it
  std::string Sql;       // the text the dialog runs on the main pipeline's query; empty: the
                         // query's design text
  std::map<std::string, Variant> Params;  // others: "!!"/"zz" ranges, 1980..2999 dates
  std::string Control;   // "col=value, ..." of the report control row after reportname
  std::vector<std::string> Texts;     // each printed somewhere
  std::vector<std::string> Absent;    // none printed
  int Pages = 1;
  std::string Png;       // PNG name when one template prints several cases
  // Changes the dialog makes to the design text (first occurrence of each), when Sql is empty.
  std::vector<std::pair<std::string, std::string>> Amend;
  // The output file in the company directory when not the PDF of the PNG's name: a name with
  // ".XLS" prints a workbook (its texts and PNG are not checked then).
  std::string Output;
  // Every single-line text fits its box and stands clear of its neighbours on its line.
  bool Uncut = true;
};

// What a command writes to its standard output.
std::string CaptureOutput(const std::string& cmd);

class FormTemplateGolden : public TCompanyTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs the case; failures name its template.
  void Print(const FormCase& c);
  // The record number of the first row a select finds.
  std::string Record(const std::string& sql) { return Company().Scalar(sql); }

  std::string coname_ = "TALLO TRADING SDN BHD";  // the company name the forms print
  std::string rtType_;      // the GL transaction type of receipts
  std::string bankRecord_;  // the bank account's glac record

 private:
  void Seed();
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

}  // namespace tb
