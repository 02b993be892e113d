// The fixture of the ledger report dialog's report tests: a real company with the report
// container, the preview registered, the named master templates copied into the company, and a
// print through the dialog to a PDF whose text it returns and whose first page it keeps as PNG
// (report_<prefix><file>.png). Not part of the product; header-only, for reports/*_test.cpp.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"
#include "platform/os/osfile.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/strutils.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"

namespace tb::testing_reports {

class TDialogReportTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
  }
  void TearDown() override {
    preview::UnregisterPreviewer();
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // Copies master templates from `dir` (the program directory or the form-template sources).
  void CopyTemplates(const std::string& dir, std::initializer_list<const char*> names) {
    for (const char* name : names)
      std::filesystem::copy_file(dir + "/" + name, Company().DataDir() + "/" + name);
  }
  // Prints the code through the dialog into `file` in the company directory; the PDF's text,
  // empty when nothing was printed.
  std::string PrintThrough(int code, const std::string& file, TDateTime d1, TDateTime d2,
                           const std::function<void(TfrmRepdlgr&)>& set = {}) {
    TfrmRepdlgr d;
    d.SetTag(code);
    d.FormShow();
    const std::string pdf = Company().DataDir() + "/" + file;
    d.rdbFile.SetChecked(true);
    d.edtFilename.SetText(pdf);
    d.edtFilenameExit();
    d.datStarting.SetDate(d1);
    if (d.datEnding.Visible()) d.datEnding.SetDate(d2);
    if (set) set(d);
    d.cmdOKClick();
    d.FormClose();
    if (!OSFileExists(pdf)) return {};
    std::string all;
    for (const std::string& line : report::testing::PdfLines(pdf)) all += line + "\n";
    report::testing::KeepFirstPage(pdf, PngPrefix + LowerCase(file.substr(0, file.find('.'))));
    return all;
  }

  // Finds `texts` in this order in `text` (a PDF's text).
  static void ExpectTextsInOrder(const std::string& text, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& want : texts) {
      const size_t found = text.find(want, at);
      ASSERT_NE(found, std::string::npos) << "'" << want << "' after offset " << at << " in\n" << text;
      at = found + want.size();
    }
  }

  std::string PngPrefix = "repdlgr_";

 private:
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

}  // namespace tb::testing_reports
