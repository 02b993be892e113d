// Fields: values of every type through the record buffer, texts through DisplayFormat and
// EditFormat with an explicit format value, validation and text events, null handling.
#include "platform/db/field.h"

#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "platform/db/fieldkinds.h"
#include "platform/db/testing/memdataset.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using testing::TMemDataSet;

// One record with one field of each type, in edit state.
class FieldTest : public ::testing::Test {
 protected:
  // Opening without fields made in code lets the dataset create one per definition, and Append
  // leaves an edit state in which tests can set values at once. Every column starts out null.
  void SetUp() override {
    struct Def {
      const char* name;
      TFieldType type;
      int size;
    } const defs[] = {
        {"Str", ftString, 10},    {"Fixed", ftFixedChar, 4}, {"Wide", ftWideString, 8},
        {"Small", ftSmallint, 0}, {"Int", ftInteger, 0},     {"Word", ftWord, 0},
        {"Large", ftLargeint, 0}, {"Auto", ftAutoInc, 0},    {"Bool", ftBoolean, 0},
        {"Float", ftFloat, 0},    {"Money", ftCurrency, 0},  {"Bcd", ftBCD, 4},
        {"Date", ftDate, 0},      {"Time", ftTime, 0},       {"Stamp", ftDateTime, 0},
        {"TS", ftTimeStamp, 0},   {"Memo", ftMemo, 0},       {"WMemo", ftWideMemo, 0},
        {"Blob", ftBlob, 0},      {"Pic", ftGraphic, 0},     {"Bytes", ftBytes, 4},
        {"VarBytes", ftVarBytes, 6}, {"Guid", ftGuid, 38},
    };
    for (const Def& d : defs) ds.FieldDefs().Add(d.name, d.type, d.size);
    ds.Open();
    ds.Append();
  }
  TField* F(const char* name) { return ds.FieldByName(name); }
  TMemDataSet ds;
};

TEST_F(FieldTest, EveryTypeHasItsFieldClass) {
  struct Row {
    const char* name;
    const char* className;
  } const rows[] = {
      {"Str", "TStringField"},      {"Fixed", "TStringField"},     {"Wide", "TWideStringField"},
      {"Small", "TSmallintField"},  {"Int", "TIntegerField"},      {"Word", "TWordField"},
      {"Large", "TLargeintField"},  {"Auto", "TAutoIncField"},     {"Bool", "TBooleanField"},
      {"Float", "TFloatField"},     {"Money", "TCurrencyField"},   {"Bcd", "TBCDField"},
      {"Date", "TDateField"},       {"Time", "TTimeField"},        {"Stamp", "TDateTimeField"},
      {"TS", "TSQLTimeStampField"}, {"Memo", "TMemoField"},        {"WMemo", "TWideMemoField"},
      {"Blob", "TBlobField"},       {"Pic", "TGraphicField"},      {"Bytes", "TBytesField"},
      {"VarBytes", "TVarBytesField"}, {"Guid", "TGuidField"},
  };
  // Str and Fixed share TStringField, so the class name alone does not tell those two column types
  // apart.
  for (const Row& r : rows) EXPECT_EQ(F(r.name)->ClassName(), r.className) << r.name;
}

TEST_F(FieldTest, ValuesRoundTripThroughTheRecord) {
  const TDateTime when = EncodeDate(2024, 3, 1) + EncodeTime(13, 45, 30, 250);
  // Input and expected output differ where the column changes the value: "longer than ten" is cut
  // to the 10 bytes of Str, "ab" in the 4-byte Bytes column is padded with two zero bytes, and
  // VarBytes keeps 6 of 8 bytes. Fixed must keep its trailing spaces. The Blob text begins with a
  // zero byte, so its length of 3 is given explicitly. Currency raw values count ten-thousandths,
  // so 123456789 is 12345.6789 and uses all four decimals of Bcd.
  struct Row {
    const char* name;
    Variant in;
    Variant out;  // AsVariant after posting
  } const rows[] = {
      {"Str", "hello", "hello"},
      {"Str", "longer than ten", "longer tha"},
      {"Fixed", "ab  ", "ab  "},
      {"Wide", "caf\xE9", "caf\xE9"},
      {"Small", -32768, int16_t(-32768)},
      {"Int", 2000000000, 2000000000},
      {"Word", 65535, 65535},
      {"Large", int64_t(9000000000000), int64_t(9000000000000)},
      {"Bool", true, true},
      {"Float", 1.25, 1.25},
      {"Money", Currency::FromRaw(-12345000), Currency::FromRaw(-12345000)},
      {"Bcd", Currency::FromRaw(123456789), Currency::FromRaw(123456789)},
      {"Date", Variant::FromDate(EncodeDate(2024, 3, 1)), Variant::FromDate(EncodeDate(2024, 3, 1))},
      {"Time", Variant::FromDate(EncodeTime(13, 45, 30, 250)),
       Variant::FromDate(EncodeTime(13, 45, 30, 250))},
      {"Stamp", Variant::FromDate(when), Variant::FromDate(when)},
      {"TS", Variant::FromDate(when), Variant::FromDate(when)},
      {"Memo", std::string(3000, 'm'), std::string(3000, 'm')},
      {"WMemo", "na\xEFve", "na\xEFve"},
      {"Blob", std::string("\0\1\2", 3), std::string("\0\1\2", 3)},
      {"Bytes", "ab", std::string("ab\0\0", 4)},
      {"VarBytes", "abcdefgh", "abcdef"},
      {"Guid", "{00000000-0000-0000-0000-000000000001}", "{00000000-0000-0000-0000-000000000001}"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // On the first pass the record appended by SetUp is still unposted when Edit is called; later
    // passes edit the posted record.
    ds.Edit();
    F(r.name)->SetAsVariant(r.in);
    ds.Post();
    // Read after Post, so the comparison covers the stored record and not just the edit buffer.
    EXPECT_EQ(F(r.name)->AsVariant(), r.out) << VarToStr(F(r.name)->AsVariant());
    EXPECT_FALSE(F(r.name)->IsNull());
    ds.Edit();
    // Clearing after a real value shows that null replaces it, and that AsString then gives an
    // empty text instead of raising.
    F(r.name)->Clear();
    ds.Post();
    EXPECT_TRUE(F(r.name)->IsNull());
    EXPECT_TRUE(F(r.name)->AsVariant().IsNull());
    EXPECT_EQ(F(r.name)->AsString(), "");
  }
}

TEST_F(FieldTest, OutOfRangeAndBadTextsAreRefused) {
  // Each row fails for its own reason: 40000 is above 32767, -1 is below an unsigned range, "12x"
  // has a trailing letter, and "1,5" uses a comma while the default format settings expect a
  // point.
  struct Row {
    const char* name;
    const char* text;
    const char* message;
  } const rows[] = {
      {"Small", "40000",
       "40000 is not a valid value for field 'Small'. The allowed range is -32768 to 32767"},
      {"Word", "-1", "-1 is not a valid value for field 'Word'. The allowed range is 0 to 65535"},
      {"Int", "12x", "'12x' is not a valid integer value for field 'Int'"},
      {"Float", "1,5", "'1,5' is not a valid floating point value for field 'Float'"},
      {"Bool", "maybe", "'maybe' is not a valid boolean value for field 'Bool'"},
  };
  for (const Row& r : rows) {
    try {
      F(r.name)->SetAsString(r.text);
      // Reached only when the setter accepted the text. It records a failure without leaving the
      // loop, so the remaining rows still run.
      ADD_FAILURE() << r.name;
    } catch (const EDatabaseError& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  try {
    (void)F("Bool")->AsDateTime();
    FAIL();
  } catch (const EDatabaseError& e) {
    // TBooleanField has no date form, so the refusal names both the field and the requested type.
    EXPECT_STREQ(e.what(), "Cannot access field 'Bool' as type DateTime");
  }
}

TEST_F(FieldTest, CurrencyDisplayFormatIgnoresTheProcessLocale) {
  // A process locale with a comma decimal (when the machine has one) must change nothing.
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  // The cast relies on the dataset creating a TCurrencyField for ftCurrency, which
  // EveryTypeHasItsFieldClass checks.
  auto* money = static_cast<TCurrencyField*>(F("Money"));
  // The part after the semicolon formats negative values, so the minus sign in the result comes
  // from the format itself.
  money->SetDisplayFormat("#,0.00;-#,0.00");
  money->SetAsFloat(-1234.5);
  EXPECT_EQ(money->DisplayText(), "-1,234.50");
  EXPECT_EQ(money->Text(), "-1,234.50");  // no EditFormat: the display format
  // Once an edit format is set, Text follows it and loses the grouping, while DisplayText keeps
  // its own format.
  money->SetEditFormat("0.00");
  EXPECT_EQ(money->Text(), "-1234.50");
  money->SetDisplayFormat("");
  EXPECT_EQ(money->DisplayText(), "($1,234.50)");  // money form of the format value
  // A comma-decimal format value changes the separators, not the process.
  TFormatSettings de = DefaultFormatSettings();
  de.DecimalSeparator = ',';
  de.ThousandSeparator = '.';
  // The field was created before this call, yet follows it, because format settings are looked up
  // through the dataset at each use.
  ds.SetFormatSettings(de);
  // In the format, comma and point only mark grouping and decimals; the characters written come
  // from the settings, hence "-1.234,50". With a single section, the minus sign is added to
  // negative values.
  money->SetDisplayFormat("#,0.00");
  EXPECT_EQ(money->DisplayText(), "-1.234,50");
  // With a comma as decimal separator this text is valid, though "1,5" is refused under the
  // default settings.
  F("Float")->SetAsString("2,5");
  EXPECT_EQ(F("Float")->AsFloat(), 2.5);
  // The locale belongs to the whole process, so it is put back for the tests that follow. EXPECT
  // failures do not leave the function, so this line is still reached after one.
  if (german) std::setlocale(LC_ALL, "C");
}

TEST_F(FieldTest, DateFieldsShowTheirFormatValue) {
  auto* date = static_cast<TDateField*>(F("Date"));
  // The first of March reads differently day first and month first, so 01/03 and 03/01 show which
  // format was applied.
  date->SetAsDateTime(EncodeDate(2024, 3, 1));
  EXPECT_EQ(date->DisplayText(), "01/03/2024");
  TFormatSettings us = DefaultFormatSettings();
  us.ShortDateFormat = "mm/dd/yyyy";
  ds.SetFormatSettings(us);
  EXPECT_EQ(date->DisplayText(), "03/01/2024");
  date->SetDisplayFormat("dd/mm/yyyy");
  EXPECT_EQ(date->DisplayText(), "01/03/2024");
  // Unlike the currency field, a date field does not fall back on its display format for the edit
  // text.
  EXPECT_EQ(date->Text(), "03/01/2024");  // edit text: the short date format
  // 25 cannot be a month, so this text parses only if the month-first short date format is used
  // for input.
  date->SetAsString("12/25/2024");
  EXPECT_EQ(date->AsDateTime(), EncodeDate(2024, 12, 25));
  F("Time")->SetAsString("13:05");
  // Seconds missing from the input are taken as zero and still written out.
  EXPECT_EQ(F("Time")->AsString(), "13:05:00");
}

// Without a display format, 0.1 shows no binary rounding digits, 1e20 switches to exponent form,
// and the Bcd value 1.5 (raw 15000) drops its trailing zeros.
TEST_F(FieldTest, NumberTextsWithoutFormats) {
  struct Row {
    const char* name;
    Variant value;
    const char* display;
  } const rows[] = {
      {"Int", 1234, "1234"},           {"Float", 0.1, "0.1"},
      {"Float", 1e20, "1E20"},         {"Large", int64_t(-5), "-5"},
      {"Bcd", Currency::FromRaw(15000), "1.5"}, {"Bool", false, "False"},
  };
  for (const Row& r : rows) {
    F(r.name)->SetAsVariant(r.value);
    EXPECT_EQ(F(r.name)->DisplayText(), r.display) << r.name;
  }
  static_cast<TIntegerField*>(F("Int"))->SetDisplayFormat("#,0");
  EXPECT_EQ(F("Int")->DisplayText(), "1,234");
  // The text for True comes first, then the one for False. Bool still holds False from the last
  // row of the table, so "No" is expected.
  static_cast<TBooleanField*>(F("Bool"))->SetDisplayValues("Yes;No");
  EXPECT_EQ(F("Bool")->DisplayText(), "No");
  // The lone lower-case "y" must be accepted for "Yes".
  F("Bool")->SetAsString("y");
  EXPECT_TRUE(F("Bool")->AsBoolean());
}

TEST_F(FieldTest, BlobTextsInAGrid) {
  // Letter case tells the two states apart in a grid: lower case for a null memo, upper case for
  // one with content. The edit text gives the content itself.
  EXPECT_EQ(F("Memo")->DisplayText(), "(memo)");
  F("Memo")->SetAsString("text");
  EXPECT_EQ(F("Memo")->DisplayText(), "(MEMO)");
  EXPECT_EQ(F("Memo")->Text(), "text");
  EXPECT_EQ(F("Pic")->DisplayText(), "(graphic)");
  EXPECT_EQ(static_cast<TBlobField*>(F("Memo"))->BlobSize(), 4);
  // Cancel abandons the appended record and with it the edit state, so the setter below has to
  // raise.
  ds.Cancel();
  ds.First();
  EXPECT_THROW(F("Memo")->SetAsString("x"), EDatabaseError);  // browse state
}

TEST_F(FieldTest, OnValidateSeesTheNewValueAndCanRefuseIt) {
  TField* amount = F("Int");
  amount->SetAsInteger(5);
  // Inside the handler AsInteger returns the value being assigned, not the stored 5; that is how
  // -1 can be refused before it reaches the record.
  amount->OnValidate = [](TField& f) {
    if (f.AsInteger() < 0) throw EDatabaseError("Amount cannot be negative");
  };
  EXPECT_THROW(amount->SetAsInteger(-1), EDatabaseError);
  // The old value is readable again after the exception, which also shows that Validate resets its
  // state when the handler throws.
  EXPECT_EQ(amount->AsInteger(), 5);
  amount->SetAsInteger(7);
  EXPECT_EQ(amount->AsInteger(), 7);
  int changes = 0;
  amount->OnChange = [&](TField&) { ++changes; };
  amount->SetAsInteger(8);
  // One successful set fires the event exactly once.
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds.Modified());
}

TEST_F(FieldTest, TextEventsReplaceTheTexts) {
  TField* code = F("Str");
  code->SetAsString("abc");
  code->OnGetText = [](TField&, std::string& text, bool displayText) {
    // Only the display text is wrapped, so the edit text stays "abc" and could be typed back
    // unchanged.
    if (displayText) text = "<" + text + ">";
  };
  // The handler stores through SetAsString; calling SetText here would run the handler again
  // without end.
  code->OnSetText = [](TField& f, const std::string& text) { f.SetAsString(text + "!"); };
  EXPECT_EQ(code->DisplayText(), "<abc>");
  EXPECT_EQ(code->Text(), "abc");
  code->SetText("x");
  EXPECT_EQ(code->AsString(), "x!");
}

TEST_F(FieldTest, PresentationDefaults) {
  EXPECT_EQ(F("Str")->DisplayLabel(), "Str");
  F("Str")->SetDisplayLabel("Code");
  EXPECT_EQ(F("Str")->DisplayName(), "Code");
  EXPECT_EQ(F("Int")->Alignment(), taRightJustify);
  EXPECT_EQ(F("Str")->DisplayWidth(), 10);
  EXPECT_TRUE(F("Str")->Visible());
  // FieldNo counts columns from 1, while Index counts display positions from 0.
  EXPECT_EQ(F("Str")->FieldNo(), 1);
  EXPECT_EQ(F("Str")->Index(), 0);
  // Moves the field while the dataset is open, which SetIndex permits.
  F("Str")->SetIndex(2);
  EXPECT_EQ(ds.Fields()[2], F("Str"));
}

TEST(FieldBinding, PersistentFieldOfTheWrongTypeIsRefusedAtOpen) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Code", ftString, 10);
  // Owned by the dataset, which frees it, so the test does not delete it.
  auto* f = new TIntegerField(&ds);
  f->SetFieldName("Code");
  // Binding succeeds despite the wrong class, because the type is compared with the column
  // definition only when the dataset opens.
  f->SetDataSet(&ds);
  try {
    ds.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Type mismatch for field 'Code', expecting: Integer actual: String");
  }
  // The refusal must leave the dataset closed, not half open.
  EXPECT_FALSE(ds.Active());
}

TEST(FieldBinding, PersistentFieldsBindWhileTheDatasetIsClosed) {
  TMemDataSet ds;
  ds.FieldDefs().Add("Code", ftString, 10);
  ds.Open();
  // Declared after ds and without an owner, so it is destroyed first and takes itself out of the
  // list while the dataset still exists.
  TStringField extra(nullptr);
  extra.SetFieldName("Code");
  EXPECT_THROW(extra.SetDataSet(&ds), EDatabaseError);  // open
  ds.Close();
  // The default field "Code" made by the first Open must be gone after Close, or this call would
  // raise the duplicate name error.
  extra.SetDataSet(&ds);
  TStringField twin(nullptr);
  twin.SetFieldName("Code");
  try {
    // The duplicate is found before anything is changed, so twin stays unbound and extra remains
    // the only field.
    twin.SetDataSet(&ds);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Duplicate field name 'Code'");
  }
  ds.Open();
  // One persistent field is enough to stop the creation of default fields.
  EXPECT_FALSE(ds.DefaultFields());
  EXPECT_EQ(ds.FieldCount(), 1);
  // No size was ever set on this field; opening takes it from the definition.
  EXPECT_EQ(extra.Size(), 10);  // the dataset's width
  ds.Close();
}

}  // namespace
}  // namespace tb
