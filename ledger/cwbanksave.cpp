/*
 * Reads a cheque-writing bank and its numbers from the company's tables and writes them back.
 * WriteCwbank starts no transaction of its own: the caller wraps it in one over CwbankTables, and
 * an exception from it is what makes that transaction fail. The numbers are saved as differences
 * between the list as read and the list as edited, so ReadChequeNumbers supplies the starting
 * point that a later save is compared with.
 */
#include "ledger/cwbanksave.h"

#include <stdexcept>
#include <unordered_set>

#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::ledger {

// These are the tables a save touches, the log included. A table that WriteCwbank starts to write
// belongs here too.
std::vector<std::string> CwbankTables() { return {"cwbank", "cwchq", "userlog"}; }

TCwbank ReadCwbank(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from cwbank where record=:nRecord", {{"nRecord", Variant(record)}});
  q->Open();
  TCwbank b;
  // A bank that is gone comes back with Record 0, which WriteCwbank would take for a new bank, so
  // test for 0 before saving what was read.
  if (q->Eof()) {
    b.Record = 0;
    return b;
  }
  b.Record = q->FieldByName("record")->AsInteger();
  b.GlRecno = q->FieldByName("glrecno")->AsInteger();
  b.BankName = q->FieldByName("bankname")->AsString();
  b.BankAddress = q->FieldByName("bankaddress")->AsString();
  b.BankAcno = q->FieldByName("bankacno")->AsString();
  b.ChqPrefix = q->FieldByName("chqprefix")->AsString();
  b.ChqFormat = q->FieldByName("chqformat")->AsString();
  b.Payee1Width = q->FieldByName("payee1width")->AsInteger();
  b.Word1Width = q->FieldByName("word1width")->AsInteger();
  return b;
}

TChequeList ReadChequeNumbers(int32_t cwbankRecord) {
  auto q = NewQuery();
  // The order of the columns matters, as the fields are read by position below. Sorting by number
  // gives the order the list rules keep.
  SetQuerySql(*q, "select chequeno, used, cwlogrecno from cwchq where cwbankrecno=:nCwbankrecno order by chequeno",
              {{"nCwbankrecno", Variant(cwbankRecord)}});
  q->Open();
  TChequeList list;
  for (; !q->Eof(); q->Next())
    list.push_back({.ChequeNo = q->Fields()[0]->AsString(), .Used = q->Fields()[1]->AsBoolean(),
                    .CwlogRecno = q->Fields()[2]->AsInteger(), .Stored = true});
  return list;
}

std::vector<int32_t> BanksOnAccount(int32_t glrecno) {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from cwbank where glrecno=:nGlrecno and record>0 ", {{"nGlrecno", Variant(glrecno)}});
  q->Open();
  std::vector<int32_t> found;
  for (; !q->Eof(); q->Next()) found.push_back(q->Fields()[0]->AsInteger());
  return found;
}

// The record number is left out. A new column has to be added here, in ReadCwbank and in both
// statements of WriteCwbank.
std::map<std::string, Variant> CwbankColumns(const TCwbank& bank) {
  return {{"glrecno", Variant(bank.GlRecno)},       {"bankname", Variant(bank.BankName)},
          {"bankaddress", Variant(bank.BankAddress)}, {"bankacno", Variant(bank.BankAcno)},
          {"chqprefix", Variant(bank.ChqPrefix)},     {"chqformat", Variant(bank.ChqFormat)},
          {"word1width", Variant(bank.Word1Width)},   {"payee1width", Variant(bank.Payee1Width)}};
}

// Compares opened with list and touches only the difference. With 000001 to 000005 opened and
// 000002 to 000006 in the list, 000001 is deleted, 000006 is inserted and the rows between are
// left as they are, so a use recorded meanwhile survives. Used and CwlogRecno in the list are
// never written. For a new bank, opened is empty.
void WriteCwbank(TCwbank& bank, const TChequeList& opened, const TChequeList& list) {
  // Taken before the insert fills in bank.Record, because the log entry further down still needs
  // to know which case this was.
  const bool adding = bank.Record == 0;
  const TSqlArgs args = {{"nGlrecno", Variant(bank.GlRecno)},       {"cBankname", Variant(bank.BankName)},
                         {"cBankaddress", Variant(bank.BankAddress)}, {"cBankacno", Variant(bank.BankAcno)},
                         {"cChqprefix", Variant(bank.ChqPrefix)},     {"cChqformat", Variant(bank.ChqFormat)},
                         {"nWord1width", Variant(bank.Word1Width)},   {"nPayee1width", Variant(bank.Payee1Width)}};
  if (adding) {
    RunSql("insert into cwbank (glrecno, bankname, bankaddress, bankacno, chqprefix, chqformat, word1width, "
           "payee1width) values (:nGlrecno, :cBankname, :cBankaddress, :cBankacno, :cChqprefix, :cChqformat, "
           ":nWord1width, :nPayee1width)",
           args);
    // Must directly follow the insert, before another one can change the last number. The caller's
    // bank keeps this record even if the transaction is rolled back, so a retry as a new bank
    // needs it set to 0 again.
    bank.Record = LastAutoIncRecord("cwbank");
  } else {
    TSqlArgs withRecord = args;
    withRecord.emplace_back("nRecord", Variant(bank.Record));
    // Any count but 1 means the bank's row was not there to update. Throwing here stops the save
    // before the log and the numbers are touched.
    if (RunSql("update cwbank set glrecno=:nGlrecno, bankname=:cBankname, bankaddress=:cBankaddress, "
               "bankacno=:cBankacno, chqprefix=:cChqprefix, chqformat=:cChqformat, word1width=:nWord1width, "
               "payee1width=:nPayee1width where record=:nRecord",
               withRecord) != 1)
      throw std::runtime_error("The bank account no longer exists");
  }
  WriteUserLog(adding ? "Add Bank Account" : "Change Bank Account", adding ? "ADD" : "CHANGE", bank.BankAcno);

  std::unordered_set<std::string> inList, wasOpened;
  for (const TChequeNo& c : list) inList.insert(c.ChequeNo);
  for (const TChequeNo& c : opened) {
    wasOpened.insert(c.ChequeNo);
    // Only numbers this form has seen can be deleted; one allocated elsewhere since then is not in
    // opened and stays. The bank is part of the condition because another bank may hold the same
    // number.
    if (!inList.contains(c.ChequeNo))
      RunSql("delete from cwchq where cwbankrecno=:nBank and chequeno=:cChequeno",
             {{"nBank", Variant(bank.Record)}, {"cChequeno", Variant(c.ChequeNo)}});
  }
  // What is stored by now (another workstation may have saved this bank meanwhile).
  std::unordered_set<std::string> stored;
  for (const TChequeNo& c : ReadChequeNumbers(bank.Record)) stored.insert(c.ChequeNo);
  const std::string insert =
      "insert into cwchq (cwbankrecno, chequeno, used, cwlogrecno) values (:nBank, :cChequeno, False, 0)";
  // Prepared once for the whole list: only the number changes from row to row.
  auto q = NewQuery();
  // Only the bank is bound here; the number is set in the loop before each run.
  SetQuerySql(*q, insert, {{"nBank", Variant(bank.Record)}});
  q->Prepare();
  TTabraParam* number = q->ParamByName("cChequeno");
  for (const TChequeNo& c : list) {
    // A number that was opened is never inserted again, so one deleted elsewhere meanwhile stays
    // deleted. One allocated both here and elsewhere is found in stored and does not get a second
    // row.
    if (wasOpened.contains(c.ChequeNo) || stored.contains(c.ChequeNo)) continue;
    number->SetValue(Variant(c.ChequeNo));
    q->ExecSQL();
  }
}

}  // namespace tb::ledger
