// A small file system of the test's own (smalldisk.h) for a file the program writes outside the
// engine (an export the user names, an archive), filled to its last byte on demand, with an error
// list of its own on another disk for the object's life: for the tests of what a disk that
// really refuses the file does to the run. Skipped where the machine gives a test no file system
// of its own. Not part of the product.
//
//   TFullExportDisk disk;
//   if (!disk.Mounted()) GTEST_SKIP() << "no file system of a test's own on this machine";
//   ASSERT_TRUE(disk.Fill());
//   ... the export to disk.File("OUT.XLS") ...
//   disk.Free();
//   disk.ExpectRefusal(Ui().LastMessage().Text, SKdvExportFailed, disk.File("OUT.XLS"));
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/data/testing/smalldisk.h"
#include "app/services/errorlist.h"
#include "platform/os/testtempdir.h"

namespace tb {

// The message is the refusal `fixed` followed by the full disk's cause naming `file` and its
// folder, and what to do, with no engine code in it; `errorList` (the list's whole text) has the
// system's error under the screen's words.
inline void ExpectFullDiskRefusal(const std::string& message, const std::string& fixed, const std::string& file,
                                  const std::string& errorList) {
  const std::string folder = file.substr(0, file.rfind('/'));
  const std::string cause = "Error writing to the file '" + file + "' - the disk holding its folder '" +
                            folder.substr(folder.rfind('/') + 1) + "' is full.\r\n";
  EXPECT_TRUE(message.starts_with(fixed + "\r\n\r\n" + cause)) << message;
  EXPECT_NE(message.find("free some space on that disk"), std::string::npos) << message;
  EXPECT_EQ(message.find("TABRA"), std::string::npos) << message;
  EXPECT_NE(errorList.find("Where: " + fixed + "\r\n"), std::string::npos) << errorList;
  EXPECT_NE(errorList.find("No space left on device"), std::string::npos) << errorList;
}

// The error list's whole text ("" when nothing was written into it).
inline std::string ErrorListText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class TFullExportDisk {
 public:
  TFullExportDisk() { SetErrorListFile(errorList_); }
  ~TFullExportDisk() { SetErrorListFile("ERROR.LST"); }
  TFullExportDisk(const TFullExportDisk&) = delete;
  TFullExportDisk& operator=(const TFullExportDisk&) = delete;

  bool Mounted() const { return disk_.Mounted(); }
  // A file of that name on the small disk, as this process reaches it.
  std::string File(const std::string& name) const { return disk_.Path() + "/" + name; }
  // From now on the disk has no byte left; Free gives it back.
  bool Fill() { return disk_.Fill(0); }
  void Free() { disk_.Free(); }
  void ExpectRefusal(const std::string& message, const std::string& fixed, const std::string& file) const {
    ExpectFullDiskRefusal(message, fixed, file, ErrorListText(errorList_));
  }

 private:
  TSmallDisk disk_{"1m"};
  TTestTempDir listDir_;
  const std::string errorList_ = listDir_ / "ERROR.LST";
};

}  // namespace tb
