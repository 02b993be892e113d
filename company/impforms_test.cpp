// The two import windows on a real company through the scripted front end: the folder and file
// checks with their hints, "impubs.txt" keeping the five fields, the status lines of a run, and
// the e-invoice window's file list, question and closing count.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "company/codeimport.h"
#include "company/impeinv.h"
#include "company/impubs.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class ImportWindowsTest : public TCompanyTest {
 protected:
  void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  TTestTempDir source_;
};

TEST_F(ImportWindowsTest, CodesWindowChecksItsFieldsRunsAndRemembersThem) {
  Write(source_ / "GL.CSV", "code,name\r\nA100,Cash at bank\r\nA200,Petty cash\r\n");
  TfrmImpubs f;
  f.Show();
  EXPECT_EQ(f.dirEdit.Text(), DataPath);
  f.dirEdit.SetText("");
  Ui().Focus(f.dirEdit);
  Ui().Focus(f.edtGlname);
  EXPECT_EQ(f.dirEdit.Hint(), "Directory cannot be blank");
  EXPECT_EQ(f.ErrorCount(), 1);
  Ui().Type(f.dirEdit, source_.Path());
  Ui().Focus(f.edtGlname);
  EXPECT_EQ(f.ErrorCount(), 0);
  Ui().Type(f.edtGlname, "missing.csv");
  Ui().Focus(f.edtDrname);
  EXPECT_EQ(f.edtGlname.Hint(), "File does not exist");
  EXPECT_EQ(f.edtGlname.Text(), "MISSING.CSV");
  f.edtGlname.SetText("");
  Ui().Type(f.edtGlname, "gl.csv");
  Ui().Focus(f.edtDrname);
  EXPECT_EQ(f.ErrorCount(), 0);
  Ui().Type(f.edtYes, "YES");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts().back(), SImportDone);
  EXPECT_EQ(f.memStatus.Lines(), std::vector<std::string>{"Importing GL...Done (3 Lines)"});
  EXPECT_EQ(Company().Scalar("select glname from glac where glcode='A200'"), "Petty cash");
  EXPECT_EQ(f.edtYes.Text(), "");
  f.Close();
  f.FormClose();
  std::ifstream in(DataPath + "/impubs.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, source_.Path() + "\r\nGL.CSV\r\n\r\n\r\n\r\n");

  TfrmImpubs again;
  again.Show();
  EXPECT_EQ(again.dirEdit.Text(), source_.Path());
  EXPECT_EQ(again.edtGlname.Text(), "GL.CSV");
}

TEST_F(ImportWindowsTest, EinvoiceWindowNeedsAllNineFilesAndReportsEachCount) {
  {
    TfrmImpeinv f;
    f.Show();
    EXPECT_FALSE(f.cmdOK.Enabled());
    EXPECT_EQ(f.staBar.Panel(0).Text, SEinvoiceFilesMissing);
  }
  for (const auto& list : EinvoiceLists()) {
    const std::string file = list.File;
    // On disk as another system spelled them: "Classify.txt" is the "classify.txt" asked for.
    std::string onDisk = file;
    onDisk[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(onDisk[0])));
    Write(DataPath + "/" + onDisk, file == "umstype.txt" ? "EA|each\r\nKGM|kilogram|mass\r\n"
                                 : file == "msic.txt"  ? "A AGRICULTURE\r\n01111 Growing of maize\r\n"
                                                       : "X1 First entry\r\nX1 Repeated\r\nX2 Second entry\r\n");
  }
  TfrmImpeinv f;
  f.Show();
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Answer(TModalResult::No);
  Ui().Click(f.cmdOK);
  EXPECT_FALSE(f.chkImported[0]->Checked());
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f.cmdOK);
  EXPECT_EQ(Ui().MessageTexts().back(), "9 files out of 9 processed");
  EXPECT_EQ(f.chkImported[0]->Caption(), "3 records imported");
  EXPECT_EQ(f.chkImported[4]->Caption(), "1 record imported");
  EXPECT_EQ(f.cmdCancel.Caption(), "Close");
  EXPECT_EQ(Company().Scalar("select name from country where code='X1'"), "First entry");
}

}  // namespace
}  // namespace tb
