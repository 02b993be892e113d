// The transaction manager under load: a batch of 10,000 debtors' invoices of 3 lines each. Opening
// the manager on it, paging to the end and validating the batch are timed and reported as test
// properties (seconds). Disabled by default (it takes minutes in the sanitizer build); run with
//   --gtest_also_run_disabled_tests --gtest_filter='RctbrowLoad*'
// (TB_LOAD_INVOICES=n for a smaller batch).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/services/sqlrun.h"
#include "documents/rctbrow.h"
#include "documents/testing/docworld.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;
using testing_documents::IntOf;

// Adds nothing to the base fixture: no entry screen is registered, because this test opens the
// manager only to list and validate.
class RctbrowLoadTest : public testing_documents::TDocWorldTest {};

// Measures on the steady clock, which a change of the system time does not move, so a long run
// cannot give a negative or jumping result.
double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

TEST_F(RctbrowLoadTest, DISABLED_TenThousandInvoicesOpenPageToTheEndAndValidate) {
  // TB_LOAD_INVOICES sets a smaller batch for a quick run.
  const char* scale = std::getenv("TB_LOAD_INVOICES");
  // An unset or empty variable gives 10000; a value of 500 gives a batch of 500.
  const int kInvoices = scale != nullptr && *scale != '\0' ? std::atoi(scale) : 10000;
  // Starts from an empty account table and adds the accounts, pay type, salesman and item that the
  // invoices refer to, because the run must validate without errors.
  Exec("delete from glac");
  Exec("insert into glac (glcode, glname, gltype) values ('300-000', 'Trade debtors', 'DL')");
  Exec("insert into glac (glcode, glname, gltype) values ('500-000', 'Sales', 'PL')");
  Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
  Exec("insert into sp (code, name) values ('S1', 'Salesman one')");
  Exec("insert into stokdat (code, name) values ('ITEM1', 'Widget')");
  // Invoices point to these rows by record number, which the table assigns, so the numbers are
  // looked up once here and not for each invoice.
  const int32_t ctrl = IntOf("select record from glac where glcode='300-000'");
  const int32_t sales = IntOf("select record from glac where glcode='500-000'");
  const int32_t pay = IntOf("select record from paytype where code='CASH'");
  const int32_t sp = IntOf("select record from sp where code='S1'");
  const int32_t item = IntOf("select record from stokdat where code='ITEM1'");
  const int32_t batch = AddBatch("DI", "BIG", Ali, "_");
  // All inserts share one transaction, one header and three lines for each invoice: 10,000
  // invoices make 40,000 inserts that are committed once.
  InCompanyTransaction({}, [&] {
    auto header = NewQuery();
    auto line = NewQuery();
    for (int i = 1; i <= kInvoices; ++i) {
      char number[16];
      // Zero padding makes the numbers sort as text in the order they were made: 1 becomes
      // B0000001. That is 8 characters and the end mark, well within the 16 of the buffer.
      std::snprintf(number, sizeof number, "B%07d", i);
      // The header's 30.00 is the sum of its three lines of 10.00 without tax, so header and lines
      // agree.
      SetQuerySql(*header,
                  "insert into sales (invno, arprecno, date, batchrecno, userrecno, ctrlrecno, payrecno, sprecno, "
                  "grossamt, taxamt, netamt) values (:cNo, :nParty, '2026-03-10', :nBatch, :nUser, :nCtrl, :nPay, "
                  ":nSp, 30.00, 0.00, 30.00)",
                  {{"cNo", Variant(std::string(number))}, {"nParty", Variant(debtor_)}, {"nBatch", Variant(batch)},
                   {"nUser", Variant(User(Ali))}, {"nCtrl", Variant(ctrl)}, {"nPay", Variant(pay)},
                   {"nSp", Variant(sp)}});
      header->ExecSQL();
      // Must be read before another header is inserted, since it gives the last number assigned in
      // the table; the lines below are tied to the invoice by it.
      const int32_t record = IntOf("select lastautoinc('sales') as record from sales top 1");
      for (int l = 0; l < 3; ++l) {
        SetQuerySql(*line,
                    "insert into salesdet (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, "
                    "taxamt, total) values (:nSale, :nGl, :nItem, 'Widget', 'Blue widget', 1, 10.00, 10.00, 0.00, "
                    "10.00)",
                    {{"nSale", Variant(record)}, {"nGl", Variant(sales)}, {"nItem", Variant(item)}});
        line->ExecSQL();
      }
    }
  });

  // The clock starts once the data is stored, so the time covers creating the form, showing it
  // with its first batch and loading BIG.
  auto start = std::chrono::steady_clock::now();
  auto f = TForm::Create<TfrmRctbrow>(1000900);
  f->Show();
  f->SelectBatch("BIG");
  const double open = Seconds(start);
  // Stops here unless the whole batch is listed, so the times below never describe a smaller list.
  ASSERT_EQ(f->grdList.RecordCount(), kInvoices);

  start = std::chrono::steady_clock::now();
  f->grdList.SetFocus();
  int presses = 0;
  // The limit on presses ends the loop should the key stop moving the focus; if each press moves
  // at least one row, fewer than kInvoices presses reach the end.
  while (f->grdList.FocusedRow() < f->grdList.RowCount() - 1 && presses < kInvoices) {
    Ui().Press(f->grdList, VK_NEXT);
    ++presses;
  }
  const double paging = Seconds(start);
  EXPECT_EQ(f->grdList.FocusedRow(), f->grdList.RowCount() - 1);

  start = std::chrono::steady_clock::now();
  f->cmdValidateClick();
  const double validate = Seconds(start);
  EXPECT_EQ(Ui().LastMessage().Text, "Validation completed without errors");
  f->Close();

  // Recorded without a limit to compare with: slowness alone does not fail the test.
  RecordProperty("open_seconds", std::to_string(open));
  RecordProperty("page_to_end_seconds", std::to_string(paging));
  RecordProperty("validate_seconds", std::to_string(validate));
  std::printf("open %.3f s, page to end %.3f s (%d pages), validate %.3f s\n", open, paging, presses, validate);
}

}  // namespace
}  // namespace tb::documents
