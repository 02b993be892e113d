/*
 * Edits one row of the shared qryEmailcnt list and writes its subject and body back by record
 * number. LoadRow copies the list's current row into the controls and sets record_, which both the
 * save and the reload rely on, so it has to run before them. The body has a small mode of its own:
 * ContentTicked opens it for typing, ContentLeft closes it and judges the text. cmdSaveClick
 * checks the fields, saves in a transaction and then reopens the list on the same record.
 */
#include "reports/emailcnt.h"


#include "app/data/queryregistry.h"
#include "app/forms/memotyping.h"
#include "app/forms/screens.h"
#include "app/forms/storedagain.h"
#include "app/helpers/fieldmessages.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr const char* kBlank = SFieldBlank;

TTabraQuery* TemplateList() { return FindSharedQuery("qryEmailcnt"); }

}  // namespace

// The texts are bound as parameters, so an apostrophe or a line break in them needs no quoting.
// Only the two columns of the row with this record number change.
void SaveEmailTemplate(int32_t record, const std::string& subject, const std::string& content) {
  InCompanyTransaction({"emailcnt"}, [&] {
    RunSql2("update emailcnt set subject=:cSubject, content=:cContent where record=:nRecord ",
            {{"cSubject", Variant(subject)}, {"cContent", Variant(content)}, {"nRecord", Variant(record)}});
  });
}

TfrmEmailcnt::TfrmEmailcnt() : TEntryForm("frmEmailcnt") {
  SetDialogFrame("Displaying Email Content Templates");
  SetEnterAsTab(true);
  SetKeyPreview(true);
  SetDiscardQuestion(SEmailTemplateDiscard);
  // The document type is shown only to tell the templates apart; the save does not write it.
  edtDoctype.SetReadOnly(true);
  edtDoctype.SetTabStop(false);
  edtSubject.SetMaxLength(100);
  // Typing replaces the character under the caret unless Insert is toggled on.
  edtSubject.SetOverwriteTyping(true);
  chkContent.SetCaption("C&ontent:");
  memContent.SetEnabled(false);
  memContent.SetWantReturns(true);
  lblTabexit.SetCaption("(Press Tab to exit)");
  lblTabexit.SetVisible(false);
  lblBlank.SetCaption("(Content cannot be blank)");
  lblBlank.SetVisible(false);
  lstCodes.SetItems({"[currdate]", "[enddate]", "[contact]", "[company]", "[docno]", "[drcode]", "[drname]",
                     "[currdatetime]"});
  lstCodes.SetTabStop(false);
  fields.Add("Document Type:", edtDoctype).Width(TFieldWidth::Units).Units(30);
  fields.Add("&Subject:", edtSubject).Width(TFieldWidth::Units).Units(50).Checked([this] {
    return Trim(edtSubject.Text()).empty() ? std::string(kBlank) : std::string();
  });
  fields.Add("", chkContent).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblTabexit).CaptionAt(TCaptionPlace::Own).Follows();
  fields.Add("", memContent).Width(TFieldWidth::Units).Units(50).Lines(10).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblBlank).CaptionAt(TCaptionPlace::Own);
  fields.Add("Template Codes:", lstCodes).Width(TFieldWidth::Units).Units(20).Lines(4);
  fields.Arrange();
  SetUpSaveCancel(cmdSave, cmdCancel, [this] { cmdSaveClick(); });
  dbnList.SetVisibleButtons(kNavigateMoveButtons);
  dbnList.SetVisible(false);
  LayoutDialog(*this, fields.Grid(), {&grpData}, {&dbnList, &cmdSave, &cmdCancel});
  SetSaveButton(cmdSave);
  // The text is trimmed first, so a subject of spaces alone counts as blank. An empty result means
  // the field passes.
  AddFieldCheck(edtSubject, [this] {
    return Trim(edtSubject.Text()).empty() ? std::string(kBlank) : std::string();
  });
  AddFieldCheck(memContent, [this] { return ContentCheck(); });
  WatchField(edtSubject);
  WatchField(memContent);
  chkContent.OnClick = [this](TUiComponent&) { ContentTicked(); };
  memContent.OnExit = [this](TUiComponent&) { ContentLeft(); };
  dbnList.OnNavClick = [this](TUiComponent&, TNavigateBtn) { LoadRow(); };
  AddCloseHandler([this] { dbnList.SetDataSource(nullptr); });
}

// dtsList_ is declared after dbnList and so is destroyed before it; detaching here keeps the
// navigator from holding a data source that is gone.
TfrmEmailcnt::~TfrmEmailcnt() { dbnList.SetDataSource(nullptr); }

void TfrmEmailcnt::FirstShow() {
  const bool changing = Tag() == code::EmailContentTemplatesChange;
  SetCaption(changing ? "Changing Email Content Templates" : "Displaying Email Content Templates");
  LoadRow();
  if (changing) {
    edtSubject.SetFocus();
  } else {
    ShowDisplayNavigator(dbnList, dtsList_, TemplateList(), cmdSave, cmdCancel, {&grpData});
    cmdCancel.SetFocus();
  }
}

// With no list, a closed one or an empty one, the controls and record_ stay as they were.
void TfrmEmailcnt::LoadRow() {
  TTabraQuery* q = TemplateList();
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  TLoadScope loading(*this);
  record_ = static_cast<int32_t>(FieldNumber(*q, "record"));
  edtDoctype.SetText(FieldText(*q, "doctype"));
  // Only the subject loses its trailing spaces; the body keeps its own, line breaks at the end
  // included.
  edtSubject.SetText(TrimRight(q->FieldByName("subject")->AsString()));
  memContent.SetText(q->FieldByName("content")->AsString());
  // The columns the save writes.
  KeepLoadedRecord("emailcnt", record_, *q, {"subject", "content"});
}

void TfrmEmailcnt::ShowStoredAgain() {
  LoadFromListAgain(*this, "qryEmailcnt", record_, [this] { LoadRow(); });
}

// Unticking does nothing here, so the SetChecked(false) in ContentLeft cannot open the body again.
// The memo is enabled before it is given the focus, because a disabled control cannot take it.
void TfrmEmailcnt::ContentTicked() {
  if (!chkContent.Checked()) return;
  memContent.SetEnabled(true);
  lblTabexit.SetVisible(true);
  SetKeyPreview(false);
  SetEnterAsTab(false);  // Enter starts a new line of the body until Tab leaves it
  FocusAfterText(memContent);
}

void TfrmEmailcnt::ContentLeft() {
  memContent.SetEnabled(false);
  lblTabexit.SetVisible(false);
  chkContent.SetChecked(false);
  SetKeyPreview(true);
  SetEnterAsTab(true);
  // A disabled field is not judged on leaving: the body is judged here.
  MarkField(memContent, ContentCheck());
}

// Besides returning the message it shows or hides lblBlank and colours the whole form, so each
// call also brings these up to date. A body of only spaces and line breaks is blank.
std::string TfrmEmailcnt::ContentCheck() {
  const bool blank = Trim(memContent.Text()).empty();
  lblBlank.SetVisible(blank);
  SetColor(blank ? clYellow : clBtnFace);
  return blank ? std::string(kBlank) : std::string();
}

void TfrmEmailcnt::cmdSaveClick() {
  if (!CheckAllFields()) return;
  // A failed save tells nothing and leaves the form on the subject; a template another
  // workstation changed or deleted meanwhile is told, and shown as stored.
  const bool saved = SaveInTransaction(
      {"emailcnt"}, [&] { SaveEmailTemplate(record_, edtSubject.Text(), memContent.Text()); },
      ERefusal(std::string(), {"edtSubject"}), this);
  if (!saved) {
    if (edtSubject.CanFocus()) edtSubject.SetFocus();
    return;
  }
  // Reopening reads the saved texts but loses the list's place, so the row is found again by
  // record_.
  if (TTabraQuery* q = TemplateList(); q != nullptr && q->Active()) {
    q->Close();
    q->Open();
    q->Locate("record", Variant(record_), {});
  }
  // Cleared before the form closes, so that the saved edits no longer count as changes to discard.
  SetFieldsChanged(false);
  SetModalResult(TModalResult::OK);
}

void RegisterEmailTemplateScreen() { RegisterForm<TfrmEmailcnt>("TfrmEmailcnt"); }

}  // namespace tb
