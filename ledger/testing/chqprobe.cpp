// A second workstation for the cheque-writing tests: a separate process writing cheques into the
// same company directory (the company of TChqWorldTest, chqworld.h) through WriteCheque, with a
// print that is accepted at once.
//   tb_ledger_chqprobe <data dir> <program dir> <cwbank record> <gltran record>...
// For each payment: takes the lowest unused number, writes the cheque, and on a number taken
// meanwhile offers the next one, as the writing dialog does. Prints "written <reference>",
// "already" (the payment was written elsewhere) or "none" (no number left) per payment. A write
// that meets another workstation's lock is tried again. Exit status 0, or 1 with the error on
// stderr. Not part of the product.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/data/testing/probecompany.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"
#include "ledger/chqwrite.h"
#include "platform/db/field.h"

namespace {

using namespace tb;

ledger::TChequeItem ItemOf(int32_t record) {
  auto q = NewQuery();
  SetQuerySql(*q, "select batchrecno, tranno, payee, amt, trandate from gltran where record=:r", {{"r", Variant(record)}});
  q->Open();
  ledger::TChequeItem item;
  item.GlRecord = record;
  item.BatchRecno = q->Fields()[0]->AsInteger();
  item.Tranno = q->Fields()[1]->AsString();
  item.Payee = q->Fields()[2]->AsString();
  item.Credit = q->Fields()[3]->AsCurrency();
  item.ChqDate = q->Fields()[4]->AsDateTime();
  return item;
}

std::string WriteOne(const ledger::TChequeBank& bank, int32_t record) {
  const ledger::TChequeItem item = ItemOf(record);
  for (int attempt = 1;; ++attempt) {
    const std::string number = ledger::FirstUnusedChequeNo(bank.Record);
    if (number.empty()) return "none";
    try {
      return "written " + ledger::WriteCheque(bank, number, item, [] {}).Reference;
    } catch (const ledger::EChequeNoTaken&) {
      continue;
    } catch (const ledger::EPaymentWritten&) {
      return "already";
    } catch (const ETabraEngineError& e) {
      const bool locked = e.ErrorCode() == kTableLockedCode || e.ErrorCode() == kRecordLockedCode;
      if (!locked || attempt >= 2000) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: tb_ledger_chqprobe <data dir> <program dir> <cwbank> <gltran>...\n";
    return 2;
  }
  try {
    const TProbeCompany company(argv[1], argv[2]);
    const ledger::TChequeBank bank{.Record = std::stoi(argv[3]), .Glcode = "310-000", .Prefix = "MBB"};
    for (int i = 4; i < argc; ++i) std::cout << WriteOne(bank, std::stoi(argv[i])) << std::endl;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
