// The GL transaction form and its line dialog driven as a person would on a real company: the
// difference and the Save button, the tax-code clash, the references, the entry methods, the GST
// checks of a line, the control-account line, the 200-line limit and the identifiers of new lines.
#include "app/forms/testing/memolines.h"
#include "ledger/gltrand.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/testing/othersql.h"
#include "app/data/queryregistry.h"
#include "app/forms/screens.h"
#include "app/data/settings.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltrand2.h"
#include "ledger/arpglb.h"
#include "ledger/gltranlines.h"
#include "ledger/seleinv.h"
#include "ledger/testing/glworld.h"
#include "platform/db/field.h"
#include "platform/rtl/floatfmt.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::IntOf;
using testing::TextOf;

// Dialog fields hold Currency, so the tests write amounts in units and convert them here. The rows
// given to AddTran are in cents instead: 10000 there is 100.00 on the screen.
Currency Amount(double x) { return Currency::FromExtended(static_cast<Extended>(x)); }

// Puts the form in the surroundings it expects: a company from the base fixture, a current batch
// and transaction type in the shared settings, and the browse query standing on a row. The tests
// then reach the same working table of lines as the form through GlLines, so moving its cursor in
// a test also moves it for the form.
class GltrandTest : public testing::TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    // Comes after the base set-up because jan_ is supplied by the base class.
    UseBatch(jan_, "JAN");
    SettingsBlock[slot::CurrentTranType] = Variant(std::string("GT"));
  }
  void TearDown() override {
    // The query is shared by name and may never have been opened in a test, hence the null check.
    // It is closed before the base class takes its world down.
    if (TTabraQuery* q = FindSharedQuery("qryGltran")) q->Close();
    TGlWorldTest::TearDown();
  }
  void UseBatch(int32_t record, const std::string& id) {
    SettingsBlock[slot::CurrentBatchId] = Variant(id);
    SettingsBlock[slot::CurrentBatchRecord] = Variant(record);
    // The period spans the whole of 2026, so the March dates used by the tests fall inside the
    // batch.
    SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2026, 12, 31));
  }
  // The browse standing on the transaction, as the manager leaves it.
  void StandOn(int32_t record) {
    TTabraQuery* list = FindSharedQuery("qryGltran");
    ASSERT_NE(list, nullptr);
    // Closed first so that Open runs the statement again with the new parameters and sees rows
    // added since. Both parameters name the same batch. The ASSERT macros are the reason this
    // helper returns void.
    list->Close();
    list->ParamByName("nBatchrecno1")->SetAsInteger(jan_);
    list->ParamByName("nBatchrecno2")->SetAsInteger(jan_);
    list->Open();
    ASSERT_TRUE(list->Locate("record", Variant(record), {}));
  }
  std::unique_ptr<TfrmGltrand> Open(int32_t code, int32_t record = 0) {
    // Without a record the browse stays where it is, which the adding tests and the asset-list
    // case rely on.
    if (record > 0) StandOn(record);
    auto form = TForm::Create<TfrmGltrand>();
    // The tag carries the command code that tells add, change and display apart, so it is set
    // before the form shows.
    form->SetTag(code);
    form->Show();
    return form;
  }
  // Types a line into the dialog (amounts in units) and saves it.
  void KeepLine(TfrmGltrand2& dlg, const std::string& glcode, double debit, double credit, double gst = 0,
                       const std::string& tax = "") {
    // All five fields are overwritten, including GST and tax code by their defaults, so an amount
    // the dialog prefilled does not survive. The GST type and the remarks are not touched: a test
    // that needs them sets them before this call. Nothing is returned when the dialog refuses the
    // line; callers see that from the caption's count or from the messages.
    dlg.edtGlcode.SetText(glcode);
    dlg.edtDebit.SetValue(Amount(debit));
    dlg.edtCredit.SetValue(Amount(credit));
    dlg.edtTaxdebit.SetValue(Amount(gst));
    dlg.edtTaxcode.SetText(tax);
    Ui().Click(dlg.cmdOK);
  }
  static void CloseWithoutAsking(TfrmGltrand& f) {
    // Clearing the flag first keeps Close from asking whether to discard the changes.
    f.SetFieldsChanged(false);
    f.Close();
  }
  // The rows of the line working table as "glcode debit credit" texts.
  static std::vector<std::string> Lines() {
    std::vector<std::string> rows;
    TTabraQuery& q = GlLines();
    // Runs the shared cursor to the end and leaves it on the last row. A caller that needs another
    // row has to move there again.
    for (q.First(); !q.Eof(); q.Next()) {
      rows.push_back(q.FieldByName("glcode")->AsString() + " " + FormatFloat("0.00", q.FieldByName("debit")->AsFloat(),
                                                                             DefaultFormatSettings()) +
                     " " + FormatFloat("0.00", q.FieldByName("credit")->AsFloat(), DefaultFormatSettings()));
    }
    return rows;
  }
};

// Checks that Save needs two things at once: no difference and no tax-code clash. In the first
// case 100.00 debit against 180.50 credit gives -80.50. The last case balances at 106.00 on both
// sides, so only the clash can hold Save back.
TEST_F(GltrandTest, TheDifferenceShowsWithItsSignAndSaveFollowsTheBalance) {
  const struct {
    const char* Name;
    std::vector<TLine> Lines;
    const char* Diff;
    bool Duplicate;
  } cases[] = {
      {"short", {{bank_, 10000}, {sales_, 0, 18050}}, "Difference: -80.50", false},
      {"over", {{bank_, 125000}}, "Difference: 1,250.00", false},
      {"GST on the debit side", {{expenses_, 10000, 0, 600, Tax("TX")}, {bank_, 0, 10600}}, "", false},
      {"GST only, isdebit", {{gst_, 0, 0, 300, Tax("TX"), true}, {bank_, 0, 300}}, "", false},
      {"two tax codes", {{expenses_, 10000, 0, 600, Tax("TX")}, {expenses_, 0, 10600, 0, Tax("SR")}}, "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Numbering the references JV1 to JV5 keeps them distinct, since the cases share one company
    // and earlier ones are not deleted.
    const int32_t rec = AddTran("JV" + std::to_string(++n), jan_, EncodeDate(2026, 3, 15), c.Lines);
    auto f = Open(code::GlTransactionsChange, rec);
    EXPECT_EQ(f->staDiff.Visible(), std::string(c.Diff) != "");
    EXPECT_EQ(f->staDiff.Caption(), c.Diff);
    EXPECT_EQ(f->staDuptaxrecno.Visible(), c.Duplicate);
    EXPECT_EQ(f->cmdOK.Enabled(), std::string(c.Diff).empty() && !c.Duplicate);
    f->Close();
  }
}

TEST_F(GltrandTest, AChangedReferenceIsCheckedAgainstBothTablesItsOwnPasses) {
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), {{bank_, 100}, {sales_, 0, 100}});
  AddTran("JV2", jan_, EncodeDate(2026, 3, 15), {{bank_, 100}, {sales_, 0, 100}});
  // EP1 exists in expay alone, so its message can come only from the check of the second table.
  Exec("insert into expay (tranno) values ('EP1')");
  auto f = Open(code::GlTransactionsChange, rec);
  EXPECT_EQ(f->Caption(), "Changing GL Transactions");
  const struct {
    const char* Ref;
    const char* Want;
  } cases[] = {{"JV1", ""}, {"JV2", SRefDuplicateGl}, {"EP1", SRefDuplicateExpay}, {"", SRefBlank}};
  // CheckTranno is asked directly and nothing is saved, so the stored reference stays JV1
  // throughout and its own name keeps passing.
  for (const auto& c : cases) {
    f->edtTranno.SetText(c.Ref);
    EXPECT_EQ(f->CheckTranno(), c.Want) << c.Ref;
  }
  f->edtDesc.SetText("");
  EXPECT_EQ(f->CheckDesc(), SDescBlank);
  CloseWithoutAsking(*f);
}

// Two workstations on one company: this one opens a transaction for change and types a new
// description; another one (a real second process) changes a line of it, one of its invoice
// applications, or nothing, and commits before this one saves.
TEST_F(GltrandTest, ATransactionWhoseLinesOrApplicationsChangedAtAnotherWorkstationIsNotOverwritten) {
  // The first update touches both lines of the transaction. Its Kept query adds debit>0 to single
  // out the bank line, which makes the expected count 1 as in the other case.
  struct TCase {
    const char* What;
    const char* Sql;  // the other workstation's ("#": the transaction's record); "" for none
    const char* Kept;  // a count that is 1 when the other's change stayed ("#" as above)
  } cases[] = {
      {"a line changed", "update gltran2 set \"desc\"='Theirs' where gltranrecno=#",
       "select count(*) from gltran2 where gltranrecno=# and \"desc\"='Theirs' and debit>0"},
      {"an application changed", "update arpgl set amt=60 where gltranrecno=#",
       "select count(*) from arpgl where gltranrecno=# and amt=60"},
      {"nothing", "", ""},
  };
  const auto withRecord = [](std::string sql, int32_t rec) {
    // Replaces each # in turn. The loop ends because a record number contains no #.
    for (size_t at = sql.find('#'); at != std::string::npos; at = sql.find('#')) sql.replace(at, 1, std::to_string(rec));
    return sql;
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // The cases share one company, so the rows of the case before are removed. Otherwise the
    // reference JV1 would be taken already.
    Exec("delete from gltran; delete from gltran2; delete from arpgl; delete from userlog");
    Ui().ClearMessages();
    const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), {{bank_, 100}, {sales_, 0, 100}});
    // An invoice application stored with the transaction.
    Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values (:n, 0, :d, 'INV1', "
         "100, True)",
         {{"n", Variant(rec)}, {"d", Variant(debtor_)}});
    // The form has to be open before the other workstation writes, because the conflict lies
    // between what it loaded and what is stored at Save.
    auto f = Open(code::GlTransactionsChange, rec);
    ASSERT_EQ(f->Caption(), "Changing GL Transactions");
    Ui().Focus(f->edtDesc);
    // The closing tab leaves the field, so the new description is entered as a person would enter
    // it.
    Ui().Type(f->edtDesc, "Mine\t");
    const std::string sql = c.Sql;
    if (!sql.empty()) RunOnOtherWorkstation(TB_DATA_PROBE, Company(), withRecord(sql, rec));
    ASSERT_TRUE(f->cmdOK.Enabled());
    Ui().Click(f->cmdOK);
    const TSqlArgs byRecord = {{"n", Variant(rec)}};
    // The case without interference must save quietly. It shows that the refusals in the other two
    // come from the outside change and not from the way the test edits.
    if (sql.empty()) {
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
      EXPECT_EQ(TextOf("select \"desc\" from gltran where record=:n", byRecord), "Mine");
      continue;
    }
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordChangedElsewhere});
    // The header itself was not changed elsewhere, yet it must not be written either: the save is
    // refused as a whole.
    EXPECT_NE(TextOf("select \"desc\" from gltran where record=:n", byRecord), "Mine") << "nothing was written";
    EXPECT_EQ(IntOf(withRecord(c.Kept, rec)), 1) << "the other workstation's change stays";
    // The form shows the transaction as stored.
    EXPECT_TRUE(f->Visible());
    // After the refusal the form has loaded the stored values again, so the typed text is gone and
    // nothing counts as changed.
    EXPECT_FALSE(f->FieldsChanged());
    EXPECT_NE(f->edtDesc.Text(), "Mine");
    CloseWithoutAsking(*f);
  }
}

// The line dialog in display mode walks the transaction's lines with its navigator.
TEST_F(GltrandTest, TheDisplayedLineDialogWalksTheLinesWithItsNavigator) {
  // Three lines are needed so that Next and Last land on different rows.
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), {{bank_, 100}, {sales_, 0, 60}, {sales_, 0, 40}});
  auto f = Open(code::GlTransactionsChange, rec);
  // The dialog shows the row the shared cursor stands on, so the walk starts by moving it to the
  // first line.
  GlLines().First();
  std::vector<std::string> seen;
  // The script is registered before the click, because the click opens the dialog modally and
  // comes back after it has closed. The same order holds wherever a dialog is scripted.
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    EXPECT_EQ(dlg.Caption(), "Displaying GL Transaction Details");
    ASSERT_TRUE(dlg.dbNav.Visible());
    EXPECT_FALSE(dlg.cmdOK.Visible());
    const auto line = [&dlg] {
      return dlg.edtGlcode.Text() + " " + FormatFloat("0.00", dlg.edtDebit.Value().ToDouble(), DefaultFormatSettings()) +
             " " + FormatFloat("0.00", dlg.edtCredit.Value().ToDouble(), DefaultFormatSettings());
    };
    seen.push_back(line());
    dlg.dbNav.UserClickButton(TNavigateBtn::Next);
    seen.push_back(line());
    dlg.dbNav.UserClickButton(TNavigateBtn::Last);
    seen.push_back(line());
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(f->cmdDisplay);
  // The texts are built in the same format as Lines, so this compares the navigator's order with
  // the table's order, row for row.
  EXPECT_EQ(seen, Lines());
  EXPECT_FALSE(f->FieldsChanged()) << "walking the lines changes nothing";
  CloseWithoutAsking(*f);
}

// Follows the Normal entry method, in which the dialog proposes the amount that would balance what
// has been entered so far.
TEST_F(GltrandTest, NormalPrefillsTheBalancingCreditAndTheTransactionBalancesAfterGst) {
  auto f = Open(code::GlTransactionsAdd);
  EXPECT_EQ(f->Caption(), "Adding GL Transactions (Count: 1)");
  EXPECT_EQ(f->edtDesc.Text(), "No Description");
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    EXPECT_EQ(dlg.Caption(), "Adding GL Transaction Details (Count: 1)");
    EXPECT_EQ(dlg.edtDebit.Value(), Currency()) << "a balanced transaction starts at 0";
    KeepLine(dlg, "600-000", 100, 0, 6, "TX");
    EXPECT_EQ(dlg.Caption(), "Adding GL Transaction Details (Count: 2)");
    // The first line nets to 100 + 6 = 106, so the next one opens with a credit of 106 and no
    // debit.
    EXPECT_EQ(dlg.edtCredit.Value(), Amount(106));
    EXPECT_EQ(dlg.edtDebit.Value(), Currency());
    KeepLine(dlg, "310-000", 0, 106);
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"600-000 100.00 0.00", "310-000 0.00 106.00"}));
  EXPECT_FALSE(f->staDiff.Visible());
  EXPECT_TRUE(f->cmdOK.Enabled());
  // The total includes GST, unlike the row texts above: the line's debit is 100.00 and its tax
  // adds 6.00.
  EXPECT_DOUBLE_EQ(f->Totals().Debit, 106);
  Ui().ClearMessages();
  // The answer is set before Close, which asks its question while it runs.
  Ui().Answer(TModalResult::No);
  f->Close();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{TransactionDiscardQuestion(false)});
  EXPECT_TRUE(f->Visible()) << "No keeps the form open";
  Ui().Answer(TModalResult::Yes);
  f->Close();
}

// A person ticks Change Remarks and types the line's remarks on two lines: Enter breaks the
// line, Tab leaves the box and Enter moves on again.
TEST_F(GltrandTest, EnterBreaksTheLineOfTheRemarksBeingChangedAndTabLeavesThem) {
  auto f = Open(code::GlTransactionsAdd);
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // Alt+H stands for ticking Change Remarks, after which the box accepts typing.
    Ui().Press(dlg, 'H', ssAlt);
    formtest::TypeTwoLinesAndTabOut(Ui(), dlg, dlg.memDesc, "Rent for unit 3A", "Paid by cheque");
    // Leaving the box ends the change, so it is disabled again until the option is ticked once
    // more.
    EXPECT_FALSE(dlg.memDesc.Enabled());
    // The remarks typed were never saved as a line. Dropping the flag lets the dialog close
    // without a question.
    dlg.SetFieldsChanged(false);
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, CorrespondingAppendsTheContraOnTheDefaultAccount) {
  auto f = Open(code::GlTransactionsAdd);
  f->cboEntrytype.SetItemIndex(1);
  // The handler is called by hand, so the test does not depend on an index set from code raising
  // the change event.
  f->cboEntrytypeChange();
  EXPECT_EQ(f->edtGlcode.Text(), "310-000") << "the preferences' default account";
  EXPECT_FALSE(f->IsMarked(f->edtGlcode));
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // Set before KeepLine, which leaves the remarks alone and saves them with the line.
    dlg.memDesc.SetText("Rent");
    KeepLine(dlg, "600-000", 250, 0);
    // The debit of 250 and its contra of 250 cancel out, so there is nothing left to propose on
    // either side.
    EXPECT_EQ(dlg.edtDebit.Value(), Currency());
    EXPECT_EQ(dlg.edtCredit.Value(), Currency()) << "the pair nets to 0";
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"600-000 250.00 0.00", "310-000 0.00 250.00"}));
  // Lines has just left the cursor on the last row, which is the contra. The remarks typed for the
  // first line are therefore carried over to it.
  EXPECT_EQ(GlLines().FieldByName("desc")->AsString(), "Rent");
  EXPECT_TRUE(f->cmdOK.Enabled());
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, MultiJournalClosingAppendsOneContraForTheLinesAdded) {
  auto f = Open(code::GlTransactionsAdd);
  f->cboEntrytype.SetItemIndex(2);
  f->cboEntrytypeChange();
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // Unlike the other two methods nothing is proposed or appended between lines: the running net
    // grows to 10 + 20 + 30 = 60 and is kept back.
    for (double amount : {10.0, 20.0, 30.0}) {
      EXPECT_EQ(dlg.edtDebit.Value(), Currency()) << "Multi-Journal lines start at 0";
      KeepLine(dlg, "600-000", amount, 0);
    }
    // Closing the dialog is what adds the contra, as one credit of 60 for the three lines.
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"600-000 10.00 0.00", "600-000 20.00 0.00", "600-000 30.00 0.00",
                                                "310-000 0.00 60.00"}));
  EXPECT_TRUE(f->cmdOK.Enabled());
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, AddIsRefusedWhileTheDefaultAccountIsNotValid) {
  auto f = Open(code::GlTransactionsAdd);
  f->cboEntrytype.SetItemIndex(1);
  f->cboEntrytypeChange();
  f->edtGlcode.SetText("NOPE");
  // The code is set from the test and the field is not left, so its check and mark are run by
  // hand. The message then shows in the name field.
  f->MarkField(f->edtGlcode, f->CheckDefaultGl());
  EXPECT_EQ(f->edtGlname.Text(), "GL code is not valid");
  Ui().ClearMessages();
  Ui().Click(f->cmdAdd);  // no dialog opens: none is scripted
  // The refusal has to come before the dialog is created. The message list holds this one text and
  // no line is added.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDefaultGlNotValid});
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, TheGstChecksOfALineRefuseWithTheirTexts) {
  auto f = Open(code::GlTransactionsAdd);
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // The GST amount goes in before the code is checked below, because the outcome depends on
    // both: SR is refused with 0 and accepted with 3.
    dlg.edtGlcode.SetText("600-000");
    const struct {
      double Gst;
      const char* Code;
      const char* Want;
    } taxes[] = {{0, "SR", "GST amount must be greater than 0.00 when tax rate is more than 0.00"},
                 {1, "ZR", "GST amount must be 0.00 when tax rate is 0.00"},
                 {3, "", "Code cannot be blank"},
                 {3, "SR", ""}};
    for (const auto& t : taxes) {
      dlg.edtTaxdebit.SetValue(Amount(t.Gst));
      dlg.edtTaxcode.SetText(t.Code);
      EXPECT_EQ(dlg.CheckTaxcode(), t.Want) << t.Code << " " << t.Gst;
    }
    // AJS debit 50.00: "Bad Debt Recovered (Debtor)" is refused by the debit rule, the output
    // adjustment saves.
    Ui().ClearMessages();
    // KeepLine does not set the type, so it is chosen first. Bdrcv is allowed for AJS in general,
    // which leaves the debit as the reason for the refusal.
    dlg.SetLineType(TGstLineType::Bdrcv);
    KeepLine(dlg, "600-000", 50, 0, 3, "AJS");
    EXPECT_EQ(Ui().MessageTexts(),
              std::vector<std::string>{"Only the \"Other Output Tax Adjustment\" type can be selected when debits are "
                                       "entered for AJS tax codes"});
    EXPECT_EQ(dlg.Caption(), "Adding GL Transaction Details (Count: 1)") << "the line stays";
    dlg.SetLineType(TGstLineType::Otoutadj);
    // Clicks the button without retyping, which shows that the refused line kept its values: with
    // the type alone changed, the same 50.00 and 3.00 are accepted.
    Ui().Click(dlg.cmdOK);
    EXPECT_EQ(dlg.Caption(), "Adding GL Transaction Details (Count: 2)");
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  TTabraQuery& lines = GlLines();
  lines.First();
  // The type is stored as one boolean column, so the column of the type refused before must be
  // false.
  EXPECT_TRUE(lines.FieldByName("otoutadj")->AsBoolean());
  EXPECT_FALSE(lines.FieldByName("bdrcv")->AsBoolean());
  EXPECT_EQ(lines.FieldByName("taxrecno")->AsInteger(), Tax("AJS"));
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, AControlAccountLineOpensWithItsCodeReadOnly) {
  const int32_t rec = AddTran("OR-1", jan_, EncodeDate(2026, 3, 15), {{drctrl_, 0, 5000}, {bank_, 5000}});
  auto f = Open(code::GlTransactionsChange, rec);
  // The control line was added first and is the one to open, so the cursor is put on it before the
  // buttons are looked at.
  GlLines().First();
  EXPECT_TRUE(f->cmdApply.Enabled()) << "a debtors' control line may be applied";
  // The expectations inside the script would pass unnoticed if the dialog never opened. The flag
  // rules that out.
  bool opened = false;
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    opened = true;
    EXPECT_EQ(dlg.edtGlcode.Text(), "300-000");
    EXPECT_TRUE(dlg.edtGlcode.ReadOnly());
    EXPECT_EQ(dlg.edtCredit.Value(), Amount(50));
    dlg.Close();
  });
  Ui().Click(f->cmdChange);
  EXPECT_TRUE(opened);
  GlLines().Last();
  // Moving the cursor from a test does not refresh the buttons by itself here, so the form is told
  // to look at the current row again. On the bank line there is nothing to apply.
  f->ComputeTotals();
  EXPECT_FALSE(f->cmdApply.Enabled());
  f->Close();
}

TEST_F(GltrandTest, DeletingALineAsksBeforeClosingAndTheTwoHundredthLineClosesTheDialog) {
  std::vector<TLine> lines;
  // 99 debits and 99 credits of 1.00 balance, and one line without amounts brings the count to
  // 199, a single line below the limit.
  for (int i = 0; i < 99; ++i) lines.push_back({bank_, 100});
  for (int i = 0; i < 99; ++i) lines.push_back({sales_, 0, 100});
  lines.push_back({expenses_, 0, 0});
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), lines);
  auto f = Open(code::GlTransactionsChange, rec);
  EXPECT_EQ(GlLines().RecordCount(), 199);
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // This script does not close the dialog: the line saved is the 200th, and the dialog has to
    // close on its own. Its amounts are 0, so the transaction stays balanced.
    KeepLine(dlg, "600-000", 0, 0);
  });
  Ui().ClearMessages();
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SLineLimitReached});
  EXPECT_EQ(GlLines().RecordCount(), 200);
  Ui().ClearMessages();
  // At 200 lines the form itself refuses, with a different message from the one the dialog gave on
  // reaching the limit.
  Ui().Click(f->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMaxBodyLines});

  GlLines().Last();
  // Deleting asks for confirmation, so the answer is set before the handler runs.
  Ui().Answer(TModalResult::Yes);
  f->cmdDeleteClick();
  EXPECT_EQ(GlLines().RecordCount(), 199);
  // The balance still holds after the deletion, which shows that the row removed carried no
  // amount. A lost line of 1.00 would have disabled Save.
  EXPECT_TRUE(f->cmdOK.Enabled());
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->Close();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{TransactionDiscardQuestion(false)});
  EXPECT_FALSE(f->Visible());
}

TEST_F(GltrandTest, NewLinesOfAStoredTransactionNeverTakeZeroOrAStoredRecord) {
  // Stored lines with low records, as a young company has them.
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), {{bank_, 100}, {sales_, 0, 100}});
  std::set<int32_t> stored(lineRecords_.begin(), lineRecords_.end());
  // Starts the counter from 0, where the danger is greatest: counting upward through 30 lines
  // would meet 0 or the low records of the stored lines.
  SettingsBlock[slot::NewGlLineCounter] = Variant(0);
  auto f = Open(code::GlTransactionsChange, rec);
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // Amounts of 0 keep the transaction balanced, so the dialog has nothing to propose and the
    // lines differ in their identifier alone.
    for (int i = 0; i < 30; ++i) KeepLine(dlg, "600-000", 0, 0);
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  std::set<int32_t> ids;
  TTabraQuery& q = GlLines();
  for (q.First(); !q.Eof(); q.Next()) {
    const int32_t id = q.FieldByName("gltranrecno2")->AsInteger();
    EXPECT_NE(id, 0);
    // The insert reports false for an identifier already seen, so duplicates show up on the row
    // where they occur.
    EXPECT_TRUE(ids.insert(id).second) << id;
    // A positive identifier must belong to a stored line, which leaves negative numbers for the
    // new ones.
    if (id > 0) EXPECT_TRUE(stored.count(id)) << id;
  }
  // Two stored lines and thirty new ones.
  EXPECT_EQ(ids.size(), 32u);
  EXPECT_LT(f->ProvisionalNumber(), 0);
  CloseWithoutAsking(*f);
}

// Display mode walks the list it was opened from: the manager's list, or the asset-transaction
// list when opened from it; each move shows the header, entry control and lines of the row reached.
TEST_F(GltrandTest, DisplayWalksTheListItCameFromWithEachTransactionsOwnLines) {
  const int32_t first = AddTran("JV1", jan_, EncodeDate(2026, 3, 15), {{bank_, 10000}, {sales_, 0, 10000}});
  const int32_t second = AddTran("JV2", jan_, EncodeDate(2026, 3, 16), {{sales_, 25000}, {bank_, 0, 25000}});
  // Gives the second transaction an entry method and a default account that the first lacks, so a
  // value left over from the row before would show when walking back.
  Exec("update gltran set entrytype='C', defglrecno=:b where record=:r", {{"b", Variant(bank_)}, {"r", Variant(second)}});
  const std::string bankCode = TextOf("select glcode from glac where record=:r", {{"r", Variant(bank_)}});
  const std::string salesCode = TextOf("select glcode from glac where record=:r", {{"r", Variant(sales_)}});

  auto f = Open(code::GlTransactionsDisplay, first);
  ASSERT_TRUE(f->dbNav.Visible());
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_EQ(f->cmdCancel.Caption(), "Close");
  EXPECT_EQ(f->edtTranno.Text(), "JV1");
  EXPECT_EQ(Lines(), (std::vector<std::string>{bankCode + " 100.00 0.00", salesCode + " 0.00 100.00"}));
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->HeaderRecord(), second);
  EXPECT_EQ(f->edtTranno.Text(), "JV2");
  EXPECT_EQ(f->cboEntrytype.ItemIndex(), 1);
  EXPECT_EQ(f->edtGlcode.Text(), bankCode);
  EXPECT_EQ(Lines(), (std::vector<std::string>{salesCode + " 250.00 0.00", bankCode + " 0.00 250.00"}));
  f->dbNav.UserClickButton(TNavigateBtn::First);
  EXPECT_EQ(f->edtTranno.Text(), "JV1");
  EXPECT_EQ(f->cboEntrytype.ItemIndex(), 0);
  // The first transaction has no default account. Going back to it has to clear the field that the
  // second one filled.
  EXPECT_EQ(f->edtGlcode.Text(), "") << "no account of the transaction before";
  f->Close();

  // From the asset list: its rows in its own order (the second first), the manager's list elsewhere.
  StandOn(first);
  TTabraQuery* assets = FindSharedQuery("qryAsstran");
  ASSERT_NE(assets, nullptr);
  assets->Close();
  // The descending order puts the later record first. Next then leads back to the earlier
  // transaction, which the manager's list would not do.
  SetQuerySql(*assets, "select record from gltran where record in (:a, :b) order by record desc",
              {{"a", Variant(first)}, {"b", Variant(second)}});
  assets->Open();
  // Names the asset list as the place the form is opened from. It is set before Open because the
  // form picks its list from it.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("ASSTRAN"));
  auto g = Open(code::GlTransactionsDisplay);
  EXPECT_EQ(g->HeaderRecord(), second);
  g->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(g->HeaderRecord(), first);
  EXPECT_EQ(g->edtTranno.Text(), "JV1");
  g->Close();
  // TearDown closes the manager's query but not this shared one, so the test closes it itself.
  assets->Close();
}

TEST_F(GltrandTest, ThePvcColumnShowsForPettyCashAndPaymentVouchersOnly) {
  auto f = Open(code::GlTransactionsAdd);
  // Pairs of transaction type index and expected visibility. The types run through one form in
  // turn, so the column must also disappear again after it was shown.
  for (const auto& [index, shown] : {std::pair{0, true}, {1, true}, {2, false}, {3, false}, {4, false}}) {
    f->cboTrantype.SetItemIndex(index);
    f->CheckTrantype();
    EXPECT_EQ(f->grdGridGltran2.Columns()[0].Visible, shown) << index;
  }
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, SaveWritesABalancedTransactionAndStartsTheNextWithTheCarriedValues) {
  auto f = Open(code::GlTransactionsAdd);
  f->edtTranno.SetText("JV-100");
  f->edtDesc.SetText("Office rent");
  Ui().OnModal("frmGltrand2", [&](TForm& form) {
    auto& dlg = static_cast<TfrmGltrand2&>(form);
    // 100 plus GST 6 on the debit side against a credit of 106, so the transaction balances and
    // Save becomes available.
    KeepLine(dlg, "600-000", 100, 0, 6, "TX");
    KeepLine(dlg, "310-000", 0, 106);
    dlg.Close();
  });
  Ui().Click(f->cmdAdd);
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().ClearMessages();
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  const int32_t rec = IntOf("select record from gltran where tranno='JV-100'");
  ASSERT_GT(rec, 0);
  // These two settings pass the result on outside the form: which record was written, and that
  // data changed.
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), rec);
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
  EXPECT_EQ(CentsOf("select amt from gltran where record=:n", {{"n", Variant(rec)}}), 10600);
  const TSqlArgs n{{"n", Variant(rec)}};
  // Equal sums alone would also hold if nothing had been posted. The check that follows fixes the
  // amount at 10600 cents, the debit with its GST.
  EXPECT_EQ(CentsOf("select sum(debit) from gledger where tranrecno=:n and trantype='GLTRAN'", n),
            CentsOf("select sum(credit) from gledger where tranrecno=:n and trantype='GLTRAN'", n));
  EXPECT_EQ(CentsOf("select sum(debit) from gledger where tranrecno=:n and trantype='GLTRAN'", n), 10600);
  // The next transaction: same description and reference carried, no lines, count 2.
  EXPECT_EQ(f->Caption(), "Adding GL Transactions (Count: 2)");
  EXPECT_EQ(f->edtDesc.Text(), "Office rent");
  EXPECT_EQ(GlLines().RecordCount(), 0);
  // The carried reference passed for the transaction just saved and is now stored, so the form
  // must ask for a new one.
  EXPECT_EQ(f->CheckTranno(), SRefDuplicateGl) << "the carried reference is taken now";
  CloseWithoutAsking(*f);
}

TEST_F(GltrandTest, ApplyOpensTheApplicationsOfTheControlLineFilteredToIt) {
  const int32_t rec = AddAppliedReceipt();
  auto f = Open(code::GlTransactionsChange, rec);
  // The second line of the receipt is the control line whose applications are to open.
  const int32_t dlLine = lineRecords_[1];
  int32_t openedWith = -1;
  std::string filter;
  // Replaces the applications screen by a probe that notes its tag and reads what the form
  // prepared. The checks have to run inside it, while the filter and the shared values are those
  // of the call.
  RegisterScreen(kArpglbScreen, [&](int32_t tag) {
    openedWith = tag;
    TTabraQuery* apps = FindSharedQuery("qryArpgldr");
    // Looks for the shared query by name first and takes the data module's own one when none is
    // found.
    if (apps == nullptr) apps = &dtaQry->Query("qryArpgldr");
    filter = apps->Filter();
    int rows = 0;
    for (apps->First(); !apps->Eof(); apps->Next()) ++rows;
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(AllocationSource, "debtor");
    // The amount is signed: the control line is a credit of 150.00, hence -150.
    EXPECT_EQ(ApplicationLineAmount, Amount(-150));
  });
  ASSERT_TRUE(GlLines().Locate("gltranrecno2", Variant(dlLine), {}));
  // Locating a row from the test moves the cursor alone. ComputeTotals makes the form judge Apply
  // by the row now current.
  f->ComputeTotals();
  ASSERT_TRUE(f->cmdApply.Enabled());
  Ui().Click(f->cmdApply);
  EXPECT_EQ(openedWith, rec);
  EXPECT_EQ(filter, "gltranrecno2=" + std::to_string(dlLine));
  EXPECT_EQ(f->edtPayee.Text(), "AH CHONG TRADING");
  // The registered screen refers to local variables of this test, so it is removed before they go
  // out of scope.
  ClearScreens();
  CloseWithoutAsking(*f);
}

// Apply answers its accelerator as it answers a click: from the keyboard alone the control line's
// applications open.
TEST_F(GltrandTest, AltLOpensTheApplicationsAsApplyDoes) {
  const int32_t rec = AddAppliedReceipt();
  auto f = Open(code::GlTransactionsChange, rec);
  // Starts at a value no record has, so a match with the record afterwards proves that the key
  // opened the screen.
  int32_t openedWith = -1;
  RegisterScreen(kArpglbScreen, [&](int32_t tag) { openedWith = tag; });
  ASSERT_TRUE(GlLines().Locate("gltranrecno2", Variant(lineRecords_[1]), {}));
  f->ComputeTotals();
  ASSERT_TRUE(f->cmdApply.Enabled());
  Ui().Press(*f, 'L', ssAlt);
  EXPECT_EQ(openedWith, rec);
  ClearScreens();
  CloseWithoutAsking(*f);
}

// Two receipts applied to the debtor's invoices one after the other in one adding session: the
// application list the first opened on its working tables lets them go when the form starts the
// next transaction, so the second is applied and saved as the first was, and the books agree.
TEST_F(GltrandTest, TheNextTransactionAfterAnAppliedOneIsAppliedAndSavedInTheSameSession) {
  // The invoices are 100.00 and 50.00, the amounts of the two receipts below, so each receipt can
  // settle one invoice in full.
  AddInvoice("INV-A", 10000, 1);
  AddInvoice("INV-B", 5000, 2);
  // Here the screen runs the real forms instead of a probe, because the test is about the working
  // tables they leave open between two transactions.
  RegisterScreen(kArpglbScreen, [&](int32_t) {
    // The list form first: it makes the list take the rows chosen, as the person's Invoices does.
    auto list = TForm::Create<TfrmArpglb>();
    list->Show();
    auto pick = TForm::Create<TfrmSeleinv>();
    // Tells the invoice picker whose invoices to offer, and therefore has to be set before it
    // shows.
    pick->SetTag(debtor_);
    pick->Show();
    Ui().Click(pick->cmdAutoApply);
    Ui().Click(pick->cmdOK);
    // The picker is destroyed before the list closes, the reverse of the order in which they were
    // opened.
    pick.reset();
    list->Close();
  });
  // One form serves both receipts. Opening a new one per receipt would hide what the first leaves
  // behind.
  auto f = Open(code::GlTransactionsAdd);
  for (const auto& [number, cents] : {std::pair{"OR-1", 10000}, {"OR-2", 5000}}) {
    SCOPED_TRACE(number);
    const double amount = static_cast<double>(cents) / 100;
    f->cboTrantype.SetItemIndex(3);  // receipt
    f->CheckTrantype();
    // Typed over the reference carried from the one before, and left: its check runs.
    Ui().Focus(f->edtTranno);
    f->edtTranno.SelectAll();
    Ui().Type(f->edtTranno, number);
    Ui().Press(f->edtTranno, VK_TAB);
    f->edtDesc.SetText("Received from debtor");
    // Registered anew for each receipt, since the amount it enters differs.
    Ui().OnModal("frmGltrand2", [&](TForm& form) {
      auto& dlg = static_cast<TfrmGltrand2&>(form);
      KeepLine(dlg, "310-000", amount, 0);
      KeepLine(dlg, "300-000", 0, amount);
      dlg.Close();
    });
    Ui().Click(f->cmdAdd);
    // Apply works on the current row, so the cursor goes to the control line, the credit on
    // 300-000.
    ASSERT_TRUE(GlLines().Locate("glcode", Variant(std::string("300-000")), {}));
    f->ComputeTotals();
    ASSERT_TRUE(f->cmdApply.Enabled());
    Ui().Click(f->cmdApply);
    // Save must still be enabled after the applications were chosen, on the second pass as on the
    // first.
    ASSERT_TRUE(f->cmdOK.Enabled());
    Ui().ClearMessages();
    Ui().Click(f->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    const TSqlArgs n{{"n", Variant(std::string(number))}};
    ASSERT_EQ(IntOf("select count(*) from gltran where tranno=:n", n), 1);
    // Applications of a receipt are stored with a negative sign: 10000 cents received give -10000.
    EXPECT_EQ(CentsOf("select sum(a.amt) from arpgl a join gltran b on (a.gltranrecno=b.record) where b.tranno=:n", n),
              -cents);
  }
  ClearScreens();
  EXPECT_EQ(CentsOf("select sum(\"left\") from arledger"), 0) << "both invoices settled";
  // Across the whole ledger debits and credits must cancel, so a posting lost on one side would
  // show here.
  EXPECT_EQ(CentsOf("select sum(debit-credit) from gledger"), 0);
  // The debtors' control accounts fall by both receipts together: 10000 + 5000 cents, as a net
  // credit.
  EXPECT_EQ(CentsOf("select sum(a.debit-a.credit) from gledger a join glac b on (a.glrecno=b.record) where b.gltype='DL'"),
            -15000);
  CloseWithoutAsking(*f);
}

}  // namespace
}  // namespace tb::ledger
