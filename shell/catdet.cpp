/*
 * Edits the single name field of a category and writes it through the data module's shared table.
 * The Tag picks adding or changing on the first show, and the check on the name runs before each
 * save. Saving then either closes the form or empties it for the next entry. record_ ties these
 * steps together: it is 0 while adding, else the key of the row being changed.
 */
#include "shell/catdet.h"

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/fieldmessages.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"

namespace tb::shell {

namespace {
// Limits the edit box and cuts the text both in the check and in the save, so the name tested for
// duplicates is the name stored.
constexpr size_t kNameWidth = 30;
}

TfrmCatdet::TfrmCatdet()
    : TEntryForm("frmCatdet"),
      lblName(this, "lblName"),
      edtName(this, "edtName"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel") {
  SetCaption("Categories");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(360, 86);
  SetKeyPreview(true);
  lblName.SetBounds(8, 16, 50, 16);
  lblName.SetCaption("N&ame:");
  lblName.SetFocusControl(&edtName);
  edtName.SetBounds(64, 12, 288, 22);
  edtName.SetMaxLength(kNameWidth);
  edtName.SetShowHint(true);
  cmdOK.SetBounds(188, 52, 80, 26);
  cmdOK.SetCaption("Sa&ve");
  cmdCancel.SetBounds(272, 52, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  SetSaveButton(cmdOK);
  AddFieldCheck(edtName, [this] { return CheckName(); });
  AddShowHandler([this] { FormShow(); });
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

void TfrmCatdet::AppendCategory(const std::string& name) {
  TLoadScope loading(*this);
  record_ = 0;
  edtName.SetText(name.empty() ? "*Change Me*" : name);
}

// Only the first show loads anything; a later one must not overwrite what the user has typed. The
// Tag has to be set before this runs.
void TfrmCatdet::FormShow() {
  if (!firstShow_) return;
  ModeFromTag({.Add = kCategoryAdd, .Change = kCategoryChange});
  if (Adding()) {
    edtName.SetAutoSelect(true);
    AppendCategory(fromReminder ? NewCodeName : "");
  } else {
    TLoadScope loading(*this);
    // Change mode takes whatever row the shared table stands on, so the caller must have placed it
    // on the wanted category.
    TTabraTable& cats = dtaMod->tblRmdcat;
    record_ = cats.FieldByName("record")->AsInteger();
    KeepLoadedRecord("rmdcat", record_, cats, {"name"});
    edtName.SetText(cats.FieldByName("name")->AsString());
  }
  SetEntryCaption("Categories");
  firstShow_ = false;
  edtName.SetFocus();
}

// Returns the message to show, or an empty string when the name is acceptable. Trimming serves the
// blank test only: spaces around a name are kept.
std::string TfrmCatdet::CheckName() {
  const std::string name = edtName.Text().substr(0, kNameWidth);
  if (Trim(name).empty()) return SFieldBlank;
  auto query = NewQuery();
  SetQuerySql(*query, "select record from rmdcat where lower(name)=lower(:cName) and record>0 ",
              {{"cName", Variant(name)}});
  query->Open();
  // A changed row may match itself. With record_ 7, turning "rent" into "Rent" finds row 7 and
  // passes, while a hit on row 12 is a duplicate. When adding, any hit is one.
  for (query->First(); !query->Eof(); query->Next())
    if (Adding() || query->FieldByName("record")->AsInteger() != record_) return SDuplicateName;
  return "";
}

void TfrmCatdet::cmdOKClick() {
  if (!CheckAllFields()) return;
  const std::string name = edtName.Text().substr(0, kNameWidth);
  TTabraTable& cats = dtaMod->tblRmdcat;
  // A failed save tells nothing (the empty refusal); another workstation's change is told.
  const bool saved = SaveInTransaction({"rmdcat", "userlog"}, [&] {
      WriteUserLog(Caption(), Adding() ? "ADD" : "CHANGE", name);
      if (Adding()) {
        cats.Append();
      } else {
        // Finds the row again by its key, because the shared table may have moved since the form
        // loaded. The throw leaves before Edit and Post, so no other row is overwritten.
        if (!cats.Locate("record", Variant(record_), {})) throw std::runtime_error("category gone");
        cats.Edit();
      }
      cats.FieldByName("name")->SetAsString(name);
      cats.Post();
    }, ERefusal(std::string()), this);
  if (!saved) {
    // Nothing is written; the name keeps the focus for another try.
    if (cats.State() != TDataSetState::dsBrowse) cats.Cancel();
    edtName.SetFocus();
    return;
  }
  SetFieldsChanged(false);
  // A change, or an add for the reminder form, is a single job: it flags the data as changed and
  // closes. Plain adding goes on below with a fresh entry.
  if (!Adding() || fromReminder) {
    SettingsBlock[slot::DataChanged] = Variant(true);
    Close();
    return;
  }
  CountAddedEntry();
  AppendCategory("");
  SetEntryCaption("Categories");
  edtName.SetFocus();
}

void TfrmCatdet::ShowStoredAgain() {
  LoadStoredAgain(*this, "rmdcat", record_, [this] {
    TLoadScope loading(*this);
    const TStoredRow row = StoredRowOf("rmdcat", record_);
    // The old kept values are dropped first, so the next save is compared with the row now on
    // display.
    LoadedRows().Clear();
    LoadedRows().Keep("rmdcat", record_, row, {"name"});
    edtName.SetText(row.at("name").AsString());
  });
}

// The table outlives this form, so an append or edit still pending is cancelled here and not left
// for the next user of the table.
void TfrmCatdet::FormClose() {
  TTabraTable& cats = dtaMod->tblRmdcat;
  if (cats.Active() && cats.State() != TDataSetState::dsBrowse) cats.Cancel();
}

}  // namespace tb::shell
