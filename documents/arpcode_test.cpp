// The debtor and creditor form on a real company through the scripted front end: the new
// party's defaults and marked fields, the checks as a person meets them, the "!" codes, the save
// with its shipping addresses (records kept, so an invoice keeps its ship-to) and the creditor's
// layout.
#include "documents/arpcode.h"

#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/testing/othersql.h"
#include "app/data/queryregistry.h"
#include "documents/arpcoderules.h"
#include "documents/shipdet.h"
#include "documents/testing/partyworld.h"

namespace tb::documents {
namespace {

// Each test drives a real form with simulated keys and clicks, then reads the result from the
// controls and by SQL from the tables. Form opens the form in the wanted mode, FillDebtor brings a
// new party to a savable state, and AddAddress goes through the shipping dialog. Tests that need a
// stored party first save one through the form or insert it with Run.
class ArpcodeTest : public testing_documents::TPartyWorldTest {
 protected:
  // Form opens the shared party list itself when it is given a party code, and the form under test
  // closes again only the lists it opened. The lists are therefore closed here, before the base
  // class takes its world down.
  void TearDown() override {
    OpenQueries("ardata", false);
    OpenQueries("apdata", false);
    TPartyWorldTest::TearDown();
  }
  // Without a party code the form opens for adding. With one, the shared list is placed on that
  // party first, because change and display work on the list's current row; the order Locate, then
  // Create and Show, must stay.
  std::unique_ptr<TfrmArpcode> Form(int32_t code, const std::string& partyCode = "") {
    if (!partyCode.empty()) {
      // Debtor module codes lie below 2000000 and creditor codes from there up: 1000610 picks
      // ardata and qryArdata, 2000010 picks apdata and qryApdata.
      const bool debtor = code < 2000000;
      OpenQueries(debtor ? "ardata" : "apdata", true);
      TTabraQuery* q = FindSharedQuery(debtor ? "qryArdata" : "qryApdata");
      // Closing and opening again reads the rows afresh, so a party or a value the test has just
      // written by SQL is what Locate finds and the form loads.
      q->Close();
      q->Open();
      // An EXPECT, since GoogleTest's ASSERT macros cannot be used in a function that returns a
      // value. The party code is streamed so a failure names the row that was not found.
      EXPECT_TRUE(q->Locate("arpcode", Variant(partyCode), {})) << partyCode;
    }
    auto f = TForm::Create<TfrmArpcode>(code);
    f->Show();
    return f;
  }
  // Fills every field a debtor must have.
  void FillDebtor(TfrmArpcode& f, const std::string& code) {
    // The third argument of Enter is the control to go to next; leaving a field is what runs its
    // check. Each line therefore hands over to another field, and the e-mail, the last one typed,
    // is left for the website. State, country and currency are not typed, as the new-party
    // defaults already satisfy them. Creditor tests use this helper too.
    Enter(f.edtArpcode, code, f.edtArpname);
    Enter(f.edtArpname, "Syarikat " + code, f.edtArpadd1);
    Enter(f.edtArpadd1, "1 Jalan Ampang", f.edtArpadd2);
    Enter(f.edtArpadd2, "Taman Ampang", f.edtArpadd3);
    Enter(f.edtArpadd3, "Kuala Lumpur", f.edtArppostcode);
    Enter(f.edtArppostcode, "50450", f.edtArptel1);
    Enter(f.edtArptel1, "+603-2345 6789", f.edtArpcp);
    Enter(f.edtArpcp, "Ali", f.edtArpemail);
    Enter(f.edtArpemail, "ali@syarikat.com.my", f.edtArpwebsite);
  }
  void AddAddress(TfrmArpcode& f, const std::string& code) {
    // The handler must be in place before the Add button is clicked, because that click opens the
    // dialog modally and returns only once it is closed.
    Ui().OnModal("frmShipdet", [&](TForm& form) {
      auto& d = dynamic_cast<TfrmShipdet&>(form);
      Enter(d.edtShipcode, code, d.edtShipdesc);
      Enter(d.edtShiptin, "C2584563200", d.edtShipcp);
      Enter(d.edtShipcp, "Ah Kow", d.edtShiptel);
      // Going back to the code leaves the telephone field, so its check has run before Save is
      // looked at. The name is not typed and stays at the dialog's default, "*CHANGE ME*", which
      // the grid test relies on.
      Enter(d.edtShiptel, "+603-2345 6789", d.edtShipcode);
      EXPECT_TRUE(d.cmdOK.Enabled()) << d.InvalidFieldCount();
      Ui().Click(d.cmdOK);
      // OK stores the address but leaves the dialog open for the next one, so Cancel is needed to
      // end it. The address already stored stays in the list.
      Ui().Click(d.cmdCancel);
    });
    f.pgcArpcode.SetActivePage(&f.tabShipping);
    Ui().Click(f.cmdShipAdd);
  }
};

TEST_F(ArpcodeTest, ANewDebtorStartsWithItsDefaultsAndItsMissingFieldsMarked) {
  auto f = Form(1000605);
  EXPECT_EQ(f->Caption(), "Adding Debtor's Data (Count: 1)");
  EXPECT_EQ(f->edtArpcode.Text(), "NEW CODE");
  EXPECT_EQ(f->edtArpname.Text(), "New Name");
  EXPECT_EQ(f->cboArparearecno.Text(), "14");
  EXPECT_EQ(f->cboArpcountryrecno.Text(), "MYS");
  EXPECT_EQ(f->cboArpcurrencyrecno.Text(), "MYR");
  EXPECT_TRUE(f->chkArpstmt.Checked());
  // These seven, with the code and the name, are exactly the nine fields FillDebtor types. If
  // another field becomes mandatory for a new party, both places have to follow.
  for (TControl* c : std::initializer_list<TControl*>{&f->edtArpadd1, &f->edtArpadd2, &f->edtArpadd3,
                                                      &f->edtArppostcode, &f->edtArptel1, &f->edtArpcp, &f->edtArpemail})
    EXPECT_TRUE(f->IsMarked(*c)) << c->Name();
  // "New Name" is a default that passes the check, so the name starts unmarked while the blank
  // fields around it do not.
  EXPECT_FALSE(f->IsMarked(f->edtArpname));
  EXPECT_FALSE(f->cmdOK.Enabled());
  FillDebtor(*f, "D100");
  EXPECT_EQ(f->InvalidFieldCount(), 0);
  EXPECT_TRUE(f->cmdOK.Enabled());
}

// After a save the next new debtor (and the next shipping address) starts as the first did: its
// missing fields marked, nothing named under the form, and the form no taller.
TEST_F(ArpcodeTest, TheNextNewEntryAfterASaveLooksLikeTheFirst) {
  // A line that does not exist and one that is hidden both give an empty string, because for the
  // user both mean that nothing is said. It takes any TForm, so it serves the party form and the
  // shipping dialog alike.
  const auto messageLine = [](const TForm& form) {
    const TControl* line = form.FindChildControl("lblFieldMessage");
    return line != nullptr && line->Visible() ? line->Caption() : std::string();
  };
  auto f = Form(1000605);
  // Taken before anything has been refused, as the height to return to: a message line needs room
  // under the form, and that room must be gone again after the save.
  const int height = f->ClientHeight();
  FillDebtor(*f, "D100");
  Ui().OnModal("frmShipdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmShipdet&>(form);
    const int dialogHeight = d.ClientHeight();
    Enter(d.edtShipcode, "HQ", d.edtShipdesc);
    Enter(d.edtShiptin, "C2584563200", d.edtShipcp);
    Enter(d.edtShipcp, "Ah Kow", d.edtShiptel);
    Enter(d.edtShiptel, "+603-2345 6789", d.edtShipcode);
    Ui().Click(d.cmdOK);
    EXPECT_EQ(d.Caption(), "Adding Shipping Addresses For [Syarikat D100] (Count: 2)");
    // The contact was filled for the first address, so a mark here shows that the checks ran again
    // on the blanks of the second one.
    EXPECT_TRUE(d.IsMarked(d.edtShipcp));
    EXPECT_EQ(messageLine(d), "");
    EXPECT_EQ(d.ClientHeight(), dialogHeight);
    Ui().Click(d.cmdCancel);
  });
  f->pgcArpcode.SetActivePage(&f->tabShipping);
  Ui().Click(f->cmdShipAdd);
  // Saved by its key from the last field, past every other: the caret is still there.
  f->pgcArpcode.SetActivePage(&f->tabDetails);
  Ui().Focus(f->edtArpcredit);
  // Click is called on the button itself so that the focus is still in the credit limit when the
  // save runs. The reset for the next party then has to cope with a field that is left while the
  // form is being refilled.
  f->cmdOK.Click();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // An ASSERT, because the expectations below describe the form after a successful save and would
  // mislead if nothing had been stored.
  ASSERT_EQ(Int("select count(*) from ardata where arpcode='D100'"), 1);
  EXPECT_EQ(f->ActiveControl(), &f->edtArpcode);
  EXPECT_EQ(f->Caption(), "Adding Debtor's Data (Count: 2)");
  EXPECT_EQ(f->edtArpcode.Text(), "NEW CODE");
  // Marked but not named: the form set this mark itself on starting the next party. The same blank
  // e-mail is named further down, once the user has gone into the field and left it.
  EXPECT_TRUE(f->IsMarked(f->edtArpemail));
  EXPECT_EQ(messageLine(*f), "");
  EXPECT_EQ(f->ClientHeight(), height);
  // The user's own refusal is still named once the field is left wrong.
  Enter(f->edtArpemail, "", f->edtArpwebsite);
  EXPECT_EQ(messageLine(*f), "E-mail: Field cannot be blank");
  Ui().Click(f->cmdCancel);
}

TEST_F(ArpcodeTest, FieldChecksMarkTheFieldWithTheirMessage) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  struct TCase {
    TEdit* Field;
    std::string Text, Hint;
  };
  // The cases run in order on one form, and a wrong value is followed by a good one for the same
  // field, which shows that mark and hint also go away. "1234" fails on its length, while "12a45"
  // has five characters and fails on the letter. "+0312345678" fails because a country code cannot
  // begin with 0.
  const std::vector<TCase> cases = {{&f->edtArppostcode, "1234", "Field must have 5 digits"},
                                    {&f->edtArppostcode, "12a45", "Only digits are allowed"},
                                    {&f->edtArppostcode, "50450", ""},
                                    {&f->edtArptel1, "+60 12-345 6789", ""},
                                    {&f->edtArptel1, "+0312345678", "The number after the + sign cannot be 0"},
                                    {&f->edtArptel1, "+603-2345 6789", ""},
                                    {&f->edtArpterms, "-1", "Value cannot be less than 0"},
                                    {&f->edtArpterms, "30", ""}};
  for (const auto& c : cases) {
    Enter(*c.Field, c.Text, f->edtArpname);
    // Mark and hint must agree: a field is marked exactly when a message is expected.
    EXPECT_EQ(f->IsMarked(*c.Field), !c.Hint.empty()) << c.Field->Name() << " '" << c.Text << "'";
    EXPECT_EQ(c.Field->Hint(), c.Hint) << c.Field->Name() << " '" << c.Text << "'";
  }
  // Another country.
  Ui().Focus(f->cboArpcountryrecno);
  // The lookup's key is the country's record number as text, not its code, so it is read from the
  // table. The value is set while the box has the focus; moving to the name then runs the check.
  f->cboArpcountryrecno.SetKeyValue(std::to_string(Int("select record from country where code='SGP'")));
  Ui().Focus(f->edtArpname);
  EXPECT_EQ(f->cboArpcountryrecno.Hint(), "Country can only be MYS");
  EXPECT_FALSE(f->cmdOK.Enabled());
}

// The debtor's and the creditor's e-mail take only what the e-mailing can send to: junk after the
// address, two addresses or an unclosed one are refused as typed, and the party is not saved.
TEST_F(ArpcodeTest, AnEmailNoMessageCouldGoToIsRefusedForDebtorsAndCreditors) {
  // Both sides run the same cases on a fresh form. The party code differs by side, so a stray row
  // can be traced to the pass that wrote it.
  for (const int32_t code : {1000605, 2000010}) {
    auto f = Form(code);
    FillDebtor(*f, code == 1000605 ? "D100" : "C100");
    for (const char* unsendable : {"x <y@z.my> junk", "ali@kedai.my, bos@kedai.my", "Ali <ali@kedai"}) {
      Enter(f->edtArpemail, unsendable, f->edtArpwebsite);
      EXPECT_EQ(f->edtArpemail.Hint(), "Field does not contain a valid email address") << code << " " << unsendable;
      EXPECT_FALSE(f->cmdOK.Enabled()) << code << " " << unsendable;
      // Called directly on the disabled button, to show that Save does nothing even when its click
      // is triggered without the mouse.
      f->cmdOK.Click();
      // Both codes are looked for in both tables, so a party written to the wrong side would be
      // found as well.
      EXPECT_EQ(Int("select count(*) from ardata where arpcode in ('D100', 'C100')") +
                    Int("select count(*) from apdata where arpcode in ('D100', 'C100')"),
                0)
          << code << " " << unsendable;
    }
    // A display name with one complete address in angle brackets is accepted, so the refusals
    // above are not due to the brackets as such.
    Enter(f->edtArpemail, "Ali <ali@kedai.my>", f->edtArpwebsite);
    EXPECT_EQ(f->edtArpemail.Hint(), "");
    EXPECT_TRUE(f->cmdOK.Enabled());
  }
}

TEST_F(ArpcodeTest, ARefusedTelephoneSaysWhyUnderTheForm) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  // The line may not exist until the first refusal, so the pointer is tested before Visible is
  // asked. The next helper reads the caption only after this one has said yes.
  const auto shown = [&] { return f->FieldMessageLine() != nullptr && f->FieldMessageLine()->Visible(); };
  const auto said = [&] { return shown() ? f->FieldMessageLine()->Caption() : std::string(); };
  EXPECT_FALSE(shown());
  // No area has the prefix 02: refused, and the form says why in words.
  Enter(f->edtArptel1, "02-4108 1234", f->edtArpcp);
  EXPECT_FALSE(f->cmdOK.Enabled());
  EXPECT_EQ(said(), "Telephone 1: Number does not have a valid mobile phone prefix");
  ASSERT_TRUE(shown());
  // The bottom edge of the line must lie within the client area; a line that is visible but cut
  // off by the form's edge would tell the user nothing.
  EXPECT_LE(f->FieldMessageLine()->Top() + f->FieldMessageLine()->Height(), f->ClientHeight());
  // A second wrong field speaks last; mending it brings back the reason of the first.
  Enter(f->edtArppostcode, "123", f->edtArptel1);
  EXPECT_EQ(said(), "Postcode: Field must have 5 digits");
  Enter(f->edtArppostcode, "50450", f->edtArptel1);
  EXPECT_EQ(said(), "Telephone 1: Number does not have a valid mobile phone prefix");
  Enter(f->edtArptel1, "603-4108 1234", f->edtArpcp);
  EXPECT_FALSE(shown());
  EXPECT_TRUE(f->cmdOK.Enabled());
}

// Numbers written as they are dialled inside the country are taken beside the international
// form; what is no telephone number is still refused.
TEST_F(ArpcodeTest, LocalTelephoneNumbersAreTakenAndSaved) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  const char* kShortMobile =
      "Hand Phone: Number must be begin with a country code, 2 digit mobile phone prefix followed by 7 or 8 digits";
  struct TCase {
    TEdit* Field;
    const char* Text;
    const char* Said;  // the line under the form, "" when taken
  };
  // Order matters: the last entry for each field is a valid number, since Save must be enabled
  // after the loop and the stored values are compared. "012-345" has the prefix 12 but only three
  // digits after it where seven or eight are needed; "012-3456789" has seven.
  const TCase cases[] = {
      {&f->edtArptel1, "03-5511 2233", ""},
      {&f->edtArptel2, "04-2345678", ""},
      {&f->edtArpfax, "03-5511 2234", ""},
      {&f->edtArphp, "012-3456789", ""},
      {&f->edtArphp, "012-345", kShortMobile},
      {&f->edtArphp, "012-3456789", ""},
      {&f->edtArptel2, "02-4108 1234", "Telephone 2: Number does not have a valid mobile phone prefix"},
      {&f->edtArptel2, "03-5511 22x3",
       "Telephone 2: Number can only contain digits, spaces, dashes and begin with an optional \"+\" sign"},
      {&f->edtArptel2, "04-2345678", ""},
  };
  for (const TCase& c : cases) {
    // The number is typed key by key and left with Tab, the way a user does it, so anything that
    // reacts to single keystrokes takes part in the test.
    Ui().Focus(*c.Field);
    c.Field->SetText("");
    Ui().Type(*c.Field, c.Text);
    Ui().Press(*c.Field, VK_TAB);
    const TLabel* line = f->FieldMessageLine();
    EXPECT_EQ(line != nullptr && line->Visible() ? line->Caption() : std::string(), c.Said) << c.Text;
    EXPECT_EQ(f->IsMarked(*c.Field), *c.Said != '\0') << c.Text;
  }
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Press(*f, 'V', ssAlt);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  Ui().Click(f->cmdCancel);
  // Stored as typed: the local form is not rewritten to the international one.
  EXPECT_EQ(Text("select arptel1 from ardata where arpcode='D100'"), "03-5511 2233");
  EXPECT_EQ(Text("select arphp from ardata where arpcode='D100'"), "012-3456789");
}

// Save's key while a field on another page holds Save back brings up that page, puts the caret
// in the field and says why under the form.
TEST_F(ArpcodeTest, SavesKeyOnAnotherPageNamesTheFieldThatHoldsSaveBack) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  // The contact is blanked and left, so this is a refusal of the user's own on the Details page,
  // and it is the one field holding Save back.
  Enter(f->edtArpcp, "", f->edtArpemail);
  // Two steps lead from Details through E-Invoicing to Control, a page that has a box with the
  // same access key as Save.
  Ui().Click(f->cmdNext);
  Ui().Click(f->cmdNext);
  ASSERT_EQ(f->pgcArpcode.ActivePage(), &f->tabControl);
  ASSERT_FALSE(f->cmdOK.Enabled());
  Ui().Press(*f, 'V', ssAlt);
  EXPECT_EQ(f->pgcArpcode.ActivePage(), &f->tabDetails);
  EXPECT_EQ(f->ActiveControl(), &f->edtArpcp);
  ASSERT_NE(f->FieldMessageLine(), nullptr);
  EXPECT_TRUE(f->FieldMessageLine()->Visible());
  EXPECT_EQ(f->FieldMessageLine()->Caption(), "Contact: Field cannot be blank");
  EXPECT_FALSE(f->chkArpemailinv.Checked()) << "the key ticks no box that shares its letter";
  // The tab character leaves the field, which runs its check and releases Save before the key is
  // pressed again.
  Ui().Type(f->edtArpcp, "Ali\t");
  Ui().Press(*f, 'V', ssAlt);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(f->Caption(), "Adding Debtor's Data (Count: 2)");
  Ui().Click(f->cmdCancel);
}

// Tab on the Details page goes along each row, left to right, and reaches every field.
TEST_F(ArpcodeTest, TabFollowsTheRowsOfTheDetailsPage) {
  for (const int32_t code : {1000605, 2000010}) {
    SCOPED_TRACE(code);
    auto f = Form(code);
    Ui().Focus(f->edtArpcode);
    std::vector<std::string> visited;
    // The walk ends when the focus leaves the Details page. The limit of 40 stops it if the tab
    // order ever runs in a circle; either side has 25 stops, so a correct order never reaches it.
    for (int i = 0; i < 40 && f->ActiveControl() != nullptr && f->ActiveControl()->Parent() == &f->tabDetails; ++i) {
      visited.push_back(f->ActiveControl()->Name());
      Ui().Press(*f, VK_TAB);
    }
    std::vector<std::string> rows = {"edtArpcode", "edtArpname", "edtArpbrnno", "edtArpgstno", "datArpgstdate"};
    // The two sides differ in two places: creditors have a number and a date after the GST date,
    // debtors have the price number and the salesperson box at the end. Comparing the whole list
    // catches a field that is skipped, visited twice or out of place.
    if (code == 2000010) rows.insert(rows.end(), {"edtArpsbappno", "datArpsbappdate"});
    rows.insert(rows.end(), {"edtArpadd1", "edtArpadd2", "edtArpadd3", "edtArppostcode", "cboArparearecno",
                             "cboArpcountryrecno", "cboArpcurrencyrecno", "edtArptel1", "edtArptel2", "edtArpfax",
                             "edtArphp", "edtArpcp", "edtArpemail", "edtArpwebsite", "edtArpterms", "edtArpcredit",
                             "cboArpmsicrecno", "cmdMsic"});
    if (code == 1000605) rows.insert(rows.end(), {"spnArppriceno", "cboArpsprecno"});
    EXPECT_EQ(visited, rows);
    Ui().Click(f->cmdCancel);
  }
}

// Escape on a new debtor or creditor with its code, name and address typed asks before the typing
// is lost: the blank fields further down were marked by the form itself, and the user has not
// reached them. No keeps the form with what was typed; a field the user left wrong closes at once.
TEST_F(ArpcodeTest, EscapeOnANewPartyWithTypedFieldsAsksBeforeDiscardingThem) {
  for (const int32_t code : {1000605, 2000010}) {
    SCOPED_TRACE(code);
    // Messages add up over the test, and each pass expects exactly one discard question.
    Ui().ClearMessages();
    // Created directly instead of through Form, which would show it without a modal loop. Here
    // ShowModal has to run the handler and return the result.
    auto f = TForm::Create<TfrmArpcode>(code);
    Ui().OnModal("frmArpcode", [&](TForm& form) {
      auto& p = static_cast<TfrmArpcode&>(form);
      Enter(p.edtArpcode, "P100", p.edtArpname);
      Enter(p.edtArpname, "Syarikat Maju", p.edtArpadd1);
      Enter(p.edtArpadd1, "1 Jalan Ampang", p.edtArpadd2);
      Enter(p.edtArpadd2, "Taman Ampang", p.edtArpadd3);
      Enter(p.edtArpadd3, "Kuala Lumpur", p.edtArppostcode);
      ASSERT_TRUE(p.IsMarked(p.edtArppostcode)) << "the blank postcode is marked from the start";
      // The answer has to be queued before the key is pressed, since the question comes up during
      // that key press.
      Ui().Answer(TModalResult::No);
      Ui().Press(p, VK_ESCAPE);
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SPartyDiscard});
      EXPECT_TRUE(p.Visible());
      EXPECT_EQ(p.edtArpadd1.Text(), "1 Jalan Ampang");
      // The postcode left wrong is a refusal the user met: Escape now closes without asking.
      Enter(p.edtArppostcode, "504", p.edtArptel1);
      Ui().Press(p, VK_ESCAPE);
    });
    EXPECT_EQ(f->ShowModal(), TModalResult::Cancel);
    // Still one question in the list, so the second Escape closed the form without asking.
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SPartyDiscard});
    EXPECT_EQ(Int("select count(*) from " + std::string(code == 1000605 ? "ardata" : "apdata") +
                  " where arpcode='P100'"),
              0);
  }
}

TEST_F(ArpcodeTest, EnablingEinvoicingNeedsOneOfTinIcOrPassport) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  f->pgcArpcode.SetActivePage(&f->tabEinvoice);
  Ui().Click(f->chkArpeinv);
  // FillDebtor left no other field wrong, so it is this rule alone that disables Save.
  EXPECT_TRUE(f->IsMarked(f->edtArptin));
  EXPECT_EQ(f->edtArptin.Hint(), "Either the TIN, I/C number or passport number must be entered");
  EXPECT_FALSE(f->cmdOK.Enabled());
  // One of the three is enough. Filling the passport number must clear the marks of the other two
  // as well, so the check has to cover the three fields together and not just the one being left.
  Enter(f->edtArppassportno, "A1234567", f->edtArpexsstno);
  EXPECT_FALSE(f->IsMarked(f->edtArptin));
  EXPECT_FALSE(f->IsMarked(f->edtArpicno));
  EXPECT_FALSE(f->IsMarked(f->edtArppassportno));
  EXPECT_TRUE(f->cmdOK.Enabled());
}

TEST_F(ArpcodeTest, ACodeStartingWithBangDisablesTheEinvoicingControlAndShippingTabs) {
  auto f = Form(1000605);
  Enter(f->edtArpcode, "!CASH", f->edtArpname);
  EXPECT_FALSE(f->tabEinvoice.Enabled());
  EXPECT_FALSE(f->tabControl.Enabled());
  EXPECT_FALSE(f->tabShipping.Enabled());
  EXPECT_EQ(f->grpEinvoice.Caption(), "Disabled For Codes Starting With !");
  EXPECT_TRUE(f->lblShipNote.Visible());
  // The way back matters as much: a code without the "!" must enable the tabs again and take the
  // notice off the group box.
  Enter(f->edtArpcode, "CASH", f->edtArpname);
  EXPECT_TRUE(f->tabEinvoice.Enabled());
  EXPECT_TRUE(f->tabShipping.Enabled());
  EXPECT_EQ(f->grpEinvoice.Caption(), "");
}

TEST_F(ArpcodeTest, SavingADebtorWritesItsAddressesAndAChangeKeepsTheirRecords) {
  {
    // The form lives in its own block, so it is gone before the list is reopened and a second form
    // changes the same debtor.
    auto f = Form(1000605);
    FillDebtor(*f, "D100");
    AddAddress(*f, "HQ");
    AddAddress(*f, "WH");
    ASSERT_EQ(f->ShipList().Rows.size(), 2u);
    Ui().Click(f->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_EQ(f->Caption(), "Adding Debtor's Data (Count: 2)");
    EXPECT_TRUE(f->ShipList().Rows.empty()) << "the next debtor's address list starts empty";
    Ui().Click(f->cmdCancel);
  }
  const int32_t debtor = Int("select record from ardata where arpcode='D100'");
  ASSERT_GT(debtor, 0);
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), debtor);
  EXPECT_EQ(Text("select arpvaleinv from ardata where record=:n", {{"n", Variant(debtor)}}), "No");
  EXPECT_EQ(Text("select arpsp from ardata where record=:n", {{"n", Variant(debtor)}}), "AC");
  EXPECT_EQ(Int("select count(*) from userlog where module='Add Debtors' and remarks='D100'"), 1);
  const int32_t hq = Int("select record from arship where arprecno=:n and shipcode='HQ'", {{"n", Variant(debtor)}});
  ASSERT_GT(hq, 0);
  // The invoice points to the address by its record number. Had the later save deleted and
  // reinserted the addresses, HQ would get a new number and the join at the end would find no
  // ship-to.
  Run("insert into sales (invno, arprecno, shiprecno) values ('INV1', :nDebtor, :nShip)",
      {{"nDebtor", Variant(debtor)}, {"nShip", Variant(hq)}});

  // A change of the telephone keeps every address's record.
  auto f = Form(1000610, "D100");
  EXPECT_EQ(f->Caption(), "Changing Debtor's Data");
  Enter(f->edtArptel1, "+603-9999 8888", f->edtArpname);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // Unlike adding, a change closes the form after a successful save.
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(Text("select arptel1 from ardata where record=:n", {{"n", Variant(debtor)}}), "+603-9999 8888");
  EXPECT_EQ(Int("select record from arship where arprecno=:n and shipcode='HQ'", {{"n", Variant(debtor)}}), hq);
  EXPECT_EQ(Text("select b.shipcode from sales a join arship b on (a.shiprecno=b.record) where a.invno='INV1'"), "HQ");
}

TEST_F(ArpcodeTest, ACodeTakenByAnotherWorkstationAfterTheCheckIsRefusedWithItsOwnMessage) {
  auto f = Form(1000605);
  FillDebtor(*f, "D200");
  ASSERT_EQ(f->InvalidFieldCount(), 0);
  // Inserted after the code field was checked and found free, so the clash can come to light only
  // in the save itself.
  Run("insert into ardata (arpcode, arpname) values ('D200', 'Taken meanwhile')");
  // Saving from another page shows that the refusal brings back the Details page and puts the
  // caret in the code.
  f->pgcArpcode.SetActivePage(&f->tabControl);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDuplicateCode});
  EXPECT_EQ(f->pgcArpcode.ActivePage(), &f->tabDetails);
  EXPECT_TRUE(f->IsMarked(f->edtArpcode));
  EXPECT_EQ(f->edtArpcode.Hint(), SDuplicateCode);
  EXPECT_EQ(f->ActiveControl(), &f->edtArpcode);
  EXPECT_EQ(Int("select count(*) from ardata where arpcode='D200'"), 1);
  // The log row belongs to the same transaction as the party, so a refused save must leave none.
  EXPECT_EQ(Int("select count(*) from userlog where module='Add Debtors'"), 0);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCancel);
}

// Two workstations on one company open the same debtor for change (terms 30, credit limit 10000):
// this one sets the terms to 45; the other one (a real second process) runs the statement and
// commits; then this one saves.
TEST_F(ArpcodeTest, ADebtorChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // The expected terms tell the outcomes apart: 30 means this form's 45 was refused, 45 means it
  // was saved. The zeros of the deleted case stand for a row that no longer exists.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    int32_t Terms, Credit;  // as stored after the save
  } cases[] = {
      {"its credit limit", "update ardata set arpcredit=15000 where arpcode='D300'", SRecordChangedElsewhere, 30,
       15000},
      {"deleted", "delete from ardata where arpcode='D300'", SRecordDeletedElsewhere, 0, 0},
      // A column the form never writes: no change of the other's is lost.
      {"a column the form does not write", "update ardata set cwrecord='7' where arpcode='D300'", "", 45, 10000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each pass starts without the debtor, so the same code can be added again and no change from
    // the pass before carries over.
    Run("delete from ardata; delete from arship");
    {
      auto added = Form(1000605);
      FillDebtor(*added, "D300");
      Ui().Click(added->cmdOK);
      Ui().Click(added->cmdCancel);
    }
    // The log is emptied too: the first case ends with a successful change, whose "Change Debtors"
    // row would otherwise be counted in the second case, where none is expected.
    Run("update ardata set arpterms=30, arpcredit=10000 where arpcode='D300'; delete from userlog");
    Ui().ClearMessages();
    auto f = Form(1000610, "D300");
    ASSERT_EQ(f->Caption(), "Changing Debtor's Data");
    Enter(f->edtArpterms, "45", f->edtArpcredit);
    // Must come after the form has loaded the debtor and before its save; that gap is the
    // situation under test.
    RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
    Ui().Click(f->cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Int("select arpterms from ardata where arpcode='D300'"), c.Terms);
    EXPECT_EQ(Int("select arpcredit from ardata where arpcode='D300'"), c.Credit);
    EXPECT_EQ(Int("select count(*) from userlog where module='Change Debtors'"), message.empty() ? 1 : 0);
    if (message.empty()) {
      EXPECT_FALSE(f->Visible());
      continue;
    }
    EXPECT_TRUE(f->Visible());
    EXPECT_FALSE(f->FieldsChanged()) << "nothing typed stays to be asked about";
    // With the row gone there is nothing to load again, so the form stays open but closes without
    // a question.
    if (message == SRecordDeletedElsewhere) {
      f->Close();
      EXPECT_FALSE(f->Visible()) << "closed without asking";
      continue;
    }
    // The form shows the debtor as stored; typed again over it, the change saves and keeps the
    // other's limit.
    EXPECT_EQ(f->edtArpcredit.Text(), "15000");
    EXPECT_EQ(f->edtArpterms.Text(), "30");
    // The refusal has been checked above; clearing it lets the second save be tested for saying
    // nothing.
    Ui().ClearMessages();
    Enter(f->edtArpterms, "45", f->edtArpcredit);
    Ui().Click(f->cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    EXPECT_FALSE(f->Visible());
    EXPECT_EQ(Int("select arpterms from ardata where arpcode='D300'"), 45);
    EXPECT_EQ(Int("select arpcredit from ardata where arpcode='D300'"), 15000);
  }
}

TEST_F(ArpcodeTest, TheShippingDialogTakesAnyNumberOfAddressesInOneOpening) {
  TShipList list;
  list.PartyName = "SYARIKAT MAJU JAYA";
  // The dialog works on this list through a pointer. The list is declared before the dialog, so it
  // is destroyed after it.
  SetOpenShipList(&list);
  auto d = TForm::Create<TfrmShipdet>();
  d->SetTag(1000630);
  d->Show();
  for (int i = 1; i <= 35; ++i) {
    Enter(d->edtShipcode, "S" + std::to_string(i), d->edtShipdesc);
    Enter(d->edtShiptin, "C" + std::to_string(i), d->edtShipcp);
    Enter(d->edtShipcp, "Ah Kow", d->edtShiptel);
    Enter(d->edtShiptel, "+603-2345 6789", d->edtShipcode);
    ASSERT_TRUE(d->cmdOK.Enabled()) << "address " << i;
    Ui().Click(d->cmdOK);
  }
  EXPECT_EQ(list.Rows.size(), 35u);
  // The count is that of the address being entered: 35 are stored and the 36th is open.
  EXPECT_EQ(d->Caption(), "Adding Shipping Addresses For [SYARIKAT MAJU JAYA] (Count: 36)");
  // The newest address is repeated, so the duplicate check must see rows added during this same
  // opening; nothing has been written to arship.
  Enter(d->edtShipcode, "S35", d->edtShipdesc);
  EXPECT_EQ(d->edtShipcode.Hint(), "Duplicate code found");
  d->Hide();
  // The pointer is reset before the list goes out of scope, otherwise it would dangle into the
  // next test. The dialog is hidden first, so it is not on screen without a list.
  SetOpenShipList(nullptr);
}

TEST_F(ArpcodeTest, ACreditorHasNoShippingAndItsEmailGroupOffersThePurchaseOrder) {
  auto f = Form(2000010);
  EXPECT_EQ(f->Caption(), "Adding Creditor's Data (Count: 1)");
  EXPECT_FALSE(f->tabShipping.TabVisible());
  EXPECT_FALSE(f->cboArpsprecno.Visible());
  EXPECT_FALSE(f->chkArpinvoice.Visible());
  // The debtor's invoice box is reused under another caption for creditors, so it must stay
  // visible although the invoicing box on the same tab is hidden.
  EXPECT_EQ(f->chkArpemailinv.Caption(), "P&urchase Order");
  EXPECT_TRUE(f->edtArpsbappno.Visible());
  FillDebtor(*f, "C100");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Int("select count(*) from apdata where arpcode='C100'"), 1);
  EXPECT_EQ(Int("select count(*) from arship"), 0);
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(ArpcodeTest, EnterMovesToTheNextFieldButStartsANewLineInChangedRemarks) {
  auto f = Form(1000605);
  Ui().Focus(f->edtArpcode);
  Ui().Press(f->edtArpcode, VK_RETURN);
  // The next field along the row (the Details page reads across).
  EXPECT_EQ(f->ActiveControl(), &f->edtArpname);
  EXPECT_TRUE(f->Visible()) << "Enter never saves";
  f->pgcArpcode.SetActivePage(&f->tabRemarks);
  // The memo can be typed in only after this button, which also puts the caret there. Until then
  // Enter would move on as in any other field.
  Ui().Click(f->cmdRemarks);
  ASSERT_EQ(f->ActiveControl(), &f->memArpremarks);
  Ui().Type(f->memArpremarks, "Line one");
  Ui().Press(f->memArpremarks, VK_RETURN);
  Ui().Type(f->memArpremarks, "Line two");
  EXPECT_EQ(f->ActiveControl(), &f->memArpremarks);
  EXPECT_EQ(f->memArpremarks.Text(), "Line one\r\nLine two");
  Ui().Focus(f->cmdRemarks);  // leaving the memo gives Enter back to the next control
  EXPECT_TRUE(f->EnterAsTab());
  EXPECT_TRUE(f->memArpremarks.ReadOnly());
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCancel);
}

TEST_F(ArpcodeTest, TheOtherTabsShowTheNameAsTypedOnTheDetailsTab) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  Ui().Click(f->cmdNext);
  ASSERT_EQ(f->pgcArpcode.ActivePage(), &f->tabEinvoice);
  // Three of these pages have not been opened yet, so the name must reach all of them at once and
  // not just the page being shown.
  for (TEdit* name : {&f->edtNameE, &f->edtNameC, &f->edtNameS, &f->edtNameR})
    EXPECT_EQ(name->Text(), "Syarikat D100") << name->Name();
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCancel);
}

TEST_F(ArpcodeTest, OnTheControlTabAltOTicksAllowOverdueInvoicing) {
  auto f = Form(1000605);
  FillDebtor(*f, "D100");
  f->pgcArpcode.SetActivePage(&f->tabControl);
  Ui().Focus(f->chkArpstmt);
  Ui().Press(*f, 'I', ssAlt);
  // Overdue invoicing is tried only once invoicing itself is ticked, hence the ASSERT.
  ASSERT_TRUE(f->chkArpinvoice.Checked());
  Ui().Press(*f, 'O', ssAlt);
  EXPECT_TRUE(f->chkArpodinv.Checked()) << "the tab's own letter leaves Alt+O to the box";
  EXPECT_EQ(f->pgcArpcode.ActivePage(), &f->tabControl);
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCancel);
}

TEST_F(ArpcodeTest, TheShippingGridListsCodeAndNameAndItsRowIsTheOneChangedOrDeleted) {
  auto f = Form(1000605);
  FillDebtor(*f, "D300");
  // Entered in reverse on purpose: WH before HQ shows that the grid sorts by code and does not
  // keep the order of entry.
  AddAddress(*f, "WH");
  AddAddress(*f, "HQ");
  const TDBGrid& g = f->grdShip;
  ASSERT_EQ(g.ColumnCount(), 2);
  EXPECT_EQ(g.ColumnCaption(0), "Code");
  EXPECT_EQ(g.ColumnCaption(1), "Name");
  ASSERT_EQ(g.RowCount(), 2);
  EXPECT_EQ(g.CellText(0, 0), "HQ");  // in code order
  EXPECT_EQ(g.CellText(1, 0), "WH");
  EXPECT_EQ(g.CellText(0, 1), "*CHANGE ME*");
  // Row 1 is WH only because of that sorting. Picking it in the grid must move the selection in
  // the form's own list, since change and delete work on the selected address.
  Ui().PickRow(f->grdShip, 1);
  ASSERT_NE(f->ShipList().Selected(), nullptr);
  EXPECT_EQ(f->ShipList().Selected()->Code, "WH");
  // Queued for the question that the Delete key brings up before the address is removed.
  Ui().Answer(TModalResult::Yes);
  Ui().Press(f->grdShip, VK_DELETE);
  ASSERT_EQ(f->ShipList().Rows.size(), 1u);
  EXPECT_EQ(f->ShipList().Rows[0].Code, "HQ");
  ASSERT_EQ(g.RowCount(), 1);
  EXPECT_EQ(g.CellText(0, 0), "HQ");
  EXPECT_EQ(Int("select count(*) from arship"), 0) << "nothing reaches arship before the save";
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdCancel);
}

}  // namespace
}  // namespace tb::documents
