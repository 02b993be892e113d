/*
 * Runs the dialog that checks a user's name and password, either for one module or as the log-in.
 * FormShow resets the state and reads the module's level, chosen by Tag. Leaving the name box
 * loads the user's row into members, leaving the password box compares the typed text with it, and
 * cmdOKClick checks everything again before it sets AccessGranted. A lower level means more
 * rights: a user passes when their level does not exceed the module's. The shared queries must
 * exist before the dialog is shown.
 */
#include "app/services/access.h"

#include "app/data/firstrun.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/texthelp.h"
#include "app/services/moduleaccess.h"
#include "app/services/passwords.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// Only 1 takes the singular: 2 gives "2 tries left", 1 gives "1 try left" and 0 gives "0 tries
// left".
std::string TriesMessage(const char* what, int triesLeft) {
  return std::string(what) + " You have " + std::to_string(triesLeft) + " tr" +
         (triesLeft == 1 ? "y" : "ies") + " left.";
}

// Treats a query that was never created as a programming error and throws, so callers get a
// reference and need no null check.
TTabraQuery& SharedQuery(const char* name) {
  TTabraQuery* query = FindSharedQuery(name);
  if (query == nullptr) throw std::logic_error(std::string("the shared query ") + name +
                                               " is not created");
  return *query;
}

// FormShow opens and FormClose closes the queries through this one list, which keeps the two in
// step.
const std::vector<std::string> kDialogQueries = {"mnpsmain", "mnmodcod"};

}  // namespace

std::string NameTriesMessage(int triesLeft) {
  return TriesMessage("Name is not valid.", triesLeft);
}

std::string PasswordTriesMessage(int triesLeft) {
  return TriesMessage("Password is not correct.", triesLeft);
}

TfrmAccess::TfrmAccess() : TForm("frmAccess") {
  SetCaption("Module Access Verification");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  // Lets the form's own handlers see Escape and Enter whichever control has the focus.
  SetKeyPreview(true);
  SetClientSize(330, 196);
  grpAccess.SetBounds(8, 4, 314, 80);
  lblName.SetBounds(12, 20, 100, 16);
  lblName.SetCaption("User &Name:");
  lblName.SetFocusControl(&edtName);
  edtName.SetBounds(120, 18, 180, 22);
  // The same length as the name field of mnpsmain, so a longer name cannot be typed.
  edtName.SetMaxLength(10);
  lblPassword.SetBounds(12, 50, 100, 16);
  lblPassword.SetCaption("User &Password:");
  lblPassword.SetFocusControl(&edtPassword);
  edtPassword.SetBounds(120, 48, 180, 22);
  edtPassword.SetPasswordChar('*');
  for (TEdit* box : {&edtName, &edtPassword}) box->SetOverwriteTyping(true);
  grpModule.SetBounds(8, 90, 314, 56);
  grpModule.SetCaption(" Module Name ");
  staModule.SetBounds(12, 20, 290, 24);
  staModule.SetAutoSize(false);
  staModule.SetAlignment(taCenter);
  staModule.SetBorderStyle(TBevelKind::Lowered);
  staModule.SetColor(clLime);
  cmdHint.SetBounds(8, 156, 80, 30);
  cmdHint.SetCaption("&Hint");
  // Hint and Cancel are no tab stops, so moving on from the password box leads to OK, which
  // FormKeyPress depends on.
  cmdHint.SetTabStop(false);
  cmdOK.SetBounds(156, 156, 80, 30);
  cmdOK.SetCaption("&OK");
  cmdCancel.SetBounds(242, 156, 80, 30);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetTabStop(false);
  cmdCancel.SetModalResult(TModalResult::Cancel);

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) { FormKeyDown(key); };
  OnKeyPress = [this](TUiComponent&, char& key) { FormKeyPress(key); };
  edtName.OnExit = [this](TUiComponent&) { edtNameExit(); };
  edtPassword.OnExit = [this](TUiComponent&) { edtPasswordExit(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  cmdHint.OnClick = [this](TUiComponent&) { cmdHintClick(); };
}

// Prepares every showing afresh, as the form object may be shown more than once. The queries are
// opened first because the module lookup needs them, and the boxes are cleared before they are
// marked as empty.
void TfrmAccess::FormShow() {
  AccessGranted = false;
  for (const std::string& name : kDialogQueries) OpenQueries(name, true);
  passwordTries_ = 3;
  nameTries_ = 3;
  emptyBoxes_ = 0;
  // Level 9 stays in force when the tag has no row or the query is not open, and it admits users
  // of level 9 or lower.
  moduleLevel_ = 9;
  userLevel_ = 9;
  description_ = "Unknown";
  const std::string key = PadRight(std::to_string(Tag()), 7, "0");
  TTabraQuery& modules = SharedQuery("qryMnmodcod");
  if (modules.Active() && modules.Locate("module", Variant(key), TLocateOptions())) {
    moduleLevel_ = modules.FieldByName("modaccess")->AsInteger();
    description_ = Trim(modules.FieldByName("moddesc")->AsString());
  }
  storedPassword_.clear();
  userFound_ = false;
  edtName.Clear();
  edtPassword.Clear();
  const std::string prompt = SettingsBlock[slot::AccessPrompt].AsString();
  // Tag 0 comes before everything else, then a prompt from the settings, then the log-in, and last
  // the module's description.
  if (Tag() == 0) staModule.SetCaption("User Login");
  else if (!prompt.empty()) staModule.SetCaption(prompt);
  // The log-in is no module of the catalogue: it is named as the log-in, never "Unknown".
  else if (Tag() == kLoginModule) staModule.SetCaption("User Login");
  else staModule.SetCaption(ProperCaseName(description_));
  MarkAccessField(edtName, false);
  MarkAccessField(edtPassword, false);
  SetActiveControl(&edtName);
}

void TfrmAccess::FormClose() {
  for (const std::string& name : kDialogQueries) OpenQueries(name, false);
}

void TfrmAccess::FormKeyDown(uint16_t& key) {
  if (key != VK_ESCAPE) return;
  key = 0;
  Close();  // AccessGranted stays False
}

void TfrmAccess::FormKeyPress(char& key) {
  if (key != '\r') return;
  key = '\0';
  // Read before SelectNext, which moves the focus and so runs the check for the box being left.
  const bool fromPassword = ActiveControl() == &edtPassword;
  SelectNext();
  // Enter on the right password logs in at once: leaving the box checked it and focused OK.
  if (fromPassword && ActiveControl() == &cmdOK && cmdOK.Enabled() &&
      ModalResult() == TModalResult::None) {
    cmdOKClick();
  }
}

// The yellow colour is itself the record that a box counts as empty, so the counter moves only
// when the colour changes and repeated calls count once. From two boxes not yet yellow, marking
// both empty gives 2 and disables OK; filling the name gives 1, and filling the password gives 0
// and enables OK.
void TfrmAccess::MarkAccessField(TEdit& box, bool hasText) {
  const bool yellow = box.Color() == clYellow;
  if (hasText && yellow) {
    box.SetColor(clWindow);
    if (emptyBoxes_ > 0) --emptyBoxes_;
    if (emptyBoxes_ == 0) cmdOK.SetEnabled(true);
  } else if (!hasText && !yellow) {
    box.SetColor(clYellow);
    cmdOK.SetEnabled(false);
    ++emptyBoxes_;
  }
}

// Loads the level, password and record number of the typed user. When the name is not found these
// members keep their earlier values, so callers must test userFound_ before using them.
bool TfrmAccess::LocateUser() {
  TTabraQuery& users = SharedQuery("qryMnpsmain");
  users.Close();  // users added since the dialog opened are seen
  users.Open();
  userFound_ = users.Locate("name", Variant(LowerCase(edtName.Text())),
                            TLocateOptions{loCaseInsensitive});
  if (!userFound_) return false;
  userLevel_ = users.FieldByName("access")->AsInteger();
  storedPassword_ = users.FieldByName("password")->AsString();
  userRecord_ = users.FieldByName("record")->AsInteger();
  return true;
}

// An empty name uses up no try, and neither does a known user whose level is too high; only an
// unknown name does.
void TfrmAccess::edtNameExit() {
  MarkAccessField(edtName, !edtName.Text().empty());
  if (edtName.Text().empty()) return;
  if (LocateUser()) {
    // A user of level 5 is refused a module of level 3 but admitted to one of level 5 or 9.
    if (userLevel_ > moduleLevel_) {
      ShowInformation(SAccessNotAllowed);
      FocusControl(&edtName);
      return;
    }
    edtPassword.SetEnabled(true);
    FocusControl(&edtPassword);
    return;
  }
  // The message is built before UseTry lowers the counter, hence the minus 1: at the first miss
  // the counter is 3 and the text says 2.
  UseTry(nameTries_, NameTriesMessage(nameTries_ - 1), edtName);
}

// The counter is passed by reference, so names and passwords have three tries each. The third miss
// brings it to 0 and closes the dialog without access.
void TfrmAccess::UseTry(int& tries, const std::string& message, TEdit& box) {
  --tries;
  ShowWarning(message);
  if (&box == &edtPassword) box.Clear();  // keeps its colour: marked again when left empty
  if (tries > 0) {
    FocusControl(&box);
  } else {
    AccessGranted = false;
    Close();
  }
}

void TfrmAccess::edtPasswordExit() {
  MarkAccessField(edtPassword, !edtPassword.Text().empty());
  if (edtPassword.Text().empty()) return;
  // A password typed without a known user counts as wrong and uses up a password try.
  if (userFound_ && PasswordMatches(edtPassword.Text(), storedPassword_)) {
    FocusControl(&cmdOK);
    return;
  }
  UseTry(passwordTries_, PasswordTriesMessage(passwordTries_ - 1), edtPassword);
}

// Repeats the checks of both boxes without messages or lost tries. userFound_ comes first because
// the level and password mean nothing without a user.
bool TfrmAccess::Verified() {
  return userFound_ && !edtName.Text().empty() && userLevel_ <= moduleLevel_ &&
         PasswordMatches(edtPassword.Text(), storedPassword_);
}

void TfrmAccess::cmdOKClick() {
  if (!cmdOK.Enabled()) return;
  // A mnemonic or a script may reach OK without leaving a box: its check runs now.
  if (ActiveControl() != &cmdOK) {
    FocusControl(&cmdOK);
    // Focusing OK runs the exit check of the box being left. If that check moved the focus back or
    // ended the dialog, the click must go no further.
    if (ActiveControl() != &cmdOK || ModalResult() != TModalResult::None) return;
  }
  if (!Verified()) return;
  const std::string typed = Trim(edtPassword.Text());
  // A stored value that is not a hash is replaced at this log-in. The supervisor who still has the
  // default password must choose a new one, and cancelling that refuses access; for other users
  // the typed password is stored as a hash.
  if (!IsPasswordHash(storedPassword_)) {
    const std::string supervisor = DefaultSupervisorName();
    if (LowerCase(Trim(edtName.Text())) == supervisor && typed == supervisor) {
      if (!ChangeDefaultPassword()) {
        AccessGranted = false;
        Close();
        return;
      }
    } else {
      // An older user table keeps the password as it is until the company is upgraded; the
      // log-in itself is not held up.
      static_cast<void>(StorePasswordHash(typed));
    }
  }
  AccessGranted = true;
  // Without LoginAsUser the dialog only verifies, and the current user stays as it was.
  if (LoginAsUser) {
    TTabraQuery& users = SharedQuery("qryMnpsmain");
    CurrentUserName = edtName.Text();
    CurrentUserRecord = userRecord_;
    CurrentUserLevel = userLevel_;
    // Finds the row again by record number before reading override; if it is not found, override
    // is False.
    CurrentUserOverride = users.Locate("record", Variant(userRecord_), TLocateOptions()) &&
                          users.FieldByName("override")->AsBoolean();
  }
  SetModalResult(TModalResult::OK);
}

void TfrmAccess::cmdCancelClick() {
  AccessGranted = false;
  SetModalResult(TModalResult::Cancel);
}

// Fills both boxes but grants nothing: the focus returns to the name, so the usual checks still
// follow.
void TfrmAccess::cmdHintClick() {
  const std::string letter = DefaultSupervisorName();
  edtName.SetText(letter);
  edtPassword.SetText(letter);
  ShowInformation("Unless the user name and password have been changed, the default for both "
                  "is the small letter \"" + letter + "\".");
  FocusControl(&edtName);
}

// Asks until a new password is stored, which returns true, or either prompt is cancelled, which
// returns false. A blank password, the default one or two that differ give a warning and start
// again from the first prompt, because ask is made anew on each pass.
bool TfrmAccess::ChangeDefaultPassword() {
  const std::string supervisor = DefaultSupervisorName();
  for (;;) {
    TInputRequest ask{.Caption = "Change Password", .Prompt = SChangeDefaultPassword,
                      .Value = {}, .Password = true};
    const std::optional<std::string> first = Application().FrontEnd().InputQuery(ask);
    if (!first) return false;
    ask.Prompt = "Please type the new password again.";
    const std::optional<std::string> second = Application().FrontEnd().InputQuery(ask);
    if (!second) return false;
    if (Trim(*first).empty() || Trim(*first) == supervisor) {
      ShowWarning(SPasswordNotChanged);
    } else if (Trim(*first) != Trim(*second)) {
      ShowWarning(SPasswordsDiffer);
    } else {
      // Unlike the quiet conversion in cmdOKClick, a failure to store is an error here, because
      // the user would otherwise believe the password had changed.
      if (!StorePasswordHash(*first)) throw std::runtime_error(SUserTableTooOld);
      return true;
    }
  }
}

// Writes to the row LocateUser found last, so userRecord_ must be set; cmdOKClick makes sure of
// that by calling Verified first.
bool TfrmAccess::StorePasswordHash(const std::string& password) {
  return StoreUserPassword(userRecord_, password);
}

}  // namespace tb
