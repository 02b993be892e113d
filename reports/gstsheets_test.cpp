// The GST summary sheets on a real company: documents and GL transactions posted through the
// posting primitives, the sheet's rows per tax code checked, and the dialog's data query.
#include "reports/gstsheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/helpers/modulecodes.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "reports/repcon.h"
#include "reports/reports.h"
#include "reports/testing/gstworld.h"

namespace tb::testing_gst {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Fixture for the row functions, which are called directly here without dialog or printing.
class GstSheets : public TGstWorld {
 protected:
  // The row of a code under a sort order; null when there is none.
  static const TGstSumRow* Row(const std::vector<TGstSumRow>& rows, const std::string& sort, const std::string& code) {
    // The pointer refers into the caller's vector, so that vector must outlive it and stay
    // unchanged while it is used.
    for (const TGstSumRow& r : rows)
      if (r.SortOrder == sort && r.Code == code) return &r;
    return nullptr;
  }
};

// SR under "A" joins the invoice and the GL credit: 1000 + 300 = 1300, with GST 60 + 18 = 78. The
// credit note stays apart under "B" as -100 and -6.
TEST_F(GstSheets, CodesNotesAndGlLinesPerSheet) {
  Post({.Number = "INV1", .Date = D(2024, 3, 4), .Lines = {{"SR", 1000, 60}}});
  // Dated inside the period on purpose: only its number keeps its 500 and 30 out of the sums.
  Post({.Number = "!?", .Date = D(2024, 3, 5), .Lines = {{"SR", 500, 30}}});
  Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN1", .Date = D(2024, 3, 6), .Lines = {{"SR", 100, 6}}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 3, 7), .Lines = {{"TX", 200, 12}}});
  PostGl(D(2024, 3, 8), "JV1", "SR", 0, 300, 18);   // a credit on a supply code adds
  PostGl(D(2024, 3, 9), "JV2", "DS", 50, 0, 3);     // a debit subtracts

  const std::vector<TGstSumRow> supplies = GstSummaryRows('S', D(2024, 3, 1), D(2024, 3, 31));
  const TGstSumRow* sr = Row(supplies, "A", "SR");
  ASSERT_NE(sr, nullptr);
  EXPECT_EQ(sr->TranAmt, Money(1300));
  EXPECT_EQ(sr->TaxAmt, Money(78));
  const TGstSumRow* note = Row(supplies, "B", "SR");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Desc, "Credit/Debit Notes");
  EXPECT_EQ(note->TranAmt, Money(-100));
  EXPECT_EQ(note->TaxAmt, Money(-6));
  const TGstSumRow* ds = Row(supplies, "A", "DS");
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(ds->TranAmt, Money(-50));
  EXPECT_EQ(ds->TaxAmt, Money(-3));
  // Supply codes only; sort order A before B.
  EXPECT_EQ(Row(supplies, "A", "TX"), nullptr);
  // The credit note guarantees a "B" row, so the last row shows that the sort puts "B" after "A".
  EXPECT_EQ(supplies.back().SortOrder, "B");

  const std::vector<TGstSumRow> purchases = GstSummaryRows('P', D(2024, 3, 1), D(2024, 3, 31));
  const TGstSumRow* tx = Row(purchases, "A", "TX");
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(tx->TranAmt, Money(200));
  EXPECT_EQ(tx->TaxAmt, Money(12));
  // A purchase code nothing used is listed with 0.00.
  const TGstSumRow* zp = Row(purchases, "A", "ZP");
  ASSERT_NE(zp, nullptr);
  EXPECT_EQ(zp->TranAmt, Currency{});
  EXPECT_EQ(zp->TaxAmt, Currency{});
  EXPECT_EQ(zp->Desc, "ZP");
  // The sheet's sums are the posted GST of its codes, less the invoice still numbered "!?".
  Currency gst;
  // The supply rows give 78 - 6 - 3 = 69. With the 30 of the omitted invoice added back, the
  // posted GST must come to 99.
  for (const TGstSumRow& r : supplies) gst += r.TaxAmt;
  Currency posted;
  // Takes the first letter of the type, the same rule by which GstSummaryRows picks its codes.
  for (const TWorldCode& c : WorldCodes())
    if (std::string(c.Type).substr(0, 1) == "S") posted += PostedGst(c.Code, D(2024, 3, 1), D(2024, 3, 31));
  EXPECT_EQ(gst + Money(30), posted);
}

// The invoices are dated February and the notes March, so a match proves that the period limits
// the notes but not the invoices they refer to.
TEST_F(GstSheets, NoteSheetsFindTheirInvoicesOfEachSide) {
  Post({.Number = "INV1", .Date = D(2024, 2, 4), .Lines = {{"SR", 1000, 60}}});
  const int32_t cn = Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN1", .Date = D(2024, 3, 6),
                           .Lines = {{"SR", 100, 6}}});
  // The reference is written straight to the note's lines, as that is where GstNoteRows reads
  // invno and invdate.
  Run("update arcn2 set invno='INV1', invdate=:d where salerecno=:r",
      {{"d", Variant::FromDate(D(2024, 2, 4))}, {"r", Variant(cn)}});
  const int32_t unknown = Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN2", .Date = D(2024, 3, 7),
                                .Lines = {{"SR", 50, 3}}});
  // "NOSUCH" does not start with "!", so this note goes through the invoice lookup and then the
  // opening balance lookup before it is given up.
  Run("update arcn2 set invno='NOSUCH' where salerecno=:r", {{"r", Variant(unknown)}});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "P1", .Date = D(2024, 2, 7), .Lines = {{"TX", 200, 12}}});
  const int32_t ccn = Post({.Kind = TDocumentKind::CreditorCreditNote, .Number = "CCN1", .Date = D(2024, 3, 8),
                            .Lines = {{"TX", 20, 1.2}}});
  // A reference with a quote is a value, never SQL.
  Run("update apinv set invno='P''1' where invno='P1'");
  Run("update apcn2 set invno='P''1' where salerecno=:r", {{"r", Variant(ccn)}});

  // Both notes are credit notes, so their numbers alone set the order: CN1 first, CN2 second.
  const std::vector<TGstNoteRow> ar = GstNoteRows(true, D(2024, 3, 1), D(2024, 3, 31));
  ASSERT_EQ(ar.size(), 2u);
  EXPECT_EQ(ar[0].Invoice, "CN1");
  EXPECT_EQ(ar[0].CodeType, "arcn");
  EXPECT_EQ(ar[0].Arpcode, "D001");
  // The note's amount is without GST, the invoice's with it: 106 - 6 = 100 against 1000 + 60 =
  // 1060.
  EXPECT_EQ(ar[0].DcnAmt, Money(100));
  EXPECT_EQ(ar[0].InvAmt, Money(1060));
  EXPECT_EQ(ar[0].GstPaid, Money(60));
  EXPECT_EQ(ar[0].InvDateRef, D(2024, 2, 4));
  // An unknown reference keeps 0.00.
  EXPECT_EQ(ar[1].Invoice, "CN2");
  EXPECT_EQ(ar[1].InvAmt, Currency{});
  EXPECT_EQ(ar[1].GstPaid, Currency{});

  const std::vector<TGstNoteRow> ap = GstNoteRows(false, D(2024, 3, 1), D(2024, 3, 31));
  // The creditor's invoice itself must not appear as a row; only the note that refers to it does.
  ASSERT_EQ(ap.size(), 1u);
  EXPECT_EQ(ap[0].CodeType, "apcn");
  EXPECT_EQ(ap[0].Arpcode, "C001");
  EXPECT_EQ(ap[0].Arpname, "Cahaya Supplies");
  EXPECT_EQ(ap[0].InvRef, "P'1");
  EXPECT_EQ(ap[0].InvAmt, Money(212));
  EXPECT_EQ(ap[0].GstPaid, Money(12));
}

// Fixture for a full run from dialog to PDF. It adds the report container, the previewer, the
// report template and the registered producers to the world of the base class.
class GstSheetsPrint : public TGstWorld {
 protected:
  void SetUp() override {
    TGstWorld::SetUp();
    // Built after the base SetUp because it is given dtaQry and dtaQry3, and released in TearDown
    // before the base class clears up.
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    // The template has to be in the company's data directory for this run; an existing copy is
    // overwritten so that the test uses the program's own.
    std::filesystem::copy_file(std::string(TB_PROGRAM_DIR) + "/repssup.rtm", Company().DataDir() + "/repssup.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    RegisterGstSheets();
  }
  void TearDown() override {
    // Registrations are not tied to the fixture's lifetime, so each of the five codes gets an
    // empty producer to keep these sheets from leaking into later tests.
    for (int c : {code::GstSummarySheetForTotalAcquisitionsAndInputTaxPrint,
                  code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint,
                  code::GstSummarySheetForAdditionalInformationPrint, code::CreditDebitNoteWorkingSheetPrint,
                  code::BadDebtsWorkingSheetPrint})
      RegisterReportProducer(c, {});
    preview::UnregisterPreviewer();
    repcon_.reset();
    TGstWorld::TearDown();
  }
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(GstSheetsPrint, TheSuppliesSheetPrintsThroughTheDialog) {
  // A description at the width of its column in the tax code table prints whole.
  const std::string longDesc =
      "Standard-rated supplies of goods and services made in Malaysia and charged GST at standard rate (SR)";
  // Guards the test's own premise: 100 characters is exactly the width of the desc column in the
  // temporary table, so a shorter literal would not test the limit.
  ASSERT_EQ(longDesc.size(), 100u);
  Company().Exec("update taxcode set \"desc\"='" + longDesc + "' where code='SR'");
  Post({.Number = "INV1", .Date = D(2024, 3, 4), .Lines = {{"SR", 1000, 60}}});
  Post({.Kind = TDocumentKind::DebtorCreditNote, .Number = "CN1", .Date = D(2024, 3, 6), .Lines = {{"SR", 100, 6}}});
  TfrmReports d;
  d.SetTag(code::GstSummarySheetForTotalSuppliesAndOutputTaxPrint);
  d.FormShow();
  d.datStarting.SetDate(D(2024, 3, 1));
  // Setting a date in code does not involve leaving the box, so the exit handler is called by
  // hand, with true after the starting date and false after the ending date.
  d.datStartingExit(true);
  d.datEnding.SetDate(D(2024, 3, 31));
  d.datStartingExit(false);
  d.rdbFile.SetChecked(true);
  const std::string pdf = Company().DataDir() + "/SUMSUP.PDF";
  d.edtFilename.SetText(pdf);
  d.cmdOKClick();
  // Reads the title back from repctrl under the report name, which covers both the choice made
  // from the tag and the date format.
  EXPECT_EQ(Text("select str1 from repctrl where reportname='repsumsup'"),
            "GST Summary Sheet For Total Supplies And Output Tax For The Taxable Period From 01/03/2024 To 31/03/2024");
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text;
  for (const std::string& l : report::testing::PdfLines(pdf)) text += l + "\n";
  // "Standard-rated" and "(SR)" are the first and last words of the long description. Looking for
  // them separately checks both ends, even if the text wraps over several lines.
  for (const char* s : {"Credit/Debit Notes", "1,000.00", "-100.00", "-6.00", "60.00", "Standard-rated",
                        "(SR)"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  report::testing::KeepFirstPage(pdf, "gst_summary_supplies");
  // The bad debts sheet of a period without records says so.
  TfrmReports bd;
  bd.SetTag(code::BadDebtsWorkingSheetPrint);
  bd.FormShow();
  bd.datStarting.SetDate(D(2024, 3, 1));
  bd.datEnding.SetDate(D(2024, 3, 31));
  bd.cmdOKClick();
  EXPECT_EQ(Ui().LastMessage().Text, "No data available within criteria selected");
}

}  // namespace
}  // namespace tb::testing_gst
