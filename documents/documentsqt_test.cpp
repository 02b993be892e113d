// The transaction manager, the batch screens and the transaction search rendered by the Qt front
// end off-screen on a real company. Each writes its screenshot (TB_SCREENSHOT_DIR) for a person to
// look at.
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

#include "documents/batch.h"
#include "documents/batchdet.h"
#include "documents/rctbrow.h"
#include "documents/search.h"
#include "documents/testing/docworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;

// GoogleTest makes a new fixture object for each test, so shots_ starts fresh every time and a
// test depends on nothing an earlier one put there.
class DocumentsQtTest : public testing_documents::TDocWorldTest {
 protected:
  // The base set-up comes first because the login needs the company it builds. The front end
  // starts last, so it is ready when the test body creates its form.
  void SetUp() override {
    TDocWorldTest::SetUp();
    LogIn(Dewi);  // the override right: no batch is refused, so no message box waits for a click
    shots_.Start();
  }
  void TearDown() override {
    TDocWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(DocumentsQtTest, TransactionManagerOfDebtorsInvoicesInTransferMode) {
  // The three invoices get contrasting states before the form is made: INV0002 a cash sale,
  // INV0001 printed with a validation error, INV0006 cancelled and locked.
  Exec("update sales set cashsale=True where invno='INV0002'");
  Exec("update sales set printed=True, valerror='Salesman is not valid' where invno='INV0001'");
  AddInvoice("INV0006", jan_, EncodeDate(2026, 3, 9), Ali);
  Exec("update sales set cancelled=True, locked=True where invno='INV0006'");
  auto f = TForm::Create<TfrmRctbrow>(1000900);
  f->Show();
  // Lets the events that Show has queued run before the batch is picked.
  shots_.FrontEnd().ProcessMessages();
  f->cboBatch.SetText("JAN");
  f->SelectBatch("JAN");
  f->ListQuery().Locate("invno", Variant(std::string("INV0001")), {});
  f->cmdTransferClick();
  // Typing by SetText is not leaving the field, so the target check is called directly to have its
  // outcome in the picture.
  f->edtBatchto.SetText("MAR");
  f->CheckTarget();
  shots_.Shot(*f, "rctbrow_di_transfer");
  // The second picture is of the ordinary list, so transfer mode has to end before it is taken.
  f->LeaveTransferMode();
  f->ListQuery().Locate("invno", Variant(std::string("INV0006")), {});
  shots_.Shot(*f, "rctbrow_di");
  f->Close();
}

TEST_F(DocumentsQtTest, TransactionManagerOfStockAdjustments) {
  const int32_t batch = AddBatch("SA", "ADJ03", Ali, "_");
  for (const char* row : {"('SA0001', 'Damaged cartons written off', '2026-03-03')",
                          "('SA0002', 'Stock count difference, store B', '2026-03-12')"}) {
    Exec(std::string("insert into stokadj (tranno, desc, date) values ") + row);
  }
  // There is no where clause: both rows inserted above get the new batch and its user in one
  // statement.
  Exec("update stokadj set batchrecno=:b, userrecno=:u", {{"b", Variant(batch)}, {"u", Variant(User(Ali))}});
  auto f = TForm::Create<TfrmRctbrow>(1001800);
  f->Show();
  shots_.Shot(*f, "rctbrow_sa");
  f->Close();
}

TEST_F(DocumentsQtTest, BatchManagerWithLockedAndHiddenBatches) {
  AddBatch("DI", "LOCKHD", Ali, "_", /*locked=*/true, /*hide=*/true);
  auto f = TForm::Create<TfrmBatch>();
  f->Show();
  f->cboModule.SetItemIndex(1);  // DI
  // Guards the index chosen above. If the order of the modules changed, the test would stop here
  // instead of photographing another module's batches.
  ASSERT_EQ(f->Module(), "DI");
  f->ListQuery().Locate("batchid", Variant(std::string("FEB")), {});
  shots_.Shot(*f, "batch_manager");
  f->Close();
}

TEST_F(DocumentsQtTest, BatchFormChangingABatchWithAnAllowedUser) {
  // The form is opened without the batch manager, so the test fills the shared settings itself,
  // before the form is created.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("DI"));
  SettingsBlock[slot::GstLockOn] = Variant(false);
  auto f = TForm::Create<TfrmBatchdet>(jan_);
  f->SetTag(1000565);
  f->Show();
  f->edtBatchid.SetText("FEB");  // taken: the field shows why
  f->MarkField(f->edtBatchid, f->CheckBatchId());
  shots_.Shot(*f, "batch_form");
  // The taken code is not meant to be saved, so the changed state is dropped before closing.
  f->SetFieldsChanged(false);
  f->Close();
  auto shown = TForm::Create<TfrmBatchdet>(jan_);
  shown->SetTag(1000570);
  shown->Show();
  shown->dbNav.UserClickButton(TNavigateBtn::Next);  // MAR, locked
  shots_.Shot(*shown, "batch_form_display");
  shown->Close();
}

TEST_F(DocumentsQtTest, TransactionSearchFindsInEveryBatch) {
  // Moves one invoice into the hidden batch, so that the search has something to find outside the
  // visible ones.
  Exec("update sales set batchrecno=:b where record=:r", {{"b", Variant(hidden_)}, {"r", Variant(inv2_)}});
  auto f = TForm::Create<TfrmSearch>();
  f->SetTag(1000900);
  f->Show();
  // Lower case and taken from the middle of numbers such as INV0002, so the picture shows whether
  // the search ignores case and matches inside a number.
  f->edtSearch.SetText("v00");
  f->RunSearch();
  shots_.Shot(*f, "transaction_search");
  f->edtSearch.SetText("zz9");
  f->RunSearch();
  shots_.Shot(*f, "transaction_search_notfound");
  f->Close();
}

}  // namespace
}  // namespace tb::documents
