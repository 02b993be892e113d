/*
 * Edits one gltype row through a field set that ties four inputs to their columns and translates
 * between what is shown and what is stored. Showing the form picks the mode, loads either a
 * proposal or the current row of qryGltype, and runs the checks at once. Save runs the same checks
 * again, writes the row and its log entry together, and only then updates the shared settings and
 * cached codes. The member record_ links these steps: it is 0 for a new type and otherwise names
 * the row that the checks compare with and the update changes.
 */
#include "ledger/gltypedet.h"

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/forms/rowvalues.h"
#include "app/forms/savetx.h"
#include "app/forms/storedagain.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/glpost.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltypedetrules.h"
#include "ledger/ledgerqueries.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

inline constexpr const char* SGlTypeDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

// Returns the numbers as stored, in text form, for ProposeTypeNumber to choose from.
std::vector<std::string> UsedTypeNumbers() {
  std::vector<std::string> used;
  auto q = NewQuery();
  SetQuerySql(*q, "select typeno from gltype ");
  q->Open();
  for (; !q->Eof(); q->Next()) used.push_back(q->FieldByName("typeno")->AsString());
  q->Close();
  return used;
}

}  // namespace

TfrmGltypedet::TfrmGltypedet() : TEntryForm("frmGltypedet") {
  grpType.SetCaption("Details");
  spnTypeno.SetRange(1, 9);
  edtShortcode.SetCharCase(TEditCharCase::UpperCase);
  edtShortcode.SetMaxLength(2);
  edtDesc.SetMaxLength(30);
  cboSrcdoc.SetStyle(TComboStyle::DropDownList);
  for (const TCodeText& d : SourceDocuments()) cboSrcdoc.AddItem(d.Text);
  TFont caution = lblWarning.Font();
  caution.Color = clRed;
  caution.Bold = true;
  lblWarning.SetFont(caution);
  lblWarning.SetCaption(std::string(SGlTypeCaution) + SGlTypeCautionText);

  // The number is kept as text ("1" .. "9"); the source document as its code.
  fields.Add("&Number:", spnTypeno, "typeno")
      .Maps([](const Variant& text) { return Variant(static_cast<int64_t>(TypeNumberOfText(text.AsString()))); },
            [](const Variant& number) { return Variant(std::to_string(number.AsInt64())); })
      .Width(TFieldWidth::Short).Checked([this] { return CheckNumber(); });
  fields.Add("Short &Code:", edtShortcode, "shortcode").Width(TFieldWidth::Short).Checked([this] {
    return CheckShortcode();
  });
  fields.Add("&Description:", edtDesc, "desc").At(2, 0, 2).Checked([this] { return CheckDesc(); });
  // The list shows a document's text while the column holds its code, so the two mappings look up
  // the same SourceDocuments table in opposite directions. A value found in neither direction
  // becomes an empty string.
  fields.Add("&Source Doc.:", cboSrcdoc, "srcdoc")
      .Maps(
          [](const Variant& code) {
            // The stored code is trimmed before comparing, so padding in the column does not
            // prevent a match.
            for (const TCodeText& d : SourceDocuments())
              if (Trim(code.AsString()) == d.Code) return Variant(std::string(d.Text));
            return Variant(std::string());
          },
          [](const Variant& text) {
            for (const TCodeText& d : SourceDocuments())
              if (text.AsString() == d.Text) return Variant(std::string(d.Code));
            return Variant(std::string());
          });
  // This row has no column name: the warning is only laid out with the fields, and the save does
  // not write it.
  TFieldRow& warning = fields.Add("", lblWarning).At(4, 0, 2);
  warning.Place.Caption = TCaptionPlace::Own;  // the line starts at the left margin
  fields.Arrange();
  SetUpSaveCancel(cmdOK, cmdCancel, [this] { cmdOKClick(); });
  LayoutDialog(*this, fields.Grid(), {&grpType}, {&cmdOK, &cmdCancel});
  SetSaveButton(cmdOK);
  AddFields(fields);
  SetDiscardQuestion(SGlTypeDiscardQuestion);
}

void TfrmGltypedet::FirstShow() {
  // No display mode: any code other than Add changes.
  ModeFromTag({.Add = code::GlTransactionTypesAdd, .Change = code::GlTransactionTypesChange,
               .Display = code::GlTransactionTypesChange});
  // Loading comes before CheckAllFields below, because the checks read the controls. Running them
  // on opening marks a problem, such as no free number, before the user types anything.
  if (Adding()) {
    LoadNew();
  } else {
    LoadFromList();
  }
  // The caution concerns altering an existing type, so it is hidden while adding.
  lblWarning.SetVisible(!Adding());
  SetEntryCaption("GL Transaction Types");
  CheckAllFields();
  spnTypeno.SetFocus();
}

// Gives the code and not the shown text, since Value returns what the column mapping produces.
std::string TfrmGltypedet::SourceDocument() const { return fields.Value("srcdoc").AsString(); }

void TfrmGltypedet::LoadFromList() {
  TTabraQuery* q = FindSharedQuery("qryGltype");
  // With no open list or no row in it, the fields and record_ stay as they were.
  if (q == nullptr || !q->Active() || q->IsEmpty()) return;
  TLoadScope loading(*this);
  record_ = q->FieldByName("record")->AsInteger();
  KeepLoadedRecord("gltype", record_, *q);
  fields.Load(ColumnsOf(*q));
  fields.Apply();
}

void TfrmGltypedet::ShowStoredAgain() {
  LoadFromListAgain(*this, "qryGltype", record_, [this] { LoadFromList(); });
}

// Runs on opening in add mode and is also handed to ContinueAfterSave. It therefore resets record_
// and the remembered rows, so that nothing of the previous type carries over into the next.
void TfrmGltypedet::LoadNew() {
  TLoadScope loading(*this);
  record_ = 0;
  LoadedRows().Clear();
  // With all nine numbers used the proposal is none; the number check then marks the field.
  const int32_t proposed = ProposeTypeNumber(UsedTypeNumbers());
  // Set as text because the box must be able to stay blank, which CheckNumber reads as 0 while
  // adding.
  spnTypeno.SetText(proposed > 0 ? std::to_string(proposed) : std::string());
  // The placeholder description and short code get no special treatment here: the checks look them
  // up in gltype like anything typed.
  edtDesc.SetText("*New Description");
  cboSrcdoc.SetText(SourceDocuments().front().Text);
  edtShortcode.SetText("NA");
  fields.Apply();
}

std::string TfrmGltypedet::CheckNumber() {
  const std::string text = Trim(spnTypeno.Text());
  // When changing, a blank number is replaced by 1 in the box itself, so the value checked is also
  // the one that would be saved.
  if (text.empty() && !Adding()) spnTypeno.SetText("1");
  // An empty number while adding means no number is free.
  const int32_t number = text.empty() ? (Adding() ? 0 : 1) : TypeNumberOfText(text);
  // A number below 1 skips the query. Otherwise it is bound as text, because typeno is a text
  // column: 3 is looked up as "3".
  const std::vector<int32_t> found =
      number < 1 ? std::vector<int32_t>{}
                 : RecordsOf("select record from gltype where typeno=:cTypeno and record>0 ",
                             {{"cTypeno", Variant(std::to_string(number))}});
  // The matching records go along with record_, so the rule can tell the type's own row from
  // another type with the same number.
  return TypeNumberMessage(number, Adding(), found, record_);
}

std::string TfrmGltypedet::CheckDesc() {
  const std::string desc = Trim(edtDesc.Text());
  // An empty description is not looked up; the rule gets it with no matches. The text is trimmed
  // here just as cmdOKClick trims it, so the value checked is the value stored.
  const std::vector<int32_t> found =
      desc.empty() ? std::vector<int32_t>{}
                   : RecordsOf("select record from gltype where \"desc\"=:cDesc and record>0 ",
                               {{"cDesc", Variant(desc)}});
  return TypeDescMessage(desc, Adding(), found, record_);
}

std::string TfrmGltypedet::CheckShortcode() {
  const std::string shortcode = Trim(edtShortcode.Text());
  // Follows CheckDesc: trimmed, not looked up when empty, and judged against record_.
  const std::vector<int32_t> found =
      shortcode.empty() ? std::vector<int32_t>{}
                        : RecordsOf("select record from gltype where shortcode=:cShortcode and record>0 ",
                                    {{"cShortcode", Variant(shortcode)}});
  return TypeShortCodeMessage(shortcode, Adding(), found, record_);
}

void TfrmGltypedet::cmdOKClick() {
  if (!CheckAllFields()) return;
  const std::string shortcode = Trim(fields.Value("shortcode").AsString());
  const std::string srcdoc = SourceDocument();
  TSqlArgs args = {{"cTypeno", fields.Value("typeno")},
                   {"cDesc", Variant(Trim(fields.Value("desc").AsString()))},
                   {"cSrcdoc", Variant(srcdoc)},
                   {"cShortcode", Variant(shortcode)}};
  // Only the update statement has :nRecord, so the argument is added only when changing.
  if (!Adding()) args.emplace_back("nRecord", Variant(record_));
  int32_t saved = record_;
  // The log entry and the row share one transaction, so a failure in either leaves neither stored.
  const bool ok = SaveInTransaction(
      {"gltype", "userlog"},
      [&] {
        WriteUserLog(Adding() ? "Add GL Transaction Type" : "Change GL Transaction Type",
                     Adding() ? "ADD" : "CHANGE", srcdoc);
        RunSql(Adding() ? "insert into gltype (typeno, \"desc\", srcdoc, shortcode) values "
                          "(:cTypeno, :cDesc, :cSrcdoc, :cShortcode) "
                        : "update gltype set typeno=:cTypeno, \"desc\"=:cDesc, srcdoc=:cSrcdoc, "
                          "shortcode=:cShortcode where record=:nRecord ",
               args);
        // The insert does not report the new row's record, so it is read back by short code inside
        // the same transaction. This relies on short codes being unique, which CheckShortcode
        // looks after. If no row is found, saved keeps its starting value, record_.
        const std::vector<int32_t> records = RecordsOf("select record from gltype where shortcode=:cShortcode ",
                                                       {{"cShortcode", Variant(shortcode)}});
        if (!records.empty()) saved = records.front();
      },
      SGlTypeNotSaved, this);
  // After a failed save the form stays open with its entries, and the settings below are left
  // untouched, so the opener is not told of a change.
  if (!ok) {
    spnTypeno.SetFocus();
    return;
  }
  SettingsBlock[slot::DataChanged] = Variant(true);
  SettingsBlock[slot::SelectedRecord] = Variant(saved);
  // The GL screens read the type numbers and short codes from the program-wide lists.
  CacheGlTypeCodes();
  fields.Apply();
  ContinueAfterSave([this] { LoadNew(); }, "GL Transaction Types", spnTypeno);
}

}  // namespace tb::ledger
