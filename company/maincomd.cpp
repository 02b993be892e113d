/*
 * Shows one entry of the company list and adds, copies or changes it together with the folder that
 * holds the company's data. The form's tag picks the mode when it is first shown, and the selected
 * record is loaded into row_, the fields and startDir_, the folder the entry had at that moment.
 * Saving runs in a fixed order: the field checks, then the log line and list entry in nested
 * transactions, then the folder work, which needs the saved entry's record number. listed_ holds
 * the stored row as the form last knew it, so a change made elsewhere is noticed before it is
 * overwritten. Directories are compared without regard to case or trailing separators throughout.
 */
#include "company/maincomd.h"

#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "app/forms/loadedrows.h"
#include "app/forms/savetx.h"
#include "app/data/dtatemp.h"
#include "app/data/firstrun.h"
#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/fieldmessages.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "company/colistsql.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

// DuplicateMessage picks between these two by mode: the first for a new entry, the second when a
// changed entry collides with another one.
constexpr const char* kDuplicateAdd = "Duplicate code and year-end combination found";
constexpr const char* kDuplicateChange = "Duplicate code, year-end and directory combination found";
constexpr const char* kSaveFailed = SDataNotSaved;

// The year proposed for a new entry, counted from ProgramDate and not from the system clock: a
// program date in 2024 gives 2025.
int32_t NextYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(ProgramDate, y, m, d);
  return y + 1;
}

// Stops at one character so that the root "/" survives; "/data/AB2024//" becomes "/data/AB2024".
std::string StripTrailingSeparators(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Where a new company's folder is proposed: beside the current company's (in the folder that
// holds it), never inside it, where the current company's backup, reset or removal would reach it.
std::string FolderBesideCurrentCompany(const std::string& name) {
  const std::string current = StripTrailingSeparators(DataPath);
  const size_t slash = current.find_last_of("/\\");
  if (slash == std::string::npos) return current + "/" + name;
  // With the current company in "/data/AB2024/" and the name "AB2025" this gives "/data/AB2025". A
  // folder directly under the root has its slash at position 0, so the root itself is kept and no
  // second separator is added: "/AB2024" leads to "/AB2025".
  return current.substr(0, slash == 0 ? 1 : slash) + (slash == 0 ? "" : "/") + name;
}

// The same directory, whatever case the list or the disk writes it in.
bool SameDirectory(const std::string& a, const std::string& b) {
  return UpperCase(StripTrailingSeparators(ResolveDirectoryCase(a))) ==
         UpperCase(StripTrailingSeparators(ResolveDirectoryCase(b)));
}

// A full path: a drive ("C:"), a network share ("\\server") or an absolute path of this system.
bool IsFullPath(const std::string& path) {
  return (path.size() >= 2 && path[1] == ':') || path.rfind("\\\\", 0) == 0 || path.rfind('/', 0) == 0;
}

// False for an empty path and for a plain file of that name; a link to a directory counts, since
// stat follows it.
bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(OSPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. An empty search text would match at every position, hence the early
  // return above.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A column of a company list entry; Empty when the entry has none.
Variant ColumnOf(const std::map<std::string, Variant>& row, const char* column) {
  const auto found = row.find(column);
  return found == row.end() ? Variant() : found->second;
}
// A missing or empty column reads as 0, which the callers take as "no record": a new entry's row_
// has no record column and so gives 0.
int32_t IntOf(const std::map<std::string, Variant>& row, const char* column) {
  const Variant v = ColumnOf(row, column);
  return v.IsNullOrEmpty() ? 0 : v.AsInteger();
}
std::string TextOf(const std::map<std::string, Variant>& row, const char* column) {
  const Variant v = ColumnOf(row, column);
  return v.IsNullOrEmpty() ? std::string() : v.AsString();
}
bool FlagOf(const std::map<std::string, Variant>& row, const char* column) {
  const Variant v = ColumnOf(row, column);
  return !v.IsNullOrEmpty() && v.AsBoolean();
}

// The columns of an entry the save writes from what the form loaded.
const std::vector<std::string> kListedColumns = {"cocode",     "yearend", "corecno",    "dirname",
                                                 "altdirname", "remarks", "defcompany", "hide"};

}  // namespace

// Both the rename and the directory operation pass their target through here, so the two steps of
// one save name the same folder in the same spelling.
std::string ResolveNewDirectory(const std::string& path) {
  return ResolveDirectoryCase(StripTrailingSeparators(OSPath(path)));
}

TfrmMaincompdet::TfrmMaincompdet()
    : TEntryForm("frmMaincompdet"),
      grpTo(this, "grpTo"),
      lblCocode(&grpTo, "lblCocode"),
      lblYearend(&grpTo, "lblYearend"),
      lblConame(&grpTo, "lblConame"),
      lblDirname(&grpTo, "lblDirname"),
      lblAltdirname(&grpTo, "lblAltdirname"),
      lblRemarks(&grpTo, "lblRemarks"),
      edtCocode(&grpTo, "edtCocode"),
      spnYearend(&grpTo, "spnYearend"),
      cboConame(&grpTo, "cboConame"),
      edtDirname(&grpTo, "edtDirname"),
      edtAltdirname(&grpTo, "edtAltdirname"),
      edtRemarks(&grpTo, "edtRemarks"),
      grpFrom(this, "grpFrom"),
      lblCocodeFrom(&grpFrom, "lblCocodeFrom"),
      lblYearendFrom(&grpFrom, "lblYearendFrom"),
      lblConameFrom(&grpFrom, "lblConameFrom"),
      lblDirnameFrom(&grpFrom, "lblDirnameFrom"),
      lblAltdirnameFrom(&grpFrom, "lblAltdirnameFrom"),
      lblRemarksFrom(&grpFrom, "lblRemarksFrom"),
      edtCocodeFrom(&grpFrom, "edtCocodeFrom"),
      edtYearendFrom(&grpFrom, "edtYearendFrom"),
      edtConameFrom(&grpFrom, "edtConameFrom"),
      edtDirnameFrom(&grpFrom, "edtDirnameFrom"),
      edtAltdirnamefrom(&grpFrom, "edtAltdirnamefrom"),
      edtRemarksFrom(&grpFrom, "edtRemarksFrom"),
      cmdOK(this, "cmdOK"),
      cmdCancel(this, "cmdCancel"),
      dbNav(this, "dbNav"),
      lblFileoverwrite(this, "lblFileoverwrite"),
      staBar(this, "staBar"),
      gauPrg(this, "gauPrg"),
      listed_(kProgramDatabase) {
  SetCaption("Company Selection");
  SetBorderStyle(TBorderStyle::Single);
  SetPosition(TFormPosition::ScreenCenter);
  SetClientSize(560, 470);
  SetKeyPreview(true);
  SetDiscardQuestion("One or more fields have been updated. Are you sure you want to discard these changes?");

  // Both groups lay out the same rows: label on the left, field on the right.
  auto layout = [](TGroupBox& group, int top, const char* caption, std::initializer_list<std::pair<TLabel*, const char*>> labels,
                   std::initializer_list<TControl*> fields) {
    group.SetBounds(8, top, 544, 190);
    group.SetCaption(caption);
    int y = 24;
    auto field = fields.begin();
    // Labels and fields are paired by position, so both lists must have the same length or the
    // field iterator runs past its end. Rows start at 24 and are 27 apart: the sixth begins at 159
    // and ends at 181, inside the group's height of 190.
    for (const auto& [label, text] : labels) {
      label->SetBounds(12, y + 3, 100, 16);
      label->SetCaption(text);
      (*field)->SetBounds(116, y, 416, 22);
      ++field;
      y += 27;
    }
  };
  layout(grpTo, 8, "Company Data",
         {{&lblCocode, "&Code:"}, {&lblYearend, "&Year End:"}, {&lblConame, "&Name:"}, {&lblDirname, "&Directory:"},
          {&lblAltdirname, "Net&work Dir.:"}, {&lblRemarks, "&Remarks:"}},
         {&edtCocode, &spnYearend, &cboConame, &edtDirname, &edtAltdirname, &edtRemarks});
  layout(grpFrom, 204, "Source Company Data",
         {{&lblCocodeFrom, "Code:"}, {&lblYearendFrom, "Year End:"}, {&lblConameFrom, "Name:"},
          {&lblDirnameFrom, "Directory:"}, {&lblAltdirnameFrom, "Network Dir.:"}, {&lblRemarksFrom, "Remarks:"}},
         {&edtCocodeFrom, &edtYearendFrom, &edtConameFrom, &edtDirnameFrom, &edtAltdirnamefrom, &edtRemarksFrom});
  const std::pair<TLabel*, TControl*> focus[] = {{&lblCocode, &edtCocode},   {&lblYearend, &spnYearend},
                                                  {&lblConame, &cboConame},   {&lblDirname, &edtDirname},
                                                  {&lblAltdirname, &edtAltdirname}, {&lblRemarks, &edtRemarks}};
  for (const auto& [label, field] : focus) label->SetFocusControl(field);
  // The source company is shown for reference and cannot be edited here.
  grpFrom.SetEnabled(false);
  // Second row of the group, 24 + 27 = 51, as the layout placed it; just the width is cut from 416
  // to 90.
  spnYearend.SetBounds(116, 51, 90, 22);
  // 0 stands for "no year typed" until the field is left; the year is kept within 1980..2999.
  spnYearend.SetRange(0, 2999);
  edtCocode.SetCharCase(TEditCharCase::UpperCase);
  edtCocode.SetMaxLength(4);
  // A new company's name is typed here (it joins the company names when the entry is saved) or
  // picked from the names already listed; names are kept in capitals.
  cboConame.SetStyle(TComboStyle::DropDown);
  cboConame.SetCharCase(TEditCharCase::UpperCase);
  cboConame.SetMaxLength(50);
  edtDirname.DialogTitle = "Select Directory";
  // This limits typing. Text put in by code can be longer, which is why CheckDirname tests the
  // width again.
  edtDirname.SetMaxLength(static_cast<int>(ListedFolderWidth()));
  edtAltdirname.SetMaxLength(static_cast<int>(ListedFolderWidth()));
  edtRemarks.SetMaxLength(50);
  for (TCustomEdit* e : std::initializer_list<TCustomEdit*>{&edtCocode, &spnYearend, &edtDirname, &edtAltdirname,
                                                           &edtRemarks}) {
    e->SetOverwriteTyping(true);
    e->SetShowHint(true);
  }
  cboConame.SetShowHint(true);
  lblFileoverwrite.SetBounds(8, 404, 384, 16);
  lblFileoverwrite.SetCaption("Similar files in the target directory will not be overwritten.");
  lblFileoverwrite.SetFont(TFont{.Bold = true, .Color = clRed});
  cmdOK.SetBounds(392, 400, 76, 26);
  cmdOK.SetCaption("Sa&ve");
  dbNav.SetBounds(296, 400, 168, 26);
  dbNav.SetVisibleButtons(kNavigateMoveButtons);
  dbNav.SetVisible(false);
  cmdCancel.SetBounds(476, 400, 76, 26);
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);
  cmdCancel.SetModalResult(TModalResult::Cancel);
  staBar.SetBounds(0, 444, 560, 22);
  staBar.SetPanels({{.Text = "", .Width = 300}, {.Text = "", .Width = 260}});
  staBar.SetGaugePanel(1);
  // Placed over the second status panel, which starts at 300 because the first panel is 300 wide.
  gauPrg.SetBounds(302, 446, 256, 18);

  SetSaveButton(cmdOK);
  edtCocode.OnExit = [this](TUiComponent&) { CodeExit(); };
  spnYearend.OnExit = [this](TUiComponent&) { YearendExit(); };
  edtDirname.OnExit = [this](TUiComponent&) { DirnameExit(); };
  // The rows must be declared before AddFields hands them to the entry form. from_ is not handed
  // over, so the source group takes no part in the field checks or in what is saved.
  DeclareRows();
  AddFields(fields_);
  edtDirname.OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState) {
    // The key is zeroed after use so that it is not handled a second time once the form is
    // closing.
    if (key == VK_ESCAPE) {
      key = 0;
      Close();
    }
  };
  dbNav.OnNavClick = [this](TUiComponent&, TNavigateBtn) {
    // The navigator moves the shared company list; the form follows by reading the full row again
    // by its record number. An empty list has no current record to read.
    TTabraQuery* list = FindSharedQuery("qryColist");
    if (list == nullptr || list->IsEmpty()) return;
    FillFrom(LoadRow(list->FieldByName("record")->AsInteger()));
  };
  AddShowHandler([this] { FormShow(); });
  OnClose = [this](TUiComponent&, TCloseAction&) { FormClose(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
}

// Detaches the navigator from its data source before the members are destroyed, also when the form
// goes away without FormClose having run.
TfrmMaincompdet::~TfrmMaincompdet() { dbNav.SetDataSource(nullptr); }

// Both groups show the same columns. The name shows the name of the entry's company and gives
// back its record: 0 for a name typed that is not listed yet (it is listed when the entry is saved).
void TfrmMaincompdet::DeclareRows() {
  const auto showsName = [this](TFieldRow& row) -> TFieldRow& {
    return row.Maps(
        [this](const Variant& record) {
          const int32_t r = record.IsNullOrEmpty() ? 0 : record.AsInteger();
          for (size_t i = 0; i < nameRecords_.size(); ++i)
            if (nameRecords_[i] == r) return Variant(names_[i]);
          // A record that is not among the loaded names shows as an empty text, which CheckName
          // then reports as a blank field.
          return Variant(std::string());
        },
        [this](const Variant& name) {
          const std::string text = name.IsNullOrEmpty() ? std::string() : Trim(name.AsString());
          for (size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == text) return Variant(nameRecords_[i]);
          // SaveEntry takes this 0 as the sign to add the typed name to the company names first.
          return Variant(int32_t{0});
        });
  };
  // Code, year and directory all test the same code and year pair, so one duplicate can mark any
  // of the three. That is why leaving one of them clears the marks of the other two.
  fields_.Add("", edtCocode, "cocode").Checked([this] { return CheckCode(); });
  fields_.Add("", spnYearend, "yearend").Checked([this] { return CheckYearend(); });
  showsName(fields_.Add("", cboConame, "corecno")).Checked([this] { return CheckName(); });
  fields_.Add("", edtDirname, "dirname").Checked([this] { return CheckDirname(); });
  fields_.Add("", edtAltdirname, "altdirname").Checked([this] { return ListedFolderRefusal(edtAltdirname.Text()); });
  fields_.Add("", edtRemarks, "remarks");
  from_.Add("", edtCocodeFrom, "cocode");
  from_.Add("", edtYearendFrom, "yearend");
  showsName(from_.Add("", edtConameFrom, "corecno"));
  from_.Add("", edtDirnameFrom, "dirname");
  from_.Add("", edtAltdirnamefrom, "altdirname");
  from_.Add("", edtRemarksFrom, "remarks");
}

// Gives the columns by name, or an empty map when the record does not exist (0, or an entry
// removed meanwhile). ShowStoredAgain relies on the empty map to recognise a removed entry.
TfrmMaincompdet::TEntryRow TfrmMaincompdet::LoadRow(int32_t record) {
  TEntryRow row;
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q,
              "select record, cocode, yearend, corecno, dirname, altdirname, remarks, defcompany, hide from colist "
              "where record=:nRecord",
              {{"nRecord", Variant(record)}});
  q->Open();
  if (q->Eof()) return row;
  for (int i = 0; i < q->Fields().Count(); ++i) {
    const TField* field = q->Fields()[i];
    row[field->FieldName()] = field->AsVariant();
  }
  return row;
}

// names_ and nameRecords_ run in parallel: the name at index i belongs to the record at index i,
// and both must be refilled together. The order by name also decides which company a new entry
// falls back to.
void TfrmMaincompdet::LoadNames() {
  names_.clear();
  nameRecords_.clear();
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select record, coname from cosele order by coname");
  q->Open();
  for (; !q->Eof(); q->Next()) {
    nameRecords_.push_back(q->FieldByName("record")->AsInteger());
    names_.push_back(q->FieldByName("coname")->AsString());
  }
  cboConame.SetItems(names_);
}

// The record number is given out by the insert, so it is read back by name. SaveEntry calls this
// inside its transactions, and the throw abandons the save when the name cannot be found.
int32_t TfrmMaincompdet::CompanyNameRecord(const std::string& name) {
  ExecPrg("insert into cosele (coname) values (:cConame)", {{"cConame", Variant(name)}});
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select record from cosele where coname=:cConame", {{"cConame", Variant(name)}});
  q->Open();
  if (q->Eof()) throw std::runtime_error("the new company name was not found");
  return q->FieldByName("record")->AsInteger();
}

// Besides filling the fields this keeps the whole row, because record, defcompany and hide have no
// control and SaveEntry takes them from row_. startDir_ is read back from the loaded field, and
// the later checks and the rename measure a directory change against it.
void TfrmMaincompdet::FillFrom(const TEntryRow& row) {
  TLoadScope loading(*this);
  row_ = row;
  fields_.Load(row);
  startDir_ = fields_.Value("dirname").AsString();
}

void TfrmMaincompdet::StartNewEntry(const std::string& code, int32_t corecno, int32_t yearend) {
  // Folders keep the case the system gives them: file names are case-sensitive here.
  FillFrom({{"cocode", Variant(code)},
            {"corecno", Variant(corecno)},
            {"yearend", Variant(yearend)},
            {"dirname", Variant(FolderBesideCurrentCompany(code + std::to_string(yearend)))}});
}

// Code "AB" and year 2025 give the folder "AB2025" beside the current company's.
std::string TfrmMaincompdet::DefaultDirectory() const {
  return FolderBesideCurrentCompany(edtCocode.Text() + spnYearend.Text());
}

void TfrmMaincompdet::FormShow() {
  // The set-up is done once: a second pass would move the controls up again and throw away what
  // was typed.
  if (!firstShow_) return;
  firstShow_ = false;
  TCursorGuard hourglass;
  ModeFromTag({.Add = AddingFrom() ? kCompanyAddFrom : kCompanyAdd, .Change = kCompanyChange, .Display = kCompanyDisplay});
  // Reset on opening; SaveEntry sets it when a save is tried, so the slot tells whether that
  // happened while the form was open.
  SettingsBlock[slot::DataChanged] = Variant(false);
  // Must come before any row is loaded, since the name field finds its text in these lists.
  LoadNames();
  const TEntryRow selected = LoadRow(SettingsBlock[slot::SelectedRecord].AsInteger());
  if (!AddingFrom()) {
    // Without a source the entry group, the buttons and the form move up into its place.
    const int shift = grpFrom.Top() - grpTo.Top();
    grpFrom.SetVisible(false);
    for (TControl* c : std::initializer_list<TControl*>{&cmdOK, &cmdCancel, &dbNav, &lblFileoverwrite, &staBar, &gauPrg})
      c->SetTop(c->Top() - shift);
    SetClientSize(ClientWidth(), ClientHeight() - shift);
  }
  if (AddingFrom()) {
    grpTo.SetCaption("New Company Data");
    SetCaption("Add Company Data From");
    cmdOK.SetCaption("&Add");
    from_.Load(selected);
    // The next year's entry of the same code and name, its year replaced in remarks and directory.
    const int32_t year = IntOf(selected, "yearend");
    const std::string from = std::to_string(year), to = std::to_string(year + 1);
    std::string remarks = TextOf(selected, "remarks"), dir = TextOf(selected, "dirname");
    // Each occurrence of the year is replaced: "Accounts 2024" becomes "Accounts 2025".
    ReplaceAll(remarks, from, to);
    ReplaceAll(dir, from, to);
    const TEntryRow row = {{"cocode", ColumnOf(selected, "cocode")},
                           {"corecno", ColumnOf(selected, "corecno")},
                           {"yearend", Variant(year + 1)},
                           {"remarks", Variant(remarks)},
                           {"dirname", Variant(dir)}};
    FillFrom(row);
    // The copy keeps its company name.
    cboConame.SetReadOnly(true);
    cboConame.SetColor(clInfoBk);
    cboConame.SetTabStop(false);
    lblConame.SetCaption("Name:");
  } else if (Adding()) {
    const int32_t corecno = IntOf(selected, "corecno");
    // The new entry starts with the selected entry's company, else the first name in alphabetical
    // order, else 0, which shows an empty name.
    StartNewEntry("", corecno > 0 ? corecno : (nameRecords_.empty() ? 0 : nameRecords_.front()), NextYear());
  } else {
    FillFrom(selected);
    // Comes after FillFrom because it copies from row_, which FillFrom has just set.
    KeepListed();
  }
  if (Displaying()) {
    grpTo.SetEnabled(false);
    // Lines up the right edges: 392 - 168 + 76 = 300, and 300 + 168 = 468 is where the hidden save
    // button ends.
    dbNav.SetLeft(cmdOK.Left() - dbNav.Width() + cmdOK.Width());
    cmdOK.SetVisible(false);
    if (TTabraQuery* list = FindSharedQuery("qryColist"); list != nullptr && list->Active()) {
      navSource_ = std::make_unique<TDataSource>(nullptr);
      navSource_->SetDataSet(list);
      dbNav.SetDataSource(navSource_.get());
    }
    dbNav.SetVisible(true);
    cmdCancel.SetCaption("Close");
  }
  lblFileoverwrite.SetVisible(EntryMode() != TEntryMode::Change);
  if (!Displaying()) {
    MarkField(cboConame, CheckName());
    // Runs before the code is checked, since it turns an empty code into "NEW" and the duplicate
    // check has to see that code.
    CodeExit();
    MarkField(edtCocode, CheckCode());
  }
  // The defaults filled in above are not the user's changes, so closing at once has nothing to
  // discard.
  SetFieldsChanged(false);
  if (!AddingFrom()) SetEntryCaption("Company Selection Data");
  if (Displaying())
    cmdCancel.SetFocus();
  else
    edtCocode.SetFocus();
}

// Outside Change the directory follows the code and year; in Change it stays, so that correcting a
// code does not move the company's folder. The changed flag is read first and put back last
// because the texts set here are not typed by the user.
void TfrmMaincompdet::CodeExit() {
  TLoadScope keepChanges(*this);
  const bool changed = FieldsChanged();
  MarkField(spnYearend, "");
  MarkField(edtDirname, "");
  if (Trim(edtCocode.Text()).empty()) edtCocode.SetText("NEW");
  if (EntryMode() != TEntryMode::Change) edtDirname.SetText(DefaultDirectory());
  SetFieldsChanged(changed);
}

void TfrmMaincompdet::YearendExit() {
  const bool changed = FieldsChanged();
  MarkField(edtCocode, "");
  MarkField(edtDirname, "");
  {
    TLoadScope keep(*this);
    int64_t year = 0;
    // Blank, unreadable or 0 becomes next year, and anything lower than 1980 becomes 1980: "24"
    // ends as 1980, not 2024. The upper limit comes from the range set on the control.
    if (!TryStrToInt64(Trim(spnYearend.Text()), year) || year == 0) year = NextYear();
    if (year < 1980) year = 1980;
    spnYearend.SetText(std::to_string(year));
    if (EntryMode() != TEntryMode::Change) edtDirname.SetText(DefaultDirectory());
  }
  SetFieldsChanged(changed);
}

void TfrmMaincompdet::DirnameExit() {
  const bool changed = FieldsChanged();
  MarkField(edtCocode, "");
  MarkField(spnYearend, "");
  {
    TLoadScope keep(*this);
    std::string dir = Trim(edtDirname.Text());
    // A cleared directory falls back to the proposed one, so the field is not left blank.
    if (dir.empty()) dir = DefaultDirectory();
    edtDirname.SetText(dir);
  }
  SetFieldsChanged(changed);
}

std::string TfrmMaincompdet::DuplicateMessage() {
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select record from colist where cocode=:cCocode and yearend=:nYearend ",
              {{"cCocode", Variant(edtCocode.Text())}, {"nYearend", Variant(static_cast<int32_t>(spnYearend.Value()))}});
  q->Open();
  // For a new entry a single row found is already a duplicate. In Change the entry finds itself,
  // so the loop looks for a row with another record: changing record 7 passes when 7 alone is
  // found and is refused when 9 turns up too.
  for (; !q->Eof(); q->Next()) {
    if (EntryMode() != TEntryMode::Change) return kDuplicateAdd;
    if (q->FieldByName("record")->AsInteger() != IntOf(row_, "record")) return kDuplicateChange;
  }
  return "";
}

std::string TfrmMaincompdet::CheckCode() { return DuplicateMessage(); }

std::string TfrmMaincompdet::CheckYearend() { return DuplicateMessage(); }

std::string TfrmMaincompdet::CheckName() { return Trim(cboConame.Text()).empty() ? SFieldBlank : ""; }

std::string TfrmMaincompdet::CheckDirname() {
  const std::string dir = edtDirname.Text();
  if (!IsFullPath(dir)) return "Directory must be prefixed with drive letter and colon";
  // A name set rather than typed (the default beside a company in a long folder, a chosen folder)
  // may be longer than the list holds: refused, never stored cut.
  if (std::string width = ListedFolderRefusal(dir); !width.empty()) return width;
  // A copy onto its own source is refused here, before anything is written.
  if (AddingFrom() && SameDirectory(dir, edtDirnameFrom.Text()))
    return "Source and target directory names cannot be the same";
  if (std::string dup = DuplicateMessage(); !dup.empty()) return dup;
  // startDir_ equals DataPath when the entry being changed is the company now open, whose folder
  // is in use. A change of letter case alone is not taken as a different directory and passes.
  if (!SameDirectory(dir, startDir_) && SameDirectory(startDir_, DataPath))
    return "The directory name cannot be changed if you are running within it";
  return "";
}

// The callbacks the directory operation reports through. The form is locked while it is busy, and
// afterwards the save button returns only if no field is marked invalid.
TDirectoryProgress TfrmMaincompdet::Progress() {
  return {.Status = [this](const std::string& t) { staBar.SetPanelText(0, t); },
          .Gauge = [this](int p) { gauPrg.SetPosition(p); },
          .Busy = [this](bool busy) {
            SetEnabled(!busy);
            cmdOK.SetEnabled(!busy && InvalidFieldCount() == 0);
            cmdCancel.SetEnabled(!busy);
          }};
}

void TfrmMaincompdet::cmdOKClick() {
  if (Displaying()) return;
  // Case is ignored, so respelling the folder in other letters asks nothing. Any answer but Yes
  // puts the old directory back, checks it again and leaves the form open with nothing saved.
  if (EntryMode() == TEntryMode::Change && UpperCase(edtDirname.Text()) != UpperCase(startDir_)) {
    if (MessageBox("Are you sure you want to rename the directory?", "Confirm", TMsgDlgType::Confirmation,
                   mbYes | mbNo, TModalResult::No) != TModalResult::Yes) {
      TLoadScope keep(*this);
      const bool changed = FieldsChanged();
      edtDirname.SetText(startDir_);
      MarkField(edtDirname, CheckDirname());
      SetFieldsChanged(changed);
      edtCocode.SetFocus();
      return;
    }
  }
  if (!CheckAllFields()) return;
  int32_t record = 0;
  if (!SaveEntry(record)) {  // refused and told
    edtCocode.SetFocus();
    return;
  }
  bool ready = false;
  RunBusy([&] { ready = PrepareDirectory(record); });
  if (!ready) {
    MessageDlg(kSaveFailed, TMsgDlgType::Warning, mbOK);
    edtCocode.SetFocus();
    return;
  }
  // Change and the copy are finished after one entry; a plain Add goes on to the next.
  if (!Adding() || AddingFrom()) {
    Close();
    return;
  }
  // Add stays open for the next entry of the same code and name (a name typed new is listed now).
  CountAddedEntry();
  LoadNames();  // the name box keeps its text, now listed
  // The name's record is looked up after LoadNames, so a name typed new now gives its real record
  // where it gave 0 before.
  StartNewEntry(fields_.Value("cocode").AsString(), fields_.Value("corecno").AsInteger(), NextYear());
  SetEntryCaption("Company Selection Data");
  CodeExit();
  // The proposal can repeat the entry just saved: after "AB" 2025 with a program date in 2024 the
  // form offers "AB" 2025 again, and this check marks it until the code or year is changed.
  MarkField(edtCocode, CheckCode());
  SetFieldsChanged(false);
  edtCocode.SetFocus();
  edtCocode.SelectAll();
}

bool TfrmMaincompdet::RenameDirectory(int32_t record, const std::string& target) {
  const std::string start = ResolveDirectoryCase(startDir_);
  if (!DirectoryExists(start)) return true;  // the directory operation makes the new one
  // Connections are dropped first so that none stays open on files below the old path while the
  // folder is renamed.
  DefaultSession().DropConnections();
  const std::string to = ResolveNewDirectory(target);
  if (DirectoryExists(to)) return true;  // the entry now names that directory
  if (::rename(OSPath(start).c_str(), OSPath(to).c_str()) == 0) return true;
  // SaveEntry has already stored the new directory, so a failed rename (a target on another file
  // system, for instance) has to write the old one back, or the entry would name a folder that
  // does not exist.
  ExecPrg("update colist set dirname=:cDirname where record=:nRecord",
          {{"cDirname", Variant(startDir_)}, {"nRecord", Variant(record)}});
  listed_ = listed_.Stored();  // the form's own write back, not another workstation's
  MessageDlg("Directory " + startDir_ + " could not be renamed to " + target, TMsgDlgType::Warning, mbOK);
  return false;
}

bool TfrmMaincompdet::SaveEntry(int32_t& record) {
  SettingsBlock[slot::DataChanged] = Variant(true);
  const auto value = [this](const char* column) { return fields_.Value(std::string(column)); };
  // The name as typed: it joins the company names when no entry lists it yet.
  const std::string shownName = Trim(cboConame.Text());
  const bool change = EntryMode() == TEntryMode::Change;
  const std::string code = value("cocode").AsString(), dir = Trim(value("dirname").AsString());
  const int32_t year = value("yearend").AsInteger();
  // The stored name doubles a single "&"; only the current company's entry changes the name the
  // program shows.
  const std::string shownBefore = CompanyDisplayName;
  // Called for the stored form of the name it returns, but it also changes the name the program
  // shows; the next line undoes that when the entry belongs to another company.
  const std::string stored = SetCompanyDisplayName(shownName);
  if (!SameDirectory(dir, DataPath)) SetCompanyDisplayName(shownBefore);
  record = IntOf(row_, "record");
  // Filled inside the transaction and handed to listed_ after success, so a failed save leaves the
  // old copy and the next try still compares with what the form loaded.
  TLoadedRows saved(kProgramDatabase);
  // The log is a table of the company and the list lives in the program database, so two
  // transactions are nested. An exception from the list's work leaves through both.
  const bool written = SaveInTransaction(
      {"userlog"},
      [&] {
        WriteUserLog(Caption(), change ? "CHANGE" : "ADD", code + ", " + std::to_string(year) + ", " + stored);
        InCompanyListTransaction([&] {
        // Stands before the first write to the list, so an entry altered at another workstation
        // stops the save instead of being overwritten. For a new entry listed_ holds no row to
        // compare.
        CheckStoredUnchanged(listed_);
        const int32_t listed = value("corecno").AsInteger();
        const int32_t corecno = listed > 0 ? listed : CompanyNameRecord(shownName);
        TSqlArgs args = {{"cCocode", Variant(code)},
                         {"nYearend", Variant(year)},
                         {"nCorecno", Variant(corecno)},
                         {"cConame", Variant(stored)},
                         {"cDirname", Variant(dir)},
                         {"cAltdirname", Variant(Trim(value("altdirname").AsString()))},
                         {"cRemarks", value("remarks")},
                         {"lDefcompany", Variant(FlagOf(row_, "defcompany"))},
                         {"lHide", Variant(FlagOf(row_, "hide"))}};
        if (change) {
          args.emplace_back("nRecord", Variant(record));
          // An update also clears the entry's error flag; PrepareDirectory runs its directory work
          // after this.
          ExecPrg("update colist set cocode=:cCocode, yearend=:nYearend, corecno=:nCorecno, coname=:cConame, "
                  "dirname=:cDirname, altdirname=:cAltdirname, remarks=:cRemarks, defcompany=:lDefcompany, "
                  "hide=:lHide, error=False where record=:nRecord",
                  args);
        } else {
          ExecPrg("insert into colist (cocode, yearend, corecno, coname, dirname, altdirname, remarks, defcompany, "
                  "hide) values (:cCocode, :nYearend, :nCorecno, :cConame, :cDirname, :cAltdirname, :cRemarks, "
                  ":lDefcompany, :lHide)",
                  args);
          // The newest entry of the code and year is the one just written.
          auto q = NewQuery("Default", kProgramDatabase);
          SetQuerySql(*q, "select record from colist where cocode=:cCocode and yearend=:nYearend order by record desc",
                      {{"cCocode", Variant(code)}, {"nYearend", Variant(year)}});
          q->Open();
          if (q->Eof()) throw std::runtime_error("the new company list entry was not found");
          record = q->FieldByName("record")->AsInteger();
        }
        saved = listed_.Stored();
        });
      },
      kSaveFailed, this);
  // The entry as this save left it is what the form's next save compares.
  if (written) listed_ = std::move(saved);
  return written;
}

// Display and the add modes keep nothing, because they have no stored row that a save could
// overwrite.
void TfrmMaincompdet::KeepListed() {
  listed_.Clear();
  if (EntryMode() == TEntryMode::Change) listed_.Keep("colist", IntOf(row_, "record"), row_, kListedColumns);
}

// Replaces what was typed with the stored row and keeps that row as the new basis for comparison.
// CodeExit clears the directory's mark, so the directory has to be checked after it.
void TfrmMaincompdet::ShowStoredAgain() {
  const TEntryRow row = LoadRow(IntOf(row_, "record"));
  if (row.empty()) {
    StoredRowsChanged(true);
    return;
  }
  FillFrom(row);
  KeepListed();
  CodeExit();
  MarkField(edtCocode, CheckCode());
  MarkField(edtDirname, CheckDirname());
  SetFieldsChanged(false);
}

bool TfrmMaincompdet::PrepareDirectory(int32_t record) {
  const bool change = EntryMode() == TEntryMode::Change;
  const std::string dir = Trim(fields_.Value("dirname").AsString());
  SettingsBlock[slot::SelectedRecord] = Variant(record);
  bool ok = true;
  try {
    // The shared queries are closed while folders are renamed or created; the loop at the end
    // stands outside the try block, so they are opened again after an exception too.
    for (const char* name : {"prefer", "colist"}) OpenQueries(name, false);
    if (change && !SameDirectory(dir, startDir_)) ok = RenameDirectory(record, dir);
    // The current company's own entry needs no directory work: its tables are open and were
    // verified when it was opened (the verification would only refuse the directory it runs in).
    if (ok && !SameDirectory(dir, DataPath)) {
      // An empty source tells the operation that there is no company to copy from.
      const std::string source = AddingFrom() ? ResolveDirectoryCase(from_.Value("dirname").AsString()) : "";
      CompanyDirectoryOperation(record, true, source, ResolveNewDirectory(dir), Tag(), Progress());
    }
  } catch (const std::exception& e) {
    // The reason goes to the error output; the user gets the general message from cmdOKClick when
    // this returns false.
    std::fprintf(stderr, "company list entry: %s\n", e.what());
    ok = false;
  }
  for (const char* name : {"prefer", "colist", "cosele"}) OpenQueries(name, true);
  staBar.SetPanelText(0, "");
  SetFieldsChanged(false);
  return ok;
}

void TfrmMaincompdet::FormClose() {
  // The navigator lets go of the data source before it is freed; the shared list query itself
  // stays open for its other users.
  dbNav.SetDataSource(nullptr);
  navSource_.reset();
}

}  // namespace tb
