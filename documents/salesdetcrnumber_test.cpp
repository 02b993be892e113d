// Where the company's document numbers are assigned only, a creditor's invoice or credit note still
// takes the creditor's own number: nothing would assign one, and a blank number is refused.
#include <gtest/gtest.h>

#include "documents/salesdet.h"
#include "documents/testing/entryworld.h"

namespace tb::documents {
namespace {

class CreditorNumberTest : public testing_documents::TEntryWorldTest {};

TEST_F(CreditorNumberTest, OnlyTheCompanysOwnDocumentsHaveTheirNumberFieldClosed) {
  Run("update prefer set autoassignonly=True");
  const struct {
    int32_t Tag;
    bool Open;
  } cases[] = {{1000905, false}, {2001005, true}};
  for (const auto& c : cases) {
    auto form = Open<TfrmSalesdet>(c.Tag);
    EXPECT_EQ(form->edtInvno.Enabled(), c.Open) << c.Tag;
    form->SetFieldsChanged(false);
    form->Close();
  }
}

}  // namespace
}  // namespace tb::documents
