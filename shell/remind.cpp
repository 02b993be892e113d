/*
 * Carries a reminder from the database into the form's controls and back. The first show takes the
 * mode from the tag, opens the user query, reads the categories and then fills the controls with
 * new-reminder defaults or the table's current row. Exit handlers fill in or correct fields as the
 * user leaves them. A save checks the fields, writes the row in a transaction, and only after that
 * publishes the record and updates the reminder list. The controls show names while the table
 * stores record numbers, so the form keeps the categories and the user records beside the controls
 * and translates through them.
 */
#include "shell/remind.h"

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/memotyping.h"
#include "app/helpers/fieldmessages.h"
#include "app/services/dslookup.h"
#include "engine/components/tabraquery.h"
#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/catdet.h"
#include "shell/remindpanel.h"
#include "shell/remindrules.h"

namespace tb::shell {

namespace {

// Stands in both descriptions of a new reminder. While the long description still holds exactly
// this text, edtDescExit treats it as not yet written.
constexpr const char* kChangeMe = "*Change Me*";
// Limits typing in the short description and cuts the text again at the save, both in the table's
// row and in the list's.
constexpr size_t kDescWidth = 100;

TTabraTable& Reminders() { return dtaMod->tblRemind; }
// The columns a save of a reminder writes.
const std::vector<std::string> kRemindSavedColumns = {"grprecno", "desc",   "longdesc", "expdate",
                                                      "grace",    "retain", "amt",      "foruserlist"};

TTabraQuery& UserList() { return dtaQry->Query("qryUserlist"); }

}  // namespace

// Sets up controls, checks and handlers only; no data is read here. The tag can therefore be set
// after construction, since FormShow is what turns it into a mode.
TfrmRemind::TfrmRemind()
    : TEntryForm("frmRemind"),
      lblGroup(this, "lblGroup"),
      cboGroup(this, "cboGroup"),
      lblDesc(this, "lblDesc"),
      edtDesc(this, "edtDesc"),
      chk2edit(this, "chk2edit"),
      memLongdesc(this, "memLongdesc"),
      lblTabExit(this, "lblTabExit"),
      lblDays2exp(this, "lblDays2exp"),
      spnDays2exp(this, "spnDays2exp"),
      lblDays2expNote(this, "lblDays2expNote"),
      lblExpdate(this, "lblExpdate"),
      datExpdate(this, "datExpdate"),
      lblGrace(this, "lblGrace"),
      spnGrace(this, "spnGrace"),
      lblAmt(this, "lblAmt"),
      edtAmt(this, "edtAmt"),
      chkRetain(this, "chkRetain"),
      lblIncludedusers(this, "lblIncludedusers"),
      chkIncludedusers(this, "chkIncludedusers"),
      cmdAll(this, "cmdAll"),
      cmdNone(this, "cmdNone"),
      lblCreatedby(this, "lblCreatedby"),
      staCreatedby(this, "staCreatedby"),
      dbNav(this, "dbNav"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Reminders");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(640, 470);
  SetKeyPreview(true);
  SetDiscardQuestion("One or more fields have been updated. Are you sure you want to discard these changes?");
  // The label starts 4 pixels below the given y so its text lines up with a field placed at y:
  // "Created By:" is given 408 and lands on 412, level with staCreatedby. A null focus control
  // leaves the label without a target.
  auto label = [](TLabel& l, int y, const char* text, TControl* focus) {
    l.SetBounds(8, y + 4, 130, 16);
    l.SetCaption(text);
    if (focus != nullptr) l.SetFocusControl(focus);
  };
  label(lblGroup, 8, "Cate&gory:", &cboGroup);
  cboGroup.SetBounds(144, 8, 250, 22);
  label(lblDesc, 36, "D&escription (Short):", &edtDesc);
  edtDesc.SetBounds(144, 36, 486, 22);
  edtDesc.SetMaxLength(kDescWidth);
  chk2edit.SetBounds(8, 64, 130, 20);
  chk2edit.SetCaption("Edit &Long Desc.:");
  memLongdesc.SetBounds(144, 64, 486, 80);
  // The memo starts locked and is unlocked by ticking chk2edit; leaving it locks it again.
  memLongdesc.SetEnabled(false);
  lblTabExit.SetBounds(8, 88, 130, 16);
  lblTabExit.SetCaption("Press Tab To Exit");
  lblTabExit.SetVisible(false);
  label(lblDays2exp, 152, "Da&ys To Due Date:", &spnDays2exp);
  spnDays2exp.SetBounds(144, 152, 70, 22);
  spnDays2exp.SetRange(0, 999);
  lblDays2expNote.SetBounds(222, 156, 410, 16);
  lblDays2expNote.SetCaption("(Not stored. Used for adding to today's date to determine the due date)");
  label(lblExpdate, 180, "Due &Date:", &datExpdate);
  datExpdate.SetBounds(144, 180, 110, 22);
  label(lblGrace, 208, "G&race Days:", &spnGrace);
  spnGrace.SetBounds(144, 208, 70, 22);
  spnGrace.SetRange(0, 999);
  label(lblAmt, 236, "A&mount:", &edtAmt);
  edtAmt.SetBounds(144, 236, 120, 22);
  edtAmt.SetDecimals(2);
  chkRetain.SetBounds(8, 264, 150, 20);
  chkRetain.SetCaption("Arc&hived:");
  label(lblIncludedusers, 290, "Included &Users:", &chkIncludedusers);
  chkIncludedusers.SetBounds(144, 290, 250, 110);
  cmdAll.SetBounds(402, 290, 160, 26);
  cmdAll.SetCaption("&All Other Users");
  cmdNone.SetBounds(402, 322, 160, 26);
  cmdNone.SetCaption("No &Other Users");
  label(lblCreatedby, 408, "Created By:", nullptr);
  staCreatedby.SetBounds(144, 412, 250, 16);
  dbNav.SetBounds(8, 436, 200, 26);
  dbNav.SetVisible(false);
  dbNav.SetVisibleButtons(0x0F);  // first, prior, next, last
  cmdOK.SetBounds(466, 436, 80, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(550, 436, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);

  SetSaveButton(cmdOK);
  // A description of blanks alone counts as blank, because the text is trimmed before the test.
  AddFieldCheck(edtDesc, [this] { return Trim(edtDesc.Text()).empty() ? SFieldBlank : ""; });
  // spnDays2exp is watched although no column stores it, since leaving it can move the due date.
  // chk2edit is not watched: it only unlocks the memo.
  for (TControl* c : std::initializer_list<TControl*>{&cboGroup, &edtDesc, &memLongdesc, &spnDays2exp,
                                                       &datExpdate, &spnGrace, &edtAmt, &chkRetain,
                                                       &chkIncludedusers})
    WatchField(*c);

  AddShowHandler([this] { FormShow(); });
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  cboGroup.OnExit = [this](TUiComponent&) { cboGroupExit(); };
  edtDesc.OnExit = [this](TUiComponent&) { edtDescExit(); };
  chk2edit.OnClick = [this](TUiComponent&) { chk2editClick(); };
  memLongdesc.OnEnter = [this](TUiComponent&) { lblTabExit.SetVisible(true); };
  memLongdesc.OnExit = [this](TUiComponent&) { memLongdescExit(); };
  spnDays2exp.OnExit = [this](TUiComponent&) { spnDays2expExit(); };
  // An emptied field becomes 0 when it is left, so the save finds a number in it.
  spnGrace.OnExit = [this](TUiComponent&) {
    if (Trim(spnGrace.Text()).empty()) spnGrace.SetValue(0);
  };
  datExpdate.OnExit = [this](TUiComponent&) { datExpdateExit(); };
  edtAmt.OnExit = [this](TUiComponent&) { edtAmtExit(); };
  chkIncludedusers.OnClickCheck = [this](TUiComponent&) { SetFieldsChanged(true); };
  cmdAll.OnClick = [this](TUiComponent&) { cmdAllClick(cmdAll); };
  cmdNone.OnClick = [this](TUiComponent&) { cmdAllClick(cmdNone); };
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) { dbNavFirstRowChanged(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

// Covers a form that was shown but destroyed without closing: the user query must still be closed.
// A form that was never shown has opened nothing, and closed_ keeps the clean-up from running
// twice.
TfrmRemind::~TfrmRemind() {
  if (!firstShow_ && !closed_) FormClose();
}

// Rereads all categories into categories_ and the combo box, sorted without regard to case. Called
// again after a category may have been added, so it starts from an empty list.
void TfrmRemind::LoadCategories() {
  categories_.clear();
  TTabraTable& cats = dtaMod->tblRmdcat;
  // The walk below moves the cursor of the shared category table. Its current row must be
  // restored, because StartNewReminder and cboGroupExit take the default category from it. An
  // empty table has no row to mark.
  const TBookmark mark = cats.IsEmpty() ? TBookmark() : cats.GetBookmark();
  for (cats.First(); !cats.Eof(); cats.Next())
    categories_.emplace_back(cats.FieldByName("record")->AsInteger(), cats.FieldByName("name")->AsString());
  if (!mark.empty()) cats.GotoBookmark(mark);
  std::sort(categories_.begin(), categories_.end(),
            [](const auto& a, const auto& b) { return UpperCase(a.second) < UpperCase(b.second); });
  std::vector<std::string> names;
  for (const auto& c : categories_) names.push_back(c.second);
  cboGroup.SetItems(names);
}

// Finds the record by name without regard to case, so a typed "statutory" matches "STATUTORY".
// Returns 0 when no category has the name; cboGroupExit relies on that to offer adding one.
int32_t TfrmRemind::CategoryRecord(const std::string& name) const {
  for (const auto& c : categories_)
    if (UpperCase(c.second) == UpperCase(name)) return c.first;
  return 0;
}

// Fills the tick list from the open user query and ticks the users named in the stored list. Item
// i of the control and userRecords_[i] must stay the same user, as ForUserList and cmdAllClick go
// by the index alone; both are therefore rebuilt together.
void TfrmRemind::FillUserList(const std::string& forUserList) {
  TTabraQuery& users = UserList();
  std::vector<std::string> names;
  userRecords_.clear();
  for (users.First(); !users.Eof(); users.Next()) {
    userRecords_.push_back(users.FieldByName("record")->AsInteger());
    names.push_back(users.FieldByName("realname")->AsString());
  }
  chkIncludedusers.SetItems(names);
  for (size_t i = 0; i < userRecords_.size(); ++i)
    chkIncludedusers.SetChecked(int(i), ForUserListHas(forUserList, userRecords_[i]));
}

// Fills the controls with the defaults of a new reminder without touching the table; the row is
// appended only at the save. FormShow passes the program date, and a save passes the due date just
// used.
void TfrmRemind::StartNewReminder(TDateTime due) {
  TLoadScope loading(*this);
  record_ = 0;
  owner_ = CurrentUserRecord;
  TTabraTable& cats = dtaMod->tblRmdcat;
  cboGroup.SetText(cats.IsEmpty() ? "" : cats.FieldByName("name")->AsString());
  edtDesc.SetText(kChangeMe);
  memLongdesc.SetText(kChangeMe);
  spnDays2exp.SetValue(0);
  datExpdate.SetDate(due);
  spnGrace.SetValue(7);
  edtAmt.SetValue(Currency());
  chkRetain.SetChecked(false);
  // Nobody is ticked at first. The creator needs no tick, because ForUserList puts that record in
  // front by itself.
  FillUserList("");
  staCreatedby.SetCaption(CurrentUserName);
}

// Shows the remind table's current row, so the caller must have placed the cursor first.
// categories_ must already be filled, or the category's name cannot be found.
void TfrmRemind::LoadReminder() {
  TLoadScope loading(*this);
  TTabraTable& r = Reminders();
  record_ = r.FieldByName("record")->AsInteger();
  owner_ = r.FieldByName("userrecno")->AsInteger();
  const int32_t cat = r.FieldByName("grprecno")->AsInteger();
  // Stays empty when no category has the stored record, and the combo box is then blank.
  std::string catName;
  for (const auto& c : categories_)
    if (c.first == cat) catName = c.second;
  cboGroup.SetText(catName);
  edtDesc.SetText(r.FieldByName("desc")->AsString());
  memLongdesc.SetText(r.FieldByName("longdesc")->AsString());
  // The days are not stored, so they start at 0, which spnDays2expExit takes as "leave the due
  // date alone".
  spnDays2exp.SetValue(0);
  datExpdate.SetDate(r.FieldByName("expdate")->AsDateTime());
  spnGrace.SetValue(r.FieldByName("grace")->AsInteger());
  edtAmt.SetValue(r.FieldByName("amt")->AsCurrency());
  chkRetain.SetChecked(r.FieldByName("retain")->AsBoolean());
  FillUserList(r.FieldByName("foruserlist")->AsString());
  // The name is looked up from the row's owner, who may be someone other than the user at the
  // keyboard.
  staCreatedby.SetCaption(SqlScalarString("select realname from mnpsmain where record=:nRecord",
                                          "realname", "Default", "MyData",
                                          {{"nRecord", Variant(owner_)}}));
  // Keeps the row as it was shown, with the columns a save writes, so that a change made elsewhere
  // can be noticed at the save. It belongs after the controls are filled from that same row.
  KeepLoadedRecord("remind", record_, r, kRemindSavedColumns);
}

// Replaces what the user typed with the row now stored, when a save was refused because the row
// had changed.
void TfrmRemind::ShowStoredAgain() {
  // The table read again: its cursor cannot read a row another workstation changed under it.
  TTabraTable& r = Reminders();
  r.Close();
  r.Open();
  // Reopening loses the cursor's place, so the reminder is found again by its record. If it is
  // gone, nothing is loaded and the controls keep their contents.
  if (!r.Locate("record", Variant(record_), {})) {
    StoredRowsChanged(true);
    return;
  }
  LoadReminder();
}

// Prepares the form once; later shows return at the first test. The order matters: the user query
// must be open and the categories read before either fill, as both use them.
void TfrmRemind::FormShow() {
  if (!firstShow_) return;
  TCursorGuard hourglass;
  ModeFromTag({.Add = kRemindAdd, .Change = kRemindChange, .Display = kRemindDisplay});
  TTabraQuery& users = UserList();
  users.Close();
  // The parameter is set while the query is closed, so that Open runs it for the current user.
  users.ParamByName("nUserrecno")->SetAsInteger(CurrentUserRecord);
  users.Open();
  LoadCategories();
  if (Adding()) {
    StartNewReminder(ProgramDate);
  } else {
    LoadReminder();
  }
  // memLongdesc needs no entry in this list: the constructor disabled it, and chk2edit, which
  // would enable it, is disabled here.
  if (Displaying()) {
    for (TControl* c : std::initializer_list<TControl*>{&cboGroup, &edtDesc, &chk2edit, &spnDays2exp,
                                                         &datExpdate, &spnGrace, &edtAmt, &chkRetain,
                                                         &chkIncludedusers, &cmdAll, &cmdNone})
      c->SetEnabled(false);
    // The navigator moves the list query, not the remind table; dbNavFirstRowChanged brings the
    // table to the same reminder afterwards.
    dbNav.SetDataSource(&dtaQry->Source("qryRemind"));
    dbNav.SetVisible(true);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  }
  SetEntryCaption("Reminders");
  firstShow_ = false;
  // Comes after the controls are filled, so that filling them does not count as the user's change.
  SetFieldsChanged(false);
  if (!Displaying()) cboGroup.SetFocus();
}

// Reached from OnClose and from the destructor; closed_ makes the second call do nothing. The
// navigator lets go of the data module's source before the form goes away.
void TfrmRemind::FormClose() {
  if (closed_) return;
  closed_ = true;
  dbNav.SetDataSource(nullptr);
  UserList().Close();
}

// An empty category falls back to the category table's current one, a known name is kept as typed,
// and an unknown one leads to the question whether to add it.
void TfrmRemind::cboGroupExit() {
  const std::string typed = Trim(cboGroup.Text());
  TTabraTable& cats = dtaMod->tblRmdcat;
  if (typed.empty()) {
    cboGroup.SetText(cats.IsEmpty() ? "" : cats.FieldByName("name")->AsString());
    return;
  }
  if (CategoryRecord(typed) > 0) return;
  if (!ConfirmNo(SCategoryNotFound)) return;
  NewCodeName = typed;
  {
    auto form = TForm::Create<TfrmCatdet>();
    form->SetTag(kCategoryAdd);
    form->fromReminder = true;
    form->ShowModal();
  }
  // The category form may have been cancelled or the name changed in it, so the list is read again
  // and the typed name set only if it now exists.
  LoadCategories();
  if (CategoryRecord(typed) > 0) cboGroup.SetText(typed);
}

// Copies the short description into the long one while that is empty or still the placeholder.
// Once copied, the text counts as written: after "Renew licence" has been taken over, a later
// change of the short description leaves the long one as it is.
void TfrmRemind::edtDescExit() {
  const std::string longDesc = memLongdesc.Text();
  if (longDesc.empty() || longDesc == kChangeMe) memLongdesc.SetText(edtDesc.Text());
}

// Ticking unlocks the memo, lets Enter start a new line in it and puts the caret behind the
// existing text.
void TfrmRemind::chk2editClick() {
  memLongdesc.SetEnabled(chk2edit.Checked());
  memLongdesc.SetWantReturns(chk2edit.Checked());
  if (chk2edit.Checked()) FocusAfterText(memLongdesc);
}

// Locks the memo again on the way out. A text the user emptied is replaced by the short
// description.
void TfrmRemind::memLongdescExit() {
  lblTabExit.SetVisible(false);
  if (memLongdesc.Text().empty()) memLongdesc.SetText(edtDesc.Text());
  chk2edit.SetChecked(false);
  memLongdesc.SetEnabled(false);
}

// Counts the due date from the program date, not from the date in the field: 10 days on 15/03/2024
// give 25/03/2024. With 0 the date stays, so merely passing through the field does not overwrite a
// typed or stored one.
void TfrmRemind::spnDays2expExit() {
  if (Trim(spnDays2exp.Text()).empty()) spnDays2exp.SetValue(0);
  if (spnDays2exp.Value() > 0) datExpdate.SetDate(ProgramDate + double(spnDays2exp.Value()));
}

// A date of 0 is an empty field, and the program date takes its place.
void TfrmRemind::datExpdateExit() {
  if (datExpdate.Date() == 0) datExpdate.SetDate(ProgramDate);
}

// A blank or negative amount becomes zero when the field is left.
void TfrmRemind::edtAmtExit() {
  if (Trim(edtAmt.Text()).empty() || edtAmt.Value() < Currency()) edtAmt.SetValue(Currency());
}

// Serves both buttons and tells them apart by address: cmdAll ticks every user, any other button
// clears them.
void TfrmRemind::cmdAllClick(const TButton& sender) {
  for (int i = 0; i < int(userRecords_.size()); ++i) chkIncludedusers.SetChecked(i, &sender == &cmdAll);
  SetFieldsChanged(true);
}

// Follows the navigator: finds the list's current reminder in the table and shows it. An empty
// list or a reminder no longer in the table leaves the controls unchanged.
void TfrmRemind::dbNavFirstRowChanged() {
  TTabraQuery* list = &dtaQry->Query("qryRemind");
  if (list == nullptr || list->IsEmpty()) return;
  if (Reminders().Locate("record", Variant(list->FieldByName("record")->AsInteger()), {})) LoadReminder();
}

// With creator 1 and users 3 and 12 ticked the result is "1 3 12 ", ending in a blank. A change
// puts the stored owner first rather than the current user, so editing someone else's reminder
// does not alter its creator.
std::string TfrmRemind::ForUserList() const {
  std::string list = std::to_string(Adding() ? CurrentUserRecord : owner_) + " ";
  for (size_t i = 0; i < userRecords_.size(); ++i)
    if (chkIncludedusers.Checked(int(i))) list += std::to_string(userRecords_[i]) + " ";
  return list;
}

// Must run inside SaveInTransaction, which cmdOKClick sees to. The creator's columns are written
// only for a new row; a change leaves them untouched.
int32_t TfrmRemind::SaveReminder() {
  TTabraTable& r = Reminders();
  const std::string forUsers = ForUserList();
  if (Adding()) {
    r.Append();
    r.FieldByName("userrecno")->SetAsInteger(CurrentUserRecord);
    r.FieldByName("foruserrecno")->SetAsInteger(CurrentUserRecord);
  } else {
    // The cursor may have moved since the load, so the row is found again by its record before it
    // is edited. A missing row ends the save with an exception.
    if (!r.Locate("record", Variant(record_), {})) throw std::runtime_error("reminder gone");
    r.Edit();
  }
  r.FieldByName("grprecno")->SetAsInteger(CategoryRecord(cboGroup.Text()));
  r.FieldByName("desc")->SetAsString(edtDesc.Text().substr(0, kDescWidth));
  r.FieldByName("longdesc")->SetAsString(memLongdesc.Text());
  r.FieldByName("expdate")->SetAsDateTime(datExpdate.Date());
  r.FieldByName("grace")->SetAsInteger(int32_t(spnGrace.Value()));
  r.FieldByName("retain")->SetAsBoolean(chkRetain.Checked());
  r.FieldByName("amt")->SetAsCurrency(edtAmt.Value());
  r.FieldByName("foruserlist")->SetAsString(forUsers);
  r.Post();
  // Read after Post, because a new reminder's record is not known before the row is written.
  return r.FieldByName("record")->AsInteger();
}

void TfrmRemind::ShowSavedReminder(int32_t saved) {
  const std::string forUsers = ForUserList();
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  SettingsBlock[slot::DataChanged] = Variant(true);
  // A new reminder has no row in the list yet, so only its record is handed back.
  if (Adding()) {
    AddedReminderRecord = saved;
    return;
  }
  // The reminder list shows the change at once.
  TTabraQuery* list = &dtaQry->Query("qryRemind");
  // The reminder is already stored here, so a closed list or one without this reminder is simply
  // left alone.
  if (list == nullptr || !list->Active() || !list->Locate("record", Variant(saved), {})) return;
  list->Edit();
  // The list carries the category's name, where the table stores its record.
  list->FieldByName("catname")->SetAsString(cboGroup.Text());
  list->FieldByName("desc")->SetAsString(edtDesc.Text().substr(0, kDescWidth));
  list->FieldByName("expdate")->SetAsDateTime(datExpdate.Date());
  list->FieldByName("grace")->SetAsInteger(int32_t(spnGrace.Value()));
  list->FieldByName("retain")->SetAsBoolean(chkRetain.Checked());
  list->FieldByName("amt")->SetAsCurrency(edtAmt.Value());
  list->FieldByName("foruserlist")->SetAsString(forUsers);
  list->Post();
}

// The list and the handed-back record are touched only after the transaction has succeeded, so a
// failed save leaves no trace in them. A change then closes the form, while Add stays open for the
// next reminder.
void TfrmRemind::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  // A failed save leaves the form open on the category and tells nothing; a reminder another
  // workstation changed or deleted since the form loaded it is told, and shown as stored.
  int32_t saved = 0;
  if (!SaveInTransaction({"remind"}, [&] { saved = SaveReminder(); }, ERefusal(std::string(), {"cboGroup"}), this)) {
    // A failure in the middle of SaveReminder can leave the table in edit or insert state; Cancel
    // drops the half-written row so the table can be used again.
    if (Reminders().Active() && Reminders().State() != TDataSetState::dsBrowse) Reminders().Cancel();
    if (cboGroup.CanFocus()) cboGroup.SetFocus();
    return;
  }
  ShowSavedReminder(saved);
  // Must come before Close, or the saved entries would still count as changes to be discarded.
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  // The count goes up before the caption is set again, so the caption shows the number of the
  // entry now being typed.
  CountAddedEntry();
  StartNewReminder(datExpdate.Date());
  SetEntryCaption("Reminders");
  cboGroup.SetFocus();
}

}  // namespace tb::shell
