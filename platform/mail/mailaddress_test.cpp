// Addresses as users write them: the forms taken (bare, "Name <address>", a quoted name) and the
// name and address each gives; the forms refused, each with the one "Invalid e-mail address"
// error; and how the headers show each name.
#include "platform/mail/mailaddress.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// Each text runs through both entry points: ParseMailAddress for the exact name and address, then
// IsMailAddress, which wraps the same parser and so must agree.
TEST(MailAddressTest, TakenFormsGiveTheNameAndTheBareAddress) {
  struct TCase {
    std::string Text, Name, Address;
  };
  const TCase cases[] = {
      {"accounts@example.com", "", "accounts@example.com"},
      {"  accounts@example.com  ", "", "accounts@example.com"},
      {"Accounts <accounts@example.com>", "Accounts", "accounts@example.com"},
      {"Maju Jaya <akaun@majujaya.my>", "Maju Jaya", "akaun@majujaya.my"},
      {"<accounts@example.com>", "", "accounts@example.com"},
      {"  Accounts   < accounts@example.com >  ", "Accounts", "accounts@example.com"},
      {"Jos\xE9 Tan <jose@example.com>", "Jos\xE9 Tan", "jose@example.com"},  // Windows-1252 e acute
      {"\"Tan, Lee & Co\" <akaun@tanlee.my>", "Tan, Lee & Co", "akaun@tanlee.my"},
      {"\"Say \\\"Hi\\\" ; now\" <a@b.example>", "Say \"Hi\" ; now", "a@b.example"},
      {"\"\" <a@b.example>", "", "a@b.example"},
      {"Mr. A. Tan (Sales) <a.tan+sales@mail-1.example.com.my>", "Mr. A. Tan (Sales)",
       "a.tan+sales@mail-1.example.com.my"},
      {"a@b.example <a@b.example>", "a@b.example", "a@b.example"},
      {"o'neil_{x}@host", "", "o'neil_{x}@host"},
  };
  for (const TCase& c : cases) {
    // Names the text in a failure message, since the EXPECT checks let the loop go on to the next
    // case.
    SCOPED_TRACE(c.Text);
    const TMailAddress a = ParseMailAddress(c.Text);
    EXPECT_EQ(a.Name, c.Name);
    EXPECT_EQ(a.Address, c.Address);
    EXPECT_TRUE(IsMailAddress(c.Text));
  }
}

TEST(MailAddressTest, RefusedFormsAllSayInvalidAddress) {
  const std::string refused[] = {
      "",
      "   ",
      "no-at-sign",
      "Accounts <no-at-sign>",
      "Accounts <>",
      "a@b@example.com",
      "@example.com",
      "a@",
      "a..b@example.com",
      ".a@example.com",
      "a@example..com",
      "a@.example.com",
      "a b@example.com",
      "a@exam ple.com",
      "b@example.com\r\nBcc: victim@example.com",
      "Accounts <b@example.com>\r\nBcc: victim@example.com",
      "Acc\nounts <b@example.com>",
      std::string("b@example.com\0x", 15),
      std::string("Acc\0 <b@example.com>", 20),
      "Acc\tounts <b@example.com>",
      "b@example.com, c@example.com",
      "b@example.com; c@example.com",
      "Tan, Lee <b@example.com>",
      "Tan; Lee <b@example.com>",
      "A <b@example.com>, C <c@example.com>",
      "A <b@example.com> <c@example.com>",
      "A <b@example.com> junk",
      "A <b@example.com>>",
      "A <<b@example.com>",
      "A >b@example.com<",
      "A <b@example.com",
      "b@example.com>",
      "\"Unclosed <b@example.com>",
      "\"Quoted\" extra <b@example.com>",
      "Half \"quoted\" <b@example.com>",
      "\"Ends in backslash\\\" <b@example.com>",
      "Name <b,c@example.com>",
      "Name <\"b\"@example.com>",
      "Name <b@[127.0.0.1]>",
      "Name <jos\xE9@example.com>",
  };
  for (const std::string& text : refused) {
    SCOPED_TRACE(text);
    // Caught by hand because the message and the code are checked too, not just the type.
    try {
      ParseMailAddress(text);
      ADD_FAILURE() << "taken";
    } catch (const EMailError& e) {
      // (what() ends at a NUL of the text)
      EXPECT_EQ(std::string(e.what()), std::string(("Invalid e-mail address: \"" + text + "\"").c_str()));
      // 0 because the parser refuses the text itself; no curl call is involved.
      EXPECT_EQ(e.CurlCode(), 0);
    }
    EXPECT_FALSE(IsMailAddress(text));
  }
}

// Goes through MailHeaderLines, so parsing and header quoting are tested together: escapes are
// removed from the name by the parser and put back when the header is built.
TEST(MailAddressTest, HeadersShowTheNameQuotedOrEncodedAsItNeeds) {
  struct TCase {
    std::string Written, Header;
  };
  // A dot is enough to need quotes, as in "Mr. A. Tan". In "=?utf-8?B?QQ==?=" each character alone
  // would pass as a plain word; the pair "=?" forces the quotes.
  const TCase cases[] = {
      {"accounts@example.com", "accounts@example.com"},
      {"<accounts@example.com>", "accounts@example.com"},
      {"Accounts <accounts@example.com>", "Accounts <accounts@example.com>"},
      {"\"Tan, Lee & Co\" <akaun@tanlee.my>", "\"Tan, Lee & Co\" <akaun@tanlee.my>"},
      {"Mr. A. Tan <a@b.example>", "\"Mr. A. Tan\" <a@b.example>"},
      {"\"Say \\\"Hi\\\" \\\\ now\" <a@b.example>", "\"Say \\\"Hi\\\" \\\\ now\" <a@b.example>"},
      {"=?utf-8?B?QQ==?= <a@b.example>", "\"=?utf-8?B?QQ==?=\" <a@b.example>"},
      // Windows-1252 "José Tan", encoded like a subject.
      {"Jos\xE9 Tan <jose@example.com>", "=?windows-1252?B?Sm9z6SBUYW4=?= <jose@example.com>"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Written);
    TMailMessage m;
    m.From = c.Written;
    // The second recipient shows the ", " between addresses.
    m.To = {c.Written, "b@example.com"};
    m.Cc = {c.Written};
    // An empty mailer leaves out the X-Mailer line.
    const std::vector<std::string> lines = MailHeaderLines(m, "", "Thu, 1 Jan 1970 00:00:00 +0000");
    // ASSERT ends the test here on failure, as the checks below index the first three lines. Their
    // positions hold because To and Cc are both filled; an empty list adds no line.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "From: " + c.Header);
    EXPECT_EQ(lines[1], "To: " + c.Header + ", b@example.com");
    EXPECT_EQ(lines[2], "Cc: " + c.Header);
  }
  // From and To are valid here, so only the Bcc entry can cause the throw.
  TMailMessage bad;
  bad.From = "Accounts <accounts@example.com>";
  bad.To = {"b@example.com"};
  bad.Bcc = {"x@example.com\r\nSubject: forged"};  // never shown, still refused
  EXPECT_THROW(MailHeaderLines(bad, "", "d"), EMailError);
}

}  // namespace
}  // namespace tb
