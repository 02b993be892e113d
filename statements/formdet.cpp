/*
 * Edits one financial statement format in a dialog that serves adding, changing and displaying.
 * FirstShow takes the mode from the tag, ties the navigator to the shared format list and loads
 * either the default text or the list's current row. Each field carries its own check, and
 * cmdOKClick runs them all before it saves the format and its log row together. record_ holds the
 * format being edited, with 0 for a new one, and both the name check and the update depend on it.
 * The shared list must be open before the form is first shown, even for adding.
 */
#include "statements/formdet.h"

#include <map>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/handoff.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/uitypes.h"
#include "statements/formedrules.h"

namespace tb::statements {

namespace {

// Gives an empty string when the current user has no row in mnpsmain, so the default text is then
// made without a name.
std::string RealNameOfUser() {
  auto q = NewQuery();
  SetQuerySql(*q, "select realname from mnpsmain where name=:cName", {{"cName", Variant(CurrentUserName)}});
  q->Open();
  return q->IsEmpty() ? std::string() : TrimRight(q->Fields()[0]->AsString());
}

}  // namespace

TfrmFormdet::TfrmFormdet() : TEntryForm("frmFormdet") {
  SetDiscardQuestion(SFormatDiscard);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  grpData.SetCaption("");
  edtFormname.SetMaxLength(50);
  edtGltype.SetMaxLength(50);
  edtGltype.SetCharCase(TEditCharCase::UpperCase);
  lblGltypeNote.SetCaption("(Leave blank for all or enter specified separated by comma)");
  lblF2Note.SetCaption(SGlCodeNote);
  lblF2Note.SetVisible(false);
  memFormcontent.SetWordWrap(false);
  fields.Add("N&ame:", edtFormname, "formname").Units(30).Width(TFieldWidth::Units).Checked([this] { return NameCheck(); });
  // An empty message means the types are valid; the field's hint is then put back to the
  // explanation.
  fields.Add("&GL Types:", edtGltype, "gltype").Units(16).Width(TFieldWidth::Units).Checked([this] {
    const std::string message = GlTypesMessage(edtGltype.Text());
    if (message.empty()) edtGltype.SetHint(SGlTypesHint);
    return message;
  });
  fields.Add("", lblGltypeNote).Follows().Units(40).CaptionAt(TCaptionPlace::Own);
  // The check trims only to see whether anything is there. KeepsBlanks leaves the text's own
  // blanks alone, as the saved content is not trimmed either.
  fields.Add("C&ontent:", memFormcontent, "formcontent").Units(60).Width(TFieldWidth::Units).Lines(18).KeepsBlanks().Checked([this] {
    return Trim(memFormcontent.Text()).empty() ? std::string(SContentBlank) : std::string();
  });
  fields.Add("", lblF2Note).Units(60).CaptionAt(TCaptionPlace::Own);
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  // The navigator moves the shared list itself, so after a click the fields only need loading from
  // its new current row.
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadRow(); };
  // In the text Enter breaks the line; the F2 note shows while editing it.
  memFormcontent.OnEnter = [this](TUiComponent&) {
    SetEnterAsTab(false);
    lblF2Note.SetVisible(!Displaying());
  };
  memFormcontent.OnExit = [this](TUiComponent&) {
    SetEnterAsTab(true);
    lblF2Note.SetVisible(false);
  };
  memFormcontent.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    if (key == VK_F2 && !Displaying()) {
      // Setting key to 0 marks F2 as handled, so it gets no further processing.
      key = 0;
      InsertGlCode();
    }
  };
  AddCloseHandler([this] { dbnList.SetDataSource(nullptr); });
}

// Covers a form destroyed without being closed. dtsList_ is declared after dbnList and so is
// destroyed before it; without this the navigator would still point at a data source that is gone.
TfrmFormdet::~TfrmFormdet() { dbnList.SetDataSource(nullptr); }

// The list belongs to the browse that opens this form. A missing or closed list is a programming
// error, so it throws.
TTabraQuery& TfrmFormdet::List() const {
  TTabraQuery* q = FindSharedQuery("qryGlformat");
  if (q == nullptr || !q->Active()) throw std::logic_error("the format list is not open");
  return *q;
}

void TfrmFormdet::FirstShow() {
  // The mode must be known first, because Adding() and Displaying() steer everything below.
  ModeFromTag({.Add = code::FinancialStatementFormatsAdd,
               .Change = code::FinancialStatementFormatsChange,
               .Display = code::FinancialStatementFormatsDisplay});
  dtsList_.SetDataSet(&List());
  dbnList.SetDataSource(&dtsList_);
  dbnList.SetVisible(Displaying());
  if (Adding()) {
    LoadNew();
  } else {
    LoadRow();
  }
  // Display turns the same form into a viewer: the text is read-only rather than disabled, and
  // there is no save button.
  if (Displaying()) {
    lblGltypeNote.SetVisible(false);
    edtFormname.SetEnabled(false);
    edtGltype.SetEnabled(false);
    memFormcontent.SetReadOnly(true);
    cmdOK.SetVisible(false);
    cmdCancel.SetCaption("Close");
  } else {
    edtFormname.SetFocus();
  }
  SetEntryCaption("Financial Statement Format");
}

void TfrmFormdet::LoadRow() {
  TLoadScope loading(*this);
  TTabraQuery& q = List();
  // An empty list gives record 0, the same value as a format not yet stored.
  record_ = q.IsEmpty() ? 0 : q.FieldByName("record")->AsInteger();
  KeepLoadedRecord("glformat", record_, q);
  fields.Load(ColumnsOf(q));
}

void TfrmFormdet::ShowStoredAgain() {
  LoadFromListAgain(*this, "qryGlformat", record_, [this] { LoadRow(); });
}

void TfrmFormdet::LoadNew() {
  TLoadScope loading(*this);
  // Also runs after each added format, so the record and the loaded rows of the one before must be
  // forgotten.
  record_ = 0;
  LoadedRows().Clear();
  // Every GL type; the default format's text.
  fields.Load(std::map<std::string, Variant>{{"formname", Variant("*Change Me*")},
                                             {"formcontent", Variant(DefaultFormatText(ProgramDate, RealNameOfUser()))}});
}

// Looks up the trimmed name, the form in which it is saved. The count and the first record found
// go to the rule with record_: when record 5 is changed, a match on record 5 is its own name,
// while a match on record 6 is a duplicate.
std::string TfrmFormdet::NameCheck() {
  auto q = NewQuery();
  SetQuerySql(*q, "select record from glformat where formname=:cFormname and record>0 ",
              {{"cFormname", Variant(Trim(edtFormname.Text()))}});
  q->Open();
  const int found = q->RecordCount();
  const int32_t first = found > 0 ? q->FieldByName("record")->AsInteger() : 0;
  return FormatNameMessage(edtFormname.Text(), Adding(), found, first, record_);
}

void TfrmFormdet::InsertGlCode() {
  // Nothing is inserted when the look-up is cancelled or gives an empty code.
  if (const auto chosen = PickCode(lookup::GlAccounts, ""); chosen && !chosen->empty())
    memFormcontent.SetSelText(*chosen);
}

void TfrmFormdet::cmdOKClick() {
  if (Displaying() || !CheckAllFields()) return;
  const std::string name = Trim(fields.Value("formname").AsString());
  const std::string content = fields.Value("formcontent").AsString();
  // Insert and update share these arguments. The line numbers are derived from the very content
  // being saved, so the two columns agree, and created is set on a change as well, so it tells of
  // the last save.
  TSqlArgs args = {{"cFormname", Variant(name)},
                   {"cGltype", Variant(Trim(fields.Value("gltype").AsString()))},
                   SqlMemo("mFormlines", FormatLineNumbers(content)),
                   SqlMemo("mFormcontent", content),
                   {"dCreated", Variant::FromDate(Now())}};
  int32_t saved = record_;
  // The format and its log row share one transaction, so neither is stored without the other.
  const bool ok = SaveInTransaction({"glformat", "userlog"}, [&] {
    auto q = NewQuery();
    if (Adding()) {
      SetQuerySql(*q,
                  "insert into glformat (formname, gltype, formlines, formcontent, created) values (:cFormname, "
                  ":cGltype, :mFormlines, :mFormcontent, :dCreated)",
                  args);
      q->ExecSQL();
      // Read inside the transaction, right after the insert, while the new row is the latest one.
      saved = LastAutoIncRecord("glformat");
    } else {
      // Only the update has an nRecord parameter, so it is added here and not to the shared list.
      args.emplace_back("nRecord", Variant(record_));
      SetQuerySql(*q,
                  "update glformat set formname=:cFormname, gltype=:cGltype, formlines=:mFormlines, "
                  "formcontent=:mFormcontent, created=:dCreated where record=:nRecord",
                  args);
      q->ExecSQL();
    }
    WriteUserLog(Adding() ? "Add Format" : "Change Format", Adding() ? "ADD" : "CHANGE", name);
  }, SFormatNotSaved, this);
  // After a failed save the form stays open with the user's input, and SelectedRecord is left as
  // it was.
  if (!ok) {
    edtFormname.SetFocus();
    return;
  }
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  // Must come before Close, so that the saved entry no longer counts as changed.
  SetFieldsChanged(false);
  if (!Adding()) {
    Close();
    return;
  }
  // Counted before the caption is set again, since the caption shows the count: after the first
  // save it reads "Count: 2".
  CountAddedEntry();
  LoadNew();
  SetEntryCaption("Financial Statement Format");
  edtFormname.SetFocus();
}

}  // namespace tb::statements
