// The stock adjustment form and its line dialog driven as a person would, on a real company:
// what the forms show, refuse and save, told by the messages and by the stock balances.
#include "app/forms/testing/memolines.h"
#include "documents/rctdet.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/data/queryregistry.h"
#include "app/helpers/modulecodes.h"
#include "documents/rctdet2.h"
#include "documents/testing/adjworld.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"
#include "platform/ui/scripted.h"

namespace tb::documents {
namespace {

using testing_documents::TAdjWorldTest;

// Each test drives the forms through the scripted front end Ui(), then checks captions, the
// messages shown, the stored rows and the balances. The adjustment list qryStokadj and the line
// buffer qryStokadjdet are shared queries found by name, so the list's state is set up before a
// form opens and undone after the test.
class RctdetFormTest : public TAdjWorldTest {
 protected:
  // The list is closed before the base teardown runs, because the shared query does not belong to
  // a form of the test. It is looked up with a null check, as a test need not have registered it.
  void TearDown() override {
    if (TTabraQuery* q = FindSharedQuery("qryStokadj")) q->Close();
    TAdjWorldTest::TearDown();
  }

  // An adjustment stored with n lines of quantity qty on the apple, the list standing on it.
  int32_t StoredAdjustment(int n, double qty, const std::string& number = "SA-OLD") {
    // The rows go straight into the tables and bypass SaveStockAdjustment and its checks. That
    // lets a test store lines the dialog would refuse, such as a quantity of 0.
    Run("insert into stokadj (date, tranno, \"desc\", batchrecno, userrecno) values ('2026-05-02', :cNo, "
        "'Old count', :nBatch, :nUser)",
        {{"cNo", Variant(number)}, {"nBatch", Variant(batch_)}, {"nUser", Variant(CurrentUserRecord)}});
    // The number is the only way back to the new row, so two adjustments in one test need
    // different numbers.
    const int32_t record = Int("select record from stokadj where tranno=:cNo", {{"cNo", Variant(number)}});
    for (int i = 0; i < n; ++i) {
      // The lines set just the write-off flag; a test that needs an increase or a decrease inserts
      // its own row.
      Run("insert into stokadj2 (tranrecno, stkrecno, qty, iswriteoff) values (:nRec, :nItem, :nQty, True)",
          {{"nRec", Variant(record)}, {"nItem", Variant(apple_)}, {"nQty", Variant(qty)}});
    }
    TTabraQuery* list = FindSharedQuery("qryStokadj");
    // An earlier call may have left the list open. Closing and reopening it runs the query again,
    // so the row just inserted is in the result.
    list->Close();
    list->ParamByName("nBatchrecno1")->SetAsInteger(batch_);
    list->ParamByName("nBatchrecno2")->SetAsInteger(batch_);
    list->Open();
    // Change and Display work on the adjustment the list stands on, so after several calls the
    // form opens the one stored last.
    EXPECT_TRUE(list->Locate("record", Variant(record), {}));
    return record;
  }

  // The tag carries the mode, so it is set before the form shows. Show returns at once, unlike
  // ShowModal, and the test then drives the form directly.
  std::unique_ptr<TfrmRctdet> Open(int32_t code) {
    auto form = TForm::Create<TfrmRctdet>();
    form->SetTag(code);
    form->Show();
    return form;
  }
};

TEST_F(RctdetFormTest, ANewAdjustmentCannotBeSavedWithoutLines) {
  auto form = Open(code::StockAdjustmentsAdd);
  // The count in the caption is that of the adjustment being entered, not of its lines, so it
  // starts at 1 with an empty line list.
  EXPECT_EQ(form->Caption(), "Adding Stock Adjustment Data (Count: 1)");
  EXPECT_EQ(form->edtTranno.Text(), "*Change Me*");
  EXPECT_EQ(form->edtArpcode.Text(), "Some adjustment");
  EXPECT_TRUE(form->lblDiff.Visible());
  EXPECT_EQ(form->lblDiff.Caption(), SAdjustmentNoAmounts);
  EXPECT_FALSE(form->cmdOK.Enabled());
  // The button is disabled here, so the handler is called directly: it has to refuse an adjustment
  // without lines by itself and store nothing.
  form->cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentNoLines});
  EXPECT_EQ(Int("select count(*) from stokadj"), 0);
}

// A person ticks "Change" and types the remarks on two lines: Enter breaks the line, Tab leaves
// the box and Enter moves on again.
TEST_F(RctdetFormTest, TheLineListNamesItsKindsOfAdjustment) {
  auto form = Open(code::StockAdjustmentsAdd);
  std::vector<std::string> captions;
  for (const TGridColumn& c : form->grdGrid.Columns()) captions.push_back(c.Caption);
  // The columns are looked up by caption, so their order and any further columns do not matter to
  // this test.
  for (const char* kind : {"Inc. Qty.", "Dec. Qty.", "Write Off"})
    EXPECT_NE(std::find(captions.begin(), captions.end(), kind), captions.end()) << kind;
}

TEST_F(RctdetFormTest, EnterBreaksTheLineOfTheRemarksBeingChangedAndTabLeavesThem) {
  auto form = Open(code::StockAdjustmentsAdd);
  // Focus starts in the reference field so that a key which misses the remarks box would show up
  // there; the check on its text below relies on this.
  Ui().Focus(form->edtAddref);
  Ui().Press(*form, 'N', ssAlt);
  // Alt+N must have ticked the box before any typing, so a failure ends the test here.
  ASSERT_TRUE(form->chkRemarks.Checked());
  Ui().Focus(form->memRemarks);
  formtest::TypeTwoLinesAndTabOut(Ui(), *form, form->memRemarks, "Counted on Monday", "Shelf B short by two");
  EXPECT_FALSE(form->chkRemarks.Checked());
  EXPECT_EQ(form->edtAddref.Text(), "") << "nothing typed reached another field";
  // The typed remarks count as a change; clearing the flag lets the form close without the discard
  // question.
  form->SetFieldsChanged(false);
  form->Close();
}

// Escape on a new adjustment with its header typed: with a line entered the discard question is
// asked and No keeps the form; with no line yet Cancel (which Escape presses) lets the typing go
// without asking, as a header without lines cannot be saved.
TEST_F(RctdetFormTest, EscapeOnANewAdjustmentWithALineAsksBeforeDiscardingIt) {
  for (const bool withLine : {true, false}) {
    SCOPED_TRACE(withLine ? "a line entered" : "no line");
    // Both runs share one front end, so the messages of the first run are dropped before those of
    // the second are compared.
    Ui().ClearMessages();
    auto form = TForm::Create<TfrmRctdet>();
    form->SetTag(code::StockAdjustmentsAdd);
    // ShowModal does not return until the form closes, so what happens inside it is registered
    // beforehand. The handler for the line dialog is nested in the same way, ahead of the click
    // that opens it.
    Ui().OnModal("frmRctdet", [&](TForm& f) {
      auto& adj = static_cast<TfrmRctdet&>(f);
      if (withLine) {
        Ui().OnModal("frmRctdet2", [&](TForm& d) {
          auto& dlg = static_cast<TfrmRctdet2&>(d);
          Ui().Focus(dlg.edtInvno);
          Ui().Type(dlg.edtInvno, "APPLE\t");
          // OK keeps the line but leaves the dialog open on a fresh one; Cancel then closes it,
          // and one line remains in the buffer.
          Ui().Click(dlg.cmdOK);
          Ui().Click(dlg.cmdCancel);
        });
        Ui().Click(adj.cmdAdd);
        ASSERT_EQ(adj.lblCount.Caption(), "1 item");
      }
      Ui().Focus(adj.edtAddref);
      Ui().Type(adj.edtAddref, "COUNT-MAY\t");
      Ui().Type(adj.edtArpcode, "Shelf count of May");
      if (withLine) {
        // The answer is set before the key press, because the question is shown and answered while
        // Press runs.
        Ui().Answer(TModalResult::No);
        Ui().Press(adj, VK_ESCAPE);
        EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentDiscard});
        EXPECT_TRUE(adj.Visible());
        EXPECT_EQ(adj.edtAddref.Text(), "COUNT-MAY");
        Ui().Answer(TModalResult::Yes);
      }
      // Both runs end with this Escape. With a line it meets the Yes set just above; without one
      // no question may come up, so no answer is prepared.
      Ui().Press(adj, VK_ESCAPE);
    });
    EXPECT_EQ(form->ShowModal(), TModalResult::Cancel);
    // With a line the question appears twice, once answered No and once Yes; without a line the
    // list must stay empty.
    const std::vector<std::string> asked =
        withLine ? std::vector<std::string>{SAdjustmentDiscard, SAdjustmentDiscard} : std::vector<std::string>{};
    EXPECT_EQ(Ui().MessageTexts(), asked);
    EXPECT_EQ(Int("select count(*) from stokadj"), 0);
  }
}

TEST_F(RctdetFormTest, LinesOfZeroQuantityKeepSaveDisabled) {
  // Two lines exist, yet their quantities add up to 0, so LinesMessage treats them like an empty
  // adjustment and OK stays disabled.
  StoredAdjustment(2, 0);
  // With this setting the caption of a change names the batch as well; compare the drilldown
  // argument of AdjustmentCaption.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("DRILLDOWN"));
  auto form = Open(code::StockAdjustmentsChange);
  EXPECT_EQ(form->Caption(), "Changing Stock Adjustment Data (Batch ID: MAY)");
  EXPECT_EQ(form->lblCount.Caption(), "2 items");
  EXPECT_EQ(form->lblDiff.Caption(), SAdjustmentNoAmounts);
  EXPECT_FALSE(form->cmdOK.Enabled());
}

TEST_F(RctdetFormTest, ATypedNumberOfAnotherAdjustmentIsMarked) {
  StoredAdjustment(1, 1, "SA00009");
  auto form = Open(code::StockAdjustmentsAdd);
  Ui().Focus(form->edtTranno);
  // The tab leaves the field, and that is when the number is checked. In Add one stored adjustment
  // with the same number is enough for a duplicate, and the message becomes the field's hint.
  Ui().Type(form->edtTranno, "SA00009\t");
  EXPECT_TRUE(form->IsMarked(form->edtTranno));
  EXPECT_EQ(form->edtTranno.Hint(), SAdjustmentDuplicateNumber);
}

TEST_F(RctdetFormTest, LinesAreEnteredInTheDialogAndTheSaveDrawsANumberAndPostsThem) {
  Run("update prefer set autoassignonly=True");  // numbers are only drawn
  auto form = Open(code::StockAdjustmentsAdd);
  // When numbers are only drawn, the field is empty and locked instead of holding the placeholder,
  // and a label tells the user so.
  EXPECT_EQ(form->edtTranno.Text(), "");
  EXPECT_FALSE(form->edtTranno.Enabled());
  EXPECT_TRUE(form->lblAuto.Visible());
  Ui().OnModal("frmRctdet2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmRctdet2&>(f);
    EXPECT_EQ(dlg.Caption(), "Adding Stock Adjustment Details (Count: 1)");
    // A new line: quantity 1, a write-off, the increase-only fields disabled.
    EXPECT_EQ(dlg.edtInvamt.Value(), Currency::FromInt(1));
    EXPECT_TRUE(dlg.rdbIswriteoff.Checked());
    EXPECT_EQ(dlg.rdbIswriteoff.Caption(), "&Write-Off");
    EXPECT_FALSE(dlg.edtDiscamt.Enabled());
    EXPECT_FALSE(dlg.edtPaid.Enabled());
    EXPECT_FALSE(dlg.datExpdate.Enabled());
    // A barcode gives way to its item's code.
    Ui().Focus(dlg.edtInvno);
    Ui().Type(dlg.edtInvno, "9555000000011\t");
    EXPECT_EQ(dlg.edtInvno.Text(), "PEAR");
    EXPECT_EQ(dlg.edtInvdate.Text(), "Green pears");
    EXPECT_FALSE(dlg.IsMarked(dlg.edtInvno));
    // An increase needs a price.
    Ui().Click(dlg.rdbIsincqty);
    EXPECT_TRUE(dlg.edtDiscamt.Enabled());
    // The price is still 0, so the increase is refused and the dialog stays on the same line with
    // its item and kind intact.
    Ui().Click(dlg.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SUnitPriceZero});
    Ui().ClearMessages();
    Ui().Focus(dlg.edtDiscamt);
    Ui().Type(dlg.edtDiscamt, "1.3333\t");
    Ui().Focus(dlg.edtInvamt);
    Ui().Type(dlg.edtInvamt, "3\t");
    // 3 x 1.3333 is 3.9999, which rounds to 4.00 at two decimals. The price was typed first, so
    // this also shows that a changed quantity recomputes the total.
    EXPECT_EQ(dlg.edtPaid.Value(), Currency::FromInt(4));
    dlg.datExpdate.SetDate(EncodeDate(2027, 1, 31));
    Ui().Click(dlg.cmdOK);
    // The first line is in the buffer, and the caption already counts the one now being entered.
    EXPECT_EQ(dlg.Caption(), "Adding Stock Adjustment Details (Count: 2)");
    // The second line: a decrease of the apple.
    Ui().Focus(dlg.edtInvno);
    Ui().Type(dlg.edtInvno, "APPLE\r");  // Enter moves on, as Tab does
    EXPECT_EQ(dlg.edtInvdate.Text(), "Red apples");
    Ui().Click(dlg.rdbIsdecqty);
    Ui().Focus(dlg.edtInvamt);
    Ui().Type(dlg.edtInvamt, "4\t");
    Ui().Click(dlg.cmdOK);
    // The third line is still untouched, so Cancel closes without a question; the message list
    // checked after the save would show one.
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(form->lblCount.Caption(), "2 items");
  // The quantities 3 and 4 add up to more than 0, so the notice disappears and OK becomes
  // available.
  EXPECT_FALSE(form->lblDiff.Visible());
  ASSERT_TRUE(form->cmdOK.Enabled());
  Ui().Click(form->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentNumberAssigned});
  EXPECT_EQ(Text("select tranno from stokadj"), "SA00001");
  // The pear starts at 20 and gains 3; the apple starts at 10 and loses 4.
  EXPECT_DOUBLE_EQ(OnHand(pear_), 23);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 6);
  // The posted movement carries the rounded line total, not the raw product of price and quantity.
  EXPECT_DOUBLE_EQ(Num("select netamt from stokmove where trantype='STADJINCQT'"), 4.00);
  EXPECT_EQ(Text("select expdate from stokadj2 where isincqty"), "31/01/2027");
  // The form is ready for the next adjustment.
  EXPECT_EQ(form->Caption(), "Adding Stock Adjustment Data (Count: 2)");
  EXPECT_EQ(form->lblCount.Caption(), "0 items");
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
}

TEST_F(RctdetFormTest, SwitchingAnIncreaseToADecreaseClearsItsPriceTotalAndExpiry) {
  auto form = Open(code::StockAdjustmentsAdd);
  Ui().OnModal("frmRctdet2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmRctdet2&>(f);
    Ui().Click(dlg.rdbIsincqty);
    Ui().Focus(dlg.edtDiscamt);
    Ui().Type(dlg.edtDiscamt, "2.5\t");
    dlg.datExpdate.SetDate(EncodeDate(2027, 1, 31));
    // The quantity was not touched and is still the 1 of a new line, so the total equals the
    // price.
    EXPECT_EQ(dlg.edtPaid.Value(), Currency::FromExtended(2.5L));
    Ui().Click(dlg.rdbIsdecqty);
    EXPECT_EQ(dlg.edtDiscamt.Value(), Currency());
    EXPECT_EQ(dlg.edtPaid.Value(), Currency());
    // A date of 0 is the empty date, so the expiry is really cleared and not just disabled.
    EXPECT_EQ(dlg.datExpdate.Date(), 0);
    EXPECT_FALSE(dlg.datExpdate.Enabled());
    Ui().Answer(TModalResult::Yes);  // discard the changed line
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdAdd);
  // The line was discarded before OK, so the buffer must have gained nothing.
  EXPECT_EQ(form->lblCount.Caption(), "0 items");
}

TEST_F(RctdetFormTest, TwoHundredLinesAreTheLimitOfBothForms) {
  // One line short of the limit, so the dialog can still be opened once.
  StoredAdjustment(199, 1);
  auto form = Open(code::StockAdjustmentsChange);
  EXPECT_EQ(form->lblCount.Caption(), "199 items");
  Ui().OnModal("frmRctdet2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmRctdet2&>(f);
    Ui().Focus(dlg.edtInvno);
    Ui().Type(dlg.edtInvno, "PEAR\t");
    // This handler presses no Cancel: reaching the limit closes the dialog by itself, with its own
    // message.
    Ui().Click(dlg.cmdOK);  // the 200th line: the dialog closes
  });
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentLinesFull});
  EXPECT_EQ(form->lblCount.Caption(), "200 items");
  Ui().ClearMessages();
  // At 200 lines AddLineRefusal stops the form before the dialog opens, so a different message
  // appears than the one for filling the last place.
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentMaxLines});
}

TEST_F(RctdetFormTest, ADeletedLineIsGoneFromTheStockWhenTheChangeIsSaved) {
  TStockAdjustment adj;
  adj.Date = EncodeDate(2026, 5, 3);
  adj.Number = "SA-DEL";
  adj.Desc = "Breakage";
  adj.Batch = batch_;
  // The kinds are separate flags, so the decrease also sets IsWriteOff to false explicitly.
  adj.Lines = {{.Item = apple_, .Qty = 2, .IsWriteOff = true}, {.Item = pear_, .Qty = 5, .IsDecQty = true,
                                                                 .IsWriteOff = false}};
  TAdjustmentSaved saved;
  // This adjustment goes through the real save, unlike StoredAdjustment, because the test needs
  // posted stock to take back: the pear falls from 20 to 15.
  ASSERT_TRUE(SaveStockAdjustment(adj, true, "Adding", saved));
  ASSERT_DOUBLE_EQ(OnHand(pear_), 15);
  TTabraQuery* list = FindSharedQuery("qryStokadj");
  list->ParamByName("nBatchrecno1")->SetAsInteger(batch_);
  list->ParamByName("nBatchrecno2")->SetAsInteger(batch_);
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(saved.Record), {}));

  auto form = Open(code::StockAdjustmentsChange);
  EXPECT_EQ(form->lblCount.Caption(), "2 items");
  // Rows count from 0, so row 1 is the second line.
  Ui().PickRow(form->grdGrid, 1);  // the pear
  Ui().Answer(TModalResult::Yes);
  Ui().Press(form->grdGrid, VK_DELETE);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAdjustmentDeleteLine});
  EXPECT_EQ(form->lblCount.Caption(), "1 item");
  // Deleting a line alters the buffer alone and marks the form as changed; the stock follows when
  // OK saves.
  EXPECT_TRUE(form->FieldsChanged());
  Ui().Click(form->cmdOK);
  EXPECT_FALSE(form->Visible());  // a change closes
  // The save takes the deleted line's 5 pears back, from 15 to 20, while the apple keeps its
  // write-off, 10 less 2.
  EXPECT_DOUBLE_EQ(OnHand(pear_), 20);
  EXPECT_DOUBLE_EQ(OnHand(apple_), 8);
  EXPECT_EQ(Moves(saved.Record), 1);
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", {{"n", Variant(saved.Record)}}), 1);
}

TEST_F(RctdetFormTest, ADisplayedAdjustmentOffersNothingToChange) {
  StoredAdjustment(1, 4);
  auto form = Open(code::StockAdjustmentsDisplay);
  EXPECT_EQ(form->Caption(), "Displaying Stock Adjustment Data");
  EXPECT_FALSE(form->cmdOK.Visible());
  EXPECT_FALSE(form->cmdAdd.Visible());
  EXPECT_FALSE(form->cmdDelete.Visible());
  // The button that shows a line stays, since the line dialog has a Display mode of its own.
  EXPECT_TRUE(form->cmdDisplay.Visible());
  EXPECT_EQ(form->cmdCancel.Caption(), "Close");
  EXPECT_FALSE(form->grpHeader.Enabled());
  EXPECT_EQ(form->lblCount.Caption(), "1 item");
  EXPECT_FALSE(form->lblDiff.Visible());
}

TEST_F(RctdetFormTest, DisplayMovesThroughTheListAndTheHeaderAndLinesFollow) {
  // SA-B is stored first but comes second in the list, so the steps below follow the list's order
  // and not the order of entry.
  const int32_t second = StoredAdjustment(2, 4, "SA-B");
  const int32_t first = StoredAdjustment(1, 3, "SA-A");  // the list stands on it
  auto form = Open(code::StockAdjustmentsDisplay);
  ASSERT_TRUE(form->dbNav.Visible());
  EXPECT_EQ(form->Record(), first);
  EXPECT_EQ(form->edtTranno.Text(), "SA-A");
  EXPECT_EQ(form->lblCount.Caption(), "1 item");
  form->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(form->Record(), second);
  EXPECT_EQ(form->edtTranno.Text(), "SA-B");
  EXPECT_EQ(form->edtArpcode.Text(), "Old count");
  EXPECT_EQ(form->lblCount.Caption(), "2 items");
  // The list has two rows and already stands on the last one, so Last changes nothing and Next has
  // to be disabled.
  form->dbNav.UserClickButton(TNavigateBtn::Last);
  EXPECT_FALSE(form->dbNav.ButtonEnabled(TNavigateBtn::Next));
  EXPECT_EQ(form->edtTranno.Text(), "SA-B");
  form->dbNav.UserClickButton(TNavigateBtn::First);
  EXPECT_EQ(form->edtTranno.Text(), "SA-A");
  EXPECT_EQ(form->lblCount.Caption(), "1 item");
  form->Close();
  // Moving through the list reloads the header fields, and that must not count as a change by the
  // user.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{}) << "no discard question in Display";

  auto change = Open(code::StockAdjustmentsChange);
  EXPECT_FALSE(change->dbNav.Visible()) << "only Display navigates";
  change->Close();
}

TEST_F(RctdetFormTest, TheLineDialogInDisplayMovesThroughTheLines) {
  const int32_t record = StoredAdjustment(1, 3);
  // The helper writes write-offs only, so the increase with its price and total is inserted here.
  // Two different kinds let the test see the buttons follow the line.
  Run("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isincqty, iswriteoff) values (:nRec, :nItem, "
      "2, 1.50, 3.00, True, False)",
      {{"nRec", Variant(record)}, {"nItem", Variant(pear_)}});
  auto form = Open(code::StockAdjustmentsDisplay);
  ASSERT_EQ(form->lblCount.Caption(), "2 items");
  Ui().OnModal("frmRctdet2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmRctdet2&>(f);
    EXPECT_EQ(dlg.Caption(), "Displaying Stock Adjustment Details");
    ASSERT_TRUE(dlg.dbNav.Visible());
    EXPECT_EQ(dlg.edtInvno.Text(), "APPLE");
    EXPECT_TRUE(dlg.rdbIswriteoff.Checked());
    dlg.dbNav.UserClickButton(TNavigateBtn::Next);
    EXPECT_EQ(dlg.edtInvno.Text(), "PEAR");
    EXPECT_EQ(dlg.edtInvdate.Text(), "Green pears");
    EXPECT_EQ(dlg.edtUms.Text(), "KG");
    EXPECT_TRUE(dlg.rdbIsincqty.Checked());
    EXPECT_EQ(dlg.edtPaid.Value(), Currency::FromInt(3));
    // Going back must also restore the kind: a button left over from the pear's line would show
    // the apple as an increase.
    dlg.dbNav.UserClickButton(TNavigateBtn::Prior);
    EXPECT_EQ(dlg.edtInvno.Text(), "APPLE");
    EXPECT_TRUE(dlg.rdbIswriteoff.Checked());
    Ui().Click(dlg.cmdCancel);
  });
  form->grdGrid.SetFocus();
  Ui().Click(form->cmdDisplay);
  EXPECT_EQ(Int("select count(*) from stokadj2 where tranrecno=:n", {{"n", Variant(record)}}), 2) << "nothing written";
}

// The front end that notes the number field's colour whenever a message shows.
class TColourWitness : public TScriptedFrontEnd {
 public:
  // The witness keeps a reference only, so the field has to outlive it.
  explicit TColourWitness(const TControl& field) : field_(field) {}
  TModalResult ShowMessage(const TMessageRequest& request) override {
    // The colour is noted before the message is passed on, while the form is still waiting for the
    // answer; afterwards it would be the window colour again.
    colours.push_back(field_.Color());
    return TScriptedFrontEnd::ShowMessage(request);
  }
  std::vector<TColor> colours;

 private:
  const TControl& field_;
};

TEST_F(RctdetFormTest, ADrawnNumberShowsLimeWhileItsMessageShows) {
  auto form = Open(code::StockAdjustmentsAdd);
  TTabraQuery* lines = FindSharedQuery("qryStokadjdet");
  // The line is posted straight into the shared buffer without the dialog, so the test calls
  // CheckLineTotals itself before it relies on OK.
  lines->Append();
  lines->FieldByName("stkrecno")->SetAsInteger(apple_);
  lines->FieldByName("code")->SetAsString("APPLE");
  lines->FieldByName("qty")->SetAsFloat(2);
  lines->FieldByName("iswriteoff")->SetAsBoolean(true);
  lines->Post();
  form->CheckLineTotals();
  // A blank number makes the save draw one; the placeholder of a new adjustment would be taken as
  // typed. The field is then marked anew from its own check, which accepts a blank in Add.
  form->edtTranno.SetText("");
  form->MarkField(form->edtTranno, form->CheckNumber());
  ASSERT_TRUE(form->cmdOK.Enabled());
  {
    TColourWitness witness(form->edtTranno);
    // Declared after the witness and so destroyed before it: the application has its usual front
    // end back by the time the witness is gone, even when a check fails.
    auto restore = ScopeExit([&] { Application().SetFrontEnd(&Ui()); });
    form->cmdOKClick();
    EXPECT_EQ(witness.MessageTexts(), std::vector<std::string>{SAdjustmentNumberAssigned});
    EXPECT_EQ(witness.colours, std::vector<TColor>{clLime});
  }
  EXPECT_EQ(Text("select tranno from stokadj"), "SA00001");
  EXPECT_EQ(form->edtTranno.Color(), clWindow) << "back to the window colour after the message";
  form->Close();
}

}  // namespace
}  // namespace tb::documents
