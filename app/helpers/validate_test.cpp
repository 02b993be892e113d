#include "app/helpers/validate.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(EmailAddresses, StateMachineCases) {
  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"a@b.cd", true},
      {"a@bcd", false},           // no dot in the domain
      {"a@1b.cd", false},         // label starting with a digit
      {"a..b@c.de", false},       // two dots in a row in the local part
      {"\"a\\\"b\"@c.de", true},  // quoted local part with an escaped quote
      {"\"a b\".c@d.ef", true},
      {"\"a\rb\"@c.de", false},  // CR inside quotes
      {"John Smith <john.smith@mail.example.com>", true},
      {"John <john@bad>", false},
      {"x> <a@b.cd", false},  // ">" before "<": empty part
      {"first.last+tag@sub-domain.example.my", true},
      {"a@b-.cd", false},  // label ends after a dash
      {"a@b--c.de", true},
      {"a@b.cd.", false},  // ends on a dot
      {".a@b.cd", false},
      {"a.@b.cd", false},
      {"a@b.c1", true},
      {"\xe9t\xe9@b.cd", true},  // bytes from 128 are atom characters
      {"a b@c.de", false},
      {"", false},
      {"@b.cd", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEmail(c.Text), c.Valid) << c.Text;
}

// What a party's or the company's e-mail field takes is what the sending can send to: the
// texts the syntax check passed but the sender would skip are refused.
TEST(EmailAddresses, SendableAddressesAreThoseTheSenderTakes) {
  const struct {
    const char* Text;
    bool Sendable;
  } cases[] = {
      {"ali@kedai.my", true},
      {"Ali <ali@kedai.my>", true},
      {"\"Tan, Lee & Co\" <akaun@tanlee.my>", true},
      {"x <y@z.my> junk", false},            // text after the ">"
      {"ali@kedai.my, bos@kedai.my", false},  // two addresses
      {"Ali, Bos <ali@kedai.my>", false},     // a comma in an unquoted name
      {"Ali <ali@kedai", false},              // no ">"
      {"Ali <ali@kedai.my", false},
      {"ali@kedai", false},                   // no dot in the domain
      {"\xe9t\xe9@kedai.my", false},          // not plain ASCII
      {"\"a b\".c@d.ef", false},              // a quoted local part the sender does not read
      {"ali@kedai.my\r\nBcc: x@y.my", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSendableEmail(c.Text), c.Sendable) << c.Text;
}

constexpr const char* kBlank = "Number cannot be blank";
constexpr const char* kAfterPlus = "The number after the + sign cannot be 0";
constexpr const char* kFirstDigit = "The first digit must be a non-zero";
constexpr const char* kCharacters =
    "Number can only contain digits, spaces, dashes and begin with an optional \"+\" sign";
constexpr const char* kMobilePrefix = "Number does not have a valid mobile phone prefix";
constexpr const char* kMobileLength =
    "Number must be begin with a country code, 2 digit mobile phone prefix followed by 7 or 8 "
    "digits";
constexpr const char* kLandlinePrefix = "Number does not have a valid landline prefix";
constexpr const char* kLandlineLength =
    "Number must be begin with a country code, 2 or 3 digit landline phone prefix followed by 7 "
    "or 8 digits";

struct PhoneCase {
  const char* Text;
  const char* Message;
};

TEST(PhoneNumbers, MobileMessages) {
  const PhoneCase cases[] = {
      {"+60 12-345 6789", ""},
      {"60123456789", ""},
      {"+601234567890", ""},
      {"   ", kBlank},
      {"", kBlank},
      {"+0123", kAfterPlus},
      {"+", kAfterPlus},
      {" 60123456789", kFirstDigit},
      {"x60123456789", kFirstDigit},
      // The local form: the trunk "0" stands for the country code, one digit fewer.
      {"012-3456789", ""},
      {"011-2345 6789", ""},
      {"015 1234567", kMobilePrefix},
      {"03-5511 2233", kMobilePrefix},  // a landline is no mobile number
      {"0012 3456789", kMobilePrefix},
      {"0", kMobilePrefix},
      {"012-345678", kMobileLength},
      {"012-3456 78901", kMobileLength},
      {"012/3456789", kCharacters},
      {"60 12x3456789", kCharacters},
      {"6012.3456789", kCharacters},
      {"6015 1234567", kMobilePrefix},
      {"6512 3456789", kMobilePrefix},  // not the country code 60
      {"6 0123456789", kMobilePrefix},  // 60 is checked before blanks are removed
      {"601", kMobilePrefix},
      {"60123456", kMobileLength},
      {"6012345678901", kMobileLength},
  };
  for (const PhoneCase& c : cases) EXPECT_EQ(ValidateMobileNumber(c.Text), c.Message) << c.Text;
}

TEST(PhoneNumbers, LandlineMessages) {
  const PhoneCase cases[] = {
      {"+603-2345 6789", ""},
      {"604-2345678", ""},
      {"6088 123 4567", ""},
      {"609-1234567", ""},
      {"", kBlank},
      {"+0603", kAfterPlus},
      {"03-23456789", ""},
      {"03-5511 2233", ""},
      {"04-2345678", ""},
      {"082-123456", ""},
      {" 03-5511 2233", kFirstDigit},
      {"081-2345678", kLandlinePrefix},
      {"02-1234 5678", kLandlinePrefix},
      {"012-3456789", kLandlinePrefix},  // a mobile number is no landline
      {"03-123456", kLandlineLength},
      {"03-1234 567890", kLandlineLength},
      {"603/2345678", kCharacters},
      {"6081 2345678", kLandlinePrefix},
      {"602 2345678", kLandlinePrefix},
      {"6012345678", kLandlinePrefix},
      {"6032345", kLandlineLength},
      {"6032345678901", kLandlineLength},
  };
  for (const PhoneCase& c : cases) EXPECT_EQ(ValidateLandlineNumber(c.Text), c.Message) << c.Text;
}

TEST(WebAddresses, Cases) {
  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {
      {"http://www.example.com.my", true},
      {"HTTPS://www.Example.com", true},
      {"example.com", true},
      {"www.example", false},  // "www" needs two dots
      {"www.example.com", true},
      {"example.com.", false},
      {"exa mple.com", false},
      {"example", false},
      {".example.com", false},
      {"http://", false},
      {"", false},
      {"example.com/path-1/x", true},
      {"exa,mple.com", true},  // "," is dropped by the character check and so passes
      {"example.com?q=1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidateUrl(c.Text), c.Valid) << c.Text;
}

TEST(DateStrings, ShapeOnly) {
  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {{"31/02/2024", true},   {"1/2/2024", false},
               {"01/01/1979", false},  {"01/01/1980", true},
               {"01/01/2999", true},   {"01/01/3000", false},
               {"01-01-2024", false},  {"aa/01/2024", false},
               {"01/01/20245", false}, {"", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidDateString(c.Text), c.Valid) << c.Text;
}

TEST(FileNames, Cases) {
  const struct {
    const char* Text;
    bool Valid;
  } cases[] = {{"report.pdf", true},  {"what?.pdf", false},   {".hidden", false}, {"name.", false},
               {" lead", false},      {"trail ", false},      {"", false},        {"   ", false},
               {"a\tb", false},       {"a/b", false},         {"a\\b", false},    {"a:b", false},
               {"a|b", false},        {"a\"b", false},        {"a<b>", false},    {"a*", false},
               {"caf\xe9.txt", true}, {"two words.txt", true}};
  for (const auto& c : cases) EXPECT_EQ(IsValidFileName(c.Text), c.Valid) << c.Text;
}

}  // namespace
}  // namespace tb
