/*
 * Runs the form that adds users to mnpsmain or changes one of them. The first showing settles the
 * mode and fills the fields, from the current row of the shared list qryMnpsmain or with the
 * defaults of a new user. Save runs the field checks, writes the table in a transaction and only
 * then brings the row in the shared list into line. record_ and storedPassword_ link these steps:
 * loading sets them, the name check and the update go by the first, the password check and an
 * unchanged password by the second. After a save a change closes the form, while an added user
 * makes room for the next.
 */
#include "shell/userdet.h"

#include <stdexcept>

#include "app/data/firstrun.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/services/passwords.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/userrules.h"

namespace tb::shell {

namespace {

// Column widths of mnpsmain: over-long entries are cut to them.
constexpr size_t kNameWidth = 10, kRealnameWidth = 20, kSigfileWidth = 50;

// A shorter text comes back whole; the width counts bytes.
std::string Cut(const std::string& text, size_t width) { return text.substr(0, width); }

}  // namespace

// The controls are members built in the order of their declaration, so each group box must be
// declared before the controls that take it as parent.
TfrmUserdet::TfrmUserdet()
    : TEntryForm("frmUserdet"),
      grpName(this, "grpName"),
      lblName(&grpName, "lblName"),
      edtName(&grpName, "edtName"),
      lblRealname(&grpName, "lblRealname"),
      edtRealname(&grpName, "edtRealname"),
      chkChgpass(this, "chkChgpass"),
      grpPassword(this, "grpPassword"),
      lblPassword(&grpPassword, "lblPassword"),
      edtPassword(&grpPassword, "edtPassword"),
      lblNewpass(&grpPassword, "lblNewpass"),
      edtNewpass(&grpPassword, "edtNewpass"),
      lblVerifypass(&grpPassword, "lblVerifypass"),
      edtVerifypass(&grpPassword, "edtVerifypass"),
      cmdReset(this, "cmdReset"),
      lblSigfile(this, "lblSigfile"),
      edtSigfile(this, "edtSigfile"),
      chkOverride(this, "chkOverride"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("User's Data");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(360, 330);
  SetKeyPreview(true);
  SetDiscardQuestion(SUserDiscardQuestion);

  grpName.SetBounds(8, 6, 344, 80);
  grpName.SetCaption("Name");
  lblName.SetBounds(12, 24, 60, 16);
  lblName.SetCaption("&User:");
  lblName.SetFocusControl(&edtName);
  edtName.SetBounds(80, 20, 120, 22);
  edtName.SetMaxLength(kNameWidth);
  lblRealname.SetBounds(12, 52, 60, 16);
  lblRealname.SetCaption("&Real:");
  lblRealname.SetFocusControl(&edtRealname);
  edtRealname.SetBounds(80, 48, 250, 22);
  edtRealname.SetMaxLength(kRealnameWidth);
  chkChgpass.SetBounds(12, 94, 160, 20);
  chkChgpass.SetCaption("Chan&ge Password");
  grpPassword.SetBounds(8, 118, 344, 106);
  grpPassword.SetCaption("Password");
  // The three password lines start at 22, 50 and 78. FormShow moves lines up by the same step of
  // 28, so the two numbers must change together.
  int y = 22;
  for (auto [label, edit, caption] :
       {std::tuple{&lblPassword, &edtPassword, "&Existing:"}, {&lblNewpass, &edtNewpass, "Ne&w:"},
        {&lblVerifypass, &edtVerifypass, "Ve&rify:"}}) {
    label->SetBounds(12, y + 4, 60, 16);
    label->SetCaption(caption);
    label->SetFocusControl(edit);
    edit->SetBounds(80, y, 150, 22);
    edit->SetPasswordChar('*');
    edit->SetShowHint(true);
    y += 28;
  }
  cmdReset.SetBounds(244, 140, 80, 24);
  cmdReset.SetCaption("Reset");
  lblSigfile.SetBounds(12, 238, 90, 16);
  lblSigfile.SetCaption("Si&gnature File:");
  lblSigfile.SetFocusControl(&edtSigfile);
  edtSigfile.SetBounds(108, 234, 244, 22);
  edtSigfile.Filter = "JPEG files|*.JPG|PNG files|*.PNG";
  edtSigfile.DialogTitle = "Select Signature File";
  edtSigfile.SetMaxLength(kSigfileWidth);
  edtSigfile.SetShowHint(true);
  chkOverride.SetBounds(12, 264, 100, 20);
  chkOverride.SetCaption("&Override:");
  cmdOK.SetBounds(188, 296, 80, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(272, 296, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  for (TEdit* e : {&edtName, &edtRealname, &edtPassword, &edtNewpass, &edtVerifypass}) {
    e->SetOverwriteTyping(true);
    e->SetShowHint(true);
  }
  // chkChgpassClick enables both once a password change is chosen.
  grpPassword.SetEnabled(false);
  cmdReset.SetEnabled(false);

  SetSaveButton(cmdOK);
  // The three password boxes share one check, which tells them apart by their address.
  AddFieldCheck(edtName, [this] { return CheckName(); });
  AddFieldCheck(edtRealname, [this] { return CheckRealname(); });
  AddFieldCheck(edtPassword, [this] { return CheckPassword(edtPassword); });
  AddFieldCheck(edtNewpass, [this] { return CheckPassword(edtNewpass); });
  AddFieldCheck(edtVerifypass, [this] { return CheckPassword(edtVerifypass); });
  AddFieldCheck(edtSigfile, [this] { return CheckSigfile(); });
  for (TControl* c : std::initializer_list<TControl*>{&edtName, &edtRealname, &edtPassword,
                                                       &edtNewpass, &edtVerifypass, &edtSigfile,
                                                       &chkOverride})
    WatchField(*c);

  AddShowHandler([this] { FormShow(); });
  chkChgpass.OnClick = [this](TUiComponent&) { chkChgpassClick(); };
  cmdReset.OnClick = [this](TUiComponent&) { cmdResetClick(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

// Gives the shared list itself, opened if need be. Its current row is the user to change, and
// moving it is seen by everything else that uses the list. Throws when no such query is
// registered.
TTabraQuery& TfrmUserdet::Users() const {
  TTabraQuery* q = FindSharedQuery("qryMnpsmain");
  if (q == nullptr) throw std::logic_error("The user list qryMnpsmain is not loaded");
  if (!q->Active()) q->Open();
  return *q;
}

void TfrmUserdet::FormShow() {
  // The set-up runs once. A second run would move the controls up again and load over what was
  // typed.
  if (!firstShow_) return;
  TCursorGuard hourglass;
  // Sets the mode that Adding() reports, so it has to come before the first question for it.
  ModeFromTag({.Add = 6000002, .Change = 6000004});
  if (Adding()) {
    // No existing password to give: its line and Reset go, and the lines below move up.
    constexpr int kLine = 28;
    for (TControl* c : std::initializer_list<TControl*>{&lblPassword, &edtPassword, &cmdReset})
      c->SetVisible(false);
    // The New line goes from 50 to 22, the place of the hidden Existing line, and the Verify line
    // from 78 to 50.
    for (TControl* c : std::initializer_list<TControl*>{&lblNewpass, &edtNewpass, &lblVerifypass,
                                                         &edtVerifypass})
      c->SetTop(c->Top() - kLine);
    grpPassword.SetHeight(grpPassword.Height() - kLine);
    // What stands below the group box follows it: the buttons go from 296 to 268 and the form's
    // height from 330 to 302.
    for (TControl* c : std::initializer_list<TControl*>{&lblSigfile, &edtSigfile, &chkOverride,
                                                         &cmdOK, &cmdCancel})
      c->SetTop(c->Top() - kLine);
    SetClientSize(ClientWidth(), ClientHeight() - kLine);
    edtName.SetAutoSelect(true);
    edtRealname.SetAutoSelect(true);
    StartNewUser();
  } else {
    LoadUser();
  }
  edtSigfile.InitialDir = SettingsBlock[slot::DataDir].AsString();
  SetEntryCaption("User's Data");
  // Cleared only after the fields are filled: until then chkChgpassClick leaves the focus alone.
  firstShow_ = false;
  // Filling the fields is no change by the user, so the mark is cleared after it.
  SetFieldsChanged(false);
  edtName.SetFocus();
}

// Reads the list's current row and runs no query of its own, so the list must stand on the wanted
// user. It serves the first showing and ShowStoredAgain.
void TfrmUserdet::LoadUser() {
  TLoadScope loading(*this);
  TTabraQuery& users = Users();
  record_ = users.FieldByName("record")->AsInteger();
  // The columns the save writes (the rights are the rights editor's).
  KeepLoadedRecord("mnpsmain", record_, users, {"name", "password", "override", "realname", "sigfile"});
  // Kept only to check the existing password and to write it back unchanged; it is not put into a
  // box.
  storedPassword_ = users.FieldByName("password")->AsString();
  edtName.SetText(users.FieldByName("name")->AsString());
  edtRealname.SetText(users.FieldByName("realname")->AsString());
  chkOverride.SetChecked(users.FieldByName("override")->AsBoolean());
  edtSigfile.SetText(users.FieldByName("sigfile")->AsString());
}

// Passes record_ to name the user to find again, and LoadUser as the step that fills the fields.
void TfrmUserdet::ShowStoredAgain() {
  LoadFromListAgain(*this, "qryMnpsmain", record_, [this] { LoadUser(); });
}

// Runs for the first new user and again after each one saved. It leaves the password and signature
// boxes as they are; cmdOKClick empties those before a further entry.
void TfrmUserdet::StartNewUser() {
  TLoadScope loading(*this);
  record_ = 0;
  storedPassword_.clear();
  edtName.SetText(DefaultSupervisorName());
  edtRealname.SetText("Real Name");
  chkOverride.SetChecked(false);
  chkChgpass.SetChecked(true);
  // Called directly so that the password boxes are enabled even if the tick was already set, as it
  // is for the second new user.
  chkChgpassClick();
}

// Switches the password group together with Reset, which lies outside that group and would
// otherwise stay as it was.
void TfrmUserdet::chkChgpassClick() {
  const bool on = chkChgpass.Checked();
  grpPassword.SetEnabled(on);
  cmdReset.SetEnabled(on);
  if (!on) {
    // Without a password change the password boxes are not part of the save.
    for (TEdit* e : {&edtPassword, &edtNewpass, &edtVerifypass}) MarkField(*e, "");
    return;
  }
  if (firstShow_) return;  // the first showing focuses the name itself
  (Adding() ? edtNewpass : edtPassword).SetFocus();
}

// Lets a new password be set without the existing one. reset_ stays set until a save succeeds.
void TfrmUserdet::cmdResetClick() {
  // Must be set before the check below, which would otherwise report the emptied box as blank.
  reset_ = true;
  edtPassword.SetText("");
  MarkField(edtPassword, CheckPassword(edtPassword));
  edtNewpass.SetFocus();
}

// Compares without regard to case, so "Bob" clashes with "BOB". The name is first cut as SaveUser
// cuts it: "ABCDEFGHIJK" is looked up as "ABCDEFGHIJ", the text that would be stored.
std::string TfrmUserdet::CheckName() {
  const std::string name = Cut(edtName.Text(), kNameWidth);
  // Trimming only decides whether the name is blank; spaces around it are kept in the search and
  // the save.
  if (Trim(name).empty()) return SFieldBlank;
  auto query = NewQuery();
  SetQuerySql(*query, "select record from mnpsmain where lower(name)=:cName and record>0 ",
              {{"cName", Variant(LowerCase(name))}});
  query->Open();
  if (query->IsEmpty()) return "";
  // In a change, the user's own row is no clash. With two or more rows found, another user has the
  // name as well, and it counts as taken.
  if (!Adding() && query->RecordCount() == 1 && query->FieldByName("record")->AsInteger() == record_)
    return "";
  return SUserNameTaken;
}

std::string TfrmUserdet::CheckRealname() {
  return Trim(edtRealname.Text()).empty() ? SFieldBlank : "";
}

// One check for three boxes. The order matters: no password change makes all three right, then a
// reset or a new user excuses the Existing box, and only after that does an empty box count as
// blank.
std::string TfrmUserdet::CheckPassword(const TEdit& edit) {
  if (!chkChgpass.Checked()) return "";
  if (&edit == &edtPassword && (reset_ || Adding())) return "";
  // Tested without trimming, so spaces count as a password, unlike in the two name fields.
  if (edit.Text().empty()) return SFieldBlank;
  if (&edit == &edtPassword && !PasswordMatches(edit.Text(), storedPassword_))
    return SExistingPasswordWrong;
  // Only the Verify box reports a difference. If New is edited afterwards, it shows when Verify is
  // checked again.
  if (&edit == &edtVerifypass && edit.Text() != edtNewpass.Text()) return SVerifyPasswordDiffers;
  return "";
}

// CheckSignatureFile changes the text it is given: "sig" comes back as "SIG.jpg". The box is
// rewritten only when something changed.
std::string TfrmUserdet::CheckSigfile() {
  std::string text = edtSigfile.Text();
  const std::string message = CheckSignatureFile(text);
  if (text != edtSigfile.Text()) edtSigfile.SetText(Cut(text, kSigfileWidth));
  return message;
}

// Writes the table first and the shared list second, so a refused or failed save leaves the list
// as it was.
bool TfrmUserdet::SaveUser() {
  const std::string name = Cut(edtName.Text(), kNameWidth);
  const std::string realname = Cut(edtRealname.Text(), kRealnameWidth);
  const std::string sigfile = Cut(edtSigfile.Text(), kSigfileWidth);
  // The Verify box equals the New box once the checks have passed, so either could be hashed.
  const std::string password =
      chkChgpass.Checked() ? HashPassword(edtVerifypass.Text()) : storedPassword_;
  const bool override = chkOverride.Checked();
  // For a new user this is 0 until the record number is read back below.
  int32_t saved = record_;
  if (!SaveInTransaction({"mnpsmain"}, [&] {
    // A company whose tables were not upgraded yet cannot hold a hash: nothing is stored.
    if (!PasswordColumnHolds(password)) throw std::runtime_error("password column too narrow");
    auto query = NewQuery();
    TSqlArgs args = {{"cName", Variant(name)},         {"cPassword", Variant(password)},
                     {"lOverride", Variant(override)}, {"cRealname", Variant(realname)},
                     {"cSigfile", Variant(sigfile)}};
    if (Adding()) {
      SetQuerySql(*query,
                  "insert into mnpsmain (name, password, override, realname, sigfile) values "
                  "(:cName, :cPassword, :lOverride, :cRealname, :cSigfile) ",
                  args);
      query->ExecSQL();
      // The insert names no record number, so it is read back by name. This relies on CheckName
      // having refused a name already in use.
      SetQuerySql(*query, "select record from mnpsmain where name=:cName ", {{"cName", Variant(name)}});
      query->Open();
      saved = query->FieldByName("record")->AsInteger();
    } else {
      // Added only here, as the insert has no such parameter.
      args.emplace_back("nRecord", Variant(record_));
      SetQuerySql(*query,
                  "update mnpsmain set name=:cName, password=:cPassword, override=:lOverride, "
                  "realname=:cRealname, sigfile=:cSigfile where record=:nRecord ",
                  args);
      query->ExecSQL();
    }
  }, SUserNotSaved, this))
    return false;
  // The list shows the saved user at once (it is read again when the form closes).
  TTabraQuery& users = Users();
  if (Adding()) {
    users.Append();
    users.FieldByName("record")->SetAsInteger(saved);
  } else {
    // The table is already written at this point, so a row missing from the list does not make the
    // save a failure.
    if (!users.Locate("record", Variant(record_), {})) return true;
    users.Edit();
  }
  users.FieldByName("name")->SetAsString(name);
  users.FieldByName("realname")->SetAsString(realname);
  users.FieldByName("password")->SetAsString(password);
  users.FieldByName("override")->SetAsBoolean(override);
  users.FieldByName("sigfile")->SetAsString(sigfile);
  users.Post();
  storedPassword_ = password;
  // Takes saved and not record_, which is still 0 for a new user.
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  return true;
}

// Checks every field again before writing, since some may never have been left.
void TfrmUserdet::cmdOKClick() {
  if (!CheckAllFields()) return;
  if (!SaveUser()) {  // rolled back and told
    edtName.SetFocus();
    return;
  }
  // Cleared before Close, so that closing does not ask whether to discard what has just been
  // saved.
  SetFieldsChanged(false);
  reset_ = false;
  if (!Adding()) {
    Close();
    return;
  }
  StartNextEntry(
      [this] {
        // Comes first because it ticks the password change; without the tick the checks below
        // would accept empty password boxes.
        StartNewUser();
        edtNewpass.SetText("");
        edtVerifypass.SetText("");
        edtSigfile.SetText("");
        // A new user needs a password, so the emptied boxes are marked blank at once; an empty
        // signature file is allowed.
        MarkField(edtNewpass, CheckPassword(edtNewpass));
        MarkField(edtVerifypass, CheckPassword(edtVerifypass));
        MarkField(edtSigfile, "");
      },
      edtName);
  SetEntryCaption("User's Data");
}

}  // namespace tb::shell
