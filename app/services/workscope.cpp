/*
 * Keeps tables and prepared statements in use across one action's steps, and groups small writes
 * into fewer transactions. A per-thread state holds the scope depth and the kept statements:
 * TCompanyWorkScope raises and lowers the depth, and TScopeStatement borrows from the map while
 * the depth is above zero. TCompanyBatchedTransaction uses none of that state and tracks its own
 * transaction with own_ and pending_.
 */
#include "app/services/workscope.h"

#include <unordered_map>
#include <utility>

#include "app/services/sqlrun.h"

namespace tb {

struct TScopeStatement::TKept {
  std::unique_ptr<TTabraQuery> Query;
  bool InUse = false;
};

namespace {

// The scopes open on this thread and the statements they keep, by text.
struct TScopeState {
  int Depth = 0;
  std::unordered_map<std::string, std::shared_ptr<TScopeStatement::TKept>> Statements;
};

TScopeState& State() {
  thread_local TScopeState state;
  return state;
}

}  // namespace

TCompanyWorkScope::TCompanyWorkScope() : scope_(CompanyDatabase()) { ++State().Depth; }

void TCompanyWorkScope::End() {
  if (ended_) return;
  // Set before anything that can throw, so that the destructor cannot lower the depth a second
  // time.
  ended_ = true;
  TScopeState& state = State();
  // The kept statements hold their tables: they go before the scope gives the tables back.
  if (--state.Depth == 0) state.Statements.clear();
  scope_.End();
}

TCompanyWorkScope::~TCompanyWorkScope() {
  if (ended_) return;
  ended_ = true;
  TScopeState& state = State();
  // A destructor's body runs before its members are destroyed, so the statements still go ahead of
  // scope_.
  if (--state.Depth == 0) state.Statements.clear();
}

TScopeStatement::TScopeStatement(const std::string& sql) {
  TScopeState& state = State();
  std::shared_ptr<TKept>* kept = nullptr;
  // A text seen for the first time gets an empty slot here, which is filled below.
  if (state.Depth > 0) kept = &state.Statements[sql];
  if (kept == nullptr || (*kept && (*kept)->InUse)) {
    own_ = NewQuery();
    own_->SetSQL({sql});
    query_ = own_.get();
    return;
  }
  if (!*kept) {
    *kept = std::make_shared<TKept>();
    (*kept)->Query = NewQuery();
    (*kept)->Query->SetSQL({sql});
  }
  TTabraQuery& q = *(*kept)->Query;
  q.Close();
  if (!q.Prepared()) q.Prepare();
  // Shared ownership keeps the query alive if the outermost scope empties the map while this
  // handle still exists.
  kept_ = *kept;
  kept_->InUse = true;
  query_ = &q;
}

TScopeStatement::~TScopeStatement() {
  // Null for a handle with its own query and for one moved from, so only the final holder clears
  // InUse.
  if (!kept_) return;
  kept_->InUse = false;
  try {
    query_->Close();
  } catch (...) {
    // Closing a result reads nothing more; the next use closes it again.
  }
}

// Once the delegated constructor has returned, a bind that throws still runs the destructor, which
// releases the kept query.
TScopeStatement::TScopeStatement(const std::string& sql, const TSqlArgs& args) : TScopeStatement(sql) {
  for (const TSqlArg& arg : args) BindSqlArg(*query_, arg);
}

TScopeStatement ScopeSelect(const std::string& sql, const TSqlArgs& args) {
  TScopeStatement q(sql, args);
  q->Open();
  return q;
}

TCompanyBatchedTransaction::TCompanyBatchedTransaction(std::vector<std::string> tables, int perCommit,
                                                       std::chrono::milliseconds heldAtMost)
    : database_(CompanyDatabase()),
      tables_(std::move(tables)),
      perCommit_(perCommit < 1 ? 1 : perCommit),
      heldAtMost_(heldAtMost) {}

TCompanyBatchedTransaction::~TCompanyBatchedTransaction() { Rollback(); }

void TCompanyBatchedTransaction::Rollback() noexcept {
  if (!own_) return;
  own_ = false;
  pending_ = 0;
  try {
    database_.Rollback();
  } catch (...) {
    // The failure that brought us here is the one to report.
  }
}

void TCompanyBatchedTransaction::Run(const std::function<void()>& piece) {
  // The open transaction is the caller's: the piece is neither counted nor committed here.
  if (!own_ && database_.InTransaction()) {
    piece();
    return;
  }
  if (!own_) {
    database_.StartTransaction(tables_);
    own_ = true;
    started_ = std::chrono::steady_clock::now();
  }
  try {
    piece();
  } catch (...) {
    Rollback();
    throw;
  }
  if (++pending_ >= perCommit_ || HeldTooLong()) Commit();
}

bool TCompanyBatchedTransaction::HeldTooLong() const {
  // A limit of zero turns the time check off.
  return own_ && heldAtMost_ > std::chrono::milliseconds::zero() &&
         std::chrono::steady_clock::now() - started_ >= heldAtMost_;
}

void TCompanyBatchedTransaction::Tick() {
  if (HeldTooLong()) Commit();
}

void TCompanyBatchedTransaction::Commit() {
  if (!own_) return;
  try {
    database_.Commit(true);
  } catch (...) {
    Rollback();
    throw;
  }
  // Cleared only after the commit succeeds; cleared earlier, the Rollback in the handler above
  // would do nothing.
  own_ = false;
  pending_ = 0;
}

}  // namespace tb
