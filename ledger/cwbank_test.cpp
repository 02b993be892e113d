// The cheque-writing bank form driven as a person would on a real company: a bank added with its
// numbers allocated and a range deleted, the refused fields, a second bank on one GL code, and a
// change saved while another workstation used one of the bank's numbers.
#include "ledger/cwbank.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/testing/othersql.h"
#include "engine/components/tabratable.h"
#include "app/forms/handoff.h"
#include "app/forms/screens.h"
#include "app/forms/testing/nextentry.h"
#include "ledger/allochq.h"
#include "ledger/chqscreens.h"
#include "ledger/maingl.h"
#include "ledger/testing/chqworld.h"

namespace tb::ledger {
namespace {

using testing::Exec;
using testing::IntOf;
using testing::TextOf;

class CwbankFormTest : public testing::TChqWorldTest {
 protected:
  void SetUp() override {
    TChqWorldTest::SetUp();
    Exec("delete from cwchq");
    Exec("delete from cwbank");
  }
  std::unique_ptr<TfrmCwbank> Open(int32_t tag) {
    auto f = TForm::Create<TfrmCwbank>();
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // Writes the bank on the bank account with the numbers 000001 to 000005 and puts the bank list
  // on it, as the list does before it opens the form for change.
  TTabraTable* StandOnNewBank(TCwbank& bank) {
    bank.GlRecno = bank_;
    TChequeList list;
    AllocateChequeNumbers(list, "000001", "000005");
    InCompanyTransaction(CwbankTables(), [&] { WriteCwbank(bank, {}, list); });
    TTabraTable* banks = Company().Mod().FindTable("tblCwbank");
    banks->Open();
    banks->Locate("record", Variant(bank.Record), {});
    return banks;
  }
  void Allocate(TfrmCwbank& f, const std::string& start, const std::string& end) {
    Ui().OnModal("frmAllochq", [&](TForm& form) {
      auto& a = dynamic_cast<TfrmAllochq&>(form);
      a.edtStarting.SetText(start);
      a.edtEnding.SetText(end);
      a.cmdOKClick();
      Ui().Click(a.cmdCancel);
    });
    f.cmdAddClick();
  }
};

TEST_F(CwbankFormTest, ABankIsAddedWithItsNumbersAndARangeDeletedWithItsEnds) {
  auto f = Open(code::BankAccountsAdd);
  EXPECT_EQ(f->Caption(), "Adding Bank Accounts For Cheque Writing (Count: 1)");
  EXPECT_EQ(f->CheckGlcode(), SBlankGlCode);
  f->edtGlcode.SetText("300-000");
  EXPECT_EQ(f->CheckGlcode(), SDebtorsControlRefused);
  f->edtGlcode.SetText("310-000");
  EXPECT_EQ(f->CheckGlcode(), "");
  EXPECT_EQ(f->staGlname.Caption(), "BANK");
  f->MarkField(f->edtGlcode, "");
  f->edtBankacno.SetText("514-12A");
  f->edtChqformat.SetText("bank");
  EXPECT_FALSE(f->CheckAllFields());
  EXPECT_EQ(f->edtChqformat.Text(), "BANK");
  EXPECT_EQ(f->edtChqformat.Hint(), SBankFormatReserved);
  EXPECT_EQ(f->edtBankacno.Hint(), SBankAcnoInvalid);
  f->edtBankacno.SetText("514-1234 56");
  f->edtChqformat.SetText("mbb1");
  EXPECT_TRUE(f->CheckAllFields());

  Allocate(*f, "000005", "000005");
  Allocate(*f, "000001", "000010");
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{"1 cheque number added", "9 cheque numbers added"}));
  EXPECT_EQ(f->lblTotal.Caption(), "10");
  EXPECT_EQ(f->tblView.RecordCount(), 10);

  f->tblView.SetFocusedRow(0);
  f->cmdDelerangeClick();
  EXPECT_TRUE(f->RangeMode());
  f->edtStart.SetText("000002");
  f->edtEnd.SetText("000000");
  f->cmdGodeleClick();
  EXPECT_EQ(Ui().LastMessage().Text, SRangeZero);
  f->edtEnd.SetText("000004");
  Ui().Answer(TModalResult::Yes);
  f->cmdGodeleClick();
  EXPECT_FALSE(f->RangeMode());
  EXPECT_EQ(f->lblTotal.Caption(), "7");
  EXPECT_EQ(f->tblView.RecordCount(), 7);

  f->cmdOKClick();
  EXPECT_EQ(f->Caption(), "Adding Bank Accounts For Cheque Writing (Count: 2)");
  const int32_t saved = IntOf("select record from cwbank");
  EXPECT_EQ(IntOf("select count(*) from cwchq where cwbankrecno=:b", {{"b", Variant(saved)}}), 7);
  EXPECT_EQ(IntOf("select count(*) from cwchq where chequeno between '000002' and '000004'"), 0);
  EXPECT_EQ(TextOf("select chqformat from cwbank"), "MBB1");
  EXPECT_EQ(TextOf("select remarks from userlog where module='Delete Cheque Range'"), "000002 To 000004");

  // The next bank of the run on the same account.
  f->edtGlcode.SetText("310-000");
  EXPECT_EQ(f->CheckGlcode(), SDuplicateCode);
  EXPECT_EQ(f->tblView.RecordCount(), 0);
  f->SetFieldsChanged(false);
  f->Close();
}

// The next bank after a save starts as the first did, also when saved by Save's key from a
// later field: its blank GL code marked but not named under the form.
TEST_F(CwbankFormTest, TheNextNewBankAfterASaveLooksLikeTheFirst) {
  auto f = Open(code::BankAccountsAdd);
  const int height = f->ClientHeight();
  EXPECT_TRUE(f->IsMarked(f->edtGlcode));
  EXPECT_EQ(formtest::FieldMessageShown(*f), "");
  Ui().Focus(f->edtGlcode);
  f->edtGlcode.SetText("310-000");
  Ui().Focus(f->edtBankname);
  formtest::SaveByKeyFromAndExpectAQuietNextEntry(*f, f->cmdOK, f->edtChqformat, f->edtGlcode,
                                                  "Adding Bank Accounts For Cheque Writing (Count: 2)", height);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(IntOf("select count(*) from cwbank"), 1);
  EXPECT_EQ(f->edtGlcode.Text(), "");
  EXPECT_TRUE(f->IsMarked(f->edtGlcode));
  // The user's own refusal is still named once the field is left wrong.
  Ui().Focus(f->edtBankname);
  EXPECT_EQ(formtest::FieldMessageShown(*f), std::string("GL Code (F2): ") + SBlankGlCode);
  f->Close();
}

TEST_F(CwbankFormTest, AChangeKeepsANumberUsedElsewhereUsedAndLinked) {
  TCwbank bank;
  TTabraTable* banks = StandOnNewBank(bank);

  auto f = Open(code::BankAccountsChange);
  EXPECT_EQ(f->Caption(), "Changing Bank Accounts For Cheque Writing");
  EXPECT_EQ(f->CheckGlcode(), "");  // its own code
  EXPECT_EQ(f->lblUnused.Caption(), "5");
  // Another workstation writes cheque 000003 meanwhile.
  Exec("update cwchq set used=True, cwlogrecno=42 where chequeno='000003'");
  f->tblView.SetFocusedRow(0);
  Ui().Answer(TModalResult::Yes);
  f->cmdDeleteClick();
  EXPECT_EQ(f->lblTotal.Caption(), "4");
  f->edtBankname.SetText("CIMB");
  f->cmdOKClick();
  EXPECT_EQ(f->ModalResult(), TModalResult::OK);
  const TChequeList stored = ReadChequeNumbers(bank.Record);
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[0].ChequeNo, "000002");
  EXPECT_TRUE(stored[1].Used);
  EXPECT_EQ(stored[1].CwlogRecno, 42);
  EXPECT_EQ(TextOf("select bankname from cwbank"), "CIMB");
  EXPECT_EQ(TextOf("select remarks from userlog where module='Delete Cheque'"), "310-000: 000001");
  banks->Close();
}

// Two workstations on one company open the same bank for change: this one types a new bank name;
// the other one (a real second process) runs the statement and commits; then this one saves.
TEST_F(CwbankFormTest, ABankChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's ("#": the bank's record)
    const char* Message;  // "" for none: saved
    const char* Name;     // as stored after the save
    const char* Address;
  } cases[] = {
      {"its address", "update cwbank set bankaddress='PENANG' where record=#", SRecordChangedElsewhere, "MAYBANK",
       "PENANG"},
      {"deleted", "delete from cwbank where record=#", SRecordDeletedElsewhere, "", ""},
      // Cheque writing uses a number meanwhile: the numbers merge, the bank saves.
      {"one of its numbers used", "update cwchq set used=True, cwlogrecno=7 where chequeno='000004'", "", "CIMB",
       "KUALA LUMPUR"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Exec("delete from cwbank; delete from cwchq; delete from userlog");
    TCwbank bank;
    bank.BankName = "MAYBANK";
    bank.BankAddress = "KUALA LUMPUR";
    TTabraTable* banks = StandOnNewBank(bank);
    Ui().ClearMessages();

    auto f = Open(code::BankAccountsChange);
    f->edtBankname.SetText("CIMB");
    std::string sql = c.Sql;
    if (const size_t at = sql.find('#'); at != std::string::npos) sql.replace(at, 1, std::to_string(bank.Record));
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    f->cmdOKClick();
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(TextOf("select bankname from cwbank"), c.Name);
    EXPECT_EQ(TextOf("select bankaddress from cwbank"), c.Address);
    EXPECT_EQ(IntOf("select count(*) from userlog where module='Change Bank Account'"), message.empty() ? 1 : 0);
    if (message.empty()) {
      EXPECT_EQ(f->ModalResult(), TModalResult::OK);
      EXPECT_EQ(IntOf("select cwlogrecno from cwchq where chequeno='000004'"), 7) << "the used number stays linked";
    } else {
      EXPECT_TRUE(f->Visible());
      EXPECT_FALSE(f->FieldsChanged());
    }
    if (message == SRecordChangedElsewhere) {
      // The form shows the bank as stored; typed again over it, the change saves and keeps the
      // other's address.
      EXPECT_EQ(f->edtBankname.Text(), "MAYBANK");
      EXPECT_EQ(f->edtBankaddress.Text(), "PENANG");
      Ui().ClearMessages();
      f->edtBankname.SetText("CIMB");
      f->cmdOKClick();
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
      EXPECT_EQ(TextOf("select bankname from cwbank"), "CIMB");
      EXPECT_EQ(TextOf("select bankaddress from cwbank"), "PENANG");
    }
    if (f->Visible()) f->Close();
    banks->Close();
  }
}

TEST_F(CwbankFormTest, TheBankListOpensTheFormThroughTheRegistryAndGetsTheSavedBankBack) {
  RegisterChequeScreens();
  Ui().OnModal("frmCwbank", [&](TForm& form) {
    auto& f = dynamic_cast<TfrmCwbank&>(form);
    f.edtGlcode.SetText("310-000");
    f.cmdOKClick();  // Add mode stays open for the next bank
    f.SetFieldsChanged(false);
    Ui().Click(f.cmdCancel);
  });
  // The form saves first; only then is the table read (one statement each: the operands of one
  // comparison run in whichever order the compiler picks).
  const int32_t got = RunDetail(kBankAccountForm, code::BankAccountsAdd);
  EXPECT_EQ(got, IntOf("select record from cwbank"));
  ClearScreens();
}

TEST_F(CwbankFormTest, DisplayShowsTheBankReadOnly) {
  TCwbank bank;
  bank.GlRecno = bank_;
  InCompanyTransaction(CwbankTables(), [&] { WriteCwbank(bank, {}, {}); });
  TTabraTable* banks = Company().Mod().FindTable("tblCwbank");
  banks->Open();
  auto f = Open(code::BankAccountsDisplay);
  EXPECT_EQ(f->Caption(), "Displaying Bank Accounts For Cheque Writing");
  EXPECT_EQ(f->edtGlcode.Text(), "310-000");
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_FALSE(f->cmdAdd.Visible());
  EXPECT_TRUE(f->dbNav.Visible());
  EXPECT_EQ(f->cmdCancel.Caption(), "Close");
  f->Close();
  banks->Close();
}

}  // namespace
}  // namespace tb::ledger
