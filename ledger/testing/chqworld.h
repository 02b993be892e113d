// The cheque-writing tests' world on the GL world's company: a cheque-writing bank "MAYBANK" on
// the bank account 310-000 with the numbers 000001 to 000010 allocated, the master cheque template
// in the data directory, and a helper writing GL payments that wait for a cheque (as imported
// transactions do: the entry form never flags one). Not part of the product.
#pragma once

#include <filesystem>
#include <string>

#include "ledger/cwbanksave.h"
#include "ledger/testing/glworld.h"

namespace tb::ledger::testing {

class TChqWorldTest : public TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    for (const char* t : {"cwbank", "cwchq", "cwlog"}) Exec(std::string("delete from ") + t);
    Exec("insert into cwbank (glrecno, bankname, bankaddress, bankacno, chqprefix, chqformat, word1width, "
         "payee1width) values (:g, 'MAYBANK', 'KUALA LUMPUR', '5141-2345 678', 'MBB', 'MBB1', 70, 50)",
         {{"g", Variant(bank_)}});
    cwbank_ = IntOf("select record from cwbank where glrecno=:g", {{"g", Variant(bank_)}});
    for (int n = 1; n <= 10; ++n) {
      char no[8];
      std::snprintf(no, sizeof no, "%06d", n);
      Exec("insert into cwchq (cwbankrecno, chequeno, used, cwlogrecno) values (:b, :c, False, 0)",
           {{"b", Variant(cwbank_)}, {"c", Variant(std::string(no))}});
    }
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/chqbank.rtm", Company().DataDir() + "/chqbank.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    // ALI also holds every cheque-writing right.
    std::string modules = GlRights();
    for (int32_t c : {code::BankAccountsManage, code::BankAccountsAdd, code::BankAccountsChange,
                      code::BankAccountsDisplay, code::AllocateChequeNumbers, code::AllocatedChequeNumbersDelete,
                      code::RangeOfAllocatedChequeNumbersDelete, code::WriteCheques, code::ManualChequesAdd,
                      code::ManualChequesChange, code::ManualChequesDelete, code::ReportFormatsChange})
      modules += std::to_string(c) + "_";
    Exec("update mnpsmain set modules=:m where name='ALI'", {{"m", Variant(modules)}});
  }

  // A payment of `cents` from the bank to `payee`, flagged for a cheque, in batch JAN.
  int32_t AddPayment(const std::string& ref, int64_t cents, const std::string& payee) {
    const int32_t rec =
        AddTran(ref, jan_, EncodeDate(2026, 3, 10), {{expenses_, cents, 0}, {bank_, 0, cents}}, "1");
    Exec("update gltran set prnchq=True, payee=:p where record=:r", {{"p", Variant(payee)}, {"r", Variant(rec)}});
    return rec;
  }
  std::string AddrefOf(int32_t gltran) {
    return TextOf("select addref from gltran where record=:r", {{"r", Variant(gltran)}});
  }
  int32_t UsedCount() { return IntOf("select count(*) from cwchq where used"); }
  int32_t LogCount() { return IntOf("select count(*) from cwlog"); }

  int32_t cwbank_ = 0;
};

}  // namespace tb::ledger::testing
