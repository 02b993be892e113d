// The template update: copies newer template files (*.rtm) from a source directory into a
// company's directory, leaving alone the templates the company keeps (the skip list, stored in
// prefer.skiprep as "_NAME.RTM_NAME.RTM_").
//
// The rules are free functions so that they run without the window: the default skip list,
// the module filter of the list, the directory checks, one update run over the list's items and
// the skip list rebuilt from the unchecked items.
//
// A template in the skip list is still ticked when the company's copy is a text an earlier version
// of the program shipped (earliertemplates.h) and not the one in the source folder: the company
// never changed it, so nothing of the user's is lost, and the fixes of the newer text reach a
// company without the user knowing which template to tick. It stays in the skip list, so that a
// template the user changes later is kept as before. A copy the user changed is never ticked
// by this rule.
//
// TfrmUpdreport ("Update Report Files") is the window over these rules: the source and target
// folders (kept in prefer.srcrepdir and prefer.updrepdir), the program's template list
// (replist.dat of the program directory, filtered by the modules in use) with a box per
// template, and Update; closing stores the skip list and both folders.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"
#include "reports/fieldmarks.h"

namespace tb {

inline constexpr const char* SUpdSeparator =
    "--- [If above formats are unique, they should not be selected] ---";

// "_REPJV.RTM_..._REPRMD.RTM_" + "REPCSN.RTM_" when the debtors' consignment module is on.
std::string DefaultSkipList(bool debtorConsignment);

struct UpdModules {
  bool Gl = false, Debtors = false, Creditors = false, DebtorCsn = false, CreditorCsn = false;
};
// "_COM_" "_GL_" "_DL_" "_CL_" "_SL_" "_CSN_" "_CSNC_" as the modules are on.
std::string UpdModuleFilter(const UpdModules& modules);

// One item of the list: its text and whether it is ticked.
struct UpdItem {
  std::string Text;
  bool Checked = false;
};

struct ReplistRow {
  std::string Repname, Repdesc, Module;
  bool Rep3p = false;
};
// The list of the update window from replist rows already filtered and ordered (rep3p first):
// "NAME (desc)" per row, the separator before the first row that is not rep3p; a row is ticked
// unless the skip list names it (the window then ticks the earlier shipped texts, see above).
std::vector<UpdItem> RetrieveItems(const std::vector<ReplistRow>& rows,
                                   const std::string& skipList);

// Whether the company's copy of template `name` in targetDir is a text an earlier version shipped
// (IsEarlierShippedTemplate) and differs from the copy in sourceDir; false when either is missing
// or unreadable.
bool CopyIsEarlierShipped(const std::string& sourceDir, const std::string& targetDir,
                          const std::string& name);

// The message of a directory field, empty when it passes. `isSource`: the source directory
// (which must hold REPPVR.RTM and REPARCN.RTM); `other`: the other field's text.
std::string CheckUpdDirectory(const std::string& dir, const std::string& other, bool isSource);

// What the user is told when a directory field is refused: the field, the folder and the check's
// message; for a source without the key templates, their names.
std::string UpdDirectoryRefusal(const std::string& dir, const std::string& check, bool isSource);

// Runs the update over the items (texts reset before their first "("), writing each item's
// result into its text. Returns the closing message "n Out Of m File(s) Updated". A ticked
// template is copied when the company has none, when the company's is older by its file date, or
// when the company's is an earlier shipped text (CopyIsEarlierShipped) whatever its date. A
// template counts as updated only when the new one took the old one's place: it is written beside the
// company's template and renamed over it, so a copy that fails part-way, a template held open or
// one made read-only keeps its old content and is reported "(Not Updated. ...)". The company's
// copy is writable, whatever the attribute of the source.
std::string RunTemplateUpdate(std::vector<UpdItem>& items, const std::string& sourceDir,
                              const std::string& targetDir);

// The skip list from the unchecked items that are not the separator, then the names of `kept`
// (templates ticked only as earlier shipped texts, which stay kept for the user's later changes).
std::string BuildSkipList(const std::vector<UpdItem>& items, const std::vector<std::string>& kept = {});

// The rows of the program directory's replist.dat offered under the module filter, rep3p first.
std::vector<ReplistRow> ReadReplist(const std::string& programDir, const std::string& filter);

class TfrmUpdreport : public TForm {
 public:
  TfrmUpdreport();

  TLabel lblSource, lblTarget;
  TDirectoryEdit edtSource, edtTarget;
  TCheckListBox lstReports;
  TButton cmdRetrieve, cmdSelall, cmdSelnone, cmdUpdate, cmdCancel;
  TStatusBar staBar;

  void FormShow();
  void FormClose();
  void cmdRetrieveClick();
  // All (true) or none.
  void cmdSelallClick(bool all);
  void cmdUpdateClick();
  // Leaving a directory field: its check, the field marked while it fails and the refusal told
  // once for each folder and reason.
  void edtSourceExit(bool source);
  void lstReportsClickCheck();

  // The list as the rules see it (texts and boxes of lstReports).
  std::vector<UpdItem> Items() const;
  const std::string& SkipList() const { return skipList_; }

 private:
  void ShowItems(const std::vector<UpdItem>& items);
  void Mark(TControl& field, const std::string& message);
  // Ticks the skip list's templates whose copy in the target folder is an earlier shipped text,
  // once the folders are known (on Retrieve and when the target folder is left right).
  void TickEarlierShipped();

  std::string skipList_;
  std::vector<std::string> earlierTicked_;  // names ticked by TickEarlierShipped
  TFieldMarks marks_;
  std::string told_[2];  // the refusal last told, source and target
  bool firstShow_ = true;
};

}  // namespace tb
