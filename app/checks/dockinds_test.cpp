// The table of document kinds against the codes, captions and columns each manager must show.
#include "app/checks/dockinds.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

// Looks each kind up by its browse code, as a manager does, and compares what the user would see.
// The texts are string views against literals, so contents are compared, not addresses.
TEST(DocKinds, EveryManagerShowsItsCaptionColumnsAndButtons) {
  const struct {
    int32_t Code;
    const char *Module, *Caption, *Number, *NumberField, *Name;
    // P is the printed column; AddFrom says only whether the kind has such a command. Its code is
    // checked in the test of command codes.
    bool P, AddFrom, Print, Amount;
  } cases[] = {
      {1000900, "DI", "Manage Debtors' Invoices", "Invoice No.", "invno", "Debtor's Name", true, true, true, true},
      {1002145, "DI", "Manage Debtors' Invoices Created From Items To Invoice", "Invoice No.", "invno",
       "Debtor's Name", false, false, false, true},
      {1002200, "DN", "Manage Debtors' Consignment Deliveries", "CSN No.", "invno", "Debtor's Name", true, true,
       true, true},
      {1002000, "QT", "Manage Quotations", "Quotation No.", "invno", "Debtor's Name", true, true, true, true},
      {1003000, "DC", "Manage Debtors' Credit Notes", "Credit Note No.", "invno", "Debtor's Name", true, false,
       true, true},
      {1004000, "DD", "Manage Debtors' Debit Notes", "Debit Note No.", "invno", "Debtor's Name", true, false,
       true, true},
      {2001000, "CI", "Manage Creditors' Invoices", "Invoice No.", "invno", "Creditor's Name", false, false,
       false, true},
      {2002000, "PO", "Manage Purchase Orders", "P/Order No.", "invno", "Creditor's Name", true, true, true, true},
      {2002200, "CD", "Manage Creditors' Debit Notes", "Debit Note No.", "invno", "Creditor's Name", true, false,
       true, true},
      {2002300, "CC", "Manage Creditors' Credit Notes", "Credit Note No.", "invno", "Creditor's Name", false,
       false, false, true},
      {1001800, "SA", "Manage Stock Adjustments", "Tran. No.", "tranno", "Description", false, false, false,
       false},
  };
  for (const auto& c : cases) {
    const TDocKindRow* row = DocKindOfBrowseCode(c.Code);
    // Stops the test on a missing row, because the lines below dereference it.
    ASSERT_NE(row, nullptr) << c.Code;
    EXPECT_EQ(row->BatchModule, c.Module) << c.Code;
    EXPECT_EQ(row->Caption, c.Caption) << c.Code;
    EXPECT_EQ(row->NumberCaption, c.Number) << c.Code;
    EXPECT_EQ(row->NumberField, c.NumberField) << c.Code;
    EXPECT_EQ(row->NameCaption, c.Name) << c.Code;
    EXPECT_EQ(row->PrintedColumn, c.P) << c.Code;
    EXPECT_EQ(row->Codes.AddFrom != 0, c.AddFrom) << c.Code;
    EXPECT_EQ(row->PrintButton, c.Print) << c.Code;
    EXPECT_EQ(row->AmountShown, c.Amount) << c.Code;
    // Compares addresses: the lookup by id must lead back to the very row that the browse code
    // found. Two rows with the same Id could not both pass.
    EXPECT_EQ(&DocKind(row->Id), row) << c.Code;
  }
  // Ties the table to the cases: a row added to DocKinds without a case here fails the test.
  EXPECT_EQ(DocKinds().size(), std::size(cases));
  EXPECT_EQ(DocKindOfBrowseCode(1001700), nullptr) << "stock receipts are no kind a user opens";
  // The created invoices have their own browse code but share the batch module of the debtors'
  // invoices. The next line covers the fallback for a code in no row.
  EXPECT_EQ(BatchModuleOfCode(1002145), "DI");
  EXPECT_EQ(BatchModuleOfCode(4242424), "DI");
}

// An entry code is the browse code plus a step. For invoices 1000900 + 5 and + 7 add, + 10 changes
// and + 15 displays; for consignment deliveries 1002200 + 5 and + 10 add, + 15 changes and + 20
// displays. The same step of 10 thus means Change in one kind and Add in the other, so the mode
// has to come from the kind's row and not from the last digits alone.
TEST(DocKinds, EntryCodesGiveTheKindAndModeConsignmentDeliveriesOneStepUp) {
  const struct {
    int32_t Code;
    TDocKindId Kind;
    TEntryMode Mode;
  } cases[] = {
      {1000905, TDocKindId::DebtorInvoice, TEntryMode::Add},
      {1000907, TDocKindId::DebtorInvoice, TEntryMode::Add},
      {1000910, TDocKindId::DebtorInvoice, TEntryMode::Change},
      {1000915, TDocKindId::DebtorInvoice, TEntryMode::Display},
      {1002205, TDocKindId::Consignment, TEntryMode::Add},
      {1002210, TDocKindId::Consignment, TEntryMode::Add},
      {1002215, TDocKindId::Consignment, TEntryMode::Change},
      {1002220, TDocKindId::Consignment, TEntryMode::Display},
      {1002007, TDocKindId::Quotation, TEntryMode::Add},
      {1003010, TDocKindId::DebtorCredit, TEntryMode::Change},
      {2002315, TDocKindId::CreditorCredit, TEntryMode::Display},
      {2002007, TDocKindId::PurchaseOrder, TEntryMode::Add},
      {1001810, TDocKindId::StockAdjustment, TEntryMode::Change},
  };
  for (const auto& c : cases) {
    const TDocKindRow* row = DocKindOfEntryCode(c.Code);
    ASSERT_NE(row, nullptr) << c.Code;
    EXPECT_EQ(row->Id, c.Kind) << c.Code;
    // The mode is asked of the row just found, so a wrong kind would usually show up here too.
    EXPECT_EQ(EntryModeOfCode(*row, c.Code), c.Mode) << c.Code;
  }
  // The edges of the ranges: 1000900 is a browse code, below the first step; 1000916 and 1002221
  // are one past the last step of their kinds. 1002145 is the browse code of the created invoices
  // and 1002150 is that plus 5, which must not find them.
  for (int32_t none : {1000900, 1000916, 1002221, 1002145, 1002150, 2012010}) {
    EXPECT_EQ(DocKindOfEntryCode(none), nullptr) << none;
  }
  // 1003007 lies inside the credit notes' range of 1003005 to 1003015 but matches none of their
  // commands, as their AddFrom is 0.
  EXPECT_EQ(EntryModeOfCode(DocKind(TDocKindId::DebtorCredit), 1003007), TEntryMode::Display)
      << "a kind without add-from opens an unknown code read-only";
}

// The braces fill the code structs by position: Add, AddFrom, Change, Display, Cancel, Delete,
// Lock, Transfer, List, Print. Reordering the fields in the header would shift the expected values
// without a compile error. Codes are not unique to a kind: created invoices reuse the debtors'
// invoice codes for change, display, delete and the line dialog, and 2001033 is the transfer code
// of created invoices, creditors' invoices and stock adjustments alike.
TEST(DocKinds, CommandCodesTablesAndPostingOfEachKind) {
  const struct {
    TDocKindId Kind;
    TDocCommandCodes Codes;
    TLineDialogCodes Lines;
    // Lines2 is the name of the line table, while Lines above holds the codes of the line dialog.
    // An empty TranType or NumberKind is an expected value, not a case left out.
    const char *Header, *Lines2, *TranType, *NumberKind, *Noun;
    bool Debtor;
  } cases[] = {
      {TDocKindId::DebtorInvoice,
       {1000905, 1000907, 1000910, 1000915, 1000920, 1000925, 1000930, 1000933, 1000975, 1000945},
       {1000950, 1000955, 1000960, 1000965}, "sales", "salesdet", "INV", "INV", "invoice", true},
      {TDocKindId::CreatedInvoice, {0, 0, 1000910, 1000915, 0, 1000925, 0, 2001033, 0, 0},
       {1000950, 1000955, 1000960, 1000965}, "sales", "salesdet", "INV", "INV", "invoice", true},
      {TDocKindId::Consignment,
       {1002205, 1002210, 1002215, 1002220, 1002225, 1002230, 1002235, 1002240, 1002245, 1002250},
       {1002255, 1002260, 1002265, 1002270}, "consign", "consign2", "CSN", "CSN", "consignment", true},
      {TDocKindId::Quotation,
       {1002005, 1002007, 1002010, 1002015, 1002017, 1002020, 1002025, 0, 1002030, 1002035},
       {1002040, 1002045, 1002050, 1002055}, "quote", "quote2", "", "QT", "quotation", true},
      {TDocKindId::DebtorCredit,
       {1003005, 0, 1003010, 1003015, 1003020, 1003025, 1003030, 1003033, 1003035, 1003040},
       {1003050, 1003055, 1003060, 1003065}, "arcn", "arcn2", "ARCN", "ARCN", "credit note", true},
      {TDocKindId::DebtorDebit,
       {1004005, 0, 1004010, 1004015, 1004020, 1004025, 1004030, 1004033, 1004035, 1004040},
       {1004050, 1004055, 1004060, 1004065}, "ardn", "ardn2", "ARDN", "ARDN", "debit note", true},
      {TDocKindId::CreditorInvoice,
       {2001005, 0, 2001010, 2001015, 2001020, 2001025, 2001030, 2001033, 2001035, 0},
       {2001040, 2001045, 2001050, 2001055}, "apinv", "apinv2", "APINV", "", "invoice", false},
      {TDocKindId::PurchaseOrder,
       {2002005, 2002007, 2002010, 2002015, 2002017, 2002020, 2002025, 0, 2002030, 2002035},
       {2002040, 2002045, 2002050, 2002055}, "porder", "porder2", "", "PO", "purchase order", false},
      {TDocKindId::CreditorDebit,
       {2002205, 0, 2002210, 2002215, 2002220, 2002225, 2002230, 2002233, 2002235, 2002240},
       {2002250, 2002255, 2002260, 2002265}, "apdn", "apdn2", "APDN", "APDN", "debit note", false},
      {TDocKindId::CreditorCredit,
       {2002305, 0, 2002310, 2002315, 2002320, 2002325, 2002330, 2002333, 2002335, 0},
       {2002350, 2002355, 2002360, 2002365}, "apcn", "apcn2", "APCN", "", "credit note", false},
      {TDocKindId::StockAdjustment,
       {1001805, 0, 1001810, 1001815, 1001820, 1001825, 1001830, 2001033, 1001835, 0}, {}, "stokadj",
       "stokadj2", "STKADJ", "SA", "stock adjustment", false},
  };
  // The code structs define no comparison, so both sides are flattened into vectors, which also
  // lets a failure print the numbers. A field added to the struct must be added here, or it goes
  // unchecked.
  auto codes = [](const TDocCommandCodes& c) {
    return std::vector<int32_t>{c.Add,    c.AddFrom,  c.Change, c.Display, c.Cancel,
                                c.Delete, c.Lock, c.Transfer, c.List,    c.Print};
  };
  auto lines = [](const TLineDialogCodes& c) { return std::vector<int32_t>{c.Add, c.Change, c.Display, c.Delete}; };
  for (const auto& c : cases) {
    const TDocKindRow& row = DocKind(c.Kind);
    const std::string name(row.Caption);
    EXPECT_EQ(codes(row.Codes), codes(c.Codes)) << name;
    EXPECT_EQ(lines(row.LineCodes), lines(c.Lines)) << name;
    EXPECT_EQ(row.HeaderTable, c.Header) << name;
    EXPECT_EQ(row.LineTable, c.Lines2) << name;
    EXPECT_EQ(row.TranType, c.TranType) << name;
    EXPECT_EQ(row.NumberKind, c.NumberKind) << name;
    EXPECT_EQ(row.Noun, c.Noun) << name;
    EXPECT_EQ(row.DebtorSide, c.Debtor) << name;
    // The party query follows from the side, so it needs no column of its own. Stock adjustments
    // are not on the debtor side and therefore expect qryApdata.
    EXPECT_EQ(row.PartyQuery, c.Debtor ? "qryArdata" : "qryApdata") << name;
  }
}

// Walks the whole table and derives the expected flags from the batch module, so a new row is held
// to these rules as well.
TEST(DocKinds, OwnershipAndFiscalYearRulesFollowTheKind) {
  for (const TDocKindRow& row : DocKinds()) {
    const std::string m(row.BatchModule);
    // The Id is needed beside the module because two kinds share "DI" and only the debtors'
    // invoices proper are owner checked. Creditors' invoices, debit notes and credit notes and the
    // stock adjustments are expected without the check.
    const bool owner = (m == "DI" && row.Id != TDocKindId::CreatedInvoice) || m == "DN" || m == "QT" ||
                       m == "DC" || m == "DD" || m == "PO";
    EXPECT_EQ(row.OwnerChecked, owner) << row.Caption;
    EXPECT_EQ(row.FiscalYearExempt, m == "QT" || m == "PO") << row.Caption;
    // The same two kinds that are exempt from the fiscal year lack validation and transfer, which
    // agrees with their Transfer code of 0 in the test above.
    EXPECT_EQ(row.ValidateAndTransfer, m != "QT" && m != "PO") << row.Caption;
  }
}

}  // namespace
}  // namespace tb
