// TfrmUsers, "Manage Users And Module Access": the company's users (the shared user list
// qryMnpsmain) with Add, Change, Delete and Modules. Add and Change run the user form
// (userdet.h), Modules the rights editor (module.h); Delete removes a user who is not in use,
// with its log row, in one transaction, and never the last user who may manage users and rights.
//
// Created without an owner by the main window after the check for module code 6000000, run
// modally and freed. The user list stays open from the first showing to the closing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace tb {
class TTabraQuery;
}

namespace tb::shell {

inline constexpr int32_t kUserAddCode = 6000002;
inline constexpr int32_t kUserChangeCode = 6000004;
inline constexpr int32_t kUserDeleteCode = 6000007;
inline constexpr const char* SUserInUse = "This user cannot be deleted because it is being used";
inline constexpr const char* SUserNotDeleted =
    "This user cannot be deleted at this time. Please try again later.";

// The keys of a list window's grid: Enter changes the row, Escape closes the window, Delete
// deletes the row. True (and the key consumed) when the key was one of them.
bool HandleListKey(uint16_t& key, const std::function<void()>& change, const std::function<void()>& close,
                   const std::function<void()>& remove);

class TfrmUsers : public TForm {
 public:
  TfrmUsers();
  ~TfrmUsers() override;

  TDBGrid grdUsers;
  TButton cmdAdd;
  TButton cmdChange;
  TButton cmdDelete;
  TButton cmdModules;
  TButton cmdCancel;

  void FormShow();
  void FormClose();
  void grdUsersKeyDown(uint16_t& key);
  void cmdAddClick(const TButton& sender);
  void cmdDeleteClick();
  void cmdModulesClick();
  // The style of a list row: YellowOnBlack for a user without module rights.
  std::string RowStyle(int record);

  // The shared user list (qryMnpsmain).
  TTabraQuery& Users() const;

 private:
  int32_t CurrentRecord() const;
  bool firstShow_ = true;
  bool closed_ = false;
};

}  // namespace tb::shell
