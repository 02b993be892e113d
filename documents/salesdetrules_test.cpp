// The document entry rules as tables of cases.
#include "documents/salesdetrules.h"

#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

// Pins the exact messages, captions and amounts that the pure rule functions return, so a change
// of wording, check order or rounding shows up as a failed row. Most tests loop over a local array
// of inputs and expected results and stream a field of the row into the assertion to tell which
// one failed. Kinds are fetched through a short helper from the shared kind table, and the facts a
// form would look up, such as duplicate records or price rows, are filled in by hand. The tests
// share no state and can run in any order.
const TSalesKind& Kind(TSalesKindId id) { return SalesKind(id); }

// The last digits of a code do not give its mode: 1000910 changes a debtors' invoice while 1002210
// adds from another consignment. The mode therefore has to come from the kind's own entry codes,
// not from arithmetic on the tag.
TEST(SalesdetRules, TheTagNamesKindAndMode) {
  const struct {
    int32_t Tag;
    TSalesKindId Kind;
    TDocMode Mode;
  } cases[] = {
      {1000905, TSalesKindId::DebtorInvoice, TDocMode::Add},
      {1000907, TSalesKindId::DebtorInvoice, TDocMode::AddFrom},
      {1000910, TSalesKindId::DebtorInvoice, TDocMode::Change},
      {1000915, TSalesKindId::DebtorInvoice, TDocMode::Display},
      {1002205, TSalesKindId::Consignment, TDocMode::Add},
      {1002210, TSalesKindId::Consignment, TDocMode::AddFrom},
      {1002215, TSalesKindId::Consignment, TDocMode::Change},
      {1002220, TSalesKindId::Consignment, TDocMode::Display},
      {2001010, TSalesKindId::CreditorInvoice, TDocMode::Change},
      {2002305, TSalesKindId::CreditorCredit, TDocMode::Add},
      {2002007, TSalesKindId::PurchaseOrder, TDocMode::AddFrom},
      {2012010, TSalesKindId::WarrantyBill, TDocMode::Change},
      {2012015, TSalesKindId::WarrantyBill, TDocMode::Display},
  };
  for (const auto& c : cases) {
    const TDocTag t = DocTagOf(c.Tag);
    // ASSERT rather than EXPECT, because the next line dereferences Kind; an unknown code would
    // otherwise end in a null dereference instead of a failed test.
    ASSERT_NE(t.Kind, nullptr) << c.Tag;
    EXPECT_EQ(t.Kind->Id, c.Kind) << c.Tag;
    EXPECT_EQ(t.Mode, c.Mode) << c.Tag;
  }
  // A code outside the entry codes gives a null Kind, which callers must test before using it.
  EXPECT_EQ(DocTagOf(1000900).Kind, nullptr);
  EXPECT_EQ(LineTagOf(code::DebtorsConsignmentDeliveryLinesChange).Kind->Id, TSalesKindId::Consignment);
  EXPECT_EQ(LineTagOf(code::CreditorsInvoiceLinesDisplay).Mode, TEntryMode::Display);
}

TEST(SalesdetRules, CaptionsFollowKindModeAndOrigin) {
  const struct {
    TSalesKindId Kind;
    TDocMode Mode;
    // Drill asks for the batch in the caption and Auto marks an invoice created from items to
    // invoice. The purchase order row sets Drill yet expects no batch suffix, so the kind decides
    // as well as the flag.
    bool Drill, Auto;
    const char* Caption;
  } cases[] = {
      {TSalesKindId::DebtorInvoice, TDocMode::Add, false, false, "Adding Debtors' Invoices (Count: 1)"},
      {TSalesKindId::DebtorInvoice, TDocMode::Change, true, false, "Changing Debtors' Invoices (Batch ID: B1)"},
      {TSalesKindId::DebtorInvoice, TDocMode::Change, false, true, "Changing AUTO Created Debtors' Invoices"},
      {TSalesKindId::DebtorInvoice, TDocMode::AddFrom, false, false, "Adding From Debtors' Invoices (Count: 1)"},
      {TSalesKindId::Quotation, TDocMode::Add, false, false, "Adding Quotations (Count: 1)"},
      {TSalesKindId::PurchaseOrder, TDocMode::Change, true, false, "Changing Purchase Orders"},
      {TSalesKindId::CreditorCredit, TDocMode::Display, false, false, "Displaying Creditors' Credit Notes"},
      {TSalesKindId::WarrantyBill, TDocMode::Change, false, false, "Changing Warranty Claims Debtors' Invoices"},
      {TSalesKindId::Consignment, TDocMode::Display, false, false,
       "Displaying Debtors' Consignment Deliveries"},
  };
  // Count 1 and batch "B1" go in for every row, so the rows whose captions lack them also prove
  // that the mode or kind leaves them out.
  for (const auto& c : cases) EXPECT_EQ(EntryCaption(Kind(c.Kind), c.Mode, 1, c.Drill, "B1", c.Auto), c.Caption);
  EXPECT_EQ(LineCaption(Kind(TSalesKindId::DebtorInvoice), TEntryMode::Add, 1),
            "Adding Sales Invoice Details (Count: 1)");
  // The count of 3 must not appear: a line caption carries the count when adding, not when
  // changing.
  EXPECT_EQ(LineCaption(Kind(TSalesKindId::DebtorCredit), TEntryMode::Change, 3),
            "Changing Debtors' Credit Note Details");
  EXPECT_EQ(LineCaption(Kind(TSalesKindId::WarrantyBill), TEntryMode::Add, 2),
            "Adding Warranty Claims Sales Invoice Details (Count: 2)");
  EXPECT_EQ(ItemCountText(1), "1 item");
  // Zero takes the plural; the singular is for exactly one.
  EXPECT_EQ(ItemCountText(0), "0 items");
}

// Whether a blank number passes depends on kind and state: a new debtors' invoice may be blank,
// but not once it is being changed; a creditors' invoice needs its number from the start; a
// warranty bill may stay blank until its number is assigned.
TEST(SalesdetRules, NumberChecks) {
  const struct {
    TSalesKindId Kind;
    const char* Number;
    // Duplicates are judged by record, not by text. Found {7} with Own 7 is the document itself
    // and passes; Found {7, 8} with Own 7 still leaves 8, a duplicate. When adding, Own stays 0,
    // so Found {7} is refused.
    TNumberFacts Facts;
    const char* Message;
  } cases[] = {
      {TSalesKindId::DebtorInvoice, "", {}, ""},
      {TSalesKindId::DebtorInvoice, "", {.Changing = true}, "Field cannot be blank"},
      {TSalesKindId::CreditorInvoice, "", {}, "Field cannot be blank"},
      {TSalesKindId::WarrantyBill, "", {.Changing = true}, ""},
      {TSalesKindId::WarrantyBill, "", {.Changing = true, .BillAssigned = true}, "Field cannot be blank"},
      {TSalesKindId::DebtorInvoice, "!?", {}, "Invoice number cannot be !?"},
      {TSalesKindId::DebtorCredit, "!?", {}, "Credit Note number cannot be !?"},
      {TSalesKindId::DebtorInvoice, "INV9", {.ItemsToInvoice = true}, "Invoice number must be !? only"},
      {TSalesKindId::DebtorInvoice, "!?", {.ItemsToInvoice = true}, ""},
      {TSalesKindId::DebtorInvoice, "inv001", {.Found = {7}}, "Duplicate invoice number found"},
      {TSalesKindId::DebtorInvoice, "inv001", {.Changing = true, .Found = {7}, .Own = 7}, ""},
      {TSalesKindId::PurchaseOrder, "po1", {.Changing = true, .Found = {7, 8}, .Own = 7},
       "Duplicate purchase order number found"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocNumberMessage(Kind(c.Kind), c.Number, c.Facts), c.Message) << c.Number << " " << c.Message;
  }
}

// The ranges overlap on purpose of order: 1 February 2026 breaks the batch range, the GST lock and
// the fiscal-year start together. The invoice reports the batch, while a quotation or an
// items-to-invoice invoice skips that rule and reports the GST lock.
TEST(SalesdetRules, DateRulesInTheirOrder) {
  TEntryDateFacts f;
  f.EntryFrom = EncodeDate(2026, 1, 1);
  f.EntryTo = EncodeDate(2026, 12, 31);
  f.BatchesOn = true;
  f.BatchStart = EncodeDate(2026, 3, 1);
  f.BatchEnd = EncodeDate(2026, 3, 31);
  f.GstLockOn = true;
  // The lock date itself is refused: 10 March fails and 11 March is the first date past this rule.
  f.GstLockDate = EncodeDate(2026, 3, 10);
  // Lies after the batch's last day, so an invoice date inside the batch that clears the GST lock
  // still meets the fiscal-year rule.
  f.FiscalYearStart = EncodeDate(2026, 4, 1);
  const TSalesKind& inv = Kind(TSalesKindId::DebtorInvoice);
  const TSalesKind& qt = Kind(TSalesKindId::Quotation);
  const struct {
    const TSalesKind* K;
    TDateTime Date;
    bool Items;
    const char* Message;
  } cases[] = {
      {&inv, EncodeDate(2025, 12, 31), false,
       "Date is not within the preference's allowed date range of 01/01/2026 to 31/12/2026"},
      {&inv, EncodeDate(2026, 2, 1), false, "Date is not within the batch's date range of 01/03/2026 to 31/03/2026"},
      {&inv, EncodeDate(2026, 2, 1), true, "Date must be after the last GST ending tax period of 10/03/2026"},
      {&qt, EncodeDate(2026, 2, 1), false, "Date must be after the last GST ending tax period of 10/03/2026"},
      {&inv, EncodeDate(2026, 3, 10), false, "Date must be after the last GST ending tax period of 10/03/2026"},
      {&inv, EncodeDate(2026, 3, 11), false, "Date cannot be earlier than 01/04/2026"},
      {&qt, EncodeDate(2026, 3, 11), false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DocDateMessage(*c.K, c.Date, f, c.Items), c.Message) << c.Message;
  }
  // Lifts the fiscal-year rule: the same 11 March that was refused for an invoice above now
  // passes.
  f.AllowPrevYearUpdates = true;
  EXPECT_EQ(DocDateMessage(inv, EncodeDate(2026, 3, 11), f), "");
}

// The mobile number appears under the "Tel" label when the telephone is blank, and the bracket
// goes when there is nothing to put in it. Without a contact the whole text is empty, even if
// numbers are known.
TEST(SalesdetRules, AttentionJoinsContactTelephoneAndFax) {
  const struct {
    const char *Cp, *Tel, *Hp, *Fax, *Text;
  } cases[] = {
      {"Lim", "03-1234567", "", "", "Lim (Tel: 03-1234567)"},
      {"Lim", "03-1234567", "", "03-7654321", "Lim (Tel: 03-1234567, Fax: 03-7654321)"},
      {"Lim", "", "012-3456789", "", "Lim (Tel: 012-3456789)"},
      {"Lim", "", "", "03-7654321", "Lim (Fax: 03-7654321)"},
      {"Lim", "", "", "", "Lim"},
      {"", "03-1234567", "", "03-7654321", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AttentionText(c.Cp, c.Tel, c.Hp, c.Fax), c.Text) << c.Text;
  EXPECT_EQ(CashDebtorAttention("Tan", "012-1"), "Tan (012-1)");
  EXPECT_EQ(CashDebtorAttention("Tan", ""), "Tan");
}

// Cash rounding goes to the nearest 0.05 and is kept as a signed difference: 10.02 gives -0.02 and
// 10.00, 10.03 gives 0.02 and 10.05. SubTotal keeps the amount before rounding.
TEST(SalesdetRules, TotalsWithCashRounding) {
  const struct {
    double Gross, Net, Rounding, Rounded;
  } cases[] = {{10.02, 10.02, -0.02, 10.00}, {10.03, 10.03, 0.02, 10.05}, {10.05, 10.05, 0, 10.05},
               {10.09, 10.09, 0.01, 10.10}};
  for (const auto& c : cases) {
    TTotalsInput in;
    // The second line has no stock record, so its 99 must stay out; counted, it would turn 10.02
    // into 109.02.
    in.Lines = {{.HasStock = true, .Gross = c.Gross}, {.HasStock = false, .Gross = 99}};
    in.CashRounding = true;
    in.ComputeRounding = true;
    const TDocTotals t = RecalcDocumentTotals(in);
    EXPECT_DOUBLE_EQ(t.SubTotal, c.Net) << c.Gross;
    EXPECT_DOUBLE_EQ(t.Rounding, c.Rounding) << c.Gross;
    EXPECT_DOUBLE_EQ(t.Net, c.Rounded) << c.Gross;
  }
  TTotalsInput in;
  // Gross is taken after line discounts: 100 less 10% is 90, 50 less 5 is 45, together 135. The
  // 10% header discount takes 13.50 and leaves 121.50 taxable; line GST 5.40 and header GST 1.00
  // bring the net to 127.90.
  in.Lines = {{.HasStock = true, .Gross = 100, .DiscPrct = 10, .TaxAmt = 5.40},
              {.HasStock = true, .Gross = 50, .DiscAmt = 5, .TaxAmt = 0}};
  in.DiscPrct = 10;
  in.HeaderGst = 1.00;
  in.StoredRounding = 0.03;  // no cash rounding: the stored value plays no part
  const TDocTotals t = RecalcDocumentTotals(in);
  EXPECT_DOUBLE_EQ(t.Gross, 135.00);
  EXPECT_DOUBLE_EQ(t.HeaderDiscount, 13.50);
  EXPECT_DOUBLE_EQ(t.Taxable, 121.50);
  EXPECT_DOUBLE_EQ(t.LineGst, 5.40);
  EXPECT_DOUBLE_EQ(t.Net, 127.90);
  EXPECT_DOUBLE_EQ(t.Rounding, 0);
}

TEST(SalesdetRules, LineAmounts) {
  const struct {
    TLineInput In;
    // Filled by position: gross, computed discount, discount in force, GST, net. With a typed
    // discount of 2 beside 10%, the typed amount wins and the computed one is 0. Under ManCalc the
    // typed gross 50 and GST 5 stand, although 6% would give 3.
    TLineAmounts Out;
  } cases[] = {
      {{.Qty = 1, .UnitPrice = 100, .DiscAmt = 3.33, .Rate = 6}, {100, 0, 3.33, 5.80, 102.47}},
      {{.Qty = 1, .UnitPrice = 33.33, .DiscPrct = 10}, {33.33, 3.33, 3.33, 0, 30.00}},
      {{.Qty = 1, .UnitPrice = 33.33, .DiscAmt = 2, .DiscPrct = 10}, {33.33, 0, 2, 0, 31.33}},
      {{.Qty = 3, .UnitPrice = 1.3333, .Rate = 6}, {4.00, 0, 0, 0.24, 4.24}},
      {{.Qty = 1, .TypedGross = 50, .TypedGst = 5, .Rate = 6, .ManCalc = true}, {50, 0, 0, 5, 55}},
      {{.Qty = 1, .UnitPrice = 100, .Rate = 6, .GstOn = false}, {100, 0, 0, 0, 100}},
  };
  for (const auto& c : cases) {
    const TLineAmounts a = RecalcLineAmounts(c.In);
    // The expected net serves as the row's label in these assertions, as it differs from row to
    // row; a new row should keep it unique.
    EXPECT_DOUBLE_EQ(a.Gross, c.Out.Gross) << c.Out.Net;
    EXPECT_DOUBLE_EQ(a.ComputedDiscount, c.Out.ComputedDiscount) << c.Out.Net;
    EXPECT_DOUBLE_EQ(a.Discount, c.Out.Discount) << c.Out.Net;
    EXPECT_DOUBLE_EQ(a.Gst, c.Out.Gst) << c.Out.Net;
    EXPECT_DOUBLE_EQ(a.Net, c.Out.Net) << c.Out.Net;
  }
}

TEST(SalesdetRules, PriceOfANewLine) {
  // Start, end, price, discount amount and discount percentage, by position. Both end dates count
  // as inside: 31 March takes 80 with its discounts, 1 April falls back to the base price of 100.
  const TSpecialPrice row{EncodeDate(2026, 1, 1), EncodeDate(2026, 3, 31), 80, 2, 5};
  auto facts = [&](int level, int32_t salesman, TDateTime date) {
    TPriceFacts f;
    f.PartyFound = true;
    f.Level = level;
    f.StockFound = true;
    f.BasePrice[0] = 100;
    f.BasePrice[3] = 93;
    f.Salesman = salesman;
    // The row is set in every case built here, so the cases that expect a base price show it being
    // passed over: for a price level of 3, for a date outside it, and for a salesman of 0.
    f.Row = row;
    f.DocDate = date;
    return f;
  };
  const struct {
    TPriceFacts Facts;
    TLinePrice Price;
    const char* Case;
  } cases[] = {
      {facts(3, 4, EncodeDate(2026, 2, 1)), {93, 0, 0}, "level 3: its base price, no discounts"},
      {facts(0, 4, EncodeDate(2026, 3, 31)), {80, 2, 5}, "the row on its last day"},
      {facts(0, 4, EncodeDate(2026, 4, 1)), {100, 0, 0}, "the day after the row"},
      {facts(0, 0, EncodeDate(2026, 2, 1)), {100, 0, 0}, "no salesman"},
      {TPriceFacts{}, {0, 0, 0}, "no party"},
  };
  // Compares doubles exactly through the defaulted operator==, which holds because the expected
  // prices are plain copies of the inputs, with no arithmetic.
  for (const auto& c : cases) EXPECT_EQ(LookupUnitPrice(c.Facts), c.Price) << c.Case;
}

TEST(SalesdetRules, LineTaxCodeAndGstChecks) {
  const struct {
    const char* Code;
    char Side;
    // Facts left out default to false, so each refused row has to set the facts that earlier
    // checks need. A code that passes must exist, have a valid GL code, match the side's letter
    // and meet no header tax code.
    TTaxCodeFacts Facts;
    const char* Message;
  } taxCases[] = {
      {"", 'S', {}, ""},
      {"XX", 'S', {}, "Code is not valid"},
      {"SR", 'S', {.Exists = true, .HeaderHasTaxCode = true, .GlValid = true, .TypeLetter = 'S'},
       "The detail section cannot have a tax code if the tax code is already in the header"},
      {"SR", 'S', {.Exists = true, .TypeLetter = 'S'},
       "GL code associated with tax code (in tax code table) is not valid"},
      {"TX", 'S', {.Exists = true, .GlValid = true, .TypeLetter = 'P'}, "You are only allowed to enter supply tax codes"},
      {"SR", 'P', {.Exists = true, .GlValid = true, .TypeLetter = 'S'},
       "You are only allowed to enter purchase tax codes"},
      {"SR", 'S', {.Exists = true, .GlValid = true, .TypeLetter = 'S'}, ""},
  };
  for (const auto& c : taxCases) EXPECT_EQ(LineTaxCodeMessage(c.Code, c.Side, c.Facts), c.Message) << c.Message;

  const struct {
    // TaxCodeBlank defaults to true, so the second row breaks two rules and shows that the
    // negative value is reported first. A negative GST passes when both NonStock and
    // AnyValueForNonStock are set, and a GST of 0 needs no tax code.
    TLineGstFacts Facts;
    const char* Message;
  } gstCases[] = {
      {{.Gst = 0, .Gross = 0}, ""},
      {{.Gst = -1, .Gross = 10}, "Value must be more than or equal 0"},
      {{.Gst = -1, .Gross = 10, .NonStock = true, .AnyValueForNonStock = true, .TaxCodeBlank = false}, ""},
      {{.Gst = 5, .Gross = 0, .TaxCodeBlank = false}, "GST cannot be entered when the gross amount is zero"},
      {{.Gst = 5, .Gross = 100}, "GST amount cannot be entered if the tax code is blank"},
      {{.Gst = 5, .Gross = 100, .TaxCodeBlank = false, .HeaderGst = 1},
       "GST amount cannot be entered in the detail section as it is present in the header section"},
      {{.Gst = 5, .Gross = 100, .TaxCodeBlank = false}, ""},
  };
  for (const auto& c : gstCases) EXPECT_EQ(LineGstMessage(c.Facts), c.Message) << c.Message;
  EXPECT_EQ(ConsignmentStockMessage(true, 5, 0), "Duplicate stock code found");
  EXPECT_EQ(ConsignmentStockMessage(false, 5, 5), "");
  EXPECT_EQ(ConsignmentStockMessage(false, 6, 5), "Duplicate stock code found");
  // With 199 lines there is room for one more; at 200 the next is refused.
  EXPECT_EQ(DocLineRefusal(199), "");
  EXPECT_EQ(DocLineRefusal(200), "The maximum number of body lines is 200");
}

TEST(SalesdetRules, TheLineBufferAddsOnlyTheWorkColumnsTheTableLacks) {
  const std::string sql = LineBufferSql("arcn2", {"record", "salerecno", "invno", "expdate", "discamt"});
  // The column list given has discamt but not xdiscamt, so the work column must be added under its
  // alias.
  EXPECT_NE(sql.find("as xdiscamt"), std::string::npos);
  // invno is in the column list, so it must come from the table; a second column under that name
  // would clash with it.
  EXPECT_EQ(sql.find("as invno"), std::string::npos);
  EXPECT_NE(sql.find("0 as ordrec"), std::string::npos);
  // The left join keeps a line whose stock code has no match in stokdat; an inner join would drop
  // it from the buffer.
  EXPECT_NE(sql.find("from arcn2 a left join stokdat b"), std::string::npos);
}

// The third row has a country but no currency and an amount of 0, so two rules are broken; the
// zero amount is reported before the missing code. A declaration alone, with both codes blank, is
// refused just like an amount.
TEST(SalesdetRules, ForeignCurrencyChecksInOrder) {
  const struct {
    const char *Country, *Currency;
    double Amount, Gst;
    const char* Decl;
    TForexClose Result;
  } cases[] = {
      {"", "", 10, 0, "", {SForexNoCodes, TForexFocus::Amount}},
      {"", "", 0, 0, "F1", {SForexNoCodes, TForexFocus::Amount}},
      {"MY", "", 0, 0, "", {"Amount cannot be 0.00 when either the country or currency code is entered",
                             TForexFocus::Amount}},
      {"", "", 0, 0, "", {"", TForexFocus::None}},
      {"MY", "MYR", 10, 20, "", {SForexGstAboveAmount, TForexFocus::Amount}},
      {"MY", "MYR", 10, 1, "F1", {"", TForexFocus::None}},
  };
  for (const auto& c : cases) {
    const TForexClose r = ForexCloseCheck(c.Country, c.Currency, c.Amount, c.Gst, c.Decl);
    EXPECT_EQ(r.Message, c.Result.Message) << c.Country << c.Amount;
    EXPECT_EQ(r.Focus, c.Result.Focus) << c.Country << c.Amount;
  }
  // GST of 1 on an amount of 0 is refused here on the field itself, apart from the checks made on
  // closing.
  EXPECT_EQ(ForexGstMessage(1, 0), SForexGstWithoutAmount);
  EXPECT_EQ(ForexGstMessage(-1, 5), "Value cannot be negative");
  EXPECT_EQ(ForexGstMessage(1, 5), "");
}

TEST(SalesdetRules, HeaderGst) {
  EXPECT_DOUBLE_EQ(HeaderGstAmount(1000, 6), 60.00);
  // 33.33 x 6 / 100 is 1.9998, which rounds to 2.00.
  EXPECT_DOUBLE_EQ(HeaderGstAmount(33.33, 6), 2.00);
  EXPECT_EQ(HeaderGstAmountMessage(10, true), "GST amount must be 0.00 if the tax code is blank");
  EXPECT_EQ(HeaderGstAmountMessage(0, true), "");
  EXPECT_EQ(HeaderGstAmountMessage(-1, false), "Value cannot be negative");
  // The check receives neither taxable amount nor rate, so a typed amount that differs from the
  // computed one, such as 59.90 against 60.00, is accepted.
  EXPECT_EQ(HeaderGstAmountMessage(59.90, false), "");
}

}  // namespace
}  // namespace tb::documents
