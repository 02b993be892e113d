// TfrmModule, "Manage Module Access": the module rights of the current user of the shared user
// list, as the module catalogue (mdaccess, offered rows only) grouped by category with an Allow
// box per module. Allow All, Allow None and Clone (another user's stored rights) set the boxes;
// Save writes the list ("_code_" per allowed module, catalogue order) with its log row in one
// transaction, the list bound as a parameter. A save that would leave no user able to manage
// users and rights is refused, and so is a save over rights another workstation changed since
// the editor read them (or a user it deleted): the editor then shows the rights as stored.
//
// Created without an owner by the users window (after the check for 6000005), run modally and
// freed. The working set is the shared query qryModule, whose text the form replaces and gives
// back; the catalogue itself is never written.
#pragma once

#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/lists.h"
#include "platform/ui/menus.h"
#include "shell/userrules.h"

namespace tb {
class TTabraQuery;
}

namespace tb::shell {

inline constexpr const char* SCloneSameUser = "Cannot clone the same user";
inline constexpr const char* SRightsNotSaved =
    "The records could not be saved at this time. Please try again later.";
inline constexpr const char* SRightsDiscardQuestion =
    "Record appears to have been changed. Do you wish to discard changes?";
inline constexpr const char* kModuleCatalogueSql =
    "select modtype, module, moddesc, web, False as allow from mdaccess where proc order by "
    "modtype, module";

class TfrmModule : public TEntryForm {
 public:
  TfrmModule();
  ~TfrmModule() override;

  TDBGrid grdGrid;
  TPopupMenu popGrid{"popGrid"};
  TMenuItem* mnuExpand = nullptr;
  TMenuItem* mnuCollapse = nullptr;
  TComboBox cboUsername;
  TButton cmdClone;
  TButton cmdAll;
  TButton cmdNone;
  TButton cmdOK;
  TButton cmdCancel;
  TStatusBar staBar;

  void FormShow();
  void FormClose();
  void mnuExpandClick();
  void mnuCollapseClick();
  void cmdAllClick(const TButton& sender);
  void cmdCloneClick();
  void cmdOKClick();

  // The working set's rows in order (module, allow).
  std::vector<TModuleRight> Rights() const;

 protected:
  void FirstShow() override { FormShow(); }
  // The user's rights as stored now (the user list read again), or, with the user gone, as for
  // a deleted record.
  void ShowStoredAgain() override;

 private:
  void SetAllAllowed(bool value);
  // Ticks every row the list grants (whole codes, or with `prefixOnly` the clone's test).
  void ApplyRights(const std::string& modules, bool prefixOnly);
  // Ticks exactly the rights of the user list's current row and keeps them as loaded.
  void LoadUserRights();
  TTabraQuery& Working() const;
  TTabraQuery& UserList() const;
  TTabraQuery& CloneList() const;

  std::string savedSql_;
  int32_t record_ = 0;
  std::string name_;
  bool firstShow_ = true;
  bool closed_ = false;
};

}  // namespace tb::shell
