// TfrmUserdet, "User's Data": adds users one after another (Tag 6000002) or changes the current
// user of the shared user list (Tag 6000004). Each field is checked when it is left (a wrong one
// turns yellow with its message as hint and keeps Save disabled); Save writes the user with one
// statement of bound parameters in a transaction and hands the record to the users window in
// settings slot SelectedRecord. A user another workstation changed or deleted since the form
// loaded it is not written over: the save is refused and the user shown as stored.
//
// Passwords are never stored as typed: a new password is stored as its salted hash
// (app/services/passwords.h), and the existing password is checked against the stored value
// (hash, or the typed text an older program left). Without a password change the stored value
// is written back unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "app/helpers/fieldmessages.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::shell {

inline constexpr const char* SUserNameTaken = "User name already entered";
inline constexpr const char* SExistingPasswordWrong = "Existing password is not valid";
inline constexpr const char* SVerifyPasswordDiffers =
    "The verify password does not match the new password";
inline constexpr const char* SUserNotSaved =
    "This user's security details could not be saved at this time. Please try again later.";
inline constexpr const char* SUserDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

class TfrmUserdet : public TEntryForm {
 public:
  TfrmUserdet();

  TGroupBox grpName;
  TLabel lblName;
  TEdit edtName;
  TLabel lblRealname;
  TEdit edtRealname;
  TCheckBox chkChgpass;
  TGroupBox grpPassword;
  TLabel lblPassword;
  TEdit edtPassword;
  TLabel lblNewpass;
  TEdit edtNewpass;
  TLabel lblVerifypass;
  TEdit edtVerifypass;
  TButton cmdReset;
  TLabel lblSigfile;
  TFileNameEdit edtSigfile;
  TCheckBox chkOverride;
  TButton cmdOK;
  TButton cmdCancel;

  void FormShow();
  void chkChgpassClick();
  void cmdResetClick();
  void cmdOKClick();

  // The checks run when a field is left (the message, "" when right).
  std::string CheckName();
  std::string CheckRealname();
  std::string CheckPassword(const TEdit& edit);
  std::string CheckSigfile();

 protected:
  void ShowStoredAgain() override;

 private:
  void StartNewUser();
  // The list's current user in the fields, its row kept as loaded.
  void LoadUser();
  // True when saved (otherwise rolled back and told).
  bool SaveUser();
  TTabraQuery& Users() const;

  int32_t record_ = 0;            // the changed user's record (0 in Add)
  std::string storedPassword_;    // the changed user's stored password value
  bool reset_ = false;
  bool firstShow_ = true;
};

}  // namespace tb::shell
