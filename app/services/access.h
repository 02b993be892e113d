// TfrmAccess, "Module Access Verification": the log-in dialog. CheckModuleAccess (moduleaccess.h)
// alone creates it, with the module code as its Tag, and reads its verdict from AccessGranted.
//
// The user types a name (found whatever its case) and a password (blanks around it ignored, case
// significant). Each unknown name and each wrong password uses up one of three tries; the third
// closes the dialog with access refused. A user whose level (mnpsmain.access) is above the
// module's (mnmodcod.modaccess; 9 for a module not listed) is told so without using a try.
// "&OK" can be pressed only while both boxes hold text, and it checks the name, the level and the
// password again before it grants anything, however it was reached.
//
// Passwords are kept as salted hashes (passwords.h): one still stored as typed is replaced by its
// hash when its user logs in, and the supervisor a new company gets must choose a new password
// at the first log-in with the default one (cancelling that refuses the log-in).
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr const char* SAccessNotAllowed = "Access to this module not allowed";
inline constexpr const char* SChangeDefaultPassword =
    "The default password must be changed before you can continue. Please enter a new password.";
inline constexpr const char* SPasswordsDiffer = "The two passwords are not the same.";
inline constexpr const char* SPasswordNotChanged =
    "The new password must differ from the default password and must not be blank.";

inline constexpr const char* SUserTableTooOld =
    "The user table of this company must be upgraded before a new password can be stored";

// "Name is not valid. You have 2 tries left." / "... 1 try left." / "... 0 tries left."
std::string NameTriesMessage(int triesLeft);
std::string PasswordTriesMessage(int triesLeft);

class TfrmAccess : public TForm {
 public:
  TfrmAccess();

  TGroupBox grpAccess{this, "grpAccess"};
  TLabel lblName{&grpAccess, "lblName"};
  TEdit edtName{&grpAccess, "edtName"};
  TLabel lblPassword{&grpAccess, "lblPassword"};
  TEdit edtPassword{&grpAccess, "edtPassword"};
  TGroupBox grpModule{this, "grpModule"};
  TLabel staModule{&grpModule, "staModule"};
  TButton cmdHint{this, "cmdHint"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};

  void FormShow();
  void FormClose();
  void FormKeyDown(uint16_t& key);
  void FormKeyPress(char& key);
  void edtNameExit();
  void edtPasswordExit();
  void cmdOKClick();
  void cmdCancelClick();
  void cmdHintClick();

  // Dialog state, for the tests.
  int NameTries() const { return nameTries_; }
  int PasswordTries() const { return passwordTries_; }
  int EmptyBoxes() const { return emptyBoxes_; }

 private:
  // Yellow and OK disabled for an empty box; normal colour for a filled one (see the counter).
  void MarkAccessField(TEdit& box, bool hasText);
  // Finds the typed name in the user query (re-read); fills the located user's values.
  bool LocateUser();
  // One try used up: the warning, then the box again (the password box emptied) or, after the
  // last try, the dialog closes with access refused.
  void UseTry(int& tries, const std::string& message, TEdit& box);
  // The checks OK repeats: the name on file, the level, the password.
  bool Verified();
  // The supervisor's first log-in with the default password: the new one, or False.
  bool ChangeDefaultPassword();
  // Stores the hash of the password for the located user; False (nothing stored) while the
  // company's user table is too narrow for a hash.
  bool StorePasswordHash(const std::string& password);

  int nameTries_ = 3;
  int passwordTries_ = 3;
  int emptyBoxes_ = 0;
  int32_t moduleLevel_ = 9;
  int32_t userLevel_ = 9;
  int32_t userRecord_ = 0;
  bool userFound_ = false;
  std::string storedPassword_;
  std::string description_ = "Unknown";
};

}  // namespace tb
