/*
 * Checks the designer's two free functions against a small in-memory table and real files. The
 * save test lets a forked child die in the middle of a save, so the parent can look at what is
 * left on disk.
 */
#include "reports/designer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/report/testing/memtable.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

constexpr const char* kGood =
    "#tallobremo-report 1\nreport units=mm\npage paper=A4 orientation=portrait "
    "margins=10,10,10,10\nband detail height=6\n  text x=0 y=0 w=40 h=5 value=pDbemp.eno\nend\n";

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(TemplateDesigner, CheckNamesAnUnknownFieldWithItsLine) {
  report::testing::MemTable table({{"eno", ftString}}, {{Variant(std::string("E01"))}});
  report::PipelineRegistry pipes;
  pipes.Add("pDbemp", &table.Source);
  EXPECT_EQ(CheckTemplateText(kGood, &pipes, "pDbemp"), "");
  std::string bad = kGood;
  bad.replace(bad.find("pDbemp.eno"), 10, "pDbemp.enox");
  const std::string fault = CheckTemplateText(bad, &pipes, "pDbemp");
  EXPECT_EQ(fault.rfind("line 5: ", 0), 0u) << fault;
  EXPECT_NE(fault.find("enox"), std::string::npos) << fault;
  EXPECT_EQ(CheckTemplateText("#tallobremo-report 1\nband nonsense\n", &pipes, "pDbemp").rfind("line 2", 0),
            0u);
}

TEST(TemplateDesigner, SaveKilledMidWriteLeavesTheOldTemplateWhole) {
  const fs::path dir = fs::temp_directory_path() / ("tb-designer-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "repemp.rtm";
  std::ofstream(file, std::ios::binary) << kGood;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Set in the child alone, the hook kills that process with half of the text written; the
    // parent's own hook stays empty for its later save.
    OnTemplateHalfWritten = [] { ::raise(SIGKILL); };
    SaveTemplateAtomic(file.string(), std::string(100000, 'x'));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A save that ran to its end would have exited with 0 and failed here.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Read(file), kGood);
  SaveTemplateAtomic(file.string(), "#tallobremo-report 1\n");
  EXPECT_EQ(Read(file), "#tallobremo-report 1\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tb
