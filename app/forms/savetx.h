// SaveInTransaction: the one save path of a screen, and its only catch.
//
// The work runs inside one company transaction over the named tables (InCompanyTransaction,
// app/services/sqlrun.h) under the busy scope (busy.h): committed when it returns. When it
// raises, the transaction rolls back so nothing of it stays, and the screen's refusal is shown
// as a warning once the hourglass is gone; the result is then False and the screen keeps its
// fields as they were, for the user to try again.
//
// The refusal text is the screen's own, passed in so that a search for the wording finds the
// screen:
//
//   inline constexpr const char* SBankNotSaved =
//       "This bank account could not be saved at this time. Please try again later.";
//   ...
//   if (!SaveInTransaction({"bank", "userlog"}, [&] {
//         RunSql("update bank set name=:cName where record=:nRecord", {...});
//         WriteUserLog("Change Bank", "CHANGE", name);
//       }, SBankNotSaved, this))
//     return;                       // rolled back, message shown
//   SettingsBlock[slot::SelectedRecord] = Variant(record);
//
// A check inside the work that refuses the save throws ERefusal: its own message is shown in
// place of the screen's, and the focus goes to the field it names. Any other failure shows the
// screen's fixed refusal; one the user must act on (a full disk, a file that cannot be written:
// failcause.h) adds its cause after those words and goes into the error list (RefusalOf):
//
//   if (Trim(name).empty()) throw ERefusal("Name cannot be blank", {"edtName"});
//
// A screen whose failed save tells the user nothing passes an empty refusal (ERefusal("")): a
// failure then shows no message (one the user must act on, its cause alone, recorded in the
// error list under the busy form's caption), while a check's refusal still shows its own.
//
// When the busy form is an entry form that keeps the shared rows it loaded (TEntryForm::LoadedRows,
// loadedrows.h), the save first reads them again inside the transaction (their tables are added to
// the transaction's) and refuses with EChangedElsewhere when another workstation changed or
// deleted them since; the form then shows the stored record again (StoredRowsChanged).
// After the work, the rows as it left them become the form's image for its next save, once they
// are committed (inside a caller's transaction: when that one commits; its rollback leaves the
// image as it was).
//
// Inside a transaction the caller already holds, the work joins it and a failure passes on to
// the caller unshown, so that the caller's transaction rolls back as a whole.
//
// User-interface thread only.
#pragma once

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/frontend.h"

namespace tb {

class TControl;

// A refusal: the message shown to the user, its kind of dialog, and the fields to put the focus
// on (control names on the saving form; the first that can take the focus gets it, none when
// empty). Raised by a check that refuses the work, and passed to SaveInTransaction as the
// screen's fixed message for any other failure (a bare text is a warning focusing nothing).
// Warning, when not empty, is shown as a warning before the message.
class ERefusal : public std::runtime_error {
 public:
  ERefusal(const char* message) : ERefusal(std::string(message)) {}  // NOLINT: a bare text
  ERefusal(const std::string& message, std::vector<std::string> fields = {},  // NOLINT: a bare text
           TMsgDlgType kind = TMsgDlgType::Warning, std::string warning = {})
      : std::runtime_error(message), Fields(std::move(fields)), Kind(kind), Warning(std::move(warning)) {}
  std::vector<std::string> Fields;
  TMsgDlgType Kind = TMsgDlgType::Warning;
  std::string Warning;
};

// Shows the refusal (its warning first, then its message, when it has one, in its kind of
// dialog) and puts the focus on its first field within `form` that can take it.
void ShowRefusal(const ERefusal& refusal, TControl* form = nullptr);

// What a caught failure may tell the user, the one rule for every screen: a refusal keeps its own
// message (ERefusal, raised by a check, with its kind and fields; the report engine's
// report::EReportError, whose message is written for the user, as a warning); any other failure
// (the engine's, the file system's, a broken rule of the program) stands behind `fixed`, the
// screen's wording for work that could not be done. A failure that does not pass by itself (a
// full disk, a file that cannot be written: ActionableCause, failcause.h) keeps those words and
// adds, after an empty line, its cause naming the file and folder and what to do; it is also
// appended to the error list (errorlist.h, "Where:" the screen's words), once per call, and
// where the list could not take it in the company's folder (the full disk itself), a last
// paragraph says where the details went, or that they could not be written anywhere. Any
// other failure's own text is for no user (a refusal for another workstation's lock passes, and
// "try again later" says all there is to say).
//
//   std::exception_ptr failure;
//   Run("Updating...", [&](const TProgressSink&) {
//     try { rows = ChangeLimitsGlobally(change, Caption()); }
//     catch (const std::exception&) { failure = std::current_exception(); }
//   });
//   if (failure) ShowFailure(failure, SProcessNotCarriedOut);
ERefusal RefusalOf(const std::exception& failure, const ERefusal& fixed);
ERefusal RefusalOf(const std::exception_ptr& failure, const ERefusal& fixed);
// A refusal's own message, the cause of a failure the user must act on (recorded as RefusalOf
// records it, "Where:" `where`, the work's name: the screen's wording or caption), and "" for
// any other failure: for a screen whose fixed wording stands first and a refusal's reason may
// follow it.
std::string RefusalText(const std::exception& failure, const std::string& where);
std::string RefusalText(const std::exception_ptr& failure, const std::string& where);
// Shows RefusalOf(failure, fixed) as ShowRefusal does.
void ShowFailure(const std::exception_ptr& failure, const ERefusal& fixed, TControl* form = nullptr);

// The refusal wordings screens share; a screen with a wording of its own keeps it.
inline constexpr const char* SRecordNotSaved =
    "This record could not be saved at this time. Please try again later.";
inline constexpr const char* SDataNotSaved =
    "This data could not be saved at this time. Please try again later.";
inline constexpr const char* STransactionNotSaved =
    "This transaction could not be saved at this time. Please try again later.";
inline constexpr const char* SOpeningBalancesNotSaved =
    "The opening balances could not be saved at this time. Please try again later.";
// A run (a batch job, a clearing, an import) that could not be carried out, where the screen has
// no wording of its own.
inline constexpr const char* SProcessNotCarriedOut =
    "This process could not be carried out at this time. Please try again later.";
// A line dialog that could not store its line in the form's list (the line stays as typed).
inline constexpr const char* SLineNotSaved =
    "There was a problem saving the transaction. Please inform technical support.";

// True when the work ran and was committed. busyForm: the form disabled while the work runs
// (null: the hourglass alone).
bool SaveInTransaction(const std::vector<std::string>& tables, const std::function<void()>& work,
                       const ERefusal& refusal, TControl* busyForm = nullptr);

}  // namespace tb
