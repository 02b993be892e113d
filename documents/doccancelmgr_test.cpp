// The transaction manager's Cancel (and Uncancel) and Delete commands, driven through the
// scripted front end on the documents' test world.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/doccancel.h"
#include "documents/rctbrow.h"
#include "documents/testing/docworld.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;
using testing_documents::TextOf;

// Drives the manager form with scripted answers and reads the results from the database and the
// recorded messages.
class DocCancelManagerTest : public testing_documents::TDocWorldTest {
 protected:
  std::unique_ptr<TfrmRctbrow> Open() {
    auto form = TForm::Create<TfrmRctbrow>(1000900);
    form->Show();
    form->SelectBatch("JAN");
    return form;
  }
  // ASSERT_TRUE returns from this helper alone, so after a failed lookup the calling test goes on,
  // already marked as failed.
  static void Stand(TfrmRctbrow& f, const std::string& number) {
    ASSERT_TRUE(f.ListQuery().Locate("invno", Variant(number), {})) << number;
  }
  // Reads one column of the first invoice; the text is empty once that row is deleted.
  std::string Sales(const char* column) {
    return TextOf(std::string("select ") + column + " from sales where record=:n", {{"n", Variant(inv1_)}});
  }
};

TEST_F(DocCancelManagerTest, CancelUncancelAndDeleteAskAndWriteWithTheirLogRows) {
  auto f = Open();
  EXPECT_TRUE(f->cmdCanrct.Visible());
  EXPECT_TRUE(f->cmdDelete.Visible());
  EXPECT_EQ(f->cmdCanrct.Caption(), "Ca&ncel");
  Stand(*f, "INV0001");
  Ui().ClearMessages();
  // The answer is queued before the click, because the question is asked and answered while the
  // click runs.
  Ui().Answer(TModalResult::Yes);
  f->cmdCanrctClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Are you sure you want to CANCEL this invoice?"});
  EXPECT_EQ(Sales("cancelled"), "True");
  EXPECT_EQ(Sales("locked"), "True");
  EXPECT_EQ(Sales("netamt"), "0");
  EXPECT_EQ(TextOf("select module from userlog where action='CANCEL'"), "Manage Debtors' Invoices: Cancel Transaction");
  EXPECT_EQ(f->CurrentKey(), inv1_);

  // Locked by the cancel: Cancel and Delete are refused until it is unlocked.
  Ui().ClearMessages();
  // No answer is queued: a refusal is shown in place of the question.
  f->cmdCanrctClick();
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Cancellation status changes not allowed for LOCKED invoice transactions"});
  Ui().ClearMessages();
  f->DeleteCurrent();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Deletions not allowed for LOCKED invoice transactions"});

  // The unlock is written straight to the table, so the form has to reload its list before the
  // command can see it.
  Exec("update sales set locked=False where record=:n", {{"n", Variant(inv1_)}});
  f->ReloadAndLocate(inv1_);
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  // The same button now offers to remove the cancellation, because the current row is marked
  // cancelled.
  f->cmdCanrctClick();
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{
                "This invoice data is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?"});
  EXPECT_EQ(Sales("cancelled"), "False");
  EXPECT_EQ(TextOf("select module from userlog where action='UNCANCEL'"), "Manage Debtors' Invoices: Remove Cancellation");

  // No keeps the document; Yes deletes it and its log row names it.
  Ui().ClearMessages();
  Ui().Answer(TModalResult::No);
  // The refusal rules have been passed at this point, so the question appears, and answering No
  // must leave the row in place.
  f->DeleteCurrent();
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Are you sure you want to DELETE this invoice?\r\nThe transaction numbers will not be running!"});
  EXPECT_EQ(Sales("record"), std::to_string(inv1_));
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->DeleteCurrent();
  // Empty text means that the header row is gone.
  EXPECT_EQ(Sales("record"), "");
  EXPECT_EQ(TextOf("select remarks from userlog where action='DELETE'"), "INV0001");
  EXPECT_EQ(TextOf("select module from userlog where action='DELETE'"), "Manage Debtors' Invoices: Delete Transaction");
  f->Close();
}

// INV0002 falls in the test world's GST-locked period. Both commands must stop with the refusal
// alone, so the exact message list also proves that no question was asked.
TEST_F(DocCancelManagerTest, AGstLockedInvoiceIsNeitherCancelledNorDeleted) {
  auto f = Open();
  Stand(*f, "INV0002");
  Ui().ClearMessages();
  f->cmdCanrctClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Cancellation status changes not allowed for GST locked transactions"});
  Ui().ClearMessages();
  f->DeleteCurrent();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Deletions not allowed for GST locked transactions"});
  // Confirms that the refused cancel left the stored mark unchanged.
  EXPECT_EQ(TextOf("select cancelled from sales where invno='INV0002'"), "False");
  f->Close();
}

}  // namespace
}  // namespace tb::documents
