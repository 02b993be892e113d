// TfrmUsers, "Manage Users And Module Access": the company's users (the shared user list
// qryMnpsmain) on the browse-list base, with Add, Change, Delete and Modules. Add and Change run
// the user form (userdet.h), Modules the rights editor (module.h); Delete removes a user who is
// not in use, with its log row, in one transaction, and never the last user who may manage users
// and rights.
//
// Created without an owner by the main window after the check for module code 6000000, run
// modally and freed. The user list stays open from the first showing to the closing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"

namespace tb {
class TTabraQuery;
}

namespace tb::shell {

inline constexpr int32_t kUserAddCode = code::UsersAdd;
inline constexpr int32_t kUserChangeCode = code::UsersChange;
inline constexpr int32_t kUserDeleteCode = code::UsersDelete;
inline constexpr const char* SUserInUse = "This user cannot be deleted because it is being used";
inline constexpr const char* SUserNotDeleted =
    "This user cannot be deleted at this time. Please try again later.";

class TfrmUsers : public TBrowseForm {
 public:
  TfrmUsers();

  TDBGrid& grdUsers = grdList;  // the list's name on this screen
  TButton cmdModules;

  void cmdModulesClick();
  // The style of a list row: YellowOnBlack for a user without module rights.
  std::string RowStyle(int record);

  // The shared user list (qryMnpsmain).
  TTabraQuery& Users() const { return ListQuery(); }

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  // The last user who may manage users and rights stays.
  std::string DeleteRefusal(int32_t key) override;
};

}  // namespace tb::shell
