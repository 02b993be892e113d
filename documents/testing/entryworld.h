// The document entry form's test world on a real company: one user holding every entry and line
// code of the priced kinds, a debtors' invoice batch "B1", the accounts and tax codes a line takes
// (SR 6 % supply, TX 6 % purchase), debtors (one with a contact, one cash debtor "!CASH", one on
// price level 3), a creditor, a salesman, pay types, stock items (one with a barcode, one
// non-stock "!NS") and a special price row for the first debtor, item and salesman from 01/01 to
// 31/03/2026. The program date is 15/03/2026. Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "documents/salesdetrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/form.h"

namespace tb::testing_documents {

// SetUp builds the rows in order of dependence: accounts before the tax codes that post to them,
// the salesman before the debtor that carries him, tax codes before the items. The settings come
// last, since they repeat the batch record found earlier. Tests then store documents with
// StoredDocument and show a form with Open.
class TEntryWorldTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    // Cleared before anything is inserted, since the lookups below search by code or name and take
    // the first row they find.
    Run("delete from mnpsmain; delete from batch; delete from glac; delete from taxcode; delete from ardata; "
        "delete from apdata; delete from stokdat; delete from sp; delete from paytype; delete from price; "
        "delete from area");
    std::string rights = "_";
    for (const documents::TSalesKind& k : documents::SalesKinds()) {
      for (int32_t c : {k.Add, k.AddFrom, k.Change, k.Display, k.LineAdd, k.LineChange, k.LineDisplay, k.LineDelete}) {
        // A code of 0 means the kind has none, so it is left out. The result has the form
        // "_12_34_", with a separator on both sides of each code.
        if (c != 0) rights += std::to_string(c) + "_";
      }
    }
    Run("insert into mnpsmain (name, realname, modules, password) values ('ALI', 'Ali Hassan', :cModules, 'x')",
        {{"cModules", Variant(rights)}});
    // Must follow the insert of the user; the batch below stores this record as its owner.
    CurrentUserRecord = Int("select record from mnpsmain where name='ALI'");
    CurrentUserName = "ALI";
    Run("insert into batch (module, batchid, userrecno, allowedusers, description, startdate, enddate) values "
        "('DI', 'B1', :nUser, '_', 'March', '2026-01-01', '2026-12-31')",
        {{"nUser", Variant(CurrentUserRecord)}});
    batch_ = Int("select record from batch where batchid='B1'");
    // Each row is code, name and type. The two GST accounts have to exist before the tax codes,
    // which look them up by code.
    const char* accounts[][3] = {{"5000", "Sales", "PL"}, {"6000", "Purchases", "PL"}, {"2100", "GST Output", "BS"},
                                 {"2200", "GST Input", "BS"}, {"3000", "Debtors Control", "DL"},
                                 {"5100", "Sales Returns", "PL"}};
    for (const auto& a : accounts) {
      Run("insert into glac (glcode, glname, gltype) values (:c, :n, :t)",
          {{"c", Variant(a[0])}, {"n", Variant(a[1])}, {"t", Variant(a[2])}});
    }
    sales_ = Int("select record from glac where glcode='5000'");
    purchases_ = Int("select record from glac where glcode='6000'");
    returns_ = Int("select record from glac where glcode='5100'");
    // The supply code posts to the output account 2100 and the purchase code below to the input
    // account 2200, so a mix-up of the two shows in the account as well as in the code.
    Run("insert into taxcode (type, code, desc, rate, glrecno) values ('SR', 'SR', 'Standard-rated supply', 6, :g)",
        {{"g", Variant(Int("select record from glac where glcode='2100'"))}});
    Run("insert into taxcode (type, code, desc, rate, glrecno) values ('PU', 'TX', 'Taxable purchase', 6, :g)",
        {{"g", Variant(Int("select record from glac where glcode='2200'"))}});
    sr_ = Int("select record from taxcode where code='SR'");
    tx_ = Int("select record from taxcode where code='TX'");
    // Added before the debtors because D001 stores this record as its salesman.
    Run("insert into sp (code, name) values ('S1', 'Ahmad')");
    salesman_ = Int("select record from sp where code='S1'");
    Run("insert into paytype (code, name) values ('CASH', 'Cash')");
    Run("insert into paytype (code, name) values ('CHQ', 'Cheque')");
    Run("insert into area (code, name) values ('KL', 'Kuala Lumpur')");
    Run("insert into ardata (arpcode, arpname, arpcp, arptel1, arpsprecno, arppriceno) values ('D001', 'ABC TRADING', "
        "'Lim', '03-1234567', :nSp, 0)",
        {{"nSp", Variant(salesman_)}});
    // Unlike D001, this debtor has no salesman set and carries price level 3 and a fax number.
    Run("insert into ardata (arpcode, arpname, arpcp, arptel1, arpfax, arppriceno) values ('D003', 'LEVEL THREE', "
        "'Tan', '03-1111111', '03-2222222', 3)");
    Run("insert into ardata (arpcode, arpname) values ('!CASH', 'CASH DEBTOR')");
    Run("insert into apdata (arpcode, arpname) values ('C001', 'XYZ SUPPLY')");
    debtor_ = Int("select record from ardata where arpcode='D001'");
    level3_ = Int("select record from ardata where arpcode='D003'");
    creditor_ = Int("select record from apdata where arpcode='C001'");
    // AddItem writes sr_ and tx_ into the item, so both must be read before this point.
    apple_ = AddItem("APPLE", "Red apples", "9555000000011", 100, false);
    pear_ = AddItem("PEAR", "Green pears", "", 20, false);
    ns_ = AddItem("!NS", "Non-stock item", "", 0, true);
    // Only the apple gets a level 3 price. The values differ on purpose of lookup: 100 is the base
    // price, 93 the level 3 price and 80 the special price below, so a result tells which one was
    // taken.
    Run("update stokdat set baseprice3=93 where record=:n", {{"n", Variant(apple_)}});
    // The row is tied to debtor, item and salesman together, and carries a discount amount of 2
    // with no percentage. Its period contains the program date of 15 March.
    Run("insert into price (arprecno, stkrecno, arpsprecno, startdate, enddate, price, discamt, discprct) values "
        "(:p, :s, :sp, '2026-01-01', '2026-03-31', 80, 2, 0)",
        {{"p", Variant(debtor_)}, {"s", Variant(apple_)}, {"sp", Variant(salesman_)}});
    // The defaults are stored as record numbers, not codes, so the accounts and tax codes must
    // already have been read.
    Run("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31', autoassignonly=False, "
        "validqt4inv=False, one2oneqt4inv=False, validpo4apinv=False, one2onepo4apinv=False, defsales=:s, "
        "defpurchases=:p, defsalesretn=:r, defsaletaxrecno=:sr, defpurtaxrecno=:tx",
        {{"s", Variant(sales_)}, {"p", Variant(purchases_)}, {"r", Variant(returns_)}, {"sr", Variant(sr_)},
         {"tx", Variant(tx_)}});
    // After the GST lock date of 28 February and inside the batch period, so a document dated on
    // the program date falls foul of neither limit.
    ProgramDate = EncodeDate(2026, 3, 15);
    SettingsBlock[slot::BatchesOn] = Variant(true);
    SettingsBlock[slot::CurrentBatchId] = Variant(std::string("B1"));
    // The current batch settings repeat the row inserted above; if the id or dates of that batch
    // change, these must change with it.
    SettingsBlock[slot::CurrentBatchRecord] = Variant(batch_);
    SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2026, 12, 31));
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(false);
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::GstLockOn] = Variant(true);
    SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 2, 28));
    SettingsBlock[slot::CashRoundingOn] = Variant(false);
    SettingsBlock[slot::QuotationsOn] = Variant(true);
    SettingsBlock[slot::PurchaseOrdersOn] = Variant(true);
    // Blank texts, so that a test starts with no source kind and no transaction type carried in
    // the settings.
    SettingsBlock[slot::DocSourceKind] = Variant(std::string());
    SettingsBlock[slot::CurrentTranType] = Variant(std::string());
    SettingsBlock[slot::ModuleList] = Variant(std::string("_GL_DL_CL_IV_SL_GST_QT_PO_"));
  }

  void TearDown() override {
    // StoredDocument leaves a shared header query open, so these are closed before the base class
    // takes the company down. A query that is not found is skipped.
    for (const char* q : {"qrySales", "qryApinv", "qryArcn", "qryConsign", "qryQuote", "qrySalesdet"}) {
      if (TTabraQuery* query = FindSharedQuery(q)) query->Close();
    }
    TCompanyTest::TearDown();
  }

  // Uses a fresh query for each call, so no parameters or open rows carry over from one statement
  // to the next.
  void Run(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  }
  // Returns the first field of the first row. No row, a null and an empty text all come back as an
  // empty string, so a test cannot tell them apart here.
  std::string Text(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->Open();
    return q->Eof() || q->Fields()[0]->IsNull() ? std::string() : q->Fields()[0]->AsString();
  }
  // Goes through Text, so a missing row or a null gives 0, the same as a stored 0. Text that does
  // not begin with a number makes std::stoi throw.
  int32_t Int(const std::string& sql, const TSqlArgs& args = {}) {
    const std::string t = Text(sql, args);
    return t.empty() ? 0 : std::stoi(t);
  }

  // The item starts with 50 on hand and holds both the supply and the purchase tax code. The full
  // description differs from the name, "Red apples (full)" against "Red apples", so a test can see
  // which was used. The code must be unique, as the record is read back by it.
  int32_t AddItem(const std::string& code, const std::string& name, const std::string& barcode, double price,
                  bool nonstock) {
    Run("insert into stokdat (code, name, fulldesc, barcode, baseprice, taxrecno, purtaxrecno, nonstock, ums, "
        "qtyonhand) values (:c, :n, :f, :b, :p, :t, :pt, :ns, 'PCS', 50)",
        {{"c", Variant(code)}, {"n", Variant(name)}, {"f", Variant(name + " (full)")}, {"b", Variant(barcode)},
         {"p", Variant(price)}, {"t", Variant(sr_)}, {"pt", Variant(tx_)}, {"ns", Variant(nonstock)}});
    return Int("select record from stokdat where code=:c", {{"c", Variant(code)}});
  }

  // A stored document of a kind with n lines of gross `gross` each on the apple, its header
  // query standing on it.
  int32_t StoredDocument(const documents::TSalesKind& kind, const std::string& number, int n, double gross,
                         double taxamt = 0, int32_t party = 0) {
    // The fixed date of 10 March lies after the GST lock date and within the batch period. When no
    // party is given, the kind decides between the debtor and the creditor. The header's own
    // totals are not filled in; amounts are written to the lines only.
    Run(std::string("insert into ") + kind.HeaderTable +
            " (invno, arprecno, date, batchrecno, userrecno, sprecno, payrecno) values (:cNo, :nParty, "
            "'2026-03-10', :nBatch, :nUser, :nSp, :nPay)",
        {{"cNo", Variant(number)}, {"nParty", Variant(party != 0 ? party : kind.DebtorSide ? debtor_ : creditor_)},
         {"nBatch", Variant(batch_)}, {"nUser", Variant(CurrentUserRecord)}, {"nSp", Variant(salesman_)},
         {"nPay", Variant(Int("select record from paytype where code='CHQ'"))}});
    // Read back by number, so the number must not be used twice in the same header table.
    const int32_t record =
        Int(std::string("select record from ") + kind.HeaderTable + " where invno=:c", {{"c", Variant(number)}});
    // Quantity is 1, so unit price and gross are equal: gross 100 with tax 6 stores a total of
    // 106. With n of 0 the document is a header without lines. The sales account is used whatever
    // the kind.
    for (int i = 0; i < n; ++i) {
      Run(std::string("insert into ") + kind.LineTable +
              " (salerecno, stkrecno, maindesc, qty, unitp, grossamt, taxamt, total, glrecno) values (:r, :s, "
              "'Red apples', 1, :g, :g, :t, :n, :gl)",
          {{"r", Variant(record)}, {"s", Variant(apple_)}, {"g", Variant(gross)}, {"t", Variant(taxamt)},
           {"n", Variant(gross + taxamt)}, {"gl", Variant(sales_)}});
    }
    TTabraQuery* list = FindSharedQuery(kind.HeaderQuery);
    // Closed first so that the parameters can be set and the reopened query reads the new
    // document.
    list->Close();
    const std::string query = kind.HeaderQuery;
    // The quotation and purchase order queries are left without a batch range. The others get 1 to
    // 999999, wide enough to take in the test batch.
    if (query != "qryQuote" && query != "qryPorder") {
      list->ParamByName("nBatchrecno1")->SetAsInteger(1);
      list->ParamByName("nBatchrecno2")->SetAsInteger(999999);
    }
    list->Open();
    // Moves the query onto the new document, which a form opened next can work from. A failed
    // search marks the test as failed but still returns the record.
    EXPECT_TRUE(list->Locate("record", Variant(record), {}));
    return record;
  }

  // The tag is set before Show so that the form already has it when it appears. The caller owns
  // the form and must keep the pointer for as long as the form is in use.
  template <class F>
  std::unique_ptr<F> Open(int32_t tag) {
    auto form = TForm::Create<F>();
    form->SetTag(tag);
    form->Show();
    return form;
  }

  // Record numbers filled by SetUp; until then they are 0, which is also what Int gives for a row
  // it does not find.
  int32_t batch_ = 0, sales_ = 0, purchases_ = 0, returns_ = 0, sr_ = 0, tx_ = 0, salesman_ = 0;
  int32_t debtor_ = 0, level3_ = 0, creditor_ = 0, apple_ = 0, pear_ = 0, ns_ = 0;
};

}  // namespace tb::testing_documents
