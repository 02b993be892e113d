#include "app/forms/savetx.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "app/forms/busy.h"
#include "app/forms/entryform.h"
#include "app/forms/failcause.h"
#include "app/forms/loadedrows.h"
#include "app/services/errorlist.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "platform/report/reporterror.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/control.h"
#include "platform/ui/frontend.h"

namespace tb {

void ShowRefusal(const ERefusal& refusal, TControl* form) {
  if (!refusal.Warning.empty()) ShowWarning(refusal.Warning);
  // An empty message is a screen's silent refusal: nothing to tell.
  if (*refusal.what() != '\0') {
    switch (refusal.Kind) {
      case TMsgDlgType::Error: ShowError(refusal.what()); break;
      case TMsgDlgType::Information: ShowInformation(refusal.what()); break;
      default: ShowWarning(refusal.what()); break;
    }
  }
  const auto* fields = dynamic_cast<const TWinControl*>(form);
  if (fields == nullptr) return;
  for (const std::string& name : refusal.Fields) {
    TControl* field = fields->FindChildControl(name);
    if (field != nullptr && field->CanFocus()) {
      field->SetFocus();
      return;
    }
  }
}

namespace {

// RefusalOf, the failure recorded in the error list under `where`: the work's name.
ERefusal RefusalOfWork(const std::exception& failure, const ERefusal& fixed, const std::string& where) {
  if (const auto* refused = dynamic_cast<const ERefusal*>(&failure)) return *refused;
  if (dynamic_cast<const report::EReportError*>(&failure) != nullptr) return ERefusal(failure.what());
  const std::string cause = ActionableCause(failure);
  if (cause.empty()) return fixed;
  // The whole error, paths and code, for whoever puts it right; the user reads where it went
  // when the list could not take it where it lives (on the full disk itself, as often as not).
  const std::string place = ErrorListPlaceText(AppendErrorReport(failure, where.empty() ? "Work refused" : where));
  const std::string words = fixed.what();
  std::string text = words.empty() ? cause : words + "\r\n\r\n" + cause;
  if (!place.empty()) text += "\r\n\r\n" + place;
  return ERefusal(text, fixed.Fields, fixed.Kind, fixed.Warning);
}

ERefusal RefusalOfWork(const std::exception_ptr& failure, const ERefusal& fixed, const std::string& where) {
  if (!failure) return fixed;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return RefusalOfWork(e, fixed, where);
  } catch (...) {
    return fixed;
  }
}

}  // namespace

ERefusal RefusalOf(const std::exception& failure, const ERefusal& fixed) {
  return RefusalOfWork(failure, fixed, fixed.what());
}

ERefusal RefusalOf(const std::exception_ptr& failure, const ERefusal& fixed) {
  return RefusalOfWork(failure, fixed, fixed.what());
}

std::string RefusalText(const std::exception& failure, const std::string& where) {
  return RefusalOfWork(failure, ERefusal(std::string()), where).what();
}

std::string RefusalText(const std::exception_ptr& failure, const std::string& where) {
  return RefusalOfWork(failure, ERefusal(std::string()), where).what();
}

void ShowFailure(const std::exception_ptr& failure, const ERefusal& fixed, TControl* form) {
  ShowRefusal(RefusalOf(failure, fixed), form);
}

namespace {

// The save's tables with those the form's loaded rows are read from, so that the transaction
// holds them while they are compared (no tables: the transaction holds every table).
std::vector<std::string> WithLoadedTables(std::vector<std::string> tables, const TLoadedRows* loaded) {
  if (loaded == nullptr || tables.empty()) return tables;
  for (const std::string& table : loaded->Tables()) {
    if (std::none_of(tables.begin(), tables.end(), [&](const std::string& t) { return SameText(t, table); }))
      tables.push_back(table);
  }
  return tables;
}

}  // namespace

bool SaveInTransaction(const std::vector<std::string>& tables, const std::function<void()>& work,
                       const ERefusal& refusal, TControl* busyForm) {
  // An entry form that keeps the shared rows it loaded saves only over rows no other workstation
  // changed since: compared inside the transaction, under its lock, before the work writes; the
  // rows as the work left them are the form's image for its next save once the work commits.
  auto* entry = dynamic_cast<TEntryForm*>(busyForm);
  const TLoadedRows* loaded = entry != nullptr && !entry->LoadedRows().Empty() ? &entry->LoadedRows() : nullptr;
  TLoadedRows stored;
  const auto checkedWork = [&] {
    if (loaded != nullptr) CheckStoredUnchanged(*loaded);
    work();
    if (loaded != nullptr) stored = loaded->Stored();
  };
  const std::vector<std::string> locked = WithLoadedTables(tables, loaded);
  if (CompanyDatabase().InTransaction()) {
    // The caller's transaction: a failure is the caller's to roll back, whole.
    TBusyScope busy(busyForm);
    TCompanyWorkScope scope;
    InCompanyTransaction(locked, checkedWork);
    // The rows are written once the caller's transaction commits; rolled back, the form keeps
    // the image it had.
    if (loaded != nullptr)
      AfterCompanyCommit([image = entry->LoadedRowsLater(), rows = std::move(stored)]() mutable {
        if (const std::shared_ptr<TLoadedRows> kept = image.lock()) *kept = std::move(rows);
      });
    return true;
  }
  try {
    {
      TBusyScope busy(busyForm);
      // The save is one action: what its checks and its transaction open stays open until it
      // ends, and is given back before the user is told of a refusal.
      TCompanyWorkScope scope;
      InCompanyTransaction(locked, checkedWork);
    }
    if (loaded != nullptr) entry->LoadedRows() = std::move(stored);
    return true;
  } catch (const std::exception& e) {
    // InCompanyTransaction rolled back: nothing of the work stays. A check's refusal shows its
    // own message, any other failure the screen's fixed refusal. The busy scope has ended (the
    // hourglass is gone, the form enabled) before the user is told.
    // A silent refusal has no words to record the failure under: the saving form's caption
    // names the work.
    const std::string where = *refusal.what() != '\0' || busyForm == nullptr ? refusal.what() : busyForm->Caption();
    ShowRefusal(RefusalOfWork(e, refusal, where), busyForm);
    // Rows another workstation changed: the form shows them as stored.
    if (const auto* elsewhere = dynamic_cast<const EChangedElsewhere*>(&e); elsewhere != nullptr && entry != nullptr)
      entry->StoredRowsChanged(elsewhere->Deleted);
    return false;
  }
}

}  // namespace tb
