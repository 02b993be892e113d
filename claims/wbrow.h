// TfrmWbrow: the one list of warranties (Tag WarrantiesManage, "Manage Warranties"), warranty
// claims (WarrantyClaimsManage, "Manage Warranty Claims") or expense claims
// (ExpenseClaimsManage, "Manage Expense Claims"). It adds, changes, shows, deletes and locks the
// records of its kind; the expense-claim list also reaches verification and approval, posting,
// clearing and the claims report.
//
// The refusals of Change, Delete and Lock are free functions of the record's facts (worded for
// the kind); a deletion takes the record's dependent rows with it in one transaction.
//
// Ownership: the list base owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

enum class TWKind { Warranty, WarrantyClaim, ExpenseClaim };

struct TWKindInfo {
  const char* Caption;  // "Manage Warranties"
  const char* Table;    // "warranty"
  const char* Singular; // "warranty" (the messages' W)
  const char* Plural;   // "warranties"
  const char* Detail;   // the detail form's class
};
const TWKindInfo& WKindInfo(TWKind kind);
TWKind WKindOfTag(int32_t tag);

// A record as the list holds it, and the company's rules of the moment.
struct TWFacts {
  TDateTime Date = 0;  // pdate or trandate
  bool Locked = false;
  bool Posted = false;
};
struct TWContext {
  TDateTime EntryFrom = 0, EntryTo = 0;
  bool GstLockOn = false;
  TDateTime GstLockDate = 0;
};
// The first refusal of each command ("" when it may go on).
std::string WChangeRefusal(TWKind kind, const TWFacts& facts, const TWContext& ctx);
std::string WDeleteRefusal(TWKind kind, const TWFacts& facts, const TWContext& ctx);
std::string WLockRefusal(TWKind kind, const TWFacts& facts, const TWContext& ctx);
// "This warranty is currently LOCKED. Are you sure you want to change the status to UNLOCKED?"
std::string WLockQuestion(TWKind kind, bool locked);
// Whether a verified and approved line of an unposted claim waits for the posting.
bool ClaimsWaitingForPosting();

class TfrmWbrow : public TBrowseForm {
 public:
  explicit TfrmWbrow(int32_t tag);

  TButton cmdLock{this, "cmdLock"};
  TButton cmdList{this, "cmdList"};
  TButton cmdVerify{this, "cmdVerify"};
  TButton cmdApprove{this, "cmdApprove"};
  TButton cmdPost{this, "cmdPost"};
  TButton cmdClear{this, "cmdClear"};

  TWKind ListKind() const { return kind_; }
  void Lock();
  void Verify(bool approve);
  void Post();
  void Clear();
  void List();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::string DeleteRefusal(int32_t key) override;
  void DeleteRecord(int32_t key) override;

 private:
  TWFacts FactsOf(int32_t key) const;

  TWKind kind_;
};

void RegisterWbrowScreen();

}  // namespace tb::claims
