// The screen test kit's company on a small file system of the test's own (smalldisk.h), its
// folder "co", with an error list of the test's own: for the tests of what a full disk does to a
// save or a run. Skipped where the machine gives a test no file system of its own. Not part of
// the product.
//
//   class SaveOnAFullDiskTest : public tb::TFullDiskCompanyTest {};
//   TEST_F(SaveOnAFullDiskTest, ...) {
//     ASSERT_TRUE(Disk().Fill(40 * 1024));
//     ... the save ...
//     EXPECT_NE(ErrorList().find("Engine error: 9218"), std::string::npos);
//   }
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/data/testing/companyfixture.h"
#include "app/data/testing/smalldisk.h"
#include "app/services/errorlist.h"
#include "platform/os/testtempdir.h"

namespace tb {

class TFullDiskCompanyTest : public TCompanyTest {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
    TCompanyTest::SetUp();
    SetErrorListFile(errorList_);
  }
  void TearDown() override {
    SetErrorListFile("ERROR.LST");
    TCompanyTest::TearDown();
  }
  TCompanyOptions Options() const override {
    TCompanyOptions options;
    options.CompanyDirectory = disk_.Path() + "/co";
    return options;
  }
  TSmallDisk& Disk() { return disk_; }
  // The error list's whole text ("" when nothing was written into it).
  std::string ErrorList() const { return FileText(errorList_); }
  // A file's whole text ("" when there is none).
  static std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  TSmallDisk disk_{"24m"};
  TTestTempDir listDir_;
  const std::string errorList_ = listDir_ / "ERROR.LST";
};

}  // namespace tb
