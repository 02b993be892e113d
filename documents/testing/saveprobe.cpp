// A second workstation for the document save's tests: a separate process saving debtors'
// invoices into the same company directory (the company of TSaleWorldTest, saleworld.h).
//   tb_documents_saveprobe <data dir> <program dir> drawn <count>
//       saves <count> invoices with a blank number (drawn), each of one line of 1 unit at 10.00
//       of item A001 with 6 % GST; prints "saved <number>" after each commit.
//   tb_documents_saveprobe <data dir> <program dir> typed <number>
//       saves one such invoice under the typed number; prints "saved <number>" or "refused".
//   tb_documents_saveprobe <data dir> <program dir> hold
//       starts one such invoice, writes and posts all of it, prints "holding" and waits inside
//       the transaction until it is killed.
// A save that meets another workstation's lock is tried again. Exit status 0 on success, 1 with
// the error on stderr. Not part of the product.
#include <unistd.h>

#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "documents/salesdetsave.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratypes.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"

namespace {

using namespace tb;

int32_t RecordOf(const std::string& sql) {
  auto q = NewQuery();
  SetQuerySql(*q, sql);
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

documents::TSalesdetSaveInput Invoice(const std::string& number) {
  documents::TSalesdetSaveInput in;
  in.Kind = TDocKindId::DebtorInvoice;
  in.LogModule = "Debtors' Invoices";
  in.Header = {.Number = number, .Date = EncodeDate(2026, 3, 2), .PartyCode = "D001",
               .Batch = RecordOf("select record from batch where module='DI'")};
  const Currency ten = Currency::FromInt(10);
  const Currency tax = Currency::FromRaw(6000);  // 0.60
  in.Lines = {{.Account = RecordOf("select record from glac where glcode='5000'"),
               .Item = RecordOf("select record from stokdat where code='A001'"),
               .Qty = Currency::FromInt(1),
               .UnitPrice = ten,
               .Gross = ten,
               .Total = ten + tax,
               .Tax = tax,
               .TaxCode = RecordOf("select record from taxcode where code='SR'")}};
  in.Gross = ten;
  in.LineTax = tax;
  in.Net = ten + tax;
  return in;
}

documents::TSalesdetSaveResult Save(const documents::TSalesdetSaveInput& in) {
  // Another workstation's save holds the tables: try again for up to two minutes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int attempt = 1;; ++attempt) {
    try {
      return documents::SaveSalesDocument(in);
    } catch (const ETabraEngineError& e) {
      const bool locked = e.ErrorCode() == kTableLockedCode || e.ErrorCode() == kRecordLockedCode;
      if (!locked || std::chrono::steady_clock::now() > until) throw std::runtime_error(e.what());
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt % 20));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tb_documents_saveprobe <data dir> <program dir> drawn <count> | typed <number> | hold\n";
    return 2;
  }
  try {
    DataPath = argv[1];
    ProgramDir = argv[2];
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    TdtaTemp temp;
    temp.SetDirectories(DataPath, ProgramDir);
    CurrentUserRecord = RecordOf("select record from mnpsmain where name='ALI'");
    const std::string mode = argv[3];
    if (mode == "drawn" && argc > 4) {
      const int count = std::stoi(argv[4]);
      for (int n = 1; n <= count; ++n) {
        const std::string number = Save(Invoice("")).Number;
        std::cout << "saved " << number << std::endl;
      }
    } else if (mode == "typed" && argc > 4) {
      try {
        const std::string number = Save(Invoice(argv[4])).Number;
        std::cout << "saved " << number << std::endl;
      } catch (const ERefusal&) {
        std::cout << "refused" << std::endl;
      }
    } else if (mode == "hold") {
      documents::TSalesdetSaveInput in = Invoice("");
      in.FailAfterNumbering = [] {
        std::cout << "holding" << std::endl;
        for (;;) pause();
      };
      Save(in);
    } else {
      std::cerr << "unknown mode\n";
      return 2;
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
