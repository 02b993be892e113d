// The preferences rules without a window: each field rule as a table of cases, the save plan that
// writes only changed columns, and the mail password's cipher.
#include "shell/preferchk.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"

namespace tb::shell {
namespace {

// The cases put a fall in the middle (60 to 45) and at the very end (120 to 119), so a check that
// skipped the last pair would be noticed. Equal neighbours and five zeros must pass.
TEST(PreferRules, AgeingMustNotFall) {
  const struct {
    std::array<int, 5> Periods;
    bool Valid;
  } cases[] = {
      {{30, 60, 60, 90, 120}, true},
      {{30, 60, 45, 90, 120}, false},
      {{0, 0, 0, 0, 0}, true},
      {{30, 60, 90, 120, 119}, false},
  };
  // The third period is printed on failure because it differs in all four cases and so names the
  // one that failed.
  for (const auto& c : cases) EXPECT_EQ(AgeingAscending(c.Periods), c.Valid) << c.Periods[2];
}

// The same type must get different answers by role: "DL" is right for the debtors' edit and wrong
// for the creditors' edit. The two cases with Found false show that an unknown code gives
// SCodeInvalid whatever the role.
TEST(PreferRules, GlCodeTypeIsJudgedByTheEditsRole) {
  const struct {
    TGlCodeRole Role;
    bool Found;
    const char* Type;
    const char* Message;
  } cases[] = {
      {TGlCodeRole::DebtorsControl, true, "BS", SNotDebtorsControl},
      {TGlCodeRole::Other, true, "BS", ""},
      {TGlCodeRole::DebtorsControl, true, "DL", ""},
      {TGlCodeRole::CreditorsControl, true, "DL", SNotCreditorsControl},
      {TGlCodeRole::CreditorsControl, true, "CL", ""},
      {TGlCodeRole::Other, true, "AL", SNoControlCode},
      {TGlCodeRole::Other, true, "CL", SNoControlCode},
      {TGlCodeRole::Other, false, "", SCodeInvalid},
      {TGlCodeRole::DebtorsControl, false, "", SCodeInvalid},
  };
  for (const auto& c : cases) {
    // A scoped enum has no stream output of its own, hence the cast; the role prints as 0, 1 or 2.
    EXPECT_EQ(GlCodeMessage(c.Role, c.Found, c.Type), c.Message) << c.Type << " " << static_cast<int>(c.Role);
  }
}

// 2 and 301 lie just outside the range, 3 and 300 on its edges. Empty text passes as 0, and " 60 "
// passes because blanks around the number are trimmed.
TEST(PreferRules, ReminderRefreshIsNoneOrThreeToThreeHundred) {
  for (const char* bad : {"1", "2", "301", "x", "-3"}) EXPECT_FALSE(ReminderRefreshValid(bad)) << bad;
  for (const char* good : {"0", "3", "300", "", " 60 "}) EXPECT_TRUE(ReminderRefreshValid(good)) << good;
}

// 0 and 65536 lie just outside the range, 1 and 65535 on its edges. "2 5" shows that a blank
// inside the number is not forgiven, while those around " 587 " are.
TEST(PreferRules, MailPortIsAWholeNumberOfAPort) {
  for (const char* bad : {"abc", "", "0", "65536", "25x", "-25", "2 5"}) EXPECT_FALSE(MailPortValid(bad)) << bad;
  for (const char* good : {"25", " 587 ", "1", "65535"}) EXPECT_TRUE(MailPortValid(good)) << good;
}

// Three small rules share this test: equal log limits pass, an empty batch list permits switching
// off, and a tax code is judged by the first letter of its type.
TEST(PreferRules, LogLinesAndBatchesAndTaxCodes) {
  EXPECT_FALSE(LogLinesValid(20, 25));
  EXPECT_TRUE(LogLinesValid(25, 25));
  EXPECT_TRUE(BatchesMaySwitchOff({1, 1, 0}));
  EXPECT_FALSE(BatchesMaySwitchOff({1, 2, 1}));
  EXPECT_TRUE(BatchesMaySwitchOff({}));
  // The code is both blank and not found here; the blank message must win.
  EXPECT_EQ(TaxCodeMessage(true, "", false, ""), SFieldBlank);
  EXPECT_EQ(TaxCodeMessage(true, "TX", false, ""), SCodeInvalid);
  EXPECT_EQ(TaxCodeMessage(true, "SR", true, "S"), SNotPurchaseTax);
  EXPECT_EQ(TaxCodeMessage(false, "TX", true, "P"), SNotSupplyTax);
  // "SUPPLY" passes for a supply code because only its leading S is compared.
  EXPECT_EQ(TaxCodeMessage(false, "SR", true, "SUPPLY"), "");
}

// Covers required fields, where blanks alone count as empty, optional fields that may stay empty,
// and the format rules. An address with a name in front passes, but trailing text or a second
// address does not.
TEST(PreferRules, CompanyFieldsRequiredAndFormatted) {
  const struct {
    const char* Control;
    const char* Text;
    const char* Message;
  } cases[] = {
      {"edtConumber", "", SFieldBlank},
      {"edtCoadd3", "  ", SFieldBlank},
      {"edtCotel2", "", ""},
      {"edtCofax", "", ""},
      {"edtCowebsite", "", ""},
      {"edtCoemail", "accounts@example.com", ""},
      {"edtCoemail", "accounts.example.com", SEmailInvalid},
      {"edtCoemail", "Accounts <accounts@example.com>", ""},
      {"edtCoemail", "x <y@z.my> junk", SEmailInvalid},  // no message could go to it
      {"edtCoemail", "ali@kedai.my, bos@kedai.my", SEmailInvalid},
      {"edtCowebsite", "www.example.com.my", ""},
      {"edtCowebsite", "not a site", SUrlInvalid},
      {"edtCotel1", "60123456789", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CompanyFieldMessage(c.Control, c.Text), c.Message) << c.Control << c.Text;
  // Neither mobile nor landline: the landline check's message.
  EXPECT_EQ(CompanyFieldMessage("edtCotel1", "12"), PhoneMessage("12"));
  // Without this line the comparison above would also hold if both calls returned "".
  EXPECT_FALSE(PhoneMessage("12").empty());
}

// The first call stops the save; each of the next three changes one argument from it and must let
// the save through, which shows that all three conditions are needed.
TEST(PreferRules, EmailGateAndEinvoiceCompleteness) {
  EXPECT_TRUE(EmailGateStops(true, false, "mail.example.com"));
  EXPECT_FALSE(EmailGateStops(true, false, "-"));
  EXPECT_FALSE(EmailGateStops(false, false, "mail.example.com"));
  EXPECT_FALSE(EmailGateStops(true, true, "mail.example.com"));

  // Everything is filled except the three identity fields, so the first failure can come only from
  // them. The steps below then change one column at a time on this same row, and their order
  // matters.
  TPreferRow row = {{"coeinv", Variant(true)},         {"conumber", Variant("123")}, {"coadd1", Variant("A")},
                    {"coadd2", Variant("B")},          {"coadd3", Variant("C")},     {"cotel1", Variant("603")},
                    {"cocontact", Variant("Ah Chong")}, {"codesignate", Variant("Director")},
                    {"coemail", Variant("a@b.my")},    {"comsicrecno", Variant(int32_t(4))},
                    {"cobusidesc", Variant("Trading")}, {"cotin", Variant("")},   {"coicno", Variant("")},
                    {"copassportno", Variant("")}};
  EXPECT_FALSE(EinvoiceComplete(row));  // TIN, I/C and passport all empty
  row["copassportno"] = Variant("A1234567");
  EXPECT_TRUE(EinvoiceComplete(row));
  row["comsicrecno"] = Variant(int32_t(0));
  EXPECT_FALSE(EinvoiceComplete(row));
  // comsicrecno is still 0 from the step above, so this passes only because the switch is off.
  row["coeinv"] = Variant(false);
  EXPECT_TRUE(EinvoiceComplete(row));
}

// Follows a save from comparison to SQL text. The loaded row includes lastbackup and rfshcost,
// which belong to no statement, and age1, which stays unchanged.
TEST(PreferSavePlan, OnlyChangedColumnsAreWrittenInTheirStatements) {
  const TPreferRow loaded = {{"conumber", Variant("1")},       {"nextinvno", Variant(int32_t(7))},
                             {"age1", Variant(int32_t(30))},   {"emailport", Variant(int32_t(25))},
                             {"coeinv", Variant(false)},       {"lastbackup", Variant("x")},
                             {"rfshcost", Variant(false)}};
  // Starting from an exact copy, the plan must be empty before the first edit.
  TPreferRow edited = loaded;
  EXPECT_TRUE(PlanPreferUpdate(loaded, edited).empty());
  edited["conumber"] = Variant("2");
  edited["emailport"] = Variant(int32_t(465));
  edited["coeinv"] = Variant(true);
  edited["lastbackup"] = Variant("y");  // no control writes it: never in a statement
  const std::vector<TPreferStatement> plan = PlanPreferUpdate(loaded, edited);
  // ASSERT ends the test on a wrong size, since the indexing below would otherwise read past the
  // end of the plan. Three statements remain of four: age1 is the one column here that belongs to
  // statement 2, and it did not change.
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_EQ(plan[0].Number, 1);
  EXPECT_EQ(plan[0].Columns, std::vector<std::string>{"conumber"});
  EXPECT_EQ(plan[1].Number, 3);
  EXPECT_EQ(plan[1].Columns, std::vector<std::string>{"emailport"});
  EXPECT_EQ(plan[2].Number, 4);
  // The three texts show one kind letter each: c for the text "2", n for the integer 465 and l for
  // the logical true.
  EXPECT_EQ(PreferUpdateSql(plan[0], edited), "update prefer set conumber=:cConumber");
  EXPECT_EQ(PreferUpdateSql(plan[1], edited), "update prefer set emailport=:nEmailport");
  EXPECT_EQ(PreferUpdateSql(plan[2], edited), "update prefer set coeinv=:lCoeinv");
  // nextinvno and nextcsnsaleno stand in no column table as such; they are found through the stems
  // "inv" (1) and "csnsale" (3).
  EXPECT_EQ(PreferStatementOf("nextinvno"), 1);
  EXPECT_EQ(PreferStatementOf("nextcsnsaleno"), 3);
  EXPECT_EQ(PreferStatementOf("lastbackup"), 0);
  EXPECT_EQ(PreferParamName("entrydate1", Variant::FromDate(45000)), "dEntrydate1");
}

// "ord" is the exception: its next-number column starts with the stem, where "inv" gives
// nextinvno.
TEST(PreferSavePlan, StemColumnsFollowTheirStem) {
  EXPECT_EQ(StemColumns("inv").Next, "nextinvno");
  EXPECT_EQ(StemColumns("cn").Prefix, "cnprefix");
  EXPECT_EQ(StemColumns("ord").Next, "ordnextno");
  EXPECT_EQ(StemColumns("ord").Pad, "ordlpad");
}

TEST(PreferBarcode, ButtonsAndTexts) {
  EXPECT_EQ(BarcodeText(0), "EAN13");
  EXPECT_EQ(BarcodeText(1), "CODE39");
  EXPECT_EQ(BarcodeText(2), "CODE128");
  EXPECT_EQ(BarcodeButton("EAN13"), 0);
  EXPECT_EQ(BarcodeButton("CODE39"), 1);
  // An unknown text falls to the Code 128 button, so writing that button's text back would give
  // CODE128 and not "UPC".
  EXPECT_EQ(BarcodeButton("UPC"), 2);
}

// TablePassword is a global the cipher depends on, so it is set before the first call, and the
// test ends with InitialiseGlobals.
TEST(PreferMailPassword, StoredEncipheredNeverInClear) {
  TablePassword = "company-secret";
  const std::string stored = EncipherMailPassword("s3cret pass");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // Because two runs over one password differ, no test can compare a record with a fixed text;
  // they decipher it and compare the result.
  EXPECT_NE(stored, EncipherMailPassword("s3cret pass"));  // fresh salt each time
  EXPECT_LE(stored.size(), 100u);
  EXPECT_EQ(DecipherMailPassword(stored), "s3cret pass");
  // The length limit is tried with 30 characters as well as with the 11 of the password above.
  EXPECT_LE(EncipherMailPassword(std::string(30, 'x')).size(), 100u);
  // A password written in clear before reads as itself.
  EXPECT_EQ(DecipherMailPassword("oldpass"), "oldpass");
  // Blanks and '!' lie outside the Base64 alphabet, so this text cannot be taken for a record.
  EXPECT_EQ(DecipherMailPassword("an old password of some length!"), "an old password of some length!");
  InitialiseGlobals();
}

// An emptied password is a record whose check value holds: it reads back as "", never as the
// record's own text. A stored text that is no record reads as the plain password written before;
// a record that fails its check value is never taken for a password.
TEST(PreferMailPassword, AnEmptiedPasswordReadsBackEmptyAndNoRecordIsEverThePassword) {
  // The order of the assignments matters: each record is made under the table password in force at
  // that moment.
  TablePassword = "company-secret";
  const std::string emptied = EncipherMailPassword("");
  // An emptied password is still stored as 44 characters, so it differs from a column that was
  // never filled, which is the "" case below.
  ASSERT_EQ(emptied.size(), 44u);
  TablePassword = "another-secret";
  const std::string otherTable = EncipherMailPassword("Rahsia123");
  // Back to the first password before the loop reads; otherTable is then the one record made under
  // a different one.
  TablePassword = "company-secret";
  std::string damaged = EncipherMailPassword("Rahsia123");
  // The salt makes this character vary from run to run, so simply writing 'A' would sometimes
  // change nothing. Choosing 'B' when it is already 'A' makes sure that the record is damaged.
  damaged[10] = damaged[10] == 'A' ? 'B' : 'A';
  struct TCase {
    std::string Stored, Password;
  };
  const TCase cases[] = {
      {emptied, ""},
      {EncipherMailPassword("Rahsia123"), "Rahsia123"},
      {"", ""},
      {"Rahsia123", "Rahsia123"},                 // plain, and no Base64
      {"Rahsia12", "Rahsia12"},                   // plain that happens to be Base64 of 6 bytes
      {std::string(30, 'x'), std::string(30, 'x')},  // the widest plain password of old
      {otherTable, ""},                           // a record of another table password
      {damaged, ""},                              // a damaged record
  };
  for (const TCase& c : cases) {
    // Puts the stored text into a failure message, which is needed because the records differ in
    // each run.
    SCOPED_TRACE(c.Stored);
    EXPECT_EQ(DecipherMailPassword(c.Stored), c.Password);
  }
  InitialiseGlobals();
}

// Accepted senders include a quoted name with a comma in it and a name with a byte outside ASCII.
// Text after the bracket, two addresses or a name alone are refused. The last two cases have the
// server "-", once with blanks around it, and must pass whatever the sender holds.
TEST(PreferMailSender, BlankOrUnsendableSendersAreMarkedWhileMailIsSent) {
  struct TCase {
    const char* Sender;
    const char* Server;
    const char* Message;
  };
  const TCase cases[] = {
      {"accounts@example.com", "mail.example.com", ""},
      {"Accounts <accounts@example.com>", "mail.example.com", ""},
      {"\"Tan, Lee & Co\" <akaun@tanlee.my>", "mail.example.com", ""},
      {"Jos\xE9 <jose@example.com>", "mail.example.com", ""},
      {"", "mail.example.com", SFieldBlank},
      {"  ", "mail.example.com", SFieldBlank},
      {"Accounts <accounts@example.com> junk", "mail.example.com", SEmailInvalid},
      {"a@example.com; b@example.com", "mail.example.com", SEmailInvalid},
      {"Accounts", "mail.example.com", SEmailInvalid},
      {"", "-", ""},
      {"Accounts", " - ", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(MailSenderMessage(c.Sender, c.Server), c.Message) << c.Sender << " / " << c.Server;
  }
}

}  // namespace
}  // namespace tb::shell
