/*
 * Prepares a company's directory on disk and works out which company name belongs to the data
 * directory. CompanyDirectoryOperation resolves the target's spelling, refuses the directory in
 * use, makes the target if needed, points dbaTempdata at it and then checks tables and templates
 * or copies files, as the mode asks. The table check works through dbaTempdata, so the re-pointing
 * has to come first. Shared queries are closed around that work and reopened when their guard
 * leaves scope. LoadCompanyDisplayName stands apart: it matches DataPath against colist and hands
 * the name to SetCompanyDisplayName.
 */
#include "company/codirops.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/filecopy.h"
#include "app/helpers/filehelp.h"
#include "app/services/sqlrun.h"
#include "company/tblcheck.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' || dir.back() == '\\' ? dir + name : dir + "/" + name;
}

// stat follows links, so a link to a directory counts as a directory; a path that cannot be
// examined counts as none.
bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(OSPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names come in the order the system returns them, files and subfolders alike. A folder that
// cannot be opened gives an empty list, just as an empty folder does.
std::vector<std::string> EntriesOf(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(OSPath(folder).c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = ::readdir(dir))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.emplace_back(e->d_name);
  ::closedir(dir);
  return names;
}

// The shared queries the operation closes while it re-points the databases, reopened after.
class TSharedQueriesClosed {
 public:
  // Only queries active at this moment are remembered, so one that was already closed stays closed
  // afterwards. A name without a query is passed over.
  explicit TSharedQueriesClosed(std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (TTabraQuery* q = FindSharedQuery(name); q != nullptr && q->Active()) {
        q->Close();
        closed_.push_back(q);
      }
  }
  // Runs on every way out of the block, exceptions included, so Reopen has to keep errors in: an
  // exception leaving a destructor ends the program.
  ~TSharedQueriesClosed() { Reopen(); }
  void Reopen() {
    for (TTabraQuery* q : closed_) {
      // Each query has its own try, so one that fails to open does not keep the others closed.
      try {
        q->Open();
      } catch (const std::exception& e) {
        ReportDroppedError("reopening " + q->Name(), e);
      }
    }
    closed_.clear();
  }

 private:
  // An error while reopening a list after the work is done is not the operation's failure: the
  // screen that shows the list opens it again.
  static void ReportDroppedError(const std::string& what, const std::exception& e) {
    std::fprintf(stderr, "company directory operation: %s: %s\n", what.c_str(), e.what());
  }
  // Borrowed pointers, not deleted here: the queries must outlive this object.
  std::vector<TTabraQuery*> closed_;
};

// Every mode but the two additions reads as verification, kCompanySelect included.
const char* DoneWord(int32_t mode) {
  return mode == kCompanyAddFrom ? "copying" : mode == kCompanyAdd ? "addition" : "verification";
}

// Add From: the source's table files, templates and pictures, never a scratch table ("nc...")
// and never over a file the target holds. False (after its message) at the first failed copy.
bool CopyCompanyFiles(const std::string& source, const std::string& target, const TDirectoryProgress& progress) {
  const char* const patterns[] = {".dat", ".idx", ".blb", ".rtm", ".jpg", ".png"};
  const std::vector<std::string> files = EntriesOf(source);
  const std::vector<std::string> there = EntriesOf(target);
  for (int n = 1; n <= 6; ++n) {
    if (progress.Gauge) progress.Gauge(55 + 10 * n);
    const std::string ext = patterns[n - 1];
    for (const std::string& name : files) {
      const std::string lower = LowerCase(name);
      // The name must be longer than the extension, so a file called just ".dat" is passed over.
      // "GLAC.DAT" is compared as "glac.dat", whose last four characters match.
      if (lower.size() <= ext.size() || lower.compare(lower.size() - ext.size(), ext.size(), ext) != 0) continue;
      if (lower.rfind("nc", 0) == 0) continue;
      bool present = false;
      // Case is ignored, so "GLAC.DAT" in the target keeps out a source "glac.dat", although a
      // case-sensitive file system would hold both.
      for (const std::string& t : there) present = present || SameText(t, name);
      if (present) continue;
      if (progress.Status) progress.Status("Copying " + UpperCase(name) + " ...");
      if (CopyFileKeepDate(Join(source, name), Join(target, name)) != 0) {
        MessageDlg("File " + Join(target, name) + " could not be created", TMsgDlgType::Error, mbOK);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> CopyMissingReportTemplates(const std::string& programDir,
                                                    const std::string& companyDir) {
  std::vector<std::string> copied;
  const std::vector<std::string> there = EntriesOf(companyDir);
  auto held = [&](const std::string& upper) {
    for (const std::string& name : there)
      if (UpperCase(name) == upper) return true;
    return false;
  };
  for (const std::string& name : EntriesOf(programDir)) {
    const std::string upper = UpperCase(name);
    // Compared in capitals: "repinv.rtm" is left alone when the company holds "RepInv.RTM". The
    // length test drops a file named only ".rtm".
    if (upper.size() <= 4 || upper.compare(upper.size() - 4, 4, ".RTM") != 0 || held(upper)) continue;
    // A template that fails to copy is left out: the report that needs it says so when it opens.
    if (CopyFileKeepDate(Join(programDir, name), Join(companyDir, name)) == 0) copied.push_back(name);
  }
  return copied;
}

std::string AsideName(const std::string& target) {
  for (int i = 1; i <= 10; ++i) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".o%02d", i);
    const std::string name = target + suffix;
    // A plain file blocks a name as much as a directory does, because the result serves as the
    // destination of a rename. With ".o01" taken, the result ends in ".o02".
    if (!IsDirectory(name) && !OSFileExists(OSPath(name))) return name;
  }
  return "";
}

std::string ResolveDirectoryCase(const std::string& path) {
  const std::string linux = OSPath(path);
  // Only absolute paths can be walked from the root; a relative or empty one goes back as given.
  if (linux.empty() || linux[0] != '/') return path;
  std::string resolved;
  size_t start = 1;
  while (start <= linux.size()) {
    const size_t slash = linux.find('/', start);
    const std::string part = linux.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    start = slash == std::string::npos ? linux.size() + 1 : slash + 1;
    // Doubled and trailing slashes give empty parts, which are dropped: "/home//ann/" resolves to
    // "/home/ann" when both folders exist.
    if (part.empty()) continue;
    const std::string parent = resolved.empty() ? "/" : resolved;
    std::string match;
    // The exact spelling wins, so where "Co1" and "CO1" both exist each resolves to itself. Only
    // without it are the parent's entries searched ignoring case, and then the last match listed
    // is taken.
    if (IsDirectory(Join(parent, part)) || OSFileExists(Join(parent, part))) {
      match = part;
    } else {
      for (const std::string& entry : EntriesOf(parent))
        if (SameText(entry, part)) match = entry;
    }
    if (match.empty()) {
      // A folder that does not exist yet: the existing part as it is spelt, the rest as given.
      resolved += "/" + part;
      // With only "/home/ann" on disk, "/HOME/ANN/NEW/X" has become "/home/ann/NEW" here and gets
      // "/X" appended. After the last component start is past the end and nothing is added.
      if (start <= linux.size()) resolved += "/" + linux.substr(start);
      return resolved;
    }
    resolved += "/" + match;
  }
  return resolved.empty() ? "/" : resolved;
}

bool CompanyDirectoryOperation(int32_t record, bool showMessages, const std::string& source,
                               const std::string& targetAsGiven, int32_t mode, const TDirectoryProgress& progress) {
  auto status = [&](const std::string& t) {
    if (progress.Status) progress.Status(t);
  };
  auto gauge = [&](int p) {
    if (progress.Gauge) progress.Gauge(p);
  };
  // Clears the text and gauge and enables the caller's window on each return and on an exception.
  // It is declared before Busy(true) so that the matching Busy(false) is already assured.
  struct TEnd {
    const TDirectoryProgress& P;
    ~TEnd() {
      if (P.Status) P.Status("");
      if (P.Gauge) P.Gauge(0);
      if (P.Busy) P.Busy(false);
    }
  } end{progress};
  if (progress.Busy) progress.Busy(true);

  const std::string target = ResolveDirectoryCase(targetAsGiven);
  const std::string current = dtaTemp != nullptr ? dtaTemp->dbaData.Directory() : DataPath;
  // Both sides are resolved first, which drops a trailing slash from an existing path, and then
  // compared in capitals. This stands before any change to the disk, so the directory in use is
  // neither moved aside nor re-pointed.
  if (UpperCase(ResolveDirectoryCase(current)) == UpperCase(target)) {
    if (showMessages && (mode == kCompanyAdd || mode == kCompanyAddFrom))
      MessageDlg("Addition cannot be carried out if you are in the same directory to add", TMsgDlgType::Warning, mbOK);
    if (showMessages && mode == kCompanyVerify)
      MessageDlg("Verification cannot be carried out if you are in the same directory to verify", TMsgDlgType::Warning,
                 mbOK);
    return false;
  }
  status("Checking Directory...");
  gauge(10);
  // Once the old target has been renamed, the test below finds no directory and makes a new one,
  // so the copy starts in an empty folder.
  if (mode == kCompanyAddFrom && IsDirectory(target)) {
    // The earlier copy is kept, never overwritten: when it cannot be moved aside nothing is copied.
    const std::string aside = AsideName(target);
    if (aside.empty() || ::rename(OSPath(target).c_str(), OSPath(aside).c_str()) != 0) {
      if (showMessages)
        MessageDlg("The directory " + target + " could not be moved aside; no file was copied", TMsgDlgType::Warning,
                   mbOK);
      return false;
    }
  }
  // Remembers whether this run made the directory, since the clean-up after a failed copy may
  // delete only such a one.
  bool createdHere = false;
  if (!IsDirectory(target)) {
    status("Creating Directory...");
    gauge(15);
    if (::mkdir(OSPath(target).c_str(), 0755) != 0) {
      if (showMessages) MessageDlg("Unable to create directory", TMsgDlgType::Warning, mbOK);
      return false;
    }
    createdHere = true;
  }
  gauge(25);
  if (dtaTemp != nullptr) {
    // The database is closed before its directory changes. Nothing here sets it back afterwards,
    // so dbaTempdata still points at the target when the operation returns.
    dtaTemp->dbaTempdata.Close();
    dtaTemp->dbaTempdata.SetDirectory(target);
  }
  status("Checking Tables...");
  bool ok = true;
  if (mode == kCompanyAdd || mode == kCompanyVerify || mode == kCompanySelect) {
    // The guard lives to the end of this block, so the queries reopen only after the check and
    // after DropConnections. If the check throws, they reopen as well.
    TSharedQueriesClosed closed({"qryPrefer", "qryColist"});
    if (dtaTemp != nullptr) VerifyCompanyTables(dtaTemp->dbaTempdata);
    DefaultSession().DropConnections();
  }
  gauge(80);
  if (mode == kCompanyAdd || mode == kCompanyVerify) {
    status("Checking Reports...");
    // The returned names are not used: a template that could not be copied leaves ok unchanged.
    CopyMissingReportTemplates(ProgramDir, target);
  }
  if (mode == kCompanyAddFrom) {
    OpenTables("all", false, false);
    TSharedQueriesClosed closed({"qryCosele"});
    ok = CopyCompanyFiles(ResolveDirectoryCase(source), target, progress);
  }
  gauge(100);
  status("Completed");
  if (showMessages)
    MessageDlg(std::string("File ") + DoneWord(mode) + " " + (ok ? "completed successfully" : "did not complete"),
               TMsgDlgType::Information, mbOK);
  // The list entry is removed only for a real record number; with record 0 both the list and the
  // new directory stay as they are.
  if (mode == kCompanyAddFrom && !ok && record > 0) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, "delete from colist where record=:nRecord", {{"nRecord", Variant(record)}});
    q->ExecSQL();
    // Only a directory this run made goes; anything that was there before stays.
    if (createdHere) DeleteFolder(OSPath(target));
  }
  return ok;
}

std::string SetCompanyDisplayName(const std::string& name) {
  std::string result = name;
  // One "&&" anywhere marks the name as already doubled: "A & B" becomes "A && B", while "A && B &
  // C" stays as it is.
  if (name.find('&') != std::string::npos && name.find("&&") == std::string::npos) {
    result.clear();
    for (const char c : name) {
      result += c;
      if (c == '&') result += '&';
    }
  }
  CompanyDisplayName = result;
  // The reports print the company's name from the report control row.
  ReportVariables[repvar::coname] = Variant(result);
  return result;
}

void LoadCompanyDisplayName() {
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select rmdrefresh, showreset from prefer");
    q->Open();
    // Without a preferences row the two settings keep the values they had.
    if (!q->Eof()) {
      SettingsBlock[slot::ReminderRefresh] = Variant(q->FieldByName("rmdrefresh")->AsInteger());
      SettingsBlock[slot::ResetMenuOn] = Variant(q->FieldByName("showreset")->AsBoolean());
    }
  }
  std::string name;
  {
    auto q = NewQuery("Default", kProgramDatabase);
    // Directories compare without regard to case, separators or a trailing separator: an entry
    // written as "\HOME\ANN\CO1" is the company in "/home/ann/co1/".
    SetQuerySql(*q, "select coname, dirname, altdirname from colist");
    q->Open();
    const std::string key = CompanyDirectoryKey(DataPath);
    // An empty list belongs to a new installation: its one company is the sample company, whose
    // entry the list makes for this directory when it is first opened (under this very name).
    const bool listEmpty = q->Eof();
    bool found = false;
    // Stops at the first entry whose main or alternative directory has the same key; later entries
    // for that directory are not looked at.
    for (; !q->Eof() && !found; q->Next()) {
      if (CompanyDirectoryKey(q->FieldByName("dirname")->AsString()) != key &&
          CompanyDirectoryKey(q->FieldByName("altdirname")->AsString()) != key)
        continue;
      found = true;
      name = q->FieldByName("coname")->AsString();
      if (name.empty()) name = "SAMPLE COMPANY";
    }
    if (!found) name = listEmpty ? "SAMPLE COMPANY" : "ADD DIRECTORY TO COMPANY DATA";
  }
  SetCompanyDisplayName(name);
  CompanyDisplayName = name;
  auto count = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*count, "select count(*) as n from cosele");
  count->Open();
  // The count always gives one row, also for an empty table, so the field can be read without an
  // Eof test.
  const bool none = count->FieldByName("n")->AsInteger() == 0;
  count->Close();
  if (none) {
    auto insert = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*insert, "insert into cosele (coname) values (:cConame)", {{"cConame", Variant(name)}});
    insert->ExecSQL();
  }
}

}  // namespace tb
