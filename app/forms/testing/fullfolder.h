// A folder that behaves as a full disk on any machine (SetOSDirectoryFaults, platform/os/osfile.h:
// every write that would grow a file there fails with the full disk's error), with an error list
// of its own on another folder for the object's life: for the tests of what a full company disk
// does to a run, an import or an export. Not part of the product.
//
//   TFullFolder disk(Company().DataDir());
//   disk.Fill();
//   ... the run ...
//   disk.Free();
//   disk.ExpectRefusal(Ui().LastMessage().Text, SProcessNotCarriedOut);
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "app/services/errorlist.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {

class TFullFolder {
 public:
  explicit TFullFolder(std::string folder) : folder_(std::move(folder)) { SetErrorListFile(errorList_); }
  ~TFullFolder() {
    Free();
    SetErrorListFile("ERROR.LST");
  }
  TFullFolder(const TFullFolder&) = delete;
  TFullFolder& operator=(const TFullFolder&) = delete;

  // From now on the folder takes no byte more; Free gives it room again.
  void Fill() { SetOSDirectoryFaults(folder_, {.Full = true}); }
  void Free() { SetOSDirectoryFaults("", {}); }
  // The error list's whole text ("" when nothing was written into it).
  std::string ErrorList() const {
    std::ifstream in(errorList_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The message is the refusal `fixed` (none: the cause alone) followed by the full disk's cause
  // and what to do, with no engine code in it; the error list has the engine's whole error.
  void ExpectRefusal(const std::string& message, const std::string& fixed) const {
    const std::string cause = "Error writing to the table or backup file '";
    EXPECT_TRUE(message.starts_with(fixed.empty() ? cause : fixed + "\r\n\r\n" + cause)) << message;
    EXPECT_NE(message.find("free some space on that disk"), std::string::npos) << message;
    EXPECT_EQ(message.find("TABRA"), std::string::npos) << "no engine code for the user: " << message;
    const std::string list = ErrorList();
    if (!fixed.empty()) EXPECT_NE(list.find("Where: " + fixed + "\r\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  }

 private:
  std::string folder_;
  TTestTempDir listDir_;
  const std::string errorList_ = listDir_ / "ERROR.LST";
};

}  // namespace tb
