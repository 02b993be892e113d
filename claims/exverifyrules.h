// Verification and approval of expense claim lines without a window: which lines a user's list
// holds, what a one-line command does (ask, refuse, or change), and the writes of one line and
// of All / None over a list, each with its user-log row in one transaction.
//
// User-interface thread (or a modal job's worker); data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

inline constexpr const char* SVerifyAfterApproval = "Verification status cannot be changed once a claim has been approved";
inline constexpr const char* SApproveUnverifiedQuestion =
    "This claim has NOT been verified! Do you wish to confirm verifying and approving it as well?";

enum class TVerifyMode { Verify, Approve };

// A line of an unlocked, unposted claim is listed unless it was both verified and approved, each
// by a user other than the one looking.
bool ListedForUser(int32_t verifiedrecno, int32_t approvedrecno, int32_t user);

// What the one-line command does with a line.
enum class TOneLineStep { AskVerifyAndApprove, Refuse, Ask, Change };
TOneLineStep OneLineStep(TVerifyMode mode, bool verified, bool approved, bool verifyAsWell);
// "This claim is currently NOT verified! Do you wish to confirm changing its status?" ...
std::string OneLineQuestion(TVerifyMode mode, bool set);

struct TVerifyFilter {
  std::string EmployeeName;  // names starting with it ("" none)
  std::string AccountName;
  TDateTime Start = 0, End = 0;  // both set: lines dated within
  bool OnlyVerified = false, OnlyApproved = false;
};
struct TVerifyLine {
  int32_t Record = 0;
  std::string Tranno;
  TDateTime Trandate = 0;
  std::string Desc, Employee, Account;
  Currency Amount;
  int32_t Verifiedrecno = 0, Approvedrecno = 0;
};
// The user's list as a statement with its bound values (the columns of TVerifyLine, with
// `verified` and `approved` as logicals), in claim number and date order.
struct TVerifyListQuery {
  std::string Sql;
  TSqlArgs Args;
};
TVerifyListQuery VerifyListQuery(int32_t user, const TVerifyFilter& filter = {});
// The user's list, filtered, in claim number and date order.
std::vector<TVerifyLine> VerifyList(int32_t user, const TVerifyFilter& filter = {});

// The tables a stamp writes.
const std::vector<std::string>& StampTables();

// Sets (set) or revokes the mode's stamp of the lines; verifyAsWell (approval) stamps the
// verification by the user too. One transaction with the log row: module, "VERIFY"/"APPROVE"
// + " " + what ("ONE", "ALL", "NONE"), remarks.
void StampLines(const std::vector<int32_t>& records, TVerifyMode mode, bool set, bool verifyAsWell, int32_t user,
                TDateTime today, const std::string& module, const std::string& what, const std::string& remarks);
// All / None over the listed lines. None in verification mode leaves approved lines alone, as
// the one-line command does.
void StampAll(const std::vector<TVerifyLine>& lines, TVerifyMode mode, bool set, bool verifyAsWell, int32_t user,
              TDateTime today, const std::string& module);

}  // namespace tb::claims
