// The transaction search on a real company: a contains-search over every batch with the reference
// bound, and the hand-back to the transaction manager.
#include "documents/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/forms/screens.h"
#include "documents/rctbrow.h"
#include "documents/testing/docworld.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;

class SearchTest : public testing_documents::TDocWorldTest {
 protected:
  // The tag is set before Show because the form takes its table from it; the default code,
  // 1000900, searches sales.
  std::unique_ptr<TfrmSearch> Open(int32_t code = 1000900) {
    auto f = TForm::Create<TfrmSearch>();
    f->SetTag(code);
    f->Show();
    return f;
  }
};

TEST_F(SearchTest, AContainsSearchFindsTheInvoiceInAHiddenAndInATemporaryBatch) {
  // The same invoice is moved into each batch in turn, so the batch ID handed back must follow the
  // move: "OLD" for the hidden one, "!!TEMP" for the temporary one.
  for (int32_t batch : {hidden_, temp_}) {
    Exec("update sales set batchrecno=:b where record=:r", {{"b", Variant(batch)}, {"r", Variant(inv1_)}});
    auto f = Open();
    f->edtSearch.SetText("v00");
    EXPECT_EQ(f->RunSearch(), 3) << "INV0001, INV0002 and INV0003 hold v00 in any letter case";
    // Three rows match, so the test stands on INV0001 itself before Select, which hands back the
    // current row.
    f->grdFound.DataSet()->Locate("invno", Variant(std::string("INV0001")), {});
    f->Select();
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(SettingsBlock[slot::SearchBatchId].AsString(), batch == hidden_ ? "OLD" : "!!TEMP");
    EXPECT_EQ(SettingsBlock[slot::SearchRecord].AsInteger(), inv1_);
  }
}

TEST_F(SearchTest, NothingFoundShowsNotFoundAndAQuoteIsSearchedAsTyped) {
  auto f = Open();
  f->edtSearch.SetText("zz");
  EXPECT_EQ(f->RunSearch(), 0);
  EXPECT_TRUE(f->lblNotFound.Visible());
  EXPECT_EQ(f->lblNotFound.Caption(), "* Not Found *");
  EXPECT_FALSE(f->cmdSelect.Enabled());
  // The invoice is added after a search that found nothing, so the second search on the same form
  // must also hide the label and enable the button again. The text "'nei" becomes "%'NEI%", which
  // O'NEIL-7 holds.
  AddInvoice("O'NEIL-7", jan_, EncodeDate(2026, 3, 3), Ali);
  f->edtSearch.SetText("'nei");
  EXPECT_EQ(f->RunSearch(), 1);
  EXPECT_FALSE(f->lblNotFound.Visible());
  EXPECT_TRUE(f->cmdSelect.Enabled());
  f->Close();
}

// Checks the statement's text alone and needs no rows. The alias "a" is part of each expected
// text, so a table whose name merely starts the same would not pass. Codes 1002000 and 2002200
// both expect apdn.
TEST_F(SearchTest, EachKindSearchesItsOwnTable) {
  const struct {
    int32_t Code;
    const char* Holds;
  } cases[] = {{1000900, "from sales a"},   {1002200, "from consign a"}, {1003000, "from arcn a"},
               {1004000, "from ardn a"},    {2001000, "from apinv a"},   {2002300, "from apcn a"},
               {2002200, "from apdn a"},    {1002000, "from apdn a"},    {1001800, "from stokadj a"},
               {2008005, "from gltran a"}};
  for (const auto& c : cases) {
    EXPECT_NE(SearchStatement(c.Code).find(c.Holds), std::string::npos) << c.Code;
    EXPECT_NE(SearchStatement(c.Code).find(":cPattern"), std::string::npos) << c.Code;
  }
  EXPECT_EQ(SearchPattern("v00"), "%V00%");
}

TEST_F(SearchTest, TheManagerLoadsTheBatchTheSearchReturnedAndStandsOnTheDocument) {
  // The invoice lies in the hidden batch while the manager starts on JAN, so the final checks hold
  // only if the manager really changes batch.
  const int32_t inv4 = AddInvoice("INV0004", hidden_, EncodeDate(2026, 3, 20), Ali);
  RegisterForm<TfrmSearch>(kSearchScreen);
  auto manager = TForm::Create<TfrmRctbrow>(1000900);
  manager->Show();
  manager->SelectBatch("JAN");
  Ui().ClearMessages();
  // The handler plays the user inside the modal dialog, so it must be in place before
  // cmdSearchClick opens it.
  Ui().OnModal("frmSearch", [](TForm& form) {
    auto& search = static_cast<TfrmSearch&>(form);
    search.edtSearch.SetText("0004");
    search.RunSearch();
    search.Select();
  });
  manager->cmdSearchClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(manager->cboBatch.Text(), "OLD");
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchRecord].AsInteger(), hidden_);
  EXPECT_EQ(manager->CurrentKey(), inv4);
  manager->Close();
  ClearScreens();
}

}  // namespace
}  // namespace tb::documents
