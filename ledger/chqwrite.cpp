/*
 * Finds unused cheque numbers and records a written cheque in one transaction. WriteCheque logs
 * the cheque, claims its number, puts the reference on the payment and prints last. Both updates
 * repeat the expected old state in their where clause, so a row count other than 1 means the
 * number or payment is no longer free, and an exception ends the work.
 */
#include "ledger/chqwrite.h"

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/chqwriterules.h"
#include "platform/db/field.h"

namespace tb::ledger {

namespace {

// Returns the number of rows changed, which WriteCheque uses to see whether its claim succeeded.
int32_t Exec(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
  return q->RowsAffected();
}

// No row gives an empty string, which callers read as no number left.
std::string FirstText(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q->Eof() ? std::string() : q->Fields()[0]->AsString();
}

}  // namespace

std::vector<std::string> ChequeWriteTables() { return {"cwchq", "cwlog", "gltran", "userlog"}; }

// The search includes from itself. Numbers compare as text, so they need equal length: "10" would
// sort before "9".
std::string NextUnusedChequeNo(int32_t cwbankRecord, const std::string& from) {
  return FirstText("select chequeno from cwchq where cwbankrecno=:nCwbankrecno and chequeno>=:cChequeno and "
                   "not used order by chequeno",
                   {{"nCwbankrecno", Variant(cwbankRecord)}, {"cChequeno", Variant(from)}});
}

std::string FirstUnusedChequeNo(int32_t cwbankRecord) {
  return FirstText("select chequeno from cwchq where cwbankrecno=:nCwbankrecno and not used order by chequeno",
                   {{"nCwbankrecno", Variant(cwbankRecord)}});
}

TWrittenCheque WriteCheque(const TChequeBank& bank, const std::string& chequeNo, const TChequeItem& item,
                           const std::function<void()>& print) {
  TWrittenCheque written;
  // The prefixed reference goes to the logs and the payment; cwchq is matched by the bare number.
  written.Reference = ChequeReference(bank.Prefix, chequeNo);
  InCompanyTransaction(ChequeWriteTables(), [&] {
    Exec("insert into cwlog (batchrecno, tranno, payee, credit, chqdate, chqno, manual, cwbankrecno, userrecno) "
         "values (:nBatchrecno, :cTranno, :cPayee, :nCredit, :dChqdate, :cChqno, :lManual, :nCwbankrecno, "
         ":nUserrecno)",
         {{"nBatchrecno", Variant(item.BatchRecno)},
          {"cTranno", Variant(item.Tranno)},
          {"cPayee", Variant(item.Payee)},
          {"nCredit", Variant(item.Credit)},
          {"dChqdate", Variant::FromDate(item.ChqDate)},
          {"cChqno", Variant(written.Reference)},
          {"lManual", Variant(item.Manual)},
          {"nCwbankrecno", Variant(bank.Record)},
          {"nUserrecno", Variant(CurrentUserRecord)}});
    // Read straight after the insert, because the next update links the cheque number to this log
    // row.
    written.LogRecord = LastAutoIncRecord("cwlog");
    if (Exec("update cwchq set used=True, cwlogrecno=:n where cwbankrecno=:b and chequeno=:c and not used",
             {{"n", Variant(written.LogRecord)}, {"b", Variant(bank.Record)}, {"c", Variant(chequeNo)}}) != 1)
      throw EChequeNoTaken("Cheque number " + chequeNo + " is no longer unused");
    // Manual items skip this step. For the others, the empty addref condition keeps an existing
    // reference from being overwritten.
    if (!item.Manual &&
        Exec("update gltran set addref=:cAddref where record=:nRecord and batchrecno=:nBatchrecno and addref=''",
             {{"cAddref", Variant(written.Reference)},
              {"nRecord", Variant(item.GlRecord)},
              {"nBatchrecno", Variant(item.BatchRecno)}}) != 1)
      throw EPaymentWritten(SPaymentAlreadyWritten);
    WriteUserLog("Print Cheques", "PRNCHQ", bank.Glcode + ": Cheque No. " + written.Reference + ", PRN");
    // Printing comes last inside the transaction, so a print that throws leaves before the commit.
    // An empty function means no printing.
    if (print) print();
  });
  return written;
}

}  // namespace tb::ledger
