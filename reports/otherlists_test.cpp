// The report dialog's remaining lists over a real company: every code's report name, title and
// message for an empty result; the audit trail's action and text filters over whole days; the
// allocated cheques with and without used ones; the capital goods adjustments of dates in no
// interval; the delivery note of items to invoice whatever their recurring flag.
#include "reports/otherlists.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/scripted.h"
#include "reports/ledgerrep.h"
#include "reports/repcon.h"
#include "reports/reports.h"

namespace tb {
namespace {

using testing_posting::IntOf;

// The default dates of each run. The capital goods test also depends on the year, since its
// intervals cover only 2022 and 2023.
const TDateTime kMar1 = EncodeDate(2024, 3, 1), kMar31 = EncodeDate(2024, 3, 31);

TEST(AuditTrailTitleTest, ActionAndContainsText) {
  EXPECT_EQ(AuditTrailTitle(kMar1, kMar31, "<All Actions>", ""),
            "Audit Trail From 01/03/2024 To 31/03/2024, Action Type: <All Actions>");
  EXPECT_EQ(AuditTrailTitle(kMar1, kMar31, "PRINT", "pay"),
            "Audit Trail From 01/03/2024 To 31/03/2024, Action Type: PRINT And Contains: pay");
}

// Runs the producers through a real dialog on a test company. SetUp builds the report container
// and registers the producers; TearDown takes both away again, so that no registration reaches
// another test.
class OtherListsTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // The module is created only when none exists yet. Otherwise own3_ stays null and TearDown
    // leaves the existing one alone.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    // Built after the query modules, because it is given both of them.
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    RegisterOtherLists();
  }
  void TearDown() override {
    // An empty function in place of the producer undoes the registration for that code.
    for (int code : OtherListCodes()) RegisterReportProducer(code, {});
    RegisterReportSetup(code::AssetTransactionListPrint, {});
    // The container goes before the module it was built on.
    repcon_.reset();
    own3_.reset();
    TCompanyTest::TearDown();
  }
  // Print on the code; the values of `column` of the rows produced (nothing is printed).
  std::vector<std::string> Produce(int code, const std::string& column,
                                   const std::function<void(TfrmReports&)>& set = {}) {
    TfrmReports d;
    d.SetTag(code);
    d.FormShow();
    // Set after FormShow, because the setup of the asset transactions may put its own dates into
    // the dialog.
    d.datStarting.SetDate(kMar1);
    d.datEnding.SetDate(kMar31);
    // Comes last, so that a test can override the dates as well as the boxes.
    if (set) set(d);
    std::vector<std::string> rows;
    // Stands in for the dialog's own producing step. It returns false even when there are rows,
    // which is why nothing is printed; the rows are collected while the data query is still open.
    d.OnProduce = [&](TfrmReports& x) {
      if (!ProduceOtherList(x)) return false;
      TDataSet& q = *x.DataQuery;
      for (q.First(); !q.Eof(); q.Next()) rows.push_back(Trim(q.FieldByName(column)->AsString()));
      return false;
    };
    d.cmdOKClick();
    d.FormClose();
    return rows;
  }
  // Reads the title back from the table, which shows that it was saved and not only set in memory.
  std::string Repctrl(const std::string& name) {
    return Company().Scalar("select str1 from repctrl where reportname='" + name + "'");
  }
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

// The company has no matching data, so each code takes its empty path: the title must be stored
// all the same and the right message shown.
TEST_F(OtherListsTest, EveryCodeNamesItsReportAndTellsWhyNothingCame) {
  struct Case {
    int Code;
    const char* Name;
    const char* Str1;
    const char* Message;
  };
  // The cases keep pointers into this string, so it has to outlive them.
  const std::string requested = "No data available within criteria requested";
  const Case cases[] = {
      {code::AuditTrailPrint, "repatrail", "Audit Trail From 01/03/2024 To 31/03/2024, Action Type: <All Actions>",
       SNoDataInCriteria},
      {code::ValidationErrorListPrint, "repvalerror", "Validation Error List", "No validation errors found"},
      {code::ListOfImportedGiDataPrint, "listgidata", "List Of Imported General Insurance Data",
       "No imported data available"},
      {code::ListOfItemsToInvoicePrint, "listitem2inv",
       "List Of Items To Invoice From 01/03/2024 To 31/03/2024 (Excluding Recurring Items)", requested.c_str()},
      {code::DeliveryNoteForItemsToInvoicePrint, "printitem2inv",
       "List Of Items To Invoice From 01/03/2024 To 31/03/2024 (Including Recurring Items)", requested.c_str()},
      {code::ListOfEmployeesPrint, "listemp", "Employee List From Codes Beginning To End", requested.c_str()},
      {code::AssetTransactionListPrint, "listasstran",
       "Asset Transaction List From Transaction Nos. Beginning To End And Dates 01/03/2024 To 31/03/2024",
       requested.c_str()},
      {code::ChequePaymentListPrint, "repchqpaylst",
       "Cheque Payment List For Bank Codes Beginning To End And Dates From 01/03/2024 To 31/03/2024",
       SNoDataInCriteria},
      {code::AllocatedChequeListPrint, "repallochqlst",
       "Allocated Cheque List For Bank Codes Beginning To End (Used Cheques Excluded)", SNoDataInCriteria},
      {code::CapitalGoodsAdjustmentCgaDataManage, "repcga",
       "Capital Goods Adjustment (CGA) Report For Asset Codes Beginning To End", SNoDataInCriteria},
      {code::FormatListingPrint, "listformat", "Format Listing", SNoDataInCriteria},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    // Without this, a message left by the case before could satisfy the checks below.
    Ui().ClearMessages();
    // The column name does not matter here, as no row is ever read.
    EXPECT_TRUE(Produce(c.Code, "record", [&](TfrmReports& d) {
                  // The delivery note keeps the box as the dialog opens it, since its expected
                  // title says "Including"; the other titles expect the box unticked.
                  if (c.Code != code::DeliveryNoteForItemsToInvoicePrint) d.chkSummary.SetChecked(false);
                }).empty());
    EXPECT_EQ(Repctrl(c.Name), c.Str1);
    // Stops the test here if no message came, because the next line reads the last one.
    ASSERT_FALSE(Ui().Messages().empty());
    EXPECT_EQ(Ui().LastMessage().Text, c.Message);
  }
}

TEST_F(OtherListsTest, AuditTrailTakesWholeDaysAndFiltersByActionAndText) {
  // The audit trail selects by the user's real name, so the entries need a user who has one.
  Company().Exec("insert into mnpsmain (name, realname) values ('AUDIT', 'Audit Person')");
  const int32_t user = IntOf("select record from mnpsmain where name='AUDIT'");
  struct Entry {
    TDateTime At;
    const char* Action;
    const char* Remarks;
  };
  // The three times sit on the edges of the range: the first midnight, half a minute before the
  // end of the last day, and the midnight after it. The third must stay out, although its action
  // and its text would both match.
  for (const Entry& e : {Entry{kMar1 + EncodeTime(0, 0, 0, 0), "ADD", "D100"},
                         Entry{kMar31 + EncodeTime(23, 59, 30, 0), "PRINT", "monthly pay slips"},
                         Entry{kMar31 + 1, "PRINT", "repay list"}})
    RunSql("insert into userlog (userrecno, datetime, action, remarks) values (:u, :t, :a, :r)",
           {{"u", Variant(user)}, {"t", Variant::FromDate(e.At)}, {"a", Variant(e.Action)},
            {"r", Variant(e.Remarks)}});
  EXPECT_EQ(Produce(code::AuditTrailPrint, "remarks"), (std::vector<std::string>{"D100", "monthly pay slips"}));
  // Both later entries contain "pay", but "repay list" falls on 1 April, so only the pay slips
  // remain.
  EXPECT_EQ(Produce(code::AuditTrailPrint, "remarks", [](TfrmReports& d) { d.edtDesc.SetText("pay"); }),
            std::vector<std::string>{"monthly pay slips"});
  EXPECT_EQ(Produce(code::AuditTrailPrint, "remarks", [](TfrmReports& d) { d.cboAction.SetText("ADD"); }),
            std::vector<std::string>{"D100"});
  // Each run overwrites the stored title, so this is the one from the ADD run just above.
  EXPECT_EQ(Repctrl("repatrail"), "Audit Trail From 01/03/2024 To 31/03/2024, Action Type: ADD");
}

// One used and one unused cheque of the same bank; neither has a payment, so the test also covers
// cheques without a cwlog row.
TEST_F(OtherListsTest, AllocatedChequesLeaveUsedOnesOutUnlessTicked) {
  Company().Exec("insert into glac (glcode, glname, gltype) values ('3100', 'BANK', 'BS')");
  Company().Exec("insert into cwbank (glrecno, bankname) values (" +
                 std::to_string(IntOf("select record from glac where glcode='3100'")) + ", 'TALLO BANK')");
  const int32_t bank = IntOf("select max(record) from cwbank");
  // 000101 is the used one, so it may appear only when the box is ticked.
  for (const char* no : {"000101", "000102"})
    Company().Exec("insert into cwchq (cwbankrecno, chequeno, used) values (" + std::to_string(bank) + ", '" + no +
                   "', " + (std::string(no) == "000101" ? "True" : "False") + ")");
  auto excluded = [](TfrmReports& d) { d.chkSummary.SetChecked(false); };
  auto included = [](TfrmReports& d) { d.chkSummary.SetChecked(true); };
  EXPECT_EQ(Produce(code::AllocatedChequeListPrint, "chequeno", excluded), std::vector<std::string>{"000102"});
  EXPECT_EQ(Produce(code::AllocatedChequeListPrint, "chequeno", included),
            (std::vector<std::string>{"000101", "000102"}));
}

TEST_F(OtherListsTest, CapitalGoodsAdjustmentsOfAssetsWithAnIntervalHoldingADate) {
  Company().Exec("insert into asset (code, sname) values ('A1', 'LORRY')");
  const int32_t asset = IntOf("select record from asset where code='A1'");
  // Gives the asset two yearly intervals: 1 covers 2022 and 2 covers 2023.
  for (int i = 1; i <= 2; ++i)
    RunSql("insert into cgacalc (assrecno, interval, intdate1, intdate2) values (:a, :i, :d1, :d2)",
           {{"a", Variant(asset)},
            {"i", Variant(i)},
            {"d1", Variant::FromDate(EncodeDate(2021 + i, 1, 1))},
            {"d2", Variant::FromDate(EncodeDate(2021 + i, 12, 31))}});
  Ui().ClearMessages();
  EXPECT_TRUE(Produce(code::CapitalGoodsAdjustmentCgaDataManage, "code").empty()) << "2024 is in no interval";
  EXPECT_EQ(Ui().LastMessage().Text, SNoDataInCriteria);
  // June 2022 lies in interval 1 only, yet interval 2 is expected too, because a matching asset is
  // listed with all its intervals.
  EXPECT_EQ(Produce(code::CapitalGoodsAdjustmentCgaDataManage, "interval",
                    [](TfrmReports& d) {
                      d.datStarting.SetDate(EncodeDate(2022, 6, 1));
                      d.datEnding.SetDate(EncodeDate(2022, 6, 30));
                    }),
            (std::vector<std::string>{"1", "2"}));
}

// Three items separate the two flags: MONTHLY has both, ONCE has only dnote and LATER has neither.
TEST_F(OtherListsTest, TheDeliveryNoteIgnoresTheRecurringFlag) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D1', 'DEBTOR ONE')");
  const int32_t arp = IntOf("select record from ardata where arpcode='D1'");
  struct Item {
    const char* Desc;
    bool Recurring, Dnote;
  };
  for (const Item& i : {Item{"MONTHLY", true, true}, Item{"ONCE", false, true}, Item{"LATER", false, false}})
    RunSql("insert into item2inv (arprecno, date, maindesc, recurring, dnote) values (:a, :d, :m, :r, :n)",
           {{"a", Variant(arp)},
            {"d", Variant::FromDate(kMar1)},
            {"m", Variant(i.Desc)},
            {"r", Variant(i.Recurring)},
            {"n", Variant(i.Dnote)}});
  // MONTHLY and ONCE, the two with dnote set.
  EXPECT_EQ(Produce(code::DeliveryNoteForItemsToInvoicePrint, "maindesc").size(), 2u);
  // Two again, but other ones: ONCE and LATER, which are not recurring.
  EXPECT_EQ(Produce(code::ListOfItemsToInvoicePrint, "maindesc",
                    [](TfrmReports& d) { d.chkSummary.SetChecked(false); })
                .size(),
            2u);
  // With the box ticked neither flag counts, so all three come.
  EXPECT_EQ(Produce(code::ListOfItemsToInvoicePrint, "maindesc",
                    [](TfrmReports& d) { d.chkSummary.SetChecked(true); })
                .size(),
            3u);
}

}  // namespace
}  // namespace tb
