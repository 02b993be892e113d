// A second workstation for the GL save's tests: a separate process saving receipts with a blank
// reference into the same company directory (the company of TGlWorldTest, app/posting/testing).
//   tb_ledger_glsaveprobe <data dir> <program dir> <count>
//       saves <count> receipts of 50.00 (bank debit, sales credit) into batch MAY, each numbered
//       from the receipt series; prints "saved <reference>" after each commit.
// A save that meets another workstation's lock is tried again. Exit status 0 on success, 1 with
// the error on stderr. Not part of the product.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "engine/components/tabratypes.h"
#include "ledger/gltrandsave.h"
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

// The form's empty application working table of one side, in this process's memory.
void MakeApplicationTable(const std::string& name, bool debtors) {
  auto q = NewQuery();
  SetQuerySql(*q, "drop table if exists \"\\memory\\" + name + "\"");
  q->ExecSQL();
  SetQuerySql(*q, "select a.record, a.gltranrecno, a.gltranrecno2, a.arprecno, b.arpname, a.invref, a.invdate, "
                  "a.invamt, a.amt into \"\\memory\\" + name + "\" from arpgl a left join " +
                      std::string(debtors ? "ardata" : "apdata") + " b on (a.arprecno=b.record) where a.gltranrecno=-1");
  q->ExecSQL();
}

ledger::TGlTrandSaveInput Receipt() {
  ledger::TGlTrandSaveInput in;
  in.Tag = code::GlTransactionsAdd;
  in.Header = {.Trantype = "5",
               .Date = EncodeDate(2026, 5, 20),
               .Desc = "Receipt",
               .Batch = RecordOf("select record from batch where batchid='MAY'"),
               .BatchNo = 1};
  const Currency amount = Currency::FromInt(50);
  auto line = [](int32_t id, int32_t account, Currency debit, Currency credit) {
    return ledger::TGlTrandLine{.Id = id, .Line = {.Account = account, .Debit = debit, .Credit = credit}};
  };
  in.Lines = {line(-1, RecordOf("select record from glac where glcode='1000'"), amount, Currency{}),
              line(-2, RecordOf("select record from glac where glcode='5000'"), Currency{}, amount)};
  in.DebtorApplicationsTable = "probedr";
  in.CreditorApplicationsTable = "probecr";
  return in;
}

std::string Save(const ledger::TGlTrandSaveInput& in) {
  // Another workstation's save holds the tables: try again for up to two minutes.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  for (int attempt = 1;; ++attempt) {
    try {
      return ledger::SaveGlTransaction(in).Reference;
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
    std::cerr << "usage: tb_ledger_glsaveprobe <data dir> <program dir> <count>\n";
    return 2;
  }
  try {
    DataPath = argv[1];
    ProgramDir = argv[2];
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    TdtaTemp temp;
    temp.SetDirectories(DataPath, ProgramDir);
    CurrentUserRecord = RecordOf("select min(record) from mnpsmain");
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::GstOn] = Variant(true);
    SettingsBlock[slot::RebuildRunning] = Variant(false);
    ProgramDate = EncodeDate(2026, 5, 15);
    MakeApplicationTable("probedr", true);
    MakeApplicationTable("probecr", false);
    const int count = std::stoi(argv[3]);
    for (int n = 1; n <= count; ++n) std::cout << "saved " << Save(Receipt()) << std::endl;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
