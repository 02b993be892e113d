// The selection each report code shows, its look-ups and its Summary switch, as tables of cases.
#include "reports/repsel.h"

#include <gtest/gtest.h>

#include "reports/reports.h"

namespace tb {
namespace {

// One expected layout. The eight flags at the end are filled by position, so swapping two of them
// still compiles and shows up only as a failed or wrongly passing case.
struct TGroupCase {
  int Code;
  const char* Numbers;  // null: hidden
  const char* Dates;    // null: hidden
  const char* RangeGroup;
  bool Order, Range2, Arpcode, Stock2, Atrail, File, Criteria, Email;
};

// Runs a sample of codes through SelectionLayoutFor and compares captions and group flags. The
// codes are literal numbers, so a changed constant behind a code name makes the case fail.
TEST(SelectionLayout, EachCodeShowsItsGroupsWithTheirCaptions) {
  const TGroupCase cases[] = {
      {1000975, "Invoice Numbers (Press F2 To Select)", "Invoice Dates", "Selection Ranges", true,
       false, false, false, false, false, true, false},
      {1003035, "Credit Note Numbers (Press F2 To Select)", "Credit Note Dates",
       "Selection Ranges", true, false, false, false, false, false, true, false},
      {1002030, "Quotation Numbers (Press F2 To Select)", "Quotation Dates", "Selection Ranges",
       true, true, false, false, false, false, true, false},
      {1000945, "Invoice Numbers (Press F2 To Select)", nullptr,
       "Selection Range (Cancelled Transactions Will Be Skipped)", false, false, false, false,
       false, false, true, true},
      {1003040, "C/Note Numbers (Press F2 To Select)", nullptr,
       "Selection Range (Cancelled Transactions Will Be Skipped)", false, false, false, false,
       false, false, true, true},
      {4000000, "Debtor Codes (Press F2 To Select)", "Invoice Dates", "Selection Range", false,
       false, false, false, false, false, true, false},
      {4000015, nullptr, "Invoice Dates", "Selection Range", false, false, false, false, false,
       false, true, false},
      {4000003, nullptr, "Invoice Dates", "Selection Range", false, false, true, false, false,
       false, true, false},
      {4000045, "Debtor Codes (Press F2 To Select)", "Applicable Dates", "Selection Range", false,
       true, false, false, false, false, false, false},
      {4000050, "Debtor Codes (Press F2 To Select)", nullptr, "Selection Range", false, false,
       false, false, false, false, false, false},
      {1002275, "Debtor Codes (Press F2 To Select)", nullptr, "Selection Range", false, false,
       false, true, false, false, true, false},
      {2000135, "CSN Receipt Numbers (Press F2 To Select)", "CSN Receipt Dates",
       "Selection Ranges", true, false, false, false, false, false, false, false},
      {6000015, "User Names (Press F2 To Select)", "Logged Dates", "Selection Range", false, false,
       false, false, true, false, false, false},
      {4000845, nullptr, "Taxable Period", "Selection Range", false, false, false, false, false,
       true, false, false},
      {2008535, nullptr, "Fiscal Period", "Selection", false, false, false, false, false, false,
       false, false},
      {4001130, nullptr, "Expiry Dates", "Selection Range", false, false, false, false, false,
       false, false, false},
  };
  for (const TGroupCase& c : cases) {
    SCOPED_TRACE(c.Code);
    // Both GST switches are on and the transaction type is empty. Case 1003040 depends on this:
    // with either switch off its tax box would be hidden and Criteria would be false.
    const TSelectionLayout l = SelectionLayoutFor(c.Code, {true, true, ""});
    EXPECT_TRUE(l.Selection);
    // A hidden caption becomes "-" on both sides, so an empty optional and a null pointer compare
    // as equal. The comparison is by text, since one side is a std::string.
    EXPECT_EQ(l.Numbers.value_or("-"), c.Numbers ? c.Numbers : "-");
    EXPECT_EQ(l.Dates.value_or("-"), c.Dates ? c.Dates : "-");
    EXPECT_EQ(l.RangeGroup, c.RangeGroup);
    EXPECT_EQ(l.OrderBox.has_value(), c.Order);
    EXPECT_EQ(l.Range2, c.Range2);
    EXPECT_EQ(l.Arpcode, c.Arpcode);
    EXPECT_EQ(l.Stock2, c.Stock2);
    EXPECT_EQ(l.Atrail, c.Atrail);
    EXPECT_EQ(l.FileGroup, c.File);
    EXPECT_EQ(l.Criteria, c.Criteria);
    EXPECT_EQ(l.Email, c.Email);
  }
  // These codes have no selection group at all. An empty state is enough, because Selection
  // depends on the code alone.
  for (int code : {1000580, 2008530, 5000013, 5000070})
    EXPECT_FALSE(SelectionLayoutFor(code, {}).Selection) << code;
}

// Covers what the case table has no column for: single-date labels, button, printer and include
// captions, and the caption and starting tick of single boxes.
TEST(SelectionLayout, SpecialCaptionsAndBoxesPerCode) {
  const TSelectionLayout expiry = SelectionLayoutFor(4001130, {});
  EXPECT_TRUE(expiry.OneDate);
  EXPECT_EQ(expiry.Date2Label, "&As At:");
  const TSelectionLayout price = SelectionLayoutFor(4000045, {});
  EXPECT_TRUE(price.Range2Stock && price.Range2Order);
  EXPECT_EQ(price.PrinterCaption, "P&rinter (Wide paper required)");
  EXPECT_EQ(SelectionLayoutFor(1002030, {}).Range2Caption, "Selection Range 2");
  EXPECT_EQ(SelectionLayoutFor(6000015, {}).ButtonCaption, "Clear");
  EXPECT_EQ(SelectionLayoutFor(4000845, {}).ButtonCaption, "Upd. Sub.");
  EXPECT_EQ(SelectionLayoutFor(2002240, {}).IncludeCaption, "Include Emailed Creditors");

  const TSelectionLayout sales = SelectionLayoutFor(4000015, {});
  EXPECT_EQ(sales.Boxes[1].Caption, "Order By Asc. A&mount");
  EXPECT_TRUE(sales.Boxes[1].Checked);
  // 4000015 is the analysis by invoice dates; 4000000 below takes the other arm of the same
  // conditional and says "Code".
  EXPECT_EQ(sales.Boxes[2].Caption, "Order &By Date");
  EXPECT_EQ(SelectionLayoutFor(4000000, {}).Boxes[2].Caption, "Order &By Code");
  const TSelectionLayout status = SelectionLayoutFor(2000365, {});
  EXPECT_EQ(status.Boxes[0].Caption, "&Omit Completed");
  EXPECT_EQ(status.Boxes[1].Caption, "Separate Pa&ge");
  // Unticked at the start, unlike the "&Omit Completed" box beside it.
  EXPECT_FALSE(status.Boxes[1].Checked);

  // Invoices: "Deliver&y Order" unticked; "Ta&x Format" shown and ticked while GST is on.
  const TSelectionLayout invoices = SelectionLayoutFor(1000945, {true, false, ""});
  // The GST module is off in this state, so the tax box below also proves that ordinary invoices
  // need GST alone.
  EXPECT_TRUE(invoices.Boxes[0].Shown);
  EXPECT_FALSE(invoices.Boxes[0].Checked);
  EXPECT_TRUE(invoices.Boxes[1].Shown && invoices.Boxes[1].Checked);
  // With GST off the tax box goes, while the delivery-order box does not depend on the switches.
  EXPECT_FALSE(SelectionLayoutFor(1000945, {false, false, ""}).Boxes[1].Shown);
  // Credit notes show only the tax box, only while the GST module and GST are on.
  EXPECT_FALSE(SelectionLayoutFor(1003040, {true, false, ""}).Criteria);
  // Same code as the check above with the module now on. Box 0 is hidden, so Criteria can come
  // from the tax box alone.
  const TSelectionLayout notes = SelectionLayoutFor(1003040, {true, true, ""});
  EXPECT_TRUE(notes.Criteria && notes.Boxes[1].Shown && !notes.Boxes[0].Shown);
  EXPECT_TRUE(notes.Boxes[0].Checked) << "a hidden delivery-order box starts ticked";
  // Here the box is hidden as well but starts unticked, the opposite of the credit notes.
  EXPECT_FALSE(SelectionLayoutFor(1002035, {true, true, ""}).Boxes[0].Checked);
  // Invoices from consignment sales: only the tax box.
  EXPECT_FALSE(SelectionLayoutFor(1000945, {true, true, "CSNS"}).Boxes[0].Shown);
}

// The first loop takes codes in the keepsCase set of SelectionLayoutFor, 6000015 being the audit
// trail with its user names. The second takes codes outside it, such as 4000000, whose range holds
// debtor codes.
TEST(SelectionLayout, RangesKeepTheTypedCaseOnlyForDocumentsListsAndUserNames) {
  for (int code : {1000945, 1000975, 1001735, 2002030, 6000015})
    EXPECT_FALSE(SelectionLayoutFor(code, {}).UpperCaseRange) << code;
  for (int code : {4000000, 1002245, 2008045, 4000050})
    EXPECT_TRUE(SelectionLayoutFor(code, {}).UpperCaseRange) << code;
}

// Kind is a literal number as well, so renumbering a look-up constant fails the case.
struct TLookupCase {
  int Code;
  TSelectionField Field;
  int32_t Kind;
};

// Takes the rules of LookupKindFor in turn. 4000045 gives three kinds for three fields, 4000010
// and 2002240 come from the table, and 1000945 and 1000975 have no row and reach the final debtor
// invoice kind.
TEST(SelectionLookups, EachFieldOpensItsKind) {
  using F = TSelectionField;
  const TLookupCase cases[] = {
      {4000003, F::Arpcode, 9800000},  {1002275, F::Number, 9800000},
      {2000365, F::Number, 9800050},   {2000365, F::Stock2, 9800100},
      {4000045, F::Number, 9800000},   {4000045, F::Stock, 9800100},
      {4000045, F::Salesman, 9800105}, {1002030, F::Number, 9000280},
      {1002030, F::Salesman, 9800105}, {4000010, F::Number, 9000120},
      {2002240, F::Number, 9000180},   {4000860, F::Number, 9000255},
      {4000845, F::Msic, 9000420},     {2000340, F::Number, 9000405},
      {1000945, F::Number, 9800115},   {1000975, F::Number, 9800115},
      {6000015, F::Number, 9000330},   {4001052, F::Number, 9000245},
  };
  for (const TLookupCase& c : cases)
    EXPECT_EQ(LookupKindFor(c.Code, c.Field), c.Kind) << c.Code;
  // 4000860 also appears in the cases above, where it opens the look-up this filter is meant for.
  // 4000000 stands for codes without a filter.
  EXPECT_EQ(LookupFilterFor(4000860), "P");
  EXPECT_EQ(LookupFilterFor(4000865), "S");
  EXPECT_EQ(LookupFilterFor(4000000), "");
}

// Summary is the state of the box passed in; Template and File are what the switch should then
// return.
struct TSwitchCase {
  int Code;
  bool Summary;
  const char* Template;
  const char* File;
};

// Checks both sides of the switch for 4000000 and 1000975, and one side for the other codes.
// 4000010 shows that a second analysis shares the summary template but not the file name.
TEST(SummarySwitch, TemplateAndDefaultFileFollowTheBox) {
  const TSwitchCase cases[] = {
      {4000000, true, "repsaarp.rtm", "SUMSAARP.PDF"},
      {4000000, false, "repsanly.rtm", "SABYARP.PDF"},
      {4000005, false, "repSastk.rtm", "SABYSTK.PDF"},
      {4000010, true, "repsaarp.rtm", "SUMSTATE.PDF"},
      {4000025, false, "repsanly.rtm", "SABYBTYP.PDF"},
      {4001050, false, "repAlstd.rtm", "ASSETDET.PDF"},
      {1000975, true, "repSums.rtm", "SUMMSALE.PDF"},
      {1000975, false, "repIvlst.rtm", "INVLIST.PDF"},
      {1003035, false, "repCnlst.rtm", "ARCNLIST.PDF"},
      {2002235, false, "repCnlst.rtm", "APDNLIST.PDF"},
  };
  for (const TSwitchCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const auto choice = SummaryChoiceFor(c.Code, c.Summary);
    // ASSERT leaves the test at once, so the optional is not dereferenced when empty. The cases
    // after a failing one are then not run.
    ASSERT_TRUE(choice.has_value());
    EXPECT_EQ(choice->Template, c.Template);
    EXPECT_EQ(choice->DefaultFile, c.File);
  }
  // Dereferencing without a test relies on the loop above: it holds this code and 4001050 with the
  // box unticked, and its ASSERT would have ended the test had either been empty.
  EXPECT_EQ(SummaryChoiceFor(1000975, false)->Pipeline, "pDbdetsales");
  EXPECT_EQ(SummaryChoiceFor(4001050, false)->PrinterCaption, "P&rinter");
  // The debtors list has no Summary box, so the answer is an empty optional, not a choice with
  // empty strings.
  EXPECT_FALSE(SummaryChoiceFor(4000050, true).has_value());
}

// Walks the codes from ReportCodes, so a code added there is covered without a new case. A layout
// that shows the selection group needs a number or a date range in it.
TEST(SelectionLayout, EveryCodeOfTheDialogHasALayout) {
  for (const TReportCode& c : ReportCodes()) {
    const TSelectionLayout l = SelectionLayoutFor(c.Code, {true, true, ""});
    // Fails for a table row whose number and date captions are both null, unless the code also
    // switches Selection off. A code without a row keeps the two default captions and meets the
    // condition.
    EXPECT_TRUE(!l.Selection || l.Numbers || l.Dates) << c.Code;
  }
}

}  // namespace
}  // namespace tb
