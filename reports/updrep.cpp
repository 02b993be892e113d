/*
 * Updates a company's report templates from a source directory and drives the dialog for it.
 * ReadReplist and RetrieveItems turn the template list into ticked or unticked lines,
 * RunTemplateUpdate copies the ticked files that need it and writes each outcome into its line,
 * and BuildSkipList turns the ticks back into the stored skip list. The list box itself holds the
 * state between these steps: Items reads it and ShowItems rewrites it. A line's text starts with
 * the file name, and a text with "--" marks the separator, which the steps pass over.
 */
#include "reports/updrep.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/data/settings.h"
#include "app/helpers/filecopy.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/crypto/sha256.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "reports/earliertemplates.h"

namespace tb {

namespace {

// An empty part is found in any text, so callers that search for a name must rule out an empty one
// themselves.
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// Drops one space of a pair until no pair is left, so three spaces become two and then one.
std::string SingleSpaces(std::string text) {
  for (size_t at; (at = text.find("  ")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// The separator is a backslash on Linux too, so the result is passed to the platform's file
// functions and not straight to std::filesystem.
std::string JoinPath(const std::string& dir, const std::string& name) {
  return dir + "\\" + name;
}

// Puts a copy of source, with its date, in target's place; false, target as it was, when that
// cannot be done. The copy is written and synced beside target first, so that only a whole copy
// ever takes the name; the old template steps aside under a second name until the new one holds
// its name. A read-only target is the user's to keep; one held open cannot step aside.
bool ReplaceTemplate(const std::string& source, const std::string& target) {
  // 1 is read-only, 0 writable, and a negative value is taken below to mean there is no target
  // yet.
  const int readOnly = GetFileReadOnlyState(target);
  if (readOnly == 1) return false;
  const std::string fresh = target + ".new";
  // The copy removes what it wrote when it fails.
  if (CopyFileKeepDate(source, fresh) != COPY_OK) return false;
  // A copy that came out read-only has the flag cleared; otherwise it would become a read-only
  // target, which the next update would refuse to replace.
  bool whole = GetFileReadOnlyState(fresh) == 0 || SetFileReadOnlyState(fresh, false);
  if (whole) {
    // The data is flushed before any rename, so the template's name is not given to contents that
    // have yet to reach the disk. A failed close counts as a failed copy as well.
    const TOSHandle handle = OSOpenFile(fresh, false, false, false, false);
    whole = handle != INVALID_OS_HANDLE && OSFlush(handle);
    if (handle != INVALID_OS_HANDLE && !OSCloseFile(handle)) whole = false;
  }
  if (!whole) {
    DeleteOSFile(fresh);
    return false;
  }
  // With no old template there is nothing to move aside, and one rename finishes the job.
  if (readOnly < 0) {
    if (OSRenameFile(fresh, target)) return true;
    DeleteOSFile(fresh);
    return false;
  }
  const std::string old = target + ".old";
  DeleteOSFile(old);  // left by an update that was cut short
  // If this rename fails the target has not been touched, so only the fresh copy needs removing.
  if (!OSRenameFile(target, old)) {
    DeleteOSFile(fresh);
    return false;
  }
  // Here the old template already sits under its second name, so it is moved back before giving
  // up.
  if (!OSRenameFile(fresh, target)) {
    OSRenameFile(old, target);
    DeleteOSFile(fresh);
    return false;
  }
  DeleteOSFile(old);
  return true;
}

// The file's bytes, its name matched without regard to case; nullopt when it cannot be read.
std::optional<std::string> FileBytes(const std::string& name) {
  const TOSHandle handle = OSOpenFile(name, true, false, false, false);
  if (handle == INVALID_OS_HANDLE) return std::nullopt;
  std::optional<std::string> bytes;
  // The limit is 1048576 bytes inclusive. An empty file gives an empty string and not nullopt,
  // while a short read leaves nullopt.
  const int64_t size = OSFileSize(handle);
  // A template is a few kilobytes; anything past a megabyte is no template of ours.
  if (size >= 0 && size <= (1 << 20)) {
    std::string read(static_cast<size_t>(size), '\0');
    if (size == 0 || OSReadAt(handle, read.data(), static_cast<int32_t>(size), 0) == size) bytes = std::move(read);
  }
  OSCloseFile(handle);
  return bytes;
}

// Takes all before the first parenthesis: "REPINV.RTM (Invoice)" gives "REPINV.RTM". Without a
// parenthesis the whole text is returned, so the result is a bare file name only when the
// description opens with one.
std::string ItemName(const std::string& text) {
  return TrimRight(text.substr(0, text.find('(')));
}

}  // namespace

// Name and contents must match the same entry. The name is compared in upper case, so the table's
// names must be in upper case; one changed byte in the text gives another digest and no match,
// which is how a template edited by the user is left out.
bool IsEarlierShippedTemplate(std::string_view name, std::string_view text) {
  const std::string upper = UpperCase(std::string(name));
  const std::string digest = Sha256Hex(text);
  for (const TEarlierTemplate& t : EarlierShippedTemplates())
    if (upper == t.Name && digest == t.Digest) return true;
  return false;
}

bool CopyIsEarlierShipped(const std::string& sourceDir, const std::string& targetDir,
                          const std::string& name) {
  // A directory still blank, as a new company's target may be, would otherwise give a path
  // starting at the root.
  if (Trim(sourceDir).empty() || Trim(targetDir).empty()) return false;
  const std::optional<std::string> copy = FileBytes(JoinPath(targetDir, name));
  if (!copy || !IsEarlierShippedTemplate(name, *copy)) return false;
  const std::optional<std::string> source = FileBytes(JoinPath(sourceDir, name));
  // An unreadable source gives false. So does a source identical to the copy, because copying it
  // would change nothing and the template would be offered again each time.
  return source && *source != *copy;
}

// Each name stands between underscores and RetrieveItems looks for it as a substring, so a name
// added here needs its extension and a closing underscore.
std::string DefaultSkipList(bool debtorConsignment) {
  std::string list = "_REPJV.RTM_REPPVR.RTM_REPRCT.RTM_REPINV.RTM_REPARCN.RTM_REPDSTMT.RTM_REPRMD.RTM_";
  if (debtorConsignment) list += "REPCSN.RTM_";
  return list;
}

// ReadReplist keeps a row when its module text occurs somewhere in this string. With only the GL
// module on, the result is "_COM__GL__SL_".
std::string UpdModuleFilter(const UpdModules& m) {
  std::string f = "_COM_";
  if (m.Gl) f += "_GL_";
  if (m.Debtors) f += "_DL_";
  if (m.Creditors) f += "_CL_";
  f += "_SL_";
  if (m.DebtorCsn) f += "_CSN_";
  if (m.CreditorCsn) f += "_CSNC_";
  return f;
}

// Expects the rep3p rows first, as ReadReplist sorts them: the separator goes in once, before the
// first row without the flag. If all rows have the flag there is no separator.
std::vector<UpdItem> RetrieveItems(const std::vector<ReplistRow>& rows,
                                   const std::string& skipList) {
  std::vector<UpdItem> items;
  bool separated = false;
  for (const ReplistRow& row : rows) {
    if (!row.Rep3p && !separated) {
      items.push_back({SUpdSeparator, false});
      separated = true;
    }
    // The file name must lead the text, because ItemName later recovers it from there.
    UpdItem item{row.Repname + " " + row.Repdesc, true};
    if (Contains(skipList, row.Repname) || Contains(item.Text, "--")) item.Checked = false;
    items.push_back(item);
  }
  return items;
}

// Returns the message of the first test that fails, or an empty string for a usable directory. For
// a source the test for the two report files comes before the test for existence, so a source that
// does not exist is reported as not containing the report files.
std::string CheckUpdDirectory(const std::string& dir, const std::string& other, bool isSource) {
  const std::string& d = dir;  // Linux directory names keep their case
  if (Trim(d).empty()) return "Directory cannot be blank";
  // The comparison ignores case, so two directories that differ only in case are refused as the
  // same.
  if (SameText(d, other))
    return isSource ? "Directory cannot be the same as the target directory"
                    : "Directory cannot be the same as the source directory";
  if (isSource && (!OSFileExists(JoinPath(d, "REPPVR.RTM")) ||
                   !OSFileExists(JoinPath(d, "REPARCN.RTM"))))
    return "Directory does not contain the report files";
  // The error code overload reports an unreadable path as no directory instead of throwing.
  std::error_code ec;
  if (!std::filesystem::is_directory(OSPath(d), ec)) return "Directory does not exist";
  return {};
}

std::string UpdDirectoryRefusal(const std::string& dir, const std::string& check, bool isSource) {
  std::string text = std::string(isSource ? "Source" : "Target") + " directory \"" + dir + "\" cannot be used: " + check;
  // Compares the exact wording that CheckUpdDirectory returns, so that message must be changed in
  // both places.
  if (check == "Directory does not contain the report files") text += " (REPPVR.RTM and REPARCN.RTM)";
  return text + ".";
}

std::string RunTemplateUpdate(std::vector<UpdItem>& items, const std::string& sourceDir,
                              const std::string& targetDir) {
  // Removes the description or the outcome left by an earlier run, so that a second update does
  // not stack notes on one line.
  for (UpdItem& item : items) {
    const size_t paren = item.Text.find('(');
    if (paren != std::string::npos) item.Text.erase(paren);
  }
  int updated = 0;
  for (UpdItem& item : items) {
    if (item.Checked) {
      const std::string name = ItemName(item.Text);
      const std::string source = JoinPath(sourceDir, name);
      const std::string target = JoinPath(targetDir, name);
      // The tests run from cheap to costly: existence, then dates, and only when the copy is not
      // older are both files read to see whether it is an earlier shipped template.
      if (!OSFileExists(source)) {
        item.Text += " (Source File Not Found)";
      } else if (!OSFileExists(target) || GetFileAgeDos(target) < GetFileAgeDos(source) ||
                 CopyIsEarlierShipped(sourceDir, targetDir, name)) {
        if (ReplaceTemplate(source, target)) {
          item.Text += " (*Updated)";
          ++updated;
        } else {
          item.Text += " (Not Updated. Target File May Be Opened)";
        }
      } else {
        item.Text += " (Skipped. Source And Target Files Are The Same)";
      }
    } else if (item.Text.rfind("--", 0) != 0) {
      // The test before this looks for "--" at the very start of the text, so the separator gets
      // no note.
      item.Text += " (Not Selected For Processing)";
    }
    // Cutting at the parenthesis leaves a trailing space and each note begins with one, so
    // "REPINV.RTM " plus " (*Updated)" would show two.
    item.Text = SingleSpaces(item.Text);
  }
  // The separator line is no file: "96 Out Of 96" when every template was updated.
  const auto files = std::count_if(items.begin(), items.end(),
                                   [](const UpdItem& item) { return item.Text.rfind("--", 0) != 0; });
  // The plural follows the updated count, not the total: "1 Out Of 96 File Updated", but "0 Out Of
  // 96 Files Updated".
  return std::to_string(updated) + " Out Of " + std::to_string(files) + " File" +
         (updated == 1 ? "" : "s") + " Updated";
}

// An unticked line goes in with its whole text, note included; the later search for the file name
// inside the list still finds it.
std::string BuildSkipList(const std::vector<UpdItem>& items, const std::vector<std::string>& kept) {
  std::string list;
  for (const UpdItem& item : items)
    if (!item.Checked && !Contains(item.Text, "--")) list += "_" + item.Text;
  // Names the dialog ticked by itself go back into the list although they are ticked, so the
  // user's stored choice to skip them outlives this update.
  for (const UpdItem& item : items)
    if (item.Checked && std::find(kept.begin(), kept.end(), ItemName(item.Text)) != kept.end())
      list += "_" + ItemName(item.Text);
  if (!list.empty()) list += "_";
  return list;
}

std::vector<ReplistRow> ReadReplist(const std::string& programDir, const std::string& filter) {
  auto q = NewQuery();
  // The table's path is part of the SQL text while the filter is bound. Rows without a description
  // are dropped, and the descending rep3p order is what RetrieveItems relies on.
  SetQuerySql(*q,
              "select * from \"" + programDir + "\\replist.dat\"" +
                  " where repdesc<>'' and pos(module,:cFilter)>0 order by rep3p desc, repname ",
              {{"cFilter", Variant(filter)}});
  q->Open();
  std::vector<ReplistRow> rows;
  for (q->First(); !q->Eof(); q->Next())
    rows.push_back({q->FieldByName("repname")->AsString(), q->FieldByName("repdesc")->AsString(),
                    q->FieldByName("module")->AsString(), q->FieldByName("rep3p")->AsBoolean()});
  q->Close();
  return rows;
}

TfrmUpdreport::TfrmUpdreport()
    : TForm("frmUpdreport"),
      lblSource(this, "lblSource"),
      lblTarget(this, "lblTarget"),
      edtSource(this, "edtSource"),
      edtTarget(this, "edtTarget"),
      lstReports(this, "lstReports"),
      cmdRetrieve(this, "cmdRetrieve"),
      cmdSelall(this, "cmdSelall"),
      cmdSelnone(this, "cmdSelnone"),
      cmdUpdate(this, "cmdUpdate"),
      cmdCancel(this, "cmdCancel"),
      staBar(this, "staBar") {
  SetCaption("Update Report Files");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(560, 470);
  SetKeyPreview(true);

  lblSource.SetBounds(8, 12, 110, 18);
  lblSource.SetCaption("&Source Directory:");
  lblSource.SetFocusControl(&edtSource);
  edtSource.SetBounds(120, 8, 432, 22);
  edtSource.DialogTitle = "Source Directory";
  lblTarget.SetBounds(8, 40, 110, 18);
  lblTarget.SetCaption("&Target Directory:");
  lblTarget.SetFocusControl(&edtTarget);
  edtTarget.SetBounds(120, 36, 432, 22);
  edtTarget.DialogTitle = "Target Directory";
  lstReports.SetBounds(8, 66, 544, 328);
  cmdRetrieve.SetBounds(8, 404, 80, 26);
  cmdRetrieve.SetCaption("&Retrieve");
  cmdSelall.SetBounds(96, 404, 80, 26);
  cmdSelall.SetCaption("Sel. &All");
  cmdSelnone.SetBounds(184, 404, 80, 26);
  cmdSelnone.SetCaption("Sel. None");
  cmdUpdate.SetBounds(384, 404, 80, 26);
  cmdUpdate.SetCaption("&Update");
  cmdCancel.SetBounds(472, 404, 80, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  staBar.SetBounds(0, 444, 560, 26);
  staBar.SetPanels({{.Text = "Ready", .Width = 560}});

  OnShow = [this](TUiComponent&) { FormShow(); };
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  // One handler serves both directory fields, and another both selection buttons; the flag tells
  // which one called.
  edtSource.OnExit = [this](TUiComponent&) { edtSourceExit(true); };
  edtTarget.OnExit = [this](TUiComponent&) { edtSourceExit(false); };
  lstReports.OnClickCheck = [this](TUiComponent&) { lstReportsClickCheck(); };
  cmdRetrieve.OnClick = [this](TUiComponent&) { cmdRetrieveClick(); };
  cmdSelall.OnClick = [this](TUiComponent&) { cmdSelallClick(true); };
  cmdSelnone.OnClick = [this](TUiComponent&) { cmdSelallClick(false); };
  cmdUpdate.OnClick = [this](TUiComponent&) { cmdUpdateClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
}

void TfrmUpdreport::FormShow() {
  // Later shows keep the directories, ticks and notes as they stand.
  if (!firstShow_) return;
  firstShow_ = false;
  auto q = NewQuery();
  SetQuerySql(*q, "select skiprep, updrepdir, srcrepdir from prefer ");
  q->Open();
  std::string source, target;
  if (!q->Eof()) {
    skipList_ = q->FieldByName("skiprep")->AsString();
    target = q->FieldByName("updrepdir")->AsString();
    source = q->FieldByName("srcrepdir")->AsString();
  }
  q->Close();
  // Linux folder names keep their case: the program directory is offered as it is spelt.
  edtSource.SetText(source.empty() ? ProgramDir : source);
  edtTarget.SetText(target);
  // The skip list and both directories must be set before the retrieve below, which unticks lines
  // by the first and compares files in the other two.
  if (skipList_.empty()) skipList_ = DefaultSkipList(DebtorConsignmentOn);
  cmdRetrieveClick();
  // Checks both stored directories at once, so a bad one is marked and Update disabled before the
  // user has left either field.
  edtSourceExit(true);
  edtSourceExit(false);
  if (edtSource.CanFocus()) edtSource.SetFocus();
}

// Runs however the dialog is closed, Cancel included, so ticks and directories are saved even
// without an update.
void TfrmUpdreport::FormClose() {
  skipList_ = BuildSkipList(Items(), earlierTicked_);
  RunSql("update prefer set skiprep=:cSkiprep, updrepdir=:cUpdrepdir, srcrepdir=:cSrcrepdir ",
         {{"cSkiprep", Variant(skipList_)},
          {"cUpdrepdir", Variant(edtTarget.Text())},
          {"cSrcrepdir", Variant(edtSource.Text())}});
}

std::vector<UpdItem> TfrmUpdreport::Items() const {
  std::vector<UpdItem> items;
  const auto& texts = lstReports.Items();
  for (size_t i = 0; i < texts.size(); ++i)
    items.push_back({texts[i], lstReports.Checked(static_cast<int>(i))});
  return items;
}

// The texts go in first, since the ticks are set by position in the new list.
void TfrmUpdreport::ShowItems(const std::vector<UpdItem>& items) {
  std::vector<std::string> texts;
  for (const UpdItem& item : items) texts.push_back(item.Text);
  lstReports.SetItems(texts);
  for (size_t i = 0; i < items.size(); ++i)
    lstReports.SetChecked(static_cast<int>(i), items[i].Checked);
}

void TfrmUpdreport::cmdRetrieveClick() {
  staBar.SetPanelText(0, "Retrieving...");
  const UpdModules modules{GlModuleOn, DebtorsModuleOn, CreditorsModuleOn, DebtorConsignmentOn,
                           CreditorConsignmentOn};
  // The ticks are rebuilt from the skip list, so changes made by hand since the last retrieve are
  // lost.
  ShowItems(RetrieveItems(ReadReplist(ProgramDir, UpdModuleFilter(modules)), skipList_));
  // Cleared first because TickEarlierShipped passes over names already in it, and the rebuilt list
  // has lost those ticks.
  earlierTicked_.clear();
  TickEarlierShipped();
  staBar.SetPanelText(0, "Ready");
}

// Ticks templates that the skip list holds back when the company's copy is an earlier shipped one,
// and remembers them for BuildSkipList.
void TfrmUpdreport::TickEarlierShipped() {
  const auto& texts = lstReports.Items();
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string name = ItemName(texts[i]);
    if (name.empty() || Contains(texts[i], "--") || !Contains(skipList_, name)) continue;
    // A name is ticked once per retrieve, so if the user unticks it, leaving a directory field
    // does not tick it again.
    if (std::find(earlierTicked_.begin(), earlierTicked_.end(), name) != earlierTicked_.end()) continue;
    if (!CopyIsEarlierShipped(edtSource.Text(), edtTarget.Text(), name)) continue;
    lstReports.SetChecked(static_cast<int>(i), true);
    earlierTicked_.push_back(name);
  }
}

void TfrmUpdreport::cmdSelallClick(bool all) {
  staBar.SetPanelText(0, all ? "Selecting All..." : "Selecting None...");
  const auto& texts = lstReports.Items();
  for (size_t i = 0; i < texts.size(); ++i)
    if (!Contains(texts[i], "--")) lstReports.SetChecked(static_cast<int>(i), all);
  staBar.SetPanelText(0, "Ready");
}

void TfrmUpdreport::lstReportsClickCheck() {
  // The separator line is a note, never a template: its box cannot stay ticked.
  const auto& texts = lstReports.Items();
  for (size_t i = 0; i < texts.size(); ++i)
    if (Contains(texts[i], "--") && lstReports.Checked(static_cast<int>(i)))
      lstReports.SetChecked(static_cast<int>(i), false);
}

// An empty message clears the field's mark. Update is enabled only when no field remains marked,
// so correcting one directory is not enough while the other is refused.
void TfrmUpdreport::Mark(TControl& field, const std::string& message) {
  cmdUpdate.SetEnabled(marks_.Mark(field, message) == 0);
}

void TfrmUpdreport::edtSourceExit(bool source) {
  TDirectoryEdit& field = source ? edtSource : edtTarget;
  const TDirectoryEdit& other = source ? edtTarget : edtSource;
  const std::string check = CheckUpdDirectory(field.Text(), other.Text(), source);
  Mark(field, check);
  // A newly valid directory can bring other copies into view, so the list is looked through again.
  if (check.empty()) TickEarlierShipped();
  // A yellow field alone does not say why: the refusal is told, once for each folder and reason.
  std::string& told = told_[source ? 0 : 1];
  const std::string refusal = check.empty() ? "" : UpdDirectoryRefusal(field.Text(), check, source);
  if (refusal == told) return;
  // Stored before the message opens and also when empty, so a directory put right and then spoilt
  // in the same way is reported again.
  told = refusal;
  if (!refusal.empty()) MessageDlg(refusal, TMsgDlgType::Warning, mbOK);
}

void TfrmUpdreport::cmdUpdateClick() {
  // Holds even if the handler is called while the button is disabled.
  if (marks_.Count() > 0) return;
  std::vector<UpdItem> items = Items();
  std::string done;
  {
    TCursorGuard hourglass;
    SetEnabled(false);
    // Its destructor enables the form again even when the update throws, so the dialog cannot be
    // left disabled.
    struct Enable {
      TfrmUpdreport& f;
      ~Enable() { f.SetEnabled(true); }
    } enable{*this};
    staBar.SetPanelText(0, "Resetting...");
    staBar.SetPanelText(0, "Processing...");
    done = RunTemplateUpdate(items, edtSource.Text(), edtTarget.Text());
    ShowItems(items);
    staBar.SetPanelText(0, "Completed");
  }
  // Shown after the block has ended, so the form is enabled and the hourglass gone when the
  // message appears.
  ShowInformation(done);
  staBar.SetPanelText(0, "Ready");
  if (lstReports.CanFocus()) lstReports.SetFocus();
}

}  // namespace tb
