// The voucher printing tests' world on the GL world's company: the GL types of the four source
// documents (PC "1", PV "2", JV "3", RT "4"), the voucher and receipt templates in the data
// directory, batch JAN current, report devices writing PDF files, and helpers adding payments
// (with or without the line marked for the voucher) and receipts of debtors. Not part of the
// product.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/data/settings.h"
#include "ledger/testing/glworld.h"
#include "ledger/testing/pdfprinter.h"

namespace tb::ledger::testing {

class TPvrWorldTest : public TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    Exec("delete from gltype");
    for (auto [typeNo, srcdoc] : {std::pair{"1", "PC"}, {"2", "PV"}, {"3", "JV"}, {"4", "RT"}}) {
      Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values (:t, :s, :s, :s)",
           {{"t", Variant(typeNo)}, {"s", Variant(srcdoc)}});
    }
    for (const char* t : {"repPvr.rtm", "repJv.rtm", "repRct.rtm", "repRct2.rtm"}) {
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, Company().DataDir() + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    SettingsBlock[slot::CurrentBatchRecord] = Variant(jan_);
    SettingsBlock[slot::CurrentBatchId] = Variant(std::string("JAN"));
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
    Exec("update prefer set coname='TALLO TRADING SDN BHD', coadd1='12 JALAN AMPANG', cotel1='03-2161 0000'");
    printer_ = std::make_unique<TPdfPrinter>(Company().DataDir());
  }
  void TearDown() override {
    printer_.reset();
    TGlWorldTest::TearDown();
  }

  // A payment of the bank to expenses in batch JAN; its bank line (the credit) is marked for the
  // voucher unless `pvc` is false.
  int32_t AddPayment(const std::string& no, int64_t cents, TDateTime date, bool pvc = true,
                     const std::string& type = "2") {
    const int32_t rec = AddTran(no, jan_, date, {{expenses_, cents, 0}, {bank_, 0, cents}}, type);
    Exec("update gltran set payee='CAHAYA SUPPLIES SDN BHD', addref='CHQ 100231' where record=:r",
         {{"r", Variant(rec)}});
    if (pvc) Exec("update gltran2 set pvcprint=True where record=:r", {{"r", Variant(lineRecords_[1])}});
    return rec;
  }
  // A receipt into the bank in batch JAN applied to an invoice of the debtor.
  int32_t AddReceipt(const std::string& no, int32_t debtor, int64_t cents) {
    const int32_t rec =
        AddTran(no, jan_, EncodeDate(2026, 3, 15), {{bank_, cents, 0}, {drctrl_, 0, cents}}, "4");
    Exec("insert into arpgl (gltranrecno, gltranrecno2, arprecno, invref, invdate, invamt, amt, debtor) values "
         "(:g, :l, :d, :i, '2026-03-01', :a, :n, True)",
         {{"g", Variant(rec)}, {"l", Variant(lineRecords_[1])}, {"d", Variant(debtor)},
          {"i", Variant("INV-" + no)}, {"a", Variant(Money(cents))}, {"n", Variant(Money(-cents))}});
    return rec;
  }
  // A debtor taking its receipts by e-mail.
  int32_t AddEmailedDebtor(const std::string& code, const std::string& name) {
    Exec("insert into ardata (arpcode, arpname, arpemail, arpemailrct) values (:c, :n, :e, True)",
         {{"c", Variant(code)}, {"n", Variant(name)}, {"e", Variant(code + "@example.com")}});
    return IntOf("select record from ardata where arpcode=:c", {{"c", Variant(code)}});
  }
  bool Printed(int32_t record) {
    return TextOf("select printed from gltran where record=:r", {{"r", Variant(record)}}) == "True";
  }

  std::unique_ptr<TPdfPrinter> printer_;
};

}  // namespace tb::ledger::testing
