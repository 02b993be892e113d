// Two workstations adding one stock code at once: real processes, each saving through the item
// form's save; the code check inside the save's transaction lets exactly one of them add it.
#include "stock/stocksave.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/testing/probeprocess.h"
#include "stock/testing/stockworld.h"

namespace tb::stock {
namespace {

using namespace testing;

// A probe process adding one stock code.
class TProbe : public TProbeProcess {
 public:
  TProbe(const TCompanyFixture& company, const std::string& code)
      : TProbeProcess({TB_STOCK_PROBE, company.DataDir(), company.ProgramDir(), "add", code}) {}
};

class StockSaveProcessTest : public TCompanyTest {};

TEST_F(StockSaveProcessTest, TwoWorkstationsAddingOneCodeAtOnceAddItOnce) {
  for (int round = 0; round < 3; ++round) {
    const std::string code = "TWIN" + std::to_string(round);
    TProbe a(Company(), code);
    TProbe b(Company(), code);
    std::vector<std::string> answers = {a.ReadLine(), b.ReadLine()};
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
    int added = 0, duplicate = 0;
    for (const std::string& s : answers) {
      added += s.rfind("added ", 0) == 0;
      duplicate += s == "duplicate";
    }
    EXPECT_EQ(added, 1) << answers[0] << " / " << answers[1];
    EXPECT_EQ(duplicate, 1) << answers[0] << " / " << answers[1];
    EXPECT_EQ(IntOf("select count(*) from stokdat where code=:c", {{"c", Variant(code)}}), 1);
  }
}

}  // namespace
}  // namespace tb::stock
