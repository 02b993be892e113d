// The GL transaction tests' world on a real company: three users (ALI holds every GL transaction
// right, CHONG none, DEWI the override right), GL batches (JAN Ali's, FEB Chong's, MAR locked),
// a small chart with the debtors' and creditors' control accounts named in the preferences, tax
// codes SR (6%), ZR (0%), AJS and AJP, a debtor with two invoices, and helpers to add GL
// transactions and read sums. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"

namespace tb::ledger::testing {

using testing_sql::Exec;
using testing_sql::IntOf;
using testing_sql::TextOf;

// A sum in cents ("" sums as 0), so comparisons are exact.
inline int64_t CentsOf(const std::string& sql, const TSqlArgs& args = {}) {
  // Currency counts in ten-thousandths, so dividing its raw value by 100 gives whole cents: a sum
  // of 150.00 is raw 1500000 and comes back as 15000. Anything smaller than a cent is cut off by
  // the integer division, not rounded.
  const std::string s = TextOf(sql, args);
  return s.empty() ? 0 : StrToCurr(s, DefaultFormatSettings()).Value / 100;
}
// The inverse of CentsOf: 15000 cents become raw 1500000, which is 150.00. The helpers below take
// their amounts in cents and convert them here just before they are stored or posted.
inline Currency Money(int64_t cents) { return Currency::FromRaw(cents * 100); }

// Builds the text stored in a user's `modules` column. It starts with an underscore and adds one
// after each code, so each code stands between two underscores and cannot be confused with part of
// a longer number. With no codes the text would be "_", which is what a user without rights is
// given in SetUp.
inline std::string GlRights() {
  std::string modules = "_";
  for (int32_t c : {code::GlTransactionsManage, code::GlTransactionsAdd, code::GlTransactionsChange,
                    code::GlTransactionsDisplay, code::GlTransactionsCancel, code::GlTransactionsDelete,
                    code::GlTransactionsLock, code::GlTransactionsTransfer, code::GlTransactionListPrint,
                    code::VouchersAndReceiptsPrint, code::GlTransactionLinesAdd, code::GlTransactionLinesChange,
                    code::GlTransactionLinesDisplay, code::GlTransactionLinesDelete, code::InvoiceApplicationsAdd,
                    code::InvoiceApplicationsChange}) {
    modules += std::to_string(c) + "_";
  }
  return modules;
}

// Tests derive from this class and find their accounts, batches, users and debtor as record
// numbers in its members. SetUp stores master data only; transactions, invoices and ledger rows
// come from the Add helpers, which a test calls as it needs them.
class TGlWorldTest : public TCompanyTest {
 protected:
  // The values are indexes into `users_`, so their order must match the order in which SetUp
  // inserts the users.
  enum TUser { Ali, Chong, Dewi };

  // The order of the steps matters: the base class sets up the company first, users exist before
  // the log-in and the batches that name them, and accounts exist before the preferences and tax
  // codes that store their record numbers.
  void SetUp() override {
    TCompanyTest::SetUp();
    // Emptying the tables first keeps rows of the underlying company out of the sums, and lets the
    // later lookups by name or code find just the row inserted here.
    for (const char* t : {"batch", "mnpsmain", "gltran", "gltran2", "gledger", "arledger", "apledger", "arpgl",
                          "userlog", "valerror", "ardata", "apdata", "glac", "taxcode", "expay"}) {
      Exec(std::string("delete from ") + t);
    }
    // Keep the rows in the order of TUser. CHONG and DEWI differ from ALI in one flag each: CHONG
    // lacks the rights, DEWI also has the override.
    const struct {
      const char* Name;
      bool Override;
      bool Rights;
    } users[] = {{"ALI", false, true}, {"CHONG", false, false}, {"DEWI", true, true}};
    for (const auto& u : users) {
      Exec("insert into mnpsmain (name, realname, override, modules, password) values (:cName, :cName, :lOverride, "
           ":cModules, 'x')",
           {{"cName", Variant(u.Name)}, {"lOverride", Variant(u.Override)},
            {"cModules", Variant(u.Rights ? GlRights() : std::string("_"))}});
      // The record number is assigned by the insert, so it is read back by name. Appending in loop
      // order is what makes `users_[Ali]` ALI's record.
      users_.push_back(IntOf("select record from mnpsmain where name=:cName", {{"cName", Variant(u.Name)}}));
    }
    LogIn(Ali);
    SettingsBlock[slot::BatchesOn] = Variant(true);
    SettingsBlock[slot::GstOn] = Variant(true);
    // The dates work together: the fiscal year starts on 1 January 2026, the GST lock date is 28
    // February and the program date is 15 March. A test can therefore date an entry on either side
    // of the lock date and still stay within the fiscal year.
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(false);
    SettingsBlock[slot::GstLockOn] = Variant(true);
    SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 2, 28));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 3, 15);

    for (auto [code, name, type] : {std::tuple{"310-000", "BANK", "BS"}, {"500-000", "SALES", "PL"},
                                    {"600-000", "EXPENSES", "PL"}, {"300-000", "DEBTORS CONTROL", "DL"},
                                    {"400-000", "CREDITORS CONTROL", "CL"}, {"410-000", "GST CONTROL", "BS"}}) {
      Exec("insert into glac (glcode, glname, gltype) values (:c, :n, :t)",
           {{"c", Variant(code)}, {"n", Variant(name)}, {"t", Variant(type)}});
    }
    bank_ = Account("310-000");
    sales_ = Account("500-000");
    expenses_ = Account("600-000");
    drctrl_ = Account("300-000");
    crctrl_ = Account("400-000");
    gst_ = Account("410-000");
    // The preferences hold record numbers, not account codes, so this has to follow the lookups
    // above. The entry dates span the whole of 2026, as do the batches added below.
    Exec("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31', chgafterprint=False, autoassignonly=False, defdrctrl=:d, "
         "defcrctrl=:c, defglcode=:b",
         {{"d", Variant(drctrl_)}, {"c", Variant(crctrl_)}, {"b", Variant(bank_)}});
    // Each code posts to the one GST control account. AJP and TX are of type "P", the others of
    // type "S", and ZR has a rate of 0.
    for (auto [code, rate, type] : {std::tuple{"SR", 6, "S"}, {"ZR", 0, "S"}, {"AJS", 6, "S"}, {"AJP", 6, "P"},
                                    {"TX", 6, "P"}}) {
      Exec("insert into taxcode (code, \"desc\", rate, type, glrecno) values (:c, :d, :r, :t, :g)",
           {{"c", Variant(code)}, {"d", Variant(std::string(code) + " tax")}, {"r", Variant(rate)},
            {"t", Variant(type)}, {"g", Variant(gst_)}});
    }
    // The debtor starts without invoices, since `arledger` was emptied above; AddInvoice and
    // AddAppliedReceipt supply them.
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG TRADING')");
    debtor_ = IntOf("select record from ardata where arpcode='D001'");

    // AddBatch reads the owner's record from `users_`, so the batches can only be added once the
    // users are in.
    jan_ = AddBatch("JAN", Ali, "_");
    feb_ = AddBatch("FEB", Chong, "_");
    mar_ = AddBatch("MAR", Ali, "_", /*locked=*/true);
  }

  // Changes only the current user's record and name; settings, current batch and stored rows stay
  // as they are. AddTran stamps its header with this user, so log in first when a transaction
  // should belong to someone else.
  void LogIn(TUser user) {
    CurrentUserRecord = users_[user];
    CurrentUserName = TextOf("select name from mnpsmain where record=:n", {{"n", Variant(users_[user])}});
  }
  int32_t Account(const std::string& glcode) {
    return IntOf("select record from glac where glcode=:c", {{"c", Variant(glcode)}});
  }
  int32_t Tax(const std::string& code) {
    return IntOf("select record from taxcode where code=:c", {{"c", Variant(code)}});
  }
  // The new record is looked up by module and batch id, not as the highest record, so use an id
  // only once per test.
  int32_t AddBatch(const std::string& id, TUser owner, const std::string& allowed, bool locked = false) {
    Exec("insert into batch (module, batchid, userrecno, allowedusers, locked, hide, description, startdate, "
         "enddate) values ('GT', :cId, :nOwner, :cAllowed, :lLocked, False, :cDesc, '2026-01-01', '2026-12-31')",
         {{"cId", Variant(id)}, {"nOwner", Variant(users_[owner])}, {"cAllowed", Variant(allowed)},
          {"lLocked", Variant(locked)}, {"cDesc", Variant(id + " GL batch")}});
    return IntOf("select record from batch where module='GT' and batchid=:cId", {{"cId", Variant(id)}});
  }

  struct TLine {
    int32_t Account;
    int64_t Debit = 0, Credit = 0;  // cents
    int64_t Gst = 0;                // cents, taxdebit
    int32_t Tax = 0;                // taxrecno
    // Stored as given and not derived from Debit: a line written as {bank_, 15000, 0} is saved
    // with `isdebit` False unless the caller sets this.
    bool IsDebit = false;
  };
  // A transaction header with its lines (no ledger rows); its record.
  int32_t AddTran(const std::string& ref, int32_t batch, TDateTime date, const std::vector<TLine>& lines,
                  const std::string& type = "3") {
    // The header amount is the sum of the debits alone: lines of 15000 debit and 15000 credit give
    // 150.00. Nothing checks that the credits match, so a test can also store an unbalanced
    // transaction.
    int64_t amt = 0;
    for (const TLine& l : lines) amt += l.Debit;
    Exec("insert into gltran (trantype, trandate, tranno, addref, payee, desc, amt, userrecno, valerror, entrytype, "
         "locked, cancelled, printed, batchno, batchrecno, prnchq, compdepn, defglrecno) values (:t, :d, :no, '', '', "
         ":desc, :amt, :u, '', 'N', False, False, False, 1, :b, False, False, 0)",
         {{"t", Variant(type)}, {"d", Variant::FromDate(date)}, {"no", Variant(ref)},
          {"desc", Variant("Journal " + ref)}, {"amt", Variant(Money(amt))}, {"u", Variant(CurrentUserRecord)},
          {"b", Variant(batch)}});
    // The highest record is taken to be the header just inserted, which holds while the test is
    // the only writer to the table.
    const int32_t rec = IntOf("select max(record) from gltran");
    // Holds the lines of the latest call only, in the order of `lines`. Copy what you need before
    // calling AddTran again.
    lineRecords_.clear();
    for (const TLine& l : lines) {
      Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, taxdebit, taxcredit, farecno, "
           "fatrnrecno, isdebit, \"desc\") values (:g, :a, :dr, :cr, :t, :gst, 0.00, 0, 0, :isdr, 'line')",
           {{"g", Variant(rec)}, {"a", Variant(l.Account)}, {"dr", Variant(Money(l.Debit))},
            {"cr", Variant(Money(l.Credit))}, {"t", Variant(l.Tax)}, {"gst", Variant(Money(l.Gst))},
            {"isdr", Variant(l.IsDebit)}});
      lineRecords_.push_back(IntOf("select max(record) from gltran2"));
    }
    return rec;
  }
  // Posts to the debtors' ledger with the number as both invoice reference and transaction number.
  // The amount goes in positive, whereas a receipt against the invoice is posted negative under
  // the same reference.
  void AddInvoice(const std::string& number, int64_t cents, int32_t record) {
    PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2026, 3, 1)), Variant(number), Variant(number),
                    Variant(""), Variant(Currency{}), Variant(Money(cents)), Variant(Currency{}), Variant("INV"),
                    Variant(record), Variant(int32_t{0}), Variant(false), Variant(int32_t{0}), Variant("ar")});
  }
  // A receipt of 150.00 into the bank in batch JAN paying INV-A (100.00) and INV-B (50.00), posted as
  // its save posts it: two GL rows, two debtors' ledger rows, two applications.
  int32_t AddAppliedReceipt(const std::string& ref = "OR-1") {
    // A second call in the same test posts INV-A and INV-B again under the same references, and
    // Left then sums both sets.
    AddInvoice("INV-A", 10000, 1);
    AddInvoice("INV-B", 5000, 2);
    const int32_t rec = AddTran(ref, jan_, EncodeDate(2026, 3, 15), {{bank_, 15000, 0}, {drctrl_, 0, 15000}}, "4");
    // The positions follow the line list just passed to AddTran: first the bank debit, then the
    // credit to debtors control.
    const int32_t bankLine = lineRecords_[0], dlLine = lineRecords_[1];
    // Both applications hang on the debtors control line, and their amounts are negative: -100.00
    // and -50.00 together offset its credit of 150.00.
    for (auto [invref, cents] : {std::pair<const char*, int64_t>{"INV-A", 10000}, {"INV-B", 5000}}) {
      Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, amt, debtor) values "
           "(:g, :l, :d, :i, :a, True)",
           {{"g", Variant(rec)}, {"l", Variant(dlLine)}, {"d", Variant(debtor_)}, {"i", Variant(invref)},
            {"a", Variant(Money(-cents))}});
      // The invoice's reference goes before the receipt's own number, so the row falls under the
      // invoice that Left sums.
      PostArApLedger({Variant(debtor_), Variant::FromDate(EncodeDate(2026, 3, 15)), Variant(invref), Variant(ref),
                      Variant(""), Variant(Currency{}), Variant(Money(-cents)), Variant(Currency{}),
                      Variant("GLTRAN"), Variant(rec), Variant(dlLine), Variant(false), Variant(int32_t{0}),
                      Variant("ar")});
    }
    // One ledger row per transaction line, each carrying its own line record, so the 150.00 debit
    // and credit balance.
    for (auto [account, line, debit, credit] :
         {std::tuple<int32_t, int32_t, int64_t, int64_t>{bank_, bankLine, 15000, 0}, {drctrl_, dlLine, 0, 15000}}) {
      PostGeneralLedger({Variant(account), Variant::FromDate(EncodeDate(2026, 3, 15)), Variant(ref), Variant(""),
                         Variant("RECEIPT"), Variant(""), Variant(Money(debit)), Variant(Money(credit)),
                         Variant(Currency{}), Variant(Currency{}), Variant(int32_t{0}), Variant("GLTRAN"),
                         Variant(rec), Variant(line), Variant(false), Variant(jan_), Variant(CurrentUserRecord)});
    }
    return rec;
  }
  // Sums over each row with this reference, invoices and receipts alike. A reference without rows
  // also gives 0, so a zero alone does not prove that the invoice exists.
  int64_t Left(const std::string& invref) {
    return CentsOf("select sum(\"left\") from arledger where invref=:i", {{"i", Variant(invref)}});
  }

  std::vector<int32_t> users_;
  std::vector<int32_t> lineRecords_;
  // Record numbers, not codes; they are 0 until SetUp fills them.
  int32_t bank_ = 0, sales_ = 0, expenses_ = 0, drctrl_ = 0, crctrl_ = 0, gst_ = 0, debtor_ = 0;
  int32_t jan_ = 0, feb_ = 0, mar_ = 0;
};

}  // namespace tb::ledger::testing
