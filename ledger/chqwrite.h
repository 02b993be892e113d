// The writing of one cheque, as one engine transaction: the cheque number is claimed, the paid
// GL transaction stamped, the cheque logged, and the cheque printed; the transaction commits only
// after the print job was accepted. So
//   - a cheque number is never used twice: the claim takes the number only while it is unused
//     ("... and not used", exactly one row), else EChequeNoTaken and nothing is written;
//   - a payment never gets two cheques: the stamp takes the transaction only while its
//     additional reference is still empty, else EPaymentWritten and nothing is written;
//   - a print that fails (raises) rolls the claim, the stamp and the log back: the number stays
//     unused, the payment unstamped, and no log row remains.
// Two workstations writing at once are serialised by the transaction's table locks; the one that
// waits meets the number or the payment already taken and is told so.
//
// User-interface thread (or a probe process), session "Default", database "MyData".
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

// One cheque to write: a GL payment (GlRecord > 0) or a manual item.
struct TChequeItem {
  int32_t GlRecord = 0;  // gltran.record; 0 for a manual item
  int32_t BatchRecno = 0;
  std::string Tranno;
  std::string Payee;
  Currency Credit;
  TDateTime ChqDate = 0;
  bool Manual = false;
};

// The bank a run writes for: its cwbank record, GL code (for the user log) and cheque prefix.
struct TChequeBank {
  int32_t Record = 0;
  std::string Glcode;
  std::string Prefix;
};

struct TWrittenCheque {
  int32_t LogRecord = 0;   // the cwlog row
  std::string Reference;   // prefix + " " + number, as stamped and logged
};

// Refusals of the cheque asked for; the cheque form tells them apart to offer the next number or
// to move on to the next payment.
class EChequeNoTaken : public ERefusal {
 public:
  explicit EChequeNoTaken(const std::string& message) : ERefusal(message) {}
};
class EPaymentWritten : public ERefusal {
 public:
  explicit EPaymentWritten(const std::string& message) : ERefusal(message) {}
};

// The tables one cheque writes.
std::vector<std::string> ChequeWriteTables();

// The lowest unused number of the bank at or above `from` ("" when none is left).
std::string NextUnusedChequeNo(int32_t cwbankRecord, const std::string& from);
// The lowest unused number of the bank ("" when none is left).
std::string FirstUnusedChequeNo(int32_t cwbankRecord);

// Writes the cheque with that number (see the top); `print` runs last inside the transaction and
// raises when the print job was not accepted. Raises EChequeNoTaken, EPaymentWritten, the
// print's error or an engine error, each after the rollback.
TWrittenCheque WriteCheque(const TChequeBank& bank, const std::string& chequeNo, const TChequeItem& item,
                           const std::function<void()>& print);

}  // namespace tb::ledger
