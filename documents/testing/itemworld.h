// The items-to-invoice test world: the document save's world (accounts, tax codes SR and TX,
// debtors D001 and D002, stock items with 100 on hand, a batch "B1" per module) with a third
// debtor, a payment type, a salesman of every debtor, and the user ALI holding the rights of the items list, the created
// invoices' manager, the clearing and the backup. Items are recorded as the line dialog leaves
// them. Not part of the product.
#pragma once

#include <string>

#include "app/helpers/modulecodes.h"
#include "documents/testing/saleworld.h"

namespace tb::testing_documents {

class TItemWorldTest : public TSaleWorldTest {
 protected:
  void SetUp() override {
    TSaleWorldTest::SetUp();
    Run("insert into ardata (arpcode, arpname) values ('D003', 'D003 TRADING')");
    Run("insert into paytype (code, name) values ('CASH', 'Cash')");
    // Every debtor has a salesman, which the invoices made for it take (and Post To checks).
    Run("insert into sp (code, name) values ('S1', 'Ahmad')");
    Run("update ardata set arpsprecno=:s", {{"s", Variant(Int("select max(record) from sp"))}});
    std::string modules = "_";
    for (int32_t c : {code::ItemsToInvoiceManage, code::ItemsToInvoiceAdd, code::ItemsToInvoiceChange,
                      code::ItemsToInvoiceDisplay, code::ItemsToInvoiceDelete, code::ListOfItemsToInvoicePrint,
                      code::DeliveryNoteForItemsToInvoicePrint, code::CreateInvoicesFromItemsToInvoice,
                      code::RemoveUnpostedInvoicesCreatedFromItemsToInvoice,
                      code::DebtorsInvoicesCreatedFromItemsToInvoiceManage, code::ClearInvoiceData,
                      code::BackupDataFiles}) {
      modules += std::to_string(c) + "_";
    }
    const TDocKindRow& created = DocKind(TDocKindId::CreatedInvoice);
    for (int32_t c : {created.Codes.Change, created.Codes.Display, created.Codes.Delete, created.Codes.Transfer}) {
      if (c != 0) modules += std::to_string(c) + "_";
    }
    Run("update mnpsmain set modules=:m where record=:r", {{"m", Variant(modules)}, {"r", Variant(CurrentUserRecord)}});
    SettingsBlock[slot::GstLockOn] = Variant(false);
    SettingsBlock[slot::BatchesOn] = Variant(true);
    ProgramDate = EncodeDate(2026, 3, 10);
  }

  struct TItemSpec {
    std::string Debtor = "D001";
    int Item = 0;  // index into items_
    const char* Qty = "1";
    const char* Price = "100";
    bool Tax = true;  // SR at 6 %
    bool Consolidate = false;
    bool Recurring = false;
    TDateTime Date = EncodeDate(2026, 3, 2);
    const char* Discount = "0";  // the computed discount
    std::string Ref = "R1";
  };
  // Records an item; returns its record.
  int32_t AddItem(const TItemSpec& s) {
    const Currency qty = Money(s.Qty), price = Money(s.Price), disc = Money(s.Discount);
    const Currency gross = Round2(qty * price);
    const Currency tax = s.Tax ? Round2((gross - disc) * 6 / 100) : Currency{};
    Run("insert into item2inv (arprecno, date, ref, glrecno, stkrecno, taxrecno, maindesc, adddesc, qty, unitp, "
        "grossamt, cdiscamt, taxamt, total, consol, recurring, invoiced, dnote) values (:a, :d, :ref, :gl, :stk, :tax, "
        "'Item', 'As ordered', "
        ":q, :p, :g, :cd, :t, :tot, :c, :r, False, True)",
        {{"a", Variant(Debtor(s.Debtor))}, {"d", Variant::FromDate(s.Date)}, {"ref", Variant(s.Ref)},
         {"gl", Variant(sales_)}, {"stk", Variant(items_[static_cast<size_t>(s.Item)])},
         {"tax", Variant(s.Tax ? sr_ : 0)}, {"q", Variant(qty)}, {"p", Variant(price)}, {"g", Variant(gross)},
         {"cd", Variant(disc)}, {"t", Variant(tax)}, {"tot", Variant(gross - disc + tax)},
         {"c", Variant(s.Consolidate)}, {"r", Variant(s.Recurring)}});
    return Int("select max(record) from item2inv");
  }
  int32_t TempBatch() { return Int("select record from batch where module='DI' and batchid='!!TEMP'"); }
  int32_t TargetBatch() { return Int("select record from batch where module='DI' and batchid='B1'"); }
};

}  // namespace tb::testing_documents
